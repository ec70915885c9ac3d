// Event settings on demo0520 behind an ORBPOD (df0520): the section "Event
// Set" written and read back, hand-written entries, and event files that
// replace every event.
#include "evt_dlg_test_util.h"

#include "evt_settings.h"

#include "app/app.h"
#include "session/connect.h"

#include <prjfile.h>
#include <prjkeys.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace evttest;

namespace {

// The event sections in the order they are written.
const std::vector<std::string> kEventSections{"Event Manager", "Event Set", "Event Link", "Break",
                                              "Trace", "Snap", "Stub", "Timer",
                                              "Timer Monitor", "Dmm"};

// Conditions are made with addCond() or in the dialog, saved, and the text compared line by line;
// then the events are cleared and the same file is loaded to check the records the kernel holds.
// Other tests write the section by hand to try incomplete or oversized entries. path_ names the
// test's temporary file and ctx_ carries the same path to the project functions, so both reach the
// same text. Clearing before loading a section matters, since a name already taken ends the
// reading.
class EventSettingsPod : public EventDialogTest {
  protected:
    void SetUp() override {
        start(podOptions(), "demo0520");
        const char* tmp = std::getenv("TMPDIR");
        // The process id keeps test processes running side by side out of each other's file. A
        // leftover of that name is removed, so a file found later was written by this test.
        path_ = std::string(tmp ? tmp : "/tmp") + "/evs-" + std::to_string(getpid()) + ".evn";
        unlink(path_.c_str());
        std::snprintf(ctx_.path, sizeof ctx_.path, "%s", path_.c_str());
    }
    void TearDown() override {
        unlink(path_.c_str());
        EventDialogTest::TearDown();
    }
    // The lines of SECTION as written; the section names in file order in
    // *SECTIONS.
    std::vector<std::string> lines(const std::string& section,
                                   std::vector<std::string>* sections = nullptr) {
        return sectionLines(path_, section, sections);
    }
    // The lines of entry N of "Event Set" (keys ending in N).
    std::vector<std::string> entry(int n) {
        std::vector<std::string> out;
        const std::string idx = std::to_string(n);
        for (const std::string& l : lines("Event Set")) {
            // Only the key counts, up to the first '=', and the digit test stops a longer number
            // from matching. For n = 1, "Name1" matches because 'e' precedes the index, while
            // "Name11" is dropped because a 1 precedes it.
            const size_t eq = l.find('=');
            if (eq != std::string::npos && eq >= idx.size() &&
                l.compare(eq - idx.size(), idx.size(), idx) == 0 &&
                !std::isdigit(uint8_t(l[eq - idx.size() - 1])))
                out.push_back(l);
        }
        return out;
    }
    void write(const std::string& text) {
        // Opening truncates the file and the stream's destructor closes it on return, so a load
        // right after sees just this text.
        std::ofstream out(path_);
        out << text;
    }
    // A bit condition NAME on total.3 whose bit is VALUE, set in the Event dialog.
    void bitCond(const char* name, const char* value) {
        ASSERT_TRUE(openEvent());
        evPress(EVDLG_ID_NEW);
        put(EVDLG_NAME_ID, name);
        put(201, "Write");
        pick(236, "x == A");
        put(205, "total.3");
        put(215, value);
        setQuiet();
        ASSERT_NE(numberOf(name), 0) << name;
    }
    std::string path_;
    prjKeyCtx ctx_{};
};

TEST_F(EventSettingsPod, NoConditionsWriteACountOfZero) {
    ASSERT_EQ(dbEvtCondSaveProject(&ctx_), 0);
    const std::vector<std::string> got = lines("Event Set");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].rfind("Geometry=", 0), 0u) << got[0];
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()),
              (std::vector<std::string>{"Window=Hide", "Manager=ON", "Sort by=Unsort", "Detail=OFF",
                                        "Last Name=", "Count=0"}));
}

