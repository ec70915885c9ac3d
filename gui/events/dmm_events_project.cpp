// The project section "Dmm": the Event DMM dialog's placement and pane keys,
// then each DMM event with its conditions and entries.
#include "dmm_dialog.h"
#include "dmm_events.h"
#include "evdlg_frame.h"
#include "evt_settings.h"
#include "evt_list.h"
#include "evt_utils.h"

#include "app/app.h"
#include "app/globals.h"
#include "app/wndhelp.h"

#include <prjkeys.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum : int {
    S_DMM = 5350,
    T_NAME = 5351,
    T_ELEMENT = 5352,
    T_SET = 5353,
    T_COUNT = 5354,
    T_ADDRESS = 5355,
    T_DATA = 5356,
    T_SIZE = 5357,
};

int writeEntries(prjKeyCtx* ctx, int i, const dmmRec& rec) {
    for (int j = 0; j < rec.count && rec.entries; ++j) {
        const dmmEntry& e = rec.entries[j];
        if (!e.point.szPointAdr[0]) break;
        char data[16];
        snprintf(data, sizeof data, "0x%x", unsigned(e.data));
        int bits = e.size == 1 ? 16 : 8, sfrBits = 8;
        // An SFR's own width replaces the one taken from e.size; for any other address the 8 or 16
        // bits of e.size stand.
        if (dbDmmSfrName(e.address, e.size, nullptr, &sfrBits)) bits = sfrBits;
        int rc = prjWriteIndexed2(ctx, i, j, T_ADDRESS, e.point.szPointAdr);
        if (!rc) rc = prjWriteIndexed2(ctx, i, j, T_DATA, data);
        if (!rc) rc = prjWriteIndexed2(ctx, i, j, T_SIZE, dmmSizeName(bits, 1));
        if (rc) return rc;
    }
    return 0;
}

const evtDlgSection kDmmSection = {S_DMM,
                                   EDMM_PLACEMENT,
                                   EVT_K_DMM,
                                   CEventDmmDlg::Open,
                                   CEventDmmDlg::GetOpenHwnd,
                                   CEventDmmDlg::GetSettings,
                                   CEventDmmDlg::ApplySettings};

} // namespace

int dbDmmSaveProject(prjKeyCtx* ctx) {
    int rc = dbEvtSaveDlgHead(ctx, kDmmSection);
    int n = 0;
    // rc is part of the loop condition: after a failed write no further event is written, and the
    // count is left out too.
    for (HLST node = dbEvtList(); node && !rc; node = dbEvtNext(node)) {
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(node, &number, &kind);
        if (kind != EVT_K_DMM) continue;
        char name[EVT_NAME_MAX + 1] = "";
        dbEvtGetName(node, name);
        dmmRec rec{};
        rec.number = number;
        dbDmmLoadRecord(&rec);
        // Room for DMM_COND_MAX names, each with a blank after it, and the closing zero.
        char elements[DMM_COND_MAX * (EVT_NAME_MAX + 1) + 1] = "";
        dbEvtJoinNamesBlank(elements, rec.conds[0]);
        rc = prjWriteIndexed(ctx, n, T_NAME, name);
        if (!rc) rc = prjWriteIndexed(ctx, n, T_ELEMENT, elements);
        if (!rc) rc = prjWriteOnOffIdx(ctx, n, T_SET, dbDmmIsEnabled(number) == 1);
        if (!rc) rc = prjWriteIndexed(ctx, n, T_COUNT, std::to_string(rec.count).c_str());
        if (!rc) rc = writeEntries(ctx, n, rec);
        if (!rc) rc = prjEndSection(ctx);
        ++n;
    }
    if (!rc) rc = prjWriteCount(ctx, n);
    prjEndSection(ctx);
    return rc;
}

int dbDmmLoadProject(prjKeyCtx* ctx) {
    prjWndPlacement p{};
    if (const int rc = dbEvtLoadDlgPlacement(ctx, kDmmSection, &p)) return rc;
    int count = 0;
    prjReadCount(ctx, &count);
    int result = 0;
    for (int i = 0; i < count && !result; ++i) {
        std::vector<char> name(PRJ_TEXT_MAX, 0), elements(PRJ_TEXT_MAX, 0), value(PRJ_TEXT_MAX, 0);
        prjReadIndexed(ctx, i, T_NAME, name.data());
        name[EVT_NAME_MAX] = 0;
        dmmRec rec{};
        prjReadIndexed(ctx, i, T_ELEMENT, elements.data());
        dbEvtParseNames(elements.data(), rec.conds[0]);
        // The list has DMM_COND_MAX + 1 places, and the last one has to be 0 as its end even when
        // all 20 conditions are used.
        rec.conds[0][DMM_COND_MAX] = 0;
        prjReadIndexed(ctx, i, T_COUNT, value.data());
        const long entries = strtol(value.data(), nullptr, 10);
        // A count the dialog could not have written: the event is skipped.
        if (entries < 0 || entries > DMM_ENTRY_MAX) continue;
        // rec.entries will point into this vector, so it has to live until dbDmmCreate has
        // returned.
        std::vector<dmmEntry> items(static_cast<size_t>(entries));
        for (long j = 0; j < entries; ++j) {
            dmmEntry& e = items[size_t(j)];
            memset(&e, 0, sizeof e);
            prjReadIndexed2(ctx, i, int(j), T_ADDRESS, value.data());
            snprintf(e.point.szPointAdr, DMM_TEXT_MAX + 1, "%s", value.data());
            // Evaluates the address text into e.address. A failure ends the whole load with its
            // code: this event is not created and later ones are not read, while events created
            // before it stay.
            if (const int rc = int(CmnChgAdr(e.point.szPointAdr, &e.address))) {
                result = rc;
                break;
            }
            prjReadIndexed2(ctx, i, int(j), T_DATA, value.data());
            // Base 16 takes the digits with or without the 0x that writeEntries puts before them:
            // 0x1f gives 31.
            e.data = uint32_t(strtoul(value.data(), nullptr, 16));
            prjReadIndexed2(ctx, i, int(j), T_SIZE, value.data());
            e.size = dmmSizeFromName(value.data());
        }
        if (result) break;
        rec.count = uint16_t(entries);
        rec.entries = items.data();
        // Unlike a bad address, an event that can't be created is only passed over, and the load
        // goes on with the next one.
        if (dbDmmCreate(&rec, name.data()) != 0) continue;
        prjReadIndexed(ctx, i, T_SET, value.data());
        // rec started zeroed, so this number is the one dbDmmCreate left in it; the event has to
        // exist before it can be enabled.
        if (prjParseOnOff(value.data())) dbDmmEnable(rec.number);
    }
    // Reached after an address error as well, so the dialog part of the section is still handled;
    // only a failed placement returns before it.
    dbEvtLoadDlgTail(ctx, kDmmSection, p);
    return result;
}
