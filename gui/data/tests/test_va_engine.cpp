// The watch engine over demo0103 on a private hwsim (TAPSTICK2, df0103) in
// process: texts resolved into variable, address, SFR and register rows,
// their value, name and number texts, re-evaluation across stops and
// downloads, reads and writes against the chip, the character filter and
// the grids' row callbacks.
#include "dbgopt.h"
#include "evt_cond.h"
#include "evt_dialog.h"
#include "evt_list.h"
#include "va_eval.h"
#include "va_format.h"
#include "va_edits.h"
#include "va_rows.h"
#include "va_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "res/shell_ids.h"
#include "session/programs.h"
#include "session/run.h"
#include "util/fmtval.h"
#include "util/nodelist.h"

#include <brk_list.h>
#include <guisession.h>
#include <guitest.h>
#include <lmfgen.h>
#include <mvxcore.h>
#include <mvxerr.h>
#include <src_commands.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

bool downloaded(uint32_t rc) {
    return rc == 0 || dnlIsAcceptedWarning(rc);
}

// A record on the heap (they are 8.5 KB).
std::unique_ptr<vaValueRec> newRec() {
    auto r = std::make_unique<vaValueRec>();
    vaClearRecord(r.get());
    return r;
}

vaEntryRec entryOf(const std::string& text, uint8_t size = 0, uint16_t count = 0,
                   uint16_t format = FMTF_DEFAULT) {
    vaEntryRec e{};
    std::snprintf(e.text, sizeof e.text, "%s", text.c_str());
    e.trial = VA_TRIAL_VAR;
    e.sizeCode = size;
    e.count = count;
    e.format = format;
    return e;
}

// A module for what demo0103 lacks: origin as an int, a float, a long char
// array; main at demo0103's place.
const char* kOther = "chip 3103\nprogram 0x0100\ninfo naming=1 startup=0 cc=0 cap=1 rlc=0\n"
                     "section .text 0x0000 code\n  bytes 10 00 FF FF\n"
                     "  bytes 00 00 00 00 00 00 00 00 00 00 00 00\n"
                     "  bytes FA FE 00 00 00 00 00 00\n"
                     "file main.c\nvar origin int 0xFB00\nvar ratio float 0xFB10\n"
                     "var banner [500]char 0xFB20\n"
                     "var wide [1001]char 0xF000\nvar fits [1000]char 0xF400\n"
                     "func main int 0x0010 0x08 base=27 close=35 frame=0\n"
                     "  line 27 0x0010\n  line 35 0x0014\nend\n";

class VaEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        sess = guitest::sessionWithDemo(&why);
        ASSERT_TRUE(sess) << why;
        saved_ = optSettings().source;
        savedDisplay_ = optSettings().display;
        optSettings().source &= uint8_t(~3);
    }
    void TearDown() override {
        optSettings().source = saved_;
        optSettings().display = savedDisplay_;
        if (runIsRunning(runGetStateBits())) {
            sess->forgetStops();
            sess->chooseMenu(ID_RUN_STOP);
            EXPECT_TRUE(sess->waitAfterStop());
            EXPECT_TRUE(mvxtest::pumpUntil([] { return !runIsRunning(runGetStateBits()); }));
        }
    }
    // Stopped in main after its prologue (or at ADDRESS) from a reset.
    void stopAt(uint32_t address = 0x0018) {
        sess->chooseMenu(ID_RUN_CPURESET);
        ASSERT_TRUE(sess->runTo(address));
        // The frame pointer (HL) in internal RAM, for the locals.
        uint16_t hl = 0;
        uint32_t frame = 0xFE00;
        ASSERT_EQ(RegGetRegID(-1, "HL", &hl), 0);
        ASSERT_EQ(RegSetData(0, 1, &hl, &frame), 0);
    }
    ErrCode eval(const std::string& text, vaValueRec* r, uint8_t size = 0, uint16_t count = 0,
                 uint16_t format = FMTF_DEFAULT) {
        const vaEntryRec e = entryOf(text, size, count, format);
        return vaEvaluateEntry(&e, "", 0, r);
    }
    std::string cell(vaValueRec* r, uint16_t format) {
        char t[VA_VALUE_MAX] = {};
        r->status &= uint8_t(~VA_ST_CACHED);
        vaCellValueText(r, format, 0, t);
        return t;
    }
    uint32_t chipReg(const char* name) {
        std::string v;
        return sess->board(std::string("cpu reg ") + name, &v)
                   ? uint32_t(std::stoul(v, nullptr, 16))
                   : 0xFFFFFFFFu;
    }
    bool stop() {
        sess->forgetStops();
        sess->chooseMenu(ID_RUN_STOP);
        return sess->waitAfterStop() &&
               mvxtest::pumpUntil([] { return !runIsRunning(runGetStateBits()); });
    }
    // The other module built and downloaded (demo0103 again with RESTORE).
    void downloadOther() {
        const std::string dir = mvx_test_temp_dir("vaother");
        ASSERT_FALSE(dir.empty());
        std::vector<uint8_t> bytes;
        std::string err;
        ASSERT_TRUE(LmfGenBuild(kOther, false, &bytes, &err)) << err;
        const std::string lmf = dir + "/other.lmf";
        std::ofstream(lmf, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        dnlRequest r{};
        ASSERT_TRUE(downloaded(dnlLoadFile(lmf.c_str(), r, 1)));
        std::filesystem::remove_all(dir);
    }
    guitest::GuiSession* sess = nullptr;
    uint8_t saved_ = 0, savedDisplay_ = 0;
};

// Each text on its own: what kind of row it becomes and what it holds.
TEST_F(VaEngine, TextsResolveIntoTheirRows) {
    stopAt();
    struct Case {
        const char* text;
        uint8_t size;
        uint16_t count;
        ErrCode rc;
        uint8_t kind;
    } cases[] = {
        {"origin", 0, 0, 0, VA_KIND_VAR},  {"origin.x", 0, 0, 0, VA_KIND_VAR},
        {"&shade", 0, 0, 0, VA_KIND_VAR},  {"main.c#main#i", 0, 0, 0, VA_KIND_VAR},
        {"P0.1", 0, 0, 0, VA_KIND_SFR},    {"P0.7", 0, 0, kSfrBadBit, 0},
        {"PIF0.1", 0, 0, kSfrBadBit, 0},   {"cy", 0, 0, 0, VA_KIND_REG},
        {"psw.0", 0, 0, 0, VA_KIND_REG},   {"0xFF01", 0, 0, 0, VA_KIND_SFR},
        {"0xFB04", 1, 4, 0, VA_KIND_ADDR}, {"0xFB04[2]", 1, 0, 0, VA_KIND_ADDR},
        {"P0.33", 0, 0, VA_E_VALUE, 0},    {"P0.x", 0, 0, VA_E_NUMBER, 0},
        {"0x10000", 0, 0, VA_E_VALUE, 0},  {"", 0, 0, kSymBadIndex, 0},
    };
    for (const Case& c : cases) {
        auto r = newRec();
        EXPECT_EQ(eval(c.text, r.get(), c.size, c.count), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(vaKind(r.get()), c.kind) << c.text;
            EXPECT_TRUE(vaIsValid(r.get())) << c.text;
            EXPECT_TRUE(r->attr & VA_AT_TOP) << c.text;
        }
    }
    auto r = newRec();
    ASSERT_EQ(eval("origin", r.get()), 0);
    EXPECT_EQ(vaBaseType(r->type), VA_T_STRUCT);
    EXPECT_EQ(r->address, 0xFB00u);
    EXPECT_STREQ(r->var.tag, "point");
    ASSERT_EQ(eval("origin.x", r.get()), 0);
    EXPECT_EQ(vaBaseType(r->type), VA_T_INT);
    EXPECT_EQ(r->var.size, 2);
    ASSERT_EQ(eval("&shade", r.get()), 0);
    EXPECT_EQ(vaInnerLevel(r->type), VA_D_POINTER);
    EXPECT_TRUE(r->attr & VA_AT_ADDROF);
    ASSERT_EQ(eval("P0.1", r.get()), 0);
    EXPECT_EQ(vaBaseType(r->type), VA_T_BIT);
    EXPECT_EQ(r->sfr.bit, 1);
    EXPECT_EQ(r->sfr.access, 0x103);
    EXPECT_STREQ(r->sfr.name, "P0");
    ASSERT_EQ(eval("cy", r.get()), 0);
    EXPECT_EQ(r->reg.bitCount, 1);
    EXPECT_EQ(vaBaseType(r->type), VA_T_BIT);
    ASSERT_EQ(eval("psw.0", r.get()), 0);
    EXPECT_EQ(r->reg.bitOffset, 0);
    EXPECT_EQ(r->reg.bitCount, 1);
    ASSERT_EQ(eval("0xFF01", r.get()), 0);
    EXPECT_STREQ(r->sfr.name, "P1");
    EXPECT_STREQ(r->text, "0xFF01") << "the row keeps what was typed";
    ASSERT_EQ(eval("0xFB04", r.get(), VA_SIZE_BYTE, 4), 0);
    EXPECT_TRUE(r->attr & VA_AT_ARRAY);
    EXPECT_EQ(r->dims[0], 4);
    EXPECT_EQ(vaInnerLevel(r->type), VA_D_ARRAY);
    ASSERT_EQ(eval("0xFB04[2]", r.get(), VA_SIZE_BYTE), 0);
    EXPECT_EQ(r->adr.index, 2);
    EXPECT_EQ(r->dims[0], 0);
    uint32_t element = 0;
    ASSERT_EQ(vaElementAddress(r.get(), &element), 0);
    EXPECT_EQ(element, 0xFB06u);
    EXPECT_EQ(eval("  origin  ", r.get()), 0);
    EXPECT_STREQ(r->text, "origin") << "blanks around the text are dropped";

    // A local of main from add.
    stopAt(0x0040);
    EXPECT_EQ(eval("main.c#main#i", r.get()), kSymNotFound);
}