TEST_F(EventSettingsPod, ConditionsAreWrittenAsTextsAndReadBack) {
    // The order of creation gives the entry numbers used below: Line27 is 0, Bit3On 1, Bit3Off 2,
    // Sum 3 and Span 4.
    addCond("Line27", 0, "main.c#27");
    bitCond("Bit3On", "1");
    bitCond("Bit3Off", "0");
    ASSERT_NE(addCond("Sum", 10, "total+1"), 0);
    ASSERT_NE(addCond("Span", 11, "origin", "table"), 0);
    if (const HWND d = CEventDlg::GetOpenHwnd()) DestroyWindow(d);
    mvxtest::pumpPending();

    ASSERT_EQ(dbEvtCondSaveProject(&ctx_), 0);
    EXPECT_EQ(entry(0), (std::vector<std::string>{
                            "Name0=Line27", "Status0=EX", "Access Size0=NC", "Address Range0=EQ",
                            "Address0=<main.c#27> - <>", "Mask Address0=00000000", "Data Range0=NC",
                            "Data0=<00000000> - <00000000>", "Mask Data0=FFFFFFFF", "Pass0=0001"}));
    // A bit condition is kept as the byte condition it compares: its value
    // moved to the bit, the other bits masked.
    const std::vector<std::string> on = entry(1), off = entry(2);
    // The sizes are checked before indexing. The ten lines come in the order shown for entry 0, so
    // [2] is the access size, [4] the address, [7] the data and [8] the mask. The 1 typed for bit
    // 3 is written as 1 << 3 = 08.
    ASSERT_EQ(on.size(), 10u);
    ASSERT_EQ(off.size(), 10u);
    EXPECT_EQ(on[2], "Access Size1=B");
    EXPECT_EQ(on[4], "Address1=<total> - <>");
    EXPECT_EQ(on[7], "Data1=<08> - <08>");
    EXPECT_EQ(on[8], "Mask Data1=000000F7");
    EXPECT_EQ(off[7], "Data2=<00> - <00>") << "bit 3 == 0 stays 0";
    EXPECT_EQ(off[8], "Mask Data2=000000F7");
    EXPECT_EQ(entry(3).at(4), "Address3=<total+1> - <>");
    EXPECT_EQ(entry(4).at(4), "Address4=<origin> - <table>");
    EXPECT_EQ(lines("Event Set").back(), "Count=5");

    // Without clearing, the loaded names would already be taken, and the checks below would look
    // at the old records.
    clearEvents();
    ASSERT_EQ(dbEvtCondLoadProject(&ctx_), 0);
    const auto line = kernelCond("Line27");
    EXPECT_EQ(val(line->kind), BR_M_SRC) << "a source line";
    EXPECT_STREQ(line->StartAdr.szFile, "main.c");
    EXPECT_EQ(val(line->StartAdr.usLine), 27);
    EXPECT_EQ(val(line->BusSts), 0);
    for (const char* name : {"Bit3On", "Bit3Off"}) {
        const auto c = kernelCond(name);
        EXPECT_EQ(val(c->DataSize), 8) << name;
        EXPECT_EQ(val(c->DataMask), 0xF7u) << name;
        EXPECT_EQ(val(c->BusSts), 11) << name;
        // The file names total without .3, so a condition entered as a bit comes back with the
        // same mask but no bit number.
        EXPECT_EQ(evtCondBitNumber(c->event_no, c->DataMask), -1) << name << ": a byte condition";
    }
    EXPECT_EQ(val(kernelCond("Bit3On")->DataStart), 8u);
    EXPECT_EQ(val(kernelCond("Bit3Off")->DataStart), 0u);
    const auto sum = kernelCond("Sum");
    EXPECT_EQ(val(sum->kind), BR_M_INS) << "an expression with '+'";
    // total+1 gives 0xFC09, so total lies at 0xFC08.
    EXPECT_EQ(nodeAddr(numberOf("Sum"), EVT_K_COND), 0xFC09u);
    EXPECT_EQ(nodeAddr(numberOf("Span"), EVT_K_COND), 0xFB00u);
}

