// Event conditions.
#include "evt_cond.h"

#include "bnk_rules.h"
#include "evt_list.h"
#include "evt_utils.h"

#include "app/app.h"
#include "session/adrtext.h"
#include "session/connect.h"
#include "session/kif.h"
#include "session/programs.h"
#include "util/hmem.h"
#include "util/nodelist.h"

#include <va_trim.h>

#include <mvxerr.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {

// Converts event conditions between what the user types, what the kernel stores and what the lists
// show. evtCondResolvePos turns position texts into addresses or source lines, dbEvtSetCond hands
// the condition to the kernel and enters its name in the event list, and evtCondStoreExt keeps an
// extra memory block under the same event number. dbEvtCondFormatDetail goes the other way: it
// reads the condition back from the kernel, takes the bit number from that block and builds one
// line of text. The StrId and FromText functions translate between codes and string resources.
// EVT_NO_ADDR marks an address that can't be parsed, 0xFFFF a status or size text without a code.
bool given(const char* s) {
    return s[0] && strcmp(s, "-") != 0;
}

// Pairs a condition code with the string resource that names it. The tables are searched from the
// front, and a code that is not listed gives ID 0, for which item() returns empty text.
struct CodeStr {
    uint16_t code;
    UINT id;
};
const CodeStr kStatus[] = {{0, 320},  {16, 321}, {3, 322},  {12, 323}, {10, 324}, {11, 325},
                           {6, 326},  {4, 327},  {5, 328},  {9, 329},  {7, 330},  {8, 331},
                           {1, 332},  {41, 333}, {17, 334}, {19, 335}, {18, 336}, {21, 338}};
// 0x8000 stands for a single bit: the detail text passes it in place of DataSize when a bit number
// is known, and evtSizeMask gives it the mask 1.
const CodeStr kSize[] = {{8, 354}, {16, 355}, {0, 356}, {0x8000, 357}};
// Status names as project text spells them, one whole string per code; evtStatusFromPrjText
// compares them without splitting at commas.
const CodeStr kPrjStatus[] = {{0, 4015},  {3, 4016},  {7, 4017},  {8, 4018},  {9, 4019},
                              {4, 4020},  {5, 4021},  {6, 4022},  {10, 4023}, {11, 4024},
                              {12, 4025}, {1, 4026},  {41, 4027}, {17, 4028}, {21, 4029}};

// Whether TEXT (trimmed) equals an item of string ID, case ignored.
bool matchesItem(UINT id, const char* text) {
    char s[128] = "";
    if (resLoadString(id, s, sizeof s) <= 0) return false;
    // strtok_r cuts the local copy at the commas and skips empty items. Blanks next to a comma
    // stay part of the item and would have to match too.
    char* save = nullptr;
    for (char* tok = strtok_r(s, ",", &save); tok; tok = strtok_r(nullptr, ",", &save))
        if (strcasecmp(tok, text) == 0) return true;
    return false;
}

std::string trimmed(const char* text) {
    // utlTrim gets a private copy because it takes a writable buffer; a null TEXT or a null start
    // both end as an empty string.
    std::string t = text ? text : "";
    char* start = nullptr;
    utlTrim(t.data(), &start);
    return start ? std::string(start) : std::string();
}

std::string item(UINT id, int n) {
    char out[128] = "";
    if (id) resGetListItem(id, out, sizeof out - 1, n);
    return out;
}

// Appends one piece of the detail text: item N of string 363 filled with TEXT.
void piece(std::string& out, int n, const std::string& text) {
    // The item is itself the printf format, so it may take one string argument and no other. The
    // result is cut at 4095 characters.
    const std::string fmt = item(363, n);
    char buf[4096];
    snprintf(buf, sizeof buf, fmt.c_str(), text.c_str());
    out += buf;
}

std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%lx", static_cast<unsigned long>(v));
    return b;
}

uint32_t parsed(const std::string& text) {
    return evtParseAddr(text.c_str());
}

// A position shown in the detail text and its address (none for a number).
struct Shown {
    std::string text;
    bool hasAddr = false, isLine = false;
    uint32_t addr = 0;
};