// Value texts in every format and notation, with hwsim's values.
TEST_F(VaEngine, ValueTextsInEveryFormatAndNotation) {
    stopAt();
    ASSERT_TRUE(sess->board("poke fc06 1200"));       // ticks = 18
    ASSERT_TRUE(sess->board("poke fc00 0100"));       // shade = GREEN
    ASSERT_TRUE(sess->board("poke fb40 6869210000")); // "hi!"
    ASSERT_TRUE(sess->board("poke fb14 40fb"));       // message_names[0] -> 0xFB40
    auto r = newRec();
    ASSERT_EQ(eval("origin", r.get()), 0);
    EXPECT_EQ(cell(r.get(), FMTF_HEX), "0xFB00");
    EXPECT_EQ(cell(r.get(), FMTF_DEC), "0xFB00") << "an address always in hex";
    ASSERT_EQ(eval("ticks", r.get()), 0);
    struct Case {
        uint16_t format;
        const char* c;
        const char* asmText;
    } cases[] = {{FMTF_HEX, "0x0012", "0012H"},
                 {FMTF_DEC, "18", "18T"},
                 {FMTF_OCT, "0000022", "000022Q"},
                 {FMTF_BIN, "0b0000000000010010", "0000000000010010Y"}};
    for (const Case& c : cases)
        EXPECT_EQ(cell(r.get(), c.format), c.c) << c.format;
    optSettings().source |= 2; // Language Asm
    for (const Case& c : cases)
        EXPECT_EQ(cell(r.get(), c.format), c.asmText) << c.format;
    ASSERT_EQ(eval("origin", r.get()), 0);
    EXPECT_EQ(cell(r.get(), FMTF_HEX), "FB00H");
    optSettings().source &= uint8_t(~2);

    optSettings().display = uint8_t((optSettings().display & ~0xE0) | (2 << 5)); // Dec
    ASSERT_EQ(eval("shade", r.get()), 0);
    EXPECT_EQ(cell(r.get(), FMTF_DEFAULT), "GREEN");
    EXPECT_EQ(cell(r.get(), FMTF_HEX), "0x0001");
    uint8_t seven[2] = {7, 0};
    ASSERT_EQ(MemSetValueBin(0xFC00, 1, 2, seven), 0);
    EXPECT_EQ(cell(r.get(), FMTF_DEFAULT), "7") << "no member: the number, without marks";
    ASSERT_EQ(eval("main", r.get()), 0);
    EXPECT_EQ(cell(r.get(), FMTF_HEX), "--");
    ASSERT_EQ(eval("message_names[0]", r.get()), 0);
    EXPECT_EQ(cell(r.get(), FMTF_CHAR), "\"hi!\"");
    EXPECT_EQ(cell(r.get(), FMTF_HEX), "0xFB40") << "the pointer's target";

    // SFRs: a read-banned bit, the read-protected ADCR.
    ASSERT_EQ(eval("P0.6", r.get()), 0);
    EXPECT_EQ(cell(r.get(), FMTF_HEX), "--");
    ASSERT_EQ(eval("ADCR", r.get()), 0);
    EXPECT_EQ(cell(r.get(), FMTF_HEX), "****");
    EXPECT_EQ(cell(r.get(), FMTF_BIN), std::string(16, '*'));
    ASSERT_TRUE(sess->board("poke ff01 5a"));
    ASSERT_EQ(eval("P1", r.get()), 0);
    EXPECT_EQ(cell(r.get(), FMTF_HEX), "0x5A");

    // Running outside the RAM-monitor areas: a cached value is masked.
    ASSERT_EQ(eval("ticks", r.get()), 0);
    ASSERT_EQ(cell(r.get(), FMTF_HEX), "0x0012");
    ASSERT_TRUE(sess->runLoop());
    char t[VA_VALUE_MAX] = {};
    vaCellValueText(r.get(), FMTF_HEX, 0, t);
    EXPECT_STREQ(t, "****");
    r->status &= uint8_t(~VA_ST_CACHED);
    vaCellValueText(r.get(), FMTF_HEX, 0, t);
    EXPECT_STREQ(t, "?") << "no read outside the monitor areas";
    ASSERT_TRUE(stop());
}

// A float shows no marks; a char array in String is quoted and cut at 397
// characters; a row keeps its first definition across a download that
// changes it and drops the kept copy when it is back.
TEST_F(VaEngine, OtherModuleFloatsStringsAndKeptDefinitions) {
    auto origin = newRec();
    ASSERT_EQ(eval("origin", origin.get()), 0);
    downloadOther();
    ASSERT_TRUE(sess->board("poke fb10 0000c03f")); // 1.5f
    std::string hex;
    for (int n = 0; n < 450; ++n)
        hex += "77";
    ASSERT_TRUE(sess->board("poke fb20 " + hex + "00"));
    auto r = newRec();
    ASSERT_EQ(eval("ratio", r.get()), 0);
    for (uint16_t f : {FMTF_HEX, FMTF_DEC, FMTF_OCT, FMTF_BIN}) {
        const std::string s = cell(r.get(), f);
        EXPECT_EQ(s.find("0x"), std::string::npos) << s;
        EXPECT_NE(s.find("1.5"), std::string::npos) << s;
    }
    ASSERT_EQ(eval("banner", r.get()), 0);
    EXPECT_EQ(cell(r.get(), FMTF_CHAR), "\"" + std::string(397, 'w') + "\"");
    EXPECT_EQ(cell(r.get(), FMTF_HEX), "0xFB20");

    EXPECT_EQ(vaReevaluate("", 0, origin.get(), 1, 0), 0);
    EXPECT_EQ(vaBaseType(origin->type), VA_T_INT);
    ASSERT_TRUE(origin->kept);
    ASSERT_TRUE(downloaded(sess->downloadDemo()));
    EXPECT_EQ(vaReevaluate("", 0, origin.get(), 1, 0), 1);
    EXPECT_EQ(vaBaseType(origin->type), VA_T_STRUCT);
    EXPECT_FALSE(origin->kept) << "the kept copy dropped";
    vaDropKept(origin.get());
}

