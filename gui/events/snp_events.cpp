// Snap events' texts, detail text and project section.
#include "snp_events.h"

#include "evdlg_frame.h"
#include "evdlg_kinds.h"
#include "evt_cond.h"
#include "evt_list.h"
#include "evt_utils.h"

#include "app/app.h"
#include "app/globals.h"
#include "app/wndhelp.h"

#include <prjkeys.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

namespace {

// Turns the entries of snap events into text and back, for the lines of the entry list, the detail
// text and the values of the project section. Addresses are kept as expressions and evaluated when
// a text or a range test needs a value. Saving walks the event list, fetches each snap's record
// with dbTrcEvtToRecord and writes its parts. Loading parses the values into an emptied record,
// hands it to dbTrcEvtAdd and then enables the event. The register, SFR and memory lists end at
// their first empty entry, so code that fills them must leave no gaps.
std::string hex(uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "0x%x", unsigned(v));
    return t;
}

std::string trimmed(const std::string& t) {
    const size_t a = t.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return t.substr(a, t.find_last_not_of(" \t") - a + 1);
}

// A plain hex number's value (a "0x" prefix or radix letter allowed).
bool plainNumber(const std::string& text, uint32_t* value) {
    // Text of 64 characters or more does not count as a number, so valueOf hands it to the
    // expression evaluator instead.
    char buf[64];
    if (text.empty() || text.size() >= sizeof buf) return false;
    std::snprintf(buf, sizeof buf, "%s", text.c_str());
    return utlParseNumber(buf, value, 16) == 1;
}

// Plain hex is tried first, so "100" is 0x100 and does not reach evtParseAddr. Other text may give
// EVT_NO_ADDR, which callers test for before they calculate with the result.
uint32_t valueOf(const std::string& expr) {
    uint32_t v = 0;
    if (plainNumber(expr, &v)) return v;
    return evtParseAddr(expr.c_str());
}

// Sizes other than 16 and 32 bits count as one byte, including the 0 of an unknown size.
int bytesOf(uint8_t bits) {
    return bits == 16 ? 2 : bits == 32 ? 4 : 1;
}

// An address as snpAddrText writes it, from *AT on: its expression text.
bool readAddr(const std::string& t, size_t* at, std::string* out) {
    // AT and OUT change only on success. From "0x100<buf>,W" OUT becomes "buf", the expression
    // rather than its value; from "0x100,W" it becomes "0x100".
    size_t i = *at;
    while (i < t.size() && t[i] == ' ')
        ++i;
    const size_t first = i;
    while (i < t.size() && t[i] != '<' && t[i] != ',' && t[i] != ' ')
        ++i;
    if (i < t.size() && t[i] == '<') {
        // Depth pairs nested brackets, so "0x10<a<b>>" yields "a<b>". A bracket that is left open
        // fails the read.
        int depth = 0;
        const size_t open = i;
        for (; i < t.size(); ++i) {
            if (t[i] == '<') ++depth;
            if (t[i] == '>' && --depth == 0) break;
        }
        if (i >= t.size()) return false;
        *out = t.substr(open + 1, i - open - 1);
        *at = i + 1;
        return true;
    }
    if (i == first) return false;
    *out = t.substr(first, i - first);
    *at = i;
    return true;
}

// "C" of "Current" for the current bank, else the number.
std::string bankText(uint16_t bank) {
    // Bank 31 means the current bank. The parsers take a leading character that is not a digit as
    // bank 31, so the letter from string 380 reads back whatever it is.
    if (bank == 31) {
        char current[32] = "";
        resLoadString(380, current, sizeof current);
        return std::string(1, current[0] ? current[0] : 'C');
    }
    return std::to_string(bank);
}

// OUT must hold TRC_NAME_MAX + 1 characters. An empty or too long name is refused, not cut, and
// OUT then stays as it was.
bool setName(char* out, const std::string& name) {
    if (name.empty() || name.size() > TRC_NAME_MAX) return false;
    std::snprintf(out, TRC_NAME_MAX + 1, "%s", name.c_str());
    return true;
}

} // namespace

const char* snpSizeName(uint8_t bits) {
    switch (bits) {
    case 8:
        return "B";
    case 16:
        return "W";
    case 32:
        return "DW";
    default:
        return "";
    }
}

