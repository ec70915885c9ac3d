/*
 * Saves and reloads events as INI sections, with the conditions and the Event dialog's settings
 * handled in full here. On saving, each condition is fetched from the kernel and written as
 * indexed keys closed by a count; the first error ends the save. On loading, the old events are
 * deleted first, then the sections are read in the order in which they name one another, and a
 * validity check and a window refresh follow. A dialog's section is loaded in three steps,
 * placement, entries, tail, so the dialog is shown or closed only once its entries exist. An
 * evtDlgSection carries what these steps need to know about a dialog.
 */
#include "evt_settings.h"

#include "brk_project.h"
#include "dmm_events.h"
#include "evdlg_frame.h"
#include "evdlg_kinds.h"
#include "evm_window.h"
#include "evt_cond.h"
#include "evt_dialog.h"
#include "evt_list.h"
#include "evt_utils.h"
#include "lnk_events.h"
#include "snp_events.h"
#include "stb_events.h"
#include "tmr_events.h"
#include "trc_events.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "session/run.h"
#include "util/utl.h"

#include <mvxerr.h>
#include <prjkeys.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// S_EVENT_SET is the string resource holding the section name; each T_ number selects one key of a
// condition entry. writeCond and readCond must use the same number for the same field.
enum : int {
    S_EVENT_SET = 4000,
    T_NAME = 4001,
    T_STATUS = 4002,
    T_SIZE = 4003,
    T_ADDRESS = 4004,
    T_ADRMASK = 4005,
    T_DATA = 4008,
    T_DATAMASK = 4009,
    T_PASS = 4012,
    T_ADRCMP = 4031,
    T_DATACMP = 4032,
};
// 61697 in decimal; dbEvtLoadFile returns it before any event has been touched.
enum : int { E_FILE_NOT_FOUND = 0xF101 };

// Item 1 of string ID ("Execution,EX": "EX"); empty without one.
std::string shortName(UINT id) {
    // One less than the buffer, because resGetListItem puts the closing zero at out[max] when the
    // item fills it: 127 characters plus the zero make 128.
    char out[128] = "";
    if (id) resGetListItem(id, out, sizeof out - 1, 1);
    return out;
}

// The status's short name; the statuses without one by their project names.
std::string statusText(uint16_t sts) {
    // The short name is tried first, and readCond looks texts up in the same order. Only statuses
    // 17 and 21 have a second text here; another status without a short name is written as an
    // empty text.
    std::string t = shortName(evtStatusStrId(sts));
    if (!t.empty()) return t;
    const int prj = sts == 17 ? 4028 : sts == 21 ? 4029 : 0;
    char name[64] = "";
    if (prj) resLoadString(UINT(prj), name, sizeof name);
    return name;
}

// Fixed width of eight digits, so 0x1F becomes "0000001F"; hexOf reads it back.
std::string hex8(uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "%08lX", static_cast<unsigned long>(v));
    return t;
}

