// The watch dialogs and the saved watch list over demo0103 on a private
// hwsim (TAPSTICK2, df0103) in process: Add Watch and Change Watch fields
// and their errors, Quick Watch's view, add, edits and Esc, the lines of
// the "Variable" and "Quick Watch" sections and their loading, the
// expression history.
#include "va_dialogs.h"
#include "va_eval.h"
#include "va_persist.h"
#include "va_rows.h"
#include "va_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "res/shell_ids.h"
#include "session/programs.h"
#include "session/run.h"
#include "util/fmtval.h"
#include "util/nodelist.h"

#include <guisession.h>
#include <guitest.h>
#include <lmfgen.h>
#include <mvxcore.h>

#include "app/mdiwnd.h"
#include "prjfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool downloaded(uint32_t rc) {
    return rc == 0 || dnlIsAcceptedWarning(rc);
}

std::unique_ptr<vaValueRec> newRec() {
    auto r = std::make_unique<vaValueRec>();
    vaClearRecord(r.get());
    return r;
}

vaEntryRec entryOf(const std::string& text, uint16_t format = FMTF_DEFAULT, uint8_t size = 0,
                   uint16_t count = 1) {
    vaEntryRec e{};
    std::snprintf(e.text, sizeof e.text, "%s", text.c_str());
    e.trial = VA_TRIAL_VAR;
    e.format = format;
    e.sizeCode = size;
    e.count = count;
    return e;
}

std::vector<std::string> histTexts() {
    std::vector<std::string> out;
    for (int i = 0; i < vaHistCount(); ++i) {
        vaEntryRec e{};
        vaHistGet(i, &e);
        out.push_back(e.text);
    }
    return out;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of SECTION in an INI text.
std::vector<std::string> sectionLines(const std::string& text, const std::string& section) {
    std::istringstream in(text);
    std::vector<std::string> out;
    bool inside = false;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty() && l[0] == '[') {
            inside = l == "[" + section + "]";
            continue;
        }
        if (inside && !l.empty()) out.push_back(l);
    }
    return out;
}

std::string rowText(HWND grid, int32_t row) {
    char buf[VC_MAXCHARS + 1] = "";
    VcRowTextReq r{row, sizeof buf, buf};
    SendMessageA(grid, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&r));
    return buf;
}

std::vector<std::string> gridNames(HWND grid) {
    std::vector<std::string> out;
    const auto n = int32_t(SendMessageA(grid, VCM_GETROWCOUNT, 0, 0));
    for (int32_t i = 0; i < n; ++i)
        out.push_back(rowText(grid, i));
    return out;
}

void click(HWND dlg, int id) {
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id).v));
}

std::string text(HWND dlg, int id) {
    char t[VA_ENTRY_TEXT] = "";
    GetDlgItemTextA(dlg, id, t, sizeof t);
    return t;
}

// A dialog of T with ACT run once it is up; ACT ends it.
template <class T> class Driven : public T {
  public:
    using T::T;
    std::function<void(T*)> act;
    BOOL OnInitDialog() override {
        const BOOL r = T::OnInitDialog();
        if (act) act(this);
        return r;
    }
};

class VaDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        sess = guitest::sessionWithDemo(&why);
        ASSERT_TRUE(sess) << why;
        vaClearAll();
        vaHistClear();
        dir_ = mvx_test_temp_dir("vadlg");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        if (HWND v = vaWatchView()) SendMessageA(GetParent(v), WM_CLOSE, 0, 0);
        mvxtest::pumpUntil([] { return !vaWatchView(); });
        vaClearAll();
        vaHistClear();
        std::filesystem::remove_all(dir_);
    }
    void stopInMain() {
        sess->chooseMenu(ID_RUN_CPURESET);
        ASSERT_TRUE(sess->runTo(0x0018));
    }
    // An evaluated entry added to the watch window at its end.
    void watch(const std::string& t, uint8_t size = 0, uint16_t count = 1,
               uint16_t format = FMTF_DEFAULT) {
        vaShowWindow(0);
        ASSERT_TRUE(vaWatchView());
        const vaEntryRec e = entryOf(t, format, size, count);
        auto r = newRec();
        ASSERT_EQ(vaEvaluateEntry(&e, "", 0, r.get()), 0) << t;
        ASSERT_EQ(vaAddRow(vaWatchView(), r.get(), 1, 9999, 1), 0) << t;
    }
    std::vector<std::string> watchNames() {
        return vaWatchView() ? gridNames(GetDlgItem(vaWatchView(), IDC_VA_NAME))
                             : std::vector<std::string>{};
    }
    HGLOBAL watchTree() { return *vaTreeHead(VA_TREE_WATCH); }
    std::string file(const std::string& name) { return dir_ + "/" + name; }

    guitest::GuiSession* sess = nullptr;
    std::string dir_;
};