uint8_t snpSizeOfName(const char* text) {
    // A null text counts as empty and gives 0. Blanks around the name do not matter, so parsers
    // can pass whatever follows the comma.
    const std::string t = trimmed(text ? text : "");
    for (auto [name, bits] :
         {std::pair{"Byte", 8}, {"B", 8}, {"Word", 16}, {"W", 16}, {"DWord", 32}, {"DW", 32}})
        if (strcasecmp(t.c_str(), name) == 0) return uint8_t(bits);
    return 0;
}

std::string snpAddrText(const std::string& expr) {
    uint32_t v = 0;
    if (plainNumber(expr, &v)) return hex(v);
    v = evtParseAddr(expr.c_str());
    // The expression is kept in the brackets even when it has no value, so the text still shows
    // what was entered.
    return (v == EVT_NO_ADDR ? std::string("Expression cannot be evaluated") : hex(v)) + "<" +
           expr + ">";
}

std::string snpMemEntryText(const trcSnapMem& m) {
    std::string out = snpAddrText(m.start);
    if (!m.end.empty()) {
        const uint32_t s = valueOf(m.start), e = valueOf(m.end);
        // The end is shown only when both addresses evaluate and the range goes past the first
        // element. For a 16-bit element at 0x100 the sum is 0x100 + 2 - 1 = 0x101: an end of 0x101
        // is left out, 0x102 is shown.
        if (s != EVT_NO_ADDR && e != EVT_NO_ADDR && s + uint32_t(bytesOf(m.size)) - 1 < e)
            out += " - " + snpAddrText(m.end);
    }
    return out + "," + snpSizeName(m.size);
}

std::string snpRegEntryText(const trcSnapReg& r) {
    std::string name = r.name;
    // The cast is needed because toupper is undefined for negative values other than EOF, which a
    // signed char can hold.
    for (char& c : name)
        c = char(toupper(static_cast<unsigned char>(c)));
    char current[32] = "";
    resLoadString(380, current, sizeof current);
    return name + "[" + (r.bank == 31 ? std::string(current) : std::to_string(r.bank)) + "]";
}

bool snpParseMemEntry(const std::string& text, trcSnapMem* out) {
    *out = trcSnapMem{};
    // AT moves through the line. In "0x100 - 0x1ff,W" the first read stops at the blank, the dash
    // leads to the second read, which stops at the comma, and "W" gives 16 bits.
    size_t at = 0;
    if (!readAddr(text, &at, &out->start)) return false;
    while (at < text.size() && text[at] == ' ')
        ++at;
    if (at < text.size() && text[at] == '-') {
        ++at;
        if (!readAddr(text, &at, &out->end)) return false;
    }
    // The search starts behind the addresses already read, so a comma inside a bracketed
    // expression is not mistaken for the one before the size.
    const size_t comma = text.find(',', at);
    if (comma != std::string::npos) out->size = snpSizeOfName(text.c_str() + comma + 1);
    return true;
}

bool snpParseRegEntry(const std::string& text, trcSnapReg* out) {
    *out = trcSnapReg{};
    const size_t open = text.find('[');
    if (!setName(out->name, trimmed(text.substr(0, open)))) return false;
    // The character after the bracket decides the bank: "R5[2]" gives 2, while a word such as
    // "[Current]" or a missing bracket gives 31.
    const char b = open != std::string::npos && open + 1 < text.size() ? text[open + 1] : 0;
    out->bank = b >= '0' && b <= '9' ? uint16_t(b - '0') : 31;
    return true;
}

bool snpParseRegKey(const std::string& text, trcSnapReg* out) {
    *out = trcSnapReg{};
    // The first blank or comma separates bank and name: "2,R5" gives bank 2 and "R5", "C,R5" gives
    // bank 31. Text without a separator is refused.
    const size_t cut = text.find_first_of(" ,");
    if (cut == std::string::npos) return false;
    const std::string bank = trimmed(text.substr(0, cut));
    std::string name = trimmed(text.substr(cut + 1));
    name = trimmed(name.substr(0, name.find_first_of(" ,")));
    if (!setName(out->name, name)) return false;
    out->bank = !bank.empty() && isdigit(static_cast<unsigned char>(bank[0]))
                    ? uint16_t(bank[0] - '0')
                    : 31;
    return true;
}

