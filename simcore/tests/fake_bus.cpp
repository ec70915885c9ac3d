/*
 * Serves the nine bus callbacks from one shared instance, so plain function pointers can reach a
 * flat memory image. An access goes from a callback through write() or read(), which applies
 * failures and scripts, touches the memory and appends to the log that count() and trace() later
 * read. The memory has no size until reset() gives it 1 MB, so a test resets the bus before the
 * first access.
 */
#include "fake_bus.h"
#include <stdio.h>

Fake_Bus& Fake_Bus::get() {
    static Fake_Bus bus;
    return bus;
}

void Fake_Bus::reset() {
    mem.assign(0x100000, 0);
    log.clear();
    scripted.clear();
    failing.clear();
}

void Fake_Bus::put(uint32_t a, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        mem[a++] = b;
}

void Fake_Bus::script(uint32_t a, std::initializer_list<uint32_t> values) {
    for (uint32_t v : values)
        scripted[a].push_back(v);
}

// A refused or failing write is logged but changes no memory. Failure is looked up by the start
// address alone. Bytes go low first, and those past 0xFFFFF are dropped.
uint32_t Fake_Bus::write(Op op, uint32_t a, uint32_t v, unsigned n) {
    const bool refused = a > 0xFFFFF;
    log.push_back({op, a, v, refused});
    if (refused || failing.count(a)) return kError;
    for (unsigned i = 0; i < n && a + i <= 0xFFFFF; ++i)
        mem[a + i] = uint8_t(v >> 8 * i);
    return 0;
}

uint32_t Fake_Bus::read(Op op, uint32_t a, unsigned n) {
    const bool refused = a > 0xFFFFF;
    uint32_t v = 0;
    if (!refused && !failing.count(a)) {
        auto s = scripted.find(a);
        // Scripted values go to data reads of 8 and 16 bits; 32-bit reads and fetches see memory.
        // A failing read returns 0 and leaves its script queued.
        if (s != scripted.end() && !s->second.empty() && (op == Op::R8 || op == Op::R16)) {
            v = s->second.front();
            s->second.pop_front();
        } else {
            for (unsigned i = 0; i < n && a + i <= 0xFFFFF; ++i)
                v |= uint32_t(mem[a + i]) << 8 * i;
        }
    }
    log.push_back({op, a, v, refused});
    return v;
}

size_t Fake_Bus::count(Op op) const {
    size_t n = 0;
    for (const Access& x : log)
        n += x.op == op;
    return n;
}

std::string Fake_Bus::trace(bool with_fetches) const {
    // Indexed by the numeric value of Op, so the order must match the enum.
    static const char* const names[] = {"w8", "w16", "w32", "r8", "r16", "r32", "f8", "f16", "f32"};
    std::string s;
    for (const Access& x : log) {
        const bool fetch = x.op == Op::F8 || x.op == Op::F16 || x.op == Op::F32;
        if (fetch && !with_fetches) continue;
        char buf[48];
        const bool w = x.op == Op::W8 || x.op == Op::W16 || x.op == Op::W32;
        if (w)
            snprintf(buf, sizeof buf, "%s %05X=%X", names[int(x.op)], x.addr, x.value);
        else
            snprintf(buf, sizeof buf, "%s %05X", names[int(x.op)], x.addr);
        if (!s.empty()) s += ", ";
        s += buf;
        if (x.refused) s += " refused";
    }
    return s;
}

namespace {
Fake_Bus& theBus() {
    return Fake_Bus::get();
}
uint32_t w8(uint32_t a, uint32_t v) {
    return theBus().write(Op::W8, a, v, 1);
}
uint32_t w16(uint32_t a, uint32_t v) {
    return theBus().write(Op::W16, a, v, 2);
}
uint32_t w32(uint32_t a, uint32_t v) {
    return theBus().write(Op::W32, a, v, 4);
}
uint32_t r8(uint32_t a) {
    return theBus().read(Op::R8, a, 1);
}
uint32_t r16(uint32_t a) {
    return theBus().read(Op::R16, a, 2);
}
uint32_t r32(uint32_t a) {
    return theBus().read(Op::R32, a, 4);
}
uint32_t f8(uint32_t a) {
    return theBus().read(Op::F8, a, 1);
}
uint32_t f16(uint32_t a) {
    return theBus().read(Op::F16, a, 2);
}
uint32_t f32(uint32_t a) {
    return theBus().read(Op::F32, a, 4);
}
} // namespace

BcuCallbacks Fake_Bus::callbacks() {
    return {w8, w16, w32, r8, r16, r32, f8, f16, f32};
}
