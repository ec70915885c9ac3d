// The ZJQ0 tests of modes 0, 4 and 6: the TAPSTICK2's port wiring and the
// connection (clock, power, reset, the driver's check and the ID code).
#include "app.h"

#include "drvcheck.h"
#include "selfprog.h"

#include <windows.h>

#include <cmath>
#include <cstring>

// Finds the board by watching bit 1 of 0xFFFFF408: m_zjq0Board becomes true only when the bit
// reads 0 after the four setup writes and 1 once 0x40 has gone to 0xFFFFF406. A bit that is 1 from
// the start, or stays 0, means no board but still returns true, so the result tells whether the
// commands worked, not whether the board is there.
bool CCheckerDlg::chkZjq0PreCheck() {
    if (m_cmd.selectFirmware(0) != 1 || m_cmd.portMode(1) != 1) return false;
    const struct {
        uint32_t addr;
        uint8_t value;
    } writes[] = {{0xFFFFF406, 0x00}, {0xFFFFF426, 0xBF}, {0xFFFFF006, 0x08}, {0xFFFFF026, 0xF7}};
    for (const auto& w : writes)
        if (m_cmd.localWrite(1, 1, w.addr, &w.value) != 1) return false;
    uint8_t b = 0;
    if (m_cmd.localRead(1, 1, 0xFFFFF408, &b) != 1) return false;
    if (!(b & 2)) {
        const uint8_t on = 0x40;
        if (m_cmd.localWrite(1, 1, 0xFFFFF406, &on) != 1 ||
            m_cmd.localRead(1, 1, 0xFFFFF408, &b) != 1)
            return false;
        if (b & 2) {
            m_zjq0Board = true;
            return m_cmd.portMode(0) == 1;
        }
    }
    m_zjq0Board = false;
    return m_cmd.portMode(0) == 1;
}

// Leaves the readings in T and also in m_reference and m_clockHz, which later steps use. A clock
// of 0 Hz still returns true; the caller decides what that means.
bool CCheckerDlg::chkMeasureTarget(uint8_t source, double factor, ChkTarget& t) {
    uint8_t sel = source;
    uint8_t* clock = t.clock;
    if (m_cmd.adapterMode(1) != 0 || m_cmd.adapter(0x04, &sel) != 0 ||
        m_cmd.adapter(0x03, nullptr, clock) != 0)
        return false;
    // With m_clock at 1 the first source must read exactly zero, otherwise the user is asked to
    // change the selection; the clock is then measured again on the next source number.
    if (m_clock == 1) {
        if (clock[0] || clock[1]) {
            Box("Select socket clock.", MB_OK | MB_ICONSTOP);
            return false;
        }
        sel = uint8_t(source + 1);
        if (m_cmd.adapter(0x04, &sel) != 0 || m_cmd.adapter(0x03, nullptr, clock) != 0)
            return false;
    }
    uint8_t ref = 0;
    if (m_cmd.adapter(0x05, nullptr, &ref) != 0 || m_cmd.adapter(0x07, nullptr, t.state) != 0)
        return false;
    m_reference = ref;
    // The reference reading stands for FACTOR volts: with factor 4.3, ref 215 and state[4] 165 the
    // result is 3.3 V. A reference of 0 gives 0 V instead of a division by zero.
    t.volt = ref ? factor * t.state[4] / ref : 0;
    // The reading that matches 2.0 V when the reference stands for 4.3 V: ref 215 gives 100. The
    // largest ref, 255, gives 118, so the byte cannot overflow.
    const uint8_t limit = uint8_t(ref * 20 / 43);
    if (m_cmd.adapter(0x06, &limit) != 0) return false;
    // clock[0] holds whole MHz and clock[1] hundredths, so 8 and 38 make 8380000 Hz. From 1.5 MHz
    // on the value is rounded to a whole MHz, 8.38 to 8 and 8.50 to 9, and the log shows the
    // rounded figure; 1.49 MHz stays as measured.
    uint32_t hz = (100u * clock[0] + clock[1]) * 10000u;
    int mhz = clock[0], hundredths = clock[1];
    if (hz >= 1500000) {
        hz = uint32_t(clock[0]) * 1000000 + (clock[1] >= 50 ? 1000000 : 0);
        hundredths = 0;
        mhz = int(hz / 1000000);
    }
    t.hz = m_clockHz = hz;
    chkLog("Target Clock: %d.%02dMHz [%s]\r\n", mhz, hundredths, hz ? "OK" : "NG");
    return true;
}

