// The Trace and Snap Shot dialogs, the "Snap" section and the add-ons'
// trace requests on demo0520 behind an ORBPOD (df0520).
#include "evt_test_util.h"

#include "evdlg_frame.h"
#include "evl_listbox.h"
#include "evt_addon.h"
#include "snp_dialog.h"
#include "snp_events.h"
#include "trc_dialog.h"
#include "trc_events.h"

#include "app/app.h"

#include <prjkeys.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace evttest;

namespace {

// A kind's dialog opened from the Event menu, its controls as a person
// works them.
template <class D> class KindDialogTest : public SessionTest {
  protected:
    void SetUp() override { start(podOptions(), "demo0520"); }
    // The dialog goes before the session it works on, and the pump lets its last messages run
    // while that session still exists.
    void TearDown() override {
        if (const HWND d = D::GetOpenHwnd()) DestroyWindow(d);
        mvxtest::pumpPending();
        SessionTest::TearDown();
    }
    // The assertion leaves only this helper, so a test goes on after a failed open and its later
    // checks fail too.
    static void open(UINT command) {
        guitest::session().chooseMenu(command);
        mvxtest::pumpPending();
        ASSERT_TRUE(D::GetOpenHwnd());
    }
    // The dialog handle is fetched afresh on each call, so no helper keeps a handle to a closed
    // dialog.
    static HWND item(int id) { return GetDlgItem(D::GetOpenHwnd(), id); }
    static bool on(int id) { return IsWindowEnabled(item(id)) != 0; }
    static void press(int id) {
        mvxtest::click(item(id));
        mvxtest::pumpPending();
    }
    static void command(int id, UINT code) {
        SendMessageA(D::GetOpenHwnd(), WM_COMMAND, MAKEWPARAM(id, code), LPARAM(item(id).v));
        mvxtest::pumpPending();
    }
    static void typeName(const char* name) {
        SetWindowTextA(item(EVDLG_NAME_ID), name);
        command(EVDLG_NAME_ID, CBN_EDITCHANGE);
    }
    // The caller passes the notification that fits the control: EN_CHANGE for an edit field,
    // CBN_EDITCHANGE for a combo box.
    static void typeInto(int id, const char* text, UINT code) {
        SetWindowTextA(item(id), text);
        command(id, code);
    }
    static void add(const char* name, int list) {
        ASSERT_GE(evlInsertEvent(item(list), dbEvtFindByName(dbEvtList(), name)), 0) << name;
        mvxtest::pumpPending();
    }
    static std::vector<std::string> entries(int id) {
        std::vector<std::string> out;
        const HWND l = item(id);
        for (int i = 0, n = int(SendMessageA(l, LB_GETCOUNT, 0, 0)); i < n; ++i) {
            // LB_GETTEXT takes no buffer size, so an entry must stay below 256 characters to fit
            // here.
            char t[256] = "";
            SendMessageA(l, LB_GETTEXT, i, LPARAM(t));
            out.push_back(t);
        }
        return out;
    }
    // Gives 0 for an unknown name, which the tests read as "no such event".
    static uint16_t numberOf(const char* name) {
        uint16_t n = 0, k = 0;
        return dbEvtGetKeyByName(dbEvtList(), name, &n, &k) == 0 ? n : 0;
    }
};

using TraceDialog = KindDialogTest<CTraceEventDlg>;

TEST_F(TraceDialog, ANameWithoutConditionsCannotBeSetAndOkIsRefused) {
    open(ID_EVENT_TRACE);
    typeName("Trc1");
    // A name alone is not enough for Set. OK stays usable and explains the refusal in a box
    // instead.
    EXPECT_FALSE(on(EVDLG_ID_SET)) << "all ten lists empty";
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    press(IDOK);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("400e"), std::string::npos) << boxes.shown()[0].text;
    EXPECT_TRUE(CTraceEventDlg::GetOpenHwnd()) << "the dialog stays";
    // The refusal also moves the focus to the first section's start list, where a condition can be
    // added.
    EXPECT_EQ(GetFocus(), item(TRCDLG_S1_START));
    EXPECT_EQ(numberOf("Trc1"), 0);
}

