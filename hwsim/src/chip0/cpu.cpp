// The first-core CPU over the chip's memory, with the chip's detectors:
// execution before an instruction, access, stack pointer and one step after
// it; what the emulator refuses stops as an undefined instruction, and a
// CALLT into the monitor enters it.
#include "cpu.h"

#include "monitor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace hwsim {

namespace {

// Runs the user program on Core0's stepper over the chip's memory and stops it when a break
// condition is met. start() hands the program to the run thread and execute() steps it on the
// caller's thread; both go through arm(), which copies the detector settings out of memory. While
// an instruction runs, detect() latches a match in accessHit_, and after() turns it into a stop
// once the instruction is done. Break causes meet in stop(), which records the status and normally
// enters the monitor. Board commands come in through control(), which holds mx_ for the whole
// handler, so handlers must not call anything that locks it again.
constexpr uint16_t kPsw = 0xFF1E, kSp = 0xFF1C;
constexpr uint16_t kExecBank = 0xF8CF, kExecAddr = 0xF8D0, kAccessBrk = 0xF8D2;
constexpr uint16_t kDebugCtl = 0xF8D7, kBreakStatus = 0xF8D8;
// device-side choice: the stack-pointer detector's limit (low first, 0 off);
// it fires once when SP falls below it and switches itself off.
constexpr uint16_t kSpLimit = 0xF8DA;
constexpr uint16_t kSamplePort = 0xF8DC, kBanks = 0xFEE0;
// device-side choice: a sampling run ends after at most 4096 instructions.
constexpr unsigned kSampleLimit = 4096;
// Block 0's monitor body: a CALLT whose vector lies here enters the monitor.
constexpr uint16_t kMonitorBody = 143, kMonitorEnd = 400;
// device-side choice: the run thread executes 2000 instructions a millisecond.
constexpr unsigned kDefaultRate = 2000;
// These values match the low two bits of the access detector's kind byte, so detect() can test
// them with a plain AND.
enum : unsigned { kRead = 1, kWrite = 2 };

} // namespace

Cpu::Cpu(Chip0& chip) : Core0(chip.pc, kDefaultRate), chip_(chip) {
    // device-side choice: both detectors start switched off.
    const uint8_t off[8] = {0x0F, 0xFF, 0xFF, 0x00, 0xF8, 0x00, 0x00, 0x00};
    // The eight bytes land on 0xF8CF to 0xF8D6. The first, 0x0F, is the bank value that arm()
    // takes as execution detector off; the last, 0, is the access kind that matches neither reads
    // nor writes.
    std::copy(off, off + 8, chip_.mem + kExecBank);
}

Cpu::~Cpu() {
    endThread();
}

// The detectors as the driver left them, and a fresh break status.
void Cpu::arm() {
    // The settings are copied, so a program that changes these bytes while it runs does not affect
    // the detectors until the next start. The stack limit and the one-step bit are different:
    // after() reads them from memory each time.
    const uint8_t* m = chip_.mem;
    execOn_ = m[kExecBank] != 0x0F;
    execAddr_ = uint16_t(m[kExecAddr] | m[kExecAddr + 1] << 8);
    accessAddr_ = uint16_t(m[kAccessBrk] | m[kAccessBrk + 1] << 8);
    accessData_ = m[kAccessBrk + 2];
    accessMask_ = m[kAccessBrk + 3];
    // 1 matches reads, 2 writes, 3 both, and 0 switches the detector off.
    accessKind_ = m[kAccessBrk + 4] & 3;
    accessHit_ = false;
    // stop() ORs its bits into this byte, so causes of an earlier run would remain without this.
    chip_.mem[kBreakStatus] = 0;
    // Lets a program resume at the very address of the execution detector; before() skips the
    // comparison for the first instruction.
    first_ = true;
}

void Cpu::start() {
    arm();
    state_ = State::Running;
    chip_.running = true;
    wake();
}

void Cpu::breakIn() {
    // Standby counts as running here, so a program in HALT or STOP can be broken too. Status 0
    // adds no cause bit.
    if (state_ != State::Stopped && !ignoreBreak_) stop(0);
}

void Cpu::halt() {
    state_ = State::Stopped;
    chip_.running = false;
    // Wakes a "cpu wait" that sleeps until the state is Stopped.
    cv_.notify_all();
}

void Cpu::setRate(unsigned perMs) {
    std::lock_guard<std::mutex> lk(mx_);
    rate_ = std::max(1u, perMs);
}

void Cpu::stop(uint8_t status) {
    chip_.mem[kBreakStatus] |= status;
    state_ = State::Stopped;
    // The state is already Stopped when the monitor is entered. Without monitor entry, only the
    // running flag is cleared.
    if (enterMonitor_)
        monitor_enter(chip_);
    else
        chip_.running = false;
    cv_.notify_all();
}

