// Decoder, instruction table and the common execute and skip frame.
#include <algorithm>
#include <map>
#include <sstream>
#include <vector>
#include "sim_fixture.h"

namespace {

// One row of the member tables. The pattern lists the code bytes in hex; a
// byte "XX+r" adds r, "XX+2p" adds 2p and "XX+10n" adds 0x10 n for every
// value of the range; o, d, i, lo, hi and seg are operand bytes. With a
// kind step, the row's kinds follow each other by that step over the range.
struct Row {
    // Number of the first kind the row stands for. Numbers need not be contiguous: 12 to 14, for
    // example, have no row, and 428 has four rows.
    unsigned kind;
    const char* pattern;
    // Comma-separated numbers and spans, or empty for a row with a single sequence. "0,2-7" leaves
    // out 1 where that code means something else: 60+1 would be 0x61, which opens another map.
    const char* range;
    // Counts prefix, opcode and operand bytes together, so "11 CF lo hi i" is 5.
    unsigned length;
    // Clocks from the decoder before anything that depends on operand or outcome is added. A
    // conditional branch is listed as not taken, and the surcharge for writing PSW is left out.
    unsigned clocks;
    // Distance between the kinds of neighbouring range values. Row 174 with step 15 maps 0C, 1C,
    // 2C and 3C to 174, 189, 204 and 219; with step 0 the whole range shares one kind, as the
    // registers of 50+r do.
    unsigned kindStep = 0;
};

// clang-format off
const Row kRows[] = {
    // 8-bit data transfer
    {0, "50+r i", "0-7", 2, 1}, {1, "CD o i", "", 3, 1}, {2, "CE o i", "", 3, 1},
    {3, "CF lo hi i", "", 4, 1}, {4, "60+r", "0,2-7", 1, 1}, {5, "70+r", "0,2-7", 1, 1},
    {6, "8D o", "", 2, 1}, {7, "9D o", "", 2, 1}, {8, "8E o", "", 2, 1}, {9, "9E o", "", 2, 1},
    {10, "8F lo hi", "", 3, 1}, {11, "9F lo hi", "", 3, 1}, {15, "41 i", "", 2, 1},
    {21, "89", "", 1, 1}, {22, "99", "", 1, 1}, {23, "CA d i", "", 3, 1}, {24, "8A d", "", 2, 1},
    {25, "9A d", "", 2, 1}, {26, "8B", "", 1, 1}, {27, "9B", "", 1, 1}, {28, "CC d i", "", 3, 1},
    {29, "8C d", "", 2, 1}, {30, "9C d", "", 2, 1}, {31, "61 C9", "", 2, 1},
    {32, "61 D9", "", 2, 1}, {33, "61 E9", "", 2, 1}, {34, "61 F9", "", 2, 1},
    {35, "19 lo hi i", "", 4, 1}, {36, "09 lo hi", "", 3, 1}, {37, "18 lo hi", "", 3, 1},
    {38, "38 lo hi i", "", 4, 1}, {39, "29 lo hi", "", 3, 1}, {40, "28 lo hi", "", 3, 1},
    {41, "39 lo hi i", "", 4, 1}, {42, "49 lo hi", "", 3, 1}, {43, "48 lo hi", "", 3, 1},
    {44, "C8 d i", "", 3, 1}, {45, "88 d", "", 2, 1}, {46, "98 d", "", 2, 1},
    {47, "E8 o", "", 2, 1}, {48, "E9 lo hi", "", 3, 1}, {49, "F8 o", "", 2, 1},
    {50, "F9 lo hi", "", 3, 1}, {51, "D8 o", "", 2, 1}, {52, "D9 lo hi", "", 3, 1},
    {53, "11 CF lo hi i", "", 5, 2}, {54, "11 8F lo hi", "", 4, 2}, {55, "11 9F lo hi", "", 4, 2},
    {56, "11 89", "", 2, 2}, {57, "11 99", "", 2, 2}, {58, "11 CA d i", "", 4, 2},
    {59, "11 8A d", "", 3, 2}, {60, "11 9A d", "", 3, 2}, {61, "11 8B", "", 2, 2},
    {62, "11 9B", "", 2, 2}, {63, "11 CC d i", "", 4, 2}, {64, "11 8C d", "", 3, 2},
    {65, "11 9C d", "", 3, 2}, {66, "11 61 C9", "", 3, 2}, {67, "11 61 D9", "", 3, 2},
    {68, "11 61 E9", "", 3, 2}, {69, "11 61 F9", "", 3, 2}, {70, "11 19 lo hi i", "", 5, 2},
    {71, "11 09 lo hi", "", 4, 2}, {72, "11 18 lo hi", "", 4, 2}, {73, "11 38 lo hi i", "", 5, 2},
    {74, "11 29 lo hi", "", 4, 2}, {75, "11 28 lo hi", "", 4, 2}, {76, "11 39 lo hi i", "", 5, 2},
    {77, "11 49 lo hi", "", 4, 2}, {78, "11 48 lo hi", "", 4, 2}, {79, "11 E9 lo hi", "", 4, 2},
    {80, "11 F9 lo hi", "", 4, 2}, {81, "11 D9 lo hi", "", 4, 2}, {82, "61 B8 o", "", 3, 1},
    {83, "08", "", 1, 1}, {84, "61 88+r", "0,2-7", 2, 1}, {85, "61 A8 o", "", 3, 2},
    {86, "61 AB o", "", 3, 2}, {87, "61 AA lo hi", "", 4, 2}, {88, "61 AE", "", 2, 2},
    {89, "61 AF d", "", 3, 2}, {90, "61 AC", "", 2, 2}, {91, "61 AD d", "", 3, 2},
    {92, "61 B9", "", 2, 2}, {93, "61 A9", "", 2, 2}, {94, "11 61 AA lo hi", "", 5, 3},
    {95, "11 61 AE", "", 3, 3}, {96, "11 61 AF d", "", 4, 3}, {97, "11 61 AC", "", 3, 3},
    {98, "11 61 AD d", "", 4, 3}, {99, "11 61 B9", "", 3, 3}, {100, "11 61 A9", "", 3, 3},
    {101, "E1", "", 1, 1}, {102, "E0", "", 1, 1}, {103, "E3", "", 1, 1}, {104, "E2", "", 1, 1},
    {105, "E4 o", "", 2, 1}, {106, "E5 lo hi", "", 3, 1}, {107, "11 E5 lo hi", "", 4, 2},
    {108, "F1", "", 1, 1}, {109, "F0", "", 1, 1}, {110, "F3", "", 1, 1}, {111, "F2", "", 1, 1},
    {112, "F4 o", "", 2, 1}, {113, "F5 lo hi", "", 3, 1}, {114, "11 F5 lo hi", "", 4, 2},
    {115, "61 CE d", "", 3, 1}, {116, "11 61 CE d", "", 4, 2},
    // 16-bit data transfer
    {117, "30+2p lo hi", "0-3", 3, 1}, {118, "C9 o lo hi", "", 4, 1}, {119, "CB o lo hi", "", 4, 1},
    {120, "AD o", "", 2, 1}, {121, "BD o", "", 2, 1}, {122, "AE o", "", 2, 1},
    {123, "BE o", "", 2, 1}, {124, "11+2p", "1-3", 1, 1}, {125, "10+2p", "1-3", 1, 1},
    {126, "AF lo hi", "", 3, 1}, {127, "BF lo hi", "", 3, 1}, {128, "A9", "", 1, 1},
    {129, "B9", "", 1, 1}, {130, "AA d", "", 2, 1}, {131, "BA d", "", 2, 1}, {132, "AB", "", 1, 1},
    {133, "BB", "", 1, 1}, {134, "AC d", "", 2, 1}, {135, "BC d", "", 2, 1},
    {136, "59 lo hi", "", 3, 1}, {137, "58 lo hi", "", 3, 1}, {138, "69 lo hi", "", 3, 1},
    {139, "68 lo hi", "", 3, 1}, {140, "79 lo hi", "", 3, 1}, {141, "78 lo hi", "", 3, 1},
    {142, "A8 d", "", 2, 1}, {143, "B8 d", "", 2, 1}, {144, "DA o", "", 2, 1},
    {145, "DB lo hi", "", 3, 1}, {146, "EA o", "", 2, 1}, {147, "EB lo hi", "", 3, 1},
    {148, "FA o", "", 2, 1}, {149, "FB lo hi", "", 3, 1}, {150, "11 AF lo hi", "", 4, 2},
    {151, "11 BF lo hi", "", 4, 2}, {152, "11 A9", "", 2, 2}, {153, "11 B9", "", 2, 2},
    {154, "11 AA d", "", 3, 2}, {155, "11 BA d", "", 3, 2}, {156, "11 AB", "", 2, 2},
    {157, "11 BB", "", 2, 2}, {158, "11 AC d", "", 3, 2}, {159, "11 BC d", "", 3, 2},
    {160, "11 59 lo hi", "", 4, 2}, {161, "11 58 lo hi", "", 4, 2}, {162, "11 69 lo hi", "", 4, 2},
    {163, "11 68 lo hi", "", 4, 2}, {164, "11 79 lo hi", "", 4, 2}, {165, "11 78 lo hi", "", 4, 2},
    {166, "11 DB lo hi", "", 4, 2}, {167, "11 EB lo hi", "", 4, 2}, {168, "11 FB lo hi", "", 4, 2},
    {169, "31+2p", "1-3", 1, 1}, {170, "E6", "", 1, 1}, {171, "E7", "", 1, 1},
    {172, "F6", "", 1, 1}, {173, "F7", "", 1, 1},
    // 8-bit addition and subtraction: ADD, ADDC, SUB, SUBC by the kind step
    {174, "0C+10n i", "0-3", 2, 1, 15}, {175, "0A+10n o i", "0-3", 3, 2, 15},
    {176, "61 08+r", "0,2-7", 2, 1}, {191, "61 18+r", "0,2-7", 2, 1},
    {206, "61 28+r", "0,2-7", 2, 1}, {221, "61 38+r", "0,2-7", 2, 1},
    {177, "61 00+r", "0-7", 2, 1}, {192, "61 10+r", "0-7", 2, 1},
    {207, "61 20+r", "0-7", 2, 1}, {222, "61 30+r", "0-7", 2, 1},
    {178, "0B+10n o", "0-3", 2, 1, 15}, {179, "0F+10n lo hi", "0-3", 3, 1, 15},
    {180, "0D+10n", "0-3", 1, 1, 15}, {181, "0E+10n d", "0-3", 2, 1, 15},
    {182, "61 80+10n", "0-3", 2, 1, 15}, {183, "61 82+10n", "0-3", 2, 1, 15},
    {184, "11 0F+10n lo hi", "0-3", 4, 2, 15}, {185, "11 0D+10n", "0-3", 2, 2, 15},
    {186, "11 0E+10n d", "0-3", 3, 2, 15}, {187, "11 61 80+10n", "0-3", 3, 2, 15},
    {188, "11 61 82+10n", "0-3", 3, 2, 15},
    // 8-bit logic: AND, OR, XOR by the kind step; CMP
    {234, "5C+10n i", "0-2", 2, 1, 15}, {279, "4C i", "", 2, 1},
    {235, "5A+10n o i", "0-2", 3, 2, 15}, {280, "4A o i", "", 3, 1},
    {236, "61 58+r", "0,2-7", 2, 1}, {251, "61 68+r", "0,2-7", 2, 1},
    {266, "61 78+r", "0,2-7", 2, 1}, {281, "61 48+r", "0,2-7", 2, 1},
    {237, "61 50+r", "0-7", 2, 1}, {252, "61 60+r", "0-7", 2, 1},
    {267, "61 70+r", "0-7", 2, 1}, {282, "61 40+r", "0-7", 2, 1},
    {238, "5B+10n o", "0-2", 2, 1, 15}, {283, "4B o", "", 2, 1},
    {239, "5F+10n lo hi", "0-2", 3, 1, 15}, {284, "4F lo hi", "", 3, 1},
    {240, "5D+10n", "0-2", 1, 1, 15}, {285, "4D", "", 1, 1},
    {241, "5E+10n d", "0-2", 2, 1, 15}, {286, "4E d", "", 2, 1},
    {242, "61 D0+10n", "0-2", 2, 1, 15}, {287, "61 C0", "", 2, 1},
    {243, "61 D2+10n", "0-2", 2, 1, 15}, {288, "61 C2", "", 2, 1},
    {289, "40 lo hi i", "", 4, 1},
    {244, "11 5F+10n lo hi", "0-2", 4, 2, 15}, {290, "11 4F lo hi", "", 4, 2},
    {245, "11 5D+10n", "0-2", 2, 2, 15}, {291, "11 4D", "", 2, 2},
    {246, "11 5E+10n d", "0-2", 3, 2, 15}, {292, "11 4E d", "", 3, 2},
    {247, "11 61 D0+10n", "0-2", 3, 2, 15}, {293, "11 61 C0", "", 3, 2},
    {248, "11 61 D2+10n", "0-2", 3, 2, 15}, {294, "11 61 C2", "", 3, 2},
    {295, "11 40 lo hi i", "", 5, 2},
    // compare with zero, compare X with memory, 16-bit arithmetic, MULU
    {296, "D1", "", 1, 1}, {297, "D0", "", 1, 1}, {298, "D3", "", 1, 1}, {299, "D2", "", 1, 1},
    {300, "D4 o", "", 2, 1}, {301, "D5 lo hi", "", 3, 1}, {302, "11 D5 lo hi", "", 4, 2},
    {303, "61 DE d", "", 3, 1}, {304, "11 61 DE d", "", 4, 2},
    {305, "04 lo hi", "", 3, 1}, {316, "24 lo hi", "", 3, 1}, {326, "44 lo hi", "", 3, 1},
    {306, "01", "", 1, 1},
    {307, "03", "", 1, 1}, {317, "23", "", 1, 1}, {327, "43", "", 1, 1},
    {308, "05", "", 1, 1}, {318, "25", "", 1, 1}, {328, "45", "", 1, 1},
    {309, "07", "", 1, 1}, {319, "27", "", 1, 1}, {329, "47", "", 1, 1},
    {310, "06 o", "", 2, 1}, {320, "26 o", "", 2, 1}, {330, "46 o", "", 2, 1},
    {311, "02 lo hi", "", 3, 1}, {321, "22 lo hi", "", 3, 1}, {331, "42 lo hi", "", 3, 1},
    {312, "11 02 lo hi", "", 4, 2}, {322, "11 22 lo hi", "", 4, 2}, {332, "11 42 lo hi", "", 4, 2},
    {313, "10 i", "", 2, 1}, {323, "20 i", "", 2, 1},
    {314, "61 09 d", "", 3, 1}, {324, "61 29 d", "", 3, 1}, {333, "61 49 d", "", 3, 1},
    {315, "11 61 09 d", "", 4, 2}, {325, "11 61 29 d", "", 4, 2}, {334, "11 61 49 d", "", 4, 2},
    {335, "D6", "", 1, 1},
    // increment, decrement, shifts and rotates
    {336, "80+r", "0-7", 1, 1}, {337, "A4 o", "", 2, 2}, {338, "A0 lo hi", "", 3, 2},
    {339, "11 A0 lo hi", "", 4, 3}, {340, "61 59 d", "", 3, 2}, {341, "11 61 59 d", "", 4, 3},
    {342, "90+r", "0-7", 1, 1}, {343, "B4 o", "", 2, 2}, {344, "B0 lo hi", "", 3, 2},
    {345, "11 B0 lo hi", "", 4, 3}, {346, "61 69 d", "", 3, 2}, {347, "11 61 69 d", "", 4, 3},
    {348, "A1+2p", "0-3", 1, 1}, {349, "A6 o", "", 2, 2}, {350, "A2 lo hi", "", 3, 2},
    {351, "11 A2 lo hi", "", 4, 3}, {352, "61 79 d", "", 3, 2}, {353, "11 61 79 d", "", 4, 3},
    {354, "B1+2p", "0-3", 1, 1}, {355, "B6 o", "", 2, 2}, {356, "B2 lo hi", "", 3, 2},
    {357, "11 B2 lo hi", "", 4, 3}, {358, "61 89 d", "", 3, 2}, {359, "11 61 89 d", "", 4, 3},
    {360, "31 0A+10n", "1-7", 2, 1}, {361, "31 0E+10n", "1-15", 2, 1},
    {362, "31 09+10n", "1-7", 2, 1}, {363, "31 08+10n", "1-7", 2, 1},
    {364, "31 07+10n", "1-7", 2, 1}, {365, "31 0D+10n", "1-15", 2, 1},
    {366, "31 0C+10n", "1-15", 2, 1}, {367, "31 0B+10n", "1-7", 2, 1},
    {368, "31 0F+10n", "1-15", 2, 1}, {369, "61 DB", "", 2, 1}, {370, "61 EB", "", 2, 1},
    {371, "61 FB", "", 2, 1}, {372, "61 DC", "", 2, 1}, {373, "61 EE", "", 2, 1},
    {374, "61 FE", "", 2, 1},
    // bit manipulation
    {375, "71 04+10n o", "0-7", 3, 1}, {376, "71 0C+10n o", "0-7", 3, 1},
    {377, "71 8C+10n", "0-7", 2, 1}, {379, "71 84+10n", "0-7", 2, 1},
    {380, "71 01+10n o", "0-7", 3, 2}, {381, "71 09+10n o", "0-7", 3, 2},
    {382, "71 89+10n", "0-7", 2, 1}, {384, "71 81+10n", "0-7", 2, 2},
    {385, "11 71 84+10n", "0-7", 3, 2}, {386, "11 71 81+10n", "0-7", 3, 3},
    {387, "71 05+10n o", "0-7", 3, 1}, {388, "71 0D+10n o", "0-7", 3, 1},
    {389, "71 8D+10n", "0-7", 2, 1}, {391, "71 85+10n", "0-7", 2, 1},
    {392, "11 71 85+10n", "0-7", 3, 2}, {393, "71 06+10n o", "0-7", 3, 1},
    {394, "71 0E+10n o", "0-7", 3, 1}, {395, "71 8E+10n", "0-7", 2, 1},
    {397, "71 86+10n", "0-7", 2, 1}, {398, "11 71 86+10n", "0-7", 3, 2},
    {399, "71 07+10n o", "0-7", 3, 1}, {400, "71 0F+10n o", "0-7", 3, 1},
    {401, "71 8F+10n", "0-7", 2, 1}, {403, "71 87+10n", "0-7", 2, 1},
    {404, "11 71 87+10n", "0-7", 3, 2}, {405, "71 02+10n o", "0-7", 3, 2},
    {406, "71 0A+10n o", "0-7", 3, 2}, {407, "71 8A+10n", "0-7", 2, 1},
    {408, "71 00+10n lo hi", "0-7", 4, 2}, {410, "71 82+10n", "0-7", 2, 2},
    {411, "11 71 00+10n lo hi", "0-7", 5, 3}, {412, "11 71 82+10n", "0-7", 3, 3},
    {413, "71 80", "", 2, 1}, {414, "71 03+10n o", "0-7", 3, 2},
    {415, "71 0B+10n o", "0-7", 3, 2}, {416, "71 8B+10n", "0-7", 2, 1},
    {417, "71 08+10n lo hi", "0-7", 4, 2}, {419, "71 83+10n", "0-7", 2, 2},
    {420, "11 71 08+10n lo hi", "0-7", 5, 3}, {421, "11 71 83+10n", "0-7", 3, 3},
    {422, "71 88", "", 2, 1}, {423, "71 C0", "", 2, 1},
    // calls, returns and stack
    {424, "FD lo hi", "", 3, 3}, {425, "FE lo hi", "", 3, 3}, {426, "FC lo hi seg", "", 4, 3},
    {427, "61 CA+10n", "0-3", 2, 3}, {428, "61 84+10n", "0-7", 2, 2},
    {428, "61 85+10n", "0-7", 2, 2}, {428, "61 86+10n", "0-7", 2, 2},
    {428, "61 87+10n", "0-7", 2, 2}, {429, "61 CC", "", 2, 2}, {430, "D7", "", 1, 6},
    {431, "61 FC", "", 2, 6}, {432, "61 EC", "", 2, 6}, {433, "61 DD", "", 2, 1},
    {434, "C1+2p", "0-3", 1, 1}, {435, "61 CD", "", 2, 3}, {436, "C0+2p", "0-3", 1, 1},
    // branches and skips
    {437, "ED lo hi", "", 3, 3}, {438, "EF d", "", 2, 3}, {439, "EE lo hi", "", 3, 3},
    {440, "EC lo hi seg", "", 4, 3}, {441, "61 CB", "", 2, 3}, {442, "DC d", "", 2, 2},
    {443, "DE d", "", 2, 2}, {444, "61 C3 d", "", 3, 2}, {445, "61 D3 d", "", 3, 2},
    {446, "DD d", "", 2, 2}, {447, "DF d", "", 2, 2},
    {448, "31 02+10n o d", "0-7", 4, 3}, {449, "31 82+10n o d", "0-7", 4, 3},
    {450, "31 03+10n d", "0-7", 3, 3}, {452, "31 83+10n d", "0-7", 3, 3},
    {453, "11 31 83+10n d", "0-7", 4, 4}, {454, "31 04+10n o d", "0-7", 4, 3},
    {455, "31 84+10n o d", "0-7", 4, 3}, {456, "31 05+10n d", "0-7", 3, 3},
    {458, "31 85+10n d", "0-7", 3, 3}, {459, "11 31 85+10n d", "0-7", 4, 4},
    {460, "31 00+10n o d", "0-7", 4, 3}, {461, "31 80+10n o d", "0-7", 4, 3},
    {462, "31 01+10n d", "0-7", 3, 3}, {464, "31 81+10n d", "0-7", 3, 3},
    {465, "11 31 81+10n d", "0-7", 4, 4},
    {466, "61 C8", "", 2, 1}, {467, "61 D8", "", 2, 1}, {468, "61 E8", "", 2, 1},
    {469, "61 F8", "", 2, 1}, {470, "61 E3", "", 2, 1}, {471, "61 F3", "", 2, 1},
    // CPU control
    {472, "61 CF+10n", "0-3", 2, 1}, {473, "00", "", 1, 1}, {476, "61 ED", "", 2, 3},
    {477, "61 FD", "", 2, 3},
};
// clang-format on

struct Expect {
    // What one opcode sequence must decode to, once the row's range and kind step have been worked
    // out.
    unsigned kind, length, clocks;
};

// Expands a range text into its values in the order written, so "0,2-7" gives 0, 2, 3, 4, 5, 6, 7.
// An empty text gives an empty list, not a zero.
std::vector<unsigned> rangeOf(const std::string& s) {
    std::vector<unsigned> v;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ',')) {
        const size_t dash = part.find('-');
        // Without a dash, find returns npos and substr takes the whole part, so a single number
        // becomes a span whose two ends are equal.
        const unsigned lo = std::stoul(part.substr(0, dash));
        const unsigned hi = dash == std::string::npos ? lo : std::stoul(part.substr(dash + 1));
        for (unsigned x = lo; x <= hi; ++x)
            v.push_back(x);
    }
    return v;
}