// Finds the text and address for one end of the range, trying in order a source line, a plain
// number, a symbol and last a general address expression. If nothing resolves, the given text is
// shown without an address.
Shown showPosition(const BrkPoint& p, const std::string& text, int bit) {
    Shown s;
    s.text = text;
    if (p.usLine) {
        s.isLine = true;
        std::string plain = text;
        if (bit >= 0) plain = plain.substr(0, plain.rfind('.'));
        s.addr = parsed(plain);
        s.hasAddr = true;
        return s;
    }
    // A position that starts with a digit already is the number, so repeating it in brackets would
    // add nothing.
    if (isdigit(static_cast<unsigned char>(p.szPointAdr[0]))) return s;
    const char* file = given(p.szFile) ? p.szFile : "-";
    const char* func = given(p.szFunc) ? p.szFunc : "-";
    char name[2100] = "";
    uint32_t addr = 0, type = 0, size = 0, bitNo = 0;
    uint8_t sclass = 0;
    uint16_t dims[8] = {};
    // SymGetAdvinfo must succeed before SymRetAdvinfo can hand out its result, and && keeps that
    // order. Only the low 16 bits carry the error code.
    if ((SymGetAdvinfo(kifCurProg(), file, func, p.szPointAdr, 0) & 0xFFFF) == 0 &&
        (SymRetAdvinfo(name, &addr, &type, &sclass, &size, &bitNo, dims) & 0xFFFF) == 0) {
        vaTrimBar(name);
        s.text = name;
        // The symbol's name has just replaced the text, so the bit suffix has to be put on again.
        if (bit >= 0) s.text += "." + std::to_string(bit);
        s.addr = addr;
        s.hasAddr = true;
        return s;
    }
    if (CmnChgAdr(p.szPointAdr, &addr) == 0) {
        char line[600];
        if (adrFormatAddr(addr, 0, line) == 1) s.text = line;
        s.addr = addr;
        s.hasAddr = true;
    }
    return s;
}

} // namespace

// Returns EVT_NO_ADDR when the expression can't be parsed. TEXT must not be null.
uint32_t evtParseAddr(const char* text) {
    const size_t len = strlen(text);
    // The parser gets a writable, zero-filled copy of at least 2 * ADR_TEXTMAX + 2 bytes, so that
    // the caller's text stays as it is and short input still comes with a full-sized buffer.
    std::vector<char> buf(std::max<size_t>(len + 1, 2 * ADR_TEXTMAX + 2), 0);
    memcpy(buf.data(), text, len);
    uint32_t a = EVT_NO_ADDR;
    if (adrParseExpr(buf.data(), &a, 0) < 0) return EVT_NO_ADDR;
    return a;
}

// Of the codes in kStatus, 0, 3, 16, 21 and 41 give 0; the rest, and 24, give 1.
int evtIsAccessStatus(uint16_t sts) {
    switch (sts) {
    case 1: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12:
    case 17: case 18: case 19: case 24:
        return 1;
    default:
        return 0;
    }
}

int evtCondInit(evtCond* c) {
    // The two addresses are the only fields that survive the memset, so a caller may set them
    // before the call but must fill in everything else after it.
    const uint32_t startAdr = c->StartAdr.address, endAdr = c->EndAdr.address;
    memset(c, 0, sizeof *c);
    c->StartAdr.address = startAdr;
    c->EndAdr.address = endAdr;
    c->kind = BR_M_INS;
    c->DataMask = 0xFFFFFFFFu;
    c->ExtMask = 255;
    c->PassCnt = 1;
    // Address code 1 in the low half and data code 0x70 in the high half, the value
    // evtDataCmpFromText also returns when no text matches.
    c->MatchMode = 0x71;
    c->usRegCond = 0xF9FF;
    return 0;
}

// Splits a bit number off TEXT: "P1.3" becomes "P1" and 3 is returned. TEXT is changed only on
// success; "P1.8", "P1.03" and "P1." give -1 and stay whole. The first dot counts, so a text with
// an earlier dot, as in "main.c#12.3", is refused.
int evtCondSplitBit(char* text) {
    char* dot = strchr(text, '.');
    if (!dot || !dot[1]) return -1;
    for (const char* p = dot + 1; *p; ++p)
        if (!isdigit(static_cast<unsigned char>(*p))) return -1;
    const long n = strtol(dot + 1, nullptr, 10);
    if (n < 0 || n > 7 || strlen(dot + 1) > 1) return -1;
    *dot = 0;
    return int(n);
}

