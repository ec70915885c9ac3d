// The ZJQ0R tests of modes 3 and 9: the connection with the chip's
// programming interface asked about its protection, the test program
// written and the flash erased by the second core's driver, and the break
// runs through the adapter's test-ROM commands.
#include "app.h"

#include "devfile.h"
#include "drvcheck.h"
#include "link.h"

#include <utilmutex.h>
#include <utilpath.h>

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// Eight 32-bit values, high byte first.
std::vector<uint8_t> bigEndian(const uint32_t (&v)[8]) {
    std::vector<uint8_t> out;
    // 30000, for example, goes out as 00 00 75 30.
    for (uint32_t x : v)
        out.insert(out.end(), {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)});
    return out;
}

// Sent as the 32 operand bytes of monitor command 0x15 when chkZjq0rConnect opens the programming
// interface.
const uint32_t kQ0rParams[8] = {30000, 30000, 10000, 10000, 12500, 16, 1875, 1875};

// The test program for flash address 0: the reset vector to 0x00180, six
// NOPs there, then the break byte 0xFF at 0x00186; the ID code goes to
// 196-205. Everything else stays erased (0xFF).
struct Zjq0rImage {
    uint8_t b[512];
    Zjq0rImage() {
        // The fill has to come first, since the vector and the NOPs are written over it.
        std::memset(b, 0xFF, sizeof b);
        // The vector is stored low byte first, 80 01 for 0x0180.
        b[0] = 0x80;
        b[1] = 0x01;
        for (int i = 0x180; i < 0x186; ++i)
            b[i] = 0x00;
    }
};

// Cuts the program path at its last slash, "a/b/prog" to "a/b"; a path without a slash gives an
// empty string.
std::string programFolder() {
    const std::string prog = utilProgramPath();
    const size_t slash = prog.rfind('/');
    return slash == std::string::npos ? "" : prog.substr(0, slash);
}

} // namespace

// The ZJQ0R device is entry 3 of the device arrays. Both the connection and the driver step look
// the file up here, so a missing file logs the same line in either.
bool CCheckerDlg::chkZjq0rDevice(std::string* path) {
    if (!chkFindDeviceFile(m_devices[3], m_deviceDir[3], m_device[3], path)) {
        chkLog("Error: reading in device file.\r\n");
        return false;
    }
    return true;
}

// The result is passed on as it is; chkZjq0rConnect takes 0 as failure.
int CCheckerDlg::chkChipReset() {
    return m_cmd.chipReset();
}

int CCheckerDlg::chkZjq0rProbe() {
    return m_cmd.zjq0rProbe();
}

// KIND is the first of three operand bytes, the others 0. The callers pass 1 when m_comTypeQ0R is
// 0 and 2 otherwise.
int CCheckerDlg::chkSetLinkSpeed(uint8_t kind) {
    const uint8_t ops[3] = {kind, 0, 0};
    return m_cmd.adapter(0x1B, ops);
}