// Every step runs only while rc is 0, so the first failing key ends the entry and its code reaches
// the caller.
int writeCond(prjKeyCtx* ctx, int n, const char* name, const evtCond& c) {
    int rc = prjWriteIndexed(ctx, n, T_NAME, name);
    if (!rc) rc = prjWriteIndexed(ctx, n, T_STATUS, statusText(c.BusSts).c_str());
    if (!rc) rc = prjWriteIndexed(ctx, n, T_SIZE, shortName(evtSizeStrId(c.DataSize)).c_str());
    if (!rc) rc = prjWriteIndexed(ctx, n, T_ADRCMP, shortName(evtAdrCmpStrId(c.MatchMode)).c_str());
    if (!rc) {
        // The strings serve as raw buffers filled through data(). They are cut at the first zero
        // afterwards, as otherwise the comparison below would also see the padding.
        std::string s(sizeof c.StartAdr.szPointAdr + 600, '\0'), e(s.size(), '\0');
        evtCondPosText(&c, 0, s.data());
        evtCondPosText(&c, 1, e.data());
        s.resize(std::strlen(s.c_str()));
        e.resize(std::strlen(e.c_str()));
        // An end equal to the start is written empty; readCond then copies the start into the end
        // record.
        if (e == s) e.clear();
        rc = prjWriteIndexed(ctx, n, T_ADDRESS, s.c_str(), e.c_str());
    }
    if (!rc) rc = prjWriteIndexed(ctx, n, T_ADRMASK, hex8(c.AdresMask).c_str());
    if (!rc)
        rc = prjWriteIndexed(ctx, n, T_DATACMP, shortName(evtDataCmpStrId(c.MatchMode)).c_str());
    if (!rc) {
        std::string a = hex8(c.DataStart), b = hex8(c.DataEnd);
        // A bit condition is kept as a byte condition: its value moved to the bit.
        if (const int bit = evtCondBitNumber(c.event_no, c.DataMask); bit >= 1 && bit <= 7) {
            // For bit 3 a value of 1 becomes 1 << 3 = 8 and is written as "08". Bit 0 needs no
            // move, so it keeps the eight-digit form.
            char t[8];
            std::snprintf(t, sizeof t, "%02lX",
                          static_cast<unsigned long>((c.DataStart << bit) & 0xFF));
            a = t;
            std::snprintf(t, sizeof t, "%02lX",
                          static_cast<unsigned long>((c.DataEnd << bit) & 0xFF));
            b = t;
        }
        rc = prjWriteIndexed(ctx, n, T_DATA, a.c_str(), b.c_str());
    }
    if (!rc) rc = prjWriteIndexed(ctx, n, T_DATAMASK, hex8(c.DataMask).c_str());
    if (!rc) rc = prjWriteHex16Idx(ctx, n, T_PASS, c.PassCnt);
    return rc;
}

// Tells readCond what to do with the entry: Parts may become a source position, Whole forces
// BR_M_INS, and TooLong drops the entry.
enum class Split { Parts, Whole, TooLong };

// A position text split into a record's parts; Whole when the kernel cannot
// split it, TooLong when a part does not fit its field.
Split splitPos(const char* text, BrkPoint* p) {
    // The kernel writes each part at its full length.
    char program[SYM_NAME_MAX + 1] = "", file[SYM_NAME_MAX + 1] = "";
    char func[SYM_NAME_MAX + 1] = "", var[SYM_NAME_MAX + 1] = "";
    uint16_t line = 0;
    // The length is tested first, so a text that does not fit the point field never reaches the
    // kernel call.
    if (std::strlen(text) >= sizeof p->szPointAdr ||
        CmnSepCexp(text, program, file, func, var, &line) != 0) {
        std::snprintf(p->szPointAdr, sizeof p->szPointAdr, "%s", text);
        return Split::Whole;
    }
    // The comparisons use >= because each field also needs room for the closing zero. The variable
    // is measured against szPointAdr, where it is stored.
    if (std::strlen(program) >= sizeof p->program || std::strlen(file) >= sizeof p->szFile ||
        std::strlen(func) >= sizeof p->szFunc || std::strlen(var) >= sizeof p->szPointAdr)
        return Split::TooLong;
    const auto part = [](const char* s) { return std::strcmp(s, ".") == 0 ? "" : s; };
    // A part given as "." counts as empty and is stored as "". When program and file are both "."
    // and function and variable are empty, there is nothing to split: the whole text becomes the
    // point text and usLine keeps its value.
    if (std::strcmp(program, ".") != 0 || std::strcmp(file, ".") != 0 || func[0] || var[0]) {
        std::snprintf(p->program, sizeof p->program, "%s", part(program));
        std::snprintf(p->szFile, sizeof p->szFile, "%s", part(file));
        std::snprintf(p->szFunc, sizeof p->szFunc, "%s", part(func));
        std::snprintf(p->szPointAdr, sizeof p->szPointAdr, "%s", part(var));
        p->usLine = line;
    } else {
        std::snprintf(p->szPointAdr, sizeof p->szPointAdr, "%s", text);
    }
    return Split::Parts;
}