bool snpParseMemKey(const std::string& text, trcSnapMem* out) {
    *out = trcSnapMem{};
    std::string size;
    const std::string t = trimmed(text);
    // Two forms are read: addresses in angle brackets, and a bare "100 - 1ff,W". The brackets let
    // an expression contain a dash or comma of its own.
    if (!t.empty() && t[0] == '<') {
        size_t close = t.find('>');
        if (close == std::string::npos) return false;
        out->start = t.substr(1, close - 1);
        size_t at = close + 1;
        const size_t open = t.find('<', at);
        const size_t comma = t.rfind(',');
        // A second '<' opens the end address only if it stands before the last comma.
        if (open != std::string::npos && (comma == std::string::npos || open < comma)) {
            close = t.find('>', open);
            if (close == std::string::npos) return false;
            out->end = t.substr(open + 1, close - open - 1);
            // An empty second pair of brackets means a range that ends where it starts.
            if (out->end.empty()) out->end = out->start;
            at = close + 1;
        }
        // A comma before AT belongs to an expression. In "<a,b>" the only comma is inside the
        // brackets, so the size stays empty.
        if (comma != std::string::npos && comma >= at) size = trimmed(t.substr(comma + 1));
    } else {
        const size_t comma = t.rfind(',');
        std::string range = t.substr(0, comma);
        if (comma != std::string::npos) size = trimmed(t.substr(comma + 1));
        const size_t dash = range.find('-');
        out->start = trimmed(range.substr(0, dash));
        if (dash != std::string::npos) out->end = trimmed(range.substr(dash + 1));
    }
    // A start is required. Texts over TRC_SNAP_TEXT_MAX are refused rather than cut, since a
    // shortened expression could name another address.
    if (out->start.empty() || out->start.size() > TRC_SNAP_TEXT_MAX ||
        out->end.size() > TRC_SNAP_TEXT_MAX)
        return false;
    // A single digit is a size in bytes: "2" gives 16 bits and "8" gives 64, the form in which
    // saving writes 64-bit entries. Other text goes through the size names and gives 0 if unknown.
    if (size.size() == 1 && std::strchr("1248", size[0]))
        out->size = uint8_t(8 * (size[0] - '0'));
    else
        out->size = snpSizeOfName(size.c_str());
    return true;
}

// OUT must hold 4096 characters and is emptied first, so it is a valid string on failure too. A
// number without bit 0x8000, or a record whose first snap list is empty, gives -1.
int dbSnpFormatDetail(uint16_t number, char* out) {
    out[0] = 0;
    std::unique_ptr<evtTrcRec> rec(new (std::nothrow) evtTrcRec);
    if (!rec || !(number & 0x8000)) return -1;
    rec->number = number;
    if (dbTrcEvtToRecord(rec.get()) != 0 || !rec->snapLists[0][0]) return -1;
    char tmpl[160] = "";
    resLoadString(368, tmpl, sizeof tmpl);
    std::string text;
    // A piece from template item ITEM with VALUE; false once the text is full.
    auto add = [&](int item, const std::string& value) {
        char piece[32] = "";
        utlGetListItem(item, tmpl, piece, sizeof piece);
        const std::string p = std::string(piece).replace(std::string(piece).find("%s"), 2, value);
        // 4095 characters and the ending zero fill OUT. A piece that would not fit is left out
        // whole, and the room flag then stops the loops after it; the result is still 0.
        if (text.size() + p.size() > 4095) return false;
        text += p;
        return true;
    };
    char names[TRC_LIST_MAX * (EVT_NAME_MAX + 1) + 1] = "";
    evdlgJoinNames(rec->snapLists[0], names);
    bool room = add(0, names);
    for (int j = 0; room && j < TRC_SNAP_USED && rec->regs[j].name[0]; ++j)
        room = add(1, rec->regs[j].name) && add(2, bankText(rec->regs[j].bank));
    for (int j = 0; room && j < TRC_SNAP_USED && !rec->mem[j].start.empty(); ++j) {
        const trcSnapMem& m = rec->mem[j];
        std::string where = snpAddrText(m.start);
        // A missing end is treated like one that cannot be evaluated. The test is the one in
        // snpMemEntryText, so list and detail text agree on when an end is shown.
        const uint32_t s = valueOf(m.start), e = m.end.empty() ? EVT_NO_ADDR : valueOf(m.end);
        if (s != EVT_NO_ADDR && e != EVT_NO_ADDR && s + uint32_t(bytesOf(m.size)) - 1 < e)
            where += "," + snpAddrText(m.end);
        room = add(3, where) && add(4, snpSizeName(m.size));
    }
    for (int j = 0; room && j < TRC_SNAP_USED && rec->sfrs[j][0]; ++j)
        room = add(5, rec->sfrs[j]);
    std::snprintf(out, 4096, "%s", text.c_str());
    return 0;
}

