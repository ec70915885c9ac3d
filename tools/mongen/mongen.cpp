// Writes the debug monitor templates as a C++ source: 1024 bytes of each
// template followed by its 24-entry table (little-endian words). The code
// bytes are filler; only the bytes the driver and hwsim look at are set:
// the debug vector at offsets 2-3 pointing at the body (143), RETI at the
// special-run entry, the "off" forms of the extension branches, and the
// power-off-reset patch sites in their plain form. Then the six monitor
// extension images (code up to 256 bytes, below) and their 16-entry
// descriptors; each image ends in a signature "RM" and its variant number,
// by which an installed extension is found.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace {

constexpr int kTemplates = 6;
constexpr int kCode = 1024;
constexpr int kBody = 143;

// Order: legacy, second family <120, 120-199, 200+, first family patched, plain.
constexpr uint16_t kTable[kTemplates][24] = {
    {327, 159, 322, 0, 325, 211, 0, 0, 274, 278, 282, 286, 290, 294, 298, 302, 306, 0, 0, 0, 0, 183,
     205, 192},
    {281, 169, 0, 173, 279, 195, 0, 0, 249, 250, 251, 252, 253, 254, 255, 256, 257, 260, 166, 0, 0, 0,
     0, 0},
    {252, 169, 0, 173, 250, 181, 0, 0, 220, 221, 222, 223, 224, 225, 226, 227, 228, 231, 166, 0, 0, 0,
     0, 0},
    {252, 169, 0, 173, 250, 181, 0, 0, 220, 221, 222, 223, 224, 225, 226, 227, 228, 231, 166, 0, 0, 0,
     0, 0},
    {296, 211, 0, 215, 294, 225, 0, 0, 264, 265, 266, 267, 268, 269, 270, 271, 272, 275, 274, 192, 0,
     0, 0, 0},
    {278, 195, 0, 199, 276, 207, 0, 0, 246, 247, 248, 249, 250, 251, 252, 253, 254, 257, 256, 192, 0,
     0, 0, 0},
};

constexpr int kExtMax = 256;
// Entries 0-15 of the extension descriptors, same order; entry 0 is the
// length plus 399. Entry 15 (0 in the table) carries no meaning.
constexpr uint16_t kExtTable[kTemplates][16] = {
    {653, 44, 140, 0, 228, 0, 0, 0, 136, 146, 144, 91, 238, 0, 0, 0},
    {508, 45, 0, 71, 2, 0, 0, 0, 94, 1022, 0, 0, 0, 0, 0, 0},
    {508, 45, 0, 71, 2, 0, 0, 0, 94, 1022, 0, 0, 0, 0, 0, 0},
    {504, 45, 0, 71, 2, 0, 0, 0, 90, 1022, 0, 0, 0, 0, 0, 0},
    {504, 45, 0, 71, 2, 0, 0, 0, 90, 1022, 0, 0, 0, 0, 0, 0},
    {504, 45, 0, 71, 2, 0, 0, 0, 90, 1022, 0, 0, 0, 0, 0, 0},
};

// The port in the debug area to which an extension hands each sample, in
// slot order; the adapter collects them (hwsim's board does the same).
constexpr uint16_t kSamplePort = 0xF8DC;

// An extension: target code that hands the bytes named in its 16 address
// slots to the sample port, its signature last. The plain form, entered at
// 45: BR to the set-up at entry 8 - 1 (MOVW AX,#start+1022 whose operand
// the driver stores at entry 8; SUBW AX,#1020 gives the first slot; MOVW
// HL,AX; MOV B,#16), which branches to the loop at 47 (MOV A,[HL+1]; MOV
// D,A; MOV A,[HL]; MOV E,A; MOV A,[DE]; MOV !port,A; INCW HL twice; DBNZ
// B,loop); after it NOPs lead to the branch back into the monitor at entry
// 3, which the driver writes. The legacy form, entered at 44 (MOVW
// HL,#port; BR to the first group) or at 140 (BR 44): one group a slot,
// each MOV A,!slot; MOV [HL],A; NOP, its slot the MOV's operand (the groups
// lie at the slot stride of -5, the last slot's first), then RET.
void buildExtension(int t, uint8_t* out) {
    const uint16_t* e = kExtTable[t];
    const int len = e[0] - 399;
    for (int i = 0; i < kExtMax; ++i)
        out[i] = i < len ? 0x00 : 0xFF;
    const uint8_t portLo = kSamplePort & 0xFF, portHi = kSamplePort >> 8;
    auto put = [&](int at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            out[at++] = b;
    };
    auto rel = [](int from, int to) { return uint8_t(to - from); }; // from: the next instruction
    if (t == 0) {
        const int first = e[4] - 1 + 15 * -5; // the group of slot 15
        put(e[1], {0x16, portLo, portHi, 0xFA, rel(e[1] + 5, first)});
        put(e[2], {0xFA, rel(e[2] + 2, e[1])});
        for (int i = 0; i < 16; ++i)
            put(e[4] - 1 - 5 * i, {0x8E, 0x00, 0x00, 0x97, 0x00});
        out[e[4] + 4] = 0xAF; // RET after the group of slot 0
    } else {
        const int loop = e[1] + 2, setup = e[8] - 1;
        put(e[1], {0xFA, rel(e[1] + 2, setup)});
        put(loop, {0xAE, 0x01, 0x75, 0x87, 0x74, 0x85, 0x9E, portLo, portHi, 0x86, 0x86, 0x8B,
                   rel(loop + 13, loop)});
        put(setup, {0x10, 0x00, 0x00, 0xDA, uint8_t(e[9] - 2), uint8_t((e[9] - 2) >> 8), 0xD6, 0xA3,
                    0x10, 0xFA, rel(setup + 11, loop)});
        put(e[3], {0x9B, 0x00, 0x00});
    }
    out[len - 3] = 'R';
    out[len - 2] = 'M';
    out[len - 1] = uint8_t('0' + t);
}