// The fixed fields are taken from the right: an expression keeps its commas.
TEST(VaPersist, FieldsSplitFromTheRight) {
    struct Case {
        std::string line;
        int fixed;
        bool ok;
        std::string text, last;
    } cases[] = {
        {"origin,.,N,A,+,1", 5, true, "origin", "1"},
        {"f(a,b),H,N,A,+,1", 5, true, "f(a,b)", "1"},
        {",P,L,W,+,4", 5, true, "", "4"},
        {"origin,.,N,A,+", 5, false, "", ""},
        {"x[1,2],D,W,3", 3, true, "x[1,2]", "3"},
        {"a,b", 3, false, "", ""},
    };
    for (const Case& c : cases) {
        std::string text, fields[5];
        EXPECT_EQ(vaSplitFields(c.line, c.fixed, &text, fields), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(text, c.text) << c.line;
        EXPECT_EQ(fields[c.fixed - 1], c.last) << c.line;
    }
    // Letters and long names; anything else reads as Proper, variable, Adaptive.
    EXPECT_EQ(vaFormatFromField("Hex"), FMTF_HEX);
    EXPECT_EQ(vaFormatFromField("String"), FMTF_CHAR);
    EXPECT_EQ(vaFormatFromField("Oops"), FMTF_OCT) << "the first letter counts";
    EXPECT_EQ(vaFormatFromField("x"), FMTF_DEFAULT);
    EXPECT_EQ(vaSizeFromLetter('H'), VA_SIZE_WORD);
    EXPECT_EQ(vaSizeFromLetter('?'), VA_SIZE_ADAPTIVE);
    EXPECT_EQ(vaKindFromLetter('?'), VA_KIND_VAR);
    EXPECT_EQ(vaSizeLetter(VA_SIZE_BIT), 'A');
}

// At most 16 expressions, the oldest dropped, a repeated one moved to the
// newest place; the saved texts come back, commas in the expression kept.
TEST(VaPersist, HistoryKeepsTheLastSixteen) {
    vaHistClear();
    for (int i = 0; i < 17; ++i) {
        const vaEntryRec e = entryOf("e" + std::to_string(i));
        ASSERT_EQ(vaHistAdd(&e), 0);
    }
    ASSERT_EQ(vaHistCount(), 16);
    EXPECT_EQ(histTexts().front(), "e1") << "e0 dropped";
    const vaEntryRec again = entryOf("e5", FMTF_HEX, VA_SIZE_WORD, 0);
    ASSERT_EQ(vaHistAdd(&again), 0);
    std::vector<std::string> h = histTexts();
    ASSERT_EQ(h.size(), 16u);
    EXPECT_EQ(h.back(), "e5");
    EXPECT_EQ(std::count(h.begin(), h.end(), "e5"), 1);
    std::string saved;
    ASSERT_EQ(vaHistToText(&saved, 15), 0);
    EXPECT_EQ(saved, "e5,H,W,1") << "count 0 became 1";
    EXPECT_EQ(vaHistToText(&saved, 16), -1);

    vaHistClear();
    EXPECT_EQ(vaHistFromText("f(a,b),String,D,12"), 0);
    EXPECT_EQ(vaHistFromText("plain"), 0);
    EXPECT_EQ(vaHistFromText(""), -1);
    ASSERT_EQ(vaHistCount(), 2);
    vaEntryRec e{};
    ASSERT_EQ(vaHistGet(0, &e), 0);
    EXPECT_STREQ(e.text, "f(a,b)");
    EXPECT_EQ(e.format, FMTF_CHAR);
    EXPECT_EQ(e.sizeCode, VA_SIZE_DWORD);
    EXPECT_EQ(e.count, 12);
    ASSERT_EQ(vaHistGet(1, &e), 0);
    EXPECT_EQ(e.count, 1) << "a missing count";
    EXPECT_EQ(vaHistRemove(0), 0);
    EXPECT_EQ(histTexts(), (std::vector<std::string>{"plain"}));
    vaHistClear();
}

// The watch data's reset (the debugger's reset, a project's load) takes the
// history with the rows: a later save writes none of it.
TEST(VaPersist, ClearingTheWatchDataEmptiesTheHistory) {
    vaHistClear();
    const vaEntryRec e = entryOf("latch", FMTF_BIN);
    ASSERT_EQ(vaHistAdd(&e), 0);
    vaClearAll();
    EXPECT_EQ(vaHistCount(), 0);
}

// origin and a Word address row of 4 at 0xFB04 save one line each, the
// history goes under "Quick Watch"; loading closes origin, makes the address
// row an array again and takes the history back.
TEST_F(VaDialogs, WatchListSavesAndLoads) {
    stopInMain();
    watch("origin");
    watch("0xFB04", VA_SIZE_WORD, 4);
    for (const char* t : {"shade", "f(a,b)"}) {
        const vaEntryRec e = entryOf(t, FMTF_HEX);
        vaHistAdd(&e);
    }
    const std::string path = file("one.pri");
    prjKeyCtx ctx{};
    std::snprintf(ctx.path, sizeof ctx.path, "%s", path.c_str());
    ASSERT_EQ(vaSaveList(&ctx, 0), 0);
    EXPECT_NE(vaSaveEnvFile((file("missing") + "/watch.wch").c_str()), 0)
        << "a watch file in a folder that does not exist";
    std::vector<std::string> lines = sectionLines(slurp(path), "Variable");
    ASSERT_GE(lines.size(), 6u) << slurp(path);
    EXPECT_EQ(lines[3], "0=.origin,.,N,A,+,1");
    EXPECT_EQ(lines[4], "1=.0xFB04,P,L,W,+,4");
    EXPECT_EQ(lines[5], "Line=2");
    EXPECT_EQ(lines[0].rfind("Geometry=", 0), 0u);
    EXPECT_EQ(lines[1], "Window=Normal");
    std::vector<std::string> hist = sectionLines(slurp(path), "Quick Watch");
    ASSERT_GE(hist.size(), 2u);
    EXPECT_EQ(hist[0], "0=shade,H,A,1");
    EXPECT_EQ(hist[1], "1=f(a,b),H,A,1");

    // An opened struct saves one line; its members none.
    SendMessageA(vaWatchView(), WM_VV_TOGGLEROW, 1, 0);
    ASSERT_EQ(watchNames().size(), 4u);
    ASSERT_EQ(vaSaveList(&ctx, 1), 0);
    lines = sectionLines(slurp(path), "Variable");
    EXPECT_EQ(lines[3], "0=+origin,.,N,A,-,1");
    EXPECT_EQ(lines[4], "1=.0xFB04,P,L,W,+,4");
    EXPECT_EQ(lines[5], "Line=2");
    ASSERT_GE(sectionLines(slurp(path), "Quick Watch").size(), 2u) << "watch-only left it";

    vaHistClear();
    ASSERT_EQ(vaLoadList(&ctx, 1), 0);
    ASSERT_TRUE(mvxtest::pumpUntil([] { return vaWatchView() != HWND(); }));
    EXPECT_EQ(watchNames(), (std::vector<std::string>{"+origin", "+0xFB04[4]"}));
    {
        vaLockedRow a(vaRowAt(watchTree(), 1, nullptr));
        ASSERT_TRUE(a.d);
        EXPECT_EQ(vaKind(&a.d->rec), VA_KIND_ADDR);
        EXPECT_TRUE(a.d->rec.attr & VA_AT_ARRAY);
        EXPECT_EQ(a.d->rec.dims[0], 4);
        EXPECT_EQ(a.d->rec.adr.sizeCode, VA_SIZE_WORD);
        vaLockedRow o(vaRowAt(watchTree(), 0, nullptr));
        EXPECT_FALSE(o.d->rec.attr & VA_AT_EXPANDED);
    }
    EXPECT_EQ(histTexts(), (std::vector<std::string>{"shade", "f(a,b)"}));
    EXPECT_EQ(rowText(GetDlgItem(vaWatchView(), IDC_VA_VALUE), 0), "0xFB00");
}

// The project's save writes the sections through the section table and
// its load brings the rows, the window and the history back.
TEST_F(VaDialogs, ProjectSaveAndOpenKeepTheWatchList) {
    stopInMain();
    watch("shade", 0, 1, FMTF_HEX);
    const vaEntryRec e = entryOf("latch", FMTF_BIN);
    vaHistAdd(&e);
    const std::string prj = file("w.prj");
    ASSERT_EQ(prjSaveAll(sess->main(), prj.c_str(), 0), 0);
    const std::string text = slurp(file("w.pri"));
    const std::vector<std::string> lines = sectionLines(text, "Variable");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "0=.shade,H,N,A,+,1"), lines.end()) << text;
    EXPECT_LT(text.find("[Variable]"), text.find("[Quick Watch]"));
    EXPECT_EQ(sectionLines(text, "Quick Watch")[0], "0=latch,B,A,1");
    vaClearAll();
    vaHistClear();
    ASSERT_EQ(prjLoadAll(sess->main(), prj.c_str(), 0), 0);
    ASSERT_TRUE(mvxtest::pumpUntil([] { return vaWatchView() != HWND(); }));
    EXPECT_EQ(watchNames(), (std::vector<std::string>{" shade"}));
    EXPECT_EQ(histTexts(), (std::vector<std::string>{"latch"}));
}