// ---- "Snap" section ----

namespace {

enum : int {
    S_SNAP = 4350,
    K_NAME = 4351,
    K_ELEMENT = 4352,
    K_REGISTER = 4353,
    K_SFR = 4354,
    K_MEMORY = 4355,
    K_SET = 4356,
};

std::string sectionName() {
    char text[64] = "";
    resLoadString(S_SNAP, text, sizeof text);
    return text;
}

HWND dlgOpenHwnd() {
    return evdlgGetOpenHwnd(EVT_K_SNAP);
}

// The entry of key I (one value) or I_J for J from 0 until a key is empty.
template <class F> void readEntries(prjKeyCtx* ctx, int i, int tmpl, F take) {
    char text[PRJ_TEXT_MAX] = "";
    // The form with one value is tried first, and the numbered keys are read only if it is absent
    // or empty.
    if (prjReadIndexed(ctx, i, tmpl, text) == 0 && text[0]) {
        take(std::string(text));
        return;
    }
    for (int j = 0; j < TRC_SNAP_USED; ++j) {
        // Cleared for each key, so that a read that stores nothing ends the loop instead of
        // delivering the previous text again.
        text[0] = 0;
        if (prjReadIndexed2(ctx, i, j, tmpl, text) != 0 || !text[0]) break;
        take(std::string(text));
    }
}

} // namespace

int dbSnpSaveProject(prjKeyCtx* ctx) {
    // A null key name deletes the whole section. Otherwise keys of snaps that no longer exist
    // would stay behind when fewer are written.
    WritePrivateProfileStringA(sectionName().c_str(), nullptr, nullptr, ctx->path);
    prjWndPlacement p{};
    int16_t state = 3;
    guiGetDlgRect(SNP_PLACEMENT, &p.rect, &state);
    const HWND dlg = dlgOpenHwnd();
    // State 3 is written for a closed dialog, and loading takes it as the sign to leave the dialog
    // closed. The stored rectangle then stays in use; an open dialog in state 0 supplies its
    // current one.
    p.showState = int16_t(dlg ? guiGetShowState(dlg) : 3);
    if (dlg && p.showState == 0) GetWindowRect(dlg, &p.rect);
    int rc = prjWriteWndPlacement(ctx, S_SNAP, &p);
    if (!rc) {
        uint16_t last = 0;
        int pane = 0, detail = 0, sort = 0;
        snpDlgGetSettings(&last, &pane, &detail, &sort);
        rc = evdlgSaveKeys(ctx, EVT_K_SNAP, last, pane, detail, sort);
    }
    std::unique_ptr<evtTrcRec> rec(new (std::nothrow) evtTrcRec);
    if (!rec) return EVT_E_NOMEMORY;
    int n = 0;
    for (HLST node = dbEvtList(); node && !rc; node = dbEvtNext(node)) {
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(node, &number, &kind);
        // N advances for snaps only, so their indexes run from 0 without gaps, as the loading loop
        // needs.
        if (kind != EVT_K_SNAP) continue;
        char name[EVT_NAME_MAX + 1] = "";
        dbEvtGetName(node, name);
        *rec = evtTrcRec{};
        rec->number = number;
        dbTrcEvtToRecord(rec.get());
        char names[TRC_LIST_MAX * (EVT_NAME_MAX + 1) + 1] = "";
        dbEvtJoinNamesBlank(names, rec->snapLists[0]);
        rc = prjWriteIndexed(ctx, n, K_NAME, name);
        if (!rc) rc = prjWriteIndexed(ctx, n, K_ELEMENT, names);
        for (int j = 0; !rc && j < TRC_SNAP_USED && rec->regs[j].name[0]; ++j)
            rc = prjWriteIndexed2(ctx, n, j, K_REGISTER, bankText(rec->regs[j].bank).c_str(),
                                  rec->regs[j].name);
        for (int j = 0; !rc && j < TRC_SNAP_USED && rec->sfrs[j][0]; ++j)
            rc = prjWriteIndexed2(ctx, n, j, K_SFR, rec->sfrs[j]);
        for (int j = 0; !rc && j < TRC_SNAP_USED && !rec->mem[j].start.empty(); ++j) {
            const trcSnapMem& m = rec->mem[j];
            // 64 bits has no short name: its digit reads back.
            const char* size = m.size == 64 ? "8" : snpSizeName(m.size);
            rc = prjWriteIndexed2(ctx, n, j, K_MEMORY, m.start.c_str(), m.end.c_str(), size);
        }
        if (!rc) rc = prjWriteOnOffIdx(ctx, n, K_SET, dbTrcEvtIsSet(number) == 1);
        ++n;
    }
    // The count is written last, once the number of snaps is known. Loading reads no index beyond
    // it.
    if (!rc) rc = prjWriteCount(ctx, n);
    prjEndSection(ctx);
    return rc;
}

