// Decoding tables: every first byte and every second byte of the prefixed
// forms, defined or undefined, and the lengths they give.
#include "zjq0_isa.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace zjq0;

namespace {

// Length of the instruction per byte: 1-4, U undefined, P prefix.
const char* const kFirstByte[16] = {
    "113331U132222221", "33333U3U32222221", "1111111132222221", "1P11111132222221",
    "1111111132222221", "1111111132222221", "1P11111132222221", "1P11111132222221",
    "1212111132223231", "1212111132333231", "2222222232113221", "1111111132113221",
    "1111111131313131", "1111111131313121", "1111111131313141", "2121212131213141",
};
// The high nibble picks the string and the low nibble the character. Lengths include the prefix:
// 0x31 0x81 is row 8, column 1, '4', for prefix, second byte, address and displacement.
const char* const kAfter31[16] = {
    "U4U4U444UU22U333", "U4U4U444UU22U333", "U4U4U444UU22U333", "U4U4U444UU22U333",
    "U4U4U444UU22U333", "U4U4U444UU22U333", "U4U4U444UU22U333", "U4U4U444UU22U333",
    "2424U3332U22UUUU", "24U4U3332UUUUUUU", "U4U4U333UUUUUUUU", "U4U4U333UUUUUUUU",
    "U4U4U333UUUUUUUU", "U4U4U333UUUUUUUU", "U4U4U333UUUUUUUU", "U4U4U333UUUUUUUU",
};
// Undefined second bytes are 0x88, 0x91 to 0x98, and columns 0 to 8 of rows A, B, C and E: 1 + 8 +
// 4 * 9 = 45.
const char* const kAfter61[16] = {
    "2222222222222222", "2222222222222222", "2222222222222222", "2222222222222222",
    "2222222222222222", "2222222222222222", "2222222222222222", "2222222222222222",
    "22222222U2222222", "2UUUUUUUU2222222", "UUUUUUUUU2222222", "UUUUUUUUU2222222",
    "UUUUUUUUU2222222", "2222222222222222", "UUUUUUUUU2222222", "2222222222222222",
};
// Rows 0 and 1 hold 3 undefined entries each, rows 2 to 7 hold 4 and rows 8 to F hold 9: 6 + 24 +
// 72 = 102.
const char* const kAfter71[16] = {
    "23UU3333U3333333", "23UU3333U3333333", "U3UU3333U3333333", "U3UU3333U3333333",
    "U3UU3333U3333333", "U3UU3333U3333333", "U3UU3333U3333333", "U3UU3333U3333333",
    "U2222222UUUUUUUU", "U2222222UUUUUUUU", "U2222222UUUUUUUU", "U2222222UUUUUUUU",
    "U2222222UUUUUUUU", "U2222222UUUUUUUU", "U2222222UUUUUUUU", "U2222222UUUUUUUU",
};

// For 0xEE the row is 14 and the column 14, which gives '4' in the first-byte table.
char expected(const char* const* table, unsigned b) {
    return table[b >> 4][b & 15];
}

// Checks one byte sequence against the expected character; returns 1 when undefined.
int check(const uint8_t* code, char want, const char* what) {
    // Both table loops share this helper, so the trace adds the table's name and the two bytes to
    // a failure message.
    SCOPED_TRACE(testing::Message()
                 << what << " " << std::hex << unsigned(code[0]) << " " << unsigned(code[1]));
    const unsigned form = decode(code);
    if (want == 'U') {
        EXPECT_EQ(form, 0u);
        return 1;
    }
    EXPECT_NE(form, 0u);
    // EXPECT_NE lets the test run on, so this guard keeps the length check away from entry 0,
    // which stands for no instruction.
    if (form) {
        EXPECT_EQ(kForms[form].length, want - '0');
    }
    return 0;
}

} // namespace

TEST(IsaTables, EveryFirstByte) {
    int undefined = 0;
    for (unsigned b = 0; b < 256; ++b) {
        const char want = expected(kFirstByte, b);
        // The filler 0x20 avoids 0x1E and 0x1C, operand bytes that switch some opcodes to their
        // PSW or SP forms.
        const uint8_t code[4] = {uint8_t(b), 0x20, 0x20, 0x20};
        if (want == 'P') {
            // A prefix has no length of its own, so only its row is checked: it must lead to a
            // further table. The ASSERT stops the test before a null row is read.
            const DecodeRow* r = decodeRow(0, uint8_t(b));
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->kind, kDrTable);
            continue;
        }
        // The flag must be set for an undefined first byte and stay clear for a defined one, so it
        // is compared for both outcomes.
        bool first_undefined = false;
        decode(code, &first_undefined);
        EXPECT_EQ(first_undefined, want == 'U') << std::hex << b;
        undefined += check(code, want, "first");
    }
    // The three are 0x06, 0x15 and 0x17.
    EXPECT_EQ(undefined, 3);
}