// Locals turn invalid in another function; register, stack-frame and
// cached read-protected SFR rows are left alone.
TEST_F(VaEngine, ReevaluationAcrossStops) {
    stopAt();
    auto i = newRec();
    ASSERT_EQ(eval("i", i.get()), 0);
    EXPECT_EQ(vaReevaluate("", 0, i.get(), 1, 0), 1);
    ASSERT_TRUE(sess->runTo(0x0040));
    EXPECT_EQ(vaReevaluate("", 0, i.get(), 1, 0), 0);
    EXPECT_FALSE(vaIsValid(i.get()));

    auto reg = newRec();
    ASSERT_EQ(eval("psw", reg.get()), 0);
    std::snprintf(reg->text, sizeof reg->text, "no such thing");
    EXPECT_EQ(vaReevaluate("", 0, reg.get(), 1, 0), 1);
    EXPECT_STREQ(reg->text, "no such thing") << "never re-resolved";
    auto frame = newRec();
    ASSERT_EQ(eval("origin", frame.get()), 0);
    frame->attr |= VA_AT_FRAME;
    std::snprintf(frame->text, sizeof frame->text, "main.c#nowhere()");
    EXPECT_EQ(vaReevaluate("", 0, frame.get(), 1, 0), 1);
    EXPECT_TRUE(vaIsValid(frame.get()));

    auto adcr = newRec();
    ASSERT_EQ(eval("ADCR", adcr.get()), 0);
    adcr->cached[0] = 0x1234;
    adcr->status |= VA_ST_CACHED;
    EXPECT_EQ(vaReevaluate("", 0, adcr.get(), 1, 0), 1);
    EXPECT_EQ(adcr->cached[0], 0x1234u);
    EXPECT_TRUE(vaIsCached(adcr.get()));
    auto p1 = newRec();
    ASSERT_EQ(eval("P1", p1.get()), 0);
    p1->status |= VA_ST_CACHED;
    EXPECT_EQ(vaReevaluate("", 0, p1.get(), 1, 0), 1);
    EXPECT_TRUE(vaIsCached(p1.get())) << "the same row keeps its cache";
}