// Every opcode byte sequence of the rows (operand bytes left out).
std::map<std::vector<uint8_t>, Expect> oracle() {
    // Keys hold prefix and opcode bytes without operands, which makes them one to three bytes long
    // and lets a lookup work on exactly the bytes that choose the kind.
    std::map<std::vector<uint8_t>, Expect> m;
    for (const Row& row : kRows) {
        // An empty range is replaced by "0" so that the row still makes one pass. Otherwise
        // rangeOf would return nothing and the row would silently drop out of the map.
        std::vector<unsigned> values = rangeOf(*row.range ? row.range : "0");
        for (size_t idx = 0; idx < values.size(); ++idx) {
            std::vector<uint8_t> key;
            std::stringstream in(row.pattern);
            std::string tok;
            while (in >> tok) {
                // The operand names o, i, lo, hi and seg start with a letter that is no hex digit,
                // but d is one and has to be named. The cast keeps the argument of isxdigit within
                // the range it accepts.
                if (!isxdigit(uint8_t(tok[0])) || tok == "d") continue; // operand byte
                const size_t plus = tok.find('+');
                // With no plus sign the whole token is parsed as the byte.
                unsigned b = std::stoul(tok.substr(0, plus), nullptr, 16);
                if (plus != std::string::npos) {
                    const std::string t = tok.substr(plus + 1);
                    // The suffix chooses the factor: r adds the value itself, 2p twice the value,
                    // and the remaining form, 10n, sixteen times the value. For "CA+10n" and 3
                    // this gives 0xCA + 0x30 = 0xFA.
                    b += t == "r" ? values[idx] : t == "2p" ? 2 * values[idx] : 0x10 * values[idx];
                }
                key.push_back(uint8_t(b));
            }
            // The kind moves with the position in the range, not with the value. Both agree for
            // the rows that have a step, since their ranges start at 0 without gaps; a range such
            // as "0,2-7" with a step would count 2 as position 1.
            const unsigned kind = row.kind + row.kindStep * unsigned(idx);
            // emplace keeps the first entry and reports a second one with the same bytes, so two
            // rows that claim one sequence fail here. It has to be EXPECT, because ASSERT cannot
            // be used in a function that returns a value.
            EXPECT_TRUE(m.emplace(key, Expect{kind, row.length, row.clocks}).second)
                << "pattern twice: " << row.pattern;
        }
    }
    return m;
}

