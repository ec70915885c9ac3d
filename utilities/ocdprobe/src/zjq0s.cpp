// The ZJQ0S connection check of mode 5 through the TAPSTICK+'s own
// firmware: clock, power, reset line, ID code and the version lines;
// nothing is written to the chip's flash.
#include "app.h"

#include "devfile.h"

#include <windows.h>

#include <cstring>
#include <vector>

// Checks ZJQ0S targets in two ways: through the adapter's own firmware alone, or by downloading a
// test program, running it to a break and erasing it. The second way runs as connect, download,
// run test, erase. Block operations go out as channel frames with firmware 1 selected; the
// download then selects firmware 3 for the debugger commands. It leaves the stopped chip's state
// in m_debugState, which the run test writes back to start the program, and m_stopPos tells where
// it halted. m_ltpx1 picks the frame layout and the start-up steps.
bool CCheckerDlg::chkZjq0sPlusCheck() {
    const uint8_t option = 5;
    uint8_t text[48] = {};
    if (m_cmd.adapter(0x0C, &option) != 0 || m_cmd.adapter(0x01, nullptr, text) != 0) return false;
    chkBoardText(text, 1);
    if (m_cmd.adapter(0x0E, nullptr, m_board) != 0 ||
        m_cmd.adapter(0x15, nullptr, m_ctlBoard) != 0)
        return false;
    // From here the board data is valid but not yet logged. A return before the reset to 0 leaves
    // this mark, so the board line can still follow a failed check.
    m_boardPrint = 2;
    ChkTarget t;
    if (!chkMeasureTarget(0, 4.300000000000001, t)) return false;
    const double volt = t.volt;
    const uint32_t hz = t.hz;
    const uint8_t* state = t.state;
    if (volt <= 1.8) chkLog("Target Power: OFF\r\n");
    // A missing clock fails without a line of its own here; low voltage has just been logged as
    // OFF.
    if (hz == 0 || volt <= 1.8) return false;
    if (m_cmd.adapter(0x02, m_useIdCode ? m_idCode : m_defaultIdCode) != 0) return false;
    int r = m_cmd.adapterMode(0x23);
    // Only result 1, a communication error, earns a second try, and only one. Results 2 and 3
    // concern the ID code and go straight to their messages below.
    if (r == 1) {
        if (!chkPingAndStop()) return false;
        uint8_t ver[2] = {};
        const uint8_t zero = 0;
        m_cmd.monitor(0x40, {}, 2, ver);
        m_cmd.monWrite4A(0xFB0C, 1, &zero);
        chkLog("Retry...\r\n");
        r = m_cmd.adapterMode(0x23);
    }
    if (r == 0) {
        uint8_t ver[2] = {};
        if (m_cmd.monitor(0x40, {}, 2, ver) != 1) return false;
        if (ver[0] != 1) {
            chkLog("Target Power: %.2fV [%s]\r\n", volt, "OK");
        } else {
            // Control code major 1 reports power as a flag from the adapter; other majors get the
            // measured voltage above.
            uint8_t poc = 0;
            if (m_cmd.adapter(0x0F, nullptr, &poc) != 0) return false;
            chkLog("Target Power: %s\r\n", poc & 1 ? "ON" : "POC");
        }
        chkLog("Target Reset: %s\r\n", state[2] == 2 ? "HIGH" : "LOW");
        chkLog("OCD Control Code V%d.%02d\r\n", ver[0], ver[1]);
        chkLog("TAPSTICK ZJQ0S %02x%02x %c %s\r\n", m_board[2], m_board[3], m_board[1] + 0x40,
               m_boardText);
        chkLog("Control Board      %02x%02x %02d.%02d\r\n", m_ctlBoard[0], m_ctlBoard[1],
               m_ctlBoard[2], m_ctlBoard[3]);
        m_boardPrint = 0;
        if (ver[0] != 1) return true;
        uint8_t b[8] = {};
        if (m_cmd.monRead49(0xF8F0, 8, b) != 1) return false;
        // The words lie low byte first, so pairs print swapped: 02 01 34 12 04 03 00 02 gives
        // "1234 01.02 03.04" and then two spaces, the count in b[7].
        chkLog("I/O Board           %02x%02x ", b[3], b[2]);
        chkLog("%02d.%02d ", b[1], b[0]);
        chkLog("%02d.%02d", b[5], b[4]);
        std::string pad(b[7], ' ');
        chkLog("%s\r\n", pad.c_str());
        return true;
    }
    if (r == 1) chkLog("Communication Error\r\n");
    if (r == 2) chkLog("Incorrect ID code\r\n");
    if (r == 3) chkLog("Incorrect ID code. Flash erase done.\r\n");
    return false;
}