// Null gives 0, which happens for the second value when utlSplitRange finds a single bracketed
// one. Parsing stops at the first character that is not a hex digit, and an empty text also gives
// 0.
uint32_t hexOf(const char* text) {
    return text ? uint32_t(std::strtoul(text, nullptr, 16)) : 0;
}

// Whether the kernel takes the start's point text as a variable.
bool knownVariable(const BrkPoint& p) {
    // Only the result code of the call counts; the name, address, type, class and size it delivers
    // are dropped.
    std::string name(2 * std::strlen(p.szPointAdr) + 2, '\0');
    int32_t addrOf = 0;
    uint32_t type = 0, size = 0;
    uint8_t sclass = 0;
    const char* file = p.szFile[0] ? p.szFile : "-";
    const char* func = p.szFunc[0] ? p.szFunc : "-";
    return CmnChgCexp(0, file, func, 0, p.szPointAdr, name.data(), &addrOf, &type, &sclass,
                      &size) == 0;
}

// Entry N of the condition keys as a record; false when it is skipped.
bool readCond(prjKeyCtx* ctx, int n, char* name, evtCond* c, evtCondExt* ext) {
    char text[PRJ_TEXT_MAX] = "";
    prjReadIndexed(ctx, n, T_NAME, text);
    // A longer name in the file is cut to 8 characters, not refused.
    std::snprintf(name, EVT_NAME_MAX + 1, "%s", text);
    evtCondInit(c);
    std::memset(ext, 0, sizeof *ext);
    // Cleared before each read, so that a read that stores nothing cannot leave the previous key's
    // text to be parsed as this one.
    text[0] = 0;
    prjReadIndexed(ctx, n, T_STATUS, text);
    c->BusSts = evtStatusFromText(text);
    // 0xFFFF means that no short name matched; the project names written by statusText are tried
    // next.
    if (c->BusSts == 0xFFFF) c->BusSts = evtStatusFromPrjText(text);
    text[0] = 0;
    prjReadIndexed(ctx, n, T_ADRCMP, text);
    c->MatchMode = evtAdrCmpFromText(text);

    char address[PRJ_TEXT_MAX] = "";
    char *start = nullptr, *end = nullptr;
    // Position and data are the required keys: without them the entry is skipped, while a missing
    // mask, pass count or size becomes 0. START and END point into address, so that buffer must
    // stay unchanged while they are used.
    if (prjReadIndexed(ctx, n, T_ADDRESS, address) != 0 || !address[0] ||
        !utlSplitRange(address, &start, &end) || !start)
        return false;
    // Texts longer than the record's fields are refused whole.
    if (std::strlen(start) >= sizeof c->StartAdr.szPointAdr ||
        (end && std::strlen(end) >= sizeof c->EndAdr.szPointAdr))
        return false;
    // Done before the texts are split and copied. Only the start decides whether this is a bit
    // condition; the result for the end is not used.
    if (evtCondSplitBit(start) >= 0) ext->bit = 1;
    if (end) evtCondSplitBit(end);
    const Split startSplit = splitPos(start, &c->StartAdr);
    Split endSplit = Split::Parts;
    if (end && end[0])
        endSplit = splitPos(end, &c->EndAdr);
    else
        std::memcpy(&c->EndAdr, &c->StartAdr, sizeof c->EndAdr);
    if (startSplit == Split::TooLong || endSplit == Split::TooLong) return false;
    std::snprintf(ext->start, sizeof ext->start, "%s", start);
    std::snprintf(ext->end, sizeof ext->end, "%s", end && end[0] ? end : start);
    evtCondResolvePos(c, nullptr);

    text[0] = 0;
    prjReadIndexed(ctx, n, T_ADRMASK, text);
    c->AdresMask = hexOf(text);
    text[0] = 0;
    prjReadIndexed(ctx, n, T_DATACMP, text);
    const uint16_t dataCmp = evtDataCmpFromText(text);
    // MatchMode holds both comparisons: the address code was assigned above and the data code is
    // added to it. With data code 0x20, an address code of 1 would give 0x21. Assigning here
    // instead would lose the address part.
    c->MatchMode = uint16_t(c->MatchMode + dataCmp);

    char data[PRJ_TEXT_MAX] = "";
    char *a = nullptr, *b = nullptr;
    if (prjReadIndexed(ctx, n, T_DATA, data) != 0 || !data[0] || !utlSplitRange(data, &a, &b))
        return false;
    c->DataStart = hexOf(a);
    c->DataEnd = hexOf(b);
    // These comparisons use a single value, so both bounds are made equal. For the data "10-20",
    // code 0x20 sets both to 0x10, while 0x40 takes the second value and sets both to 0x20.
    if (dataCmp == 0x10 || dataCmp == 0x20 || dataCmp == 0x30) c->DataEnd = c->DataStart;
    if (dataCmp == 0x40) c->DataStart = c->DataEnd;
    text[0] = 0;
    prjReadIndexed(ctx, n, T_DATAMASK, text);
    c->DataMask = hexOf(text);
    text[0] = 0;
    prjReadIndexed(ctx, n, T_PASS, text);
    c->PassCnt = uint16_t(hexOf(text));
    text[0] = 0;
    prjReadIndexed(ctx, n, T_SIZE, text);
    c->DataSize = text[0] ? evtSizeFromText(text) : 0;

    // BR_M_SRC is given only when both positions were split and neither point text holds a "+" or
    // "-"; all else is BR_M_INS.
    if (startSplit != Split::Parts || endSplit != Split::Parts) {
        c->kind = BR_M_INS;
    } else if (std::strpbrk(c->StartAdr.szPointAdr, "+-") ||
               std::strpbrk(c->EndAdr.szPointAdr, "+-")) {
        c->kind = BR_M_INS;
    } else {
        c->kind = BR_M_SRC;
        // A start with a line number needs no lookup. Without one, its point text must be a
        // variable the kernel knows, or the entry falls back to BR_M_INS. The end is not looked
        // up.
        if (!c->StartAdr.usLine && !knownVariable(c->StartAdr)) c->kind = BR_M_INS;
    }
    return true;
}

} // namespace

