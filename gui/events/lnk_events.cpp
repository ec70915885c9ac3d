// Event links: their creation, detail text and project section.
#include "lnk_events.h"

#include "evdlg_frame.h"
#include "evdlg_section.h"
#include "evt_list.h"
#include "evt_utils.h"

#include "app/app.h"

#include <prjkeys.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Keeps event links in step between the kernel's link table, the event list and the project file.
// Creation rechecks the member conditions, stores the record in the kernel, then enters its name
// in the event list. Saving walks the event list and writes members by name; loading turns those
// names back into numbers and feeds each record through the same creation routine, so the
// conditions must already be in the list. Dialog settings travel in the same section.
enum : int {
    S_LINK = 3850,
    T_NAME = 3851,
    T_PHASE1 = 3852, // 3852-3855 the phases, 3856 the disable list
    T_PASS = 3857,
    DETAIL_TMPL = 364,
};

// The kernel finds the link by the number already in the record, so link_no is set after the
// clearing and before the call.
bool readLink(uint16_t number, lnkRec* rec) {
    std::memset(rec, 0, sizeof *rec);
    rec->link_no = number;
    return BrkGetELink(1, rec) == 0;
}

uint16_t delOp(uint16_t number) {
    return uint16_t(BrkDelELink(number));
}

} // namespace

// Links are neither enabled nor disabled: the events that use them are.
const evtKindOps kLnkKindOps = {delOp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int dbLnkCreate(lnkRec* rec, const char* name) {
    // Every member checked again; one that stays invalid keeps the link out.
    int recheck = 0;
    bool invalid = false;
    for (const auto& list : rec->phase)
        for (int i = 0; i < LNK_SLOTS - 1 && list[i]; ++i) {
            int again = 0;
            if (dbEvtCheckCond(list[i], &again) & EVT_S_INVALID) invalid = true;
            if (again) recheck = 1;
        }
    if (invalid) return 0;
    // Taken before the kernel call, which writes the new number back into link_no; afterwards a
    // new link and a replaced one look alike.
    const bool created = rec->link_no == 0;
    if (const int rc = BrkSetELink(rec)) return rc;
    if (created) {
        if (const int rc = dbEvtAdd(dbEvtListHead(), name, rec->link_no, EVT_K_LINK)) {
            dbEvtDelete(rec->link_no, EVT_K_LINK, 0);
            return rc;
        }
    }
    // Runs last, once the link is stored, and only when checking a member asked for another pass.
    if (recheck) dbEvtCheckValidity(0);
    return 0;
}

int dbLnkFormatDetail(uint16_t number, char* out) {
    out[0] = 0;
    lnkRec rec;
    if (!readLink(number, &rec)) return -1;
    char tmpl[96] = "";
    resLoadString(DETAIL_TMPL, tmpl, sizeof tmpl);
    std::string text;
    for (int l = 0; l < LNK_LISTS; ++l) {
        // Empty lists add no text. The template's items 0 to 4 belong to the lists and item 5 to
        // the pass count; each item is itself the printf format for its value.
        if (!rec.phase[l][0]) continue;
        char piece[24] = "", names[20 * (EVT_NAME_MAX + 1) + 1] = "";
        utlGetListItem(l, tmpl, piece, sizeof piece);
        evdlgJoinNames(rec.phase[l], names);
        char part[sizeof names + 32];
        std::snprintf(part, sizeof part, piece, names);
        text += part;
    }
    if (rec.pass_count > 1) {
        char piece[24] = "", part[40];
        utlGetListItem(5, tmpl, piece, sizeof piece);
        std::snprintf(part, sizeof part, piece, unsigned(rec.pass_count));
        text += part;
    }
    // The bound is a fixed 4096, so OUT must have room for that many bytes.
    std::snprintf(out, EVT_NAME_MAX * 0 + 4096, "%s", text.c_str());
    return 0;
}

int dbLnkSaveProject(prjKeyCtx* ctx) {
    char section[64] = "";
    resLoadString(S_LINK, section, sizeof section);
    // A null key removes the whole section, so links deleted since the last save leave no entries
    // behind.
    WritePrivateProfileStringA(section, nullptr, nullptr, ctx->path);
    int rc = evdlgWritePlacement(ctx, S_LINK, LNK_PLACEMENT, CEventLinkDlg::GetOpenHwnd());
    uint16_t last = 0;
    int pane = 0, detail = 0, sort = 0;
    CEventLinkDlg::GetSettings(&last, &pane, &detail, &sort);
    if (!rc) rc = evdlgSaveKeys(ctx, EVT_K_LINK, last, pane, detail, sort);
    int n = 0;
    for (HLST node = dbEvtList(); node && !rc; node = dbEvtNext(node)) {
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(node, &number, &kind);
        lnkRec rec;
        if (kind != EVT_K_LINK || !readLink(number, &rec)) continue;
        char name[EVT_NAME_MAX + 1] = "";
        dbEvtGetName(node, name);
        rc = prjWriteIndexed(ctx, n, T_NAME, name);
        if (!rc) rc = prjWriteHex16Idx(ctx, n, T_PASS, rec.pass_count);
        for (int l = 0; l < LNK_LISTS && !rc; ++l) {
            char names[20 * (EVT_NAME_MAX + 1) + 1] = "";
            dbEvtJoinNamesBlank(names, rec.phase[l]);
            rc = prjWriteIndexed(ctx, n, T_PHASE1 + l, names);
        }
        prjEndSection(ctx);
        // Counts only links really written, which keeps the indexes dense for the loader's loop
        // from 0 to the count.
        ++n;
    }
    if (!rc) rc = prjWriteCount(ctx, n);
    prjEndSection(ctx);
    return rc;
}

int dbLnkLoadProject(prjKeyCtx* ctx) {
    bool shown = false;
    if (const int rc = evdlgReadPlacement(ctx, S_LINK, LNK_PLACEMENT, &shown)) return rc;
    int count = 0;
    prjReadCount(ctx, &count);
    for (int i = 0; i < count; ++i) {
        char name[PRJ_TEXT_MAX] = "", text[PRJ_TEXT_MAX] = "";
        prjReadIndexed(ctx, i, T_NAME, name);
        name[EVT_NAME_MAX] = 0;
        lnkRec rec{};
        prjReadIndexed(ctx, i, T_PASS, text);
        // Base 16 matches the hex writer: "10" means 16 passes.
        rec.pass_count = uint16_t(std::strtoul(text, nullptr, 16));
        for (int l = 0; l < LNK_LISTS; ++l) {
            text[0] = 0;
            prjReadIndexed(ctx, i, T_PHASE1 + l, text);
            uint16_t numbers[21] = {};
            dbEvtParseNames(text, numbers);
            // Up to 20 names are parsed but only 18 are copied, which keeps the closing 0 in the
            // 19-slot list.
            for (int k = 0; k < LNK_SLOTS - 1 && numbers[k]; ++k)
                rec.phase[l][k] = numbers[k];
        }
        if (const int rc = dbLnkCreate(&rec, name)) return rc;
    }
    evdlgShowAfterLoad(shown, CEventLinkDlg::GetOpenHwnd(), LNK_PLACEMENT, CEventLinkDlg::Open);
    uint16_t last = 0;
    int pane = 0, detail = 0, sort = 0;
    evdlgLoadKeys(ctx, &last, &pane, &detail, &sort);
    CEventLinkDlg::ApplySettings(last, pane, detail, sort);
    return 0;
}
