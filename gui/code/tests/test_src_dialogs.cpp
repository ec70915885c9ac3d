// The source window's dialogs over the session with demo0103 stopped at
// 0x0010: SourceText's reading of position texts and what it proposes.
#include "src_textdlg.h"

#include "app/app.h"
#include "app/frame.h"
#include "res/shell_ids.h"
#include "util/utl.h"

#include <guisession.h>
#include <guitest.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>


namespace {

// Drives the source position resolver and its dialog on one session shared by the tests. SetUp
// loads the demo program once per process, then resets the CPU and the dialog's kept state before
// each test, so the proposed text starts from the same PC and no entries from an earlier test.
class SrcDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        s = &guitest::session();
        ASSERT_TRUE(s->ready()) << s->why();
        // Set only after the download has passed its check, so a failed download is tried again by
        // the next test.
        static bool loaded = false;
        if (!loaded) {
            const uint32_t rc = s->downloadDemo();
            // Only the upper 16 bits count as failure here: a result of 0x00000003 would pass,
            // 0x00010000 would not.
            ASSERT_EQ(rc & 0xFFFF0000u, 0u) << std::hex << rc;
            loaded = true;
        }
        s->chooseMenu(ID_RUN_CPURESET);
        srcResetTextDlgState();
    }
    guitest::GuiSession* s = nullptr;
};

bool endsWith(const std::string& s, const std::string& tail) {
    // The size test must come first: with a shorter s the unsigned subtraction would wrap and
    // compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(SrcDialogs, SourceTextReadsLinesAddressesAndFilePositions) {
    char work[600] = "";
    utlGetWorkDir(work);
    std::string dir = work;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    FILE* f = fopen((dir + "a").c_str(), "w");
    ASSERT_TRUE(f);
    fputs("one\n", f);
    fclose(f);
    const struct {
        const char* text;
        int address;
        uint32_t rc;
        const char* fileTail; // "" for the view's own file
        uint32_t line;
    } cases[] = {
        {"25", 0, 0, "", 25},
        {"0", 0, 0, "", 1},
        {"25", 1, 0, "main.c", 34},
        {"", 0, 0xF004, nullptr, 0},
        {"main.c#abc", 0, 0xF006, nullptr, 0},
        {"a#b#12", 0, 0, "/a", 12},
        {"nosuch.c", 0, 0xF101, nullptr, 0},
        {"12x", 0, 0xF006, nullptr, 0},
        // Every failure in address mode is the symbol error.
        {"", 1, 0xF500, nullptr, 0},
        {"main.c#abc", 1, 0xF500, nullptr, 0},
        {"no_such_symbol", 1, 0xF500, nullptr, 0},
        {"nosuch.c#3", 1, 0xF500, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" address " << c.address);
        srcPosRec rec{};
        // A marker that shows whether a successful call really clears the name when the position
        // is in the view's own file.
        strcpy(rec.file, "untouched");
        EXPECT_EQ(srcResolvePosText(c.text, c.address, &rec), c.rc);
        // After a failure only the return code is checked; the record's contents are left open.
        if (c.rc || !c.fileTail) continue;
        if (!*c.fileTail) {
            EXPECT_STREQ(rec.file, "");
        } else {
            EXPECT_TRUE(endsWith(rec.file, c.fileTail)) << rec.file;
        }
        EXPECT_EQ(rec.line, c.line);
    }
    remove((dir + "a").c_str());
}

// The dialog on a record: ACT runs once it is up.
class DrivenTextDlg : public CSrcTextDlg {
  public:
    std::function<void(HWND)> act;
    std::string proposed;
    bool addressChecked = false;
    using CSrcTextDlg::CSrcTextDlg;
    // The proposed text and the button are read before act runs, because act may overwrite them.
    // The modal loop has not started yet, so act posts its closing commands instead of sending
    // them.
    BOOL OnInitDialog() override {
        const BOOL r = CSrcTextDlg::OnInitDialog();
        proposed = mvxtest::shown(mvxtest::findById(m_hWnd, IDC_STXT_TO));
        addressChecked = ::IsDlgButtonChecked(m_hWnd, IDC_STXT_ADDRESS) == BST_CHECKED;
        if (act) act(m_hWnd);
        return r;
    }
};

// The blocks depend on their order: the "30" accepted in the first is the history entry proposed
// in the second.
TEST_F(SrcDialogs, SourceTextProposesThePcThenTheNewestEntryAndRemembersTheChoice) {
    srcPosRec rec{};
    srcDefaultPosText(&rec);
    EXPECT_STREQ(rec.text, "main.c#27");
    {
        DrivenTextDlg d(CWnd::FromHandle(appMainWnd()), &rec);
        d.act = [](HWND w) {
            SetDlgItemTextA(w, IDC_STXT_TO, "30");
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        };
        EXPECT_EQ(d.DoModal(), IDOK);
        EXPECT_EQ(d.proposed, "main.c#27");
        EXPECT_FALSE(d.addressChecked) << "no text given: Line/File";
        EXPECT_STREQ(rec.file, "");
        EXPECT_EQ(rec.line, 30u);
    }
    EXPECT_EQ(srcGetTextChoice(), 2);
    ASSERT_EQ(srcTextHistory().GetCount(), 1);
    {
        srcPosRec again{};
        srcDefaultPosText(&again);
        DrivenTextDlg d(CWnd::FromHandle(appMainWnd()), &again);
        const char* platform = getenv("QT_QPA_PLATFORM");
        // The fallback name also keeps a null pointer from getenv out of the string.
        const std::string png = std::string("SourceText-") + (platform ? platform : "default") + ".png";
        d.act = [png](HWND w) {
            // Handles waiting messages, such as paints, before the picture is taken; Cancel is
            // posted only afterwards.
            mvxtest::pumpPending();
            EXPECT_TRUE(mvxtest::grab(w, png));
            PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        };
        EXPECT_EQ(d.DoModal(), IDCANCEL);
        EXPECT_EQ(d.proposed, "30") << "the newest history entry";
        EXPECT_EQ(again.line, 0u) << "Cancel leaves the record";
    }
    {
        // A failure keeps the dialog open; the view's selection is proposed.
        srcPosRec sel{};
        strcpy(sel.text, "main");
        // Makes the dialog propose "main" although "30" is still in the history.
        sel.textGiven = 1;
        srcSetTextChoice(0);
        DrivenTextDlg d(CWnd::FromHandle(appMainWnd()), &sel);
        mvxtest::BoxScript boxes;
        // Queued before DoModal, since the error box comes up inside it.
        boxes.answer(IDOK);
        d.act = [](HWND w) {
            SetDlgItemTextA(w, IDC_STXT_TO, "no_such_symbol");
            PostMessageA(w, WM_COMMAND, IDOK, 0);
            // Handled after the failed OK. Had OK closed the dialog, DoModal would return IDOK
            // instead.
            PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        };
        EXPECT_EQ(d.DoModal(), IDCANCEL);
        EXPECT_EQ(d.proposed, "main");
        EXPECT_TRUE(d.addressChecked) << "a text given: Address/Symbol";
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("f500: Illegal symbol."), std::string::npos) << boxes.shown()[0].text;
    }
}

} // namespace