// "EX" is a status only where the device offers execution events; the
// project name "Run" is read as 0 in any case (where execution events are
// off, the condition is then refused as one).
TEST_F(EventSettingsPod, ExecutionStatusTexts) {
    struct Case {
        const char* status;
        bool execution;
        // 0 means the condition is read. -1 stands for a refusal with a code other than
        // EVT_E_KINDFULL, which shows that the text itself was not accepted.
        int code;
    };
    const Case cases[] = {
        {"EX", true, 0}, {"Run", true, 0}, {"Run", false, EVT_E_KINDFULL}, {"EX", false, -1}};
    auto& env = const_cast<ExEnvInfo&>(appEnvInfo());
    const uint8_t saved = env.evn_exe_num;
    for (const Case& c : cases) {
        clearEvents();
        write(std::string("[Event Set]\nName0=Run0\nStatus0=") + c.status +
              "\nAddress0=<main.c#27> - <>\nData0=<0> - <0>\nMask Data0=FFFFFFFF\nPass0=1\n"
              "Count=1\n");
        // The count is changed only around the load and restored before the checks, so the next
        // case starts from the device's own value.
        env.evn_exe_num = c.execution ? saved : 0;
        const int rc = dbEvtCondLoadProject(&ctx_);
        env.evn_exe_num = saved;
        if (c.code >= 0) {
            EXPECT_EQ(rc, c.code) << c.status << " " << c.execution;
        } else {
            EXPECT_NE(rc, 0) << c.status;
            EXPECT_NE(rc, EVT_E_KINDFULL) << c.status << ": not read as 0";
        }
        if (!c.code) {
            EXPECT_EQ(val(kernelCond("Run0")->BusSts), 0) << c.status;
        } else {
            EXPECT_EQ(dbEvtCountOfKind(EVT_K_COND), 0) << c.status;
        }
    }
}

TEST_F(EventSettingsPod, EntriesWithoutRangesAreSkippedAndARefusalEndsTheReading) {
    write("[Event Set]\n"
          "Name0=First\nStatus0=R\nAddress Range0=EQ\nAddress0=<total>\nData0=<1> - <2>\n"
          "Data Range0=IN\nMask Data0=FF\nAccess Size0=B\nPass0=A\n"
          "Name1=NoData\nStatus1=R\nAddress1=<total> - <>\n"
          "Name2=NoSplit\nStatus2=R\nAddress2=total\nData2=<0> - <0>\n"
          "Name3=Second\nStatus3=W\nAddress Range3=IN\nAddress3=origin - table\n"
          "Data3=<5> - <>\nData Range3=LE\nAccess Size3=B\n"
          "Name4=First\nStatus4=W\nAddress4=<total> - <>\nData4=<0> - <0>\n"
          "Name5=Never\nStatus5=W\nAddress5=<total> - <>\nData5=<0> - <0>\n"
          "Count=8\n");
    // Entry 4 repeats the name First, and that refusal ends the reading with its code, before
    // entry 5. The skipped entries 1 and 2 did not end it. An address passes with brackets alone
    // (entry 0) or with the dash alone (entry 3), but not with neither (entry 2).
    EXPECT_EQ(dbEvtCondLoadProject(&ctx_), EVT_E_NAMETAKEN);
    EXPECT_EQ(numberOf("NoData"), 0) << "no Data key";
    EXPECT_EQ(numberOf("NoSplit"), 0) << "an Address that is no range";
    EXPECT_EQ(numberOf("Never"), 0) << "after the refusal";
    const auto first = kernelCond("First");
    EXPECT_EQ(val(first->DataStart), 1u);
    EXPECT_EQ(val(first->DataEnd), 2u);
    EXPECT_EQ(val(first->PassCnt), 10) << "hexadecimal";
    EXPECT_EQ(val(first->DataSize), 8);
    const auto second = kernelCond("Second");
    // Data3 is <5> - <>: the 5 is passed over and the empty end value reads as 0.
    EXPECT_EQ(val(second->DataStart), 0u) << "LE takes the end value for both";
    EXPECT_EQ(val(second->DataEnd), 0u);
    EXPECT_STREQ(second->StartAdr.szPointAdr, "origin");
    EXPECT_STREQ(second->EndAdr.szPointAdr, "table");
}

