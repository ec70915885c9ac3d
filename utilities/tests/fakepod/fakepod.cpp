// The sibling emulator drivers of the self-test's tests (test double only:
// never installed or shipped): the driver's exported names over hwsim's
// self-test model, in process. FAKEPOD_KIND picks the emulator (2 WYQ0,
// 6 ZJQ0R, 8 ZJQ0S); FAKEPOD_NO_BOARDINFO leaves ex_boardinfo out.
//
// Control: the lines of "fakepod.ctl" in the library's folder, read when the
// library is loaded, and fakepod_control() at run time. Commands (numbers
// in hex): word ADDR [VALUE] (the emulator space), target word|stuck ...
// (the target memory), frames stuck ... (the trace frames, 32 bytes a frame),
// dcuregs stuck ... (DCU register R at address 4 R),
// stuck ADDR BIT 0|1|off, boardinfo OFFSET HEX,
// env OFFSET TEXT (ex_getenv's record), unit100 W0 W1 W2 W3 W4 (the
// answer of ex_socunitinfo2 unit 0x100), fail NAME CODE [TIMES], reset
// (the registers' reset values back),
// dcu REG [VALUE] (a DCU register as it stands), cpuor BITS (set in every
// CPU register read), frame N (a trace frame's first five words),
// memtest ANSWER (DebugMemTestDataWrite's probe answer; not 0x400: every
// call answers it), record emu 0|1 (D_Command and E_Command recorded too),
// calls (the recorded calls, then forgotten).
#include <pod/podbus.h>
#include <util/selftest.h>

#include <exdrv.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using hwsim::SelfTestKind;
using hwsim::SelfTestModel;
using SelfTestSpace = hwsim::PodSpace;

// Any value other than 6 or 8 selects WYQ0, so 2 has no case of its own.
SelfTestKind kindOf(int kind) {
    return kind == 6 ? SelfTestKind::Zjq0r : kind == 8 ? SelfTestKind::Zjq0s : SelfTestKind::Wyq0;
}

// Base 16 with or without a 0x prefix, so "20" is 32. Text with no hex digits gives 0 rather than
// an error.
uint32_t hex(const std::string& t) {
    return uint32_t(std::strtoul(t.c_str(), nullptr, 16));
}

// What one exported function answers instead of doing its work, kept in Fake::fails under the
// function's name.
struct Fail {
    int32_t code;
    // Counts down to 0 as the calls fail. A spent entry stays in the map but no longer has an
    // effect.
    int times; // < 0: always
};

// The whole state of the fake device, shared by the exported functions and the control commands.
// The spaces hold the bytes as stored and the models alter them on the way out, so a fault can be
// switched on and off without losing the data below it.
struct Fake {
    Fake() : model(kindOf(FAKEPOD_KIND)), targetModel(SelfTestKind::Plain) {
        model.resetValues([this](uint32_t a, uint32_t v) { emu.setWord(a, v); });
        // Copies five characters without a terminator. The zero after them comes from the array's
        // initializer.
        std::memcpy(boardInfo, "V1.60", 5);
        if (FAKEPOD_KIND == 2) {
            // The basic set-up words of a healthy WYQ0 emulator; a control
            // board of version 2.02.
            emu.setWord(0x20000000, 0x000C0000);
            boardInfo[56] = 1;
            boardInfo[59] = 2;
            boardInfo[60] = 2;
        }
        // Bytes 64 and 65 are joined low byte first: 0x34 and 0x12 give 0x1234.
        dcu.reset(uint16_t(boardInfo[64] | boardInfo[65] << 8));
    }
    // Not recursive. The exported functions take it; command(), failing() and record() do not, and
    // count on the caller for it.
    std::mutex lock;
    SelfTestModel model, targetModel, frameModel{SelfTestKind::Plain},
        dcuModel{SelfTestKind::Plain}; // stuck bits of DCU register R at 4 R
    SelfTestSpace emu, target, firmware;
    uint8_t boardInfo[136] = {};
    // 289 bytes hold six 48-byte texts and one byte more.
    uint8_t env[289] = {};
    uint32_t unit100[5] = {0, 0, 0, 0, 1};
    hwsim::SelfTestDcu dcu;
    // CPU registers by number; 0x116-0x11B a second copy under 0x115 bit 12.
    std::map<uint32_t, uint32_t> cpu, cpuCopy;
    uint32_t cpuOr = 0; // bits every CPU register read sets (fault switch)
    // Port bytes by offset. One that was never written has no entry and reads as 0xFF.
    std::map<uint32_t, uint8_t> sfr;
    SelfTestSpace frames; // trace frames, 32 bytes each
    std::map<std::string, Fail> fails;
    uint32_t memTest = 0x400;
    bool recordEmu = false;
    // Grows with each recorded call until the "calls" command empties it.
    std::vector<std::string> calls;

