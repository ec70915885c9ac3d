// Modes 1 and 7: a WYQ0 chip. The monitor image built from the port's
// monitor file and patched, the connection by the speed search, then on the
// worker thread the download, the break tests through the monitor and the
// flash erased again.
#include "app.h"
#include "devfile.h"
#include "wyq0image.h"

#include <utilpath.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// One per process: the image, its monitor file's fields, the speeds.
uint8_t g_image[kChkWyq0ImageSize];
ChkMonParams g_params;
// The found speed outlives a single connection: once it is nonzero, later searches try that one
// value only, until chkWyq0Prepare sets it back to 0.
uint32_t g_trialSpeed = 16, g_foundSpeed = 0;

constexpr int kWaitSteps = 120; // seconds a programming thread may take

// The monitor file of the selected port into the image: 1, 0 with its line
// told (LINE false when the file is missing or short).
bool readMonitorFile(const std::string& devFile, int port, bool* line) {
    *line = true;
    const std::string prog = utilProgramPath();
    const std::string ini = prog + ".ini";
    const size_t slash = prog.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : prog.substr(0, slash);
    const std::string section = chkPortSection(ini, devFile);
    // Up to the point where the name is known, a failure leaves LINE true and the caller logs the
    // message.
    if (section.empty()) return false;
    char key[16], name[256] = {};
    std::snprintf(key, sizeof key, "Port%d", port + 1);
    GetPrivateProfileStringA(section.c_str(), key, "", name, sizeof name, ini.c_str());
    if (!name[0]) return false;
    *line = false;
    // The names come from the INI file: no folder of their own.
    const std::string file = section + "_" + name + ".mon";
    if (file.find('/') != std::string::npos || file.find('\\') != std::string::npos) return false;
    FILE* f = std::fopen((folder + "/" + file).c_str(), "rb");
    if (!f) return false;
    const size_t n = std::fread(g_image, 1, kChkWyq0MonFileSize, f);
    std::fclose(f);
    // A longer file is accepted too, but only its first kChkWyq0MonFileSize bytes are used.
    return n == kChkWyq0MonFileSize;
}

} // namespace

// Leaves g_image patched and ready: chkWyq0Download later compares the chip with it and programs
// from it, so a failed step here must end the run.
bool CCheckerDlg::chkWyq0Prepare() {
    std::string path;
    if (!chkFindDeviceFile(m_devices[0], m_deviceDir[0], m_device[0], &path)) {
        chkLog("Failed in reading device file.\r\n");
        return false;
    }
    const std::string file = path.substr(path.rfind('/') + 1);
    bool line = false;
    if (!readMonitorFile(file, m_comType, &line)) {
        if (line) chkLog("Cannot find monitor file\r\n");
        return false;
    }
    // Has to come before the patch, which fills 0x700 to 0x7FF, where these fields lie, with 0xFF.
    g_params = chkWyq0Params(g_image);
    if (!chkWyq0PatchImage(g_image, g_params, m_useIdCode ? m_idCode : m_defaultIdCode))
        return false;
    g_trialSpeed = 16;
    g_foundSpeed = 0;
    // Only port 0 gets clock values; the oscillator value is scaled to kHz, so 8.0 goes as 8000.
    if (m_comType == 0 && !chkWyq0PatchClock(g_image, g_params, uint32_t(m_mainOsc * 1000)))
        return false;
    // Kept in a variable so that firmware 0 is selected again even when the connection failed.
    const bool connected = chkWyq0Connect();
    return m_cmd.selectFirmware(0) == 1 && connected;
}

bool CCheckerDlg::chkWyq0Connect() {
    uint8_t text[48] = {};
    if (!m_cmd.selectFirmware(5) || !m_cmd.adapter32(0x07, nullptr, m_board) ||
        !m_cmd.adapter32(0x08, nullptr, text))
        return false;
    chkBoardText(text, 0);
    m_boardPrint = 3;
    uint8_t d[3] = {};
    if (!m_cmd.adapter32(0x09, nullptr, d)) return false;
    // One count is about 0.00698 V: the bytes CC 02 make 716, or 5.0 V, and 144 is the lowest
    // count that reaches 1.0 V.
    double v = (d[0] | d[1] << 8) * 650.0999999999999 * 1.0741946225817194e-05;
    if (!m_ltpx1) {
        if (v >= 1.0) {
            chkLog("Target Power: %.1fV\r\n", v);
        } else {
            // Changes only the figure shown; v is already under the 1.0 V limit tested further
            // down.
            if (v > 0.05) v -= 0.05;
            chkLog("Target Power: %.1fV [NG]\r\n", v);
        }
    }
    chkLog("Target Reset: %s\r\n", d[2] ? "HIGH" : "LOW");
    chkLog("TAPSTICK2 %02x%02x %c %s\r\n", m_board[2], m_board[3], m_board[1] + 0x40, m_boardText);
    m_boardPrint = 0;
    if (v < 1.0) return false;
    // Without a user ID code the speed is not searched here; chkWyq0Download does that later.
    if (!m_useIdCode) return true;
    const int found = chkWyq0SpeedSearch();
    if (found < 0) return false;
    return found == 1 || chkWyq0IdCheck() == 0; // a chip without monitor: no ID check
}

