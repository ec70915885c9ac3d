// Leading underscores of the names in expressions, both directions.
#include "cmn_bar.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Checks that CmnPutBar adds an underscore to names in C-like expressions and that the trim
// functions remove one again. A table drives both directions, with put choosing the function, and
// covers register names, index brackets and rejected operators; a second test covers the length
// limit and a round trip.
struct BarCase {
    const char* text;
    bool put;
    ErrCode rc;
    const char* out;
};

TEST(CmnBar, PutAndTrim) {
    const BarCase cases[] = {
        {"s.a[i].b", true, 0, "_s._a[i]._b"},
        {"(*p).x", true, 0, "(*_p)._x"},
        {"*p", true, 0, "*_p"},
        {"a.b->c[i]", true, 0, "_a._b->_c[i]"},
        {"@r1", true, 0, "@r1"},
        {"x[a[1]]", true, 0, "_x[a[1]]"},
        {"((a))", true, 0, "((_a))"},
        {"", true, 0, ""},
        {"a-b", true, 0xA001, "_a"},
        {"(a.b", true, 0xA001, ""},
        {"a[1", true, 0xA001, "_a"},
        {"_s._a[_i]._b", false, 0, "s.a[_i].b"},
        {"(*_p)._x", false, 0, "(*p).x"},
        {"**_p->_q", false, 0, "**p->q"},
        {"__x", false, 0, "_x"},
        {"a_b", false, 0, "a_b"},
        {"@_r", false, 0, "@_r"},
        {"_a-_b", false, 0xA001, "a"},
    };
    for (const BarCase& c : cases) {
        // The junk prefill proves that the output is written even for empty or rejected text, as
        // "a-b" must leave "_a".
        char out[64] = "junk";
        ErrCode rc = c.put ? CmnPutBar(c.text, out) : CmnTrimBar(c.text, out);
        EXPECT_EQ(rc, c.rc) << c.text;
        EXPECT_STREQ(out, c.out) << c.text;
    }
}

TEST(CmnBar, TrimBarNTakesAtMostCountMinusOne) {
    char out[32];
    // The count limits input characters: 5 takes the four of "_abc", which trim to "abc".
    EXPECT_EQ(CmnTrimBarN("_abc._def", out, 5), 0u);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(CmnTrimBarN("_a", out, 1), 0u);
    EXPECT_STREQ(out, "");
    // A put and a trim give the text back.
    char put[64];
    ASSERT_EQ(CmnPutBar("(*p)->x[i].y", put), 0u);
    ASSERT_EQ(CmnTrimBarN(put, out, sizeof out), 0u);
    EXPECT_STREQ(out, "(*p)->x[i].y");
}
} // namespace