// Writes by kind change exactly what the row stands for.
TEST_F(VaEngine, ReadsAndWritesByKind) {
    stopAt();
    auto psw = newRec(), bit = newRec();
    ASSERT_EQ(eval("psw", psw.get()), 0);
    ASSERT_EQ(eval("psw.0", bit.get()), 0);
    uint64_t v = 0;
    ASSERT_EQ(vaWriteValue(bit.get(), &v), 0);
    ASSERT_EQ(vaReadValue(psw.get(), &v), 0);
    const uint32_t old = uint32_t(v);
    ASSERT_EQ(old & 1, 0u);
    v = 1;
    ASSERT_EQ(vaWriteValue(bit.get(), &v), 0);
    psw->status &= uint8_t(~VA_ST_CACHED);
    ASSERT_EQ(vaReadValue(psw.get(), &v), 0);
    EXPECT_EQ(uint32_t(v), old | 1);
    bit->status &= uint8_t(~VA_ST_CACHED);
    ASSERT_EQ(vaReadValue(bit.get(), &v), 0);
    EXPECT_EQ(v, 1u);

    // A bit of an address row reads and writes four bytes.
    ASSERT_TRUE(sess->board("poke fb04 00000080"));
    auto a = newRec();
    ASSERT_EQ(eval("0xFB04.3", a.get()), 0);
    EXPECT_EQ(a->adr.sizeCode, VA_SIZE_BIT);
    v = 1;
    ASSERT_EQ(vaWriteValue(a.get(), &v), 0);
    EXPECT_EQ(sess->peek(0xFB04, 5), "08 00 00 80 00");
    ASSERT_EQ(vaReadValue(a.get(), &v), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_TRUE(vaIsCached(a.get()));

    // An address array row's value is its address; a word row reads two bytes.
    ASSERT_EQ(eval("0xFB04", a.get(), VA_SIZE_WORD, 3), 0);
    ASSERT_EQ(vaReadValue(a.get(), &v), 0);
    EXPECT_EQ(v, 0xFB04u);
    ASSERT_EQ(eval("0xFB06", a.get(), VA_SIZE_WORD), 0);
    ASSERT_EQ(vaReadValue(a.get(), &v), 0);
    EXPECT_EQ(v, 0x8000u);

    // An SFR bit: only that bit of P1 changes.
    ASSERT_TRUE(sess->board("poke ff00 81"));
    auto p = newRec();
    ASSERT_EQ(eval("P0.1", p.get()), 0);
    v = 1;
    ASSERT_EQ(vaWriteValue(p.get(), &v), 0);
    EXPECT_EQ(sess->peek(0xFF00, 1), "83");

    // The registers' own values show while the program runs; a register
    // read on the adapter then answers 0xF00A.
    ASSERT_TRUE(sess->runLoop());
    EXPECT_EQ(chipReg("psw"), old | 1);
    psw->status &= uint8_t(~VA_ST_CACHED);
    EXPECT_EQ(vaReadValue(psw.get(), &v), VA_E_RUNNING);
    EXPECT_FALSE(vaIsCached(psw.get()));
    ASSERT_TRUE(stop());
}

// The button the rewrite question gets once it is up, and how often it came.
int g_answer = IDCANCEL;
int g_asked = 0;
void CALLBACK answerConfirm(HWND, UINT, UINT_PTR id, DWORD) {
    HWND top = GetFocus();
    while (top && !GetDlgItem(top, IDC_CONFIRM_TEXT))
        top = GetParent(top);
    if (!top) return;
    KillTimer(HWND{}, id);
    ++g_asked;
    PostMessageA(top, WM_COMMAND, WPARAM(g_answer), 0);
}

// A whole structure, or an object longer than the 8-byte value, is refused
// and nothing reaches the target; its member still writes.
TEST_F(VaEngine, AWholeAggregateOrWideObjectIsNotWritten) {
    stopAt();
    ASSERT_TRUE(sess->board("poke fb00 1122334455667788990011223344556677"));
    const std::string before = sess->peek(0xFB00, 17);
    auto whole = newRec();
    ASSERT_EQ(eval("origin", whole.get()), 0);
    uint64_t v = 0xA5A5A5A5A5A5A5A5ull;
    EXPECT_EQ(vaWriteValue(whole.get(), &v), VA_E_WHOLE);
    auto wide = newRec();
    ASSERT_EQ(eval("origin.x", wide.get()), 0);
    wide->var.size = 16;
    EXPECT_EQ(vaWriteValue(wide.get(), &v), VA_E_WHOLE);
    EXPECT_EQ(sess->peek(0xFB00, 17), before) << "nothing written";
    auto x = newRec();
    ASSERT_EQ(eval("origin.x", x.get()), 0);
    v = 0xBEEF;
    ASSERT_EQ(vaWriteValue(x.get(), &v), 0);
    EXPECT_EQ(sess->peek(0xFB00, 3), "EF BE 33");
}

// An address write while the program runs asks first: Cancel writes
// nothing and is no failure.
TEST_F(VaEngine, AnAddressWriteWhileRunningAsks) {
    stopAt();
    ASSERT_TRUE(sess->board("poke fb04 1122"));
    auto row = newRec();
    ASSERT_EQ(eval("0xFB04", row.get(), VA_SIZE_WORD), 0);
    ASSERT_TRUE(sess->runLoop());
    g_asked = 0;
    auto write = [&](int answer) {
        g_answer = answer;
        const UINT_PTR timer = SetTimer(HWND{}, 0, 1, answerConfirm);
        uint64_t v = 0xBEEF;
        const ErrCode rc = vaWriteValue(row.get(), &v);
        KillTimer(HWND{}, timer);
        return rc;
    };
    EXPECT_EQ(write(IDCANCEL), 0);
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(sess->peek(0xFB04, 2), "11 22") << "Cancel writes nothing";
    EXPECT_EQ(write(IDOK), 0);
    EXPECT_EQ(g_asked, 2);
    EXPECT_EQ(sess->peek(0xFB04, 2), "EF BE") << "written while running";
    EXPECT_TRUE(runIsRunning(runGetStateBits()));
    uint8_t probe = 0;
    EXPECT_NE(MemSetValueBin(0xFB10, 1, 1, &probe), 0)
        << "the write-while-running mode is off again";
    ASSERT_TRUE(stop());
}

// An SFR read that arrives while another is in progress answers busy and
// caches nothing; the next read reads.
TEST_F(VaEngine, AnSfrReadDuringAnotherIsBusyAndNotCached) {
    ASSERT_TRUE(sess->board("poke ff01 3c"));
    auto r = newRec();
    ASSERT_EQ(eval("P1", r.get()), 0);
    uint64_t v = 0xDEAD;
    {
        vaSfrReadScope outer;
        EXPECT_EQ(vaReadValue(r.get(), &v), VA_E_BUSY);
        EXPECT_FALSE(vaIsCached(r.get()));
        EXPECT_EQ(v, 0xDEADu);
        char t[VA_VALUE_MAX] = {};
        vaCellValueText(r.get(), FMTF_HEX, 0, t);
        EXPECT_STREQ(t, "**");
    }
    ASSERT_EQ(vaReadValue(r.get(), &v), 0);
    EXPECT_EQ(v, 0x3Cu);
    EXPECT_TRUE(vaIsCached(r.get()));
}

// Name and number texts.
TEST_F(VaEngine, NameAndNumberTexts) {
    stopAt();
    auto r = newRec();
    char t[VA_NAME_MAX + 1] = {};
    ASSERT_EQ(eval("origin", r.get()), 0);
    vaNameText(r.get(), 2, t);
    EXPECT_STREQ(t, "    +origin");
    r->attr |= VA_AT_EXPANDED;
    vaNameText(r.get(), 0, t);
    EXPECT_STREQ(t, "-origin");
    ASSERT_EQ(eval("table", r.get()), 0);
    vaNameText(r.get(), 1, t);
    EXPECT_STREQ(t, "  +table[4][2]");
    ASSERT_EQ(eval("main", r.get()), 0);
    vaNameText(r.get(), 0, t);
    EXPECT_STREQ(t, " main()");
    ASSERT_EQ(eval("origin.x", r.get()), 0);
    vaNameText(r.get(), 0, t);
    EXPECT_STREQ(t, " origin.x");
    optSettings().source |= 1; // Show Variable Type
    vaNameText(r.get(), 0, t);
    EXPECT_STREQ(t, " int origin.x");
    ASSERT_EQ(eval("origin", r.get()), 0);
    vaNameText(r.get(), 0, t);
    EXPECT_STREQ(t, "+point origin");
    ASSERT_EQ(eval("P1", r.get()), 0);
    vaNameText(r.get(), 0, t);
    EXPECT_STREQ(t, " P1") << "no type for an SFR row";
    r->attr |= VA_AT_ERROR;
    vaNameText(r.get(), 3, t);
    EXPECT_STREQ(t, "[ERROR]");
    std::string longName(2000, 'n');
    std::snprintf(r->text, sizeof r->text, "%s", longName.c_str());
    r->attr = 0;
    vaNameText(r.get(), 0, t);
    EXPECT_EQ(std::strlen(t), size_t(VA_NAME_MAX));

    vaNumberText(r.get(), 0, 7, t);
    EXPECT_STREQ(t, "0007");
    vaNumberText(r.get(), 1, 7, t);
    EXPECT_STREQ(t, "") << "not a stack-frame row";
    r->attr |= VA_AT_FRAME;
    r->var.scopeLine = 3;
    vaNumberText(r.get(), 1, 7, t);
    EXPECT_STREQ(t, "0003");
}

// Size changes: an address row and its rows below, an SFR row turned into
// the SFR of the new size at its address, typed variables and registers kept.
TEST_F(VaEngine, SizeChanges) {
    HGLOBAL tree{};
    auto rd = std::make_unique<vaRowData>();
    auto add = [&](const char* text, uint8_t size, uint16_t count) {
        std::memset(static_cast<void*>(rd.get()), 0, sizeof *rd);
        EXPECT_EQ(eval(text, &rd->rec, size, count), 0) << text;
        gmlAppend(&tree, rd.get(), int32_t(sizeof *rd));
    };
    add("0xFB04", VA_SIZE_BYTE, 2);
    add("0xFB04[1]", VA_SIZE_BYTE, 0);
    gmlAppendChild(gmlNth(tree, 0), gmlLockData(gmlNth(tree, 1)), int32_t(sizeof *rd));
    gmlUnlock(gmlNth(tree, 1));
    add("IF0", 0, 0);
    add("origin.x", 0, 0);
    add("psw", 0, 0);
    auto recAt = [&](int n) {
        const HGLOBAL h = gmlNth(tree, n);
        auto copy = std::make_unique<vaValueRec>();
        std::memcpy(static_cast<void*>(copy.get()), gmlLockData(h), sizeof *copy);
        gmlUnlock(h);
        return copy;
    };
    HGLOBAL addr = gmlNth(tree, 0);
    EXPECT_EQ(vaSetSize(addr, VA_SIZE_WORD, 1), 1);
    EXPECT_EQ(recAt(0)->adr.sizeCode, VA_SIZE_WORD);
    EXPECT_EQ(recAt(1)->adr.sizeCode, VA_SIZE_WORD) << "the element row below";
    EXPECT_EQ(vaBaseType(recAt(1)->type), VA_T_USHORT);
    EXPECT_EQ(vaSetSize(addr, VA_SIZE_WORD, 1), 0) << "no change";
    HGLOBAL sfr = gmlNth(tree, 3);
    EXPECT_EQ(vaSetSize(sfr, VA_SIZE_BYTE, 0), 1);
    EXPECT_STREQ(recAt(3)->sfr.name, "IF0L");
    EXPECT_STREQ(recAt(3)->text, "IF0") << "the row keeps its text";
    EXPECT_EQ(vaSetSize(gmlNth(tree, 4), VA_SIZE_BYTE, 0), 0) << "a typed variable";
    EXPECT_EQ(vaSetSize(gmlNth(tree, 5), VA_SIZE_BYTE, 0), 0) << "a register";
    gmlDeleteAll(&tree, nullptr);
}

// The character filter by format and type.
TEST_F(VaEngine, FilterByFormatAndType) {
    const uint32_t intT = VA_T_INT, floatT = VA_T_FLOAT, enumT = VA_T_ENUM;
    struct Case {
        bool row;
        uint16_t format;
        uint32_t type;
        char in;
        int result;
        char out;
    } cases[] = {
        {true, FMTF_BIN, intT, '1', 0, '1'},
        {true, FMTF_BIN, intT, '2', VCE_REFUSE, '2'},
        {true, FMTF_OCT, intT, '7', 0, '7'},
        {true, FMTF_OCT, intT, '8', VCE_REFUSE, '8'},
        {true, FMTF_DEC, intT, 'a', VCE_REFUSE, 'a'},
        {true, FMTF_HEX, intT, 'a', 0, 'A'},
        {true, FMTF_HEX, intT, 'g', VCE_REFUSE, 'g'},
        {true, FMTF_HEX, floatT, 'e', 0, 'e'},
        {true, FMTF_BIN, floatT, 'N', 0, 'N'},
        {true, FMTF_DEC, floatT, 'x', VCE_REFUSE, 'x'},
        {true, FMTF_BIN, enumT, 'x', 0, 'x'},
        {true, FMTF_CHAR, intT, 'q', 0, 'q'},
        {false, FMTF_HEX, intT, '1', VCE_REFUSE, '1'},
        {false, FMTF_BIN, intT, '-', 0, '-'},
    };
    for (const Case& c : cases) {
        uint16_t ch = uint8_t(c.in);
        EXPECT_EQ(vaFilterChar(c.row, c.format, c.type, &ch), c.result) << c.in << c.format;
        EXPECT_EQ(ch, uint8_t(c.out)) << c.in;
    }
}

// A view with a watch tree and its three grids: the callbacks draw the
// rows, the filter tells the view of the first accepted key once.
int g_pendingNotices = 0;
LRESULT CALLBACK testViewProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_VV_EDITSPENDING) {
        ++g_pendingNotices;
        vaViewData d{};
        vaGetViewData(wnd, &d);
        d.editsPending = 1;
        vaSetViewData(wnd, &d);
        return 0;
    }
    return DefWindowProcA(wnd, msg, wp, lp);
}