// Returns 0 when the chip answered, 1 when 100 polls did not bring the wanted status, and -1 when
// an adapter command failed or S cannot be encoded. With MEASURE the first ready reply is enough,
// whatever its status bytes say.
int CCheckerDlg::chkWyq0Trial(uint32_t s, bool measure, uint32_t* a, uint32_t* b) {
    uint8_t ops[2] = {};
    auto lines = [this](uint8_t x, uint8_t y, DWORD ms) {
        const uint8_t o[2] = {x, y};
        if (!m_cmd.adapter32(0x01, o)) return false;
        if (ms) Sleep(ms);
        return true;
    };
    const uint8_t zero = 0;
    // The speed is set before the lines are stepped through 0,0 then 1,0 then 0,1 with their
    // pauses. With m_ltpx1 the pair 3,0 comes just before the last step and 3,1 after it.
    if (!m_cmd.adapter32(0x05, &zero) || !chkWyq0SpeedParts(s, &ops[0], &ops[1]) ||
        !m_cmd.adapter32(0x02, ops) || !lines(0, 0, 20) || !lines(1, 0, 20) ||
        (m_ltpx1 && !lines(3, 0, 20)) || !lines(0, 1, 100) || (m_ltpx1 && !lines(3, 1, 0)))
        return -1;
    for (int i = 0; i < 100; ++i) {
        uint8_t st[6] = {};
        if (!m_cmd.adapter32(0x04, nullptr, st)) return -1;
        if (!st[0]) continue;
        // A is the whole part and B the sixteenths: st[4] = 0x38 with st[5] = 0x02 gives 35 and 8,
        // that is 35.5.
        if (a) *a = uint32_t(st[4] >> 4 | st[5] << 4);
        if (b) *b = st[4] & 0x0Fu;
        if (measure) return 0;
        if (st[2] == 0 && st[1] == (m_ltpx1 ? 0x40 : 0x60)) return 0;
    }
    return 1;
}

// Returns the same codes as chkWyq0Trial. Ports 1 and 2 set no speed and just wait for status
// 0x60; port 0 measures once at the trial speed and then tries whole numbers around the result.
int CCheckerDlg::chkWyq0SpeedSearch() {
    if (m_comType == 1 || m_comType == 2) {
        const uint8_t one = 1;
        const uint8_t l[3][2] = {{0, 0}, {1, 0}, {0, 1}};
        if (!m_cmd.adapter32(0x05, &one)) return -1;
        for (const auto& o : l)
            if (!m_cmd.adapter32(0x01, o)) return -1;
        Sleep(100);
        for (int i = 0; i < 100; ++i) {
            uint8_t st[6] = {};
            if (!m_cmd.adapter32(0x04, nullptr, st)) return -1;
            if (st[0] && st[1] == 0x60 && st[2] == 0) return 0;
        }
        return 1;
    }
    if (m_comType != 0) return -1;
    if (g_foundSpeed) return chkWyq0Trial(g_foundSpeed, false);
    uint32_t a = 0, b = 0;
    const int m = chkWyq0Trial(g_trialSpeed, true, &a, &b);
    if (m != 0) return m;
    if (a < 13) return -1;
    // Nearest value first: 35 and 8 sixteenths gives 36, 35, 37, while 35 and 3 sixteenths gives
    // 35, 36, 34.
    const uint32_t tries[3] = {b >= 8 ? a + 1 : a, b >= 8 ? a : a + 1, b >= 8 ? a + 2 : a - 1};
    for (uint32_t s : tries) {
        const int r = chkWyq0Trial(s, false);
        if (r == 0) g_foundSpeed = s;
        // Only a missing answer (1) moves on to the next value; success and a failed adapter
        // command both end the search.
        if (r != 1) return r;
    }
    return 1;
}

// Returns 0 when the code was accepted and command 0x48 succeeded after it, 1 when the chip
// refused the code, and -1 when a command failed otherwise. Callers treat 1 and -1 differently.
int CCheckerDlg::chkWyq0IdCheck() {
    const uint8_t* code = m_useIdCode ? m_idCode : m_defaultIdCode;
    uint8_t data[5] = {};
    if (m_cmd.mon32(0x4F, std::vector<uint8_t>(code, code + 10), data) == 1)
        return m_cmd.mon32(0x48, {}) == 1 ? 0 : -1;
    const std::vector<uint8_t>& r = m_cmd.reply();
    // A refusal is told from a broken transfer by the raw reply: it needs at least three bytes, a
    // zero first byte and a nonzero third.
    if (r.size() < 3 || r[0] != 0 || r[2] == 0) return -1; // the transfer failed
    if (m_useIdCode) chkLog("Incorrect ID code\r\n");
    return 1;
}