namespace {

// The programming parameters of the TAPSTICK2's session (high byte first).
std::vector<uint8_t> zjq0sParams() {
    // Each value becomes four bytes, 32 in all: 250000 is sent as 00 03 D0 90.
    const uint32_t v[8] = {250000, 16, 2, 10, 10, 2, 1250, 7};
    std::vector<uint8_t> out;
    for (uint32_t x : v)
        out.insert(out.end(), {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)});
    return out;
}

// The test program's three blocks; block 2 in the PIF3 or the PIF1
// variant (placeholders: the chip's scripted flavour reads block 2's first
// byte).
void zjq0sImage(bool pif3, uint8_t image[1024]) {
    std::memset(image, 0xFF, 1024);
    for (int i = 0; i < 256; ++i) {
        image[i] = uint8_t(i);
        image[256 + i] = uint8_t(255 - i);
    }
    image[512] = pif3 ? 0x03 : 0x01;
    image[513] = 0x9F;
}

// Time-out words of the TAPSTICK2's channel: 1000000, high first.
constexpr uint8_t kT[4] = {0x00, 0x0F, 0x42, 0x40};

} // namespace

// Runs one operation on one 256-byte block: 0x32 checks for blank, 0x22 erases, 0x19 follows a
// write. Two acknowledgements of 0x06 are needed, so false can mean a refusal as well as a failed
// transfer.
bool CCheckerDlg::chkChannelOp(uint8_t op, uint8_t block) {
    if (m_ltpx1) {
        if (!m_cmd.passThrough({0x00, 0x02, 0x00, 0x04, 0x00, 0x02, op, block, 0x00, 0xFF}, 6, 5000))
            return false;
        return m_cmd.reply()[4] == 0x06 && m_cmd.reply()[5] == 0x06;
    }
    // Bytes 2-3 count what follows them, here 0x12 = 18: six bytes of reply layout, two time-out
    // words and the four-byte command. The LT/PX-1 form counts only the bytes after its six-byte
    // head. Change a frame's length and this count together.
    if (!m_cmd.passThrough({0x00, 0x02, 0x00, 0x12, 0x02, 0x00, 0x01, 0x00, 0x01, 0x02, kT[0], kT[1],
                            kT[2], kT[3], kT[0], kT[1], kT[2], kT[3], op, block, 0x00, 0xFF},
                           16, 5000))
        return false;
    return m_cmd.reply()[7] == 0x06 && m_cmd.reply()[15] == 0x06;
}

// Announces the block with 0x40, then sends its 256 bytes one per frame, waiting for the
// acknowledgement before the next. The data pointer must cover all 256 bytes.
bool CCheckerDlg::chkChannelWrite(uint8_t block, const uint8_t* data) {
    auto acks = [this](size_t n) {
        // LT/PX-1 replies carry one status byte each from index 4; the other adapter returns
        // 8-byte records with the status last, at 7 and 15.
        for (size_t i = 0; i < n; ++i)
            if (m_cmd.reply()[m_ltpx1 ? 4 + i : 8 * i + 7] != 0x06) return false;
        return true;
    };
    const bool lt = m_ltpx1;
    std::vector<uint8_t> start =
        lt ? std::vector<uint8_t>{0x00, 0x02, 0x00, 0x04, 0x00, 0x01, 0x40, block, 0x00, 0xFF}
           : std::vector<uint8_t>{0x00, 0x02, 0x00, 0x0C, 0x01, 0x00, 0x01, 0x01, kT[0],
                                  kT[1], kT[2], kT[3], 0x40, block, 0x00, 0xFF};
    if (!m_cmd.passThrough(start, lt ? 5 : 8, 5000) || !acks(1)) return false;
    for (int i = 0; i < 256; ++i) {
        const bool last = i == 255;
        std::vector<uint8_t> req;
        if (lt)
            req = {0x00, 0x02, 0x00, 0x01, 0x00, uint8_t(last ? 2 : 1), data[i]};
        else if (!last)
            req = {0x00, 0x02, 0x00, 0x09, 0x01, 0x00, 0x01, 0x01, kT[0], kT[1], kT[2], kT[3], data[i]};
        else
            req = {0x00, 0x02, 0x00, 0x0F, 0x02, 0x00, 0x01, 0x00, 0x01, 0x02, kT[0],
                   kT[1], kT[2], kT[3], kT[0], kT[1], kT[2], kT[3], data[i]};
        // The last byte draws a second acknowledgement, so its frame must announce two replies and
        // the wait must cover both.
        const size_t replies = last ? 2 : 1;
        if (!m_cmd.passThrough(req, lt ? 4 + replies : 8 * replies, 5000) || !acks(replies))
            return false;
    }
    return true;
}