// Writes one end as "file#line", "file#point", "program$file#point" or the bare point. The program
// is named only when more than one load module is there to confuse it with. OUT has no length
// limit, so it must hold all the parts and their separators.
void evtCondPosText(const evtCond* c, int which, char* out) {
    const BrkPoint& p = which ? c->EndAdr : c->StartAdr;
    if (c->kind == BR_M_SRC && p.usLine) {
        sprintf(out, "%s#%u", p.szFile, unsigned(p.usLine));
    } else if (given(p.szFile)) {
        if (utlCountLoadModules() > 1 && p.program[0])
            sprintf(out, "%s$%s#%s", p.program, p.szFile, p.szPointAdr);
        else
            sprintf(out, "%s#%s", p.szFile, p.szPointAdr);
    } else {
        strcpy(out, p.szPointAdr);
    }
}

// Checks the typed start and end and rewrites them in the form the kernel kind needs. An empty
// start returns 0 at once, with the condition and startOut untouched. Both ends must parse, lie at
// or below the top address and be accessible.
int evtCondResolvePos(evtCond* c, uint32_t* startOut) {
    if (!c->StartAdr.szPointAdr[0]) return 0;
    const uint32_t top = bnkGetMaxAddr();
    const uint32_t start = parsed(c->StartAdr.szPointAdr);
    if (start == EVT_NO_ADDR || start > top) return kEvtBadStart;
    const bool hasEnd = c->EndAdr.szPointAdr[0] != 0;
    // Without an end the start stands in for it, so the access check below needs no special case.
    uint32_t end = start;
    if (hasEnd) {
        end = parsed(c->EndAdr.szPointAdr);
        if (end == EVT_NO_ADDR || end > top) return kEvtBadEnd;
    }
    // Set before the access check, so the caller has the start address even when EVT_E_BADEVTADDR
    // comes back.
    if (startOut) *startOut = start;
    if (!bnkIsAccessibleAddr(start) || !bnkIsAccessibleAddr(end)) return EVT_E_BADEVTADDR;
    c->kind = BR_M_INS;
    enum Outcome { CONVERTED, OTHER, EMPTY };
    // Moves "main.c#12" from szPointAdr to szFile "main.c" and usLine 12 and reports CONVERTED. A
    // text that is no file and line, or whose file name would not fit, is OTHER and keeps its
    // szPointAdr.
    auto convert = [](BrkPoint& p) {
        if (!p.szPointAdr[0]) return EMPTY;
        char file[sizeof p.szFile + sizeof p.szPointAdr] = "";
        uint16_t line = 0;
        if (adrParseFileLine(p.szPointAdr, file, &line) != 0 || strlen(file) >= sizeof p.szFile)
            return OTHER;
        snprintf(p.szFile, sizeof p.szFile, "%s", file);
        p.usLine = line;
        p.szPointAdr[0] = 0;
        return CONVERTED;
    };
    const Outcome s = convert(c->StartAdr), e = convert(c->EndAdr);
    if (s != CONVERTED && e != CONVERTED) return 0;
    // One kind covers both ends, so a line can't be paired with an address. The line end is turned
    // back into one: if main.c#12 lies at 0x1200, szPointAdr becomes "0x1200", file and line are
    // cleared, and kind stays BR_M_INS.
    if ((s == CONVERTED && e == OTHER) || (e == CONVERTED && s == OTHER)) {
        BrkPoint& p = s == CONVERTED ? c->StartAdr : c->EndAdr;
        const std::string text = std::string(p.szFile) + "#" + std::to_string(p.usLine);
        const uint32_t a = parsed(text);
        if (a == EVT_NO_ADDR) return s == CONVERTED ? kEvtBadStart : kEvtBadEnd;
        snprintf(p.szPointAdr, sizeof p.szPointAdr, "0x%lX", static_cast<unsigned long>(a));
        p.szFile[0] = 0;
        p.usLine = 0;
        return 0;
    }
    c->kind = BR_M_SRC;
    // A single line becomes a range from that line to itself.
    if (e == EMPTY) {
        memcpy(c->EndAdr.szFile, c->StartAdr.szFile, sizeof c->EndAdr.szFile);
        c->EndAdr.usLine = c->StartAdr.usLine;
        c->EndAdr.szPointAdr[0] = 0;
    }
    return 0;
}