// Serves both download and erase, told apart by ERASE in the job. The job and the stop flag live
// on this stack and the thread holds pointers to them.
bool CCheckerDlg::chkWyq0Programming(bool erase) {
    std::atomic<bool> stop{false};
    ChkWyq0Job job{g_image, uint32_t(m_mainOsc * 1000), g_params, m_comType, erase, m_ltpx1, &stop};
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, chkWyq0ProgThread, &job, 0, &id);
    if (!t) return false;
    int steps = 0;
    while (WaitForSingleObject(t, 1000) == WAIT_TIMEOUT) {
        chkLog(".");
        if (++steps == kWaitSteps) {
            // The thread ends after the command it is in; the link stays as it is.
            stop = true;
            // There is no time limit here because returning earlier would leave the thread with
            // pointers to dead locals.
            WaitForSingleObject(t, INFINITE);
            CloseHandle(t);
            return false;
        }
    }
    // This start value counts as failure if the exit code cannot be fetched.
    DWORD code = DWORD(-1);
    GetExitCodeThread(t, &code);
    CloseHandle(t);
    return code == 0;
}

bool CCheckerDlg::chkWyq0Download() {
    chkLog("Program Download: ");
    // A failure in this first contact is not an error: it only means the chip cannot be shown to
    // hold the image, so it gets programmed.
    bool same = m_cmd.selectFirmware(5) && chkWyq0SpeedSearch() == 0 && chkWyq0IdCheck() == 0;
    // Whole 1024-byte blocks are compared, so the image size has to be a multiple of 1024. The
    // first failed read or difference ends the loop.
    for (uint32_t at = 0; same && at < kChkWyq0ImageSize; at += 1024) {
        uint8_t chip[1024];
        same = m_cmd.mon32Read(1, at, sizeof chip, chip) && !std::memcmp(chip, g_image + at, 1024);
    }
    if (same) {
        chkLog("SKIP\r\n");
        Sleep(100);
        return true;
    }
    // Programming runs under firmware 1 and the monitor under firmware 5, so after the switch the
    // chip has to be connected and identified anew.
    if (!m_cmd.selectFirmware(1) || !chkWyq0Programming(false) || !m_cmd.selectFirmware(5) ||
        chkWyq0SpeedSearch() != 0) {
        chkLog("NG\r\n");
        return false;
    }
    const int id = chkWyq0IdCheck();
    if (id != 0) {
        // For a refused code chkWyq0IdCheck has its own message, logged when a user ID code is
        // set.
        if (id < 0) chkLog("NG\r\n");
        return false;
    }
    chkLog("OK\r\n");
    return true;
}

bool CCheckerDlg::chkWyq0Reg(int index, uint32_t* value) {
    uint8_t d[4] = {};
    if (!m_cmd.mon32(0x4B, {chkReg32Code(index)}, d)) return false;
    *value = uint32_t(d[0] | d[1] << 8 | d[2] << 16 | uint32_t(d[3]) << 24);
    return true;
}

// The value follows the register code low byte first, the order in which chkWyq0Reg reads it back.
bool CCheckerDlg::chkWyq0SetReg(int index, uint32_t v) {
    return m_cmd.mon32(0x4C, {chkReg32Code(index), uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                              uint8_t(v >> 24)}) == 1;
}

bool CCheckerDlg::chkWyq0SetBreak(const uint32_t v[5]) {
    // V follows this order and register 45 is left alone. A failed write returns with the earlier
    // registers already changed.
    const int regs[5] = {44, 46, 47, 48, 49};
    for (int i = 0; i < 5; ++i)
        if (!chkWyq0SetReg(regs[i], v[i])) return false;
    return true;
}

// Starts the chip and polls every 10 ms, about one second in all, until it stops. PC is written
// only on success.
bool CCheckerDlg::chkWyq0RunToBreak(uint32_t* pc) {
    if (!m_cmd.mon32(0x4E, std::vector<uint8_t>(24, 0))) return false;
    bool stopped = false;
    for (int i = 0; i < 100 && !stopped; ++i) {
        Sleep(10);
        uint8_t st[6] = {};
        if (!m_cmd.adapter32(0x04, nullptr, st)) return false;
        stopped = st[0] && (st[1] == 0x40 || st[1] == 0x60) && st[2] == 0;
    }
    if (!stopped) {
        chkLog("Break Timeout\r\n");
        return false;
    }
    // The ID code is sent again after the stop, before register 40, the program counter, is read.
    return chkWyq0IdCheck() == 0 && chkWyq0Reg(40, pc);
}

