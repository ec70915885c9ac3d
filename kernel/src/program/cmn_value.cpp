// Typed reads and writes of a variable's value in target memory or in a
// register.
#include "err_codes.h"
#include "log.h"
#include "mvxcore.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads and writes one variable from its address, type word, storage class and size. Both entry
// points sort the variable the same way: first a single-bit symbol, then a bit field or slice,
// then a plain value in memory or registers. Bit fields pass through an 8-byte little-endian
// buffer, where they are shifted and masked; a write first reads the surrounding bytes so that
// neighbouring bits survive. For a register variable the address is the register number, and an
// 8-byte value takes two consecutive registers.
uint32_t basicType(uint32_t type) {
    return type & 0x3F;
}

// Bits 8 to 11 of the type word equal to 1 mean that the address is a register number.
bool inRegister(uint32_t type) {
    return ((type >> 8) & 0xF) == 1;
}

bool isBitSymbol(uint32_t type, uint8_t sclass) {
    return (sclass == 2 || sclass == 3) && basicType(type) == 12 && (type & 0xC0) == 0x40;
}

bool isBitField(uint8_t sclass) {
    return sclass == 18 || (sclass & 0x80);
}

bool isShortType(uint32_t basic) {
    return basic == 3 || basic == 4 || basic == 13 || basic == 14;
}

// The memory bytes that hold a bit field or slice.
uint32_t fieldBytes(uint32_t basic, uint32_t bit, uint32_t size) {
    // Bit 6 with size 5 gives 18 / 8 = 2 bytes. The type can widen this to 2 or 4, so a short
    // field is accessed as at least two bytes.
    uint32_t n = (bit + size + 7) / 8;
    if (isShortType(basic)) n = std::max(n, 2u);
    if (basic == 5 || basic == 15) n = std::max(n, 4u);
    return n;
}

// The bytes of a value handed out or taken in for a bit field's type.
size_t valueBytes(uint32_t basic) {
    if (basic == 2 || basic == 12) return 1;
    if (isShortType(basic)) return 2;
    if (basic == 19 || basic == 20) return 8;
    return 4;
}

// Lowest byte first: 34 12 gives 0x1234. toBytes is the reverse.
uint64_t fromBytes(const uint8_t* b, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;)
        v = v << 8 | b[i];
    return v;
}

void toBytes(uint64_t v, uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(v >> (8 * i));
}

uint64_t sizeMask(uint32_t size) {
    // Shifting a 64-bit value by 64 is undefined in C++, so a full-width field gets all ones
    // directly.
    return size < 64 ? (uint64_t(1) << size) - 1 : ~uint64_t(0);
}

// The byte of a bit symbol's address, and the bit number in it.
uint32_t bitByte(uint32_t addr) {
    return addr & 0xFFFF;
}
unsigned bitNumber(uint32_t addr) {
    // Address 0x50020 means bit 5 of the byte at 0x0020.
    return (addr >> 16) & 7;
}

ErrCode writeMemory(uint32_t addr, const uint8_t* data, uint32_t count) {
    while (count) {
        // The count passed on is 16 bits wide, so 0x18000 bytes go out as 0xFFFF and then 0x8001.
        // If a later piece fails, the earlier ones stay written.
        const uint16_t piece = uint16_t(std::min<uint32_t>(count, 0xFFFF));
        if (ErrCode rc = MemSetValueBin(addr, 1, piece, const_cast<uint8_t*>(data))) return rc;
        addr += piece;
        data += piece;
        count -= piece;
    }
    return 0;
}

ErrCode setRegister(uint32_t number, uint32_t value) {
    return CmnSetRegByNum(0, uint16_t(number), &value);
}

} // namespace