    std::string command(const std::string& line);
    // The code NAME answers under a fail switch, else 0.
    int32_t failing(const char* name) {
        // After "fail ex_reset 5 2" the first two calls get 5 and the third gets 0, which lets it
        // run normally. A negative count is never lowered, so that failure lasts until another
        // "fail" line replaces it.
        auto it = fails.find(name);
        if (it == fails.end() || it->second.times == 0) return 0;
        if (it->second.times > 0) --it->second.times;
        return it->second.code;
    }
    void record(const char* format, ...) {
        char b[160];
        va_list ap;
        va_start(ap, format);
        // Cuts the text at 159 characters, so a long list in a recorded call loses its end.
        std::vsnprintf(b, sizeof b, format, ap);
        va_end(ap);
        calls.push_back(b);
    }
};

// Built on first use, because the load-time constructor below calls it and must not depend on the
// order in which the library's static objects are set up.
Fake& fake() {
    static Fake f;
    return f;
}

// Runs one control line and returns "ok", with any result after it, or "err" and a reason. The
// forms handled here are tried first and the rest goes to the emulator's model, including a known
// word with the wrong number of arguments, except after "frames", "dcuregs" and "target". The
// caller holds the lock where other threads may be running.
std::string Fake::command(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> a;
    for (std::string w; in >> w;)
        a.push_back(w);
    // Blank lines in the control file pass without effect.
    if (a.empty()) return "ok";
    char b[16];
    // The models take the command without its first word, so "frames stuck 20 0 1" reaches
    // frameModel as "stuck 20 0 1".
    if ((a[0] == "frames" || a[0] == "dcuregs") && a.size() >= 2) {
        const std::string r =
            (a[0] == "frames" ? frameModel : dcuModel).control({a.begin() + 1, a.end()});
        return r.empty() ? "err unknown command" : r;
    }
    if (a[0] == "target" && a.size() >= 2) {
        // The optional write comes first, so the answer shows the new word. It is read straight
        // from the space and does not show the stuck bits of targetModel; ex_memread does.
        if (a[1] == "word" && (a.size() == 3 || a.size() == 4)) {
            if (a.size() == 4) target.setWord(hex(a[2]), hex(a[3]));
            std::snprintf(b, sizeof b, "%08x", target.word(hex(a[2])));
            return std::string("ok ") + b;
        }
        const std::string r = targetModel.control({a.begin() + 1, a.end()});
        return r.empty() ? "err unknown command" : r;
    }
    if (a[0] == "word" && (a.size() == 2 || a.size() == 3)) {
        if (a.size() == 3) emu.setWord(hex(a[1]), hex(a[2]));
        std::snprintf(b, sizeof b, "%08x", emu.word(hex(a[1])));
        return std::string("ok ") + b;
    }
    if (a[0] == "boardinfo" && a.size() == 3) {
        const uint32_t at = hex(a[1]);
        // Two digits make a byte. "boardinfo 40 3412" sets byte 64 to 0x34 and byte 65 to 0x12, so
        // the DCU is then reset with 0x1234. An odd last digit is ignored, and bytes beyond the
        // end of the record are dropped.
        for (size_t i = 0; i + 1 < a[2].size() && at + i / 2 < sizeof boardInfo; i += 2)
            boardInfo[at + i / 2] = uint8_t(hex(a[2].substr(i, 2)));
        // Done for every offset, not just 40 and 41, so a "dcu" line that sets a register belongs
        // after the "boardinfo" lines.
        dcu.reset(uint16_t(boardInfo[64] | boardInfo[65] << 8));
        return "ok";
    }
    if (a[0] == "env" && a.size() >= 2) {
        // The text: the rest of the line after the offset and one blank.
        const uint32_t at = hex(a[1]);
        // Works on the raw line because the split words have lost the blanks inside the text. In
        // "env 30 A  B" the offset starts at position 4, the blank after it is at 6, and the text
        // from 7 on keeps both of its blanks.
        const size_t offsetAt = line.find_first_not_of(' ', line.find("env") + 3);
        const size_t from = line.find(' ', offsetAt);
        const std::string text = from == std::string::npos ? "" : line.substr(from + 1);
        if (at + 48 > sizeof env) return "err offset";
        // Clearing all 48 bytes removes the rest of a longer earlier text, and copying at most 47
        // leaves a zero at the end.
        std::memset(env + at, 0, 48);
        std::memcpy(env + at, text.data(), std::min<size_t>(text.size(), 47));
        return "ok";
    }
    if (a[0] == "unit100" && a.size() == 6) {
        for (int i = 0; i < 5; ++i)
            unit100[i] = hex(a[1 + i]);
        return "ok";
    }
    if (a[0] == "fail" && (a.size() == 3 || a.size() == 4)) {
        // The count is hex too: "fail ex_reset 5 10" fails sixteen calls. Without a count it is
        // -1, which means always. The name is not checked, so a misspelled one is accepted and
        // matches no function.
        fails[a[1]] = {int32_t(hex(a[2])), a.size() == 4 ? int(hex(a[3])) : -1};
        return "ok";
    }
    if (a[0] == "memtest" && a.size() == 2) {
        memTest = hex(a[1]);
        return "ok";
    }
    if (a[0] == "record" && a.size() == 3 && a[1] == "emu") {
        recordEmu = a[2] == "1";
        return "ok";
    }
    if (a[0] == "dcu" && (a.size() == 2 || a.size() == 3)) {
        // Both the forced value and the answer bypass dcuModel, so stuck bits set with "dcuregs"
        // show only through ex_dcuregread.
        if (a.size() == 3) dcu.force(hex(a[1]), hex(a[2]));
        std::snprintf(b, sizeof b, "%08x", dcu.read(hex(a[1])));
        return std::string("ok ") + b;
    }
    if (a[0] == "cpuor" && a.size() == 2) {
        cpuOr = hex(a[1]);
        return "ok";
    }
    if (a[0] == "frame" && a.size() == 2) {
        std::string r = "ok";
        for (uint32_t w = 0; w < 5; ++w) {
            // Frame 2 starts at byte 0x40, and its five words end at 0x53. They are the stored
            // values, without the stuck bits of frameModel.
            std::snprintf(b, sizeof b, " %08x", frames.word(hex(a[1]) * 32 + 4 * w));
            r += b;
        }
        return r;
    }
    // Touches only the DCU and the emulator space. Target memory, trace frames, CPU registers,
    // fail switches and recorded calls stay as they are.
    if (a[0] == "reset") {
        dcu.reset(uint16_t(boardInfo[64] | boardInfo[65] << 8));
        model.resetValues([this](uint32_t at, uint32_t v) { emu.setWord(at, v); });
        return "ok";
    }
    if (a[0] == "calls") {
        std::string s = "ok";
        // One call a line after the "ok". The list is emptied even if the caller's buffer is too
        // small for the answer, so the caller should pass a large one.
        for (const std::string& c : calls)
            s += "\n" + c;
        calls.clear();
        return s;
    }
    // An empty answer from the model means that it does not know the command either.
    const std::string r = model.control(a);
    return r.empty() ? "err unknown command" : r;
}