int dbEvtSetCond(evtCond* c, const char* name, int isNew) {
    const bool adapter = (appBoardInfo().flags & 4) != 0;
    // Statuses 0 and 16 depend on the board or on a feature; they are refused here, before the
    // kernel is touched.
    if (!adapter && c->BusSts == 0 && !guiIsFeatureOn(-14)) return EVT_E_KINDFULL;
    if (c->BusSts == 16 && !guiIsFeatureOn(128)) return EVT_E_KINDFULL;
    // BrkSetEvent may write event_no, so the number asked for is kept. Only an entry that came in
    // as 0 and was numbered by this call is deleted again on an error.
    const uint16_t asked = c->event_no;
    if (const ErrCode rc = BrkSetEvent(c)) {
        // A warning keeps the new entry in the kernel: it goes with the refusal.
        if (isNew && asked == 0 && c->event_no != 0) {
            BrkDelEvent(c->event_no);
            c->event_no = 0;
        }
        return rc;
    }
    const uint16_t number = c->event_no;
    if (isNew) {
        if (const int rc = dbEvtAdd(dbEvtListHead(), name, number, EVT_K_COND)) {
            // Takes the event back when the list refuses the name, so the failed call doesn't
            // leave a kernel event without a list entry.
            dbEvtDelete(number, EVT_K_COND, 0);
            return rc;
        }
        return 0;
    }
    // Read before the update, so that the test below sees the state from before the change.
    // Validity is checked again only if the event was invalid then.
    const uint8_t old = dbEvtGetStatus(0, number, EVT_K_COND);
    dbEvtUpdateCondAddr(dbEvtList(), name, number, EVT_K_COND);
    if (old & EVT_S_INVALID) dbEvtCheckValidity(0);
    return 0;
}

// Keeps a copy of EXT in a global memory block whose handle is stored with the event. An edit
// reuses the old block, a new event gets its own, and a null EXT on an edit frees the block and
// clears the handle so that nothing points to freed memory.
void evtCondStoreExt(uint16_t number, int isNew, const evtCondExt* ext) {
    const uint32_t old = dbEvtGetBlock(dbEvtList(), number, EVT_K_COND);
    if (!ext) {
        if (!isNew && old) {
            hmemFree(HGLOBAL(old));
            dbEvtSetBlock(dbEvtList(), number, EVT_K_COND, 0);
        }
        return;
    }
    HGLOBAL block = !isNew && old ? HGLOBAL(old) : hmemAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof *ext);
    void* p = block.v ? hmemLock(block) : nullptr;
    if (!p) {
        // Only a block allocated in this call is freed; the old one still belongs to the list
        // entry.
        if (block.v && block.v != old) hmemFree(block);
        return;
    }
    memcpy(p, ext, sizeof *ext);
    hmemUnlock(block);
    dbEvtSetBlock(dbEvtList(), number, EVT_K_COND, block.v);
}

// Returns the bit a one-bit condition watches, or -1 if the event has no block or isn't marked as
// a bit. The bit is the highest one clear in the low byte of the mask: 0xFFFFFFF7 leaves 0x08, so
// bit 3.
int evtCondBitNumber(uint16_t number, uint32_t dataMask) {
    const uint32_t block = number ? dbEvtGetBlock(dbEvtList(), number, EVT_K_COND) : 0;
    if (!block) return -1;
    int bit = -1;
    if (const auto* ext = static_cast<const evtCondExt*>(hmemLock(HGLOBAL(block)))) {
        if (ext->bit == 1) {
            const uint32_t clear = ~dataMask & 0xFF;
            for (int b = 7; b >= 0 && bit < 0; --b)
                if (clear & (1u << b)) bit = b;
        }
        hmemUnlock(HGLOBAL(block));
    }
    return bit;
}

bool evtCondIsArray(const char* text) {
    uint32_t a = 0;
    // The text is resolved to an address first, because the array lookup needs the program that
    // address belongs to.
    if (!text || CmnChgAdr(text, &a) != 0) return false;
    return (SymGetArray(kifAddrToProg(a), "-", "-", text, 0) & 0xFFFF) == 0;
}

