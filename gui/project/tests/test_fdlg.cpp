// The file dialogs over the session fixture's program on a private hwsim:
// the Download dialog's options and downloads, the save and upload ranges,
// the remembered types and folders, the "Load File" and "View File"
// sections. The dialogs are answered by the layer's script.
#include "dl_project.h"
#include "prj_test_util.h"
#include "fdlg_dialogs.h"
#include "fdlg_model.h"
#include "res/filedlg_ids.h"

#include "res/shell_ids.h"
#include "session/run.h"
#include "util/hmem.h"
#include "util/utl.h"

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>
#include <prjkeys.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mvxtest::BoxScript;

// The code of demo0103 at 0x10 and at add (0x40), as its source lists it.
const char kCodeAdd[] = "7F 10 00 E0 A3 02 9F 04 FE AF";

std::string demo() {
    return MVX_PROGRAM_AT("/demo0103.lmf");
}

// The byte of the generated HEX images at A.
unsigned patternAt(uint32_t a) {
    return (a * 7 + 3) & 0xFF;
}

std::string patternText(uint32_t from, int n) {
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", patternAt(from + uint32_t(i)));
        s += (i ? " " : "") + std::string(b);
    }
    return s;
}

HWND ctl(HWND dlg, int id) {
    return mvxtest::findById(dlg, id);
}

bool enabled(HWND dlg, int id) {
    return IsWindowEnabled(ctl(dlg, id)) != FALSE;
}

void setText(HWND dlg, int id, const std::string& t) {
    SetWindowTextA(ctl(dlg, id), t.c_str());
}

std::string textOf(HWND dlg, int id) {
    char b[2100] = "";
    GetWindowTextA(ctl(dlg, id), b, sizeof b);
    return b;
}

void clickBox(HWND dlg, int id) {
    SendMessageA(ctl(dlg, id), BM_CLICK, 0, 0);
    mvxtest::pumpPending();
}

void setCheck(HWND dlg, int id, bool on) {
    if ((IsDlgButtonChecked(GetParent(ctl(dlg, id)), id) == BST_CHECKED) != on) clickBox(dlg, id);
}

// The user picks type entry INDEX (from 1).
void chooseType(HWND dlg, int index) {
    HWND combo = ctl(dlg, IDC_FDLG_TYPE);
    SendMessageA(combo, CB_SETCURSEL, WPARAM(index - 1), 0);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_FDLG_TYPE, CBN_SELCHANGE), LPARAM(combo.v));
    mvxtest::pumpPending();
}

int typeShown(HWND dlg) {
    return int(SendMessageA(ctl(dlg, IDC_FDLG_TYPE), CB_GETCURSEL, 0, 0)) + 1;
}

// The files the list shows (folders left out).
std::vector<std::string> listed(HWND dlg) {
    HWND list = ctl(dlg, lst1);
    std::vector<std::string> out;
    const int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char b[512] = "";
        SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(b));
        if (b[0] && b[strlen(b) - 1] != '/') out.push_back(b);
    }
    return out;
}

// OK pressed with NAME typed; true when the dialog is still up afterwards.
bool okStays(HWND dlg, const std::string& name) {
    setText(dlg, IDC_FDLG_NAME, name);
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    mvxtest::pumpPending();
    return IsWindowVisible(dlg) != FALSE;
}

// The message boxes' texts so far (the file dialogs themselves left out).
std::vector<std::string> boxes(const BoxScript& script) {
    std::vector<std::string> out;
    for (const BoxScript::Shown& b : script.shown())
        if (!b.text.empty()) out.push_back(b.text);
    return out;
}


class FileDlg : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        sess = &s;
        dir = testFolder("fd");
        ASSERT_FALSE(dir.empty());
        for (const char* n : {"a.hex", "b.bin", "c.lmf", "d.cvb", "e.sfr", "f.wch", "g.evn"})
            std::ofstream(dir + "/" + n) << "x";
        fdlgResetKindDirs();
        fdlgSetLastOpenType(0);
    }
    void TearDown() override {
        EXPECT_TRUE(removeFolder(dir));
    }
    // A dialog of KIND run with the script's steps.
    INT_PTR run(int32_t kind) {
        CDbgFileDlg dlg(kind, FALSE, dir.c_str());
        return dlg.DoModal();
    }
    guitest::GuiSession* sess = nullptr;
    std::string dir;
};