TEST_F(VaEngine, RowCallbacksAndTheFilterOfAView) {
    stopAt();
    ASSERT_TRUE(sess->board("poke fc06 1200"));
    WNDCLASSA wc{};
    wc.lpfnWndProc = testViewProc;
    wc.lpszClassName = "VaTestView";
    RegisterClassA(&wc);
    HWND view = CreateWindowExA(0, "VaTestView", "", WS_POPUP | WS_VISIBLE, 0, 0, 600, 300, HWND(),
                                HMENU(), nullptr, nullptr);
    ASSERT_TRUE(view);
    HGLOBAL tree{};
    for (const char* text : {"origin", "ticks", "P1"}) {
        auto rd = std::make_unique<vaRowData>();
        std::memset(static_cast<void*>(rd.get()), 0, sizeof *rd);
        ASSERT_EQ(eval(text, &rd->rec, 0, 0, 0), 0) << text;
        gmlAppend(&tree, rd.get(), int32_t(sizeof *rd));
    }
    auto make = [&](int id, VcLineCallback cb, VcEditCallback filter, uint32_t style) {
        HWND g = CreateWindowExA(0, "viewchar", "", WS_CHILD | WS_VISIBLE, id * 2, 0, 190, 200,
                                 view, HMENU(uint32_t(id)), nullptr, nullptr);
        VcSettings s{};
        s.lineCallback = cb;
        s.editCallback = filter;
        s.userValue = FMTF_HEX;
        s.style = style;
        s.rowCount = vaVisibleCount(tree);
        s.colCount = 40;
        s.font = HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
        SendMessageA(g, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
        SendMessageA(g, VCM_SETUSERLONG, 0, FMTF_HEX);
        return g;
    };
    HWND number = make(200, vaDrawNumberCell, nullptr, VCS_LIST);
    HWND name = make(201, vaDrawNameCell, vaValueCharFilter, VCS_TRACKSELECT);
    HWND value = make(203, vaDrawValueCell, vaValueCharFilter, VCS_CARET);
    vaViewData d{};
    d.tree = &tree;
    d.numberGrid = 200;
    d.nameGrid = 201;
    d.valueGrid = 203;
    ASSERT_TRUE(vaSetViewData(view, &d));
    EXPECT_EQ(vaVisibleCount(tree), 3);

    const std::vector<guitest::PaintedRow> names = guitest::paintedRows(name);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0].text, "+origin");
    EXPECT_EQ(names[1].text, " ticks");
    EXPECT_EQ(names[2].text, " P1");
    const std::vector<guitest::PaintedRow> values = guitest::paintedRows(value);
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values[0].text, "0xFB00");
    EXPECT_EQ(values[1].text, "0x0012") << "the grid's user word as the format";
    EXPECT_EQ(guitest::paintedRow(number, 1).text, "0001");
    EXPECT_EQ(names[1].backColour, uiGetViewBkColor());

    // An event at ticks' address colours its name cell.
    auto c = std::make_unique<evtCond>();
    evtCondInit(c.get());
    c->BusSts = 10;
    std::snprintf(c->StartAdr.szPointAdr, sizeof c->StartAdr.szPointAdr, "0xFC06");
    c->EndAdr.szPointAdr[0] = 0;
    ASSERT_EQ(evtCondResolvePos(c.get(), nullptr), 0);
    std::memcpy(&c->EndAdr, &c->StartAdr, sizeof c->EndAdr); // one address
    ASSERT_EQ(dbEvtSetCond(c.get(), "tick01", 1), 0);
    EXPECT_EQ(guitest::paintedRow(name, 1).backColour, RGB(255, 215, 0));
    EXPECT_EQ(guitest::paintedRow(name, 0).backColour, uiGetViewBkColor());
    dbEvtDeleteAllOfKinds();

    // Bin for the selected row: "0" and "1" only; one notice for the first key.
    SendMessageA(name, VCM_SETCURROW, 0, 1);
    uint16_t format = 0;
    ASSERT_EQ(vaGetRowFormat(view, &format), 0);
    EXPECT_EQ(format, FMTF_HEX) << "the user word for a row without its own";
    int32_t level = 0;
    auto* row = static_cast<vaRowData*>(gmlLockData(vaRowAt(tree, 1, &level)));
    row->rec.format = FMTF_BIN;
    gmlUnlock(vaRowAt(tree, 1, &level));
    g_pendingNotices = 0;
    uint16_t ch = '2';
    EXPECT_EQ(vaValueCharFilter(value, &ch, nullptr), VCE_REFUSE);
    EXPECT_EQ(g_pendingNotices, 0);
    for (char c : {'1', '0', '1'}) {
        ch = uint8_t(c);
        EXPECT_EQ(vaValueCharFilter(value, &ch, nullptr), 0);
    }
    EXPECT_EQ(g_pendingNotices, 1);
    ch = VK_BACK;
    EXPECT_EQ(vaValueCharFilter(value, &ch, nullptr), 0);

    vaFreeViewData(view);
    DestroyWindow(view);
    gmlDeleteAll(&tree, nullptr);
}

// A watch view of three grids over TREE, for the row commands.
struct RowView {
    HWND view{}, name{}, value{};
    HGLOBAL tree{};
    HLST edits = 0;
    RowView() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = testViewProc;
        wc.lpszClassName = "VaTestView";
        RegisterClassA(&wc);
        view = CreateWindowExA(0, "VaTestView", "", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, HWND(),
                               HMENU(), nullptr, nullptr);
        auto make = [&](int id, VcLineCallback cb, uint32_t style) {
            HWND g = CreateWindowExA(0, "viewchar", "", WS_CHILD | WS_VISIBLE, id == 201 ? 0 : 250,
                                     0, 240, 380, view, HMENU(uint32_t(id)), nullptr, nullptr);
            VcSettings s{};
            s.lineCallback = cb;
            s.editCallback = vaValueCharFilter;
            s.style = style;
            s.colCount = 40;
            s.font = HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
            SendMessageA(g, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
            SendMessageA(g, VCM_SETUSERLONG, 0, FMTF_DEFAULT);
            return g;
        };
        name = make(201, vaDrawNameCell, VCS_TRACKSELECT);
        value = make(203, vaDrawValueCell, VCS_CARET);
        vaViewData d{};
        d.tree = &tree;
        d.pending = &edits;
        d.numberGrid = -1;
        d.nameGrid = 201;
        d.valueGrid = 203;
        vaSetViewData(view, &d);
    }
    ~RowView() {
        vaFreeViewData(view);
        DestroyWindow(view);
        gmlDeleteAll(&tree, nullptr);
        hlstFreeAll(&edits);
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& r : guitest::paintedRows(name))
            if (!r.text.empty()) out.push_back(r.text);
        return out;
    }
    std::string valueAt(int row) { return guitest::paintedRow(value, row).text; }
};

