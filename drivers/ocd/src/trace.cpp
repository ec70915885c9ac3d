// The driver's call-trace records and its debug entries.
#include "trace.h"
#include "ocd.h"

#include <ctrc.h>
#include <exdrv.h>

#include <cstring>

namespace {

// Turns a finished driver call into one trace record and passes the debug entries on to the trace
// library. ocd_trace_record picks the class by the call's code and, if that class is enabled, puts
// fields() between ctrc_begin and ctrc_end. fields() reads the arguments in the call's `a` array
// as plain values or as addresses; memory and register calls have their own helpers. A code needs
// a case in classOf as well as in fields() to show its arguments.
template <typename T> const T* ptr(uintptr_t a) {
    return reinterpret_cast<const T*>(a);
}

// Copies the value out, so the address needs no alignment; address 0 gives a zero value instead of
// a read.
template <typename T> T valueAt(uintptr_t a) {
    T v{};
    if (a) std::memcpy(&v, ptr<void>(a), sizeof v);
    return v;
}

// Unit of a memory record's count: by the access size code.
uint32_t unitOf(uint16_t accSize) {
    // Access size 2 with a count of 3 thus covers 12 bytes.
    return accSize == 1 ? 2 : accSize == 2 ? 4 : 1;
}

// Class 0 means that the call is not traced at all.
uint16_t classOf(uint8_t code) {
    switch (code) {
    case 0: case 3: case 7: case 54: case 56: case 86: return CTRC_SESSION;
    case 12: case 13: case 14: case 15: case 16: case 17: return CTRC_MEMORY;
    case 18: case 19: return CTRC_REGS;
    case 40: return CTRC_TRACE;
    case 80: case 107: return CTRC_TIMER;
    case 9: case 61: return CTRC_ALL;
    default: return 0;
    }
}

void memRecord(uint8_t code, const ExMemReq* r) {
    // A null request still leaves a record with its code and result, just without fields.
    if (!r) return;
    const uint32_t unit = unitOf(r->acc_size);
    const void* data = r->data;
    switch (code) {
    case 12:
        ctrc_value(116, 1, r->mode);
        ctrc_value(117, 4, r->addr);
        ctrc_value(118, 4, r->number);
        ctrc_value(119, 2, r->acc_size);
        // The length is `number` as it stands, not scaled by the access size as the pattern blocks
        // below are.
        ctrc_block(120, 193, data, r->number);
        break;
    case 13:
    case 14: {
        // Codes 13 and 14 log the same fields under different ids; 14 also logs `number`, as 111.
        const bool fill = code == 14;
        ctrc_value(fill ? 317 : 129, 1, r->mode);
        ctrc_value(fill ? 109 : 130, 4, r->addr);
        ctrc_value(fill ? 110 : 131, 4, r->addr2);
        if (fill) ctrc_value(111, 4, r->number);
        ctrc_value(fill ? 112 : 132, 2, r->acc_size);
        // The pattern's length is in bytes: access size 1 with a count of 3 gives 6.
        ctrc_block(fill ? 113 : 133, 129, data, unit * r->count);
        ctrc_value(fill ? 114 : 134, 2, r->count);
        ctrc_value(fill ? 115 : 135, 2, r->verify);
        break;
    }
    case 15:
        ctrc_value(103, 1, r->mode);
        ctrc_value(104, 4, r->addr);
        ctrc_value(105, 4, r->addr2);
        ctrc_value(106, 4, r->number);
        ctrc_value(107, 2, r->acc_size);
        ctrc_value(108, 2, r->verify);
        break;
    case 16:
        ctrc_value(121, 4, r->addr);
        ctrc_value(122, 4, r->addr2);
        ctrc_value(123, 4, r->number);
        ctrc_value(124, 2, r->acc_size);
        ctrc_block(125, 129, data, unit * r->count);
        ctrc_value(126, 2, r->count);
        ctrc_value(127, 1, r->result);
        ctrc_value(128, 2, r->direction);
        break;
    case 17:
        ctrc_value(96, 4, r->addr);
        ctrc_value(97, 4, r->addr2);
        ctrc_value(98, 4, r->number);
        ctrc_value(99, 2, r->acc_size);
        // Each counted entry takes 16 bytes, whatever the access size: a count of 2 logs 32.
        ctrc_block(100, 193, data, 16 * uint32_t(r->count));
        ctrc_value(101, 2, r->count);
        ctrc_value(102, 1, r->result);
        break;
    }
}

// At most the registers that one call moves.
constexpr uint32_t kMaxRegs = 64;

// Logs a register read (18) or write (19): mode, count, the id list and the values, each under the
// id of its direction.
void regRecord(const FrameCall& c) {
    const bool read = c.code == 18;
    const uint16_t count = uint16_t(c.a[1]);
    ctrc_value(read ? 139 : 143, 2, uint16_t(c.a[0]));
    ctrc_value(read ? 140 : 144, 2, count);
    // Count 0xFFFF is a special case of 9 entries; others are cut at kMaxRegs, so 100 logs 64.
    const uint32_t n = count == 0xFFFF ? 9 : count > kMaxRegs ? kMaxRegs : count;
    // A read with count 0xFFFF logs no id list, only the values.
    if (!read || count != 0xFFFF) ctrc_block(read ? 141 : 145, 130, ptr<void>(c.a[2]), n);
    ctrc_block(read ? 142 : 146, 132, ptr<void>(c.a[3]), n);
}

void fields(const FrameCall& c) {
    switch (c.code) {
    case 0:
    case 3: ctrc_value(84, 2, uint16_t(c.a[0])); break;
    case 7:
        // A null pointer leaves out all five fields.
        if (const auto* m = ptr<ExIMem>(c.a[0])) {
            ctrc_value(64, 4, m->rom_size);
            ctrc_value(65, 4, m->ram_sadr);
            ctrc_value(66, 4, m->ram_size);
            ctrc_value(67, 4, m->xram_sadr);
            ctrc_value(68, 4, m->xram_size);
        }
        break;
    case 9:
        ctrc_value(405, 2, uint16_t(c.a[0]));
        ctrc_value(406, 4, uint32_t(c.a[1]));
        ctrc_value(407, 4, uint32_t(c.a[2]));
        break;
    case 12: case 13: case 14: case 15: case 16: case 17: memRecord(c.code, ptr<ExMemReq>(c.a[0])); break;
    case 18: case 19: regRecord(c); break;
    case 40:
        ctrc_value(247, 2, uint16_t(c.a[0]));
        // a[1] holds an address and is followed; the other arguments of this call are logged as
        // they are.
        ctrc_value(248, 4, valueAt<uint32_t>(c.a[1]));
        ctrc_value(249, 4, uint32_t(c.a[2]));
        ctrc_value(250, 4, uint32_t(c.a[3]));
        break;
    case 54:
        ctrc_value(62, 2, uint16_t(c.a[0]));
        ctrc_value(63, 2, valueAt<uint16_t>(c.a[1]));
        break;
    case 56:
        ctrc_value(75, 2, uint16_t(c.a[0]));
        ctrc_value(76, 4, valueAt<uint32_t>(c.a[1]));
        break;
    case 61:
        ctrc_value(408, 4, uint32_t(c.a[0]));
        ctrc_value(409, 4, uint32_t(c.a[1]));
        break;
    case 80:
        ctrc_value(271, 2, uint16_t(c.a[0]));
        ctrc_value(272, 2, uint16_t(c.a[1]));
        ctrc_value(273, 2, valueAt<uint16_t>(c.a[2]));
        ctrc_value(274, 2, valueAt<uint16_t>(c.a[3]));
        ctrc_value(275, 2, valueAt<uint16_t>(c.a[4]));
        break;
    case 86:
        ctrc_value(297, 2, uint16_t(c.a[0]));
        ctrc_value(298, 4, valueAt<uint32_t>(c.a[1]));
        break;
    case 107:
        ctrc_value(362, 2, uint16_t(c.a[0]));
        // Without the structure only the first argument is logged.
        if (c.a[1]) {
            ctrc_value(363, 2, valueAt<uint16_t>(c.a[1]));
            // Nine 32-bit words start at offset 4, after the 16-bit field at offset 0; i = 2 reads
            // offset 12 and logs it as 366.
            for (int i = 0; i < 9; ++i)
                ctrc_value(uint16_t(364 + i), 4, valueAt<uint32_t>(c.a[1] + 4 + 4 * uintptr_t(i)));
        }
        break;
    }
}

} // namespace

void ocd_trace_record(const FrameCall& c, int32_t result) {
    const uint16_t cls = classOf(c.code);
    // Leaves before any argument is followed, so a disabled class costs only this test.
    if (!cls || !ctrc_enabled(cls)) return;
    ctrc_begin(c.code, result);
    fields(c);
    ctrc_end();
}

uint32_t ocd_trace_flags() {
    return ctrc_flags();
}

namespace ocd {

int32_t Debug1(uint32_t a, uint32_t b, uint32_t c, const char* d) {
    // Only the low 16 bits of the library's result reach the caller, so it is never negative.
    return int32_t(ctrc_debug1(HWND(a), b, c, d) & 0xFFFF);
}

// Both arguments are ignored.
int32_t Debug2(uintptr_t, uintptr_t) {
    return ctrc_debug2();
}

int32_t Debug3(uint32_t a, uint32_t b, char* c, uint32_t d) {
    return ctrc_debug3(a, b, c, d);
}

} // namespace ocd
