// Instruction decoder: eight opcode maps, one operand extraction per kind.
#include <array>
#include "device.h"

namespace zjqsim {
namespace {

constexpr uint16_t U = k_undefined;
// Prefix entries: 0x8000 | next map; 0x100 also takes the fifth code byte.
constexpr uint16_t k_prefix = 0x8000, k_take_fifth = 0x100;
constexpr uint16_t P2 = k_prefix | 1, P3 = k_prefix | 2, P4 = k_prefix | 3,
                   P5 = k_prefix | k_take_fifth | 4, P6 = k_prefix | 5, P7 = k_prefix | 6,
                   P8 = k_prefix | 7;

// clang-format off
constexpr uint16_t k_m1[256] = {
    473, 306, 311, 307, 305, 308, 310, 309, 83, 36, 175, 178, 174, 180, 181, 179,
    313, P5, 125, 124, 125, 124, 125, 124, 37, 35, 190, 193, 189, 195, 196, 194,
    323, U, 321, 317, 316, 318, 320, 319, 40, 39, 205, 208, 204, 210, 211, 209,
    117, P4, 117, 169, 117, 169, 117, 169, 38, 41, 220, 223, 219, 225, 226, 224,
    289, 15, 331, 327, 326, 328, 330, 329, 43, 42, 280, 283, 279, 285, 286, 284,
    0, 0, 0, 0, 0, 0, 0, 0, 137, 136, 235, 238, 234, 240, 241, 239,
    4, P2, 4, 4, 4, 4, 4, 4, 139, 138, 250, 253, 249, 255, 256, 254,
    5, P3, 5, 5, 5, 5, 5, 5, 141, 140, 265, 268, 264, 270, 271, 269,
    336, 336, 336, 336, 336, 336, 336, 336, 45, 21, 24, 26, 29, 6, 8, 10,
    342, 342, 342, 342, 342, 342, 342, 342, 46, 22, 25, 27, 30, 7, 9, 11,
    338, 348, 350, 348, 337, 348, 349, 348, 142, 128, 130, 132, 134, 120, 122, 126,
    344, 354, 356, 354, 343, 354, 355, 354, 143, 129, 131, 133, 135, 121, 123, 127,
    436, 434, 436, 434, 436, 434, 436, 434, 44, 118, 23, 119, 28, 1, 2, 3,
    297, 296, 299, 298, 300, 301, 335, 430, 51, 52, 144, 145, 442, 446, 443, 447,
    102, 101, 104, 103, 105, 106, 170, 171, 47, 48, 146, 147, 440, 437, 439, 438,
    109, 108, 111, 110, 112, 113, 172, 173, 49, 50, 148, 149, 426, 424, 425, 478,
};
constexpr uint16_t k_m2[256] = {
    177, 177, 177, 177, 177, 177, 177, 177, 176, 314, 176, 176, 176, 176, 176, 176,
    192, 192, 192, 192, 192, 192, 192, 192, 191, U, 191, 191, 191, 191, 191, 191,
    207, 207, 207, 207, 207, 207, 207, 207, 206, 324, 206, 206, 206, 206, 206, 206,
    222, 222, 222, 222, 222, 222, 222, 222, 221, U, 221, 221, 221, 221, 221, 221,
    282, 282, 282, 282, 282, 282, 282, 282, 281, 333, 281, 281, 281, 281, 281, 281,
    237, 237, 237, 237, 237, 237, 237, 237, 236, 340, 236, 236, 236, 236, 236, 236,
    252, 252, 252, 252, 252, 252, 252, 252, 251, 346, 251, 251, 251, 251, 251, 251,
    267, 267, 267, 267, 267, 267, 267, 267, 266, 352, 266, 266, 266, 266, 266, 266,
    182, U, 183, U, 428, 428, 428, 428, 84, 358, 84, 84, 84, 84, 84, 84,
    197, U, 198, U, 428, 428, 428, 428, U, U, U, U, U, U, U, U,
    212, U, 213, U, 428, 428, 428, 428, 85, 93, 87, 86, 90, 91, 88, 89,
    227, U, 228, U, 428, 428, 428, 428, 82, 92, U, U, U, U, U, U,
    287, U, 288, 444, 428, 428, 428, 428, 466, 31, 427, 441, 429, 435, 115, 472,
    242, U, 243, 445, 428, 428, 428, 428, 467, 32, 427, 369, 372, 433, 303, 472,
    257, U, 258, 470, 428, 428, 428, 428, 468, 33, 427, 370, 432, 476, 373, 472,
    272, U, 273, 471, 428, 428, 428, 428, 469, 34, 427, 371, 431, 477, 374, 472,
};
constexpr uint16_t k_m3[256] = {
    408, 380, 405, 414, 375, 387, 393, 399, 417, 381, 406, 415, 376, 388, 394, 400,
    408, 380, 405, 414, 375, 387, 393, 399, 417, 381, 406, 415, 376, 388, 394, 400,
    408, 380, 405, 414, 375, 387, 393, 399, 417, 381, 406, 415, 376, 388, 394, 400,
    408, 380, 405, 414, 375, 387, 393, 399, 417, 381, 406, 415, 376, 388, 394, 400,
    408, 380, 405, 414, 375, 387, 393, 399, 417, 381, 406, 415, 376, 388, 394, 400,
    408, 380, 405, 414, 375, 387, 393, 399, 417, 381, 406, 415, 376, 388, 394, 400,
    408, 380, 405, 414, 375, 387, 393, 399, 417, 381, 406, 415, 376, 388, 394, 400,
    408, 380, 405, 414, 375, 387, 393, 399, 417, 381, 406, 415, 376, 388, 394, 400,
    413, 384, 410, 419, 379, 391, 397, 403, 422, 382, 407, 416, 377, 389, 395, 401,
    U, 384, 410, 419, 379, 391, 397, 403, U, 382, 407, 416, 377, 389, 395, 401,
    U, 384, 410, 419, 379, 391, 397, 403, U, 382, 407, 416, 377, 389, 395, 401,
    U, 384, 410, 419, 379, 391, 397, 403, U, 382, 407, 416, 377, 389, 395, 401,
    423, 384, 410, 419, 379, 391, 397, 403, U, 382, 407, 416, 377, 389, 395, 401,
    U, 384, 410, 419, 379, 391, 397, 403, U, 382, 407, 416, 377, 389, 395, 401,
    U, 384, 410, 419, 379, 391, 397, 403, U, 382, 407, 416, 377, 389, 395, 401,
    U, 384, 410, 419, 379, 391, 397, 403, U, 382, 407, 416, 377, 389, 395, 401,
};
constexpr uint16_t k_m4[256] = {
    460, 462, 448, 450, 454, 456, U, U, U, U, U, U, U, U, U, U,
    460, 462, 448, 450, 454, 456, U, 364, 363, 362, 360, 367, 366, 365, 361, 368,
    460, 462, 448, 450, 454, 456, U, 364, 363, 362, 360, 367, 366, 365, 361, 368,
    460, 462, 448, 450, 454, 456, U, 364, 363, 362, 360, 367, 366, 365, 361, 368,
    460, 462, 448, 450, 454, 456, U, 364, 363, 362, 360, 367, 366, 365, 361, 368,
    460, 462, 448, 450, 454, 456, U, 364, 363, 362, 360, 367, 366, 365, 361, 368,
    460, 462, 448, 450, 454, 456, U, 364, 363, 362, 360, 367, 366, 365, 361, 368,
    460, 462, 448, 450, 454, 456, U, 364, 363, 362, 360, 367, 366, 365, 361, 368,
    461, 464, 449, 452, 455, 458, U, U, U, U, U, U, 366, 365, 361, 368,
    461, 464, 449, 452, 455, 458, U, U, U, U, U, U, 366, 365, 361, 368,
    461, 464, 449, 452, 455, 458, U, U, U, U, U, U, 366, 365, 361, 368,
    461, 464, 449, 452, 455, 458, U, U, U, U, U, U, 366, 365, 361, 368,
    461, 464, 449, 452, 455, 458, U, U, U, U, U, U, 366, 365, 361, 368,
    461, 464, 449, 452, 455, 458, U, U, U, U, U, U, 366, 365, 361, 368,
    461, 464, 449, 452, 455, 458, U, U, U, U, U, U, 366, 365, 361, 368,
    461, 464, 449, 452, 455, 458, U, U, U, U, U, U, 366, 365, 361, 368,
};
constexpr uint16_t k_m5[256] = {
    U, U, 312, U, U, U, U, U, U, 71, U, U, U, 185, 186, 184,
    U, U, U, U, U, U, U, U, 72, 70, U, U, U, 200, 201, 199,
    U, U, 322, U, U, U, U, U, 75, 74, U, U, U, 215, 216, 214,
    U, P8, U, U, U, U, U, U, 73, 76, U, U, U, 230, 231, 229,
    295, U, 332, U, U, U, U, U, 78, 77, U, U, U, 291, 292, 290,
    U, U, U, U, U, U, U, U, 161, 160, U, U, U, 245, 246, 244,
    U, P6, U, U, U, U, U, U, 163, 162, U, U, U, 260, 261, 259,
    U, P7, U, U, U, U, U, U, 165, 164, U, U, U, 275, 276, 274,
    U, U, U, U, U, U, U, U, U, 56, 59, 61, 64, U, U, 54,
    U, U, U, U, U, U, U, U, U, 57, 60, 62, 65, U, U, 55,
    339, U, 351, U, U, U, U, U, U, 152, 154, 156, 158, U, U, 150,
    345, U, 357, U, U, U, U, U, U, 153, 155, 157, 159, U, U, 151,
    U, U, U, U, U, U, U, U, U, U, 58, U, 63, U, U, 53,
    U, U, U, U, U, 302, U, U, U, 81, U, 166, U, U, U, U,
    U, U, U, U, U, 107, U, U, U, 79, U, 167, U, U, U, U,
    U, U, U, U, U, 114, U, U, U, 80, U, 168, U, U, U, U,
};
constexpr uint16_t k_m6[256] = {
    U, U, U, U, U, U, U, U, U, 315, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, 325, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, 334, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, 341, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, 347, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, 353, U, U, U, U, U, U,
    187, U, 188, U, U, U, U, U, U, 359, U, U, U, U, U, U,
    202, U, 203, U, U, U, U, U, U, U, U, U, U, U, U, U,
    217, U, 218, U, U, U, U, U, U, 100, 94, U, 97, 98, 95, 96,
    232, U, 233, U, U, U, U, U, U, 99, U, U, U, U, U, U,
    293, U, 294, U, U, U, U, U, U, 66, U, U, U, U, 116, U,
    247, U, 248, U, U, U, U, U, U, 67, U, U, U, U, 304, U,
    262, U, 263, U, U, U, U, U, U, 68, U, U, U, U, U, U,
    277, U, 278, U, U, U, U, U, U, 69, U, U, U, U, U, U,
};
constexpr uint16_t k_m7[256] = {
    411, U, U, U, U, U, U, U, 420, U, U, U, U, U, U, U,
    411, U, U, U, U, U, U, U, 420, U, U, U, U, U, U, U,
    411, U, U, U, U, U, U, U, 420, U, U, U, U, U, U, U,
    411, U, U, U, U, U, U, U, 420, U, U, U, U, U, U, U,
    411, U, U, U, U, U, U, U, 420, U, U, U, U, U, U, U,
    411, U, U, U, U, U, U, U, 420, U, U, U, U, U, U, U,
    411, U, U, U, U, U, U, U, 420, U, U, U, U, U, U, U,
    411, U, U, U, U, U, U, U, 420, U, U, U, U, U, U, U,
    U, 386, 412, 421, 385, 392, 398, 404, U, U, U, U, U, U, U, U,
    U, 386, 412, 421, 385, 392, 398, 404, U, U, U, U, U, U, U, U,
    U, 386, 412, 421, 385, 392, 398, 404, U, U, U, U, U, U, U, U,
    U, 386, 412, 421, 385, 392, 398, 404, U, U, U, U, U, U, U, U,
    U, 386, 412, 421, 385, 392, 398, 404, U, U, U, U, U, U, U, U,
    U, 386, 412, 421, 385, 392, 398, 404, U, U, U, U, U, U, U, U,
    U, 386, 412, 421, 385, 392, 398, 404, U, U, U, U, U, U, U, U,
    U, 386, 412, 421, 385, 392, 398, 404, U, U, U, U, U, U, U, U,
};
constexpr uint16_t k_m8[256] = {
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,
    U, 465, U, 453, U, 459, U, U, U, U, U, U, U, U, U, U,
    U, 465, U, 453, U, 459, U, U, U, U, U, U, U, U, U, U,
    U, 465, U, 453, U, 459, U, U, U, U, U, U, U, U, U, U,
    U, 465, U, 453, U, 459, U, U, U, U, U, U, U, U, U, U,
    U, 465, U, 453, U, 459, U, U, U, U, U, U, U, U, U, U,
    U, 465, U, 453, U, 459, U, U, U, U, U, U, U, U, U, U,
    U, 465, U, 453, U, 459, U, U, U, U, U, U, U, U, U, U,
    U, 465, U, 453, U, 459, U, U, U, U, U, U, U, U, U, U,
};
// clang-format on

const uint16_t* const k_maps[8] = {k_m1, k_m2, k_m3, k_m4, k_m5, k_m6, k_m7, k_m8};

// How a kind takes its operand fields from op and the bytes b1, b2, b3 after it.
enum Extraction : uint8_t {
    X_NONE,
    X_REG7,         // reg = op & 7
    X_REG7_IMM,     // reg = op & 7, imm = b1
    X_PAIR,         // reg = (op >> 1) & 3
    X_PAIR_IMM16,   // reg = (op >> 1) & 3, imm = b1 b2
    X_PAIR_HI,      // reg = (op >> 4) & 3
    X_IMM,          // imm = b1
    X_IMM16,        // imm = b1 b2
    X_IMM_OP7,      // imm = (op >> 4) & 7
    X_IMM_OPF,      // imm = (op >> 4) & 0xF
    X_IMM16_SEG,    // imm = b1 b2, bit = b3 & 0xF
    X_ADDR,         // addr = b1
    X_ADDR16,       // addr = b1 b2
    X_ADDR_IMM,     // addr = b1, imm = b2
    X_ADDR_IMM_PSW, // addr = b1, imm = b2, 2 clocks more for the PSW
    X_ADDR_IMM16,   // addr = b1, imm = b2 b3
    X_ADDR16_IMM,   // addr = b1 b2, imm = b3
    X_PSW,          // addr = 0xFA
    X_PSW_BANK,     // addr = 0xFA, imm = (op >> 4) & 3
    X_CALLT,        // addr = (op & 3) * 8 + ((op >> 4) & 7)
    X_BIT,          // bit = (op >> 4) & 7
    X_BIT_ADDR,     // bit, addr = b1
    X_BIT_ADDR16,   // bit, addr = b1 b2
    X_BIT_ADDR_IMM, // bit, addr = b1, imm = b2
    X_BIT_IMM,      // bit, imm = b1
};

constexpr std::array<uint8_t, k_kinds> extractions() {
    std::array<uint8_t, k_kinds> t{};
    auto put = [&t](Extraction e, std::initializer_list<uint16_t> kinds) {
        for (uint16_t k : kinds)
            t[k] = e;
    };
    put(X_REG7, {4,   5,   84,  176, 177, 191, 192, 206, 207, 221, 222,
                 236, 237, 251, 252, 266, 267, 281, 282, 336, 342});
    put(X_REG7_IMM, {0});
    put(X_PAIR, {124, 125, 169, 348, 354, 434, 436});
    put(X_PAIR_IMM16, {117});
    put(X_PAIR_HI, {427});
    put(X_IMM,
        {15, 174, 189, 204, 219, 234, 249, 264, 279, 313, 323, 438, 442, 443, 444, 445, 446, 447});
    put(X_IMM16, {305, 316, 326, 424, 437});
    put(X_IMM_OP7, {360, 362, 363, 364, 367});
    put(X_IMM_OPF, {361, 365, 366, 368});
    put(X_IMM16_SEG, {426, 440});
    put(X_ADDR, {6,   30,  45,  47,  49,  65,  82,  85,  89,  91,  96,  98,  105, 112, 115,
                 116, 120, 121, 123, 131, 135, 144, 146, 148, 155, 159, 178, 193, 208, 223,
                 238, 253, 268, 283, 300, 303, 304, 310, 314, 315, 320, 324, 325, 330, 333,
                 334, 340, 341, 343, 346, 347, 349, 352, 353, 355, 358, 359});
    put(X_ADDR16,
        {10,  11,  36,  37,  39,  40,  42,  43,  48,  50,  52,  54,  55,  71,  72,  74,  75,
         77,  78,  79,  80,  81,  87,  94,  106, 107, 113, 114, 126, 127, 136, 137, 138, 139,
         140, 141, 145, 147, 149, 150, 151, 160, 161, 162, 163, 164, 165, 166, 167, 168, 179,
         184, 194, 199, 209, 214, 224, 229, 239, 244, 254, 259, 269, 274, 284, 290, 301, 302,
         311, 312, 321, 322, 331, 332, 338, 339, 344, 345, 350, 351, 356, 357, 425, 439});
    put(X_ADDR_IMM,
        {1,   7,   8,   23,  24,  25,  28,  29,  44,  46,  51,  58,  59,  60,  63,  64,  86,
         122, 130, 134, 142, 143, 154, 158, 175, 181, 186, 190, 196, 201, 205, 211, 216, 220,
         226, 231, 235, 241, 246, 250, 256, 261, 265, 271, 276, 280, 286, 292, 337});
    put(X_ADDR_IMM_PSW, {2, 9});
    put(X_ADDR_IMM16, {118, 119});
    put(X_ADDR16_IMM, {3, 35, 38, 41, 53, 70, 73, 76, 289, 295});
    put(X_PSW, {435});
    put(X_PSW_BANK, {472});
    put(X_CALLT, {428});
    put(X_BIT, {377, 379, 382, 384, 385, 386, 389, 391, 392, 395, 397,
                398, 401, 403, 404, 407, 410, 412, 416, 419, 421});
    put(X_BIT_ADDR, {375, 376, 380, 381, 387, 388, 393, 394, 399, 400, 405, 406, 413, 414, 415});
    put(X_BIT_ADDR16, {408, 411, 417, 420});
    put(X_BIT_ADDR_IMM, {448, 449, 454, 455, 460, 461});
    put(X_BIT_IMM, {450, 452, 453, 456, 458, 459, 462, 464, 465});
    return t;
}

constexpr std::array<uint8_t, k_kinds> k_extraction = extractions();

// Returns the clocks that the extraction adds.
uint32_t extract(unsigned kind, uint32_t cw, Decode_Record& d) {
    const uint32_t op = cw & 0xFF, b1 = (cw >> 8) & 0xFF, b2 = (cw >> 16) & 0xFF, b3 = cw >> 24;
    const uint16_t w12 = static_cast<uint16_t>(b1 | b2 << 8);
    const uint8_t bit = static_cast<uint8_t>((op >> 4) & 7);
    switch (k_extraction[kind]) {
    case X_NONE:
        break;
    case X_REG7:
        d.reg = op & 7;
        break;
    case X_REG7_IMM:
        d.reg = op & 7, d.imm = b1;
        break;
    case X_PAIR:
        d.reg = (op >> 1) & 3;
        break;
    case X_PAIR_IMM16:
        d.reg = (op >> 1) & 3, d.imm = w12;
        break;
    case X_PAIR_HI:
        d.reg = (op >> 4) & 3;
        break;
    case X_IMM:
        d.imm = b1;
        break;
    case X_IMM16:
        d.imm = w12;
        break;
    case X_IMM_OP7:
        d.imm = (op >> 4) & 7;
        break;
    case X_IMM_OPF:
        d.imm = (op >> 4) & 0xF;
        break;
    case X_IMM16_SEG:
        d.imm = w12, d.bit = b3 & 0xF;
        break;
    case X_ADDR:
        d.addr = b1;
        break;
    case X_ADDR16:
        d.addr = w12;
        break;
    case X_ADDR_IMM:
        d.addr = b1, d.imm = b2;
        break;
    case X_ADDR_IMM_PSW:
        d.addr = b1, d.imm = b2;
        return b1 == 0xFA ? 2 : 0;
    case X_ADDR_IMM16:
        d.addr = b1, d.imm = static_cast<uint16_t>(b2 | b3 << 8);
        break;
    case X_ADDR16_IMM:
        d.addr = w12, d.imm = b3;
        break;
    case X_PSW:
        d.addr = 0xFA;
        break;
    case X_PSW_BANK:
        d.addr = 0xFA, d.imm = (op >> 4) & 3;
        break;
    case X_CALLT:
        d.addr = (op & 3) * 8 + ((op >> 4) & 7);
        break;
    case X_BIT:
        d.bit = bit;
        break;
    case X_BIT_ADDR:
        d.bit = bit, d.addr = b1;
        break;
    case X_BIT_ADDR16:
        d.bit = bit, d.addr = w12;
        break;
    case X_BIT_ADDR_IMM:
        d.bit = bit, d.addr = b1, d.imm = b2;
        break;
    case X_BIT_IMM:
        d.bit = bit, d.imm = b1;
        break;
    }
    return 0;
}

constexpr uint32_t k_code_mask[6] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

} // namespace

Kind& Decoder::decode(Decode_Record& d) const {
    d = Decode_Record{};
    const uint32_t pc = cpu().pc & k_addr_mask;
    const uint32_t w = bus().cb.fetch32(pc);
    d.fifth = static_cast<uint8_t>(bus().cb.fetch8((pc + 4) & k_addr_mask));
    uint32_t cw = w;
    uint16_t e = k_m1[cw & 0xFF];
    while (e & k_prefix) {
        cw >>= 8;
        if (e & k_take_fifth) cw |= uint32_t{d.fifth} << 24;
        e = k_maps[e & 7][cw & 0xFF];
    }
    const uint32_t added = extract(e, cw, d);
    const Instruction_Entry& entry = table_[e];
    d.length = entry.length;
    d.clocks = entry.clocks + added;
    d.code = w & k_code_mask[entry.length <= 5 ? entry.length : 5];
    return *entry.instruction;
}

int32_t Decoder::execute(const Decode_Record&) {
    Decode_Record d;
    return decode(d).execute(d);
}

int32_t Decoder::skip(const Decode_Record&) {
    Decode_Record d;
    return decode(d).skip(d);
}

} // namespace zjqsim