bool CCheckerDlg::chkZjq0sSetup() {
    return m_cmd.selectFirmware(1) == 1 && m_cmd.progMode(0x10, {1}) == 1 &&
           m_cmd.progMode(0x11, {1, 0}) == 1 && m_cmd.monitor(0x15, zjq0sParams(), 33) == 1 &&
           m_cmd.progMode(0x16, {}) == 1;
}

// Fetches the stopped chip's registers and rebuilds them in the order the D7H command takes. On
// failure it returns -1 and leaves m_stopPos and m_debugState as they were.
int CCheckerDlg::chkReadDebugState() {
    uint8_t d[13] = {};
    if (m_cmd.zjq0s("03H", nullptr, d) != 1) return -1;
    uint8_t x = 0;
    if (d[5] & 0x10) {
        // With this flag set the address bytes sit elsewhere and point one past the stop: d[4]=00
        // and d[2]=A0 give 0x009F.
        m_stopPos = uint16_t((d[4] << 8 | d[2]) - 1);
        x = d[3];
    } else {
        m_stopPos = uint16_t(d[2] << 8 | d[3]);
        x = d[4];
    }
    const uint8_t s[12] = {d[11], d[10], d[9], d[8], d[7], d[6], 0x02, x, uint8_t(m_stopPos),
                           uint8_t(m_stopPos >> 8), d[1], d[0]};
    // The length comes from the destination, so m_debugState must not grow beyond these twelve
    // bytes.
    std::memcpy(m_debugState, s, sizeof m_debugState);
    return 0;
}

int CCheckerDlg::chkWriteDebugState() {
    return m_cmd.zjq0s("D7H", m_debugState) == 1 ? 0 : -1;
}

// Writing the state back sets the chip going; status 2 means it has stopped. Polling 100 times at
// 10 ms gives it about a second, and a stop refreshes m_stopPos for the caller.
int CCheckerDlg::chkGoToBreak() {
    chkWriteDebugState();
    for (int i = 0; i < 100; ++i) {
        Sleep(10);
        uint8_t st[6] = {};
        if (m_cmd.zjq0s("06H", nullptr, st) == 1 && st[0] == 2) {
            chkReadDebugState();
            return 0;
        }
    }
    chkLog("Break Timeout\r\n");
    return -1;
}

bool CCheckerDlg::chkZjq0sConnect() {
    uint8_t st[6] = {};
    if (m_cmd.zjq0s("06H", nullptr, st) != 1) return false;
    chkLog("Target Reset: %s\r\n", st[1] == 2 ? "HIGH" : "LOW");
    uint8_t text[48] = {};
    if (m_cmd.zjq0s("08H", nullptr, m_board) != 1 || m_cmd.zjq0s("00H", nullptr, text) != 1)
        return false;
    chkBoardText(text, 0);
    // Logged before the device file is looked up, so a missing file still leaves the board line.
    // Revision byte 1 plus 0x40 prints as 'A'.
    chkLog("TAPSTICK2 %02x%02x %c %s\r\n", m_board[2], m_board[3], m_board[1] + 0x40, m_boardText);
    m_boardPrint = 0;
    std::string path;
    if (!chkFindDeviceFile(m_devices[2], m_deviceDir[2], m_device[2], &path)) {
        chkLog("Error: reading in device file.\r\n");
        return false;
    }
    if (chkReadDeviceFile(path) != 0) {
        chkLog("Error:reading in device file.\r\n");
        return false;
    }
    return true;
}