// Symbol, Object and Erase unticked, a HEX offset above 1 MB: refused with
// the focus on the box or text at fault; an empty offset loads at 0; the
// next dialog starts on the HEX entry.
TEST_F(FileDlg, DownloadOptionsAreCheckedAndRemembered) {
    fdlgSetKindDir(FDLG_DOWNLOAD, dir.c_str());
    BoxScript script;
    bool stayed1 = false, stayed2 = false, focus1 = false, focus2 = false;
    std::vector<std::string> firstList;
    script.act([&](HWND dlg) {
        firstList = listed(dlg);
        for (int id : {IDC_DL_SYMBOL, IDC_DL_OBJECT, IDC_DL_ERASE})
            setCheck(dlg, id, false);
        stayed1 = okStays(dlg, demo());
        focus1 = GetFocus() == ctl(dlg, IDC_DL_OBJECT);
        chooseType(dlg, 2);
        setText(dlg, IDC_DL_OFFSET, "0x100000");
        stayed2 = okStays(dlg, MVX_BUILD_AT("images/mid16.hex"));
        focus2 = GetFocus() == ctl(dlg, IDC_DL_OFFSET);
        setText(dlg, IDC_DL_OFFSET, "");
        setCheck(dlg, IDC_DL_ERASE, true);
        setText(dlg, IDC_FDLG_NAME, MVX_BUILD_AT("images/mid16.hex"));
        return IDOK;
    });
    script.answer(IDOK);
    script.answer(IDOK);
    sess->chooseMenu(ID_FILE_DOWNLOAD);
    EXPECT_EQ(script.unanswered(), 0u);
    EXPECT_EQ(firstList, (std::vector<std::string>{"c.lmf"}));
    EXPECT_TRUE(stayed1 && focus1);
    EXPECT_TRUE(stayed2 && focus2);
    EXPECT_EQ(boxes(script), (std::vector<std::string>{"Ff004: Missing parameter.",
                                                        "Ff004: Missing parameter."}));
    EXPECT_EQ(sess->peek(0x1234, 16), patternText(0x1234, 16));
    EXPECT_EQ(fdlgGetLoadSettings().format, 6);
    EXPECT_EQ(fdlgGetLoadSettings().offset, CString(""));
    EXPECT_STREQ(fdlgGetKindDir(FDLG_UPLOAD), MVX_BUILD_AT("images"));

    // The remembered format picks the HEX entry through its wildcard.
    fdlgSetKindDir(FDLG_DOWNLOAD, dir.c_str());
    int shown = 0;
    std::vector<std::string> hexList;
    script.act([&](HWND dlg) {
        shown = typeShown(dlg);
        hexList = listed(dlg);
        return IDCANCEL;
    });
    sess->chooseMenu(ID_FILE_DOWNLOAD);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(hexList, (std::vector<std::string>{"a.hex"}));
}