// A part of the position longer than its record field skips the entry.
TEST_F(EventSettingsPod, APositionPartTooLongForItsFieldSkipsTheEntry) {
    const std::string file(2000, 'f');
    write("[Event Set]\n"
          "Name0=Long\nStatus0=EX\nAddress0=<" +
          file +
          ".c#12> - <>\nData0=<0> - <0>\n"
          "Name1=After\nStatus1=EX\nAddress1=<main.c#27> - <>\nData1=<0> - <0>\n"
          "Count=2\n");
    // Skipping an entry is no error, so the result is still 0.
    EXPECT_EQ(dbEvtCondLoadProject(&ctx_), 0);
    EXPECT_EQ(numberOf("Long"), 0);
    EXPECT_NE(numberOf("After"), 0) << "the next entry is read";
}

TEST_F(EventSettingsPod, AnEventFileReplacesEveryEvent) {
    const uint16_t kept = addCond("Kept", 0, "main.c#30");
    const uint16_t kb = brk("KeptBrk", {kept});
    ASSERT_EQ(dbEvtSaveFile(appMainWnd(), path_.c_str()), 0);
    std::vector<std::string> sections;
    // Just the section names are of interest here. All ten are expected, although the test made
    // only a condition and a break.
    lines("", &sections);
    EXPECT_EQ(sections, kEventSections);

    ASSERT_EQ(dbEvtDelete(kb, EVT_K_BREAK, 0), 0);
    const uint16_t other = addCond("Other", 0, "add");
    brk("OtherBrk", {other});
    // Kept is still in the list here, so a result of 0 also shows that the old events go before
    // the entries are read; otherwise its name would be refused as taken.
    ASSERT_EQ(dbEvtLoadFile(appMainWnd(), path_.c_str()), 0);
    EXPECT_EQ(numberOf("Other"), 0);
    EXPECT_EQ(numberOf("OtherBrk"), 0);
    // The load makes the events anew, so they are found again by name. From here on this local
    // hides the helper brk().
    const uint16_t brk = numberOf("KeptBrk");
    ASSERT_NE(brk, 0);
    EXPECT_EQ(condsOf(brk), std::vector<uint16_t>{numberOf("Kept")});
    EXPECT_EQ(dbBrkIsEnabled(brk), 1);
    EXPECT_EQ(dbEvtCount(dbEvtList()), 2);

    unlink(path_.c_str());
    // A missing file has to be noticed before the deletion that otherwise goes with a load.
    EXPECT_EQ(dbEvtLoadFile(appMainWnd(), path_.c_str()), 0xF101);
    EXPECT_EQ(dbEvtCount(dbEvtList()), 2) << "a missing file deletes nothing";
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    // The directory in this path was not created, so the save cannot open its file; the scripted
    // OK is for the message about it.
    EXPECT_EQ(dbEvtSaveFile(appMainWnd(), (path_ + ".none/x.evn").c_str()), 45078);
}

// The project's section table saves and loads the events through its
// events row.
TEST_F(EventSettingsPod, TheProjectsEventsRowWritesAndReadsEverySection) {
    const uint16_t c = addCond("InPrj", 0, "main.c#30");
    brk("PrjBrk", {c});
    int count = 0;
    const prjSectionRow* rows = prjSectionTable(&count);
    const prjSectionRow* events = nullptr;
    for (int i = 0; i < count; ++i)
        if (std::string(rows[i].sections).rfind("Event Manager", 0) == 0) events = &rows[i];
    ASSERT_TRUE(events);
    ASSERT_EQ(events->write(&ctx_), 0);
    std::vector<std::string> sections;
    lines("", &sections);
    EXPECT_EQ(sections, kEventSections);
    clearEvents();
    EXPECT_EQ(events->read(&ctx_, 0), 0);
    // The break holds its conditions as numbers, and both events were made anew, so the tie
    // between them is checked through their names.
    EXPECT_EQ(condsOf(numberOf("PrjBrk")), std::vector<uint16_t>{numberOf("InPrj")});
}

} // namespace