// Entries added, opened and closed, moved and deleted as the row commands do.
TEST_F(VaEngine, RowTreesOpenCloseMoveAndDelete) {
    stopAt();
    ASSERT_TRUE(sess->board("poke fc00 0100")); // shade = GREEN
    ASSERT_TRUE(sess->board("poke fb04 00003412")); // table[0][0], table[0][1]
    RowView v;
    ASSERT_TRUE(v.view);
    for (const char* text : {"origin", "table", "shade"}) {
        auto r = newRec();
        ASSERT_EQ(eval(text, r.get(), 0, 0, 0), 0) << text;
        ASSERT_EQ(vaAddRow(v.view, r.get(), 1, 99, 0), 0) << text;
    }
    EXPECT_EQ(v.names(), (std::vector<std::string>{"+origin", "+table[4][2]", " shade"}));
    EXPECT_EQ(v.valueAt(0), "0xFB00");
    EXPECT_EQ(v.valueAt(1), "0xFB04");
    EXPECT_EQ(v.valueAt(2), "GREEN");

    // origin opens into its members; closing hides them, reopening keeps them.
    ASSERT_EQ(vaExpandRows(v.view, &v.tree, -1, 201, 203, 0, 0), 0);
    EXPECT_EQ(v.names(), (std::vector<std::string>{"-origin", "   origin.x", "   origin.y",
                                                   "+table[4][2]", " shade"}));
    const HGLOBAL firstChild = gmlNext(v.tree);
    ASSERT_EQ(vaExpandRows(v.view, &v.tree, -1, 201, 203, 0, 0), 0);
    EXPECT_EQ(vaVisibleCount(v.tree), 3);
    ASSERT_EQ(vaExpandRows(v.view, &v.tree, -1, 201, 203, 0, 0), 0);
    EXPECT_EQ(gmlNext(v.tree), firstChild) << "reopened without rebuilding";

    // table: eight rows of int, in Hex [0x1] indices after a format change.
    ASSERT_EQ(vaExpandRows(v.view, &v.tree, -1, 201, 203, 0, 3), 0);
    std::vector<std::string> names = v.names();
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names[4], "   table[0][0]");
    EXPECT_EQ(names[5], "   table[0][1]");
    EXPECT_EQ(names[11], "   table[3][1]");
    vaClearCached(v.tree);
    EXPECT_EQ(v.valueAt(5), "0x1234");
    EXPECT_EQ(v.valueAt(4), "0x0000");
    // Not a row to open: the enum beeps and changes nothing.
    EXPECT_EQ(vaExpandRows(v.view, &v.tree, -1, 201, 203, 0, 12), -1);
    EXPECT_EQ(vaExpandRows(v.view, &v.tree, -1, 201, 203, 0, 99), -1);

    // Children are neither deleted nor moved.
    SendMessageA(v.name, VCM_SETCURROW, 0, 4);
    EXPECT_EQ(vaDeleteRow(v.view, 0, 0, 1), -1);
    EXPECT_EQ(vaMoveRow(v.view, 1), -1);
    // Up on the first entry changes nothing; Down moves origin below table.
    SendMessageA(v.name, VCM_SETCURROW, 0, 0);
    EXPECT_EQ(vaMoveRow(v.view, 1), -1);
    EXPECT_EQ(vaMoveRow(v.view, 0), 0);
    names = v.names();
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names[0], "-table[4][2]");
    EXPECT_EQ(names[9], "-origin");
    EXPECT_EQ(SendMessageA(v.name, VCM_GETCURROW, 0, 0), 9) << "the selection follows";
    EXPECT_EQ(vaMoveRow(v.view, 0), 0);
    EXPECT_EQ(v.names().back(), "   origin.y");
    EXPECT_EQ(vaMoveRow(v.view, 0), -1) << "the last entry does not move down";

    // Deleting an entry takes its children; the last one empties the tree.
    EXPECT_EQ(vaDeleteRow(v.view, 1, 0, 1), 0);
    EXPECT_EQ(v.names(), (std::vector<std::string>{" shade", "-origin", "   origin.x",
                                                   "   origin.y"}));
    EXPECT_EQ(vaDeleteRow(v.view, 1, 1, 1), 0);
    EXPECT_EQ(vaDeleteRow(v.view, 1, 0, 1), 0);
    EXPECT_FALSE(v.tree);
    EXPECT_EQ(vaDeleteRow(v.view, 1, 0, 1), -1);

    // A duplicate entry is found by text and address.
    auto r = newRec();
    ASSERT_EQ(eval("shade", r.get()), 0);
    EXPECT_EQ(vaFindEntry(r.get(), v.tree), 0);
    ASSERT_EQ(vaAddRow(v.view, r.get(), 0, 0, 1), 0);
    EXPECT_EQ(vaFindEntry(r.get(), v.tree), 1);
}

// Typed values stay pending (red) until Write in puts them into the chip.
TEST_F(VaEngine, PendingEditsAndWriteIn) {
    stopAt();
    ASSERT_TRUE(sess->board("poke fb00 00000000"));
    ASSERT_TRUE(sess->board("poke fc00 0100"));
    RowView v;
    for (const char* text : {"origin", "shade", "ticks"}) {
        auto r = newRec();
        ASSERT_EQ(eval(text, r.get(), 0, 0, 0), 0) << text;
        ASSERT_EQ(vaAddRow(v.view, r.get(), 1, 99, 0), 0) << text;
    }
    ASSERT_EQ(vaExpandRows(v.view, &v.tree, -1, 201, 203, 0, 0), 0);
    SendMessageA(v.value, VCM_SETCALLBACK, 0, reinterpret_cast<LPARAM>(vaDrawEditedValue));
    // origin (a struct) is not editable; its members, the enum and ticks are.
    EXPECT_EQ(vaCanEditValue(v.value, v.tree, 0), 0);
    EXPECT_EQ(vaCanEditValue(v.value, v.tree, 1), 1);
    EXPECT_EQ(vaCanEditValue(v.value, v.tree, 3), 1);

    auto setFormat = [&](int32_t row, uint16_t f) {
        int32_t level = 0;
        const HGLOBAL n = vaRowAt(v.tree, row, &level);
        static_cast<vaRowData*>(gmlLockData(n))->rec.format = f;
        gmlUnlock(n);
    };
    setFormat(1, FMTF_HEX);
    setFormat(4, FMTF_BIN);
    g_pendingNotices = 0;
    EXPECT_EQ(vaCommitEdit(v.view, 1, "99"), 0);
    EXPECT_EQ(vaCommitEdit(v.view, 1, "1234"), 0) << "the second text replaces the first";
    EXPECT_EQ(vaCommitEdit(v.view, 3, "BLUE"), 0);
    EXPECT_EQ(vaCommitEdit(v.view, 4, "0b0101"), 0);
    EXPECT_EQ(vaCommitEdit(v.view, 0, "1"), -1) << "a struct files nothing";
    EXPECT_EQ(g_pendingNotices, 1);
    EXPECT_EQ(vaEditListNotEmpty(v.view), 1);
    const guitest::PaintedRow red = guitest::paintedRow(v.value, 1);
    EXPECT_EQ(red.text, "1234");
    EXPECT_EQ(red.textColour, RGB(255, 0, 0));
    EXPECT_EQ(sess->peek(0xFB00, 2), "00 00") << "nothing written before Write in";

    EXPECT_EQ(vaWriteIn(v.view), 0);
    EXPECT_EQ(vaEditListNotEmpty(v.view), 0);
    EXPECT_EQ(sess->peek(0xFB00, 2), "34 12");
    EXPECT_EQ(sess->peek(0xFC00, 2), "02 00") << "BLUE";
    EXPECT_EQ(sess->peek(0xFC06, 2), "05 00");

    // Dropped edits write nothing; deleting an entry drops its edit.
    EXPECT_EQ(vaCommitEdit(v.view, 1, "7777"), 0);
    vaDropEdits(v.view);
    EXPECT_EQ(vaWriteIn(v.view), 0);
    EXPECT_EQ(sess->peek(0xFB00, 2), "34 12");
    EXPECT_EQ(vaCommitEdit(v.view, 4, "1"), 0);
    EXPECT_EQ(vaDeleteRow(v.view, 1, 4, 0), 0);
    EXPECT_EQ(vaEditListNotEmpty(v.view), 0);
}