// N counts the entries written, not the list positions, so the indexes have no gaps. If the second
// of three conditions cannot be fetched, the others get indexes 0 and 1 and the count is 2.
int dbEvtCondWriteKeys(prjKeyCtx* ctx) {
    auto c = std::make_unique<evtCond>();
    int n = 0;
    for (HLST node = dbEvtList(); node; node = dbEvtNext(node)) {
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(node, &number, &kind);
        if (kind != EVT_K_COND) continue;
        // Cleared for every condition so that nothing of the previous one remains; event_no then
        // tells the kernel which one to fetch.
        std::memset(c.get(), 0, sizeof *c);
        c->event_no = number;
        if (BrkGetEvent(1, c.get()) != 0) continue;
        char name[EVT_NAME_MAX + 1] = "";
        dbEvtGetName(node, name);
        if (const int rc = writeCond(ctx, n, name, *c)) return rc;
        ++n;
    }
    return prjWriteCount(ctx, n);
}

// An entry that readCond refuses is skipped and the rest still load, but an error from
// dbEvtSetCond ends the loop. Conditions set before it stay in place.
int dbEvtCondReadKeys(prjKeyCtx* ctx) {
    int count = 0;
    prjReadCount(ctx, &count);
    auto c = std::make_unique<evtCond>();
    auto ext = std::make_unique<evtCondExt>();
    for (int n = 0; n < count; ++n) {
        char name[EVT_NAME_MAX + 1] = "";
        if (!readCond(ctx, n, name, c.get(), ext.get())) continue;
        if (const int rc = dbEvtSetCond(c.get(), name, 1)) return rc;
        // Stored only after dbEvtSetCond has succeeded, under the number the record holds by then.
        if (ext->bit) evtCondStoreExt(c->event_no, 1, ext.get());
    }
    return 0;
}

