// The coverage search answered by the kernel's fake emulator driver, which
// searches its coverage memory (the ORBPOD's driver takes no search): the
// dialog opened by a button without conditions, the range checked before
// the kernel is asked, the quoted conditions of a search that finds
// nothing, and the cell of a hit selected.
#include "cov_search.h"
#include "cov_window.h"

#include "tests/fake_link.h"

#include <cstring>
#include <string>

namespace {

class CovSearchFake : public Started {
  protected:
    Fake pod{FAKE_POD};
    HWND view_{};
    uint8_t* cov_ = nullptr;
    void SetUp() override {
        Started::SetUp();
        driver = FAKE_POD;
        pod.reset();
        // The emulator with its exchange adapter: no warning at the start.
        pod.fn<fake_set_board_flags_fn>("fake_set_board_flags")(1u << 13);
        ASSERT_TRUE(start());
        cov_ = pod.fn<fake_coverage_fn>("fake_coverage")();
        std::memset(cov_, 0, 0x10000);
        covFreeRangeBlock();
        CCvView* v = cvwViewOf(cvwOpenAt(0x20, 1));
        mvxtest::pumpPending();
        ASSERT_TRUE(v);
        view_ = v->m_hWnd;
    }
    void TearDown() override {
        if (const HWND d = covSearchWindow()) ::DestroyWindow(d);
        covFreeRangeBlock();
        Started::TearDown();
    }
    HWND cells() const { return cvwViewOf(view_)->Grid(IDC_CVW_CELLS); }
    // The caret on ADDRESS's cell, nothing selected.
    void caretAt(uint32_t address) {
        int32_t line = 0;
        int col = 0;
        cvwAddrToCell(1, address, &line, &col);
        VcCaretCell c{line, uint16_t(col), uint16_t(col)};
        vcBeginEdit(cells(), 0x8003, &c);
        mvxtest::pumpPending();
    }
    // The address of the selected cell, or -1 without a selection.
    long selected() const {
        VcCaretCell c{-1, 0, 0};
        ::SendMessageA(cells(), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c));
        if (c.row < 0 || c.selEnd <= c.selStart) return -1;
        return long(cvwCellToAddr(1, c.row, c.selStart));
    }
    void setConditions(uint16_t conds, uint32_t from = 0, uint32_t to = 0xFFFF) {
        covSearchCond b{};
        ASSERT_TRUE(covSearchGet(&b));
        b.flags = uint16_t((b.flags & ~COVS_CONDS) | conds);
        b.from = from;
        b.to = to;
        covSearchPut(&b);
    }
    size_t searches() const {
        size_t n = 0;
        for (const FakeCall& c : pod.calls())
            n += std::strcmp(c.name, "ex_covsearch") == 0;
        return n;
    }
    // The values the last search passed.
    std::vector<uint16_t> lastValues() const {
        const auto all = pod.calls();
        for (size_t i = all.size(); i-- > 0;) {
            if (std::strcmp(all[i].name, "ex_covsearch") != 0) continue;
            const std::vector<uint8_t> d = pod.data(int(i));
            std::vector<uint16_t> out;
            for (size_t k = sizeof(ExCovSearch); k + 1 < d.size(); k += 2)
                out.push_back(uint16_t(d[k] | d[k + 1] << 8));
            return out;
        }
        return {};
    }
};

// Without a condition either button opens the dialog with its direction;
// nothing is searched.
TEST_F(CovSearchFake, NoConditionOpensTheDialogWithTheButtonsDirection) {
    const struct { int down, radio; } cases[] = {{1, IDC_CVSR_DOWN}, {0, IDC_CVSR_UP}};
    for (const auto& c : cases) {
        setConditions(0);
        EXPECT_EQ(covSearchButton(view_, c.down), 0);
        const HWND d = covSearchWindow();
        ASSERT_TRUE(d) << c.down;
        EXPECT_EQ(::IsDlgButtonChecked(d, c.radio), BST_CHECKED) << c.down;
        ::DestroyWindow(d);
        mvxtest::pumpPending();
    }
    EXPECT_EQ(searches(), 0u);
}

// The caret beyond the range's end going down: 61443, the kernel not asked;
// with Scan Whole Region the range is searched once.
TEST_F(CovSearchFake, ACaretBeyondTheRangeIsRefusedBeforeTheKernel) {
    setConditions(0x1000, 0, 0x10); // Execute
    caretAt(0x20);
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(covSearchButton(view_, 1), COVS_E_EXCEEDED);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("Already exceed search region."), std::string::npos)
            << boxes.shown()[0].text;
    }
    EXPECT_EQ(searches(), 0u);
    // Scan Whole Region searches the range whatever the caret.
    cov_[0x08] = 4;
    covSearchCond b{};
    ASSERT_TRUE(covSearchGet(&b));
    b.flags |= COVS_WHOLE;
    covSearchPut(&b);
    EXPECT_EQ(covSearchButton(view_, 1), 0);
    EXPECT_EQ(selected(), 0x08);
    ASSERT_TRUE(covSearchGet(&b));
    EXPECT_FALSE(b.flags & COVS_WHOLE) << "for one search";
}

// No Use, Execute and Execute x Read checked in the dialog: the values 0, 1
// and 5 go to the kernel; finding none quotes ".X$".
TEST_F(CovSearchFake, ASearchThatFindsNothingQuotesItsConditions) {
    for (uint32_t a = 0; a <= 0xFF; ++a)
        cov_[a] = 2; // written only
    setConditions(0);
    caretAt(0x20);
    ASSERT_EQ(covSearchButton(view_, 1), 0);
    const HWND d = covSearchWindow();
    ASSERT_TRUE(d);
    for (int id : {IDC_CVSR_NOUSE, IDC_CVSR_EXEC, IDC_CVSR_EXREAD}) {
        ::CheckDlgButton(d, id, BST_CHECKED);
        ::SendMessageA(d, WM_COMMAND, WPARAM(id), 0);
    }
    ::SetDlgItemTextA(d, IDC_CVSR_FROM, "0");
    ::SetDlgItemTextA(d, IDC_CVSR_TO, "0xFF");
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    ::SendMessageA(d, WM_COMMAND, IDOK, 0);
    mvxtest::pumpPending();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("\".X$\""), std::string::npos) << boxes.shown()[0].text;
    EXPECT_EQ(lastValues(), (std::vector<uint16_t>{0, 1, 5}));
    EXPECT_EQ(covSearchState(COVS_ASK), COVS_IDLE);
}

// A hit's cell is selected; the next search starts beside it, down and up.
TEST_F(CovSearchFake, AHitSelectsItsCellAndTheNextSearchStartsBesideIt) {
    cov_[0x35] = 4 | 1; // executed and read
    cov_[0x47] = 4 | 1;
    setConditions(0x2000); // Execute x Read
    caretAt(0x20);
    EXPECT_EQ(covSearchButton(view_, 1), 0);
    EXPECT_EQ(selected(), 0x35);
    EXPECT_EQ(covSearchButton(view_, 1), 0);
    EXPECT_EQ(selected(), 0x47);
    EXPECT_EQ(covSearchButton(view_, 0), 0);
    EXPECT_EQ(selected(), 0x35);
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(covSearchButton(view_, 0), COVS_E_NOT_FOUND);
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(selected(), 0x35) << "the last hit stays selected";
}

} // namespace