// Set makes the event from the lists of their roles; a replacement asks,
// keeps the set state, and declined leaves the old event.
TEST_F(TraceDialog, SetMakesTheEventAndAReplacementKeepsItsSetState) {
    const uint16_t a = addCond("a", 0, "add");
    const uint16_t b = addCond("b", 0, "util.c#10");
    open(ID_EVENT_TRACE);
    typeName("Trc1");
    add("a", TRCDLG_QUALIFY);
    add("b", TRCDLG_DELAY);
    // One condition may stand in several lists of the same event: b is both the delay and the
    // start of section 1.
    add("b", TRCDLG_S1_START);
    EXPECT_TRUE(on(EVDLG_ID_SET));
    press(EVDLG_ID_SET);
    const uint16_t t = numberOf("Trc1");
    ASSERT_NE(t, 0);
    EXPECT_EQ(dbTrcEvtIsSet(t), 1) << "a new name counts as set";
    evtTrcRec rec;
    rec.number = t;
    ASSERT_EQ(dbTrcEvtToRecord(&rec), 0);
    EXPECT_EQ(rec.lists[TRC_R_QUALIFY][0], a);
    EXPECT_EQ(rec.lists[TRC_R_DELAY][0], b);
    EXPECT_EQ(rec.lists[TRC_R_S1_START][0], b);

    // Disabled first, because a new name counts as set. Only an unset old event shows that the
    // replacement copies the state and does not just take the default.
    ASSERT_EQ(dbEvtDisable(t, EVT_K_TRACE), 0);
    add("a", 419); // section 4 end
    {
        // Each script lives in its own block, so the declined question and the accepted one have
        // separate answers and counts.
        mvxtest::BoxScript boxes;
        boxes.answer(IDCANCEL);
        press(EVDLG_ID_SET);
        ASSERT_EQ(boxes.shown().size(), 1u) << "the replacement is asked";
    }
    EXPECT_EQ(numberOf("Trc1"), t) << "declined: the old event stays";
    EXPECT_EQ(entries(419).size(), 1u) << "and the dialog's contents";
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        press(EVDLG_ID_SET);
    }
    const uint16_t t2 = numberOf("Trc1");
    ASSERT_NE(t2, 0);
    EXPECT_NE(t2, t) << "a new event";
    EXPECT_EQ(dbTrcEvtIsSet(t2), 0) << "disabled as the old one was";
    // The record is emptied before it is filled again, so the lists checked below cannot be left
    // over from the first event.
    rec = evtTrcRec{};
    rec.number = t2;
    ASSERT_EQ(dbTrcEvtToRecord(&rec), 0);
    EXPECT_EQ(rec.lists[TRC_R_S4_END][0], a);

    // Typing an existing name shows its conditions at once.
    press(EVDLG_ID_CLEAR);
    EXPECT_TRUE(entries(TRCDLG_QUALIFY).empty());
    // "Trc" matches no event and loads nothing. The full name typed after it has to fill the lists
    // that Clear emptied.
    typeName("Trc");
    typeName("Trc1");
    EXPECT_EQ(entries(TRCDLG_QUALIFY), std::vector<std::string>{"a"});
    EXPECT_EQ(entries(419), std::vector<std::string>{"a"});
}

using SnapDialog = KindDialogTest<CSnapShotDlg>;

