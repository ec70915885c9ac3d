// The reporter: silent codes, GUI and kernel texts, buttons and icons, the
// console route, the show-once gate and the confirmation box.
#include "msg/msgreport.h"
#include "msg/msgtable.h"
#include "res/shell_ids.h"
#include "tests/shell_test_util.h"

#include <mvxcore.h>
#include <mvxerr.h>

#include <set>

using mvxtest::BoxScript;

namespace {

class Msg : public ShellTest {
  protected:
    CMvApp app; // the box's help context is the application's
    void SetUp() override {
        ShellTest::SetUp();
        msgResetShownAll();
        msgResetConfirmFlags();
    }
};

TEST_F(Msg, TableRowsAreUniqueAndEveryTextKeepsItsLetterCodeAndPlaceholders) {
    std::set<uint32_t> codes;
    int rows = 0;
    for (const MsgGuiRow* r = msgGuiTable; r->code; ++r, ++rows) {
        EXPECT_TRUE(codes.insert(r->code).second) << std::hex << r->code;
        const std::string en = r->en, ja = r->ja;
        EXPECT_EQ(en.substr(0, 6), ja.substr(0, 6)) << std::hex << r->code;
        for (const char* ph : {"^0", "^1"})
            EXPECT_EQ(en.find(ph) == std::string::npos, ja.find(ph) == std::string::npos)
                << std::hex << r->code << ph;
        EXPECT_NE(ja, en);
    }
    EXPECT_EQ(rows, 108);
}

TEST_F(Msg, SilentCodesShowNothing) {
    BoxScript boxes; // a box would fail the test
    for (int code : {0, -1, int(kExcNoSource)})
        EXPECT_EQ(msgReport(code, nullptr, nullptr, MB_YESNO), 0) << code;
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(Msg, GuiCodeTakesItsRowsButtonsAndIconAndPlacesInsertsAfterTheCode) {
    BoxScript boxes;
    boxes.answer(IDYES);
    boxes.answer(IDOK);
    boxes.answer(IDOK);
    // A "%" in an insert is shown as it is.
    EXPECT_EQ(msgReport(0xF002, "a%sb%04x", nullptr, MB_OK), IDYES);
    EXPECT_EQ(msgReport(0xF001, nullptr, nullptr, MB_YESNO), IDOK);
    EXPECT_EQ(msgReport(0xF0FF, "x", nullptr, MB_YESNO), IDOK);
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[0].text, "Wf002: not found a%sb%04x.\nSearch from the beginning?");
    EXPECT_EQ(boxes.shown()[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(boxes.shown()[0].helpContext, 0xF002u);
    // Without an insert the placeholder stays; an unknown row has the fallback.
    EXPECT_EQ(boxes.shown()[1].text, "Ff001: ^0 not found.");
    EXPECT_EQ(boxes.shown()[1].type, UINT(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes.shown()[2].text, "Af0ff: Error Occured.");
    EXPECT_EQ(boxes.shown()[2].type, UINT(MB_ICONINFORMATION));
}

TEST_F(Msg, InsertsGoToTheirOwnPlaceholdersAndLongTextsAreWhole) {
    BoxScript boxes;
    boxes.answer(IDOK);
    const std::string longName(600, 'n');
    msgReport(0xF303, "^1", longName.c_str(), MB_OK);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Wf303: ^1 is edited.\nDelete: " + longName + "?");
}

TEST_F(Msg, KernelCodeKeepsTheCallersButtonsAndTakesItsIconFromTheLetter) {
    char text[512] = {};
    ASSERT_EQ(CmnGetErrMsg(0, 0x0100, 0, text), 0);
    const UINT icon = text[0] == 'A' ? MB_ICONSTOP : text[0] == 'W' ? MB_ICONINFORMATION
                                                                    : MB_ICONEXCLAMATION;
    BoxScript boxes;
    boxes.answer(IDNO);
    boxes.answer(IDOK);
    boxes.answer(IDOK);
    EXPECT_EQ(msgReport(kDrvNoLink, "ignored", nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(msgReport(kDrvNoLink, nullptr, nullptr, MB_OK), 0);
    // A kernel code without a text: the fallback with the stop icon.
    EXPECT_EQ(msgReport(0x0FEE, nullptr, nullptr, MB_OK), 0);
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[0].text, text);
    EXPECT_EQ(boxes.shown()[0].type, UINT(MB_YESNO) | icon);
    EXPECT_EQ(boxes.shown()[2].text, "A0fee: Error Occured.");
    EXPECT_EQ(boxes.shown()[2].type, UINT(MB_ICONSTOP));
}

TEST_F(Msg, JapaneseUiShowsTheJapaneseTexts) {
    useOptions("/MJ /OCD");
    BoxScript boxes;
    boxes.answer(IDOK);
    msgReport(0xF001, "a.prj", nullptr, MB_OK);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Ff001: a.prj が見つかりません。");
    CString t;
    msgGetText(0xF0FF, t);
    EXPECT_EQ(t.str(), "Af0ff: エラーが発生しました。");
}

TEST_F(Msg, NoLineInformationIsNeverABox) {
    BoxScript boxes;
    EXPECT_EQ(msgReport(0xFA01, nullptr, nullptr, MB_OK), 0);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(Msg, ShowOnceGate) {
    // One flag for the lost-link family; a second report is held back.
    EXPECT_EQ(msgCheckShown(256, 0), 0);
    EXPECT_EQ(msgCheckShown(4351, 0), 1);
    EXPECT_EQ(msgCheckShown(256, 1), 1);
    EXPECT_EQ(msgCheckShown(259, 0), 0);
    // Outside the gate: shown unless quiet.
    EXPECT_EQ(msgCheckShown(0xF001, 0), 0);
    EXPECT_EQ(msgCheckShown(0xF001, 1), 1);
    EXPECT_EQ(msgCheckShown(3129, 0), 0);
    msgResetShown3129();
    EXPECT_EQ(msgCheckShown(3129, 1), 0);
    EXPECT_EQ(msgCheckShown(4351, 0), 1);
    msgResetShownAll();
    EXPECT_EQ(msgCheckShown(4351, 0), 0);

    msgResetShownAll();
    BoxScript boxes;
    boxes.answer(IDOK);
    CMsgCode lost(8447);
    EXPECT_EQ(lost.Show(1), 0); // shown; an OK-only kernel box answers 0
    EXPECT_EQ(lost.Show(), 0);
    EXPECT_EQ(boxes.shown().size(), 1u);
    CMsgCode other(0xF001);
    other = lost;
    EXPECT_TRUE(other == lost);
}

// Ticks the confirmation box and presses OK once it is up (a thread timer
// that the box's modal loop delivers).
int g_confirmSeen = 0;
void CALLBACK tickAndOk(HWND, UINT, UINT_PTR id, DWORD) {
    HWND top = GetFocus();
    while (top && GetParent(top))
        top = GetParent(top);
    if (!top || !GetDlgItem(top, IDC_CONFIRM_STOP) || !GetDlgItem(top, IDC_CONFIRM_TEXT)) return;
    KillTimer(HWND{}, id);
    ++g_confirmSeen;
    CheckDlgButton(top, IDC_CONFIRM_STOP, BST_CHECKED);
    PostMessageA(top, WM_COMMAND, IDOK, 0);
}

TEST_F(Msg, TickedConfirmationStopsAskingForBothRunningCodes) {
    g_confirmSeen = 0;
    const UINT_PTR timer = SetTimer(HWND{}, 0, 1, tickAndOk);
    EXPECT_EQ(msgReport(0xF325, nullptr, nullptr, MB_OK), IDOK);
    EXPECT_EQ(g_confirmSeen, 1);
    KillTimer(HWND{}, timer);
    // No box any more, for the other code of the pair too; 0xF203 still asks.
    EXPECT_EQ(msgReport(0xF326, nullptr, nullptr, MB_OK), IDOK);
    EXPECT_EQ(msgReport(0xF325, nullptr, nullptr, MB_OK), IDOK);
    EXPECT_TRUE(app.m_noAskRunning);
    EXPECT_FALSE(app.m_noAskRewrite);
}

} // namespace