// Adds a way to decode given bytes without executing them. decodeAt returns the record and leaves
// the kind in last, so a test has to check last before its next decodeAt call overwrites it.
class Decoder_Test : public Sim_Test {
  protected:
    zjqsim::Decode_Record decodeAt(uint32_t pc, std::vector<uint8_t> bytes) {
        // The decoder fetches five bytes whatever the length, so shorter code is padded with
        // zeros. Without that, bytes of an earlier case at the same address would show up in the
        // fetch.
        bytes.resize(std::max<size_t>(bytes.size(), 5));
        // Addresses wrap at 20 bits like the decoder's own fetches: for code at 0xFFFFC the fifth
        // byte goes to 0x00000.
        for (size_t i = 0; i < bytes.size(); ++i)
            bus().put8((pc + uint32_t(i)) & 0xFFFFF, bytes[i]);
        dev->cpu.pc = pc;
        zjqsim::Decode_Record d;
        last = kindOf(dev->decoder.decode(d));
        return d;
    }
    // Kind found by the latest decodeAt call, or -1 before the first one.
    int last = -1;
};

// Every byte sequence through every map: a sequence of the member tables
// decodes to its kind, length and clocks, every other one as undefined.
TEST_F(Decoder_Test, EveryOpcodeSequenceDecodesToItsMemberRow) {
    const auto rows = oracle();
    size_t matched = 0;
    // The ASSERT macros return from this lambda, not from the test. A wrong sequence therefore
    // ends its own check while the loops below go on to the next one.
    auto check = [&](std::vector<uint8_t> key) {
        std::vector<uint8_t> bytes = key;
        // Non-zero operand bytes, so that a decoder taking one for an opcode would be likely to
        // show it. Four of them fill up a key of one byte; longer keys overshoot and are cut back
        // to five.
        for (uint8_t filler : {0x12, 0x34, 0x56, 0x78})
            bytes.push_back(filler);
        bytes.resize(5);
        const zjqsim::Decode_Record d = decodeAt(0x1000, bytes);
        auto it = rows.find(key);
        // A sequence without a row must come out as kind 478 with length 1 and one clock, even if
        // it starts with a valid prefix.
        Expect e = it == rows.end() ? Expect{478, 1, 1} : it->second;
        // Counted before the assertions, so a wrong decode does not also upset the total compared
        // at the end.
        matched += it != rows.end();
        std::string k;
        for (uint8_t b : key)
            k += std::to_string(b) + " ";
        ASSERT_EQ(last, int(e.kind)) << "bytes " << k;
        ASSERT_EQ(d.length, e.length) << "bytes " << k;
        ASSERT_EQ(d.clocks, e.clocks) << "bytes " << k;
        // Decoding alone must not move PC; that is left to execute and skip.
        ASSERT_EQ(dev->cpu.pc, 0x1000u);
    };
    // Walks each sequence once. 0x31, 0x61 and 0x71 need a second byte, and 0x11 is a prefix that
    // can stand before a plain opcode or before one of those three maps. That makes 252 + 768 +
    // 253 + 768 = 2041 sequences.
    for (unsigned b0 = 0; b0 < 256; ++b0) {
        if (b0 == 0x31 || b0 == 0x61 || b0 == 0x71) {
            for (unsigned b1 = 0; b1 < 256; ++b1)
                check({uint8_t(b0), uint8_t(b1)});
        } else if (b0 == 0x11) {
            for (unsigned b1 = 0; b1 < 256; ++b1) {
                if (b1 == 0x31 || b1 == 0x61 || b1 == 0x71) {
                    for (unsigned b2 = 0; b2 < 256; ++b2)
                        check({0x11, uint8_t(b1), uint8_t(b2)});
                } else {
                    check({0x11, uint8_t(b1)});
                }
            }
        } else {
            check({uint8_t(b0)});
        }
    }
    // No sequence is tried twice, so equal counts mean that each row was reached. A row with a
    // bare 61 as its key, for instance, would never be looked up and would leave matched too
    // small.
    EXPECT_EQ(matched, rows.size()) << "a member row names a sequence that no map reaches";
}

