// The register list on the banked df0148 behind a TAPSTICK2: with the
// chip's bank area the PC row has 20 bits (its value cells and edits take
// their width from the row).
#include "rg_model.h"

#include "config/confquery.h"

#include <guisession.h>

#include <gtest/gtest.h>

namespace {

TEST(RgBankArea, ThePcRowHasTwentyBitsUnderTheBankArea) {
    guitest::SessionOptions o;
    o.chip = "df0148";
    guitest::GuiSession& s = guitest::session(o);
    ASSERT_TRUE(s.ready()) << s.why();
    ASSERT_EQ(confBreakAreaActive(), 1);
    ASSERT_TRUE(rgListBuilt());
    rgRow r;
    ASSERT_EQ(rgRowLookup(0, 0, 1, nullptr, &r), 0);
    EXPECT_STREQ(r.name, " pc");
    EXPECT_EQ(rgGetRowInfo(r).width, 20);
    ASSERT_EQ(rgRowLookup(1, 0, 1, nullptr, &r), 0);
    EXPECT_EQ(rgGetRowInfo(r).width, 16) << "sp keeps its width";
}

} // namespace