// "Binary Data" disables Symbol, Object and CPU and enables the offset;
// the load module again enables them and shows the offset "0" disabled;
// unticking Object unticks Erase, ticking Erase ticks Object.
TEST_F(FileDlg, DownloadTypeSwitchesTheBoxes) {
    BoxScript script;
    struct Seen {
        bool symbol, object, cpu, offset;
        std::string text;
    } bin{}, lm{};
    bool eraseCleared = false, objectSet = false, eraseOffered = false;
    script.act([&](HWND dlg) {
        eraseOffered = enabled(dlg, IDC_DL_ERASE);
        setCheck(dlg, IDC_DL_ERASE, true);
        setCheck(dlg, IDC_DL_OBJECT, false);
        eraseCleared = IsDlgButtonChecked(GetParent(ctl(dlg, IDC_DL_ERASE)), IDC_DL_ERASE) == 0;
        clickBox(dlg, IDC_DL_ERASE);
        objectSet = IsDlgButtonChecked(GetParent(ctl(dlg, IDC_DL_OBJECT)), IDC_DL_OBJECT) != 0;
        chooseType(dlg, 3);
        setText(dlg, IDC_DL_OFFSET, "0x20");
        bin = {enabled(dlg, IDC_DL_SYMBOL), enabled(dlg, IDC_DL_OBJECT),
               enabled(dlg, IDC_DL_RESET_CPU), enabled(dlg, IDC_DL_OFFSET),
               textOf(dlg, IDC_DL_OFFSET)};
        chooseType(dlg, 1);
        lm = {enabled(dlg, IDC_DL_SYMBOL), enabled(dlg, IDC_DL_OBJECT),
              enabled(dlg, IDC_DL_RESET_CPU), enabled(dlg, IDC_DL_OFFSET),
              textOf(dlg, IDC_DL_OFFSET)};
        return IDCANCEL;
    });
    sess->chooseMenu(ID_FILE_DOWNLOAD);
    EXPECT_TRUE(eraseOffered); // a TAPSTICK2 and a flash chip
    EXPECT_TRUE(eraseCleared);
    EXPECT_TRUE(objectSet);
    EXPECT_FALSE(bin.symbol || bin.object || bin.cpu);
    EXPECT_TRUE(bin.offset);
    EXPECT_EQ(bin.text, "0x20");
    EXPECT_TRUE(lm.symbol && lm.object && lm.cpu);
    EXPECT_FALSE(lm.offset);
    EXPECT_EQ(lm.text, "0");
    EXPECT_EQ(fdlgGetLoadSettings().format, 5); // cancelled: nothing kept
}

// The download's type lists, banked and not, with and without coverage
// (the load-module patterns of the session's options).
TEST_F(FileDlg, DownloadTypeListsAndFormats) {
    struct Row {
        int banked, coverage;
        const char* list;
        std::vector<int> formats;
    } rows[] = {
        {0, 0,
         "Load Module (*.lnk;*.lmf)|*.lnk;*.lmf|Hex Format (*.hex;*.hxb;*.hxf)|*.hex;*.hxb;*.hxf|"
         "Binary Data (*.bin)|*.bin|",
         {5, 6, 3}},
        {0, 1,
         "Load Module (*.lnk;*.lmf)|*.lnk;*.lmf|Hex Format (*.hex;*.hxb;*.hxf)|*.hex;*.hxb;*.hxf|"
         "Binary Data (*.bin)|*.bin|Coverage (*.cvb)|*.cvb|",
         {5, 6, 3, 4}},
        {1, 1,
         "Load Module (*.lnk;*.lmf)|*.lnk;*.lmf|Hex Format [Bank](*.hex;*.hxb;*.hxf)|"
         "*.hex;*.hxb;*.hxf|Hex Format [64KB](*.hex;*.hxb;*.hxf)|*.hex;*.hxb;*.hxf|"
         "Binary Data [Bank](*.bin)|*.bin|Binary Data [64KB](*.bin)|*.bin|Coverage (*.cvb)|*.cvb|",
         {5, 9, 10, 7, 8, 4}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(std::string(fdlgDownloadTypes(r.banked, r.coverage)), r.list);
        for (size_t i = 0; i < r.formats.size(); ++i)
            EXPECT_EQ(fdlgDownloadFormat(int(i + 1), r.banked), r.formats[i]) << i;
        EXPECT_EQ(fdlgDownloadFormat(0, r.banked), 5);
        EXPECT_EQ(fdlgDownloadFormat(7, r.banked), 5);
    }
}

// A source view's save range: end 70000 refused with 0xF501 (focus on the
// end), end below start with 0xF007 (focus on the start), both empty lines
// 0 to 65535.
TEST_F(FileDlg, SourceViewSaveRange) {
    BoxScript script;
    std::string specify;
    bool stay1 = false, stay2 = false, end1 = false, start2 = false, narrow = false;
    script.act([&](HWND dlg) {
        specify = textOf(dlg, IDC_FDLG_SPECIFY);
        EXPECT_FALSE(enabled(dlg, IDC_FDLG_START)); // screen shot at start-up
        clickBox(dlg, IDC_FDLG_SPECIFY);
        setText(dlg, IDC_FDLG_START, "");
        setText(dlg, IDC_FDLG_END, "70000");
        stay1 = okStays(dlg, dir + "/s");
        end1 = GetFocus() == ctl(dlg, IDC_FDLG_END);
        setText(dlg, IDC_FDLG_START, "20");
        setText(dlg, IDC_FDLG_END, "10");
        stay2 = okStays(dlg, dir + "/s");
        start2 = GetFocus() == ctl(dlg, IDC_FDLG_START);
        narrow = SendMessageA(ctl(dlg, IDC_FDLG_END), EM_GETLIMITTEXT, 0, 0) == 8;
        setText(dlg, IDC_FDLG_START, "");
        setText(dlg, IDC_FDLG_END, "");
        setText(dlg, IDC_FDLG_NAME, dir + "/s");
        return IDOK;
    });
    script.answer(IDOK);
    script.answer(IDOK);
    CDbgFileDlg dlg(FDLG_SOURCE, FALSE, dir.c_str());
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(dlg.GetPathName()), dir + "/s.svw");
    EXPECT_EQ(specify, "S&pecify Line");
    EXPECT_TRUE(stay1 && end1);
    EXPECT_TRUE(stay2 && start2);
    EXPECT_TRUE(narrow);
    EXPECT_EQ(boxes(script), (std::vector<std::string>{
                                 "Ff501: Illegal value.",
                                 "Ff007: Start address is bigger than end address."}));
    fdlgRangeValue v{1, 1, 1};
    EXPECT_EQ(fdlgEvalKindRange(FDLG_SOURCE, &v), 0);
    EXPECT_EQ(v.start, 0u);
    EXPECT_EQ(v.end, 0xFFFFu);
    EXPECT_EQ(v.format, 0);
    EXPECT_EQ(fdlgGetKindRange(FDLG_SOURCE)->mode, FDLG_RANGE_SPECIFY);
    EXPECT_EQ(fdlgEvalKindRange(FDLG_WATCH, &v), -1);
}