TEST_F(Decoder_Test, TableHoldsOneDistinctAttachedObjectPerKind) {
    for (unsigned k = 0; k < zjqsim::kKindCount; ++k) {
        const zjqsim::Instruction_Entry& e = dev->table[k];
        // Has to stop the test on failure, because the next lines go through the pointer.
        ASSERT_NE(e.instruction, nullptr);
        // Each object must be tied to the CPU and memory map of this device, or it would act on
        // the wrong state.
        EXPECT_EQ(&e.instruction->cpu(), &dev->cpu);
        EXPECT_EQ(&e.instruction->map(), &dev->map);
        // Comparing with the earlier entries is enough to cover each pair once. A shared object
        // would mean that two kinds run the same instruction.
        for (unsigned j = 0; j < k; ++j)
            ASSERT_NE(dev->table[j].instruction, e.instruction);
    }
}

// Operand fields as each extraction takes them.
TEST_F(Decoder_Test, OperandFieldsFollowTheKindsExtraction) {
    struct Case {
        std::vector<uint8_t> bytes;
        int kind;
        // Expected record fields, with clocks last. A zero is checked too: a field the kind does
        // not use must come out as 0 and not keep operand bytes.
        unsigned reg, bit, imm, addr, clocks;
    };
    // Some fields carry more than their name says. For CALL !!addr20 bit holds the low four bits
    // of the segment byte, 0xF3 giving 3. For CALLT addr is the table index, the low two opcode
    // bits times 8 plus bits 4 to 6: 0xF7 gives 3 * 8 + 7 = 31. Displacements stay raw in imm, so
    // 0xFE is not yet -2. The surcharge of two clocks belongs to the moves that write PSW; SEL
    // also has address 0xFA but stays at 1.
    const Case cases[] = {
        {{0x57, 0x9A}, 0, 7, 0, 0x9A, 0, 1},                 // MOV r, #imm
        {{0x66}, 4, 6, 0, 0, 0, 1},                          // MOV A, r
        {{0x34, 0x34, 0x12}, 117, 2, 0, 0x1234, 0, 1},       // MOVW DE, #word
        {{0x61, 0xEA}, 427, 2, 0, 0, 0, 3},                  // CALL DE
        {{0x41, 0x0E}, 15, 0, 0, 0x0E, 0, 1},                // MOV ES, #imm
        {{0xED, 0x34, 0x12}, 437, 0, 0, 0x1234, 0, 3},       // BR !addr16
        {{0x31, 0x5B}, 367, 0, 0, 5, 0, 1},                  // SAR A, 5
        {{0x31, 0xFE}, 361, 0, 0, 15, 0, 1},                 // SHRW AX, 15
        {{0xFC, 0x56, 0x34, 0xF3}, 426, 0, 3, 0x3456, 0, 3}, // CALL !!addr20
        {{0x8D, 0x20}, 6, 0, 0, 0, 0x20, 1},                 // MOV A, saddr
        {{0x8F, 0x35, 0x12}, 10, 0, 0, 0, 0x1235, 1},        // MOV A, !addr16
        {{0xCD, 0x20, 0x77}, 1, 0, 0, 0x77, 0x20, 1},        // MOV saddr, #imm
        {{0xCE, 0xFA, 0x77}, 2, 0, 0, 0x77, 0xFA, 3},        // MOV PSW, #imm: 2 more
        {{0xCE, 0xFD, 0x77}, 2, 0, 0, 0x77, 0xFD, 1},
        {{0x9E, 0xFA}, 9, 0, 0, 0, 0xFA, 3},                         // MOV PSW, A: 2 more
        {{0x8E, 0xFA}, 8, 0, 0, 0, 0xFA, 1},                         // MOV A, PSW: no more
        {{0xCB, 0xF8, 0x35, 0x12}, 119, 0, 0, 0x1235, 0xF8, 1},      // MOVW SP, #word
        {{0xCF, 0x34, 0x12, 0x99}, 3, 0, 0, 0x99, 0x1234, 1},        // MOV !addr16, #imm
        {{0x11, 0xCF, 0x34, 0x12, 0x99}, 53, 0, 0, 0x99, 0x1234, 2}, // imm from the fifth byte
        {{0x61, 0xCD}, 435, 0, 0, 0, 0xFA, 3},                       // POP PSW
        {{0x61, 0xEF}, 472, 0, 0, 2, 0xFA, 1},                       // SEL RB2
        {{0x61, 0xF7}, 428, 0, 0, 0, 31, 2},                         // CALLT index 31
        {{0x61, 0x85}, 428, 0, 0, 0, 8, 2},
        {{0x71, 0xEC}, 377, 0, 6, 0, 0, 1},          // MOV1 CY, A.6
        {{0x71, 0x74, 0x20}, 375, 0, 7, 0, 0x20, 1}, // MOV1 CY, saddr.7
        {{0x71, 0x50, 0x34, 0x12}, 408, 0, 5, 0, 0x1234, 2},
        {{0x31, 0x32, 0x20, 0xFE}, 448, 0, 3, 0xFE, 0x20, 3}, // BT saddr.3, $disp
        {{0x31, 0x43, 0x10}, 450, 0, 4, 0x10, 0, 3},          // BT A.4, $disp
        {{0x11, 0x31, 0xF3, 0x10}, 453, 0, 7, 0x10, 0, 4},
        {{0x61, 0xC3, 0x80}, 444, 0, 0, 0x80, 0, 2},
        {{0xC9, 0x20, 0x34, 0x12}, 118, 0, 0, 0x1234, 0x20, 1},
    };
    for (const Case& c : cases) {
        // The cases share one address, so each decode also follows different code at the same
        // place.
        const zjqsim::Decode_Record d = decodeAt(0x2000, c.bytes);
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        EXPECT_EQ(last, c.kind);
        EXPECT_EQ(d.reg, c.reg);
        EXPECT_EQ(d.bit, c.bit);
        EXPECT_EQ(d.imm, c.imm);
        EXPECT_EQ(d.addr, c.addr);
        EXPECT_EQ(d.clocks, c.clocks);
    }
}