// The memory entry's line: a word over 0x100-0x101 is one access.
TEST_F(SnapDialog, MemoryEntriesShowTheirRangeAndRefuseBadAddresses) {
    open(ID_EVENT_SNAP);
    press(SNPDLG_MEMORY);
    typeInto(SNPDLG_START, "0x100", EN_CHANGE);
    typeInto(SNPDLG_END, "0x101", EN_CHANGE);
    // The size is accepted as a full word here and as the letter B below; the entry shows the
    // short form in both cases.
    typeInto(SNPDLG_SIZE, "Word", CBN_EDITCHANGE);
    press(SNPDLG_INSERT);
    EXPECT_EQ(entries(SNPDLG_ENTRIES), std::vector<std::string>{"0x100,W"});
    // The same two addresses read as bytes are two accesses, so the entry now shows the range and
    // not a single address.
    typeInto(SNPDLG_SIZE, "B", CBN_EDITCHANGE);
    ASSERT_TRUE(on(SNPDLG_CHANGE));
    press(SNPDLG_CHANGE);
    EXPECT_EQ(entries(SNPDLG_ENTRIES), std::vector<std::string>{"0x100 - 0x101,B"});
    // Each row gives the fields, the message code and the field that gets the focus. 0x10000 is
    // one above the 16-bit range, 0x1FF lies one below its start 0x200, and the last row names an
    // unknown symbol.
    const struct {
        const char *start, *end;
        const char* code;
        int focus;
    } bad[] = {{"0x10000", "", "4002", SNPDLG_START},
               {"0x200", "0x1FF", "4003", SNPDLG_END},
               {"nosuchsym", "", "b005", SNPDLG_START}};
    for (const auto& c : bad) {
        // Both fields are written for each row, so an address from the row before cannot cause the
        // refusal.
        typeInto(SNPDLG_START, c.start, EN_CHANGE);
        typeInto(SNPDLG_END, c.end, EN_CHANGE);
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        press(SNPDLG_INSERT);
        ASSERT_EQ(boxes.shown().size(), 1u) << c.start;
        EXPECT_NE(boxes.shown()[0].text.find(c.code), std::string::npos) << boxes.shown()[0].text;
        EXPECT_EQ(GetFocus(), item(c.focus)) << c.start;
    }
    EXPECT_EQ(entries(SNPDLG_ENTRIES).size(), 1u) << "nothing inserted";
}

TEST_F(SnapDialog, SixteenRegistersDisableInsertAndChange) {
    open(ID_EVENT_SNAP);
    typeInto(SNPDLG_REGNAME, "AX", CBN_EDITCHANGE);
    // The same register is inserted sixteen times: duplicates are accepted, and each one takes a
    // place of its own.
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(on(SNPDLG_INSERT)) << i;
        press(SNPDLG_INSERT);
    }
    EXPECT_EQ(entries(SNPDLG_ENTRIES).size(), 16u);
    // No bank was chosen, so the entry shows the current one.
    EXPECT_EQ(entries(SNPDLG_ENTRIES)[0], "AX[Current]");
    EXPECT_FALSE(on(SNPDLG_INSERT));
    EXPECT_FALSE(on(SNPDLG_CHANGE)) << "an entry selected, still no room";
    EXPECT_TRUE(on(SNPDLG_DELETE));
    press(SNPDLG_SFR);
    typeInto(SNPDLG_SFRNAME, "P0", CBN_EDITCHANGE);
    // The limit of sixteen counts registers alone, so switching to another kind of entry turns
    // Insert on again.
    EXPECT_TRUE(on(SNPDLG_INSERT)) << "the SFRs have room";
}