// The coverage window and the code-coverage window share one range.
TEST_F(FileDlg, CoverageKindsShareOneRange) {
    BoxScript script;
    script.act([&](HWND dlg) {
        clickBox(dlg, IDC_FDLG_SPECIFY);
        setText(dlg, IDC_FDLG_START, "10");
        setText(dlg, IDC_FDLG_END, "20");
        setText(dlg, IDC_FDLG_NAME, dir + "/c");
        return IDOK;
    });
    ASSERT_EQ(run(FDLG_COVERAGE), IDOK);
    const fdlgRange* r = fdlgGetKindRange(FDLG_CODE_COVERAGE);
    ASSERT_TRUE(r);
    EXPECT_EQ(r, fdlgGetKindRange(FDLG_COVERAGE));
    EXPECT_EQ(r->start, CString("10"));
    EXPECT_EQ(r->mode, FDLG_RANGE_SPECIFY);
    fdlgRangeValue v;
    EXPECT_EQ(fdlgEvalKindRange(FDLG_CODE_COVERAGE, &v), 0);
    EXPECT_EQ(v.start, 0x10u);
    EXPECT_EQ(v.end, 0x20u);
}

// The data bytes of S1, S2 and S3 records, in file order; *FIRST the
// address of the first.
std::vector<uint8_t> srecBytes(const std::string& text, uint32_t* first) {
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        if (line.size() < 10 || line[0] != 'S' || line[1] < '1' || line[1] > '3') continue;
        const unsigned abytes = unsigned(line[1] - '0') + 1;
        const unsigned n = unsigned(std::stoul(line.substr(2, 2), nullptr, 16));
        const uint32_t a = uint32_t(std::stoul(line.substr(4, 2 * abytes), nullptr, 16));
        if (!any) *first = a;
        any = true;
        for (unsigned i = 0; i + abytes + 1 < n; ++i)
            out.push_back(uint8_t(std::stoul(line.substr(4 + 2 * abytes + 2 * i, 2), nullptr, 16)));
    }
    return out;
}

std::string spaced(const std::vector<uint8_t>& b) {
    std::string s;
    char x[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(x, sizeof x, "%02X", b[i]);
        s += (i ? " " : "") + std::string(x);
    }
    return s;
}

