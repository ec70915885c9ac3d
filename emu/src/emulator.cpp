// Decoding and execution of one first-core instruction over the access
// interface. Plain first bytes take their length from the instruction-set
// tables; the prefixes 0x31, 0x61 and 0x71 have decoders of their own, which
// also keep the encodings that no assembler form produces: the forms without
// effect (31 A0, 61 A0, 71 with s & 0x8F = 0x80 or 0x08), the three-byte 71
// forms with s & 0x88 = 0 and s & 0x0F = 2 or 3 (SET1/CLR1 on the short
// direct address given by s itself), and the 31 bit tests with s & 0x8C = 0
// and s & 3 = 2 (BT on saddr.bit).
#include "zjq0emu.h"

#include "zjq0_isa.h"

namespace zjq0emu {

namespace {

// Leaves the enclosing function with false at the first failed access, so it fits only functions
// that return bool; the handlers, which return Result, use their ok lambda instead. The do/while
// makes it one statement, which the unbraced if in aluA relies on.
#define TRY(e)                                                                                     \
    do {                                                                                           \
        if (!(e)) return false;                                                                    \
    } while (0)

// PSW bits. CY being bit 0 lets p & kCy serve directly as the number 0 or 1 in sums, shifts and
// bit operations. kRbs covers two separate bits, 3 and 5.
constexpr uint8_t kCy = 0x01, kAc = 0x10, kZ = 0x40, kIe = 0x80, kRbs = 0x28;
constexpr unsigned kA = 1, kX = 0, kC = 2, kB = 3;
constexpr unsigned kAx = 0;

// Must accept exactly what after31 can run, since its default branches take whatever passes here.
// The low two bits choose between the bit test, indexed and divide forms (not 0) and five single
// encodings (0). Four bytes are prefix, S, address and displacement; forms on A or [HL] need no
// address byte and take three.
unsigned lengthAfter31(uint8_t s) {
    if (s & 3) {
        switch (s & 0x8C) {
        case 0x00:
        case 0x04:
            return 4;
        case 0x08:
            // Low bits 2 and 3 select C and B as the index; 1 would be no valid form.
            return (s & 2) ? 2 : 0;
        case 0x0C:
        case 0x84:
            return 3;
        case 0x80:
            return s == 0x82 ? 2 : 0;
        case 0x88:
            return (s == 0x8A || s == 0x8B) ? 2 : 0;
        default:
            return 0;
        }
    }
    return (s == 0x80 || s == 0x90 || s == 0x88 || s == 0x98 || s == 0xA0) ? 2 : 0;
}

// All accepted forms are two bytes long: below 0x80 the register operations, low digit 9-F with
// bit 7 set the bit operations on A, and otherwise just the seven values listed.
unsigned lengthAfter61(uint8_t s) {
    if (s < 0x80) return 2;
    if ((s & 0x8F) < 0x89) {
        switch (s) {
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xD0:
        case 0xD8:
        case 0xF0:
        case 0xF8:
            return 2;
        default:
            return 0;
        }
    }
    return 2;
}

// The SFR and short direct forms carry an address byte, the [HL] forms do not. With S & 0x88 = 0
// and a low digit of 0, only 0x00 and 0x10 (STOP and HALT) are accepted.
unsigned lengthAfter71(uint8_t s) {
    switch (s & 0x88) {
    case 0x08:
        return 3;
    case 0x80:
        return 2;
    case 0x00:
        if (s & 0x0F) return 3;
        return (s == 0x00 || s == 0x10) ? 2 : 0;
    default:
        return 0;
    }
}

// An address in the SFR page is reached in the SFR space; the short direct
// addresses of the PSW and the SP have spaces of their own.
unsigned dataSpace(uint16_t addr) {
    // Used for absolute and [HL] style addresses. Here 0xFF1E and 0xFF1C count as plain SFRs; just
    // the short direct forms reach them through the spaces of the PSW and the SP.
    return addr >= 0xFF00 ? kSpaceSfr : kSpaceData;
}
unsigned shortSpace(uint16_t addr) {
    if (addr == kPswAddr) return kSpacePsw;
    if (addr == kSpAddr) return kSpaceSp;
    return dataSpace(addr);
}

uint16_t swapped(uint16_t v) {
    return uint16_t(v >> 8 | v << 8);
}

// 8-bit operation of group H (ADD, SUB, ADDC, SUBC, CMP, AND, OR, XOR) with
// its flags changed in PSW.
uint8_t alu(unsigned h, uint8_t a, uint8_t b, uint8_t& psw) {
    // The old carry is taken before PSW changes; ADDC and SUBC alone use it.
    const unsigned cy = psw & kCy;
    unsigned r = 0, nib = 0;
    bool arith = true;
    switch (h) {
    case 0:
        r = unsigned(a) + b;
        nib = (a & 0xFu) + (b & 0xFu);
        break;
    case 2:
        r = unsigned(a) + b + cy;
        nib = (a & 0xFu) + (b & 0xFu) + cy;
        break;
    // CMP computes the same as SUB; the callers recognise H = 4 and drop the result.
    case 1:
    case 4:
        r = unsigned(a) - b;
        nib = (a & 0xFu) - (b & 0xFu);
        break;
    case 3:
        r = unsigned(a) - cy - b;
        nib = (a & 0xFu) - (b & 0xFu) - cy;
        break;
    case 5:
        r = a & b;
        arith = false;
        break;
    case 6:
        r = a | b;
        arith = false;
        break;
    default:
        r = a ^ b;
        arith = false;
        break;
    }
    // Z follows the low byte for all operations. AND, OR and XOR leave CY and AC as they were.
    uint8_t p = uint8_t(psw & ~kZ);
    if ((r & 0xFF) == 0) p |= kZ;
    if (arith) {
        p = uint8_t(p & ~(kCy | kAc));
        // R is unsigned and wider than a byte, so carry and borrow both show in bit 8: 0xFF + 0x01
        // = 0x100, and 0x10 - 0x20 = 0xFFFFFFF0 has bit 8 set too. NIB works the same way with bit
        // 4.
        if (r & 0x100) p |= kCy;
        if (nib & 0x10) p |= kAc;
    }
    psw = p;
    return uint8_t(r);
}

// INC or DEC of V, with AC and Z changed in PSW.
uint8_t incDec(bool inc, uint8_t v, uint8_t& psw) {
    const uint8_t n = uint8_t(inc ? v + 1 : v - 1);
    psw = uint8_t(psw & ~(kAc | kZ));
    // AC marks a carry out of, or a borrow into, the low digit: INC of 0x0F and DEC of 0x10 both
    // set it. CY is left alone, so INC and DEC can run inside a multi-byte carry chain.
    if ((v & 0xF) == (inc ? 0xF : 0)) psw |= kAc;
    if (n == 0) psw |= kZ;
    return n;
}

} // namespace

unsigned instructionLength(uint8_t b0, uint8_t b1) {
    switch (b0) {
    case 0x31:
        return lengthAfter31(b1);
    case 0x61:
        return lengthAfter61(b1);
    case 0x71:
        return lengthAfter71(b1);
    // The table look-up below must not see these: they are the AX,AX cases of the MOVW and XCHW
    // register forms.
    case 0xC0: // MOVW AX,AX, MOVW AX,AX and XCHW AX,AX
    case 0xD0:
    case 0xE0:
        return 0;
    default: {
        // The second look-ups of plain bytes keep the length; 0 picks the default row.
        const uint8_t code[3] = {b0, 0, 0};
        const unsigned form = zjq0::decode(code);
        // Form 0 means that the tables hold no such instruction, and becomes length 0.
        return form ? zjq0::kForms[form].length : 0;
    }
    }
}

bool Emulator::fetch(uint8_t& b) {
    // The PC moves only after a successful read, so after a failure it still points at the missing
    // byte. It wraps from 0xFFFF to 0.
    TRY(a_.readByte(pc_, b, kSpaceFetch));
    pc_ = uint16_t(pc_ + 1);
    return true;
}

// The caller has already read FIRST, at the current PC; nothing is read here except a prefix's
// second byte. When the encoding is not emulated the PC has still moved past the one or two bytes
// taken, so a caller that wants the old PC must have kept it.
Result Emulator::decode(uint8_t first) {
    bytes_[0] = first;
    pc_ = uint16_t(pc_ + 1);
    got_ = 1;
    // Cleared before the fetch below, so that execute() refuses to run if that fetch fails.
    len_ = 0;
    bytes_[1] = 0;
    if (first == 0x31 || first == 0x61 || first == 0x71) {
        if (!fetch(bytes_[1])) return Result::AccessFailed;
        got_ = 2;
    }
    len_ = uint8_t(instructionLength(first, bytes_[1]));
    return len_ ? Result::Done : Result::NotEmulated;
}

Result Emulator::fetchRest() {
    // got_ counts only bytes that arrived, so a call repeated after a failure goes on with the
    // missing byte. With everything fetched, or length 0, there is no access at all.
    while (got_ < len_) {
        if (!fetch(bytes_[got_])) return Result::AccessFailed;
        ++got_;
    }
    return Result::Done;
}

// Needs a successful decode() and then fetchRest(): the handlers take their operands from bytes_,
// and relative branches and pushed return addresses rely on pc_ already being past the whole
// instruction. A failed access undoes nothing, so writes made before it remain.
Result Emulator::execute() {
    if (!len_) return Result::NotEmulated;
    bool ok;
    switch (bytes_[0]) {
    case 0x31:
        ok = after31() == Result::Done;
        break;
    case 0x61:
        ok = after61() == Result::Done;
        break;
    case 0x71:
        ok = after71() == Result::Done;
        break;
    default:
        ok = plain() == Result::Done;
        break;
    }
    // Any handler result but Done becomes AccessFailed; NotEmulated comes from the length check
    // above alone.
    return ok ? Result::Done : Result::AccessFailed;
}

Result Emulator::step() {
    uint8_t first;
    // Reads without moving the PC, because decode() does that. If this read fails the PC is
    // unchanged.
    if (!a_.readByte(pc_, first, kSpaceFetch)) return Result::AccessFailed;
    Result r = decode(first);
    if (r != Result::Done) return r;
    r = fetchRest();
    if (r != Result::Done) return r;
    return execute();
}

// ---- operand helpers ----

bool Emulator::psw(uint8_t& v) {
    return a_.readByte(kPswAddr, v, kSpacePsw);
}
bool Emulator::setPsw(uint8_t v) {
    return a_.writeByte(kPswAddr, v, kSpacePsw);
}
bool Emulator::reg8(unsigned code, uint8_t& v) {
    uint16_t w;
    TRY(a_.readReg(regId(code), w));
    // The access interface hands over 16 bits; an 8-bit register is in the low byte.
    v = uint8_t(w);
    return true;
}
bool Emulator::setReg8(unsigned code, uint8_t v) {
    return a_.writeReg(regId(code), v);
}
bool Emulator::pair(unsigned p, uint16_t& v) {
    // P counts AX, BC, DE, HL as 0-3, so HL is id 259 in the current bank, 0xF903.
    return a_.readReg(regId(256 + p), v);
}
bool Emulator::setPair(unsigned p, uint16_t v) {
    return a_.writeReg(regId(256 + p), v);
}
bool Emulator::readData(uint16_t addr, uint8_t& v) {
    return a_.readByte(addr, v, dataSpace(addr));
}
bool Emulator::writeData(uint16_t addr, uint8_t v) {
    return a_.writeByte(addr, v, dataSpace(addr));
}
bool Emulator::readShort(uint16_t addr, uint8_t& v) {
    return a_.readByte(addr, v, shortSpace(addr));
}
bool Emulator::writeShort(uint16_t addr, uint8_t v) {
    return a_.writeByte(addr, v, shortSpace(addr));
}
// ADDR must be even. For an odd operand the caller clears bit 0 and passes SWAP: an operand of
// 0xFE21 accesses the word at 0xFE20 with its bytes exchanged, so 0x1234 there arrives as 0x3412.
bool Emulator::wordIn(uint16_t addr, unsigned space, bool swap, uint16_t& v) {
    TRY(a_.readWord(addr, v, space));
    if (swap) v = swapped(v);
    return true;
}
bool Emulator::wordOut(uint16_t addr, unsigned space, bool swap, uint16_t v) {
    return a_.writeWord(addr, swap ? swapped(v) : v, space);
}

bool Emulator::aluA(unsigned h, uint8_t b) {
    uint8_t a, p;
    TRY(reg8(kA, a));
    // A and PSW are both read before either is written, and the flags go out last. CMP skips the
    // write to A and changes flags only.
    TRY(psw(p));
    const uint8_t r = alu(h, a, b, p);
    if (h != 4) TRY(setReg8(kA, r));
    return setPsw(p);
}

// ---- stack ----

bool Emulator::pushWord(uint16_t v) {
    uint16_t sp;
    TRY(a_.stackPointer(sp));
    sp = uint16_t(sp - 2);
    // The stack moves before the write, so the word lands inside the new stack area: from 0xFE00
    // the pointer goes to 0xFDFE and the word is written there. If the write fails, the pointer
    // stays moved.
    TRY(a_.moveStack(sp));
    return a_.writeWord(sp, v, kSpaceData);
}
bool Emulator::popWord(uint16_t& v) {
    uint16_t sp;
    TRY(a_.stackPointer(sp));
    // The reverse of the push: the word is read first and released afterwards, so a failed read
    // leaves the stack pointer alone.
    TRY(a_.readWord(sp, v, kSpaceData));
    return a_.moveStack(uint16_t(sp + 2));
}
bool Emulator::pushPsw() {
    uint8_t p;
    uint16_t sp;
    TRY(psw(p));
    TRY(a_.stackPointer(sp));
    sp = uint16_t(sp - 1);
    TRY(a_.moveStack(sp));
    return a_.writeByte(sp, p, kSpaceData);
}
bool Emulator::popPsw() {
    uint16_t sp;
    uint8_t p;
    TRY(a_.stackPointer(sp));
    TRY(a_.readByte(sp, p, kSpaceData));
    // The new PSW may select another register bank; registers named after this point belong to
    // that bank.
    TRY(setPsw(p));
    return a_.moveStack(uint16_t(sp + 1));
}
bool Emulator::popPc() {
    uint16_t sp, v;
    TRY(a_.stackPointer(sp));
    TRY(a_.readWord(sp, v, kSpaceData));
    // pc_ is replaced before the stack moves, so it already holds the popped address if moveStack
    // fails.
    pc_ = v;
    return a_.moveStack(uint16_t(sp + 2));
}

// ---- bits ----

bool Emulator::getBit(uint16_t addr, unsigned bit, unsigned space, bool inA, uint8_t& b) {
    // The result is reduced to 0 or 1 in both cases, which lets bitOp put it straight into the CY
    // position. With INA the address and the space are ignored.
    if (inA) {
        TRY(reg8(kA, b));
        b = (b >> bit) & 1;
        return true;
    }
    TRY(a_.readBit(addr, bit, b, space));
    b &= 1;
    return true;
}

bool Emulator::bitOp(unsigned k, uint16_t addr, unsigned bit, unsigned space, bool inA) {
    // Encodings with operation 0 have no effect: no access, and success.
    if (k == 0) return true;
    uint8_t p = 0;
    const uint8_t mask = uint8_t(1u << bit);
    if (k <= 3) {
        // The value to store: 1 for SET1, 0 for CLR1, and the old carry for MOV1 x,CY. Memory bits
        // go through writeBit, while A is changed by reading and writing the whole register.
        uint8_t v = k == 2;
        if (k == 1) {
            TRY(psw(p));
            v = p & kCy;
        }
        if (!inA) return a_.writeBit(addr, bit, v, space);
        uint8_t a;
        TRY(reg8(kA, a));
        return setReg8(kA, uint8_t(v ? a | mask : a & ~mask));
    }
    // Operations 4-7 leave the operand alone and change only CY.
    uint8_t b;
    TRY(getBit(addr, bit, space, inA, b));
    TRY(psw(p));
    uint8_t cy = p & kCy;
    switch (k) {
    case 4:
        cy = b;
        break;
    case 5:
        cy &= b;
        break;
    case 6:
        cy |= b;
        break;
    default:
        cy ^= b;
        break;
    }
    return setPsw(uint8_t((p & ~kCy) | cy));
}

bool Emulator::bitTest(unsigned t, uint16_t addr, unsigned bit, unsigned space, bool inA,
                       uint8_t d) {
    // The displacement is signed and counts from the end of the instruction: a four-byte test at
    // 0x300 with D = 0xFC branches to 0x304 - 4 = 0x300.
    uint8_t b;
    TRY(getBit(addr, bit, space, inA, b));
    if (t == 2 || t == 3) {
        // BT branches on a set bit, BF on a clear one.
        if ((t == 2) == (b != 0)) branch(d);
        return true;
    }
    // BTCLR on a clear bit neither branches nor writes. On a set bit it branches and then clears
    // the bit, so a failed write leaves the PC at the target.
    if (!b) return true; // BTCLR
    branch(d);
    if (!inA) return a_.writeBit(addr, bit, 0, space);
    uint8_t a;
    TRY(reg8(kA, a));
    return setReg8(kA, uint8_t(a & ~(1u << bit)));
}

// ---- handlers ----

Result Emulator::plain() {
    // bytes_ is not cleared past the second byte, so b2 and b3 may be left from an earlier
    // instruction; a case may use them only if its length covers them.
    const uint8_t op = bytes_[0], b1 = bytes_[1], b2 = bytes_[2], b3 = bytes_[3];
    // Words follow the opcode low byte first: 8E 34 12 addresses 0x1234.
    const uint16_t w12 = uint16_t(b1 | b2 << 8);
    const unsigned hi = op >> 4, lo = op & 0xF;
    uint8_t v = 0, a = 0, p = 0;
    uint16_t w = 0, x = 0;
    auto ok = [](bool b) { return b ? Result::Done : Result::AccessFailed; };

    // In this half of the map the low digit picks the operand form and the high digit the ALU
    // operation or the bit number, so 0x2D is ADDC A,#byte and 0x3A sets bit 3.
    if (op < 0x80 && lo >= 8) {
        switch (lo) {
        case 0x8: // ALU A,!addr16
            return ok(readData(w12, v) && aluA(hi, v));
        case 0x9: // ALU A,[HL+byte]
            return ok(hl(w) && readData(uint16_t(w + b1), v) && aluA(hi, v));
        case 0xA: // SET1 saddr.bit / PSW.bit
        case 0xB: {
            const uint16_t addr = zjq0::saddrOf(b1);
            return ok(bitOp(lo == 0xA ? 2 : 3, addr, hi & 7, shortSpace(addr), false));
        }
        case 0xC: // CALLF !addr11
            if (!pushWord(pc_)) return Result::AccessFailed;
            // Three opcode bits become address bits 8-10: 2C 34 calls 0x800 + 0x200 + 0x34 =
            // 0xA34. The reachable range is 0x800 to 0xFFF.
            pc_ = uint16_t(0x800 + ((op & 0x70) << 4) + b1);
            return Result::Done;
        case 0xD: // ALU A,#byte
            return ok(aluA(hi, b1));
        case 0xE: // ALU A,saddr (the result goes to A)
            return ok(readShort(zjq0::saddrOf(b1), v) && aluA(hi, v));
        default: // ALU A,[HL]
            return ok(hl(w) && readData(w, v) && aluA(hi, v));
        }
    }
    if (op >= 0x80 && lo == 0x8) { // ALU saddr,#byte
        // The same operation numbers as above, shifted by 8, with the immediate in the third byte.
        // CMP (0xC8) writes nothing back but the flags.
        const unsigned h = hi - 8;
        const uint16_t addr = zjq0::saddrOf(b1);
        if (!readShort(addr, v) || !psw(p)) return Result::AccessFailed;
        const uint8_t r = alu(h, v, b2, p);
        if (h != 4 && !writeShort(addr, r)) return Result::AccessFailed;
        return ok(setPsw(p));
    }
    if (op >= 0x80 && lo == 0xC) { // BT saddr.bit,$addr16
        const uint16_t addr = zjq0::saddrOf(b1);
        return ok(bitTest(2, addr, hi & 7, shortSpace(addr), false, b2));
    }
    if (op >= 0xC1 && (op & 1)) { // CALLT [addr5]
        // The table entry is picked by opcode bits 1-5: 0xC1 reads 0x40, 0xC3 reads 0x42 and 0xFF
        // reads 0x7E. All odd opcodes from 0xC1 up end here, so the switches below never see them.
        if (!pushWord(pc_) || !a_.readWord(uint16_t(0x40 + (op & 0x3E)), w, kSpaceData))
            return Result::AccessFailed;
        pc_ = w;
        return Result::Done;
    }
    // R is the 8-bit register in bits 0-2, RP the pair in bits 1-2: 0xC4 gives 2, which is DE.
    const unsigned r = op & 7, rp = (op >> 1) & 3;
    switch (hi) {
    case 0x3: // XCH A,r
        // Both values are read before either is written, as in the other exchanges.
        return ok(reg8(kA, a) && reg8(r, v) && setReg8(r, a) && setReg8(kA, v));
    case 0x4:
    case 0x5: { // INC r, DEC r
        if (!reg8(r, v) || !psw(p)) return Result::AccessFailed;
        const uint8_t n = incDec(hi == 4, v, p);
        return ok(setReg8(r, n) && setPsw(p));
    }
    case 0x6: // MOV A,r
        return ok(reg8(r, v) && setReg8(kA, v));
    case 0x7: // MOV r,A
        return ok(reg8(kA, v) && setReg8(r, v));
    case 0xA:
        if (lo < 8) return ok(setReg8(r, b1)); // MOV r,#byte
        // 0xA8 and above are not register forms; the switch on the full opcode takes them.
        break;
    default:
        break;
    }
    switch (op) {
    case 0x00: // NOP
        return Result::Done;
    case 0x01: // NOT1 CY
        return ok(psw(p) && setPsw(p ^ kCy));
    case 0x02: // MOVW AX,!addr16
        return ok(wordIn(w12 & 0xFFFE, dataSpace(w12 & 0xFFFE), w12 & 1, w) && setPair(kAx, w));
    case 0x03: // MOVW !addr16,AX
        return ok(pair(kAx, w) && wordOut(w12 & 0xFFFE, dataSpace(w12 & 0xFFFE), w12 & 1, w));
    case 0x04: { // DBNZ saddr,$addr16
        const uint16_t addr = zjq0::saddrOf(b1);
        if (!readShort(addr, v) || !writeShort(addr, uint8_t(v - 1))) return Result::AccessFailed;
        // The count is stored before the test, and flags are not touched. A count of 1 falls
        // through with 0 stored; a count of 0 wraps to 0xFF and branches.
        if (uint8_t(v - 1) != 0) branch(b2);
        return Result::Done;
    }
    case 0x05: // XCH A,[DE]
    case 0x07: // XCH A,[HL]
        return ok(pair(op == 0x05 ? 2 : 3, w) && reg8(kA, a) && readData(w, v) && writeData(w, a) &&
                  setReg8(kA, v));
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16: // MOVW rp,#word
        return ok(setPair(rp, w12));
    case 0x11: // MOV saddr,#byte / PSW,#byte
        return ok(writeShort(zjq0::saddrOf(b1), b2));
    case 0x13: // MOV sfr,#byte
        return ok(a_.writeByte(uint16_t(0xFF00 + b1), b2, kSpaceSfr));
    case 0x20: // SET1 CY
    case 0x21: // CLR1 CY
        return ok(psw(p) && setPsw(op == 0x20 ? p | kCy : p & ~kCy));
    case 0x22:
        return ok(pushPsw());
    case 0x23:
        return ok(popPsw());
    case 0x24:   // ROR A,1
    case 0x25:   // RORC A,1
    case 0x26:   // ROL A,1
    case 0x27: { // ROLC A,1
        if (!reg8(kA, a) || !psw(p)) return Result::AccessFailed;
        // OUT is the bit leaving A and always becomes the new CY. ROR and ROL feed it back in at
        // the other end, RORC and ROLC feed the old CY instead: A = 0x01 with CY = 0 becomes 0x80
        // under ROR and 0x00 under RORC, both with CY = 1. Z and AC stay.
        const unsigned cy = p & kCy;
        unsigned n, out;
        if (op == 0x24 || op == 0x25) {
            out = a & 1;
            n = (a >> 1) | ((op == 0x24 ? out : cy) << 7);
        } else {
            out = a >> 7;
            n = ((a << 1) & 0xFF) | (op == 0x26 ? out : cy);
        }
        return ok(setReg8(kA, uint8_t(n)) && setPsw(uint8_t((p & ~kCy) | out)));
    }
    case 0x80:
    case 0x82:
    case 0x84:
    case 0x86: // INCW rp
    case 0x90:
    case 0x92:
    case 0x94:
    case 0x96: // DECW rp
        // Wraps at 16 bits and leaves the flags alone, unlike the 8-bit INC and DEC.
        return ok(pair(rp, w) && setPair(rp, uint16_t(hi == 8 ? w + 1 : w - 1)));
    case 0x81:
    case 0x91: { // INC saddr, DEC saddr
        const uint16_t addr = zjq0::saddrOf(b1);
        if (!readShort(addr, v) || !psw(p)) return Result::AccessFailed;
        const uint8_t n = incDec(op == 0x81, v, p);
        return ok(writeShort(addr, n) && setPsw(p));
    }
    case 0x83: { // XCH A,saddr
        const uint16_t addr = zjq0::saddrOf(b1);
        return ok(reg8(kA, a) && readShort(addr, v) && writeShort(addr, a) && setReg8(kA, v));
    }
    case 0x93: { // XCH A,sfr
        const uint16_t addr = uint16_t(0xFF00 + b1);
        return ok(reg8(kA, a) && a_.readByte(addr, v, kSpaceSfr) &&
                  a_.writeByte(addr, a, kSpaceSfr) && setReg8(kA, v));
    }
    case 0x85: // MOV A,[DE]
    case 0x87: // MOV A,[HL]
        return ok(pair(op == 0x85 ? 2 : 3, w) && readData(w, v) && setReg8(kA, v));
    case 0x95: // MOV [DE],A
    case 0x97: // MOV [HL],A
        return ok(pair(op == 0x95 ? 2 : 3, w) && reg8(kA, v) && writeData(w, v));
    case 0x89:   // MOVW AX,saddrp
    case 0x99: { // MOVW saddrp,AX
        const uint16_t addr = zjq0::saddrOf(b1), even = addr & 0xFFFE;
        if (op == 0x89) return ok(wordIn(even, shortSpace(even), addr & 1, w) && setPair(kAx, w));
        return ok(pair(kAx, w) && wordOut(even, shortSpace(even), addr & 1, w));
    }
    case 0xEE: { // MOVW saddrp,#word
        const uint16_t addr = zjq0::saddrOf(b1), even = addr & 0xFFFE;
        return ok(wordOut(even, shortSpace(even), addr & 1, uint16_t(b2 | b3 << 8)));
    }
    case 0xFE: { // MOVW sfrp,#word
        const uint16_t addr = uint16_t(0xFF00 + b1), even = addr & 0xFFFE;
        return ok(wordOut(even, kSpaceSfr, addr & 1, uint16_t(b2 | b3 << 8)));
    }
    case 0xA9:   // MOVW AX,sfrp
    case 0xB9: { // MOVW sfrp,AX
        const uint16_t even = uint16_t(0xFF00 + b1) & 0xFFFE;
        // The word at 0xFF1C is the stack pointer and goes through its own space, so that the
        // access can treat it apart from ordinary SFRs.
        const unsigned space = even == kSpAddr ? kSpaceSp : kSpaceSfr;
        if (op == 0xB9) return ok(pair(kAx, w) && a_.writeWord(even, w, space));
        if (!a_.readWord(even, w, space)) return Result::AccessFailed;
        // Only the low ten bits of the stack pointer are kept: 0xFE20 arrives in AX as 0x0220.
        if (space == kSpaceSp) w &= 0x3FF;
        return ok(setPair(kAx, w));
    }
    case 0x8A:   // DBNZ C,$addr16
    case 0x8B: { // DBNZ B,$addr16
        const unsigned reg = op == 0x8A ? kC : kB;
        if (!reg8(reg, v) || !setReg8(reg, uint8_t(v - 1))) return Result::AccessFailed;
        if (uint8_t(v - 1) != 0) branch(b1);
        return Result::Done;
    }
    case 0x8D:   // BC
    case 0x9D:   // BNC
    case 0xAD:   // BZ
    case 0xBD: { // BNZ
        if (!psw(p)) return Result::AccessFailed;
        const bool flag = (op == 0x8D || op == 0x9D) ? (p & kCy) : (p & kZ);
        // BC and BZ want the flag set, BNC and BNZ want it clear; one comparison covers all four.
        if (flag == (op == 0x8D || op == 0xAD)) branch(b1);
        return Result::Done;
    }
    case 0x8E: // MOV A,!addr16
        return ok(readData(w12, v) && setReg8(kA, v));
    case 0x9E: // MOV !addr16,A
        return ok(reg8(kA, v) && writeData(w12, v));
    case 0xCE: // XCH A,!addr16
        return ok(reg8(kA, a) && readData(w12, v) && writeData(w12, a) && setReg8(kA, v));
    case 0x8F: // RETI
    case 0x9F: // RETB
        // Pops in the reverse of BRK's push order: PSW was pushed first, so the PC comes off
        // first.
        return ok(popPc() && popPsw());
    case 0xAF: // RET
        return ok(popPc());
    case 0x9A: // CALL !addr16
        // pc_ is already past the instruction: a CALL at 0x300 pushes 0x303.
        if (!pushWord(pc_)) return Result::AccessFailed;
        pc_ = w12;
        return Result::Done;
    case 0x9B: // BR !addr16
        pc_ = w12;
        return Result::Done;
    case 0xFA: // BR $addr16
        // FA FE at 0x300 goes to 0x302 - 2 = 0x300, a loop onto itself.
        branch(b1);
        return Result::Done;
    case 0xAA:   // MOV A,[HL+C]
    case 0xAB:   // MOV A,[HL+B]
    case 0xBA:   // MOV [HL+C],A
    case 0xBB:   // MOV [HL+B],A
    case 0xAE:   // MOV A,[HL+byte]
    case 0xBE:   // MOV [HL+byte],A
    case 0xDE: { // XCH A,[HL+byte]
        // The byte forms use the operand, the [HL+C] and [HL+B] forms replace it with the
        // register. The index is unsigned and the sum wraps at 16 bits.
        uint8_t index = b1;
        if ((lo == 0xA || lo == 0xB) && !reg8(lo == 0xA ? kC : kB, index))
            return Result::AccessFailed;
        if (!hl(w)) return Result::AccessFailed;
        const uint16_t addr = uint16_t(w + index);
        if (op == 0xDE)
            return ok(reg8(kA, a) && readData(addr, v) && writeData(addr, a) && setReg8(kA, v));
        // Apart from the exchange, high digit A loads and high digit B stores.
        if (hi == 0xA) return ok(readData(addr, v) && setReg8(kA, v));
        return ok(reg8(kA, v) && writeData(addr, v));
    }
    case 0xB0:
    case 0xB2:
    case 0xB4:
    case 0xB6: // POP rp
        return ok(popWord(w) && setPair(rp, w));
    case 0xB1:
    case 0xB3:
    case 0xB5:
    case 0xB7: // PUSH rp
        return ok(pair(rp, w) && pushWord(w));
    case 0xBF: // BRK
        // PSW is pushed before IE is cleared, so the saved copy keeps the old IE and RETB brings
        // it back. The vector at 0x003E is read last.
        if (!pushPsw() || !pushWord(pc_) || !psw(p) || !setPsw(p & ~kIe) ||
            !a_.readWord(0x003E, w, kSpaceData))
            return Result::AccessFailed;
        pc_ = w;
        return Result::Done;
    case 0xC2:
    case 0xC4:
    case 0xC6: // MOVW AX,rp
        return ok(pair(rp, w) && setPair(kAx, w));
    case 0xD2:
    case 0xD4:
    case 0xD6: // MOVW rp,AX
        return ok(pair(kAx, w) && setPair(rp, w));
    case 0xE2:
    case 0xE4:
    case 0xE6: // XCHW AX,rp
        return ok(pair(kAx, w) && pair(rp, x) && setPair(rp, w) && setPair(kAx, x));
    case 0xCA:
    case 0xDA:
    case 0xEA: { // ADDW, SUBW, CMPW AX,#word
        if (!pair(kAx, w) || !psw(p)) return Result::AccessFailed;
        const bool add = op == 0xCA;
        // The 8-bit flag method widened: carry or borrow shows in bit 16, and AC still comes from
        // the lowest digit. SUBW of 1 from AX = 0 gives 0xFFFF with CY and AC set and Z clear.
        const unsigned res = add ? unsigned(w) + w12 : unsigned(w) - w12;
        const unsigned nib = add ? (w & 0xFu) + (w12 & 0xFu) : (w & 0xFu) - (w12 & 0xFu);
        p = uint8_t(p & ~(kCy | kAc | kZ));
        if (res & 0x10000) p |= kCy;
        if (nib & 0x10) p |= kAc;
        if ((res & 0xFFFF) == 0) p |= kZ;
        // CMPW changes the flags only.
        if (op != 0xEA && !setPair(kAx, uint16_t(res))) return Result::AccessFailed;
        return ok(setPsw(p));
    }
    case 0xF0: // MOV A,saddr / PSW
        return ok(readShort(zjq0::saddrOf(b1), v) && setReg8(kA, v));
    case 0xF2: // MOV saddr,A / PSW,A
        return ok(reg8(kA, v) && writeShort(zjq0::saddrOf(b1), v));
    case 0xF4: // MOV A,sfr
        return ok(a_.readByte(uint16_t(0xFF00 + b1), v, kSpaceSfr) && setReg8(kA, v));
    case 0xF6: // MOV sfr,A
        return ok(reg8(kA, v) && a_.writeByte(uint16_t(0xFF00 + b1), v, kSpaceSfr));
    default:
        return Result::NotEmulated;
    }
}

// Bits 4-6 of the second byte are a bit number or an ALU operation. T, the low two bits, is the
// kind of bit test, or chooses B or C in the indexed forms.
Result Emulator::after31() {
    const uint8_t s = bytes_[1], b2 = bytes_[2], b3 = bytes_[3];
    const unsigned bit = (s >> 4) & 7, t = s & 3;
    uint8_t a, v, c;
    uint16_t w;
    auto ok = [](bool b) { return b ? Result::Done : Result::AccessFailed; };
    if (t) {
        switch (s & 0x8C) {
        case 0x00: { // bit tests on saddr.bit / PSW.bit
            const uint16_t addr = zjq0::saddrOf(b2);
            return ok(bitTest(t, addr, bit, shortSpace(addr), false, b3));
        }
        case 0x04: // bit tests on sfr.bit
            return ok(bitTest(t, uint16_t(0xFF00 + b2), bit, kSpaceSfr, false, b3));
        case 0x08: // ALU A,[HL+B] / A,[HL+C]
            // V first holds the index and is then overwritten with the data; the address is
            // computed before the call, so the reuse is harmless.
            return ok(reg8(s & 1 ? kB : kC, v) && hl(w) && readData(uint16_t(w + v), v) &&
                      aluA(s >> 4, v));
        case 0x0C: // bit tests on A.bit
            // Address and space are placeholders, as the test works on A.
            return ok(bitTest(t, 0, bit, 0, true, b2));
        case 0x84: // bit tests on [HL].bit
            return ok(hl(w) && bitTest(t, w, bit, dataSpace(w), false, b2));
        case 0x88: { // XCH A,[HL+C] / [HL+B]
            if (!reg8(s & 1 ? kB : kC, v) || !hl(w)) return Result::AccessFailed;
            const uint16_t addr = uint16_t(w + v);
            return ok(reg8(kA, a) && readData(addr, v) && writeData(addr, a) && setReg8(kA, v));
        }
        default: { // 0x82: DIVUW C
            if (!pair(kAx, w) || !reg8(kC, c)) return Result::AccessFailed;
            // Division by zero is no failure: C takes the low byte of AX, and AX becomes 0xFFFF.
            // Otherwise the quotient goes to AX and the remainder to C, so 0x1234 / 0x10 leaves AX
            // = 0x0123 and C = 4. Flags are untouched.
            if (c == 0) return ok(setReg8(kC, uint8_t(w)) && setPair(kAx, 0xFFFF));
            return ok(setReg8(kC, uint8_t(w % c)) && setPair(kAx, uint16_t(w / c)));
        }
        }
    }
    switch (s) {
    case 0x80:   // ROL4 [HL]
    case 0x90: { // ROR4 [HL]
        if (!hl(w) || !readData(w, v) || !reg8(kA, a)) return Result::AccessFailed;
        uint8_t na, nm;
        // Three digits rotate through the low digit of A and the byte at HL; the high digit of A
        // stays. With A = 0x12 and memory 0x34, ROL4 gives 0x13 and 0x42, ROR4 gives 0x14 and
        // 0x23.
        if (s == 0x80) {
            na = uint8_t((a & 0xF0) | (v >> 4));
            nm = uint8_t((v << 4) | (a & 0xF));
        } else {
            na = uint8_t((a & 0xF0) | (v & 0xF));
            nm = uint8_t((a << 4) | (v >> 4));
        }
        return ok(setReg8(kA, na) && writeData(w, nm));
    }
    case 0x88: // MULU X
        // The largest product, 0xFF * 0xFF = 0xFE01, fits AX. No flags change.
        return ok(reg8(kA, a) && reg8(kX, v) && setPair(kAx, uint16_t(a * v)));
    case 0x98: // BR AX
        if (!pair(kAx, w)) return Result::AccessFailed;
        pc_ = w;
        return Result::Done;
    default: // 0xA0: no effect
        return Result::Done;
    }
}

Result Emulator::after61() {
    const uint8_t s = bytes_[1];
    uint8_t a, v, p;
    auto ok = [](bool b) { return b ? Result::Done : Result::AccessFailed; };
    if (s < 0x80) {
        const unsigned h = (s >> 4) & 7, r = s & 7;
        if (!reg8(r, v)) return Result::AccessFailed;
        // Bit 3 gives the direction: set, the result goes to A; clear, to the register, with the
        // operands in the opposite order, which matters for the subtractions.
        if (s & 8) return ok(aluA(h, v)); // A = A op r
        if (!reg8(kA, a) || !psw(p)) return Result::AccessFailed;
        const uint8_t res = alu(h, v, a, p); // r = r op A
        if (h != 4 && !setReg8(r, res)) return Result::AccessFailed;
        return ok(setPsw(p));
    }
    // The low digit is 9-F here, so the operation is 1-7: 61 FA is SET1 on bit 7 of A.
    if ((s & 0x8F) >= 0x89) return ok(bitOp(s & 7, 0, (s >> 4) & 7, 0, true));
    switch (s) {
    case 0x80:   // ADJBA
    case 0x90: { // ADJBS
        if (!reg8(kA, a) || !psw(p)) return Result::AccessFailed;
        const bool add = s == 0x80;
        // Decimal adjustment: each digit that is out of range, or that carried, is corrected by 6.
        // For 45 + 38 the sum 0x7D has a low digit above 9, so ADJBA adds 0x06 and gives 0x83.
        const unsigned n = a >> 4;
        bool cy = p & kCy, ac;
        unsigned adj;
        if (p & kAc) {
            cy = n > 9 || cy;
            adj = cy ? 0x66 : 0x06;
            ac = true;
        } else if ((a & 0xF) > 9) {
            // The limit is 8 here, not 9, because correcting the low digit carries into the high
            // one: 0x9A needs 0x66 and becomes 0x00 with CY, AC and Z set.
            cy = n > 8 || cy;
            adj = cy ? 0x66 : 0x06;
            ac = true;
        } else {
            cy = n > 9 || cy;
            adj = cy ? 0x60 : 0;
            ac = false;
        }
        a = uint8_t(add ? a + adj : a - adj);
        p = uint8_t(p & ~(kCy | kAc | kZ));
        if (cy) p |= kCy;
        if (ac) p |= kAc;
        if (a == 0) p |= kZ;
        return ok(setReg8(kA, a) && setPsw(p));
    }
    case 0xA0: // no effect
        return Result::Done;
    default: // SEL RBn
        // The bank bits sit in the second byte at the same places as in PSW: D0, D8, F0 and F8
        // give 0x00, 0x08, 0x20 and 0x28.
        return ok(psw(p) && setPsw(uint8_t((p & ~kRbs) | (s & kRbs))));
    }
}

// Bits 4-6 are the bit number and the low three bits the operation for bitOp, where 0 does
// nothing.
Result Emulator::after71() {
    const uint8_t s = bytes_[1], b2 = bytes_[2];
    const unsigned bit = (s >> 4) & 7, k = s & 7;
    uint16_t w;
    auto ok = [](bool b) { return b ? Result::Done : Result::AccessFailed; };
    switch (s & 0x88) {
    case 0x08: // sfr.bit (s & 0x0F = 8: no effect)
        return ok(bitOp(k, uint16_t(0xFF00 + b2), bit, kSpaceSfr, false));
    case 0x80: // [HL].bit (s & 0x0F = 0: no effect)
        return ok(hl(w) && bitOp(k, w, bit, dataSpace(w), false));
    default: { // saddr.bit / PSW.bit; STOP and HALT have no effect here
        if (k == 0) return Result::Done;
        // For operations 2 and 3 the second byte is itself the short direct address: 71 12 xx sets
        // bit 1 at the address that 0x12 stands for. The third byte is fetched but not used, and
        // the PC still moves past it.
        const uint16_t addr = zjq0::saddrOf(k == 2 || k == 3 ? s : b2);
        return ok(bitOp(k, addr, bit, shortSpace(addr), false));
    }
    }
}

} // namespace zjq0emu