TEST_F(Decoder_Test, FetchesFourBytesAndTheFifthForEveryLength) {
    // A one-byte instruction followed by non-zero bytes, which makes visible what the record keeps
    // of them.
    const zjqsim::Decode_Record d = decodeAt(0x3000, {0x00, 0xAA, 0xBB, 0xCC, 0xDD});
    // The argument true adds code fetches to the trace: one of 32 bits at PC and one of 8 bits
    // four bytes further on, made even though this instruction needs a single byte.
    EXPECT_EQ(bus().trace(true), "f32 03000, f8 03004");
    // Bytes beyond the instruction's length are cleared from code, so AA, BB and CC are gone. The
    // fifth byte is not cleared in this way and is still 0xDD.
    EXPECT_EQ(d.code, 0x00u);
    EXPECT_EQ(d.fifth, 0xDD);
    decodeAt(0x3000, {0x8F, 0x34, 0x12});
    EXPECT_EQ(dev->table[10].length, 3u);
    zjqsim::Decode_Record d3;
    // Decodes the same place again, which works because decodeAt leaves PC at 0x3000.
    dev->decoder.decode(d3);
    // The first byte is the lowest, so 8F 34 12 reads as 0x12348F.
    EXPECT_EQ(d3.code, 0x12348Fu);
    // The fifth byte of the last instruction of the space wraps to 0x00000,
    // so no fetch leaves the 20-bit space.
    bus().log.clear();
    // The 32-bit fetch covers 0xFFFFC to 0xFFFFF, the last four bytes of the space, which leaves
    // just the fifth to wrap.
    decodeAt(0xFFFFC, {0x00});
    EXPECT_EQ(bus().trace(true), "f32 FFFFC, f8 00000");
}