// Checks the device file, identifies the adapter, measures power, then tries the entered ID code
// if one is in use. True means that the download may go ahead, not that the code was accepted:
// that is left in m_security for chkZjq0rDriverStep and chkZjq0rDownload.
bool CCheckerDlg::chkZjq0rConnect() {
    std::string path;
    if (!chkZjq0rDevice(&path)) return false;
    if (chkReadDeviceFile(path) != 0 || chkCheckOdSection(path) != 0) {
        chkLog("Error:reading in device file.\r\n");
        return false;
    }
    const uint8_t option = 3;
    uint8_t text[48] = {};
    std::memset(m_boardText, 0, sizeof m_boardText);
    if (m_cmd.adapter(0x0C, &option) != 0 || m_cmd.adapterMode(1) != 0 ||
        m_cmd.adapter(0x0E, nullptr, m_board) != 0 || m_cmd.adapter(0x01, nullptr, text) != 0)
        return false;
    chkBoardText(text, 0);
    uint8_t ref = 0, state[5] = {};
    // State is read twice and the second reading replaces the first; power and reset are judged
    // from the second.
    if (m_cmd.adapter(0x05, nullptr, &ref) != 0 || m_cmd.adapter(0x07, nullptr, state) != 0 ||
        m_cmd.adapter(0x07, nullptr, state) != 0)
        return false;
    m_reference = ref;
    if (!m_ltpx1) {
        const double volt = ref ? 4.300000000000001 * state[4] / ref : 0;
        // The reading equal to 2.0 V on the 4.3 V scale: ref 215 gives 100.
        const uint8_t limit = uint8_t(ref * 20 / 43);
        if (m_cmd.adapter(0x06, &limit) != 0) return false;
        chkLog("Target Power: %.1fV [%s]\r\n", volt, volt > 1.8 ? "OK" : "NG");
        if (volt <= 1.8) return false;
    }
    chkLog("Target Reset: %s\r\n", state[2] == 2 ? "HIGH" : "LOW");
    chkLog("TAPSTICK2 %02x%02x %c %s\r\n", m_board[2], m_board[3], m_board[1] + 0x40, m_boardText);
    m_boardPrint = 0;
    // The code counts as unaccepted until the adapter says otherwise; each early exit below keeps
    // this 1, which makes the driver step use the default code.
    m_security = 1;
    if (!m_useIdCode) return true;
    // Leaves the programming interface by going back to firmware 4 and reports success, so a chip
    // that does not answer there does not end the connection.
    auto done = [this] {
        m_cmd.selectFirmware(4);
        return true;
    };
    if (!m_ltpx1) {
        m_cmd.selectFirmware(1);
        // The four commands run in this order and the first failure skips the rest.
        if (m_cmd.progMode(0x10, {2}) != 1 || m_cmd.progMode(0x11, {1, 0}) != 1 ||
            m_cmd.monitor(0x15, bigEndian(kQ0rParams), 33) != 1 || m_cmd.progMode(0x16, {}) != 1)
            return done();
    } else {
        const uint8_t enter[5] = {0x00, 0xFF, 0x00, 0x0B, 0xFF};
        uint8_t reply[4] = {};
        // A reply that arrives must repeat bytes 1 to 3 of the request, FF 00 0B; a different one
        // ends the attempt.
        if (chkExchange(enter, sizeof enter, 2000, reply, sizeof reply, 5000) == 1 &&
            (reply[1] != 0xFF || reply[2] != 0x00 || reply[3] != 0x0B))
            return done();
    }
    Sleep(100);
    if (!chkChipReset()) return done();
    Sleep(100);
    // A probe result of 1 ends here with m_security still 1, and the entered code is never sent to
    // the adapter.
    if (chkZjq0rProbe() == 1) return done();
    m_cmd.selectFirmware(4);
    if (m_cmd.adapter(0x02, m_idCode) != 0) return false;
    chkSetLinkSpeed(m_comTypeQ0R == 0 ? 1 : 2);
    // The code and the link speed must be set before mode 0x23 tries them. Mode 1 is entered again
    // before r1 is looked at, so a refused code does not leave the adapter in mode 0x23.
    const int r1 = m_cmd.adapterMode(0x23);
    const int r2 = m_cmd.adapterMode(1);
    if (r2 != 0) return false;
    if (r1 == 2) {
        chkLog("Incorrect ID code\r\n");
        return false;
    }
    // A 0 marks the entered code as accepted; other values except 2, handled above, are kept for
    // the download to report.
    m_security = r1;
    return done();
}

// The driver's step with the link closed and the utilities mutex let go;
// false when the mutex is missing or was taken meanwhile (the box shown).
bool CCheckerDlg::chkZjq0rDriverStep(bool download) {
    // Cleared first so that a result of an earlier run cannot be taken for this one.
    m_driverResult = 0;
    // The callers reopen the link whether this step succeeds or not.
    chkLinkClose();
    if (!m_app || !m_app->m_utilMutex) {
        Box(kChkRelated, MB_OK);
        return false;
    }
    CloseHandle(m_app->m_utilMutex);
    // The handle stays null while the driver works; utilClaimMutex fills it again at the end.
    m_app->m_utilMutex = nullptr;
    std::string path;
    if (!chkZjq0rDevice(&path)) {
        // A missing device file does not return early, because the mutex still has to be claimed
        // again. The function can therefore return true with m_driverResult set, and callers must
        // check both.
        m_driverResult = kChkNoDriver;
    } else {
        ChkDriverCheck c;
        c.devfile = path;
        c.security = m_security;
        c.comType = m_comTypeQ0R;
        c.useId = m_useIdCode;
        // The entered code once the adapter's check accepted it.
        const bool own = m_useIdCode && m_security == 0;
        std::memcpy(c.code, own ? m_idCode : m_defaultIdCode, sizeof c.code);
        // Unlike c.code, this takes the entered code whenever one is in use, accepted or not.
        std::memcpy(c.image, m_useIdCode ? m_idCode : m_defaultIdCode, sizeof c.image);
        if (download) {
            static const Zjq0rImage image;
            m_driverResult = chkDriverDownloadZjq0r(programFolder(), m_mode, c, image.b);
            // The download gives back its own verdict on the code, which chkZjq0rDownload reports;
            // the erase leaves m_security alone.
            m_security = c.security;
        } else {
            m_driverResult = chkDriverEraseZjq0r(programFolder(), m_mode, c);
        }
        // The ID codes are wiped from the local record as soon as the driver call is over.
        std::memset(c.code, 0, sizeof c.code);
        std::memset(c.image, 0, sizeof c.image);
    }
    return utilClaimMutex(kChkUtilMutex, kChkRelated, &m_app->m_utilMutex);
}