int dbSnpLoadProject(prjKeyCtx* ctx) {
    prjWndPlacement p{};
    // Without a readable placement nothing of the section is loaded.
    if (const int rc = prjReadWndPlacement(ctx, S_SNAP, &p)) return rc;
    guiSetDlgRect(SNP_PLACEMENT, &p.rect);
    guiSetDlgShowState(SNP_PLACEMENT, p.showState);
    int count = 0;
    prjReadCount(ctx, &count);
    std::unique_ptr<evtTrcRec> rec(new (std::nothrow) evtTrcRec);
    if (!rec) return EVT_E_NOMEMORY;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        *rec = evtTrcRec{};
        char name[PRJ_TEXT_MAX] = "", set[PRJ_TEXT_MAX] = "", element[PRJ_TEXT_MAX] = "";
        prjReadIndexed(ctx, i, K_NAME, name);
        // A longer name is cut here to the length an event name may have.
        name[EVT_NAME_MAX] = 0;
        prjReadIndexed(ctx, i, K_ELEMENT, element);
        uint16_t numbers[TRC_LIST_MAX + 1] = {};
        dbEvtParseNames(element, numbers);
        for (int k = 0; k < TRC_LIST_MAX && numbers[k]; ++k)
            rec->snapLists[0][k] = numbers[k];
        int nr = 0, ns = 0, nm = 0;
        // Names longer than an entry takes are skipped.
        readEntries(ctx, i, K_REGISTER, [&](const std::string& t) {
            // The index advances only for an accepted entry, so a refused one leaves no gap that
            // would hide the registers after it.
            if (nr < TRC_SNAP_USED && snpParseRegKey(t, &rec->regs[nr])) ++nr;
        });
        readEntries(ctx, i, K_SFR, [&](const std::string& t) {
            if (ns < TRC_SNAP_USED && setName(rec->sfrs[ns], trimmed(t))) ++ns;
        });
        readEntries(ctx, i, K_MEMORY, [&](const std::string& t) {
            if (nm < TRC_SNAP_USED && snpParseMemKey(t, &rec->mem[nm])) ++nm;
        });
        prjReadIndexed(ctx, i, K_SET, set);
        // The first snap that cannot be added ends the loop. Those before it stay, and the dialog
        // is still brought into its saved state before the error is returned.
        if (const int rc = dbTrcEvtAdd(rec.get(), name, EVT_K_SNAP)) {
            result = rc;
            break;
        }
        // Anything but "OFF" enables the snap, a missing value included.
        if (std::strcmp(set, "OFF") != 0) dbTrcEvtEnable(rec->number);
    }
    const HWND dlg = dlgOpenHwnd();
    // An open dialog is moved to the placement stored above, a closed one is opened through the
    // kind table. The pane settings are read only in this branch.
    if (p.showState != 3) {
        if (dlg) {
            guiRestoreViewPos(dlg, SNP_PLACEMENT);
            InvalidateRect(dlg, nullptr, TRUE);
        } else if (const evdlgKindOps* ops = evdlgGetKindOps(EVT_K_SNAP); ops && ops->open) {
            ops->open();
        }
        uint16_t last = 0;
        int pane = 0, detail = 0, sort = 0;
        evdlgLoadKeys(ctx, &last, &pane, &detail, &sort);
        snpDlgSetSettings(last, pane, detail, sort);
    } else if (dlg) {
        SendMessageA(dlg, WM_CLOSE, 0, 0);
    }
    return result;
}