// An upload without range texts is refused with 0xF004; 0x0000-0x00FF as
// "Motorola Hex" to x gives x.hex with the chip's bytes, as "Binary Data"
// x.bin; a read-only file is refused with 0xF100; the next dialog starts on
// the format used last.
TEST_F(FileDlg, UploadRangeFormatsAndTargets) {
    const uint32_t loaded = sess->downloadDemo();
    ASSERT_TRUE(loaded == 0 || dnlIsAcceptedWarning(loaded)) << loaded;
    const std::string code = sess->peek(0x10, 0x70);
    fdlgSetKindDir(FDLG_UPLOAD, dir.c_str());
    BoxScript script;
    bool stayed = false, offered = false;
    script.act([&](HWND dlg) {
        offered = enabled(dlg, IDC_FDLG_START);
        setText(dlg, IDC_FDLG_START, "");
        setText(dlg, IDC_FDLG_END, "");
        stayed = okStays(dlg, "x");
        setText(dlg, IDC_FDLG_START, "0");
        setText(dlg, IDC_FDLG_END, "0FF");
        chooseType(dlg, 2);
        setText(dlg, IDC_FDLG_NAME, "x");
        return IDOK;
    });
    script.answer(IDOK);
    sess->chooseMenu(ID_FILE_UPLOAD);
    EXPECT_EQ(script.unanswered(), 0u);
    EXPECT_TRUE(offered && stayed);
    EXPECT_EQ(boxes(script), std::vector<std::string>{"Ff004: Missing parameter."});
    // The code as the chip holds it (the monitor's area 0x80-0xFF reads
    // otherwise through the debugger).
    uint32_t first = 1;
    const std::string hexText = fileText(dir + "/x.hex");
    const std::vector<uint8_t> s = srecBytes(hexText, &first);
    EXPECT_EQ(first, 0u) << hexText;
    ASSERT_EQ(s.size(), 256u) << hexText;
    EXPECT_EQ(spaced(std::vector<uint8_t>(s.begin() + 0x10, s.begin() + 0x80)), code);
    EXPECT_EQ(fdlgGetUploadFormat(), FDLG_UP_MOTOROLA);

    int start = 0;
    script.act([&](HWND dlg) {
        start = typeShown(dlg);
        chooseType(dlg, 4);
        setText(dlg, IDC_FDLG_NAME, "x");
        return IDOK;
    });
    sess->chooseMenu(ID_FILE_UPLOAD);
    EXPECT_EQ(start, 2);
    const std::string bin = fileText(dir + "/x.bin");
    ASSERT_EQ(bin.size(), 256u);
    EXPECT_EQ(spaced(std::vector<uint8_t>(bin.begin() + 0x10, bin.begin() + 0x80)), code);

    const std::string ro = dir + "/ro.bin";
    std::ofstream(ro) << "old";
    ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
    bool roStayed = false;
    std::vector<std::string> binList;
    script.act([&](HWND dlg) {
        start = typeShown(dlg);
        binList = listed(dlg);
        roStayed = okStays(dlg, "ro.bin");
        return IDCANCEL;
    });
    script.answer(IDOK);
    sess->chooseMenu(ID_FILE_UPLOAD);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(binList, (std::vector<std::string>{"b.bin", "ro.bin", "x.bin"}));
    EXPECT_TRUE(roStayed);
    EXPECT_EQ(boxes(script), (std::vector<std::string>{"Ff004: Missing parameter.",
                                                        "Ff100: Disk cannot write or full."}));
    EXPECT_EQ(fileText(ro), "old");
}