TEST_F(Decoder_Test, NewCodeIsDecodedAnew) {
    decodeAt(0x4000, {0x00});
    EXPECT_EQ(last, 473);
    // Same address, other bytes: the result must follow the code now in memory, not the NOP
    // decoded there a moment ago.
    decodeAt(0x4000, {0xFF});
    EXPECT_EQ(last, 478);
    // A change in the fifth byte alone, or in an operand byte, counts too,
    // and every decode still makes both fetches.
    EXPECT_EQ(decodeAt(0x4000, {0x11, 0xCF, 0x34, 0x12, 0x99}).imm, 0x99);
    bus().log.clear();
    // Only the fifth byte differs from the decode before, so a comparison of the first four bytes
    // alone would wrongly give 0x99 again.
    EXPECT_EQ(decodeAt(0x4000, {0x11, 0xCF, 0x34, 0x12, 0x55}).imm, 0x55);
    EXPECT_EQ(decodeAt(0x4000, {0x11, 0xCF, 0x35, 0x12, 0x55}).addr, 0x1235);
    // Two decodes, two pairs of fetches.
    EXPECT_EQ(bus().trace(true), "f32 04000, f8 04004, f32 04000, f8 04004");
    // Two addresses that share a slot keep their own code.
    EXPECT_EQ(decodeAt(0x4400, {0x00}).length, 1u);
    EXPECT_EQ(last, 473);
    EXPECT_EQ(decodeAt(0x4000, {0x11, 0xCF, 0x35, 0x12, 0x55}).addr, 0x1235);
    EXPECT_EQ(last, 53);
}