bool CCheckerDlg::chkZjq0rDownload() {
    // With an ID code in use and m_security neither 0 nor 1, the heading is left out, and the NG
    // that would finish its line goes with it.
    const bool prefix = !m_useIdCode || m_security == 0 || m_security == 1;
    if (prefix) chkLog("Program Download:");
    auto ng = [this, prefix] {
        if (prefix) chkLog(" NG\r\n");
        return false;
    };
    if (!chkZjq0rDriverStep(true)) {
        chkLinkOpen(m_linkKind);
        return ng();
    }
    if (chkLinkOpen(m_linkKind) != 1 || m_driverResult == kChkDriverOpenError) {
        chkLog("%s\r\n", "Driver Open Error");
        return ng();
    }
    if (m_driverResult != 0) {
        // Called before the error line so that NG completes the heading's line first.
        ng();
        chkLog("Monitor Write Error: ret=%04x\r\n", unsigned(m_driverResult));
        return false;
    }
    // This is the value the driver step has just stored, not the one tested for the heading.
    if (m_security == 0) {
        chkLog(" OK\r\n");
        return true;
    }
    ng();
    if (m_security == 1) chkLog("Communication Error\r\n");
    if (m_security == 2) chkLog("Incorrect ID code\r\n");
    if (m_security == 3) chkLog("Incorrect ID code. Flash erase done.\r\n");
    return false;
}

// Fetches the save area's address from 0xFFF8, low byte first, so E8 07 means 0x07E8. The reads at
// that address and at 0x07E8 only prove that both can be read; their values are dropped.
bool CCheckerDlg::chkZjq0rSaveArea(uint16_t* area) {
    uint8_t a[2] = {}, rec[2] = {}, pc[2] = {};
    if (m_cmd.monRead92(0xFFF8, 2, a) != 1) return false;
    *area = uint16_t(a[0] | a[1] << 8);
    return m_cmd.monRead92(*area, 2, rec) == 1 && m_cmd.monRead92(0x07E8, 2, pc) == 1;
}

// Runs the test program once from 0x0180, the value stored at 0x07E8, and returns 1 when status
// bit BIT is set after the stop. A failed command, a timeout and a clear bit all return 0.
int CCheckerDlg::chkZjq0rBreakRun(uint16_t area, uint32_t addr, int bit) {
    const uint8_t rec[2] = {0x00, 0x06}, pc[2] = {0x80, 0x01};
    // The 20-bit break address is split low byte first: 0x00186 becomes 86 01 00 and 0xFFFFF
    // becomes FF FF 0F.
    const uint8_t block[8] = {uint8_t(addr), uint8_t(addr >> 8), uint8_t((addr >> 16) & 0x0F), 0, 0,
                              0, 0, 0};
    if (m_cmd.monWrite93(area, 2, rec) != 1 || m_cmd.monWrite93(0x07E8, 2, pc) != 1 ||
        m_cmd.monWrite93(0xFF81, 8, block) != 1 || m_cmd.monitor(0x95, {}, 1) != 1)
        return 0;
    bool stopped = false;
    // Polls for about a second, 100 times 10 ms; state byte 0 is 2 once the chip has stopped.
    for (int i = 0; i < 100 && !stopped; ++i) {
        Sleep(10);
        uint8_t state[5] = {};
        if (m_cmd.adapter(0x07, nullptr, state) != 0) return 0;
        stopped = state[0] == 2;
    }
    if (!stopped) {
        chkLog("Break Timeout\r\n");
        return 0;
    }
    uint16_t now = 0;
    uint8_t status = 0;
    // The save area is read again after the stop, and a failure there fails the run.
    if (!chkZjq0rSaveArea(&now) || m_cmd.monRead92(0xFF8A, 1, &status) != 1) return 0;
    return (status >> bit) & 1;
}

// The results of the four setup calls are not looked at; a connection that did not come up shows
// as a failed read of the save area, reported as Break Test1.
bool CCheckerDlg::chkZjq0rRunTest() {
    chkLog("Run Test: ");
    m_cmd.selectFirmware(4);
    m_cmd.adapter(0x02, m_useIdCode ? m_idCode : m_defaultIdCode);
    chkSetLinkSpeed(m_comTypeQ0R == 0 ? 1 : 2);
    m_cmd.adapterMode(0x23);
    uint16_t area = 0;
    if (!chkZjq0rSaveArea(&area) || chkZjq0rBreakRun(area, 0x00186, 0) != 1) {
        chkLog("ERROR:Execute Break Test1\r\n");
        return false;
    }
    // The NOPs never get to 0xFFFFF, so this run has to end at the break byte at 0x00186, which
    // shows in bit 4 instead of bit 0.
    if (chkZjq0rBreakRun(area, 0xFFFFF, 4) != 1) {
        chkLog("ERROR:Execute Break Test2\r\n");
        return false;
    }
    chkLog(" OK\r\n");
    return true;
}

// Follows the same path as the download: driver step, link reopened in either case, then the
// result judged. Errors other than a driver that cannot be opened end without a line of their own.
bool CCheckerDlg::chkZjq0rFlashErase() {
    chkLog("Flash Erase:");
    if (!chkZjq0rDriverStep(false)) {
        chkLinkOpen(m_linkKind);
        return false;
    }
    if (chkLinkOpen(m_linkKind) != 1 || m_driverResult == kChkDriverOpenError) {
        chkLog("%s\r\n", "Driver Open Error");
        return false;
    }
    if (m_driverResult != 0) return false;
    chkLog(" OK\r\n");
    return true;
}