// SFR chosen in Environment > Open starts the next one and File > Open on
// the SFR type, the list showing the SFR files.
TEST_F(FileDlg, SfrTypeCarriesOverToOpen) {
    BoxScript script;
    script.act([&](HWND dlg) {
        chooseType(dlg, 2);
        setText(dlg, IDC_FDLG_NAME, "e.sfr");
        return IDOK;
    });
    CDbgFileDlg env(FDLG_ENV_OPEN, TRUE, dir.c_str());
    ASSERT_EQ(env.DoModal(), IDOK);
    EXPECT_TRUE(env.IsFilterC());
    EXPECT_EQ(fdlgGetLastOpenType(), FDLG_TYPE_SFR);
    int envType = 0, openType = 0;
    std::vector<std::string> envList, openList;
    script.act([&](HWND dlg) {
        envType = typeShown(dlg);
        envList = listed(dlg);
        return IDCANCEL;
    });
    script.act([&](HWND dlg) {
        openType = typeShown(dlg);
        openList = listed(dlg);
        return IDCANCEL;
    });
    EXPECT_EQ(run(FDLG_ENV_OPEN), IDCANCEL);
    EXPECT_EQ(run(FDLG_OPEN), IDCANCEL);
    EXPECT_EQ(envType, 2);
    EXPECT_EQ(openType, 8);
    EXPECT_EQ(envList, (std::vector<std::string>{"e.sfr"}));
    EXPECT_EQ(openList, (std::vector<std::string>{"e.sfr"}));
}

// A name too long for the dialog's buffer is refused with 0xF306 and the
// dialog stays, the name never cut.
TEST_F(FileDlg, NameThatDoesNotFitIsRefused) {
    BoxScript script;
    bool stayed = false;
    script.act([&](HWND dlg) {
        stayed = okStays(dlg, std::string(MAX_PATH, 'w'));
        return IDCANCEL;
    });
    script.answer(IDOK);
    EXPECT_EQ(run(FDLG_WATCH), IDCANCEL);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(boxes(script), std::vector<std::string>{"Ff306: This name is too long."});
    EXPECT_NE(std::string(fdlgGetKindDir(FDLG_WATCH)), dir); // no folder kept
}

class Sections : public FileDlg {
  protected:
    void SetUp() override {
        FileDlg::SetUp();
        if (HasFatalFailure()) return;
        char old[MAX_PATH] = {};
        hadProject = utlGetProjectName(old);
        oldProject = old;
        utlSetProjectName((dir + "/p.prj").c_str());
        ASSERT_EQ(mkdir((dir + "/src").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir + "/lm").c_str(), 0700), 0);
        memset(&ctx, 0, sizeof ctx);
        std::snprintf(ctx.path, sizeof ctx.path, "%s/p.pri", dir.c_str());
    }
    void TearDown() override {
        if (hadProject)
            utlSetProjectName(oldProject.c_str());
        else
            utlClearProjectName();
        utlClearLoadFiles();
        FileDlg::TearDown();
    }
    bool hadProject = false;
    std::string oldProject;
    prjKeyCtx ctx;
};