uint64_t Cpu::execute(uint64_t n) {
    arm();
    state_ = State::Running;
    chip_.running = true;
    const uint64_t from = executed_;
    // executed_ counts over the CPU's whole life, hence the difference. The limit is tested before
    // each step, so N of 0 executes nothing.
    while (executed_ - from < n && stepOne()) {
    }
    // Still Running means that the limit ended the loop, not a stop. A program standing by is left
    // in that state.
    if (state_ == State::Running) halt();
    return executed_ - from;
}

// ---- the hooks ----

void Cpu::write(uint16_t a, uint8_t v) {
    // port_ is set only during runExtension(). The byte also goes to memory, where runExtension()
    // puts the old value back.
    if (port_ && a == kSamplePort) port_->push_back(v);
    chip_.write(a, v);
}

bool Cpu::before(uint16_t at, bool first, uint8_t& op) {
    if (execOn_ && !first && at == execAddr_ && !(detectorsOff_ & kBreakExec)) {
        stop(kBreakExec);
        return false;
    }
    op = chip_.read(at);
    return true;
}

// device-side choice: what the emulator refuses stops as an undefined
// instruction, at its address.
void Cpu::refused() {
    stop(kBreakUndefined);
}

bool Cpu::after() {
    uint8_t status = 0;
    if (accessHit_) status |= kBreakAccess;
    const uint16_t limit = word(kSpLimit);
    // A limit of 0 is off. With limit 0xFE20, an SP of 0xFE20 passes and 0xFE1E fires.
    if (limit && !(detectorsOff_ & kBreakStack) && word(kSp) < limit) {
        status |= kBreakStack;
        chip_.mem[kSpLimit] = chip_.mem[kSpLimit + 1] = 0;
    }
    // Causes are gathered before the single stop, so one instruction can report several, such as
    // 0x02 and 0x08 as 0x0A.
    if (chip_.mem[kDebugCtl] & 1) status |= kBreakOneStep;
    if (!status) return true;
    stop(status);
    return false;
}

bool Cpu::special(uint8_t op) {
    // CALLT opcodes are the odd values from 0xC1 to 0xFF. Bits 1 to 5 select the vector: 0xC1
    // reads it at 0x40, 0xC3 at 0x42 and 0xFF at 0x7E. A vector outside the monitor body returns
    // false, which leaves the instruction to the normal path.
    if (op < 0xC1 || !(op & 1)) return false;
    const uint16_t vector = word(uint16_t(0x40 + (op & 0x3E)));
    if (vector < kMonitorBody || vector >= kMonitorEnd) return false;
    // CALLT is one byte long, so the return address is PC + 1. The push and the new PC come before
    // stop(), so that the monitor is entered with both in place.
    push(uint16_t(chip_.pc + 1), 2);
    chip_.pc = vector;
    stop(kBreakExec);
    return true;
}

void Cpu::accessed(uint16_t a, uint16_t v, bool write, bool word) {
    const unsigned kind = write ? kWrite : kRead;
    detect(a, uint8_t(v), kind);
    // A word is checked as two bytes, low first: 0x1234 at 0xFE20 is 0x34 at 0xFE20 and 0x12 at
    // 0xFE21. Either one can match.
    if (word) detect(uint16_t(a + 1), uint8_t(v >> 8), kind);
}

void Cpu::detect(uint16_t addr, uint8_t v, unsigned kind) {
    // The data bits set in the mask byte are not compared.
    if ((accessKind_ & kind) && addr == accessAddr_ && !(detectorsOff_ & kBreakAccess) &&
        (v | accessMask_) == (accessData_ | accessMask_))
        accessHit_ = true;
}

std::vector<uint8_t> Cpu::runExtension(uint16_t entry, uint16_t first, uint16_t last) {
    uint8_t banks[32], sp[2], psw = chip_.mem[kPsw], port = chip_.mem[kSamplePort];
    std::copy(chip_.mem + kBanks, chip_.mem + kBanks + 32, banks);
    std::copy(chip_.mem + kSp, chip_.mem + kSp + 2, sp);
    const uint16_t pc = chip_.pc;
    // The extension's own accesses may latch a hit or change the state; saving both keeps the
    // interrupted program's view intact.
    const bool hit = accessHit_;
    const State state = state_;
    std::vector<uint8_t> got;
    port_ = &got;
    chip_.pc = entry;
    // The range is tested before each instruction, so an entry outside it runs nothing. The limit
    // ends code that never leaves the range.
    for (unsigned i = 0; i < kSampleLimit && chip_.pc >= first && chip_.pc <= last; ++i)
        if (!stepBare(chip_.read(chip_.pc))) break;
    port_ = nullptr;
    chip_.pc = pc;
    // Only the banks, SP, PSW, the sample port and PC are put back. Whatever else the code wrote
    // stays written.
    std::copy(banks, banks + 32, chip_.mem + kBanks);
    std::copy(sp, sp + 2, chip_.mem + kSp);
    chip_.mem[kPsw] = psw;
    chip_.mem[kSamplePort] = port;
    accessHit_ = hit;
    state_ = state;
    return got;
}

// ---- board commands ----