// Loading: a five-field line is skipped, no "Line" or a missing or extra
// line gives 0xF104; an "R" row is a register even where a variable has
// its name; the watch file opens from the environment.
TEST_F(VaDialogs, LoadingRulesAndErrors) {
    stopInMain();
    auto write = [&](const std::string& name, const std::string& body) {
        std::ofstream(file(name)) << "[Variable]\nGeometry=0, 0, 0, 0\nWindow=Hide\n" << body;
        prjKeyCtx c{};
        std::snprintf(c.path, sizeof c.path, "%s", file(name).c_str());
        return c;
    };
    prjKeyCtx c = write("five.wch", "0=.shade,P,N,A,+\n1=.shade,H,N,A,+,1\nLine=2\n");
    ASSERT_EQ(vaLoadList(&c, 0), 0);
    EXPECT_EQ(vaVisibleCount(watchTree()), 1) << "the short line skipped";
    {
        vaLockedRow r(watchTree());
        EXPECT_EQ(r.d->rec.format, FMTF_HEX);
    }
    EXPECT_FALSE(vaWatchView()) << "a hidden watch window stays closed";
    struct Bad {
        const char* body;
        const char* why;
    } bad[] = {{"0=.shade,P,N,A,+,1\n", "no Line"},
               {"0=.shade,P,N,A,+,1\nLine=\n", "an empty Line"},
               {"0=.shade,P,N,A,+,1\nLine=2\n", "a missing line"},
               {"0=.shade,P,N,A,+,1\n1=.origin,P,N,A,+,1\nLine=1\n", "a line beyond the count"},
               {"0=\nLine=1\n", "an empty line"}};
    for (const Bad& b : bad) {
        prjKeyCtx k = write("bad.wch", b.body);
        EXPECT_EQ(vaLoadList(&k, 0), VA_E_BADPROJECT) << b.why;
    }
    EXPECT_EQ(vaOpenEnvFile(file("none.wch").c_str()), VA_E_NOFILE);
    // A project's boundary is kept by a save while the window is hidden.
    prjKeyCtx w = write("widths.pri", "Boundary=12845112\nLine=0\n");
    ASSERT_EQ(vaLoadList(&w, 1), 0);
    EXPECT_EQ(vaWatchWidths(), 12845112u);
    ASSERT_EQ(vaSaveList(&w, 0), 0);
    EXPECT_EQ(sectionLines(slurp(file("widths.pri")), "Variable")[2], "Boundary=12845112");

    // A variable named HL beside the register HL.
    const char* mod = "chip 3103\nprogram 0x0100\ninfo naming=1 startup=0 cc=0 cap=1 rlc=0\n"
                      "section .text 0x0000 code\n  bytes 10 00 FF FF\n"
                      "file main.c\nvar HL int 0xFB30\n"
                      "func main int 0x0010 0x08 base=27 close=35 frame=0\n"
                      "  line 27 0x0010\n  line 35 0x0014\nend\n";
    std::vector<uint8_t> bytes;
    std::string err;
    ASSERT_TRUE(LmfGenBuild(mod, false, &bytes, &err)) << err;
    std::ofstream(file("hl.lmf"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    dnlRequest rq{};
    ASSERT_TRUE(downloaded(dnlLoadFile(file("hl.lmf").c_str(), rq, 1)));
    write("hl.wch", "0=.HL,P,R,A,+,1\n1=.HL,P,N,A,+,1\nLine=2\n");
    ASSERT_EQ(vaOpenEnvFile(file("hl.wch").c_str()), 0);
    ASSERT_EQ(vaVisibleCount(watchTree()), 2);
    {
        vaLockedRow reg(vaRowAt(watchTree(), 0, nullptr)), var(vaRowAt(watchTree(), 1, nullptr));
        EXPECT_EQ(vaKind(&reg.d->rec), VA_KIND_REG);
        EXPECT_EQ(vaKind(&var.d->rec), VA_KIND_VAR);
        EXPECT_EQ(var.d->rec.address, 0xFB30u);
    }
    ASSERT_TRUE(downloaded(sess->downloadDemo()));
}

// Add Watch: Number's errors and its disabled state with Adaptive; OK adds
// the entry at the selected row and enters it in the history; Change Watch
// of a String entry checks String and OK keeps the entry in its place.
TEST_F(VaDialogs, AddAndChangeWatchFields) {
    stopInMain();
    vaShowWindow(0);
    const HWND view = vaWatchView();
    ASSERT_TRUE(view);
    struct Case {
        const char* number;
        ErrCode rc;
        uint16_t count;
    } cases[] = {{"0", VA_E_NUMBER, 0},
                 {"abc", VA_E_NUMBER, 0},
                 {"300", VA_E_VALUE, 0},
                 {"-1", VA_E_VALUE, 0},
                 {"", 0, 1},
                 {"256", 0, 256},
                 {"65537", 0, 1}};
    {
        vaEntryRec req = entryOf("0xFB04");
        Driven<CAddWatchDlg> dlg(CWnd::FromHandle(view), &req, 0);
        dlg.act = [&](CAddWatchDlg* d) {
            const HWND w = d->m_hWnd;
            EXPECT_EQ(text(w, IDC_AW_NAME), "0xFB04");
            EXPECT_TRUE(IsDlgButtonChecked(w, IDC_AW_PROPER));
            EXPECT_TRUE(IsDlgButtonChecked(w, IDC_AW_ADAPTIVE));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_AW_NUMBER))) << "Adaptive";
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_AW_ADD)));
            // Adaptive ignores Number.
            SetDlgItemTextA(w, IDC_AW_NUMBER, "abc");
            vaEntryRec e{};
            int failed = 0;
            EXPECT_EQ(d->ReadFields(&e, &failed), 0);
            EXPECT_EQ(e.count, 1);
            CheckRadioButton(w, IDC_AW_ADAPTIVE, IDC_AW_DWORD, IDC_AW_WORD);
            click(w, IDC_AW_WORD);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_AW_NUMBER)));
            for (const Case& c : cases) {
                SetDlgItemTextA(w, IDC_AW_NUMBER, c.number);
                failed = 0;
                EXPECT_EQ(d->ReadFields(&e, &failed), c.rc) << c.number;
                if (c.rc)
                    EXPECT_EQ(failed, IDC_AW_NUMBER) << c.number;
                else
                    EXPECT_EQ(e.count, c.count) << c.number;
            }
            EXPECT_EQ(e.sizeCode, VA_SIZE_WORD);
            // Apply reports the field's error and keeps the dialog.
            SetDlgItemTextA(w, IDC_AW_NUMBER, "300");
            EXPECT_EQ(d->Apply(), VA_E_VALUE);
            EXPECT_EQ(GetFocus(), GetDlgItem(w, IDC_AW_NUMBER));
            SetDlgItemTextA(w, IDC_AW_NUMBER, "4");
            SetDlgItemTextA(w, IDC_AW_NAME, "");
            EXPECT_EQ(d->ReadFields(&e, &failed), VA_E_MISSING);
            EXPECT_EQ(failed, IDC_AW_NAME);
            SetDlgItemTextA(w, IDC_AW_NAME, "0xFB04");
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        };
        EXPECT_EQ(dlg.DoModal(), 0);
    }
    EXPECT_EQ(watchNames(), (std::vector<std::string>{"+0xFB04[4]"}));
    EXPECT_EQ(histTexts(), (std::vector<std::string>{"0xFB04"}));

    // A String entry between two others, selected, changed without changes.
    watch("origin", 0, 1, FMTF_CHAR);
    watch("shade");
    SendMessageA(GetDlgItem(view, IDC_VA_NAME), VCM_SETCURROW, 1, 1);
    vaEntryRec req{};
    ASSERT_EQ(vaEntryOfSelected(view, &req), 0);
    EXPECT_STREQ(req.text, "origin");
    {
        Driven<CAddWatchDlg> dlg(CWnd::FromHandle(view), &req, 1);
        dlg.act = [&](CAddWatchDlg* d) {
            const HWND w = d->m_hWnd;
            char caption[64] = "";
            GetWindowTextA(w, caption, sizeof caption);
            EXPECT_STREQ(caption, "Change Watch");
            EXPECT_TRUE(IsDlgButtonChecked(w, IDC_AW_STRING));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_AW_ADD))) << "no Add in Change mode";
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        };
        EXPECT_EQ(dlg.DoModal(), 0);
    }
    EXPECT_EQ(watchNames(), (std::vector<std::string>{"+0xFB04[4]", "+origin", " shade"}));
    {
        vaLockedRow o(vaRowAt(watchTree(), 1, nullptr));
        EXPECT_EQ(o.d->rec.format, FMTF_CHAR);
    }
    // The name box's list: the history newest first; an entry brings its
    // radix, size and count.
    {
        vaEntryRec add = entryOf("");
        Driven<CAddWatchDlg> dlg(CWnd::FromHandle(view), &add, 0);
        dlg.act = [&](CAddWatchDlg* d) {
            const HWND w = d->m_hWnd, box = GetDlgItem(w, IDC_AW_NAME);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_AW_ADD))) << "no text";
            SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_AW_NAME, CBN_DROPDOWN), LPARAM(box.v));
            ASSERT_EQ(SendMessageA(box, CB_GETCOUNT, 0, 0), 2);
            char first[64] = "";
            SendMessageA(box, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
            EXPECT_STREQ(first, "origin");
            SendMessageA(box, CB_SETCURSEL, 1, 0);
            SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_AW_NAME, CBN_SELCHANGE), LPARAM(box.v));
            EXPECT_TRUE(IsDlgButtonChecked(w, IDC_AW_WORD));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_AW_NUMBER)));
            EXPECT_EQ(text(w, IDC_AW_NUMBER), "4");
            PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    // The address row's size and count go to Change Watch's fields.
    SendMessageA(GetDlgItem(view, IDC_VA_NAME), VCM_SETCURROW, 1, 0);
    ASSERT_EQ(vaEntryOfSelected(view, &req), 0);
    EXPECT_EQ(req.sizeCode, VA_SIZE_WORD);
    EXPECT_EQ(req.count, 4);
}

