// Run-time classes, strings, collections and message maps.
#include <gtest/gtest.h>

#include <mvxmfc.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Exercises the object layer without windows: creation by class name, message map routing,
// strings, collections and string resources. CBaseThing and CDerivedThing form a two-level class
// chain with overlapping command entries, and most handlers append a mark to the shared vector
// seen, so a test can tell which handler ran and in what order. The other tests use the library's
// types directly.
class CBaseThing : public CCmdTarget {
    DECLARE_DYNCREATE(CBaseThing)
  public:
    std::vector<int> seen;
    void OnOpen() { seen.push_back(1); }
    void OnRange(UINT id) { seen.push_back(static_cast<int>(id)); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CBaseThing, CCmdTarget)
BEGIN_MESSAGE_MAP(CBaseThing, CCmdTarget)
ON_COMMAND(100, OnOpen)
ON_COMMAND_RANGE(200, 209, OnRange)
END_MESSAGE_MAP()

class CDerivedThing : public CBaseThing {
    DECLARE_DYNCREATE(CDerivedThing)
  public:
    void OnOpenAgain() { seen.push_back(2); }
    // Leaves no mark in seen; its effect is read back from the CCmdUI.
    void OnUpdate(CCmdUI* ui) { ui->Enable(FALSE), ui->SetCheck(1); }
    void OnChange() { seen.push_back(3); }
    void OnNotifyClick(NMHDR* hdr, LRESULT* result) {
        seen.push_back(static_cast<int>(hdr->idFrom));
        *result = 7;
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CDerivedThing, CBaseThing)
BEGIN_MESSAGE_MAP(CDerivedThing, CBaseThing)
ON_COMMAND(100, OnOpenAgain)
ON_UPDATE_COMMAND_UI(100, OnUpdate)
ON_EN_CHANGE(300, OnChange)
ON_NOTIFY(NM_CLICK, 400, OnNotifyClick)
END_MESSAGE_MAP()

TEST(Objects, RuntimeClassesMakeObjectsByName) {
    const CRuntimeClass* c = CRuntimeClass::FromName("CDerivedThing");
    ASSERT_NE(c, nullptr);
    // The caller owns the new object, hence the delete at the end.
    CObject* o = c->CreateObject();
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CBaseThing)));
    EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_FALSE(RUNTIME_CLASS(CBaseThing)->IsDerivedFrom(RUNTIME_CLASS(CDerivedThing)));
    EXPECT_STREQ(o->GetRuntimeClass()->m_lpszClassName, "CDerivedThing");
    EXPECT_EQ(CRuntimeClass::CreateObject("NoSuchClass"), nullptr);
    delete o;
}