// The control file beside the library, read once at load.
__attribute__((constructor)) void readControlFile() {
    // Looks up the library that contains this very function, so the control file is found wherever
    // the library was loaded from. If the lookup fails, the built-in defaults stay.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&readControlFile), &info) || !info.dli_fname) return;
    std::string path = info.dli_fname;
    const size_t cut = path.find_last_of('/');
    // "/a/b/x.so" gives "/a/b/fakepod.ctl"; a name without a slash gives "./fakepod.ctl".
    path = (cut == std::string::npos ? std::string(".") : path.substr(0, cut)) + "/fakepod.ctl";
    // A missing file yields no lines, which leaves the defaults. The answers are dropped, so an
    // unknown command in the file gives no message.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        fake().command(line);
}

// Must open each exported function: it declares f, holds the lock until the function returns, and
// leaves early under a fail switch. A failed call therefore changes no device state and is not
// recorded. The names f, g and code are taken, so parameters cannot use f or g.
#define FAKE_GUARD(name)                                                                           \
    Fake& f = fake();                                                                              \
    std::lock_guard<std::mutex> g(f.lock);                                                         \
    if (const int32_t code = f.failing(#name)) return code

} // namespace

// C linkage keeps the names unmangled and default visibility keeps them exported, so that a host
// can look them up by their plain names.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// Returns 0 for an "ok" answer and 1 otherwise. The text is optional: with a null out or a size of
// 0 only the return value tells the result, and a longer answer is cut to fit.
FAKE_EXPORT int fakepod_control(const char* cmd, char* out, size_t size) {
    Fake& f = fake();
    std::lock_guard<std::mutex> g(f.lock);
    const std::string r = f.command(cmd);
    if (out && size) std::snprintf(out, size, "%s", r.c_str());
    return r.rfind("ok", 0) == 0 ? 0 : 1;
}

FAKE_EXPORT int32_t ex_initexec(void*, uint16_t type, void* inf) {
    FAKE_GUARD(ex_initexec);
    // The WYQ0 driver's record holds the device-file path at offset 30
    // (and 0x1F at 11); the others' is ExInitInf.
    const uint8_t* rec = static_cast<const uint8_t*>(inf);
    const char* path = nullptr;
    if (FAKEPOD_KIND == 2 && rec) {
        // Copied bytewise because offset 30 is not aligned for a pointer.
        std::memcpy(&path, rec + 30, sizeof path);
        f.record("ex_initexec %u %s %x", unsigned(type), path ? path : "-", unsigned(rec[11]));
        return 0;
    }
    if (rec) path = static_cast<const ExInitInf*>(inf)->devfile_inf;
    f.record("ex_initexec %u %s", unsigned(type), path ? path : "-");
    return 0;
}

FAKE_EXPORT int32_t ex_exit(uint16_t mode) {
    FAKE_GUARD(ex_exit);
    f.record("ex_exit %u", unsigned(mode));
    return 0;
}

FAKE_EXPORT int32_t ex_clock(uint16_t, void*) {
    FAKE_GUARD(ex_clock);
    return 0;
}

// The argument is the address of a record of which the first five 32-bit words are read; it must
// not be null.
FAKE_EXPORT int32_t ex_initimem(uintptr_t rec) {
    FAKE_GUARD(ex_initimem);
    const uint32_t* w = reinterpret_cast<const uint32_t*>(rec);
    f.record("ex_initimem %x %x %x %x %x", w[0], w[1], w[2], w[3], w[4]);
    return 0;
}

#ifndef FAKEPOD_NO_BOARDINFO
// Writes all 136 bytes, so the caller's buffer must hold that many. With FAKEPOD_NO_BOARDINFO the
// name is not exported at all, which differs from a call that fails.
FAKE_EXPORT int32_t ex_boardinfo(void* info) {
    FAKE_GUARD(ex_boardinfo);
    std::memcpy(info, f.boardInfo, sizeof f.boardInfo);
    return 0;
}
#endif

// Reads the emulator space byte by byte through the model, which gets the address and the stored
// byte and decides what the caller sees. The "word" command skips this step.
FAKE_EXPORT int32_t D_Command(uint32_t addr, uint16_t len, void* buf) {
    FAKE_GUARD(D_Command);
    if (f.recordEmu) f.record("D_Command %08x %u", addr, unsigned(len));
    uint8_t* p = static_cast<uint8_t*>(buf);
    for (uint32_t i = 0; i < len; ++i)
        p[i] = f.model.readByte(addr + i, f.emu.get(addr + i));
    return 0;
}

FAKE_EXPORT int32_t E_Command(uint32_t addr, uint16_t len, void* buf) {
    FAKE_GUARD(E_Command);
    if (f.recordEmu) f.record("E_Command %08x %u", addr, unsigned(len));
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    // The model decides what is kept of each byte. The ZJQ0R copy below must follow this loop, as
    // it replaces the four bytes just written: a write at 0x40000010 leaves 0x40000010 to
    // 0x4000001F with the content of 0x08080034 to 0x08080043.
    for (uint32_t i = 0; i < len; ++i)
        f.emu.set(addr + i, f.model.storedByte(addr + i, p[i]));
    // ZJQ0R: a write of a trace frame's first word takes the frame from the
    // 16-byte staging register.
    if (FAKEPOD_KIND == 6 && len == 4 && addr >= 0x40000000 && addr < 0x40200000 && !(addr & 15))
        for (uint32_t i = 0; i < 16; ++i)
            f.emu.set(addr + i, f.model.storedByte(addr + i, f.emu.get(0x08080034 + i)));
    return 0;
}

// Trace frames of 32 bytes; device-side choice: frames past 0x3FFFF wrap.
FAKE_EXPORT int32_t DebugTrcRead(uint32_t first, uint32_t count, uintptr_t records) {
    FAKE_GUARD(DebugTrcRead);
    uint8_t* p = reinterpret_cast<uint8_t*>(records);
    for (uint32_t i = 0; i < count * 32; ++i) {
        // The mask wraps the start: frame 0x40001 is byte 0x800020, which becomes 0x20, the start
        // of frame 1.
        const uint32_t at = ((first * 32) & 0x7FFFFF) + i;
        p[i] = f.frameModel.readByte(at, f.frames.get(at));
    }
    return 0;
}

// Stores the bytes unaltered. Stuck bits come in only when DebugTrcRead fetches them, so the
// "frame" command shows what was really written.
FAKE_EXPORT int32_t DebugTrcWrite(uint32_t first, uint32_t count, uintptr_t records) {
    FAKE_GUARD(DebugTrcWrite);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(records);
    for (uint32_t i = 0; i < count * 32; ++i)
        f.frames.set(((first * 32) & 0x7FFFFF) + i, p[i]);
    return 0;
}

FAKE_EXPORT int32_t ex_dcuregwrite(uintptr_t reg, uintptr_t value) {
    FAKE_GUARD(ex_dcuregwrite);
    f.record("ex_dcuregwrite %02x %08x", unsigned(reg), unsigned(value));
    f.dcu.write(uint32_t(reg), uint32_t(value));
    return 0;
}

// The second argument is the address that receives the word. Stuck bits are looked up at four
// times the register number, so "dcuregs stuck 14 0 1" acts on register 5.
FAKE_EXPORT int32_t ex_dcuregread(uintptr_t reg, uintptr_t value) {
    FAKE_GUARD(ex_dcuregread);
    f.record("ex_dcuregread %02x", unsigned(reg));
    *reinterpret_cast<uint32_t*>(value) = f.dcuModel.readWord(uint32_t(reg) * 4, f.dcu.read(uint32_t(reg)));
    return 0;
}

namespace {
// Picks the storage for a register and returns a reference, for reading and writing alike. With
// 0x1000 in register 0x115, 0x116 comes from cpuCopy while 0x11C still comes from cpu. A register
// not yet written is created as 0.
uint32_t& cpuReg(Fake& f, uint32_t reg) {
    const bool copy = reg >= 0x116 && reg <= 0x11B && (f.cpu[0x115] & 0x1000);
    return copy ? f.cpuCopy[reg] : f.cpu[reg];
}
} // namespace

FAKE_EXPORT int32_t ex_cpuregwrite(uintptr_t reg, uintptr_t value) {
    FAKE_GUARD(ex_cpuregwrite);
    cpuReg(f, uint32_t(reg)) = uint32_t(value);
    return 0;
}

// The extra bits are added to the answer only, so the stored value shows again once "cpuor 0" is
// given.
FAKE_EXPORT int32_t ex_cpuregread(uintptr_t reg, uintptr_t value) {
    FAKE_GUARD(ex_cpuregread);
    *reinterpret_cast<uint32_t*>(value) = cpuReg(f, uint32_t(reg)) | f.cpuOr;
    return 0;
}

namespace {
// Size codes 1, 2 and 4 mean 2, 4 and 8 bytes; any other code, 0 included, counts as single bytes.
uint32_t unitBytes(uint16_t accSize) {
    return accSize == 2 ? 4 : accSize == 1 ? 2 : accSize == 4 ? 8 : 1;
}
} // namespace

FAKE_EXPORT int32_t ex_memwrite(void* r) {
    FAKE_GUARD(ex_memwrite);
    const ExMemReq* req = static_cast<const ExMemReq*>(r);
    f.record("ex_memwrite %u %08x %u %u %u", unsigned(req->mode), req->addr,
             unsigned(req->acc_size), unsigned(req->count), unsigned(req->verify));
    const uint8_t* p = static_cast<const uint8_t*>(req->data);
    // The count is in units here: 3 units of size code 2 are 12 bytes. In ex_memread the number is
    // already in bytes.
    const uint32_t n = uint32_t(req->count) * unitBytes(req->acc_size);
    // Stored without targetModel, whose stuck bits appear on reading. The verify flag is recorded
    // but starts no comparison.
    for (uint32_t i = 0; i < n; ++i)
        f.target.set(req->addr + i, p[i]);
    return 0;
}

FAKE_EXPORT int32_t ex_memread(void* r) {
    FAKE_GUARD(ex_memread);
    const ExMemReq* req = static_cast<const ExMemReq*>(r);
    f.record("ex_memread %u %08x %x %u", unsigned(req->mode), req->addr, req->number,
             unsigned(req->acc_size));
    uint8_t* p = static_cast<uint8_t*>(req->data);
    // The access size plays no part in how much is read.
    for (uint32_t i = 0; i < req->number; ++i)
        p[i] = f.targetModel.readByte(req->addr + i, f.target.get(req->addr + i));
    return 0;
}

FAKE_EXPORT int32_t ex_regread(uint16_t, uint16_t n, void* ids, void* values) {
    FAKE_GUARD(ex_regread);
    for (uint16_t i = 0; i < n; ++i)
        static_cast<uint32_t*>(values)[i] = cpuReg(f, static_cast<const uint16_t*>(ids)[i]) | f.cpuOr;
    return 0;
}

// Works through the list in order, so an entry for 0x115 decides which copy later entries for
// 0x116 to 0x11B in the same call go to.
FAKE_EXPORT int32_t ex_regwrite(uint16_t, uint16_t n, void* ids, void* values) {
    FAKE_GUARD(ex_regwrite);
    for (uint16_t i = 0; i < n; ++i)
        cpuReg(f, static_cast<const uint16_t*>(ids)[i]) = static_cast<const uint32_t*>(values)[i];
    return 0;
}

FAKE_EXPORT int32_t ex_sfrread(uint16_t, uint16_t, uint16_t n, void* items) {
    FAKE_GUARD(ex_sfrread);
    ExSfrItem* it = static_cast<ExSfrItem*>(items);
    // Checks for the entry first, since a plain lookup would create it as 0 and the port would no
    // longer read 0xFF.
    auto byte = [&](uint32_t a) { return f.sfr.count(a) ? f.sfr[a] : uint8_t(0xFF); };
    for (uint16_t i = 0; i < n; ++i)
        it[i].value = hwsim::selfTestPortInput(it[i].offset, byte, byte);
    return 0;
}

FAKE_EXPORT int32_t ex_sfrwrite(uint16_t a, uint16_t b, uint16_t n, void* items) {
    FAKE_GUARD(ex_sfrwrite);
    std::string s;
    const ExSfrItem* it = static_cast<const ExSfrItem*>(items);
    // The items are joined into one text so that the whole call becomes a single recorded line.
    for (uint16_t i = 0; i < n; ++i) {
        char x[40];
        std::snprintf(x, sizeof x, " {%u %x %x}", unsigned(it[i].data_size), it[i].offset, it[i].value);
        s += x;
    }
    f.record("ex_sfrwrite %u %u %u%s", unsigned(a), unsigned(b), unsigned(n), s.c_str());
    // Keeps the low eight bits of each value, whatever its data_size says.
    for (uint16_t i = 0; i < n; ++i)
        f.sfr[uint32_t(it[i].offset)] = uint8_t(it[i].value);
    return 0;
}

FAKE_EXPORT int32_t ex_jtagtest(uintptr_t a, uintptr_t b) {
    FAKE_GUARD(ex_jtagtest);
    f.record("ex_jtagtest %u %08x", unsigned(a), unsigned(b));
    return 0;
}

FAKE_EXPORT int32_t ex_getenv(void* env) {
    FAKE_GUARD(ex_getenv);
    std::memcpy(env, f.env, sizeof f.env);
    return 0;
}

// Recorded before any answer is chosen, so probes appear among the calls too. An answer set by
// "memtest" comes first and prevents the fill, even if it is 0. Then the probe 1, 0, 0, 0 and an
// end below the start get 0x400; only the remaining calls fill the target memory and return 0.
FAKE_EXPORT int32_t DebugMemTestDataWrite(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    FAKE_GUARD(DebugMemTestDataWrite);
    f.record("DebugMemTestDataWrite %08x %08x %x %08x", a, b, c, d);
    if (f.memTest != 0x400) return int32_t(f.memTest);
    if (a == 1 && b == 0 && c == 0 && d == 0) return 0x400;
    if (b < a) return 0x400;
    hwsim::selfTestCounterFill(a, b, uint8_t(c), d,
                               [&](uint32_t at, uint8_t v) { f.target.set(at, v); });
    return 0;
}

FAKE_EXPORT int32_t ex_mapping(void* r) {
    FAKE_GUARD(ex_mapping);
    const ExMapReq* m = static_cast<const ExMapReq*>(r);
    f.record("ex_mapping %u %x %08x %08x", unsigned(m->mode), unsigned(m->type), m->s_addr, m->e_addr);
    return 0;
}

// Only recorded: unlike the "reset" command it puts no register back.
FAKE_EXPORT int32_t ex_reset(uint16_t mode) {
    FAKE_GUARD(ex_reset);
    f.record("ex_reset %u", unsigned(mode));
    return 0;
}

FAKE_EXPORT int32_t ex_socunitinfo2(uint16_t a, uint16_t unit, uintptr_t in, uintptr_t out) {
    FAKE_GUARD(ex_socunitinfo2);
    f.record("ex_socunitinfo2 %u %x %x", unsigned(a), unsigned(unit),
             in ? *reinterpret_cast<const uint32_t*>(in) : 0);
    // Twenty bytes go to the caller. Other units also return 0 but leave the output untouched.
    if (unit == 0x100 && out) std::memcpy(reinterpret_cast<void*>(out), f.unit100, sizeof f.unit100);
    return 0;
}

// Reads a space of its own that no model alters, so bytes come back as ex_svfwmemwrite stored
// them.
FAKE_EXPORT int32_t ex_svfwmemread(uint32_t a, uint32_t n, void* buf) {
    FAKE_GUARD(ex_svfwmemread);
    f.record("ex_svfwmemread %08x %u", a, n);
    for (uint32_t i = 0; i < n; ++i)
        static_cast<uint8_t*>(buf)[i] = f.firmware.get(a + i);
    return 0;
}

FAKE_EXPORT int32_t ex_svfwmemwrite(uint32_t a, uint32_t n, const void* buf) {
    FAKE_GUARD(ex_svfwmemwrite);
    f.record("ex_svfwmemwrite %08x %u", a, n);
    for (uint32_t i = 0; i < n; ++i)
        f.firmware.set(a + i, static_cast<const uint8_t*>(buf)[i]);
    return 0;
}

// Nothing is run. The call is recorded, its argument list is ignored, and the result is set to 0
// if the caller wants one.
FAKE_EXPORT int32_t ex_svfwiramprgcall(uint32_t a, uint32_t n, const uint32_t*, uint32_t* result) {
    FAKE_GUARD(ex_svfwiramprgcall);
    f.record("ex_svfwiramprgcall %08x %u", a, n);
    if (result) *result = 0;
    return 0;
}