TEST(IsaTables, EverySecondByteOfThePrefixes) {
    struct Prefix {
        uint8_t byte;
        const char* const* table;
        int undefined;
    };
    // The counts repeat what the tables hold, so an entry changed between defined and undefined
    // has to be changed here as well.
    for (const Prefix& p :
         {Prefix{0x31, kAfter31, 129}, Prefix{0x61, kAfter61, 45}, Prefix{0x71, kAfter71, 102}}) {
        int undefined = 0;
        for (unsigned b = 0; b < 256; ++b) {
            const uint8_t code[4] = {p.byte, uint8_t(b), 0x20, 0x20};
            undefined += check(code, expected(p.table, b), "prefix");
        }
        EXPECT_EQ(undefined, p.undefined) << std::hex << unsigned(p.byte);
    }
}

// Neighbouring cases differ in one byte to show where a special form takes over: 0x3B 0x1E gives
// form 178, while 0x3B 0x1F falls back to the general form 175. Bytes left out of a case are zero.
TEST(IsaTables, PswAndSpForms) {
    struct Case {
        uint8_t code[4];
        unsigned form;
    } cases[] = {
        {{0x11, 0x1E, 0x12}, 12},  {{0x11, 0x1F, 0x12}, 2},   {{0xF0, 0x1E}, 13},
        {{0xF0, 0x1F}, 6},         {{0xF2, 0x1E}, 14},        {{0xEE, 0x1C}, 192},
        {{0xEE, 0x1E}, 35},        {{0x89, 0x1C}, 194},       {{0x99, 0x1C}, 193},
        {{0x99, 0x1E}, 38},        {{0x7A, 0x1E}, 222},       {{0x7A, 0x20}, 170},
        {{0x6A, 0x1E}, 173},       {{0x7B, 0x1E}, 223},       {{0x3B, 0x1E}, 178},
        {{0x3B, 0x1F}, 175},       {{0xEC, 0x1E, 0x05}, 205}, {{0xEC, 0x20, 0x05}, 202},
        {{0x31, 0x81, 0x20}, 212}, {{0x31, 0x31, 0x1E}, 215}, {{0x31, 0x73, 0x1E}, 210},
        {{0x31, 0x73, 0x1D}, 207}, {{0x71, 0x11, 0x1E}, 153}, {{0x71, 0x64, 0x1E}, 148},
        {{0x71, 0x64, 0x20}, 145}, {{0x71, 0x75, 0x1E}, 158}, {{0x71, 0x06, 0x1E}, 163},
        {{0x71, 0x07, 0x20}, 165}, {{0x61, 0xD8}, 220},       {{0x61, 0xD1}, 220},
        {{0x61, 0xD9}, 152},       {{0x61, 0xF0}, 220},       {{0x61, 0x01}, 49},
        {{0x61, 0x09}, 48},        {{0xA1, 0x12}, 1},         {{0xC3}, 185},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.code), c.form)
            << std::hex << unsigned(c.code[0]) << " " << unsigned(c.code[1]);
}

// Every form's template decodes back to the form, except those whose
// template bytes are claimed by an earlier, more specific row.
TEST(IsaTables, EveryTemplateDecodesToItsForm) {
    // Starts at 1 because decode returns 0 for undefined bytes.
    for (unsigned n = 1; n < kFormCount; ++n) {
        const IsaForm& f = kForms[n];
        // These limits must hold before the copy below, which writes f.length bytes into a
        // four-byte array.
        ASSERT_GE(f.length, 1) << n;
        ASSERT_LE(f.length, 4) << n;
        ASSERT_NE(f.mnemonic, 0) << n;
        uint8_t code[4] = {};
        for (int i = 0; i < f.length; ++i)
            code[i] = f.opcode[i];
        // Fill operand bytes that the template leaves 0 with an ordinary short address.
        for (int i = 0; i < 2; ++i)
            if (f.enc[i] == kOkSaddr || f.enc[i] == kOkSaddrp) code[f.pos[i]] = 0x20;
        // A bit operand has its address one byte after pos, so the fill goes to pos + 1 and the
        // byte at pos keeps its template value.
        for (int i = 0; i < 2; ++i)
            if (f.enc[i] == kOkSaddrBit) code[f.pos[i] + 1] = 0x20;
        const unsigned got = decode(code);
        // Register code 1 (A) of forms 4, 5 and 25 opens the prefix tables; code 0 is X.
        EXPECT_EQ(got, n) << "form " << n;
    }
}

TEST(IsaTables, MnemonicTable) {
    EXPECT_STREQ(kMnemonics[kMnBtclr].text, "BTCLR");
    // Entry 0 is skipped, as a mnemonic of 0 marks a form without one.
    for (int i = 1; i < kMnemonicCount; ++i) {
        const IsaMnemonic& m = kMnemonics[i];
        EXPECT_EQ(std::strlen(m.text), m.length) << i;
        if (m.cls == kMcOperands) {
            // The meaning of code depends on the class: here it repeats the entry's own index.
            EXPECT_EQ(m.code, i) << i;
        } else if (m.cls == kMcPlain) {
            // For a plain mnemonic code is a form number instead, and that form must name this
            // mnemonic in return.
            EXPECT_EQ(kForms[m.code].mnemonic, i) << i;
        }
    }
}