TEST(Objects, MessageMapsRunTheMostDerivedEntryFirst) {
    CDerivedThing t;
    // Both maps have an entry for 100. Only the derived one runs, so seen gets 2 and never 1.
    EXPECT_TRUE(t.OnCmdMsg(100, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(t.OnCmdMsg(205, CN_COMMAND, nullptr, nullptr)); // the base's range
    // The range 200 to 209 includes both ends; 210 is the first ID outside it.
    EXPECT_FALSE(t.OnCmdMsg(210, CN_COMMAND, nullptr, nullptr));
    // A control notification needs its code; a plain command is not one.
    EXPECT_FALSE(t.OnCmdMsg(300, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(t.OnCmdMsg(300, EN_CHANGE, nullptr, nullptr));
    NMHDR hdr{HWND(), 400, NM_CLICK};
    LRESULT r = 0;
    EXPECT_TRUE(t.OnCmdMsg(400, CN_NOTIFY, &hdr, &r));
    EXPECT_EQ(r, 7);
    // Same control ID but another code: the entry matches on both, so nothing runs.
    hdr.code = NM_DBLCLK;
    EXPECT_FALSE(t.OnCmdMsg(400, CN_NOTIFY, &hdr, &r));
    // The three refused calls left no mark.
    EXPECT_EQ(t.seen, (std::vector<int>{2, 205, 3, 400}));
    CCmdUI ui;
    ui.m_nID = 100;
    EXPECT_TRUE(ui.DoUpdate(&t));
    EXPECT_FALSE(ui.m_enabled);
    EXPECT_EQ(ui.m_check, 1);
    ui.m_nID = 101;
    EXPECT_FALSE(ui.DoUpdate(&t));
}

TEST(Objects, StringFormatUsesWindowsWidths) {
    CString s;
    // %ld and %lx take 32-bit arguments here, as on Windows, so a plain int fits; 64-bit values
    // need the I64 prefix. %5.2f pads 3.14 to five characters.
    s.Format("%I64d|%I64x|%ld|%lx|%5.2f|%s|%%", static_cast<long long>(-1234567890123ll),
             0xABCDEF0123ull, 42, 0xFFu, 3.14159, "x");
    EXPECT_STREQ(s, "-1234567890123|abcdef0123|42|ff| 3.14|x|%");
    CString t("  Hello World  ");
    t.TrimLeft();
    t.TrimRight();
    EXPECT_STREQ(t, "Hello World");
    EXPECT_STREQ(t.Left(5), "Hello");
    EXPECT_STREQ(t.Right(5), "World");
    // A count past the end is cut to what is left: from index 6 of 11 characters, five remain.
    EXPECT_STREQ(t.Mid(6, 100), "World");
    EXPECT_STREQ(t.Left(-1), "");
    EXPECT_EQ(t.Find('o'), 4);
    // The search starts at index 5, past the o at 4, and the result still counts from the start of
    // the string.
    EXPECT_EQ(t.Find('o', 5), 7);
    EXPECT_EQ(t.ReverseFind('o'), 7);
    EXPECT_EQ(t.Find("xyz"), -1);
    EXPECT_EQ(t.CompareNoCase("HELLO WORLD"), 0);
    EXPECT_EQ(t.Replace("o", "00"), 2);
    EXPECT_STREQ(t, "Hell00 W00rld");
    char* b = t.GetBuffer(32);
    std::strcpy(b, "abc");
    // Without a length, ReleaseBuffer measures up to the terminator, so the length becomes 3 and
    // not the earlier 13.
    t.ReleaseBuffer();
    EXPECT_EQ(t.GetLength(), 3);
}

TEST(Objects, ListAndArray) {
    CObList list;
    CObject* a = RUNTIME_CLASS(CBaseThing)->CreateObject();
    CObject* b = RUNTIME_CLASS(CBaseThing)->CreateObject();
    CObject* c = RUNTIME_CLASS(CBaseThing)->CreateObject();
    list.AddTail(b);
    list.AddHead(a);
    POSITION pb = list.Find(b);
    list.InsertAfter(pb, c);
    EXPECT_EQ(list.GetCount(), 3);
    std::vector<CObject*> order;
    // GetNext returns the current element and moves p on; p becomes null after the tail, which
    // ends the loop.
    for (POSITION p = list.GetHeadPosition(); p;)
        order.push_back(list.GetNext(p));
    EXPECT_EQ(order, (std::vector<CObject*>{a, b, c}));
    // pb is invalid from here on. The list is now a, c, so index 1 gives c and index 2 gives null.
    list.RemoveAt(pb);
    EXPECT_EQ(list.GetAt(list.FindIndex(1)), c);
    EXPECT_EQ(list.FindIndex(2), nullptr);
    EXPECT_EQ(list.RemoveTail(), c);
    EXPECT_EQ(list.RemoveHead(), a);
    EXPECT_TRUE(list.IsEmpty());
    // The list holds bare pointers and deletes nothing, so b needs its delete too although
    // RemoveAt took it out.
    delete a;
    delete b;
    delete c;

    CPtrArray arr;
    int x = 1, y = 2;
    // Growing an empty array to reach index 3 gives four slots, the first three null.
    arr.SetAtGrow(3, &x);
    EXPECT_EQ(arr.GetSize(), 4);
    EXPECT_EQ(arr[0], nullptr);
    // Inserts two copies of &y, giving y, y, null, null, null, x. Removing four from index 1 then
    // leaves y, x.
    arr.InsertAt(0, &y, 2);
    EXPECT_EQ(arr.GetSize(), 6);
    arr.RemoveAt(1, 4);
    EXPECT_EQ(arr.GetSize(), 2);
    EXPECT_EQ(arr[0], &y);
    EXPECT_EQ(arr[1], &x);
    // Index 1 plus 2 elements reaches past the size of 2.
    EXPECT_THROW(arr.RemoveAt(1, 2), std::out_of_range);
}

TEST(Objects, StringResourcesByLanguage) {
    CString s;
    EXPECT_TRUE(s.LoadString(100));
    EXPECT_STREQ(s, "Hello");
    MvxSetResourceLanguage(1);
    EXPECT_TRUE(s.LoadString(100));
    EXPECT_STREQ(s, "こんにちは");
    EXPECT_FALSE(s.LoadString(101)); // no Japanese text for it
    // The language is global state, so it is set back for the check below and for later tests.
    MvxSetResourceLanguage(0);
    char buf[4];
    // Four bytes hold three characters and the terminator; the result does not count the
    // terminator.
    EXPECT_EQ(LoadStringA(nullptr, 100, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "Hel");
}

} // namespace