// A snap set from the dialog: its entries reach the kernel; Restore brings
// the stored entries back and keeps the edited event list; without events
// the set is refused.
TEST_F(SnapDialog, SetMakesTheSnapAndRestoreKeepsTheEditedEvents) {
    const uint16_t line9 = addCond("line9", 0, "util.c#9");
    addCond("other", 0, "add");
    open(ID_EVENT_SNAP);
    typeName("Snp1");
    typeInto(SNPDLG_REGNAME, "AX", CBN_EDITCHANGE);
    press(SNPDLG_INSERT);
    press(SNPDLG_SFR);
    // Typed in lower case on purpose: the record read back further down holds "P0".
    typeInto(SNPDLG_SFRNAME, "p0", CBN_EDITCHANGE);
    press(SNPDLG_INSERT);
    press(SNPDLG_MEMORY);
    typeInto(SNPDLG_START, "total", EN_CHANGE);
    typeInto(SNPDLG_END, "", EN_CHANGE);
    typeInto(SNPDLG_SIZE, "Word", CBN_EDITCHANGE);
    press(SNPDLG_INSERT);
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        press(EVDLG_ID_SET);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("400e"), std::string::npos);
        EXPECT_EQ(GetFocus(), item(SNPDLG_EVENTS));
    }
    add("line9", SNPDLG_EVENTS);
    press(EVDLG_ID_SET);
    const uint16_t s = numberOf("Snp1");
    // A snap's number has bit 15 set.
    ASSERT_TRUE(s & 0x8000) << s;
    EXPECT_EQ(dbTrcEvtIsSet(s), 1);
    evtTrcRec rec;
    rec.number = s;
    ASSERT_EQ(dbTrcEvtToRecord(&rec), 0);
    EXPECT_EQ(rec.snapLists[0][0], line9);
    EXPECT_STREQ(rec.regs[0].name, "AX");
    // Bank 31 stands for the current bank, shown as C in the detail text and in the section.
    EXPECT_EQ(rec.regs[0].bank, 31);
    EXPECT_STREQ(rec.sfrs[0], "P0");
    // The start stays the symbol as typed and is not turned into an address. The size is kept in
    // bits, so a word is 16.
    EXPECT_EQ(rec.mem[0].start, "total");
    EXPECT_EQ(rec.mem[0].size, 16);
    char detail[4096];
    ASSERT_EQ(dbSnpFormatDetail(s, detail), 0);
    // The comparison stops at "0x" because the address of total depends on the loaded program.
    EXPECT_EQ(std::string(detail).rfind("[SN]line9 [R]AX [B]C [M]0x", 0), 0u) << detail;

    const std::vector<std::string> stored = entries(SNPDLG_ENTRIES);
    add("other", SNPDLG_EVENTS);
    // LB_SETCURSEL does not notify the parent, so the selection change is sent by hand before
    // Delete is pressed.
    SendMessageA(item(SNPDLG_ENTRIES), LB_SETCURSEL, 0, 0);
    command(SNPDLG_ENTRIES, LBN_SELCHANGE);
    press(SNPDLG_DELETE);
    EXPECT_EQ(entries(SNPDLG_ENTRIES).size(), stored.size() - 1);
    press(SNPDLG_ENTRYRESTORE);
    EXPECT_EQ(entries(SNPDLG_ENTRIES), stored);
    // Restore touches only the entry list: the deleted register is back, and the event added after
    // Set is still there.
    EXPECT_EQ(entries(SNPDLG_EVENTS), (std::vector<std::string>{"line9", "other"}));
}