MVX_API ErrCode CmnReadVal(uint32_t addr, uint32_t type, uint8_t sclass, uint32_t size,
                           uint32_t bit, void* out) {
    KLOG_API();
    uint8_t* o = static_cast<uint8_t*>(out);
    const uint32_t basic = basicType(type);
    const bool reg = inRegister(type);
    // Tested before the size, since a bit symbol is read without using it.
    if (isBitSymbol(type, sclass)) {
        uint8_t b = 0;
        if (ErrCode rc = MemGetValue(bitByte(addr), bitByte(addr), 0, &b)) return rc;
        o[0] = uint8_t((b >> bitNumber(addr)) & 1);
        return 0;
    }
    if (size == 0) return kCmnNoVariable;
    if (isBitField(sclass)) {
        // The value's bits must lie in the 8-byte buffer.
        if (uint64_t(bit) + size > 64) return kCmnBadExpr;
        uint8_t buf[8] = {};
        if (reg) {
            uint32_t v = 0, sz = 0;
            if (ErrCode rc = CmnGetRegByNum(0, uint16_t(addr), &v, &sz)) return rc;
            // A register fills the low four bytes; field bits from 32 up read as 0.
            memcpy(buf, &v, 4);
        } else {
            const uint32_t n = fieldBytes(basic, bit, size);
            if (ErrCode rc = MemGetValue(addr, addr + n - 1, 0, buf)) return rc;
        }
        // A byte 0xB4 with bit 2 and size 3 gives 0xB4 >> 2 = 0x2D, masked with 7 to 5. The result
        // is zero-extended, not sign-extended.
        toBytes((fromBytes(buf, 8) >> bit) & sizeMask(size), o, valueBytes(basic));
        return 0;
    }
    // The end address is inclusive, hence the - 1; size 0 was refused above.
    if (!reg) return MemGetValue(addr, addr + size - 1, 0, o);
    if (size > 8) return kCmnNoRegister;
    uint32_t v = 0, sz = 0;
    if (ErrCode rc = CmnGetRegByNum(0, uint16_t(addr), &v, &sz)) return rc;
    if (size <= 2) {
        memcpy(o, &v, size);
        return 0;
    }
    // A 3-byte value is still copied as four bytes with the top one 0, so out needs room for four.
    if (size == 3) v &= 0xFFFFFF;
    memcpy(o, &v, 4);
    if (size == 8) {
        // The next register number holds the upper four bytes.
        if (ErrCode rc = CmnGetRegByNum(0, uint16_t(addr + 1), &v, &sz)) return rc;
        memcpy(o + 4, &v, 4);
    }
    return 0;
}

MVX_API ErrCode CmnWriteVal(uint32_t addr, uint32_t type, uint8_t sclass, uint32_t size,
                            uint32_t bit, const void* value) {
    KLOG_API();
    const uint8_t* in = static_cast<const uint8_t*>(value);
    const uint32_t basic = basicType(type);
    const bool reg = inRegister(type);
    if (isBitSymbol(type, sclass)) {
        uint8_t b = 0;
        if (ErrCode rc = MemGetValue(bitByte(addr), bitByte(addr), 0, &b)) return rc;
        // The whole byte is read, changed in one bit and written back, so the other seven bits
        // keep their value.
        b = uint8_t(b & ~(1u << bitNumber(addr)));
        if (in[0]) b = uint8_t(b | 1u << bitNumber(addr));
        return MemSetValueBin(bitByte(addr), 1, 1, &b);
    }
    if (size == 0) return kCmnNoVariable;
    if (isBitField(sclass)) {
        // Beyond 64 bits the field would leave the 8-byte buffer.
        if (uint64_t(bit) + size > 64) return kCmnBadExpr;
        uint8_t buf[8] = {};
        uint32_t n = 0;
        if (reg) {
            uint32_t v = 0, sz = 0;
            if (ErrCode rc = CmnGetRegByNum(0, uint16_t(addr), &v, &sz)) return rc;
            memcpy(buf, &v, 4);
            n = sz;
        } else {
            n = fieldBytes(basic, bit, size);
            if (ErrCode rc = MemGetValue(addr, addr + n - 1, 0, buf)) return rc;
        }
        // The number of bytes read from the caller's value follows the type, or is 8 when the
        // field's container exceeds four bytes.
        size_t take = 4;
        if (basic == 2 || basic == 12)
            take = 1;
        else if (isShortType(basic))
            take = 2;
        else if (n > 4)
            take = 8;
        const uint64_t mask = sizeMask(size) << bit;
        // With a byte 0xB4, bit 2, size 3 and the value 2, the mask is 0x1C: 0xB4 becomes 0xA0,
        // and 2 << 2 brings it to 0xA8. Value bits beyond the field's size are masked off.
        const uint64_t v = (fromBytes(buf, 8) & ~mask) | ((fromBytes(in, take) << bit) & mask);
        toBytes(v, buf, 8);
        if (reg) return setRegister(addr & 0xFFFF, uint32_t(v));
        return writeMemory(addr, buf, n);
    }
    if (!reg) return writeMemory(addr, in, size);
    const uint32_t number = addr & 0xFFFF;
    switch (size) {
    case 1:
        return setRegister(number, in[0]);
    case 2:
        return setRegister(number, uint32_t(fromBytes(in, 2)));
    case 3:
        // Four bytes are read from the caller even for size 3; the top one is discarded.
        return setRegister(number, uint32_t(fromBytes(in, 4)) & 0xFFFFFF);
    case 4:
        return setRegister(number, uint32_t(fromBytes(in, 4)));
    case 8:
        // The lower half is written first and remains written if the second register fails.
        if (ErrCode rc = setRegister(number, uint32_t(fromBytes(in, 4)))) return rc;
        return setRegister(number + 1, uint32_t(fromBytes(in + 4, 4)));
    default:
        return kCmnNoRegister;
    }
}
