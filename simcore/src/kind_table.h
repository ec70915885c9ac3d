// The instruction kinds by name: one row per kind, in kind order (the row's
// position is the kind number the maps produce and the table is indexed by).
// The decoder's maps, each kind's operand extraction and the instruction
// table's lengths and clocks are all derived from these rows.
//
// Pattern: the opcode bytes in hex, in code order; the last opcode byte may
// add r, 2p or 10n for every value of the bracketed range; lower-case words
// stand for operand bytes; " | " separates further patterns of one kind. An
// empty pattern: no opcode selects the kind.
#pragma once
#include <stdint.h>

namespace zjqsim {

// How a kind takes its operand fields from the opcode byte op and the bytes
// b1, b2, b3 after it.
enum class Extraction : uint8_t {
    // The opcode alone settles the operands, which is not the same as having none: MovAHl ("8B")
    // works on memory, but its address comes from HL and not from the code. The rows with an empty
    // pattern carry None as well, since no bytes ever reach them.
    None,
    // The mask works because the base opcodes of these rows are multiples of 8, so the low three
    // bits are r alone: 61 8B is XchAR with 0x8B & 7 = 3. A new row must keep to that. Ranges
    // written [0,2-7] leave out r = 1 since many of those codes are taken: 61 and 71 begin longer
    // opcodes, and 61 89 is DecwHlByteWord.
    Reg,        // reg = op & 7
    // MovRImm8 is the one row with this form. For the bytes 53 2A, reg is 0x53 & 7 = 3 and imm is
    // 0x2A. Both fields are filled from the same instruction, so the kind needs the opcode byte as
    // well as the byte after it.
    RegImm,     // reg = op & 7, imm = b1
    // The pair number sits in bits 1 and 2 of op, so bit 0 is free to tell two directions apart:
    // 14 (MovwRpAx) and 15 (MovwAxRp) both give (op >> 1) & 3 = 2, the DE pair. The moves and
    // XchwAxRp start at p = 1 because the codes for p = 0 are taken: 10 is AddwSpImm8, while 11
    // and 31 begin longer opcodes.
    Pair,       // reg = (op >> 1) & 3
    // Used by MovwRpImm16 alone. For 36 34 12, reg is (0x36 >> 1) & 3 = 3 and imm is 0x1234, as
    // the pattern puts the low byte first. The odd codes between its opcodes are not part of the
    // row: 33, 35 and 37 are XchwAxRp.
    PairImm16,  // reg = (op >> 1) & 3, imm = b1 b2
    // Here the pair number is in the upper digit, unlike Pair. CallPair runs over 61 CA, DA, EA
    // and FA; the digit C has its two low bits clear, so the mask leaves p itself: 0xEA >> 4 =
    // 0xE, and 0xE & 3 = 2. Taking Pair for this row would read bits 1 and 2, which are the same
    // in all four opcodes.
    PairHi,     // reg = (op >> 4) & 3
    // One byte is taken as it stands, whatever it means to the kind: AddAImm8 ("0C i") has data
    // there, while BrRel8 ("EF d") and the conditional branches have a displacement. The
    // extraction does not mark the difference, so the code that runs the kind has to know which of
    // the two imm is.
    Imm,        // imm = b1
    // The bytes 04 34 12 give imm = 0x1234. Besides the 16-bit arithmetic rows this serves
    // CallAbs16 and BrAbs16, whose target is thus found in imm. Their relative counterparts,
    // CallRel16 and BrRel16, use Addr16 and have their two bytes in addr, so the two sorts of
    // branch must not read the same field.
    Imm16,      // imm = b1 b2
    // Shift count of the 8-bit shifts, held in the upper digit while the lower digit picks the
    // kind: 31 3A is ShrAN with 0x3A >> 4 = 3. The patterns allow 1 to 7, so a count of 0 does not
    // come from these rows, and three bits are enough for the mask.
    ImmOp7,     // imm = (op >> 4) & 7
    // The 16-bit shifts count from 1 to 15 and need all four bits of the upper digit. 31 9E is
    // ShrwAxN with a count of 9; under ImmOp7 the same opcode would give 9 & 7 = 1, so the two
    // extractions cannot be exchanged.
    ImmOpF,     // imm = (op >> 4) & 0xF
    // For CallAbs20 and BrAbs20. The field named bit holds no bit number here but the upper four
    // bits of a 20-bit target: FC 34 12 0F gives imm = 0x1234 and bit = 0xF. The mask drops the
    // upper half of the fourth byte, so that byte cannot push the target beyond 20 bits.
    Imm16Seg,   // imm = b1 b2, bit = b3 & 0xF
    // The byte is kept raw and becomes an address only through the form that uses it. It is an
    // offset in rows written with o and a displacement in rows written with d. For 8D 20, addr is
    // 0x20, which the Saddr form in operands.h turns into 0xFFE20, while a based form such as
    // Hl_Byte adds it to HL.
    Addr,       // addr = b1
    // The bytes 8F 34 12 give addr = 0x1234, without the upper four address bits; the form adds
    // 0xF0000 or the ES base. In the indexed rows it is the base to which B, C or BC is added.
    // CallRel16 and BrRel16 use this too, and there addr is a displacement and no data address.
    Addr16,     // addr = b1 b2
    // The address byte comes first and the data after it: CD 20 55 gives addr = 0x20 and imm =
    // 0x55. Some rows of length 2, such as MovADeByte ("8A d"), also have this extraction; b2 lies
    // past the end of their instruction, so addr is their one operand and imm has no meaning for
    // them.
    AddrImm,    // addr = b1, imm = b2
    // For the two rows that write a special function register, MovSfrImm8 and MovSfrA. The clocks
    // in the row are then not the whole cost: CE FA 06 addresses offset 0xFA, the PSW, and takes 1
    // + 2 = 3 clocks, as many as the PopPsw row states. With any other offset the row's single
    // clock stands.
    AddrImmPsw, // addr = b1, imm = b2, 2 clocks more for the PSW
    // A one-byte address followed by a word, low byte first: C9 20 34 12 gives addr = 0x20 and imm
    // = 0x1234. MovwSaddrImm16 and MovwSfrImm16 use it. It differs from Addr16Imm only in where
    // the split falls among the same three bytes, so a mix-up would still decode but with wrong
    // operands.
    AddrImm16,  // addr = b1, imm = b2 b3
    // Two address bytes, then one data byte: CF 34 12 56 gives addr = 0x1234 and imm = 0x56. The
    // numbering of b1 to b3 starts after the last opcode byte, so a leading 11 changes nothing: 11
    // CF 34 12 56 has the same fields, and one extraction serves both the plain and the ES rows.
    Addr16Imm,  // addr = b1 b2, imm = b3
    // PopPsw has no operand byte; the constant is supplied so that the kind finds its target in
    // addr like others do. 0xFA is an offset in the special function register area, which the Sfr
    // form would make 0xFFF00 + 0xFA = 0xFFFFA.
    Psw,        // addr = 0xFA
    // Used by Sel, whose opcodes are 61 CF, DF, EF and FF. As with PairHi the digit C has its low
    // two bits clear, so 0xDF gives 0xD & 3 = 1. imm is the bank number from 0 to 3, not a ready
    // PSW value, and addr is the same constant as for Psw.
    PswBank,    // addr = 0xFA, imm = (op >> 4) & 3
    // The entry number is split over op: bits 0 and 1 are its upper part and the upper digit its
    // lower part. That is why the row lists four patterns, one for each low digit from 4 to 7. 61
    // A6 gives (6 & 3) * 8 + (0xA & 7) = 16 + 2 = 18; the extremes are 61 84 for 0 and 61 F7 for
    // 31. So addr is a number from 0 to 31 and not a memory address.
    Callt,      // addr = (op & 3) * 8 + ((op >> 4) & 7)
    // The bit number is in the upper digit, whose top bit belongs to the opcode and is masked
    // away: 71 DC is Mov1CyABit with 0xD & 7 = 5. Without the mask the result would be 13. No
    // address is taken, because these rows work on A or on the byte HL points to.
    Bit,        // bit = (op >> 4) & 7
    // The bit number is taken as for Bit, and the byte after the opcode is the offset: 71 34 20 is
    // Mov1CySaddrBit with bit = 3 and addr = 0x20. The short-address and special function register
    // rows share this form; only the kind tells which area the offset belongs to.
    BitAddr,    // bit, addr = b1
    // For setting or clearing a bit at a 16-bit address: 71 58 34 12 is Clr1Addr16Bit with bit = 5
    // and addr = 0x1234. The low digit 0 or 8 selects set or clear and has no part in the
    // operands. The ES rows put 11 in front and take the same fields.
    BitAddr16,  // bit, addr = b1 b2
    // The bit-test branches on an address need three operands, and here imm is the branch
    // displacement, not data: 31 42 20 FC is BtSaddr with bit = 4, addr = 0x20 and imm = 0xFC. For
    // BtSfr the opcode would be C2, and masking the top bit of 0xC gives bit 4 again.
    BitAddrImm, // bit, addr = b1, imm = b2
    // The same branches when the tested bit is in A or in memory at HL. With no address byte in
    // the code, the displacement moves up to b1: 31 73 05 is BtA with bit = 7 and imm = 5. Using
    // BitAddrImm for such a row would take the displacement as an address and the next
    // instruction's first byte as the displacement.
    BitImm,     // bit, imm = b1
};

// clang-format off
//          name, pattern, length, clocks, extraction
#define ZJQSIM_KINDS(ZJQSIM_KIND) \
    ZJQSIM_KIND(MovRImm8, "50+r[0-7] i", 2, 1, RegImm) \
    ZJQSIM_KIND(MovSaddrImm8, "CD o i", 3, 1, AddrImm) \
    ZJQSIM_KIND(MovSfrImm8, "CE o i", 3, 1, AddrImmPsw) \
    ZJQSIM_KIND(MovAddr16Imm8, "CF lo hi i", 4, 1, Addr16Imm) \
    ZJQSIM_KIND(MovAR, "60+r[0,2-7]", 1, 1, Reg) \
    ZJQSIM_KIND(MovRA, "70+r[0,2-7]", 1, 1, Reg) \
    ZJQSIM_KIND(MovASaddr, "8D o", 2, 1, Addr) \
    ZJQSIM_KIND(MovSaddrA, "9D o", 2, 1, AddrImm) \
    ZJQSIM_KIND(MovASfr, "8E o", 2, 1, AddrImm) \
    ZJQSIM_KIND(MovSfrA, "9E o", 2, 1, AddrImmPsw) \
    ZJQSIM_KIND(MovAAddr16, "8F lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovAddr16A, "9F lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(Unused12, "", 1, 1, None) \
    ZJQSIM_KIND(Unused13, "", 1, 1, None) \
    ZJQSIM_KIND(Unused14, "", 1, 1, None) \
    ZJQSIM_KIND(MovEsImm8, "41 i", 2, 1, Imm) \
    ZJQSIM_KIND(Unused16, "", 1, 1, None) \
    ZJQSIM_KIND(Unused17, "", 1, 1, None) \
    ZJQSIM_KIND(Unused18, "", 1, 1, None) \
    ZJQSIM_KIND(Unused19, "", 1, 1, None) \
    ZJQSIM_KIND(Unused20, "", 1, 1, None) \
    ZJQSIM_KIND(MovADe, "89", 1, 1, None) \
    ZJQSIM_KIND(MovDeA, "99", 1, 1, None) \
    ZJQSIM_KIND(MovDeByteImm8, "CA d i", 3, 1, AddrImm) \
    ZJQSIM_KIND(MovADeByte, "8A d", 2, 1, AddrImm) \
    ZJQSIM_KIND(MovDeByteA, "9A d", 2, 1, AddrImm) \
    ZJQSIM_KIND(MovAHl, "8B", 1, 1, None) \
    ZJQSIM_KIND(MovHlA, "9B", 1, 1, None) \
    ZJQSIM_KIND(MovHlByteImm8, "CC d i", 3, 1, AddrImm) \
    ZJQSIM_KIND(MovAHlByte, "8C d", 2, 1, AddrImm) \
    ZJQSIM_KIND(MovHlByteA, "9C d", 2, 1, Addr) \
    ZJQSIM_KIND(MovAHlB, "61 C9", 2, 1, None) \
    ZJQSIM_KIND(MovHlBA, "61 D9", 2, 1, None) \
    ZJQSIM_KIND(MovAHlC, "61 E9", 2, 1, None) \
    ZJQSIM_KIND(MovHlCA, "61 F9", 2, 1, None) \
    ZJQSIM_KIND(MovAddr16BImm8, "19 lo hi i", 4, 1, Addr16Imm) \
    ZJQSIM_KIND(MovAAddr16B, "09 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovAddr16BA, "18 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovAddr16CImm8, "38 lo hi i", 4, 1, Addr16Imm) \
    ZJQSIM_KIND(MovAAddr16C, "29 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovAddr16CA, "28 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovAddr16BcImm8, "39 lo hi i", 4, 1, Addr16Imm) \
    ZJQSIM_KIND(MovAAddr16Bc, "49 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovAddr16BcA, "48 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovSpByteImm8, "C8 d i", 3, 1, AddrImm) \
    ZJQSIM_KIND(MovASpByte, "88 d", 2, 1, Addr) \
    ZJQSIM_KIND(MovSpByteA, "98 d", 2, 1, AddrImm) \
    ZJQSIM_KIND(MovBSaddr, "E8 o", 2, 1, Addr) \
    ZJQSIM_KIND(MovBAddr16, "E9 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovCSaddr, "F8 o", 2, 1, Addr) \
    ZJQSIM_KIND(MovCAddr16, "F9 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovXSaddr, "D8 o", 2, 1, AddrImm) \
    ZJQSIM_KIND(MovXAddr16, "D9 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovEsAddr16Imm8, "11 CF lo hi i", 5, 2, Addr16Imm) \
    ZJQSIM_KIND(MovAEsAddr16, "11 8F lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovEsAddr16A, "11 9F lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovAEsDe, "11 89", 2, 2, None) \
    ZJQSIM_KIND(MovEsDeA, "11 99", 2, 2, None) \
    ZJQSIM_KIND(MovEsDeByteImm8, "11 CA d i", 4, 2, AddrImm) \
    ZJQSIM_KIND(MovAEsDeByte, "11 8A d", 3, 2, AddrImm) \
    ZJQSIM_KIND(MovEsDeByteA, "11 9A d", 3, 2, AddrImm) \
    ZJQSIM_KIND(MovAEsHl, "11 8B", 2, 2, None) \
    ZJQSIM_KIND(MovEsHlA, "11 9B", 2, 2, None) \
    ZJQSIM_KIND(MovEsHlByteImm8, "11 CC d i", 4, 2, AddrImm) \
    ZJQSIM_KIND(MovAEsHlByte, "11 8C d", 3, 2, AddrImm) \
    ZJQSIM_KIND(MovEsHlByteA, "11 9C d", 3, 2, Addr) \
    ZJQSIM_KIND(MovAEsHlB, "11 61 C9", 3, 2, None) \
    ZJQSIM_KIND(MovEsHlBA, "11 61 D9", 3, 2, None) \
    ZJQSIM_KIND(MovAEsHlC, "11 61 E9", 3, 2, None) \
    ZJQSIM_KIND(MovEsHlCA, "11 61 F9", 3, 2, None) \
    ZJQSIM_KIND(MovEsAddr16BImm8, "11 19 lo hi i", 5, 2, Addr16Imm) \
    ZJQSIM_KIND(MovAEsAddr16B, "11 09 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovEsAddr16BA, "11 18 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovEsAddr16CImm8, "11 38 lo hi i", 5, 2, Addr16Imm) \
    ZJQSIM_KIND(MovAEsAddr16C, "11 29 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovEsAddr16CA, "11 28 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovEsAddr16BcImm8, "11 39 lo hi i", 5, 2, Addr16Imm) \
    ZJQSIM_KIND(MovAEsAddr16Bc, "11 49 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovEsAddr16BcA, "11 48 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovBEsAddr16, "11 E9 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovCEsAddr16, "11 F9 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovXEsAddr16, "11 D9 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovEsSaddr, "61 B8 o", 3, 1, Addr) \
    ZJQSIM_KIND(XchAX, "08", 1, 1, None) \
    ZJQSIM_KIND(XchAR, "61 88+r[0,2-7]", 2, 1, Reg) \
    ZJQSIM_KIND(XchASaddr, "61 A8 o", 3, 2, Addr) \
    ZJQSIM_KIND(XchASfr, "61 AB o", 3, 2, AddrImm) \
    ZJQSIM_KIND(XchAAddr16, "61 AA lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(XchADe, "61 AE", 2, 2, None) \
    ZJQSIM_KIND(XchADeByte, "61 AF d", 3, 2, Addr) \
    ZJQSIM_KIND(XchAHl, "61 AC", 2, 2, None) \
    ZJQSIM_KIND(XchAHlByte, "61 AD d", 3, 2, Addr) \
    ZJQSIM_KIND(XchAHlB, "61 B9", 2, 2, None) \
    ZJQSIM_KIND(XchAHlC, "61 A9", 2, 2, None) \
    ZJQSIM_KIND(XchAEsAddr16, "11 61 AA lo hi", 5, 3, Addr16) \
    ZJQSIM_KIND(XchAEsDe, "11 61 AE", 3, 3, None) \
    ZJQSIM_KIND(XchAEsDeByte, "11 61 AF d", 4, 3, Addr) \
    ZJQSIM_KIND(XchAEsHl, "11 61 AC", 3, 3, None) \
    ZJQSIM_KIND(XchAEsHlByte, "11 61 AD d", 4, 3, Addr) \
    ZJQSIM_KIND(XchAEsHlB, "11 61 B9", 3, 3, None) \
    ZJQSIM_KIND(XchAEsHlC, "11 61 A9", 3, 3, None) \
    ZJQSIM_KIND(OnebA, "E1", 1, 1, None) \
    ZJQSIM_KIND(OnebX, "E0", 1, 1, None) \
    ZJQSIM_KIND(OnebB, "E3", 1, 1, None) \
    ZJQSIM_KIND(OnebC, "E2", 1, 1, None) \
    ZJQSIM_KIND(OnebSaddr, "E4 o", 2, 1, Addr) \
    ZJQSIM_KIND(OnebAddr16, "E5 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(OnebEsAddr16, "11 E5 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(ClrbA, "F1", 1, 1, None) \
    ZJQSIM_KIND(ClrbX, "F0", 1, 1, None) \
    ZJQSIM_KIND(ClrbB, "F3", 1, 1, None) \
    ZJQSIM_KIND(ClrbC, "F2", 1, 1, None) \
    ZJQSIM_KIND(ClrbSaddr, "F4 o", 2, 1, Addr) \
    ZJQSIM_KIND(ClrbAddr16, "F5 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(ClrbEsAddr16, "11 F5 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovsHlByteX, "61 CE d", 3, 1, Addr) \
    ZJQSIM_KIND(MovsEsHlByteX, "11 61 CE d", 4, 2, Addr) \
    ZJQSIM_KIND(MovwRpImm16, "30+2p[0-3] lo hi", 3, 1, PairImm16) \
    ZJQSIM_KIND(MovwSaddrImm16, "C9 o lo hi", 4, 1, AddrImm16) \
    ZJQSIM_KIND(MovwSfrImm16, "CB o lo hi", 4, 1, AddrImm16) \
    ZJQSIM_KIND(MovwAxSaddr, "AD o", 2, 1, Addr) \
    ZJQSIM_KIND(MovwSaddrAx, "BD o", 2, 1, Addr) \
    ZJQSIM_KIND(MovwAxSfr, "AE o", 2, 1, AddrImm) \
    ZJQSIM_KIND(MovwSfrAx, "BE o", 2, 1, Addr) \
    ZJQSIM_KIND(MovwAxRp, "11+2p[1-3]", 1, 1, Pair) \
    ZJQSIM_KIND(MovwRpAx, "10+2p[1-3]", 1, 1, Pair) \
    ZJQSIM_KIND(MovwAxAddr16, "AF lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovwAddr16Ax, "BF lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovwAxDe, "A9", 1, 1, None) \
    ZJQSIM_KIND(MovwDeAx, "B9", 1, 1, None) \
    ZJQSIM_KIND(MovwAxDeByte, "AA d", 2, 1, AddrImm) \
    ZJQSIM_KIND(MovwDeByteAx, "BA d", 2, 1, Addr) \
    ZJQSIM_KIND(MovwAxHl, "AB", 1, 1, None) \
    ZJQSIM_KIND(MovwHlAx, "BB", 1, 1, None) \
    ZJQSIM_KIND(MovwAxHlByte, "AC d", 2, 1, AddrImm) \
    ZJQSIM_KIND(MovwHlByteAx, "BC d", 2, 1, Addr) \
    ZJQSIM_KIND(MovwAxAddr16B, "59 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovwAddr16BAx, "58 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovwAxAddr16C, "69 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovwAddr16CAx, "68 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovwAxAddr16Bc, "79 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovwAddr16BcAx, "78 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovwAxSpByte, "A8 d", 2, 1, AddrImm) \
    ZJQSIM_KIND(MovwSpByteAx, "B8 d", 2, 1, AddrImm) \
    ZJQSIM_KIND(MovwBcSaddr, "DA o", 2, 1, Addr) \
    ZJQSIM_KIND(MovwBcAddr16, "DB lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovwDeSaddr, "EA o", 2, 1, Addr) \
    ZJQSIM_KIND(MovwDeAddr16, "EB lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovwHlSaddr, "FA o", 2, 1, Addr) \
    ZJQSIM_KIND(MovwHlAddr16, "FB lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(MovwAxEsAddr16, "11 AF lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovwEsAddr16Ax, "11 BF lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovwAxEsDe, "11 A9", 2, 2, None) \
    ZJQSIM_KIND(MovwEsDeAx, "11 B9", 2, 2, None) \
    ZJQSIM_KIND(MovwAxEsDeByte, "11 AA d", 3, 2, AddrImm) \
    ZJQSIM_KIND(MovwEsDeByteAx, "11 BA d", 3, 2, Addr) \
    ZJQSIM_KIND(MovwAxEsHl, "11 AB", 2, 2, None) \
    ZJQSIM_KIND(MovwEsHlAx, "11 BB", 2, 2, None) \
    ZJQSIM_KIND(MovwAxEsHlByte, "11 AC d", 3, 2, AddrImm) \
    ZJQSIM_KIND(MovwEsHlByteAx, "11 BC d", 3, 2, Addr) \
    ZJQSIM_KIND(MovwAxEsAddr16B, "11 59 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovwEsAddr16BAx, "11 58 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovwAxEsAddr16C, "11 69 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovwEsAddr16CAx, "11 68 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovwAxEsAddr16Bc, "11 79 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovwEsAddr16BcAx, "11 78 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovwBcEsAddr16, "11 DB lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovwDeEsAddr16, "11 EB lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(MovwHlEsAddr16, "11 FB lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(XchwAxRp, "31+2p[1-3]", 1, 1, Pair) \
    ZJQSIM_KIND(OnewAx, "E6", 1, 1, None) \
    ZJQSIM_KIND(OnewBc, "E7", 1, 1, None) \
    ZJQSIM_KIND(ClrwAx, "F6", 1, 1, None) \
    ZJQSIM_KIND(ClrwBc, "F7", 1, 1, None) \
    ZJQSIM_KIND(AddAImm8, "0C i", 2, 1, Imm) \
    ZJQSIM_KIND(AddSaddrImm8, "0A o i", 3, 2, AddrImm) \
    ZJQSIM_KIND(AddAR, "61 08+r[0,2-7]", 2, 1, Reg) \
    ZJQSIM_KIND(AddRA, "61 00+r[0-7]", 2, 1, Reg) \
    ZJQSIM_KIND(AddASaddr, "0B o", 2, 1, Addr) \
    ZJQSIM_KIND(AddAAddr16, "0F lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(AddAHl, "0D", 1, 1, None) \
    ZJQSIM_KIND(AddAHlByte, "0E d", 2, 1, AddrImm) \
    ZJQSIM_KIND(AddAHlB, "61 80", 2, 1, None) \
    ZJQSIM_KIND(AddAHlC, "61 82", 2, 1, None) \
    ZJQSIM_KIND(AddAEsAddr16, "11 0F lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(AddAEsHl, "11 0D", 2, 2, None) \
    ZJQSIM_KIND(AddAEsHlByte, "11 0E d", 3, 2, AddrImm) \
    ZJQSIM_KIND(AddAEsHlB, "11 61 80", 3, 2, None) \
    ZJQSIM_KIND(AddAEsHlC, "11 61 82", 3, 2, None) \
    ZJQSIM_KIND(AddcAImm8, "1C i", 2, 1, Imm) \
    ZJQSIM_KIND(AddcSaddrImm8, "1A o i", 3, 2, AddrImm) \
    ZJQSIM_KIND(AddcAR, "61 18+r[0,2-7]", 2, 1, Reg) \
    ZJQSIM_KIND(AddcRA, "61 10+r[0-7]", 2, 1, Reg) \
    ZJQSIM_KIND(AddcASaddr, "1B o", 2, 1, Addr) \
    ZJQSIM_KIND(AddcAAddr16, "1F lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(AddcAHl, "1D", 1, 1, None) \
    ZJQSIM_KIND(AddcAHlByte, "1E d", 2, 1, AddrImm) \
    ZJQSIM_KIND(AddcAHlB, "61 90", 2, 1, None) \
    ZJQSIM_KIND(AddcAHlC, "61 92", 2, 1, None) \
    ZJQSIM_KIND(AddcAEsAddr16, "11 1F lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(AddcAEsHl, "11 1D", 2, 2, None) \
    ZJQSIM_KIND(AddcAEsHlByte, "11 1E d", 3, 2, AddrImm) \
    ZJQSIM_KIND(AddcAEsHlB, "11 61 90", 3, 2, None) \
    ZJQSIM_KIND(AddcAEsHlC, "11 61 92", 3, 2, None) \
    ZJQSIM_KIND(SubAImm8, "2C i", 2, 1, Imm) \
    ZJQSIM_KIND(SubSaddrImm8, "2A o i", 3, 2, AddrImm) \
    ZJQSIM_KIND(SubAR, "61 28+r[0,2-7]", 2, 1, Reg) \
    ZJQSIM_KIND(SubRA, "61 20+r[0-7]", 2, 1, Reg) \
    ZJQSIM_KIND(SubASaddr, "2B o", 2, 1, Addr) \
    ZJQSIM_KIND(SubAAddr16, "2F lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(SubAHl, "2D", 1, 1, None) \
    ZJQSIM_KIND(SubAHlByte, "2E d", 2, 1, AddrImm) \
    ZJQSIM_KIND(SubAHlB, "61 A0", 2, 1, None) \
    ZJQSIM_KIND(SubAHlC, "61 A2", 2, 1, None) \
    ZJQSIM_KIND(SubAEsAddr16, "11 2F lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(SubAEsHl, "11 2D", 2, 2, None) \
    ZJQSIM_KIND(SubAEsHlByte, "11 2E d", 3, 2, AddrImm) \
    ZJQSIM_KIND(SubAEsHlB, "11 61 A0", 3, 2, None) \
    ZJQSIM_KIND(SubAEsHlC, "11 61 A2", 3, 2, None) \
    ZJQSIM_KIND(SubcAImm8, "3C i", 2, 1, Imm) \
    ZJQSIM_KIND(SubcSaddrImm8, "3A o i", 3, 2, AddrImm) \
    ZJQSIM_KIND(SubcAR, "61 38+r[0,2-7]", 2, 1, Reg) \
    ZJQSIM_KIND(SubcRA, "61 30+r[0-7]", 2, 1, Reg) \
    ZJQSIM_KIND(SubcASaddr, "3B o", 2, 1, Addr) \
    ZJQSIM_KIND(SubcAAddr16, "3F lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(SubcAHl, "3D", 1, 1, None) \
    ZJQSIM_KIND(SubcAHlByte, "3E d", 2, 1, AddrImm) \
    ZJQSIM_KIND(SubcAHlB, "61 B0", 2, 1, None) \
    ZJQSIM_KIND(SubcAHlC, "61 B2", 2, 1, None) \
    ZJQSIM_KIND(SubcAEsAddr16, "11 3F lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(SubcAEsHl, "11 3D", 2, 2, None) \
    ZJQSIM_KIND(SubcAEsHlByte, "11 3E d", 3, 2, AddrImm) \
    ZJQSIM_KIND(SubcAEsHlB, "11 61 B0", 3, 2, None) \
    ZJQSIM_KIND(SubcAEsHlC, "11 61 B2", 3, 2, None) \
    ZJQSIM_KIND(AndAImm8, "5C i", 2, 1, Imm) \
    ZJQSIM_KIND(AndSaddrImm8, "5A o i", 3, 2, AddrImm) \
    ZJQSIM_KIND(AndAR, "61 58+r[0,2-7]", 2, 1, Reg) \
    ZJQSIM_KIND(AndRA, "61 50+r[0-7]", 2, 1, Reg) \
    ZJQSIM_KIND(AndASaddr, "5B o", 2, 1, Addr) \
    ZJQSIM_KIND(AndAAddr16, "5F lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(AndAHl, "5D", 1, 1, None) \
    ZJQSIM_KIND(AndAHlByte, "5E d", 2, 1, AddrImm) \
    ZJQSIM_KIND(AndAHlB, "61 D0", 2, 1, None) \
    ZJQSIM_KIND(AndAHlC, "61 D2", 2, 1, None) \
    ZJQSIM_KIND(AndAEsAddr16, "11 5F lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(AndAEsHl, "11 5D", 2, 2, None) \
    ZJQSIM_KIND(AndAEsHlByte, "11 5E d", 3, 2, AddrImm) \
    ZJQSIM_KIND(AndAEsHlB, "11 61 D0", 3, 2, None) \
    ZJQSIM_KIND(AndAEsHlC, "11 61 D2", 3, 2, None) \
    ZJQSIM_KIND(OrAImm8, "6C i", 2, 1, Imm) \
    ZJQSIM_KIND(OrSaddrImm8, "6A o i", 3, 2, AddrImm) \
    ZJQSIM_KIND(OrAR, "61 68+r[0,2-7]", 2, 1, Reg) \
    ZJQSIM_KIND(OrRA, "61 60+r[0-7]", 2, 1, Reg) \
    ZJQSIM_KIND(OrASaddr, "6B o", 2, 1, Addr) \
    ZJQSIM_KIND(OrAAddr16, "6F lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(OrAHl, "6D", 1, 1, None) \
    ZJQSIM_KIND(OrAHlByte, "6E d", 2, 1, AddrImm) \
    ZJQSIM_KIND(OrAHlB, "61 E0", 2, 1, None) \
    ZJQSIM_KIND(OrAHlC, "61 E2", 2, 1, None) \
    ZJQSIM_KIND(OrAEsAddr16, "11 6F lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(OrAEsHl, "11 6D", 2, 2, None) \
    ZJQSIM_KIND(OrAEsHlByte, "11 6E d", 3, 2, AddrImm) \
    ZJQSIM_KIND(OrAEsHlB, "11 61 E0", 3, 2, None) \
    ZJQSIM_KIND(OrAEsHlC, "11 61 E2", 3, 2, None) \
    ZJQSIM_KIND(XorAImm8, "7C i", 2, 1, Imm) \
    ZJQSIM_KIND(XorSaddrImm8, "7A o i", 3, 2, AddrImm) \
    ZJQSIM_KIND(XorAR, "61 78+r[0,2-7]", 2, 1, Reg) \
    ZJQSIM_KIND(XorRA, "61 70+r[0-7]", 2, 1, Reg) \
    ZJQSIM_KIND(XorASaddr, "7B o", 2, 1, Addr) \
    ZJQSIM_KIND(XorAAddr16, "7F lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(XorAHl, "7D", 1, 1, None) \
    ZJQSIM_KIND(XorAHlByte, "7E d", 2, 1, AddrImm) \
    ZJQSIM_KIND(XorAHlB, "61 F0", 2, 1, None) \
    ZJQSIM_KIND(XorAHlC, "61 F2", 2, 1, None) \
    ZJQSIM_KIND(XorAEsAddr16, "11 7F lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(XorAEsHl, "11 7D", 2, 2, None) \
    ZJQSIM_KIND(XorAEsHlByte, "11 7E d", 3, 2, AddrImm) \
    ZJQSIM_KIND(XorAEsHlB, "11 61 F0", 3, 2, None) \
    ZJQSIM_KIND(XorAEsHlC, "11 61 F2", 3, 2, None) \
    ZJQSIM_KIND(CmpAImm8, "4C i", 2, 1, Imm) \
    ZJQSIM_KIND(CmpSaddrImm8, "4A o i", 3, 1, AddrImm) \
    ZJQSIM_KIND(CmpAR, "61 48+r[0,2-7]", 2, 1, Reg) \
    ZJQSIM_KIND(CmpRA, "61 40+r[0-7]", 2, 1, Reg) \
    ZJQSIM_KIND(CmpASaddr, "4B o", 2, 1, Addr) \
    ZJQSIM_KIND(CmpAAddr16, "4F lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(CmpAHl, "4D", 1, 1, None) \
    ZJQSIM_KIND(CmpAHlByte, "4E d", 2, 1, AddrImm) \
    ZJQSIM_KIND(CmpAHlB, "61 C0", 2, 1, None) \
    ZJQSIM_KIND(CmpAHlC, "61 C2", 2, 1, None) \
    ZJQSIM_KIND(CmpAddr16Imm8, "40 lo hi i", 4, 1, Addr16Imm) \
    ZJQSIM_KIND(CmpAEsAddr16, "11 4F lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(CmpAEsHl, "11 4D", 2, 2, None) \
    ZJQSIM_KIND(CmpAEsHlByte, "11 4E d", 3, 2, AddrImm) \
    ZJQSIM_KIND(CmpAEsHlB, "11 61 C0", 3, 2, None) \
    ZJQSIM_KIND(CmpAEsHlC, "11 61 C2", 3, 2, None) \
    ZJQSIM_KIND(CmpEsAddr16Imm8, "11 40 lo hi i", 5, 2, Addr16Imm) \
    ZJQSIM_KIND(Cmp0A, "D1", 1, 1, None) \
    ZJQSIM_KIND(Cmp0X, "D0", 1, 1, None) \
    ZJQSIM_KIND(Cmp0B, "D3", 1, 1, None) \
    ZJQSIM_KIND(Cmp0C, "D2", 1, 1, None) \
    ZJQSIM_KIND(Cmp0Saddr, "D4 o", 2, 1, Addr) \
    ZJQSIM_KIND(Cmp0Addr16, "D5 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(Cmp0EsAddr16, "11 D5 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(CompareXWithHlByte, "61 DE d", 3, 1, Addr) \
    ZJQSIM_KIND(CompareXWithEsHlByte, "11 61 DE d", 4, 2, Addr) \
    ZJQSIM_KIND(AddwAxImm16, "04 lo hi", 3, 1, Imm16) \
    ZJQSIM_KIND(AddwAxAx, "01", 1, 1, None) \
    ZJQSIM_KIND(AddwAxBc, "03", 1, 1, None) \
    ZJQSIM_KIND(AddwAxDe, "05", 1, 1, None) \
    ZJQSIM_KIND(AddwAxHl, "07", 1, 1, None) \
    ZJQSIM_KIND(AddwAxSaddr, "06 o", 2, 1, Addr) \
    ZJQSIM_KIND(AddwAxAddr16, "02 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(AddwAxEsAddr16, "11 02 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(AddwSpImm8, "10 i", 2, 1, Imm) \
    ZJQSIM_KIND(AddwAxHlByte, "61 09 d", 3, 1, Addr) \
    ZJQSIM_KIND(AddwAxEsHlByte, "11 61 09 d", 4, 2, Addr) \
    ZJQSIM_KIND(SubwAxImm16, "24 lo hi", 3, 1, Imm16) \
    ZJQSIM_KIND(SubwAxBc, "23", 1, 1, None) \
    ZJQSIM_KIND(SubwAxDe, "25", 1, 1, None) \
    ZJQSIM_KIND(SubwAxHl, "27", 1, 1, None) \
    ZJQSIM_KIND(SubwAxSaddr, "26 o", 2, 1, Addr) \
    ZJQSIM_KIND(SubwAxAddr16, "22 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(SubwAxEsAddr16, "11 22 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(SubwSpImm8, "20 i", 2, 1, Imm) \
    ZJQSIM_KIND(SubwAxHlByte, "61 29 d", 3, 1, Addr) \
    ZJQSIM_KIND(SubwAxEsHlByte, "11 61 29 d", 4, 2, Addr) \
    ZJQSIM_KIND(CmpwAxImm16, "44 lo hi", 3, 1, Imm16) \
    ZJQSIM_KIND(CmpwAxBc, "43", 1, 1, None) \
    ZJQSIM_KIND(CmpwAxDe, "45", 1, 1, None) \
    ZJQSIM_KIND(CmpwAxHl, "47", 1, 1, None) \
    ZJQSIM_KIND(CmpwAxSaddr, "46 o", 2, 1, Addr) \
    ZJQSIM_KIND(CmpwAxAddr16, "42 lo hi", 3, 1, Addr16) \
    ZJQSIM_KIND(CmpwAxEsAddr16, "11 42 lo hi", 4, 2, Addr16) \
    ZJQSIM_KIND(CmpwAxHlByte, "61 49 d", 3, 1, Addr) \
    ZJQSIM_KIND(CmpwAxEsHlByte, "11 61 49 d", 4, 2, Addr) \
    ZJQSIM_KIND(Mulu, "D6", 1, 1, None) \
    ZJQSIM_KIND(IncR, "80+r[0-7]", 1, 1, Reg) \
    ZJQSIM_KIND(IncSaddr, "A4 o", 2, 2, AddrImm) \
    ZJQSIM_KIND(IncAddr16, "A0 lo hi", 3, 2, Addr16) \
    ZJQSIM_KIND(IncEsAddr16, "11 A0 lo hi", 4, 3, Addr16) \
    ZJQSIM_KIND(IncHlByte, "61 59 d", 3, 2, Addr) \
    ZJQSIM_KIND(IncEsHlByte, "11 61 59 d", 4, 3, Addr) \
    ZJQSIM_KIND(DecR, "90+r[0-7]", 1, 1, Reg) \
    ZJQSIM_KIND(DecSaddr, "B4 o", 2, 2, Addr) \
    ZJQSIM_KIND(DecAddr16, "B0 lo hi", 3, 2, Addr16) \
    ZJQSIM_KIND(DecEsAddr16, "11 B0 lo hi", 4, 3, Addr16) \
    ZJQSIM_KIND(DecHlByte, "61 69 d", 3, 2, Addr) \
    ZJQSIM_KIND(DecEsHlByte, "11 61 69 d", 4, 3, Addr) \
    ZJQSIM_KIND(IncwRp, "A1+2p[0-3]", 1, 1, Pair) \
    ZJQSIM_KIND(IncwSaddrWord, "A6 o", 2, 2, Addr) \
    ZJQSIM_KIND(IncwAddr16Word, "A2 lo hi", 3, 2, Addr16) \
    ZJQSIM_KIND(IncwEsAddr16Word, "11 A2 lo hi", 4, 3, Addr16) \
    ZJQSIM_KIND(IncwHlByteWord, "61 79 d", 3, 2, Addr) \
    ZJQSIM_KIND(IncwEsHlByteWord, "11 61 79 d", 4, 3, Addr) \
    ZJQSIM_KIND(DecwRp, "B1+2p[0-3]", 1, 1, Pair) \
    ZJQSIM_KIND(DecwSaddrWord, "B6 o", 2, 2, Addr) \
    ZJQSIM_KIND(DecwAddr16Word, "B2 lo hi", 3, 2, Addr16) \
    ZJQSIM_KIND(DecwEsAddr16Word, "11 B2 lo hi", 4, 3, Addr16) \
    ZJQSIM_KIND(DecwHlByteWord, "61 89 d", 3, 2, Addr) \
    ZJQSIM_KIND(DecwEsHlByteWord, "11 61 89 d", 4, 3, Addr) \
    ZJQSIM_KIND(ShrAN, "31 0A+10n[1-7]", 2, 1, ImmOp7) \
    ZJQSIM_KIND(ShrwAxN, "31 0E+10n[1-15]", 2, 1, ImmOpF) \
    ZJQSIM_KIND(ShlAN, "31 09+10n[1-7]", 2, 1, ImmOp7) \
    ZJQSIM_KIND(ShlBN, "31 08+10n[1-7]", 2, 1, ImmOp7) \
    ZJQSIM_KIND(ShlCN, "31 07+10n[1-7]", 2, 1, ImmOp7) \
    ZJQSIM_KIND(ShlwAxN, "31 0D+10n[1-15]", 2, 1, ImmOpF) \
    ZJQSIM_KIND(ShlwBcN, "31 0C+10n[1-15]", 2, 1, ImmOpF) \
    ZJQSIM_KIND(SarAN, "31 0B+10n[1-7]", 2, 1, ImmOp7) \
    ZJQSIM_KIND(SarwAxN, "31 0F+10n[1-15]", 2, 1, ImmOpF) \
    ZJQSIM_KIND(RorA1, "61 DB", 2, 1, None) \
    ZJQSIM_KIND(RolA1, "61 EB", 2, 1, None) \
    ZJQSIM_KIND(RorcA1, "61 FB", 2, 1, None) \
    ZJQSIM_KIND(RolcA1, "61 DC", 2, 1, None) \
    ZJQSIM_KIND(RolwcAx1, "61 EE", 2, 1, None) \
    ZJQSIM_KIND(RolwcBc1, "61 FE", 2, 1, None) \
    ZJQSIM_KIND(Mov1CySaddrBit, "71 04+10n[0-7] o", 3, 1, BitAddr) \
    ZJQSIM_KIND(Mov1CySfrBit, "71 0C+10n[0-7] o", 3, 1, BitAddr) \
    ZJQSIM_KIND(Mov1CyABit, "71 8C+10n[0-7]", 2, 1, Bit) \
    ZJQSIM_KIND(Unused378, "", 1, 1, None) \
    ZJQSIM_KIND(Mov1CyHlBit, "71 84+10n[0-7]", 2, 1, Bit) \
    ZJQSIM_KIND(Mov1SaddrBitCy, "71 01+10n[0-7] o", 3, 2, BitAddr) \
    ZJQSIM_KIND(Mov1SfrBitCy, "71 09+10n[0-7] o", 3, 2, BitAddr) \
    ZJQSIM_KIND(Mov1ABitCy, "71 89+10n[0-7]", 2, 1, Bit) \
    ZJQSIM_KIND(Unused383, "", 1, 1, None) \
    ZJQSIM_KIND(Mov1HlBitCy, "71 81+10n[0-7]", 2, 2, Bit) \
    ZJQSIM_KIND(Mov1CyEsHlBit, "11 71 84+10n[0-7]", 3, 2, Bit) \
    ZJQSIM_KIND(Mov1EsHlBitCy, "11 71 81+10n[0-7]", 3, 3, Bit) \
    ZJQSIM_KIND(And1CySaddrBit, "71 05+10n[0-7] o", 3, 1, BitAddr) \
    ZJQSIM_KIND(And1CySfrBit, "71 0D+10n[0-7] o", 3, 1, BitAddr) \
    ZJQSIM_KIND(And1CyABit, "71 8D+10n[0-7]", 2, 1, Bit) \
    ZJQSIM_KIND(Unused390, "", 1, 1, None) \
    ZJQSIM_KIND(And1CyHlBit, "71 85+10n[0-7]", 2, 1, Bit) \
    ZJQSIM_KIND(And1CyEsHlBit, "11 71 85+10n[0-7]", 3, 2, Bit) \
    ZJQSIM_KIND(Or1CySaddrBit, "71 06+10n[0-7] o", 3, 1, BitAddr) \
    ZJQSIM_KIND(Or1CySfrBit, "71 0E+10n[0-7] o", 3, 1, BitAddr) \
    ZJQSIM_KIND(Or1CyABit, "71 8E+10n[0-7]", 2, 1, Bit) \
    ZJQSIM_KIND(Unused396, "", 1, 1, None) \
    ZJQSIM_KIND(Or1CyHlBit, "71 86+10n[0-7]", 2, 1, Bit) \
    ZJQSIM_KIND(Or1CyEsHlBit, "11 71 86+10n[0-7]", 3, 2, Bit) \
    ZJQSIM_KIND(Xor1CySaddrBit, "71 07+10n[0-7] o", 3, 1, BitAddr) \
    ZJQSIM_KIND(Xor1CySfrBit, "71 0F+10n[0-7] o", 3, 1, BitAddr) \
    ZJQSIM_KIND(Xor1CyABit, "71 8F+10n[0-7]", 2, 1, Bit) \
    ZJQSIM_KIND(Unused402, "", 1, 1, None) \
    ZJQSIM_KIND(Xor1CyHlBit, "71 87+10n[0-7]", 2, 1, Bit) \
    ZJQSIM_KIND(Xor1CyEsHlBit, "11 71 87+10n[0-7]", 3, 2, Bit) \
    ZJQSIM_KIND(Set1SaddrBit, "71 02+10n[0-7] o", 3, 2, BitAddr) \
    ZJQSIM_KIND(Set1SfrBit, "71 0A+10n[0-7] o", 3, 2, BitAddr) \
    ZJQSIM_KIND(Set1ABit, "71 8A+10n[0-7]", 2, 1, Bit) \
    ZJQSIM_KIND(Set1Addr16Bit, "71 00+10n[0-7] lo hi", 4, 2, BitAddr16) \
    ZJQSIM_KIND(Unused409, "", 1, 1, None) \
    ZJQSIM_KIND(Set1HlBit, "71 82+10n[0-7]", 2, 2, Bit) \
    ZJQSIM_KIND(Set1EsAddr16Bit, "11 71 00+10n[0-7] lo hi", 5, 3, BitAddr16) \
    ZJQSIM_KIND(Set1EsHlBit, "11 71 82+10n[0-7]", 3, 3, Bit) \
    ZJQSIM_KIND(Set1Cy, "71 80", 2, 1, BitAddr) \
    ZJQSIM_KIND(Clr1SaddrBit, "71 03+10n[0-7] o", 3, 2, BitAddr) \
    ZJQSIM_KIND(Clr1SfrBit, "71 0B+10n[0-7] o", 3, 2, BitAddr) \
    ZJQSIM_KIND(Clr1ABit, "71 8B+10n[0-7]", 2, 1, Bit) \
    ZJQSIM_KIND(Clr1Addr16Bit, "71 08+10n[0-7] lo hi", 4, 2, BitAddr16) \
    ZJQSIM_KIND(Unused418, "", 1, 1, None) \
    ZJQSIM_KIND(Clr1HlBit, "71 83+10n[0-7]", 2, 2, Bit) \
    ZJQSIM_KIND(Clr1EsAddr16Bit, "11 71 08+10n[0-7] lo hi", 5, 3, BitAddr16) \
    ZJQSIM_KIND(Clr1EsHlBit, "11 71 83+10n[0-7]", 3, 3, Bit) \
    ZJQSIM_KIND(Clr1Cy, "71 88", 2, 1, None) \
    ZJQSIM_KIND(Not1Cy, "71 C0", 2, 1, None) \
    ZJQSIM_KIND(CallAbs16, "FD lo hi", 3, 3, Imm16) \
    ZJQSIM_KIND(CallRel16, "FE lo hi", 3, 3, Addr16) \
    ZJQSIM_KIND(CallAbs20, "FC lo hi seg", 4, 3, Imm16Seg) \
    ZJQSIM_KIND(CallPair, "61 CA+10n[0-3]", 2, 3, PairHi) \
    ZJQSIM_KIND(Callt, "61 84+10n[0-7] | 61 85+10n[0-7] | 61 86+10n[0-7] | 61 87+10n[0-7]", 2, 2, Callt) \
    ZJQSIM_KIND(Brk, "61 CC", 2, 2, None) \
    ZJQSIM_KIND(Ret, "D7", 1, 6, None) \
    ZJQSIM_KIND(Reti, "61 FC", 2, 6, None) \
    ZJQSIM_KIND(Retb, "61 EC", 2, 6, None) \
    ZJQSIM_KIND(PushPsw, "61 DD", 2, 1, None) \
    ZJQSIM_KIND(PushPair, "C1+2p[0-3]", 1, 1, Pair) \
    ZJQSIM_KIND(PopPsw, "61 CD", 2, 3, Psw) \
    ZJQSIM_KIND(PopPair, "C0+2p[0-3]", 1, 1, Pair) \
    ZJQSIM_KIND(BrAbs16, "ED lo hi", 3, 3, Imm16) \
    ZJQSIM_KIND(BrRel8, "EF d", 2, 3, Imm) \
    ZJQSIM_KIND(BrRel16, "EE lo hi", 3, 3, Addr16) \
    ZJQSIM_KIND(BrAbs20, "EC lo hi seg", 4, 3, Imm16Seg) \
    ZJQSIM_KIND(BrAx, "61 CB", 2, 3, None) \
    ZJQSIM_KIND(Bc, "DC d", 2, 2, Imm) \
    ZJQSIM_KIND(Bnc, "DE d", 2, 2, Imm) \
    ZJQSIM_KIND(BranchIfNeitherCarryNorZero, "61 C3 d", 3, 2, Imm) \
    ZJQSIM_KIND(BranchIfCarryOrZero, "61 D3 d", 3, 2, Imm) \
    ZJQSIM_KIND(Bz, "DD d", 2, 2, Imm) \
    ZJQSIM_KIND(Bnz, "DF d", 2, 2, Imm) \
    ZJQSIM_KIND(BtSaddr, "31 02+10n[0-7] o d", 4, 3, BitAddrImm) \
    ZJQSIM_KIND(BtSfr, "31 82+10n[0-7] o d", 4, 3, BitAddrImm) \
    ZJQSIM_KIND(BtA, "31 03+10n[0-7] d", 3, 3, BitImm) \
    ZJQSIM_KIND(Unused451, "", 1, 1, None) \
    ZJQSIM_KIND(BtHl, "31 83+10n[0-7] d", 3, 3, BitImm) \
    ZJQSIM_KIND(BtEsHl, "11 31 83+10n[0-7] d", 4, 4, BitImm) \
    ZJQSIM_KIND(BfSaddr, "31 04+10n[0-7] o d", 4, 3, BitAddrImm) \
    ZJQSIM_KIND(BfSfr, "31 84+10n[0-7] o d", 4, 3, BitAddrImm) \
    ZJQSIM_KIND(BfA, "31 05+10n[0-7] d", 3, 3, BitImm) \
    ZJQSIM_KIND(Unused457, "", 1, 1, None) \
    ZJQSIM_KIND(BfHl, "31 85+10n[0-7] d", 3, 3, BitImm) \
    ZJQSIM_KIND(BfEsHl, "11 31 85+10n[0-7] d", 4, 4, BitImm) \
    ZJQSIM_KIND(BtclrSaddr, "31 00+10n[0-7] o d", 4, 3, BitAddrImm) \
    ZJQSIM_KIND(BtclrSfr, "31 80+10n[0-7] o d", 4, 3, BitAddrImm) \
    ZJQSIM_KIND(BtclrA, "31 01+10n[0-7] d", 3, 3, BitImm) \
    ZJQSIM_KIND(Unused463, "", 1, 1, None) \
    ZJQSIM_KIND(BtclrHl, "31 81+10n[0-7] d", 3, 3, BitImm) \
    ZJQSIM_KIND(BtclrEsHl, "11 31 81+10n[0-7] d", 4, 4, BitImm) \
    ZJQSIM_KIND(SkipIfCarry, "61 C8", 2, 1, None) \
    ZJQSIM_KIND(SkipIfNoCarry, "61 D8", 2, 1, None) \
    ZJQSIM_KIND(SkipIfZero, "61 E8", 2, 1, None) \
    ZJQSIM_KIND(SkipIfNotZero, "61 F8", 2, 1, None) \
    ZJQSIM_KIND(SkipIfNeitherCarryNorZero, "61 E3", 2, 1, None) \
    ZJQSIM_KIND(SkipIfCarryOrZero, "61 F3", 2, 1, None) \
    ZJQSIM_KIND(Sel, "61 CF+10n[0-3]", 2, 1, PswBank) \
    ZJQSIM_KIND(Nop, "00", 1, 1, None) \
    ZJQSIM_KIND(Unused474, "", 1, 1, None) \
    ZJQSIM_KIND(Unused475, "", 1, 1, None) \
    ZJQSIM_KIND(Halt, "61 ED", 2, 3, None) \
    ZJQSIM_KIND(Stop, "61 FD", 2, 3, None) \
    ZJQSIM_KIND(Undefined, "", 1, 1, None)

// clang-format on

enum Kind_Name : uint16_t {
// ZJQSIM_KINDS calls the macro it is given once for each row. This one uses the name and drops the
// other four arguments, pasting k in front, so the third row becomes kMovSfrImm8 with the value 2.
#define ZJQSIM_KIND_NAME(name, pattern, length, clocks, extraction) k##name,
    // No enumerator has an explicit value, so each gets its row's position, and kKindCount, coming
    // after the last row, equals the number of rows. The Unused rows are there to hold numbers:
    // without Unused12 every later kind would move down by one. To retire a kind, leave a row in
    // its place. The values pass 255, hence the 16-bit base type.
    ZJQSIM_KINDS(ZJQSIM_KIND_NAME)
#undef ZJQSIM_KIND_NAME
        kKindCount
};

// What is kept of a row at run time. The name is not stored; a kind is known by its index in
// kKindRows alone. The members stand in the order in which ZJQSIM_KIND_ROW lists its values, so
// they cannot be reordered without changing that macro too.
struct Kind_Row {
    // Points to a string literal, so it needs no freeing and lives as long as the program. A kind
    // without an opcode has an empty string and not a null pointer; test the first character. One
    // pattern can cover many opcodes: "31 0A+10n[1-7]" stands for 31 1A, 31 2A and so on to 31 7A,
    // the step being hexadecimal.
    const char* pattern;
    // Counts the whole instruction, prefix and operand bytes included, and so equals the number of
    // items in one pattern: "11 61 CE d" has length 4. Change the two together. Rows with an empty
    // pattern have 1, not 0, so stepping by the length still moves forward on them.
    uint8_t length;
    // Base cost of the kind. A form that goes through ES costs one clock more than its plain one,
    // as with XchAHl at 2 and XchAEsHl at 3. A cost that depends on the operand cannot be
    // expressed here; the extra for the PSW is tied to AddrImmPsw instead.
    uint8_t clocks;
    // Has to fit the operand words of the pattern, in their order: "o lo hi" calls for AddrImm16
    // and "lo hi i" for Addr16Imm. It also has to fit the digit of the opcode that carries r, p or
    // n.
    Extraction extraction;
};

// Built from the same list as Kind_Name, so names and rows cannot get out of step:
// kKindRows[kAddAImm8] is {"0C i", 2, 1, Extraction::Imm}. Valid indexes end at kUndefined;
// kKindCount is one past the end. Being inline constexpr, it is one object for the whole program
// and can also be read while compiling.
inline constexpr Kind_Row kKindRows[kKindCount] = {
#define ZJQSIM_KIND_ROW(name, pattern, length, clocks, extraction)                                 \
    {pattern, length, clocks, Extraction::extraction},
    ZJQSIM_KINDS(ZJQSIM_KIND_ROW)
#undef ZJQSIM_KIND_ROW
};

// The numbers are fixed: the first kind of every family, and the last.
static_assert(kMovRImm8 == 0 && kMovwRpImm16 == 117 && kAddAImm8 == 174 && kAndAImm8 == 234);
// These are the first numbers of ranges that kinds.h gives to its install functions. A row added
// or removed earlier in the list stops the build here: dropping Unused378 would leave
// kMov1CySaddrBit at 375 but turn kCallAbs16 into 423. Two rows swapped inside a family would
// still pass.
static_assert(kCmp0A == 296 && kIncR == 336 && kMov1CySaddrBit == 375 && kCallAbs16 == 424);
// The last two conditions together keep Undefined as the final row, since the count must be
// exactly one more than its number. A new kind can therefore take over an Unused row but cannot be
// appended at the end without changing these numbers.
static_assert(kBrAbs16 == 437 && kSel == 472 && kUndefined == 478 && kKindCount == 479);

} // namespace zjqsim