void build(int t, uint8_t* out) {
    const uint16_t* e = kTable[t];
    for (int i = 0; i < kCode; ++i)
        out[i] = 0xFF;
    // The body: a NOP filler up to the template's length.
    for (int i = kBody; i < e[0]; ++i)
        out[i] = 0x00;
    out[2] = kBody & 0xFF;
    out[3] = kBody >> 8;
    out[e[5]] = 0x8F; // RETI
    if (t == 0) {
        const uint8_t one[3] = {0x61, 0xD0, 0xB1}, two[3] = {0xBE, 0x02, 0x8F};
        for (int i = 0; i < 3; ++i) {
            out[e[1] + i] = one[i];
            out[e[2] + i] = two[i];
        }
    } else {
        out[e[1]] = 0x71;
        out[e[1] + 1] = 0xF2;
        out[e[1] + 2] = 0x71;
        out[e[1] + 3] = 0xC3;
    }
    // The plain forms of the power-off-reset sites (not C7, not 9B E9 5F).
    if (e[18])
        for (int i = 0; i < 3; ++i)
            out[e[18] + i] = 0x00;
    if (e[19])
        for (int i = 0; i < 3; ++i)
            out[e[19] + i] = 0x00;
    for (int i = 0; i < 24; ++i) {
        out[kCode + 2 * i] = uint8_t(e[i]);
        out[kCode + 2 * i + 1] = uint8_t(e[i] >> 8);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mongen OUT.cpp\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Generated by mongen.\n#include <cstdint>\n\n"
                    "extern const uint8_t kMonTemplates[%d][%d];\n"
                    "const uint8_t kMonTemplates[%d][%d] = {\n",
                 kTemplates, kCode + 48, kTemplates, kCode + 48);
    static uint8_t buf[kCode + 48];
    for (int t = 0; t < kTemplates; ++t) {
        build(t, buf);
        std::fprintf(f, "    {");
        for (int i = 0; i < kCode + 48; ++i)
            std::fprintf(f, "%s0x%02X,", i % 16 ? " " : "\n        ", buf[i]);
        std::fprintf(f, "\n    },\n");
    }
    std::fprintf(f, "};\n\nextern const uint8_t kMonExtensions[%d][%d];\n"
                    "const uint8_t kMonExtensions[%d][%d] = {\n",
                 kTemplates, kExtMax, kTemplates, kExtMax);
    for (int t = 0; t < kTemplates; ++t) {
        buildExtension(t, buf);
        std::fprintf(f, "    {");
        for (int i = 0; i < kExtMax; ++i)
            std::fprintf(f, "%s0x%02X,", i % 16 ? " " : "\n        ", buf[i]);
        std::fprintf(f, "\n    },\n");
    }
    std::fprintf(f, "};\n\nextern const uint16_t kMonExtTables[%d][16];\n"
                    "const uint16_t kMonExtTables[%d][16] = {\n",
                 kTemplates, kTemplates);
    for (int t = 0; t < kTemplates; ++t) {
        std::fprintf(f, "    {");
        for (int i = 0; i < 16; ++i)
            std::fprintf(f, "%u,%s", kExtTable[t][i], i == 15 ? "" : " ");
        std::fprintf(f, "},\n");
    }
    std::fprintf(f, "};\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