// Written and read back: the folders relative to the project, the type's
// name, the options, the upload range; the downloads but coverage data
// listed and downloaded again.
TEST_F(Sections, LoadFileAndViewFileReadBack) {
    fdlgSetKindDir(FDLG_OPEN, (dir + "/src").c_str());
    fdlgSetKindDir(FDLG_DOWNLOAD, (dir + "/lm").c_str());
    fdlgSetLastOpenType(FDLG_TYPE_SFR);
    fdlgLoadSettings s;
    s.symbol = 0;
    s.erase = 1;
    s.cpuReset = 0;
    s.offset = "0x40";
    s.format = 6;
    fdlgSetLoadSettings(s);
    fdlgRange up{"10", "2F", FDLG_RANGE_SPECIFY};
    fdlgSetKindRange(FDLG_UPLOAD, &up);
    fdlgSetUploadFormat(FDLG_UP_BINARY);
    utlClearLoadFiles();
    dnlRequest hex;
    hex.kind = DNL_CODEONLY;
    hex.offset = 0x12;
    hex.eraseFlash = 1;
    dnlRequest cov;
    cov.kind = DNL_COVERAGE;
    dnlRequest lm;
    lm.eraseFlash = 1;
    ASSERT_EQ(utlAddLoadFile(MVX_BUILD_AT("images/mid16.hex"), &hex), 0);
    ASSERT_EQ(utlAddLoadFile((dir + "/d.cvb").c_str(), &cov), 0);
    ASSERT_EQ(utlAddLoadFile(demo().c_str(), &lm), 0);
    BoxScript script; // a failed download's message fails the test

    prjSetSection(&ctx, 3300);
    EXPECT_EQ(dlWriteLoadFileSection(&ctx), 0);
    EXPECT_EQ(fdlgWriteViewFileSection(&ctx), 0);
    const std::string text = fileText(ctx.path);
    for (const char* line :
         {"[Load File]", "Dir=lm", "SaveFilter=3", "Start=10", "End=2F", "LoadFilter=6",
          "Offset=0x40", "Object=ON", "Symbol=OFF", "Erase=ON", "Symbol Reset=ON",
          "CPU Reset=OFF", "LoadFilter1=6", "Bank Format1=OFF", "Offset1=12", "Offset2=0",
          "Erase1=ON", "LoadFilter2=5", "Symbol2=ON", "[View File]", "Dir=src", "Filter=SFR"})
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("File3="), std::string::npos);
    EXPECT_NE(text.find("File2="), std::string::npos);

    fdlgResetKindDirs();
    fdlgSetLastOpenType(0);
    utlClearLoadFiles();
    prjSetReadSection(&ctx, 3300);
    EXPECT_EQ(dlReadLoadFileSection(&ctx), 0);
    EXPECT_EQ(fdlgReadViewFileSection(&ctx), 0);
    EXPECT_EQ(std::string(fdlgGetKindDir(FDLG_DOWNLOAD)), dir + "/lm");
    EXPECT_EQ(std::string(fdlgGetKindDir(FDLG_UPLOAD)), dir + "/lm");
    EXPECT_EQ(std::string(fdlgGetKindDir(FDLG_SOURCE)), dir + "/src");
    EXPECT_EQ(fdlgGetLastOpenType(), FDLG_TYPE_SFR);
    const fdlgLoadSettings& r = fdlgGetLoadSettings();
    EXPECT_EQ(r.symbol, 0);
    EXPECT_EQ(r.object, 1);
    EXPECT_EQ(r.erase, 1);
    EXPECT_EQ(r.cpuReset, 0);
    EXPECT_EQ(r.symbolReset, 1);
    EXPECT_EQ(r.offset, CString("0x40"));
    EXPECT_EQ(r.format, 6);
    EXPECT_EQ(fdlgGetUploadFormat(), FDLG_UP_BINARY);
    fdlgRangeValue v;
    EXPECT_EQ(fdlgGetLoadRange(&v), 0);
    EXPECT_EQ(v.start, 0x10u);
    EXPECT_EQ(v.end, 0x2Fu);
    EXPECT_EQ(v.format, FDLG_UP_BINARY);
    // Both files downloaded again, the load module last.
    EXPECT_EQ(utlCountLoadFiles(), 2);
    EXPECT_EQ(sess->peek(0x40, 10), kCodeAdd);

    // Without LoadFilter the next Download dialog starts on the load module;
    // an unknown type name reads as All, a missing one changes nothing.
    std::ofstream(ctx.path) << "[Load File]\nObject=ON\n[View File]\nFilter=Nothing\n";
    prjSetReadSection(&ctx, 3300);
    dlReadLoadFileSection(&ctx);
    fdlgReadViewFileSection(&ctx);
    EXPECT_EQ(fdlgGetLoadSettings().format, 5);
    EXPECT_EQ(fdlgGetLastOpenType(), FDLG_TYPE_ALL);
    std::ofstream(ctx.path) << "[View File]\n";
    fdlgReadViewFileSection(&ctx);
    EXPECT_EQ(fdlgGetLastOpenType(), FDLG_TYPE_ALL);
}

// A folder too long for the section is refused, never cut.
TEST_F(Sections, PathThatDoesNotFitIsRefused) {
    std::string deep = dir;
    while (deep.size() < MAX_PATH + 10)
        deep += "/abcdefghij";
    fdlgSetKindDir(FDLG_DOWNLOAD, deep.c_str());
    prjSetSection(&ctx, 3300);
    EXPECT_EQ(dlWriteLoadFileSection(&ctx), 0xF306);
    EXPECT_EQ(fileText(ctx.path).find("Dir="), std::string::npos);
}

} // namespace