int dbEvtSaveDlgHead(prjKeyCtx* ctx, const evtDlgSection& d) {
    char section[64] = "";
    resLoadString(UINT(d.sectionId), section, sizeof section);
    // A null key deletes the whole section. Without this, saving three conditions over five would
    // leave the entries with indexes 3 and 4 in the file.
    WritePrivateProfileStringA(section, nullptr, nullptr, ctx->path);
    prjWndPlacement p{};
    int16_t state = 3;
    guiGetDlgRect(uint16_t(d.placement), &p.rect, &state);
    const HWND dlg = d.getOpenHwnd();
    p.showState = int16_t(dlg ? guiGetShowState(dlg) : 3);
    // The live window rectangle is taken only in state 0; in other states, or with the dialog
    // closed, the rectangle remembered under the placement number is saved.
    if (dlg && p.showState == 0) GetWindowRect(dlg, &p.rect);
    int rc = prjWriteWndPlacement(ctx, d.sectionId, &p);
    uint16_t last = 0;
    int pane = 0, detail = 0, sort = 0;
    d.getSettings(&last, &pane, &detail, &sort);
    if (!rc) rc = evdlgSaveKeys(ctx, d.kind, last, pane, detail, sort);
    return rc;
}

// On an error nothing is stored, and dbEvtCondLoadProject gives up before it reads a condition.
int dbEvtLoadDlgPlacement(prjKeyCtx* ctx, const evtDlgSection& d, prjWndPlacement* p) {
    if (const int rc = prjReadWndPlacement(ctx, d.sectionId, p)) return rc;
    guiSetDlgRect(uint16_t(d.placement), &p->rect);
    guiSetDlgShowState(uint16_t(d.placement), p->showState);
    return 0;
}

// Call dbEvtLoadDlgPlacement first: an open dialog is moved by its placement number, not by the
// rectangle in P.
void dbEvtLoadDlgTail(prjKeyCtx* ctx, const evtDlgSection& d, const prjWndPlacement& p) {
    const HWND dlg = d.getOpenHwnd();
    if (p.showState != 3) {
        if (dlg) {
            guiRestoreViewPos(dlg, d.placement);
            InvalidateRect(dlg, nullptr, TRUE);
        } else {
            d.open();
        }
    } else if (dlg) {
        // Sent, not posted, so the dialog has handled the close before the settings below are
        // applied.
        SendMessageA(dlg, WM_CLOSE, 0, 0);
    }
    uint16_t last = 0;
    int pane = 0, detail = 0, sort = 0;
    evdlgLoadKeys(ctx, &last, &pane, &detail, &sort);
    d.applySettings(last, pane, detail, sort);
}

namespace {
// The shared head, placement and tail functions reach the Event dialog only through these
// callbacks.
const evtDlgSection kEventSet = {S_EVENT_SET,
                                 EVT_PLACEMENT,
                                 EVT_K_COND,
                                 CEventDlg::Open,
                                 CEventDlg::GetOpenHwnd,
                                 CEventDlg::GetSettings,
                                 CEventDlg::ApplySettings};
} // namespace

int dbEvtCondSaveProject(prjKeyCtx* ctx) {
    int rc = dbEvtSaveDlgHead(ctx, kEventSet);
    if (!rc) rc = dbEvtCondWriteKeys(ctx);
    // Runs after an error too, so the section is ended in either case.
    prjEndSection(ctx);
    return rc;
}

int dbEvtCondLoadProject(prjKeyCtx* ctx) {
    prjWndPlacement p{};
    if (const int rc = dbEvtLoadDlgPlacement(ctx, kEventSet, &p)) return rc;
    const int rc = dbEvtCondReadKeys(ctx);
    // The tail runs even when reading the conditions failed; their error is still returned.
    dbEvtLoadDlgTail(ctx, kEventSet, p);
    return rc;
}