// Ten pings 100 ms apart must all be answered before command 0x3F is sent; the first one that
// fails ends the check, so a pass takes at least 1.1 s.
bool CCheckerDlg::chkPingAndStop() {
    for (int i = 0; i < 10; ++i) {
        Sleep(100);
        if (m_cmd.monitor(0xFF, {}, 0) != 1) {
            chkLog("Communication Error\r\n");
            return false;
        }
    }
    Sleep(100);
    if (m_cmd.monitor(0x3F, {}, 1) == 1) return true;
    chkLog("Communication Error\r\n");
    return false;
}

// Identifies the adapter, measures the target, then lets the results already in m_driverResult and
// m_security veto the connection before any ID code is sent. m_boardPrint is 1 from the adapter's
// identification until the connection succeeds.
bool CCheckerDlg::chkZjq0Connect(bool tapstick2) {
    const uint8_t rate[2] = {0x02, 0x00}, wait = 5;
    uint8_t text[48] = {};
    if (m_cmd.adapter(0x10, rate) != 0 || m_cmd.adapter(0x0C, &wait) != 0 ||
        m_cmd.adapter(0x01, nullptr, text) != 0)
        return false;
    chkBoardText(text, 1);
    if (m_cmd.adapter(0x0E, nullptr, m_board) != 0) return false;
    std::memset(m_ctlBoard, 0, sizeof m_ctlBoard);
    // For a '0' or '1' in this position the control board is not asked; its bytes stay zero, which
    // also suppresses its log line below.
    if (m_boardText[1] != '1' && m_boardText[1] != '0' &&
        m_cmd.adapter(0x15, nullptr, m_ctlBoard) != 0)
        return false;
    m_boardPrint = 1;
    ChkTarget t;
    if (!chkMeasureTarget(m_extended ? 16 : 0, 4.3, t)) return false;
    const double volt = t.volt;
    const uint32_t hz = t.hz;
    const uint8_t* state = t.state;
    const bool powered = volt > 1.8;
    // Without a clock the connection fails in every case; what remains is to log the power state,
    // and the missing board when power is present.
    if (hz == 0) {
        if (m_ltpx1) return false;
        chkLog("Target Power: %.1fV [%s]\r\n", volt, powered ? "OK" : "NG");
        if (tapstick2 && !m_zjq0Board && powered) chkLog("ZJQ0 OCD board is not connected\r\n");
        return false;
    }
    if (!m_ltpx1) {
        if (!powered) {
            chkLog("Target Power: %.1fV [NG]\r\n", volt);
            return false;
        }
        chkLog("Target Power: %.1fV [OK]\r\n", volt);
        if (!m_extended && !m_zjq0Board && tapstick2) {
            chkLog("ZJQ0 OCD board is not connected\r\n");
            return false;
        }
    }
    chkLog("Target Reset: %s\r\n", state[2] == 2 ? "HIGH" : "LOW");
    // Both this result and m_security must be set before the call; this function only reads them.
    if (m_driverResult != 0) {
        chkLog("Monitor Write Error: ret=%04x\r\n", unsigned(m_driverResult));
        return false;
    }
    switch (m_security) {
    case 0:
        break;
    case 1:
        chkLog("Communication Error\r\n");
        return false;
    case 2:
        chkLog("Incorrect ID code\r\n");
        return false;
    case 3:
        chkLog("Incorrect ID code. Flash erase done.\r\n");
        return false;
    default:
        return false;
    }
    const bool own = m_useIdCode;
    // The code has to be in the adapter before adapterMode, whose result judges it: 0 connected, 1
    // communication error, 2 wrong code, 3 wrong code with the flash erased, negative a failed
    // command.
    if (m_cmd.adapter(0x02, own ? m_idCode : m_defaultIdCode) != 0) return false;
    int r = m_cmd.adapterMode(m_extended ? 0x63 : 0x23);
    if (r < 0) return false;
    // chkZjq0Recover replaces r with the result of its second attempt, so the success branch and
    // the messages below serve both attempts.
    if (r == 1 && !chkZjq0Recover(r)) return false;
    if (r == 0) {
        uint8_t ver[2] = {};
        if (m_cmd.monitor(0x40, {}, 2, ver) != 1) return false;
        m_flashKind = ver[0];
        // A reply of 0 to 2 counts as 3 in extended mode; m_flashKind later picks the step value,
        // the block count and the tests to run.
        if (m_extended && m_flashKind < 3) m_flashKind = 3;
        chkLog("OCD Control Code V%d.%02d\r\n", ver[0], ver[1]);
        // Turns a number into a letter, 1 into 'A' and 2 into 'B'.
        const char letter = char(m_board[1] + 0x40);
        if (tapstick2) {
            chkLog("TAPSTICK2 %02x%02x %c %s\r\n", m_board[2], m_board[3], letter, m_boardText);
        } else {
            chkLog("TAPSTICK ZJQ0 %02x%02x %c %s\r\n", m_board[2], m_board[3], letter, m_boardText);
            if (m_ctlBoard[0] || m_ctlBoard[1] || m_ctlBoard[2] || m_ctlBoard[3])
                chkLog("Control Board    %02x%02x %02d.%02d\r\n", m_ctlBoard[0], m_ctlBoard[1],
                       m_ctlBoard[2], m_ctlBoard[3]);
        }
        m_boardPrint = 0;
        return true;
    }
    if (r == 1) chkLog("Communication Error\r\n");
    if (r == 2) chkLog("Incorrect ID code\r\n");
    if (r == 3) chkLog("Incorrect ID code. Flash erase done.\r\n");
    return false;
}