// outText must hold 4096 bytes. It stays empty when memory runs out or the kernel doesn't return
// the event.
void dbEvtCondFormatDetail(uint16_t number, char* outText) {
    outText[0] = 0;
    evtCond* c = new (std::nothrow) evtCond;
    if (!c) return;
    memset(c, 0, sizeof *c);
    c->event_no = number;
    if (BrkGetEvent(1, c) != 0) {
        delete c;
        return;
    }
    const int bit = evtCondBitNumber(number, c->DataMask);
    const uint16_t sts = c->BusSts;
    std::string out;
    piece(out, 0, item(evtStatusStrId(sts), 1));
    // These two statuses watch a register, so register and bank take the place of size and
    // address.
    const bool reg = sts == 17 || sts == 19;
    if (sts != 0 && !reg) piece(out, 1, item(evtSizeStrId(bit >= 0 ? 0x8000 : c->DataSize), 1));
    if (reg) {
        char r[64] = "", b[16] = "";
        evtRegCondText(c->usRegCond, r, b);
        piece(out, 4, r);
        piece(out, 5, b);
    } else {
        piece(out, 2, item(evtAdrCmpStrId(c->MatchMode), 1));
        char s[sizeof c->StartAdr.szPointAdr + 600], e[sizeof s];
        evtCondPosText(c, 0, s);
        evtCondPosText(c, 1, e);
        std::string start = s, end = e;
        if (strcasecmp(s, e) == 0) {
            end.clear();
        } else if (bit >= 0) {
            start += "." + std::to_string(bit);
            if (!end.empty()) end += "." + std::to_string(bit);
        }
        const Shown st = showPosition(c->StartAdr, start, bit);
        piece(out, 3, st.text);
        if (st.hasAddr) {
            // The last character of the piece makes way for the bracketed address, so item 3 of
            // the string has to end in a separator.
            out.pop_back();
            char a[32];
            snprintf(a, sizeof a, "(0x%lx) ", static_cast<unsigned long>(st.addr));
            out += a;
        }
        if (!end.empty()) {
            // The comma likewise overwrites the last character written so far, joining the two
            // ends of the range.
            out.back() = ',';
            const Shown en = showPosition(c->EndAdr, end, bit);
            out += en.text;
            if (en.hasAddr) {
                char a[32];
                snprintf(a, sizeof a, en.isLine ? "(0x%lx) " : "(0x%lx)",
                         static_cast<unsigned long>(en.addr));
                out += a;
            }
            out += " ";
        }
    }
    if (c->DataSize != 0 || reg) {
        const uint16_t dm = c->MatchMode & 0xF0;
        piece(out, 6, item(evtDataCmpStrId(c->MatchMode), 1));
        // Codes 0x10 to 0x30 keep their one value in DataStart, 0x40 keeps it in DataEnd, and 0x50
        // and 0x60 use both; 0x70 shows no value.
        if (dm == 0x10 || dm == 0x20 || dm == 0x30) piece(out, 7, hex(c->DataStart));
        else if (dm == 0x40) piece(out, 7, hex(c->DataEnd));
        else if (dm == 0x50 || dm == 0x60) piece(out, 7, hex(c->DataStart) + "," + hex(c->DataEnd));
        // The mask is shown only when it narrows the comparison: for size 8, 0xFF is left out and
        // 0x0F appears. With a bit number it is left out, since the mask is what the bit came
        // from.
        if (c->DataMask != 0 && c->DataMask != 0xFFFFFFFFu && c->DataMask != evtSizeMask(c->DataSize) &&
            bit < 0) {
            char m[8];
            snprintf(m, sizeof m, "0x%02X", unsigned(c->DataMask & 0xFF));
            piece(out, 10, m);
        }
    }
    if (c->PassCnt > 1) piece(out, 9, std::to_string(c->PassCnt));
    delete c;
    snprintf(outText, 4096, "%s", out.c_str());
}

UINT evtStatusStrId(uint16_t sts) {
    for (const CodeStr& s : kStatus)
        if (s.code == sts) return s.id;
    return 0;
}

UINT evtSizeStrId(uint16_t size) {
    for (const CodeStr& s : kSize)
        if (s.code == size) return s.id;
    return 0;
}

UINT evtAdrCmpStrId(uint16_t cmp) {
    const unsigned a = cmp & 0xF;
    // Code 2 and codes with bit 3 set have no address wording and give 0; 0 and 7 fall through to
    // 386.
    if ((cmp & 8) || a == 2) return 0;
    switch (a) {
    case 1: return 388;
    case 3: return 389;
    case 4: return 390;
    case 5: return 391;
    case 6: return 392;
    default: return 386;
    }
}

UINT evtDataCmpStrId(uint16_t cmp) {
    if (cmp & 0x80) return 0;
    switch (cmp & 0xF0) {
    case 0x10: return 388;
    case 0x20: return 387;
    case 0x30: return 389;
    case 0x40: return 390;
    case 0x50: return 391;
    case 0x60: return 392;
    default: return 386;
    }
}