// The section: written and read back; a lone Register0 key gives one
// register; loading stops at the first snap the kernel refuses.
TEST_F(SnapDialog, TheSnapSectionRoundTripsAndStopsAtARefusedSnap) {
    const uint16_t line9 = addCond("line9", 0, "util.c#9");
    // The record is filled directly, without the dialog, to cover both bank forms (31 is written
    // as C, 2 as 2) and memory with and without an end.
    evtTrcRec rec;
    rec.snapLists[0][0] = line9;
    snprintf(rec.regs[0].name, sizeof rec.regs[0].name, "AX");
    rec.regs[0].bank = 31;
    snprintf(rec.regs[1].name, sizeof rec.regs[1].name, "HL");
    rec.regs[1].bank = 2;
    snprintf(rec.sfrs[0], sizeof rec.sfrs[0], "P0");
    rec.mem[0].start = "total";
    rec.mem[0].size = 16;
    rec.mem[1].start = "0x100";
    rec.mem[1].end = "0x10F";
    rec.mem[1].size = 8;
    ASSERT_EQ(dbTrcEvtAdd(&rec, "Snp1", EVT_K_SNAP), 0);
    ASSERT_EQ(dbEvtEnable(rec.number, EVT_K_SNAP), 0);
    const char* tmp = std::getenv("TMPDIR");
    const std::string path =
        std::string(tmp ? tmp : "/tmp") + "/snp-" + std::to_string(getpid()) + ".prj";
    auto ctx = std::make_unique<prjKeyCtx>();
    snprintf(ctx->path, sizeof ctx->path, "%s", path.c_str());
    ASSERT_EQ(dbSnpSaveProject(ctx.get()), 0);
    auto key = [&](const char* k) {
        char v[256] = "";
        GetPrivateProfileStringA("Snap", k, "<none>", v, sizeof v, path.c_str());
        return std::string(v);
    };
    EXPECT_EQ(key("Name0"), "Snp1");
    EXPECT_EQ(key("Element0"), "line9");
    EXPECT_EQ(key("Register0_0"), "C,AX");
    EXPECT_EQ(key("Register0_1"), "2,HL");
    EXPECT_EQ(key("SFR0_0"), "P0");
    EXPECT_EQ(key("Memory0_0"), "<total> - <>,W");
    EXPECT_EQ(key("Memory0_1"), "<0x100> - <0x10F>,B");
    EXPECT_EQ(key("Set0"), "ON");
    EXPECT_EQ(key("Count"), "1");

    // A lone Register0, then a second snap the kernel refuses, then a third.
    const std::string section = "Snap";
    auto put = [&](const char* k, const char* v) {
        WritePrivateProfileStringA(section.c_str(), k, v, path.c_str());
    };
    // Register0_0 and Register0_1 are still in the file, so this also shows that a lone Register0
    // wins over the numbered keys.
    put("Register0", "1,DE");
    put("Name1", "Bad");
    put("Element1", "line9");
    put("Memory1_0", "<nosuchsym> - <>,B");
    put("Name2", "After");
    put("Element2", "line9");
    put("SFR2", "P1");
    // The count has to cover all three snaps, or the loader would not get as far as the refused
    // one.
    put("Count", "3");
    // The saved snap is deleted first, so a Snp1 found after loading can only come from the file.
    ASSERT_EQ(dbEvtDelete(rec.number, EVT_K_SNAP, 0), 0);
    auto in = std::make_unique<prjKeyCtx>();
    snprintf(in->path, sizeof in->path, "%s", path.c_str());
    // A refusal ends the load with an error, but the snaps made before it are kept.
    EXPECT_NE(dbSnpLoadProject(in.get()), 0) << "the refusal is returned";
    const uint16_t s = numberOf("Snp1");
    ASSERT_NE(s, 0) << "the snap before stays";
    EXPECT_EQ(numberOf("Bad"), 0);
    EXPECT_EQ(numberOf("After"), 0) << "nothing after the refused one";
    EXPECT_EQ(dbTrcEvtIsSet(s), 1);
    evtTrcRec back;
    back.number = s;
    ASSERT_EQ(dbTrcEvtToRecord(&back), 0);
    EXPECT_STREQ(back.regs[0].name, "DE");
    EXPECT_EQ(back.regs[0].bank, 1);
    EXPECT_EQ(back.regs[1].name[0], 0) << "only the one register";
    EXPECT_EQ(back.mem[1].end, "0x10F");
    std::remove(path.c_str());
}