// The sections after a failing one are not written, so the file can hold new sections only up to
// that point.
int dbEvtSaveAll(HWND, prjKeyCtx* ctx) {
    int rc = CEvMgrWnd::SaveProject(ctx);
    if (!rc) rc = dbEvtCondSaveProject(ctx);
    if (!rc) rc = dbLnkSaveProject(ctx);
    if (!rc) rc = dbBrkSaveProject(ctx);
    if (!rc) rc = dbTrcEvtSaveProject(ctx);
    if (!rc) rc = dbSnpSaveProject(ctx);
    if (!rc) rc = dbStbSaveProject(ctx);
    if (!rc) rc = dbTmrSaveProject(ctx);
    if (!rc) rc = dbDmmSaveProject(ctx);
    return rc;
}

int dbEvtLoadAll(HWND owner, prjKeyCtx* ctx, int project) {
    dbEvtDeleteAllOfKinds();
    dbEvtFreeAll(dbEvtListHead());
    // The old events are already gone here, so an error in this section leaves them deleted and
    // nothing loaded in their place.
    if (const int rc = CEvMgrWnd::LoadProject(ctx, project)) return rc;
    // Conditions first, then links: the later sections name both.
    int rc = 0;
    // Only the conditions' error is kept for the caller, and it does not stop the later sections.
    if (dbEvtCanEvent()) rc = dbEvtCondLoadProject(ctx);
    if (dbEvtCanLink()) dbLnkLoadProject(ctx);
    if (dbEvtCanBreak()) dbBrkLoadProject(ctx);
    if (dbEvtCanTrace()) dbTrcEvtLoadProject(ctx);
    if (dbEvtCanSnap()) dbSnpLoadProject(ctx);
    if (dbEvtCanStub()) dbStbLoadProject(ctx);
    if (dbEvtCanTimer()) dbTmrLoadProject(ctx);
    if (dbEvtCanDmm()) dbDmmLoadProject(ctx);
    // Checked once all kinds are loaded. The result is shown to the user but not returned, and the
    // refresh follows so that the windows show the outcome.
    if (const int check = dbEvtCheckValidity(1)) msgError(owner, check, MB_OK);
    evdlgRefreshAll(0);
    if (owner) SendMessageA(owner, WM_FR_EVTCHANGED, 0, 0);
    return rc;
}

void dbEvtResetAll() {
    dbEvtDeleteAllOfKinds();
    evdlgRefreshAll(1);
}

int dbEvtSaveFile(HWND owner, const char* path) {
    int err = 0;
    // Opened only to find out whether the path can be written; the sections are written later
    // through the path in the context.
    FILE* f = utlFopen(owner, path, &err, UTL_F_WRITE | UTL_F_UPDATE | UTL_F_TEXT);
    if (!f) return kSymOpen;
    std::fclose(f);
    dnlWaitCursor wait;
    auto ctx = std::make_unique<prjKeyCtx>();
    std::snprintf(ctx->path, sizeof ctx->path, "%s", path);
    return dbEvtSaveAll(owner, ctx.get());
}

int dbEvtLoadFile(HWND, const char* path) {
    // Tested up front because dbEvtLoadAll deletes the current events before it reads anything; a
    // wrong path must not cost the user those events.
    FILE* f = std::fopen(path, "rt");
    if (!f) return E_FILE_NOT_FOUND;
    std::fclose(f);
    dnlWaitCursor wait;
    auto ctx = std::make_unique<prjKeyCtx>();
    std::snprintf(ctx->path, sizeof ctx->path, "%s", path);
    // The main window, not the caller's, becomes the owner, so it is the one that gets
    // WM_FR_EVTCHANGED.
    return dbEvtLoadAll(appMainWnd(), ctx.get(), 0);
}