// Browse > Watch: the window shows the watch rows; View Watch's WM_VV_ADDVAR
// adds before the selection; a run drops pending edits; the rows outlive
// the window and come back closed after a download.
TEST_F(VaEngine, WatchWindowFromItsMenuCommand) {
    stopAt();
    ASSERT_TRUE(sess->board("poke fb00 00000000"));
    ASSERT_TRUE(sess->board("poke fc00 0100"));
    vaClearAll();
    sess->chooseMenu(ID_BROWSE_WATCH);
    HWND view = vaWatchView();
    ASSERT_TRUE(view);
    HWND frame = GetParent(view);
    HWND name = GetDlgItem(view, IDC_VA_NAME), value = GetDlgItem(view, IDC_VA_VALUE);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(view, IDC_VA_DELETE))) << "an empty list";
    // The frame passes the propinfo questions on: a live (mode 0) view without extra data.
    uint16_t mode = 0xFFFF;
    void* extra = &mode;
    SendMessageA(frame, WM_VV_GETPROPMODE, 0, reinterpret_cast<LPARAM>(&mode));
    SendMessageA(frame, WM_VV_GETPROPEXTRA, 0, reinterpret_cast<LPARAM>(&extra));
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(extra, nullptr);
    for (const char* text : {"P0", "shade", "table", "origin"}) {
        auto r = newRec();
        ASSERT_EQ(eval(text, r.get(), 0, 0, 0), 0) << text;
        SendMessageA(frame, WM_VV_ADDVAR, 0, reinterpret_cast<LPARAM>(r.get()));
        SendMessageA(name, VCM_SETCURROW, 1, 0);
    }
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& r : guitest::paintedRows(name))
            if (!r.text.empty()) out.push_back(r.text);
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"+origin", "+table[4][2]", " shade", " P0"}));
    EXPECT_EQ(guitest::paintedRow(value, 0).text, "0xFB00");
    EXPECT_EQ(guitest::paintedRow(value, 2).text, "GREEN");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(view, IDC_VA_DELETE)));

    // Double click opens origin; a typed value waits for Write in.
    SendMessageA(view, WM_VV_TOGGLEROW, 1, 0);
    EXPECT_EQ(names()[1], "   origin.x");
    EXPECT_EQ(vaCommitEdit(view, 1, "1234"), 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(view, IDC_VA_WRITEIN)));
    SendMessageA(view, WM_COMMAND, ID_EDIT_WRITEIN, 0);
    EXPECT_EQ(sess->peek(0xFB00, 2), "34 12");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(view, IDC_VA_WRITEIN)));
    // A run before Write in drops the edit.
    EXPECT_EQ(vaCommitEdit(view, 1, "5555"), 0);
    SendMessageA(view, WM_FR_BEFORERUN, ID_RUN_GO, 0);
    EXPECT_EQ(vaEditListNotEmpty(view), 0);
    EXPECT_EQ(sess->peek(0xFB00, 2), "34 12");

    // After a download every entry is closed with its expression.
    SendMessageA(view, WM_FR_AFTERDOWNLOAD, 0, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"+origin", "+table[4][2]", " shade", " P0"}));

    // Closing keeps the rows; reopening shows them.
    SendMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(mvxtest::pumpUntil([] { return !vaWatchView(); }));
    EXPECT_EQ(vaVisibleCount(*vaTreeHead(VA_TREE_WATCH)), 4);
    sess->chooseMenu(ID_BROWSE_WATCH);
    ASSERT_TRUE(vaWatchView());
    name = GetDlgItem(vaWatchView(), IDC_VA_NAME);
    EXPECT_EQ(names().size(), 4u);

    // Delete on every entry leaves Delete, Up, Down and Refresh disabled.
    for (int i = 0; i < 4; ++i) {
        SendMessageA(name, VCM_SETCURROW, 1, 0);
        SendMessageA(vaWatchView(), WM_COMMAND, ID_DELETE_WATCH, 0);
    }
    EXPECT_FALSE(*vaTreeHead(VA_TREE_WATCH));
    for (int id : {IDC_VA_DELETE, IDC_VA_UP, IDC_VA_DOWN, IDC_VA_REFRESH})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(vaWatchView(), id))) << id;
    SendMessageA(GetParent(vaWatchView()), WM_CLOSE, 0, 0);
}

// Drops from the code windows by their source code: a line number becomes
// its address, a word is evaluated in the line's scope, a disassembly row in
// the scope of its address, other disassembly texts are hexadecimal.
TEST_F(VaEngine, DroppedTextsBecomeEntries) {
    stopAt();
    RowView v;
    const struct {
        uint16_t kind;
        const char* text;
        uint32_t value;
        const char* name; // the entry's name cell
    } cases[] = {
        {0x101, " 28 ", 28, " 0x14"},       // line 28's number: its address
        {0x101, "sum", 28, " sum"},         // a word of line 28: main's local
        {0x102, "0014", 0x14, " 0014"},     // an instruction row's address
        {0x202, "origin", 0x18, "+origin"}, // a disassembly row's text
        {0x201, "FB00", 0, " FB00h"},       // any other disassembly text
        {0x101, "nosuch", 28, " nosuch"},   // unknown yet: an entry all the same
    };
    for (const auto& c : cases) {
        VcDragRecord d{};
        d.kind = c.kind;
        std::snprintf(d.text, sizeof d.text, "%s", c.text);
        std::snprintf(d.source, sizeof d.source, "main.c");
        d.value = c.value;
        ASSERT_EQ(vaDropToWatch(v.view, &d), 0) << c.text;
        // Added before the selection and selected.
        const auto row = int32_t(SendMessageA(v.name, VCM_GETCURROW, 0, 0));
        EXPECT_EQ(guitest::paintedRow(v.name, row).text, c.name) << c.text;
    }
    EXPECT_EQ(vaVisibleCount(v.tree), 6);
    EXPECT_EQ(guitest::paintedRow(v.value, 0).text, "?");
    // Only blanks: no entry.
    VcDragRecord bad{};
    bad.kind = 0x101;
    std::snprintf(bad.text, sizeof bad.text, "   ");
    std::snprintf(bad.source, sizeof bad.source, "main.c");
    bad.value = 28;
    EXPECT_NE(vaDropToWatch(v.view, &bad), 0) << "the view shows 0xF500";
    EXPECT_EQ(vaVisibleCount(v.tree), 6);
}

// Break when Access on a watched variable: a range condition over the
// variable above 4 bytes, one address up to 4, each with its break enabled
// in the kernel, named by the variable's first 6 characters; Clear deletes
// both again.
TEST_F(VaEngine, BreakEventsOnWatchedVariables) {
    stopAt();
    dbEvtDeleteAllOfKinds();
    BrkDelBrk(0);
    BrkDelEvent(0);
    RowView v;
    for (const char* text : {"table", "shade", "i"}) {
        auto r = newRec();
        ASSERT_EQ(eval(text, r.get()), 0) << text;
        ASSERT_EQ(vaAddRow(v.view, r.get(), 1, 99, 0), 0) << text;
    }
    auto key = [](const char* name, uint16_t* kind = nullptr) {
        uint16_t n = 0, k = 0;
        if (dbEvtGetKeyByName(dbEvtList(), name, &n, &k) != 0) return uint16_t(0);
        if (kind) *kind = k;
        return n;
    };
    auto kernelCond = [](uint16_t number) {
        evtCond back{};
        back.event_no = number;
        EXPECT_EQ(BrkGetEvent(1, &back), 0) << number;
        return back;
    };
    SendMessageA(v.name, VCM_SETCURROW, 0, 0);
    ASSERT_EQ(vaSetBreakOnRow(v.view, 12), 0);
    uint16_t kind = 0;
    const uint16_t cond = key("table01", &kind);
    ASSERT_NE(cond, 0) << "no condition table01";
    EXPECT_EQ(kind, EVT_K_COND);
    evtCond c = kernelCond(cond);
    EXPECT_EQ(c.kind, BR_M_INS) << "16 bytes: a range";
    EXPECT_EQ(uint16_t(c.BusSts), 12);
    char text[256] = "";
    evtCondPosText(&c, 1, text);
    EXPECT_NE(std::string(text).find("table+0xf"), std::string::npos) << text;
    const uint16_t brk = key("table02", &kind);
    ASSERT_NE(brk, 0) << "no break table02";
    EXPECT_EQ(kind, EVT_K_BREAK);
    EXPECT_EQ(dbBrkIsEnabled(brk), 1);
    // The next numbers for a second break on the same variable.
    ASSERT_EQ(vaSetBreakOnRow(v.view, 11), 0);
    EXPECT_NE(key("table03"), 0);
    EXPECT_NE(key("table04"), 0);

    // shade (2 bytes): one address (alone, within the chip's access events).
    dbEvtDeleteAllOfKinds();
    SendMessageA(v.name, VCM_SETCURROW, 0, 1);
    ASSERT_EQ(vaSetBreakOnRow(v.view, 10), 0);
    const uint16_t one = key("shade01");
    ASSERT_NE(one, 0);
    c = kernelCond(one);
    EXPECT_EQ(c.kind, BR_M_SRC);
    EXPECT_EQ(uint16_t(c.BusSts), 10);
    EXPECT_EQ(dbBrkIsEnabled(key("shade02")), 1);
    // Event Information: the Event dialog on the condition at the row's address.
    uint32_t at = 0;
    ASSERT_TRUE(vaSelectedRowAddress(v.view, &at));
    EXPECT_EQ(at, 0xFC00u);
    EXPECT_EQ(srcShowEventAt(at), 1);
    ASSERT_TRUE(CEventDlg::GetOpenHwnd());
    EXPECT_EQ(mvxtest::shown(GetDlgItem(CEventDlg::GetOpenHwnd(), 102)), "shade01");
    DestroyWindow(CEventDlg::GetOpenHwnd());
    mvxtest::pumpPending();
    // Clear takes the break and the condition at shade.
    ASSERT_EQ(vaClearBreakOnRow(v.view), 0);
    EXPECT_EQ(key("shade01"), 0);
    EXPECT_EQ(key("shade02"), 0);
    EXPECT_EQ(vaClearBreakOnRow(v.view), -1) << "nothing left to clear";
    // A local is no file-level variable.
    SendMessageA(v.name, VCM_SETCURROW, 0, 2);
    EXPECT_EQ(vaSetBreakOnRow(v.view, 12), 0xF504);
    dbEvtDeleteAllOfKinds();
    BrkDelBrk(0);
    BrkDelEvent(0);
}