// The section's texts read back as the entry list and keys write them.
TEST(SnapTexts, EntryAndKeyTextsParseBack) {
    // Empty brackets for the end give the start again, while a text without an end part leaves the
    // end empty. A digit as size counts bytes, so 1 is 8 bits and 8 is 64. The brackets let a name
    // hold a minus sign, as in "<a-b>".
    const struct {
        const char* text;
        const char *start, *end;
        uint8_t size;
    } keys[] = {{"<total> - <>,W", "total", "total", 16},
                {"<a> ,DW", "a", "", 32},
                {"0x100 - 0x1FF,1", "0x100", "0x1FF", 8},
                {"<a-b> - <c>,8", "a-b", "c", 64}};
    for (const auto& k : keys) {
        trcSnapMem m;
        ASSERT_TRUE(snpParseMemKey(k.text, &m)) << k.text;
        EXPECT_EQ(m.start, k.start) << k.text;
        EXPECT_EQ(m.end, k.end) << k.text;
        EXPECT_EQ(m.size, k.size) << k.text;
    }
    trcSnapMem m;
    // The number before the bracket is dropped for the expression inside it. The " - " within the
    // brackets belongs to that expression and does not split the range.
    ASSERT_TRUE(snpParseMemEntry("0x40<add - 1> - 0x100,DW", &m));
    EXPECT_EQ(m.start, "add - 1");
    EXPECT_EQ(m.end, "0x100");
    EXPECT_EQ(m.size, 32);
    trcSnapReg r;
    // This name has 11 characters, one too many.
    EXPECT_FALSE(snpParseRegKey("1,ABCDEFGHIJK", &r)) << "a name above 10 characters";
    // A space separates bank and name as well as a comma does, and C gives bank 31.
    ASSERT_TRUE(snpParseRegKey("C AX", &r));
    EXPECT_EQ(r.bank, 31);
}

// An add-on's trace event: its kernel numbers entered without kernel
// calls, read back, switched and removed.
TEST_F(TraceDialog, AddOnRequestsReachTheTraceList) {
    const uint16_t a = addCond("a", 0, "add");
    BrkTrc t{0, 1, a, nullptr};
    // The kernel event is made here by the test. The add-on request below only enters its number
    // in the list.
    ASSERT_EQ(BrkSetTrc(&t), 0);
    struct {
        trcAddonRec rec;
        char room[16];
    } req{};
    req.rec.kind = EVT_K_TRACE;
    snprintf(req.rec.name, sizeof req.rec.name, "AddTrc");
    req.rec.lists[2][0] = t.trc_no; // qualify
    auto* r = reinterpret_cast<AddonEvtReq*>(&req.rec);
    // The first argument picks the operation: 0 enters the event, 3 reads it back, 6 and 7 set and
    // unset it, 2 removes it and 8 returns the count.
    ASSERT_EQ(dbEvtAddonRequest(0, r), 0);
    EXPECT_EQ(req.rec.number, t.trc_no) << "the last kernel number is the key";
    EXPECT_EQ(numberOf("AddTrc"), t.trc_no);
    const int count = dbEvtAddonRequest(8, r);
    EXPECT_GE(count, 1);
    // Cleared so that the number checked after the read comes from the list and not from the
    // values entered above.
    memset(req.rec.lists, 0, sizeof req.rec.lists);
    ASSERT_EQ(dbEvtAddonRequest(3, r), 0);
    EXPECT_EQ(req.rec.lists[2][0], t.trc_no);
    ASSERT_EQ(dbEvtAddonRequest(6, r), 0);
    EXPECT_EQ(dbTrcEvtIsSet(t.trc_no), 1);
    ASSERT_EQ(dbEvtAddonRequest(7, r), 0);
    EXPECT_EQ(dbTrcEvtIsSet(t.trc_no), 0);
    ASSERT_EQ(dbEvtAddonRequest(2, r), 0);
    EXPECT_EQ(numberOf("AddTrc"), 0);
    // Compared with the earlier count and not with a fixed number, so other events in the list do
    // not matter.
    EXPECT_EQ(dbEvtAddonRequest(8, r), count - 1);
    // Removing the entry makes no kernel call, so the test deletes the kernel event it made
    // itself.
    BrkDelTrc(t.trc_no);
}

} // namespace