namespace {

uint64_t hexNumber(const std::string& t) {
    // Numbers in commands are hexadecimal: "cpu run 10" executes up to 16 instructions. Text
    // without a hex digit gives 0.
    return std::strtoull(t.c_str(), nullptr, 16);
}

std::string hexReply(const char* format, unsigned long long v, unsigned long long w = 0) {
    char b[48];
    // A format with one conversion ignores W. The longest reply, two 16-digit numbers, fits the
    // buffer.
    std::snprintf(b, sizeof b, format, v, w);
    return b;
}

} // namespace

// The handlers index a[2] and a[3] without checking the size, so the least and most argument
// counts here must agree with what they read.
const Verb<Cpu::VerbFn> Cpu::kVerbs[] = {
    {"cpu run", "N", 1, 1, &Cpu::verbRun},
    {"cpu reg", "NAME [VALUE]", 1, 2, &Cpu::verbReg},
    {"cpu wait", "", 0, 0, &Cpu::verbWait},
    {"cpu rate", "N", 1, 1, &Cpu::verbRate},
    {"cpu count", "", 0, 0, &Cpu::verbCount},
    {"cpu nobreak", "on|off", 1, 1, &Cpu::verbNobreak},
    {"cpu detector", "exec|access|sp on|off", 2, 2, &Cpu::verbDetector},
};

std::string Cpu::control(const std::vector<std::string>& a) {
    if (a.size() < 2 || a[0] != "cpu") return "";
    const Verb<VerbFn>* v = findVerb(kVerbs, a);
    if (!v) return "err unknown cpu command";
    std::unique_lock<std::mutex> lk(mx_);
    // The lock is passed on because verbWait() has to release it while it sleeps.
    return (this->*v->run)(a, lk);
}

std::string Cpu::verbRun(const std::vector<std::string>& a, std::unique_lock<std::mutex>&) {
    if (running()) return "err running";
    const uint64_t done = execute(hexNumber(a[2]));
    return hexReply("ok %llx %04llx", done, chip_.pc);
}

std::string Cpu::verbWait(const std::vector<std::string>&, std::unique_lock<std::mutex>& lk) {
    const bool stopped =
        cv_.wait_for(lk, std::chrono::seconds(10), [this] { return state_ == State::Stopped; });
    return stopped ? "ok" : "err running";
}

std::string Cpu::verbCount(const std::vector<std::string>&, std::unique_lock<std::mutex>&) {
    return hexReply("ok %llx", executed_);
}

std::string Cpu::verbNobreak(const std::vector<std::string>& a, std::unique_lock<std::mutex>&) {
    if (a[2] != "on" && a[2] != "off") return "err unknown cpu command";
    ignoreBreak_ = a[2] == "on";
    return "ok";
}

std::string Cpu::verbDetector(const std::vector<std::string>& a, std::unique_lock<std::mutex>&) {
    if (a[3] != "on" && a[3] != "off") return "err unknown cpu command";
    const uint8_t bit = a[2] == "exec"     ? kBreakExec
                        : a[2] == "access" ? kBreakAccess
                        : a[2] == "sp"     ? kBreakStack
                                           : 0;
    if (!bit) return "err unknown detector";
    // Bits set here mean off: "access off" turns 0 into 0x02, and "access on" clears it again.
    detectorsOff_ = uint8_t(a[3] == "off" ? detectorsOff_ | bit : detectorsOff_ & ~bit);
    return "ok";
}

std::string Cpu::verbRate(const std::vector<std::string>& a, std::unique_lock<std::mutex>&) {
    // Written directly, since setRate() would lock the mutex that control() already holds.
    rate_ = std::max(1u, unsigned(hexNumber(a[2])));
    return "ok";
}

std::string Cpu::verbReg(const std::vector<std::string>& a, std::unique_lock<std::mutex>&) {
    static const char* const names[] = {"x", "a", "c",  "b",  "e",  "d",
                                        "l", "h", "ax", "bc", "de", "hl"};
    const std::string& n = a[2];
    const bool set = a.size() == 4;
    const uint16_t v = set ? uint16_t(hexNumber(a[3])) : 0;
    uint16_t out = 0;
    if (n == "pc") {
        if (set) chip_.pc = v;
        out = chip_.pc;
    } else if (n == "sp") {
        if (set) access_.moveStack(v);
        access_.stackPointer(out);
    } else if (n == "psw") {
        if (set) chip_.mem[kPsw] = uint8_t(v);
        out = chip_.mem[kPsw];
    } else {
        unsigned i = 0;
        while (i < 12 && n != names[i])
            ++i;
        if (i == 12) return "err unknown register";
        // The order of names[] matters: the first eight entries are byte registers 0 to 7, the
        // last four are pairs numbered from 256. So "a" is 1 and "bc", at index 9, is 257.
        const uint16_t id = zjq0emu::regId(i < 8 ? i : 256 + (i - 8));
        if (set) access_.writeReg(id, v);
        // Reads the register back after a write, so the reply shows what was stored.
        access_.readReg(id, out);
    }
    return hexReply("ok %04llx", out);
}

} // namespace hwsim