// Opening an array of more than 1000 elements asks first: No keeps it
// closed, Yes opens it; 1000 elements open without a question.
TEST_F(VaEngine, ABigArrayAsksBeforeItOpens) {
    downloadOther();
    RowView v;
    for (const char* text : {"wide", "fits"}) {
        auto r = newRec();
        ASSERT_EQ(eval(text, r.get()), 0) << text;
        ASSERT_EQ(vaAddRow(v.view, r.get(), 1, 99, 0), 0) << text;
    }
    {
        mvxtest::BoxScript script;
        script.answer(IDNO);
        EXPECT_EQ(vaExpandRows(v.view, &v.tree, -1, 201, 203, 0, 0), -1);
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text,
                  "It takes long time to open the array.\nDo you continue?");
        EXPECT_EQ(script.shown()[0].caption, "Warning");
        EXPECT_EQ(script.shown()[0].type & 0xF, UINT(MB_YESNO));
        EXPECT_EQ(vaVisibleCount(v.tree), 2) << "No keeps it closed";
        EXPECT_EQ(vaExpandRows(v.view, &v.tree, -1, 201, 203, 0, 1), 0);
        EXPECT_EQ(script.shown().size(), 1u) << "1000 elements ask nothing";
        EXPECT_EQ(vaVisibleCount(v.tree), 1002);
        script.answer(IDYES);
        EXPECT_EQ(vaExpandRows(v.view, &v.tree, -1, 201, 203, 0, 0), 0);
        EXPECT_EQ(vaVisibleCount(v.tree), 2003);
        EXPECT_EQ(script.unanswered(), 0u);
    }
    vaDeleteAllRows(&v.tree, nullptr);
    ASSERT_TRUE(downloaded(sess->downloadDemo()));
}

// Before a run the watch rows of locals lose their valid flag unless the
// run is a step, so that Go resolves them again where the program stops.
TEST_F(VaEngine, StepInKeepsLocalsValidAndGoReresolvesThem) {
    stopAt();
    vaClearAll();
    sess->chooseMenu(ID_BROWSE_WATCH);
    HWND view = vaWatchView();
    ASSERT_TRUE(view);
    for (const char* text : {"origin", "i"}) {
        auto r = newRec();
        ASSERT_EQ(eval(text, r.get()), 0) << text;
        SendMessageA(GetParent(view), WM_VV_ADDVAR, 0, reinterpret_cast<LPARAM>(r.get()));
    }
    auto valid = [](const char* text) {
        for (HGLOBAL n = *vaTreeHead(VA_TREE_WATCH); n; n = gmlNext(n)) {
            vaLockedRow l(n);
            if (l.d && std::strcmp(l.d->rec.text, text) == 0)
                return (l.d->rec.status & VA_ST_VALID) != 0;
        }
        return false;
    };
    ASSERT_TRUE(valid("i") && valid("origin"));
    for (UINT step : {UINT(ID_RUN_STEPIN), UINT(ID_RUN_NEXTOVER)}) {
        SendMessageA(view, WM_FR_BEFORERUN, step, 0);
        EXPECT_TRUE(valid("i")) << step;
    }
    SendMessageA(view, WM_FR_BEFORERUN, ID_RUN_GO, 0);
    EXPECT_FALSE(valid("i")) << "Go";
    EXPECT_TRUE(valid("origin")) << "an external stays";
    SendMessageA(GetParent(view), WM_CLOSE, 0, 0);
    vaClearAll();
}

// Compulsion Read reads the selected SFR row once more and shows it; the
// command is offered for SFR rows of a stopped target only.
TEST_F(VaEngine, CompulsionReadRereadsAnSfrRow) {
    stopAt();
    ASSERT_TRUE(sess->board("poke ff01 3c"));
    vaClearAll();
    sess->chooseMenu(ID_BROWSE_WATCH);
    HWND view = vaWatchView();
    ASSERT_TRUE(view);
    for (const char* text : {"origin", "P1"}) {
        auto r = newRec();
        ASSERT_EQ(eval(text, r.get()), 0) << text;
        SendMessageA(GetParent(view), WM_VV_ADDVAR, 0, reinterpret_cast<LPARAM>(r.get()));
        SendMessageA(GetDlgItem(view, IDC_VA_NAME), VCM_SETCURROW, 1, 0);
    }
    HWND name = GetDlgItem(view, IDC_VA_NAME), value = GetDlgItem(view, IDC_VA_VALUE);
    ASSERT_EQ(guitest::paintedRow(name, 0).text, " P1");
    EXPECT_EQ(guitest::paintedRow(value, 0).text, "0x3C");
    ASSERT_TRUE(sess->board("poke ff01 5a"));
    EXPECT_EQ(guitest::paintedRow(value, 0).text, "0x3C") << "the cached value";
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, ID_VA_COMPULSION, "Compulsion Read");
    auto offered = [&] {
        SendMessageA(view, WM_INITMENU, WPARAM(menu.v), 0);
        return !(GetMenuState(menu, ID_VA_COMPULSION, MF_BYCOMMAND) & MF_GRAYED);
    };
    EXPECT_TRUE(offered());
    SendMessageA(view, WM_COMMAND, ID_VA_COMPULSION, 0);
    EXPECT_EQ(guitest::paintedRow(value, 0).text, "0x5A");
    SendMessageA(name, VCM_SETCURROW, 1, 1);
    EXPECT_FALSE(offered()) << "origin is no SFR";
    DestroyMenu(menu);
    SendMessageA(GetParent(view), WM_CLOSE, 0, 0);
    vaClearAll();
}

TEST(VaRows, IndexTexts) {
    struct Case {
        uint16_t dims[5];
        uint32_t i;
        uint16_t format;
        const char* text;
    } cases[] = {
        {{2, 3}, 0, FMTF_DEC, "[0][0]"},    {{2, 3}, 5, FMTF_DEC, "[1][2]"},
        {{2, 3}, 2, FMTF_HEX, "[0][0x2]"},  {{2, 3}, 3, FMTF_HEX, "[0x1][0]"},
        {{1001}, 1000, FMTF_DEC, "[1000]"}, {{0, 4}, 3, FMTF_DEC, "[3]"},
    };
    for (const Case& c : cases) {
        char out[64] = {};
        vaIndexText(c.dims, c.i, c.format, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.i;
    }
    EXPECT_EQ(vaSizeFlagToCode(16), VA_SIZE_DWORD);
    EXPECT_EQ(vaSizeCodeToFlag(VA_SIZE_THREE), 8u);
    EXPECT_EQ(vaSizeCodeToFlag(7), 32u);
}

} // namespace