// A communication error at the ID check: the monitor pinged, the flash
// erased through the self-programming library, the default code tried.
bool CCheckerDlg::chkZjq0Recover(int& r) {
    auto commError = [this] {
        chkLog("Communication Error\r\n");
        return false;
    };
    if (!chkPingAndStop()) return false;
    uint8_t ver[2] = {};
    if (m_cmd.monitor(0x40, {}, 2, ver) != 1) return false;
    m_flashKind = ver[0];
    if (m_extended && m_flashKind < 3) m_flashKind = 3;
    uint8_t opt = 0;
    // The erase goes ahead only when the low two bits of the byte at 0x0084 are 01: 0x05 passes,
    // 0x04 is reported as a communication error.
    if (m_cmd.monRead49(0x0084, 1, &opt) != 1 || (opt & 0x03) != 0x01) return commError();
    const uint8_t step = m_flashKind == 2 || m_flashKind == 3 ? 0xC0 : 0xE0, two = 0x02;
    if (m_cmd.monWrite43(0xF8D7, 1, &step) != 1 || m_cmd.monitor(0x40, {}, 2, ver) != 1 ||
        m_cmd.monWrite43(0xFFFB, 1, &two) != 1 || m_cmd.monitor(0x40, {}, 2, ver) != 1 ||
        m_cmd.monitor(0x4C, {0x00, 0xFE, 0xD0}, 1) != 1)
        return false;
    // Built only after m_flashKind has been read, because the kind and the clock are passed in
    // here.
    ChkSelfProg sp(
        m_cmd, [this](const std::string& t) { chkLog("%s", t.c_str()); }, m_flashKind, m_clockHz);
    sp.env();
    uint8_t info[8] = {};
    // A count byte of 0, or a failed query, means 256 blocks, a number one byte cannot hold; the
    // block numbers 0 to 255 still fit the cast below.
    const int blocks = sp.info(1, 0, info) == 1 && info[5] ? info[5] : 256;
    for (int b = 0; b < blocks; ++b)
        sp.erase(uint8_t(b));
    chkLog("adr=84H,data&0x03==0x01\r\n");
    chkLog("Flash erase done.\r\n");
    chkLog("Retry...\r\n");
    // The default code replaces the entered one for good, so later steps that choose m_idCode also
    // send the default.
    std::memcpy(m_idCode, m_defaultIdCode, sizeof m_idCode);
    if (m_cmd.adapter(0x02, m_idCode) != 0) return false;
    r = m_cmd.adapterMode(m_extended ? 0x63 : 0x23);
    return r >= 0;
}