// Kinds whose behaviour is not built run the common frame: the PC moves
// by the length, no bus access, the decode record's clocks come back.
TEST_F(Decoder_Test, CommonFrameAdvancesPcAndReturnsClocks) {
    bus().put(0x5000, {0x11, 0xCF, 0x34, 0x12, 0x99});
    dev->cpu.pc = 0x5000;
    bus().log.clear();
    // The record passed in is empty; execute fetches and decodes at PC by itself, as the trace
    // below shows. The result 2 is the clock count of kind 53.
    EXPECT_EQ(dev->decoder.execute(zjqsim::Decode_Record{}), 2);
    EXPECT_EQ(dev->cpu.pc, 0x5005u);
    // After the two fetches come the read of the segment byte at 0xFFFFD and the store of the
    // fifth byte, 0x99, to 0x01234.
    EXPECT_EQ(bus().trace(true), "f32 05000, f8 05004, r8 FFFFD, w8 01234=99");
    bus().put(0x5005, {0xCE, 0xFA, 0x00});
    // The row for CE lists one clock, and writing PSW adds two. PC goes on from where the first
    // instruction left it, 0x5005 + 3.
    EXPECT_EQ(dev->decoder.execute(zjqsim::Decode_Record{}), 3);
    EXPECT_EQ(dev->cpu.pc, 0x5008u);
    // The PC stays within 20 bits past the end of the space.
    bus().put(0xFFFFF, {0x00});
    // The one-byte instruction at the last address would move PC to 0x100000, so it has to wrap to
    // 0.
    dev->cpu.pc = 0xFFFFF;
    dev->decoder.execute(zjqsim::Decode_Record{});
    EXPECT_EQ(dev->cpu.pc, 0x00000u);
}