bool CCheckerDlg::chkWyq0RunTest() {
    chkLog("Run Test: ");
    uint32_t r43 = 0, back = 0;
    if (!chkWyq0Reg(43, &r43) || !chkWyq0SetReg(43, r43 | 0x1000) || !chkWyq0Reg(43, &back))
        return false;
    // Bit 12 of register 43 must read back both set and cleared. If it does not, the register
    // break tests are skipped and only the last test, which works through memory writes, is run.
    m_breakFn = back == (r43 | 0x1000);
    if (m_breakFn) {
        if (!chkWyq0SetReg(43, r43 & ~0x1000u) || !chkWyq0Reg(43, &back)) return false;
        m_breakFn = back == (r43 & ~0x1000u);
    }
    struct Run {
        // In the order of chkWyq0SetBreak. Address 4176 is 0x1050, where the RAM block holds 00 01
        // 02 03; read low byte first these give the byte 0, the halfword 256 and the word
        // 0x03020100 of the three runs. The first values are 0x409, 0x809 and 0xC09 for reads,
        // with A as last digit for writes.
        uint32_t brk[5];
        // The address the chip must have stopped at.
        uint32_t pc;
    };
    struct Test {
        Run runs[3];
        int count;
        const char* error;
    };
    // Each access run starts at the RAM block.
    const Test kTests[3] = {
        {{{{140, 4114, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 4114}}, 1, "ERROR:Execute Break Test1\r\n"},
        {{{{1033, 4176, 0, 0, 0xFFFFFF00}, 4114},
          {{2057, 4176, 0, 256, 0xFFFF0000}, 4116},
          {{3081, 4176, 0, 0x03020100, 0}, 4118}},
         3,
         "ERROR:Read Access Break Test\r\n"},
        {{{{1034, 4176, 0, 0, 0xFFFFFF00}, 4126},
          {{2058, 4176, 0, 256, 0xFFFF0000}, 4130},
          {{3082, 4176, 0, 0x03020100, 0}, 4132}},
         3,
         "ERROR:Write Access Break Test\r\n"},
    };
    for (int t = 0; m_breakFn && t < 3; ++t) {
        for (int i = 0; i < kTests[t].count; ++i) {
            const Run& run = kTests[t].runs[i];
            uint32_t pc = 0;
            // The first test sets no start address and goes on from where the chip stands; the
            // access runs each go back to 4096 (0x1000), so one run's stop does not shift the
            // next.
            if ((t > 0 && !chkWyq0SetReg(40, 4096)) || !chkWyq0SetBreak(run.brk) ||
                !chkWyq0RunToBreak(&pc))
                return false;
            if (pc != run.pc) {
                chkLog("%s", kTests[t].error);
                return false;
            }
        }
        // Withdraws the execute break before register 40 is set for the access runs; 128 is the
        // 140 used above with bits 2 and 3 cleared.
        if (t == 0 && (!chkWyq0SetReg(44, 128) || !chkWyq0SetReg(46, 0x0FFFFFFF))) return false;
    }
    if (m_breakFn) {
        // Withdraws the last access break, so that the final test can only stop at its own.
        const uint32_t off[5] = {0, 0x0FFFFFFF, 0x0FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        if (!chkWyq0SetBreak(off)) return false;
    }
    // The address is 0x1024 (4132), low byte first; the stop is expected two bytes further, at
    // 4134.
    const uint8_t at[4] = {0x24, 0x10, 0x00, 0x00}, on = 1, offByte = 0;
    uint32_t pc = 0;
    if (!chkWyq0SetReg(40, 4096) || !m_cmd.mon32Write(4, 0xFFFFF840, 4, at) ||
        !m_cmd.mon32Write(1, 0xFFFFF880, 1, &on) || !chkWyq0RunToBreak(&pc) ||
        !m_cmd.mon32Write(1, 0xFFFFF880, 1, &offByte))
        return false;
    if (pc != 4134) {
        chkLog("ERROR:Execute Break Test2\r\n");
        return false;
    }
    chkLog("OK\r\n");
    return true;
}

// Firmware 0 is selected at the end of a good erase, as chkWyq0Prepare does after connecting.
bool CCheckerDlg::chkWyq0FlashErase() {
    chkLog("Flash Erase: ");
    if (!m_cmd.selectFirmware(1) || !chkWyq0Programming(true) || !m_cmd.selectFirmware(0)) {
        chkLog("NG\r\n");
        return false;
    }
    chkLog("OK\r\n");
    return true;
}

// The chain stops at the first failure, so the flash is erased only after a good download and run
// test.
bool CCheckerDlg::chkWyq0Worker() {
    return chkWyq0Download() && chkWyq0RunTest() && chkWyq0FlashErase();
}