// Accepts only the five statuses listed in the switch, each as far as its feature is on. The first
// matching string decides: a known name whose feature is off gives 0xFFFF without trying later
// strings. 0 can't mean failure here, being a status itself.
uint16_t evtStatusFromText(const char* text) {
    const std::string t = trimmed(text);
    if (t.empty()) return 0xFFFF;
    for (UINT id = 320; id <= 343; ++id) {
        if (!matchesItem(id, t.c_str())) continue;
        switch (id) {
        case 320: return guiIsFeatureOn(-14) ? 0 : 0xFFFF;
        case 321: return guiIsFeatureOn(128) ? 16 : 0xFFFF;
        case 323: return guiIsFeatureOn(-15) ? 12 : 0xFFFF;
        case 324: return guiIsFeatureOn(-15) ? 10 : 0xFFFF;
        case 325: return guiIsFeatureOn(-15) ? 11 : 0xFFFF;
        default: return 0xFFFF;
        }
    }
    return 0xFFFF;
}

uint16_t evtSizeFromText(const char* text) {
    const std::string t = trimmed(text);
    if (t.empty()) return 0xFFFF;
    for (const CodeStr& s : kSize)
        if (matchesItem(s.id, t.c_str())) return s.code;
    return 0xFFFF;
}

// Never fails: empty or unknown text gives 7, the same as strings 386 and 387.
uint16_t evtAdrCmpFromText(const char* text) {
    const std::string t = trimmed(text);
    for (UINT id = 386; id <= 392; ++id)
        if (!t.empty() && matchesItem(id, t.c_str())) {
            switch (id) {
            case 388: return 1;
            case 389: return 3;
            case 390: return 4;
            case 391: return 5;
            case 392: return 6;
            default: return 7;
            }
        }
    return 7;
}

uint16_t evtDataCmpFromText(const char* text) {
    const std::string t = trimmed(text);
    // IDs and codes don't run in parallel: 387 is 0x20 and 388 is 0x10, as in evtDataCmpStrId.
    for (UINT id = 386; id <= 392; ++id)
        if (!t.empty() && matchesItem(id, t.c_str())) {
            switch (id) {
            case 387: return 0x20;
            case 388: return 0x10;
            case 389: return 0x30;
            case 390: return 0x40;
            case 391: return 0x50;
            case 392: return 0x60;
            default: return 0x70;
            }
        }
    return 0x70;
}

// Unlike evtStatusFromText this asks for no feature, so a name is recognised whether or not its
// status can be used at present.
uint16_t evtStatusFromPrjText(const char* text) {
    const std::string t = trimmed(text);
    for (const CodeStr& s : kPrjStatus) {
        char name[64] = "";
        if (resLoadString(s.id, name, sizeof name) > 0 && strcasecmp(name, t.c_str()) == 0)
            return s.code;
    }
    return 0xFFFF;
}

uint32_t evtSizeMask(uint16_t size) {
    switch (size) {
    case 8: return 0xFF;
    case 16: return 0xFFFF;
    case 0x8000: return 1;
    default: return 0xFFFFFFFFu;
    }
}

// Bits 0 to 9 hold the register and bits 11 to 15 the bank: 0x1005 is register 5 in bank 2. REG
// must hold 32 bytes and BANK 16.
void evtRegCondText(uint16_t regCond, char* reg, char* bank) {
    const uint16_t id = regCond & 0x3FF;
    const uint16_t b = regCond >> 11;
    reg[0] = 0;
    if (id == 0x3FF) {
        resLoadString(379, reg, 32);
    } else {
        uint16_t count = 0;
        void* data = nullptr;
        std::string names[2];
        int found = 0;
        if (DevGetDevData(3, &count, &data) == 0 && data) {
            const auto* rows = static_cast<const uint8_t*>(data);
            for (uint16_t i = 0; i < count && found < 2; ++i) {
                // Each row is 24 bytes: a name of up to 8 characters, not necessarily terminated,
                // then the register ID with its low byte first.
                const uint8_t* r = rows + 24 * i;
                if (uint16_t(r[8] | r[9] << 8) == id)
                    names[found++] = std::string(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), 8));
            }
        }
        // A register listed twice shows both names, so "r7" and "a" become "R7(A)". If none is
        // found the text is empty.
        std::string t = found == 2 ? names[0] + "(" + names[1] + ")" : names[0];
        for (char& ch : t)
            ch = char(toupper(static_cast<unsigned char>(ch)));
        snprintf(reg, 32, "%s", t.c_str());
    }
    if (b == 31)
        resLoadString(380, bank, 16);
    else
        snprintf(bank, 16, "%u", unsigned(b));
}
