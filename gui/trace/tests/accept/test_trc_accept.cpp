// The trace window as a person meets it: the ORBPOD traces the run from
// reset to the Execution break on util.c#9, Browse > Trace shows the titles,
// add's opcode fetches and the break's line last; View > Mix adds util.c's
// lines in dark green; File > Save As writes the whole trace as text.
#include "pod_accept.h"
#include "res/filedlg_ids.h"
#include "res/trace_ids.h"

#include <cstring>
#include <sstream>

namespace accept {
namespace {

using guidrive::waitUntil;

struct TraceRow {
    std::string mark, letter, text, colour;
};

class TraceAccept : public PodAccept {
  public:
    // Any status: the break's line reads "Event Break".
    std::string breakStatus() const override { return "0"; }
    // The probe's title row and shown rows.
    std::string title;
    std::vector<TraceRow> rows;
    bool readRows() {
        std::istringstream in(gui->value("trcrows"));
        rows.clear();
        if (!std::getline(in, title)) return false;
        for (std::string l; std::getline(in, l);) {
            // mark|letter|text|colour; the text may hold bars itself.
            const size_t b1 = l.find('|'), b2 = l.find('|', b1 + 1), b3 = l.rfind('|');
            if (b1 == std::string::npos || b2 == std::string::npos || b3 <= b2) return false;
            TraceRow r{l.substr(0, b1), l.substr(b1 + 1, b2 - b1 - 1),
                       l.substr(b2 + 1, b3 - b2 - 1), l.substr(b3 + 1)};
            rows.push_back(r);
        }
        return !rows.empty();
    }
    std::string dump() const {
        std::string t = title + "\n";
        for (const TraceRow& r : rows)
            t += r.mark + "|" + r.letter + "|" + r.text + "|" + r.colour + "\n";
        return t;
    }
    // The row of add's opcode fetch at ADDRESS (4 hex digits), or null.
    const TraceRow* fetchAt(const char* address) const {
        for (const TraceRow& r : rows)
            if (r.text.find(std::string(" ") + address + " ") != std::string::npos &&
                r.text.find(" M1 ") != std::string::npos)
                return &r;
        return nullptr;
    }
};

TEST_P(TraceAccept, TheRunToABreakMixAndTheSavedTrace) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(runToTheBreak());

    ASSERT_TRUE(menu("Browse", "Trace"));
    ASSERT_TRUE(waitUntil([&] { return readRows(); }, 10000)) << gui->value("trcrows");
    // The nine titles from Frame to DisAsm.
    size_t at = 0;
    for (const char* t : {"Frame", "Address", "Data", "Status", "Address", "R.Data", "W.Data",
                          "Status", "DisAsm"}) {
        const size_t next = title.find(t, at);
        ASSERT_NE(next, std::string::npos) << t << " in " << title;
        at = next + std::strlen(t);
    }
    EXPECT_EQ(title.rfind("Frame", 0), 0u) << title;
    EXPECT_EQ(at, title.size()) << "DisAsm last: " << title;
    // The break's line last, black.
    EXPECT_EQ(rows.back().text, std::string(20, ' ') + "Event Break") << dump();
    EXPECT_EQ(rows.back().colour, "000000");
    // add's opcode fetches with address, data, M1 and disassembly; the
    // break's fetch (0x0044) marked "B".
    for (const char* a : {"0040", "0041", "0044"}) {
        const TraceRow* r = fetchAt(a);
        ASSERT_TRUE(r) << a << "\n" << dump();
        EXPECT_EQ(r->text.find("???"), std::string::npos) << r->text;
        EXPECT_GT(r->text.size(), 40u) << "disassembly: " << r->text;
    }
    EXPECT_EQ(fetchAt("0044")->mark, "B") << dump();
    EXPECT_EQ(fetchAt("0040")->mark, "");

    // View > Mix: util.c's lines come in, dark green, letter blank.
    ASSERT_TRUE(menu("View", "Mix"));
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!readRows()) return false;
            for (const TraceRow& r : rows)
                if (r.colour == "00A000" && r.text.find("total = r;") != std::string::npos)
                    return true;
            return false;
        },
        10000))
        << dump();
    EXPECT_EQ(rows.back().text, std::string(20, ' ') + "Event Break") << dump();
    screen->grab(bin_ + "/accept-trace-" + testName() + ".png");

    // File > Save As, range All: the section, then every view line with its
    // mark and letter, no title.
    save_ = tmp_ + "/trc-accept.txt";
    unlink(save_.c_str());
    ASSERT_TRUE(menu("File", "Save As..."));
    auto dlg = dialog("Save As");
    ASSERT_TRUE(dlg);
    auto all = gui->control(*dlg, IDC_FDLG_ALL);
    ASSERT_TRUE(all);
    screen->click(all->r);
    ASSERT_TRUE(typeInto(*dlg, IDC_FDLG_NAME, save_));
    ASSERT_TRUE(press(dlg, IDOK));
    const std::string breakLine = "_     " + std::string(20, ' ') + "Event Break";
    ASSERT_TRUE(waitUntil([&] { return slurp(save_).find(breakLine) != std::string::npos; }))
        << slurp(save_);
    std::istringstream saved(slurp(save_));
    std::string head, last;
    std::getline(saved, head);
    EXPECT_EQ(trimRight(head), "[Trace View]");
    int lines = 0, source = 0;
    bool marked = false;
    for (std::string l; std::getline(saved, l); ++lines) {
        ASSERT_EQ(l.rfind("_", 0), 0u) << l;
        EXPECT_EQ(l.find("DisAsm"), std::string::npos) << "no title: " << l;
        if (l.find("total = r;") != std::string::npos) ++source;
        if (l.rfind("_ B ", 0) == 0 && l.find(" 0044 ") != std::string::npos) marked = true;
        last = l;
    }
    EXPECT_EQ(trimRight(last), breakLine);
    EXPECT_GT(lines, int(rows.size()) / 2);
    EXPECT_GT(source, 0);
    EXPECT_TRUE(marked);
}

INSTANTIATE_TEST_SUITE_P(Wm, TraceAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