// Quick Watch: the disassembly window gives no source scope; View twice
// shows only the second expression; Add copies an opened struct with its
// open members; a typed value disables the expression box until Write in
// or Restore, and Esc then restores instead of closing.
TEST_F(VaDialogs, QuickWatchViewAddEditsAndEsc) {
    stopInMain();
    ASSERT_TRUE(sess->board("poke fb00 00000000"));
    // The disassembly window leaves the scope file empty, the source
    // window gives its file's name.
    sess->chooseMenu(ID_BROWSE_ASSEMBLE);
    sess->chooseMenu(ID_BROWSE_SOURCE);
    CMdiWndBase* das = frmCore()->FindWndOfKind(MDI_KIND_DISASM);
    CMdiWndBase* src = frmCore()->FindWndOfKind(MDI_KIND_SOURCE);
    ASSERT_TRUE(das && src);
    char scope[64] = "";
    vaQuickWatchScope(das->GetViewHwnd(), scope, sizeof scope);
    EXPECT_STREQ(scope, "");
    vaQuickWatchScope(src->GetViewHwnd(), scope, sizeof scope);
    EXPECT_STREQ(scope, "main.c");
    vaQuickParam p{"table", "", 0};
    std::vector<std::string> firstRows, secondRows;
    {
        Driven<CQuickWatchDlg> dlg(CWnd::FromHandle(appMainWnd()), &p);
        dlg.act = [&](CQuickWatchDlg* d) {
            const HWND w = d->m_hWnd;
            const HWND names = GetDlgItem(w, IDC_QW_NAMEGRID);
            firstRows = gridNames(names);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_QW_RADIX)));
            SetDlgItemTextA(w, IDC_QW_NAME, "origin");
            EXPECT_EQ(d->View(), 0);
            secondRows = gridNames(names);
            // origin opened, then copied into the watch window.
            SendMessageA(w, WM_VV_TOGGLEROW, 1, 0);
            EXPECT_EQ(gridNames(names),
                      (std::vector<std::string>{"-origin", "   origin.x", "   origin.y"}));
            d->AddToWatch();
            // A typed value: the expression box and View and Add disabled.
            EXPECT_EQ(vaCommitEdit(w, 1, "1234"), 0);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_QW_NAME)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_QW_VIEW)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_QW_ADD)));
            click(w, IDC_QW_WRITEIN);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_QW_NAME)));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_QW_VIEW)));
            // Esc with a pending value restores and keeps the dialog.
            EXPECT_EQ(vaCommitEdit(w, 1, "7777"), 0);
            SendMessageA(w, WM_COMMAND, IDCANCEL, 0);
            EXPECT_TRUE(IsWindow(w));
            EXPECT_EQ(vaEditListNotEmpty(w), 0);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_QW_NAME)));
            EXPECT_EQ(GetFocus(), GetDlgItem(w, IDC_QW_NAME));
            // Esc without one closes.
            PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        };
        dlg.DoModal();
    }
    EXPECT_EQ(firstRows, (std::vector<std::string>{"+table[4][2]"}));
    EXPECT_EQ(secondRows, (std::vector<std::string>{"+origin"})) << "only the second";
    EXPECT_EQ(sess->peek(0xFB00, 2), "34 12") << "Write in wrote; Esc dropped 7777";
    EXPECT_FALSE(*vaTreeHead(VA_TREE_QUICK)) << "closing empties the rows";
    EXPECT_EQ(watchNames(), (std::vector<std::string>{"-origin", "   origin.x", "   origin.y"}));
    EXPECT_EQ(histTexts(), (std::vector<std::string>{"table", "origin"}));
}

} // namespace