TEST_F(Decoder_Test, UndefinedLeavesPcOnItsFirstByte) {
    // The last two sequences put prefix 0x11 before a byte that does not accept it. 0x0C alone is
    // a valid opcode, kind 174, but behind the prefix it is undefined.
    for (std::vector<uint8_t> seq : {std::vector<uint8_t>{0xFF},
                                     {0x21},
                                     {0x61, 0x19},
                                     {0x71, 0x90},
                                     {0x31, 0x06},
                                     {0x11, 0x11},
                                     {0x11, 0x0C}}) {
        decodeAt(0x6000, seq);
        EXPECT_EQ(last, 478);
        // An undefined code still costs one clock, so time moves on while PC stays.
        EXPECT_EQ(dev->decoder.execute(zjqsim::Decode_Record{}), 1);
        EXPECT_EQ(dev->cpu.pc, 0x6000u);
    }
    // The same at the lowest address, where PC has to remain 0 and must not wrap.
    bus().put8(0x00000, 0xFF);
    dev->cpu.pc = 0;
    dev->decoder.execute(zjqsim::Decode_Record{});
    EXPECT_EQ(dev->cpu.pc, 0u);
}

TEST_F(Decoder_Test, SkipPathCostsByPrefixAndStopsOnUndefined) {
    struct Case {
        std::vector<uint8_t> bytes;
        // Clocks that skip returns for passing over the instruction, without those of the skip
        // instruction in front. 0 means that the code was undefined and nothing was passed.
        int32_t clocks;
        uint32_t pcAfter;
    };
    // Prefix 0x11 is the one that costs an extra clock; 0x61 and 0x31 count as no prefix, and
    // length has no influence, since four bytes cost 1 like two. PC moves by the full length, for
    // example 0x7000 + 5, but stays put on undefined code.
    const Case cases[] = {
        {{0x8F, 0x34, 0x12}, 1, 0x7003},       // no prefix
        {{0x61, 0xCC}, 1, 0x7002},             // 0x61 costs as unprefixed
        {{0x31, 0x02, 0x20, 0x00}, 1, 0x7004}, // 4-byte instruction
        {{0x11, 0xCF, 0x34, 0x12, 0x9}, 2, 0x7005},
        {{0xFF}, 0, 0x7000},
        {{0x11, 0x11}, 0, 0x7000},
    };
    for (const Case& c : cases) {
        decodeAt(0x7000, c.bytes);
        // decodeAt has already made its own fetches; dropping them leaves those of skip alone in
        // the log.
        bus().log.clear();
        EXPECT_EQ(dev->decoder.skip(zjqsim::Decode_Record{}), c.clocks);
        EXPECT_EQ(dev->cpu.pc, c.pcAfter);
        // Skipping decodes but does not execute: the two fetches are the whole trace, so the store
        // of the skipped 11 CF never reaches the bus.
        EXPECT_EQ(bus().trace(true), "f32 07000, f8 07004");
    }
}

} // namespace