bool CCheckerDlg::chkZjq0sDownload() {
    chkLog("Program Download:");
    auto ng = [this] {
        chkLog(" NG\r\n");
        return false;
    };
    if (m_ltpx1 ? m_cmd.selectFirmware(1) != 1 : !chkZjq0sSetup()) return ng();
    uint8_t image[1024];
    zjq0sImage(chkPif3(), image);
    // A blank block is left alone; otherwise it is erased and must then pass the check. All three
    // blocks are settled before the first write.
    for (uint8_t b = 0; b < 3; ++b)
        if (!chkChannelOp(0x32, b) && (!chkChannelOp(0x22, b) || !chkChannelOp(0x32, b)))
            return ng();
    for (uint8_t b = 0; b < 3; ++b)
        if (!chkChannelWrite(b, image + 256 * b) || !chkChannelOp(0x19, b)) return ng();
    if (m_cmd.selectFirmware(3) != 1) return ng();
    // These replies are not examined; the status poll below decides whether the sequence worked.
    auto line = [this](const char* name, uint8_t a) { m_cmd.zjq0s(name, &a); };
    line("01H", 0);
    if (m_ltpx1) {
        line("0DH", 0);
        line("0DH", 1);
        line("0DH", 0);
    } else {
        line("02H", 0);
    }
    if (m_ltpx1) line("02H", 0);
    line("01H", 1);
    Sleep(200);
    line("02H", 1);
    Sleep(10);
    bool stopped = false;
    for (int i = 0; i < 100 && !stopped; ++i) {
        uint8_t st[6] = {};
        stopped = m_cmd.zjq0s("06H", nullptr, st) == 1 && st[0] == 2;
    }
    if (!stopped) return ng();
    uint8_t c3[3] = {};
    if (m_cmd.zjq0s("04H", nullptr, c3) != 1) return ng();
    // The count arrives low byte first: C0 27 09 is 600000, giving p = 1000 and q = 326 (326.9 cut
    // off), sent as E8 03 46 01. Even the largest 24-bit count keeps both within 16 bits.
    const uint32_t c = uint32_t(c3[0] | c3[1] << 8 | c3[2] << 16);
    const uint16_t p = uint16_t(c / 600);
    const uint16_t q = uint16_t(double(c) * 0.0005448718297994763);
    const uint8_t timing[4] = {uint8_t(p), uint8_t(p >> 8), uint8_t(q), uint8_t(q >> 8)};
    if (m_cmd.zjq0s("0CH", timing) != 1) return ng();
    // The run test resumes from this saved state, so it must be read while the chip is stopped.
    chkReadDebugState();
    uint8_t st[6] = {};
    m_cmd.zjq0s("06H", nullptr, st);
    chkLog(" OK\r\n");
    return true;
}

// Needs the state left by a successful download. Stopping is not enough: the halt must be at
// 0x009F, so a program variant that does not suit the chip, stopping at 0x00A0, fails.
bool CCheckerDlg::chkZjq0sRunTest() {
    chkLog("Run Test:");
    if (chkGoToBreak() == 0 && m_stopPos == 0x009F) {
        chkLog(" OK\r\n");
        return true;
    }
    chkLog("ERROR:Execute Break Test1\r\n");
    return false;
}

bool CCheckerDlg::chkZjq0sFlashErase() {
    chkLog("Flash Erase:");
    bool ok = m_ltpx1 ? m_cmd.selectFirmware(1) == 1 : chkZjq0sSetup();
    // Unlike the download, this erases without checking first, then verifies; the first failure
    // ends the loop.
    for (uint8_t b = 0; ok && b < 3; ++b)
        ok = chkChannelOp(0x22, b) && chkChannelOp(0x32, b);
    ok = ok && m_cmd.selectFirmware(m_ltpx1 ? 3 : 0) == 1;
    chkLog(ok ? " OK\r\n" : " NG\r\n");
    return ok;
}
