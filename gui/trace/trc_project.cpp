// The "Trace View" section.
#include "trc_project.h"

#include "trc_blocks.h"
#include "trc_dialogs.h"
#include "trc_reader.h"
#include "trc_search.h"
#include "trc_window.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/mdiwnd.h"
#include "app/wndhelp.h"
#include "util/envstore.h"
#include "util/hist.h"
#include "util/nodelist.h"
#include "util/values.h"
#include "util/wreg.h"

#include <fdlg_model.h>
#include <mvxcore.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Writes the trace window's settings into one section of a project file and brings them back.
// Saving gathers the placement, the pane's data, display items, history, search condition and save
// range from the modules that own them and writes one key after another. Loading reads the same
// keys into local copies first, then hands them over: display items, window, kernel search
// condition, pane data. Key names and choice values are string resources, so both directions must
// use the same ids, and each choice text is compared without regard to case.
enum : UINT {
    S_TRACE_VIEW = 4914,
    K_MODE = 4924,
    V_MIX = 3353,
    V_NORMAL = 4264,
    K_FRAME = 3661,
    K_ADDRESS = 3652,
    K_DATA = 3653,
    K_STATUS = 3654,
    K_ADDRESS2 = 3655,
    K_DATA2 = 3656,
    K_STATUS2 = 3657,
    K_DISASM = 3660,
    V_SHOW = 4267,
    V_HIDE = 4266,
    K_PICKUP = 3681,
    V_OFF = 3690,
    V_SEARCH = 3691,
    V_SNAP = 3692,
    V_BRM1 = 3693,
    K_SYNC = 3697,
    K_FRAMENO = 4931,
    K_SCANSTATUS = 3682,
    K_SIZE = 3683,
    K_SCANADDR = 3684,
    K_MASKADDR = 3685,
    K_SCANDATA = 3686,
    K_MASKDATA = 3687,
    K_SCANEXT = 3688,
    K_MASKEXT = 3689,
    K_FINDSTART = 4948,
    K_FINDEND = 4949,
    K_SAVESTART = 4946,
    K_SAVEEND = 4947,
};
// Radix names: Hide, Bin, Oct, Dec, Hex by code.
const struct {
    // Saving searches the table by this code and loading by the text, so a new radix needs one row
    // here and works in both directions.
    uint16_t radix;
    UINT text;
} kRadix[] = {{TRC_RADIX_HIDDEN, V_HIDE},
              {TRC_RADIX_BIN, 4268},
              {TRC_RADIX_OCT, 4269},
              {TRC_RADIX_DEC, 4270},
              {TRC_RADIX_HEX, 4271}};

// Returned by value: several results can be used in one expression, and a c_str() taken in a
// call's arguments stays valid until that call is done.
std::string res(UINT id) {
    char t[128] = "";
    resLoadString(id, t, sizeof t);
    return t;
}

// The Active trace window's view and whether a trace window exists.
HWND tracePane(bool* window) {
    // Without a core there is no window and no pane. A window that exists but has no view gives
    // *WINDOW true with a null handle, a case trcSaveProject treats separately.
    CMvFrmCore* core = frmCore();
    CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_TRACE) : nullptr;
    *window = w != nullptr;
    return w ? w->GetViewHwnd() : HWND();
}

// A key's whole value (longer than the store's usual texts).
int readLong(envStore* s, UINT key, std::string* out) {
    // Starts empty, so OUT is an empty text when the read fails. The key name goes into the
    // store's own key field, which replaces the name left there by the previous access.
    char buf[PRJ_TEXT_MAX] = "";
    std::snprintf(s->prj.key, sizeof s->prj.key, "%s", res(key).c_str());
    const int rc = prjGetValue(&s->prj, buf, sizeof buf);
    *out = buf;
    return rc;
}

// One load's view of the store: get() remembers the latest positive code in LAST, which becomes
// the result of trcLoadProject.
struct Reader {
    envStore* s;
    int last = 0;
    // The value, or an empty text (the code kept) when the key is missing.
    std::string get(UINT key) {
        std::string v;
        const int rc = readLong(s, key, &v);
        // A negative code also yields an empty text but leaves the load's result alone.
        if (rc > 0) last = rc;
        return rc == 0 ? v : std::string();
    }
    // Tells a missing key from one that is present but empty, and does not touch LAST, so probing
    // for an optional key is no error.
    bool has(UINT key) {
        std::string v;
        return readLong(s, key, &v) == 0;
    }
};

// Anything but the Hide text counts as shown, so a missing or misspelt key shows the column.
uint16_t shownOf(const std::string& v) {
    return strcasecmp(v.c_str(), res(V_HIDE).c_str()) == 0 ? 0 : 1;
}

// Text that matches no row gives hexadecimal, the same fallback radixText uses for an unknown
// code.
uint16_t radixOf(const std::string& v) {
    for (const auto& r : kRadix)
        if (strcasecmp(v.c_str(), res(r.text).c_str()) == 0) return r.radix;
    return TRC_RADIX_HEX;
}

UINT radixText(uint16_t radix) {
    for (const auto& r : kRadix)
        if (r.radix == radix) return r.text;
    return 4271;
}

// strtoul stops at the first character that is no hexadecimal digit: "1F" gives 31, "12G" gives
// 0x12 and an empty text gives 0.
uint32_t hexOf(const std::string& t) {
    return uint32_t(std::strtoul(t.c_str(), nullptr, 16));
}

// An address text's value: evaluated, else read as hexadecimal.
uint32_t addrOf(const std::string& t) {
    uint32_t v = 0;
    return CmnChgAdr(t.c_str(), &v) == 0 ? v : hexOf(t);
}

// Digits alone make a frame number. An empty text passes the same test, since the scan ends at
// once with i equal to the size.
uint8_t frameKindOf(const std::string& t) {
    const std::string s = t;
    size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    if (i == s.size()) return TRC_FK_NUMBER;
    // The five names have consecutive ids from 1600 and the kinds run from 1 to 5, so the text of
    // 1602 gives kind 3.
    for (int k = 0; k < 5; ++k)
        if (strcasecmp(s.c_str(), res(1600 + UINT(k)).c_str()) == 0) return uint8_t(k + 1);
    return TRC_FK_NONE;
}

// TEXT into FIELD of SIZE bytes unless it is too long for it.
template <size_t N> void putText(char (&field)[N], const std::string& text) {
    // The field needs room for the terminator: one of 8 bytes takes 7 characters. A longer text
    // leaves the field as it was instead of being cut to a different condition.
    if (text.size() < N) std::snprintf(field, N, "%s", text.c_str());
}

} // namespace

int trcSaveProject(prjKeyCtx* ctx) {
    bool window = false;
    const HWND pane = tracePane(&window);
    prjWndPlacement p{};
    // An empty rectangle stands for "none saved"; the load ignores a rectangle without width or
    // height.
    if (!mdiGetSavedRect(MDI_KIND_TRACE, &p.rect)) p.rect = RECT{};
    // 3 means no trace window, 0 normal, 1 minimised, 2 maximised. The load opens a window for
    // each state but 3.
    p.showState = 3;
    if (const HWND w = trcGetWindow()) p.showState = ::IsIconic(w) ? 1 : ::IsZoomed(w) ? 2 : 0;
    int first = prjWriteWndPlacement(ctx, S_TRACE_VIEW, &p);
    // Later writes still run after an error, so one bad key does not cost the rest of the section;
    // only the first code is remembered.
    auto keep = [&](int rc) {
        if (rc && !first) first = rc;
    };
    envStore s{};
    envOpenProjectStore(&s, ctx->path);
    envSetSection(&s, res(S_TRACE_VIEW).c_str());
    TrcWndData d{TRC_CMD_PICKUP_OFF, 0, {0, 0, 0, 0}};
    // The defaults come first and the pane's data over them, so a project saved without a pane
    // still gets usable values.
    std::memcpy(&d, trcDefaultWndData(), sizeof d);
    const uint8_t* data = pane ? wregGetData(WREG_KIND_TRACE, pane) : nullptr;
    if (data) std::memcpy(&d, data, sizeof d);
    keep(envWriteKeyRes(&s, K_MODE, window && (d.mix & 8) ? V_MIX : V_NORMAL));
    TrcDisplayItems items{};
    trcDispItemsGet(pane, &items);
    uint16_t pick = d.pickUp;
    if (window && !data) {
        // The pane cannot be had: every item shown, hexadecimal, no pick-up.
        items.frame = items.fetchAddr = items.fetchStatus = items.accAddr = items.accStatus =
            items.disasm = 1;
        items.fetchRadix = items.accRadix = TRC_RADIX_HEX;
        pick = TRC_CMD_PICKUP_OFF;
    }
    const struct {
        UINT key;
        uint16_t on;
    } shows[] = {{K_FRAME, items.frame}, {K_ADDRESS, items.fetchAddr}};
    for (const auto& k : shows)
        keep(envWriteKeyRes(&s, k.key, k.on ? V_SHOW : V_HIDE));
    keep(envWriteKeyRes(&s, K_DATA, radixText(items.fetchRadix)));
    keep(envWriteKeyRes(&s, K_STATUS, items.fetchStatus ? V_SHOW : V_HIDE));
    keep(envWriteKeyRes(&s, K_ADDRESS2, items.accAddr ? V_SHOW : V_HIDE));
    keep(envWriteKeyRes(&s, K_DATA2, radixText(items.accRadix)));
    keep(envWriteKeyRes(&s, K_STATUS2, items.accStatus ? V_SHOW : V_HIDE));
    keep(envWriteKeyRes(&s, K_DISASM, items.disasm ? V_SHOW : V_HIDE));
    keep(envWriteKeyRes(&s, K_PICKUP,
                        pick == TRC_CMD_PICKUP_SEARCH ? V_SEARCH
                        : pick == TRC_CMD_PICKUP_SNAP ? V_SNAP
                                                      : V_OFF));
    char sync[48];
    // Four ints of up to 11 characters, three blanks and the terminator come to 48 bytes, the size
    // of the buffer.
    std::snprintf(sync, sizeof sync, "%d %d %d %d", d.sync[0], d.sync[1], d.sync[2], d.sync[3]);
    keep(envWriteKey(&s, K_SYNC, sync));
    // Entry 0 of the history has a key of its own; the whole list follows through envSaveHistory.
    char frameNo[HIST_TEXT_MAX] = "";
    if (pane) histGetEntry(TRC_HIST_FRAMENO, 0, frameNo);
    keep(envWriteKey(&s, K_FRAMENO, frameNo));
    keep(envSaveHistory(TRC_HIST_FRAMENO, &s));
    TrcSearchCond c{};
    trcSearchCondGet(pane, &c);
    const UINT status = c.status == TRC_ST_FETCH   ? 1641
                        : c.status == TRC_ST_RW    ? 1642
                        : c.status == TRC_ST_READ  ? 1643
                        : c.status == TRC_ST_WRITE ? 1644
                                                   : 1640;
    keep(envWriteKeyRes(&s, K_SCANSTATUS, status));
    keep(envWriteKeyRes(&s, K_SIZE,
                        c.size == TRC_SZ_NONE  ? 1671
                        : c.size == TRC_SZ_BIT ? 1672
                                               : 1670));
    // Start 1000 and end 10FF are written as <1000>-<10FF>. The load splits at ">-<", so the three
    // characters must stay together.
    const std::string range = std::string("<") + c.startText + ">-<" + c.endText + ">";
    keep(envWriteKey(&s, K_SCANADDR, range.c_str()));
    keep(envWriteKey(&s, K_MASKADDR, c.addrMaskText));
    keep(envWriteKey(&s, K_SCANDATA, c.dataText));
    keep(envWriteKey(&s, K_MASKDATA, c.dataMaskText));
    keep(envWriteKey(&s, K_SCANEXT, ""));
    keep(envWriteKey(&s, K_MASKEXT, ""));
    keep(envWriteOnOff(&s, ENVS_SCAN, c.wholeRegion ? 1 : 0));
    keep(envWriteKeyRes(&s, ENVS_DIRECTION, c.direction ? ENVS_DOWN : ENVS_UP));
    keep(envWriteKey(&s, K_FINDSTART, c.startFrame));
    keep(envWriteKey(&s, K_FINDEND, c.endFrame));
    // Null when no range is held for trace files; the keys are then written with the Specify mode
    // and empty texts.
    const fdlgRange* r = fdlgGetKindRange(FDLG_TRACE);
    keep(envWriteSaveRange(&s, r ? r->mode : FDLG_RANGE_SPECIFY));
    keep(envWriteKey(&s, K_SAVESTART, r ? static_cast<const char*>(r->start) : ""));
    keep(envWriteKey(&s, K_SAVEEND, r ? static_cast<const char*>(r->end) : ""));
    const int end = envEndSection(&s);
    // The result of closing the section counts only when every write before it succeeded.
    return first ? first : end;
}

int trcLoadProject(prjKeyCtx* ctx) {
    if (!guiIsFeatureOn(-22)) return 0;
    bool window = false;
    const HWND pane = tracePane(&window);
    TrcDisplayItems items{};
    trcDispItemsDefaults(pane, &items);
    // Starting point for the keys. The radixes keep hexadecimal if their keys are missing, because
    // they are probed with has() first.
    items.frame = items.fetchAddr = items.fetchStatus = items.accAddr = items.accStatus =
        items.disasm = 1;
    items.fetchRadix = items.accRadix = TRC_RADIX_HEX;
    items.pickUp = 0;
    envStore s{};
    envOpenProjectStore(&s, ctx->path);
    envSelectSection(&s, res(S_TRACE_VIEW).c_str());
    Reader in{&s};
    prjWndPlacement p{};
    if (const int rc = prjReadWndPlacement(ctx, S_TRACE_VIEW, &p)) in.last = rc;
    if (p.rect.right > p.rect.left && p.rect.bottom > p.rect.top)
        mdiSetSavedRect(MDI_KIND_TRACE, &p.rect, 1);
    const bool mix = strcasecmp(in.get(K_MODE).c_str(), res(V_MIX).c_str()) == 0;
    items.frame = shownOf(in.get(K_FRAME));
    items.fetchAddr = shownOf(in.get(K_ADDRESS));
    if (in.has(K_DATA)) items.fetchRadix = radixOf(in.get(K_DATA));
    items.fetchStatus = shownOf(in.get(K_STATUS));
    items.accAddr = shownOf(in.get(K_ADDRESS2));
    if (in.has(K_DATA2)) items.accRadix = radixOf(in.get(K_DATA2));
    items.accStatus = shownOf(in.get(K_STATUS2));
    items.disasm = shownOf(in.get(K_DISASM));
    const std::string pick = in.get(K_PICKUP);
    items.pickUp = strcasecmp(pick.c_str(), res(V_SEARCH).c_str()) == 0 ? 1
                   : strcasecmp(pick.c_str(), res(V_SNAP).c_str()) == 0 ? 2
                   : strcasecmp(pick.c_str(), res(V_BRM1).c_str()) == 0 ? 3
                                                                        : 0;
    in.get(K_FRAMENO);
    envLoadHistory(TRC_HIST_FRAMENO, &s);

    // The condition: the defaults, filled from the keys; the last match kept.
    TrcSearchCond used{};
    // Taken before the reset, which would otherwise lose the last match; only that and the pane
    // are carried into the new condition.
    trcSearchCondGet(pane, &used);
    trcSearchCondReset();
    TrcSearchCond c{};
    trcSearchCondGet(pane, &c);
    c.lastMatch = used.lastMatch;
    c.pane = used.pane;
    const std::string st = in.get(K_SCANSTATUS);
    const struct {
        UINT text;
        uint16_t code;
    } statuses[] = {
        {1641, TRC_ST_FETCH}, {1642, TRC_ST_RW}, {1643, TRC_ST_READ}, {1644, TRC_ST_WRITE}};
    // A text outside this table leaves the status that the reset condition came with.
    for (const auto& e : statuses)
        if (strcasecmp(st.c_str(), res(e.text).c_str()) == 0) c.status = e.code;
    const std::string sz = in.get(K_SIZE);
    if (strcasecmp(sz.c_str(), res(1671).c_str()) == 0)
        c.size = TRC_SZ_NONE;
    else if (strcasecmp(sz.c_str(), res(1672).c_str()) == 0)
        c.size = TRC_SZ_BIT;
    const std::string scan = in.get(K_SCANADDR);
    std::string a, b;
    if (scan.size() >= 2 && scan.front() == '<') {
        // For <1000>-<10FF> the separator is at 5: the start is the 4 characters from 1, the end
        // is what follows from 8 less its ">". A lone <1000> gives a start and an empty end.
        const size_t mid = scan.find(">-<");
        a = scan.substr(1, mid == std::string::npos ? std::string::npos : mid - 1);
        if (mid != std::string::npos) {
            b = scan.substr(mid + 3);
            if (!b.empty() && b.back() == '>') b.pop_back();
        } else if (!a.empty() && a.back() == '>') {
            a.pop_back();
        }
    }
    int bit = -1;
    if (!a.empty() && a.size() < sizeof c.startText && b.size() < sizeof c.endText) {
        std::string base = a;
        const size_t dot = a.rfind('.');
        // Only a single digit 0-7 after the last dot is a bit number: 1000.3 becomes base 1000 and
        // bit 3, while 1000.12 stays whole.
        if (dot != std::string::npos && dot + 2 == a.size() && a[dot + 1] >= '0' &&
            a[dot + 1] <= '7') {
            bit = a[dot + 1] - '0';
            base = a.substr(0, dot);
        }
        putText(c.startText, a);
        putText(c.endText, b);
        c.addrKind = bit >= 0 ? 2 : 1;
        c.start = addrOf(base);
        std::string eb = b;
        // The end's bit number is dropped, as only the start decides which bit is compared. An
        // empty end makes the range a single address.
        if (const size_t d = eb.rfind('.'); d != std::string::npos) eb = eb.substr(0, d);
        c.end = eb.empty() ? c.start : addrOf(eb);
    }
    const std::string amask = in.get(K_MASKADDR);
    if (!amask.empty() && amask.size() < sizeof c.addrMaskText) {
        putText(c.addrMaskText, amask);
        c.addrMaskGiven = 1;
        c.addrMask = hexOf(amask);
    } else {
        c.addrMaskGiven = 0;
        // A set mask bit takes that bit out of the comparison. An address without a mask is
        // therefore compared in full with 0.
        c.addrMask = (!a.empty() || !b.empty()) ? 0 : CAdrValue::GetAddrMask();
    }
    const std::string data = in.get(K_SCANDATA);
    const bool dataFits = !data.empty() && data.size() < sizeof c.dataText;
    if (dataFits) {
        putText(c.dataText, data);
        c.data = hexOf(data);
        c.dataKind = 0;
    } else if (bit < 0) {
        c.data = 0;
    }
    const std::string dmask = in.get(K_MASKDATA);
    if (!dmask.empty() && dmask.size() < sizeof c.dataMaskText) {
        putText(c.dataMaskText, dmask);
        c.dataMask = hexOf(dmask);
    } else {
        // Data without a mask is compared in every bit; with no data the mask excludes all 16
        // bits.
        c.dataMask = dataFits ? 0 : 0xFFFF;
    }
    if (bit >= 0) {
        // As the dialog builds it: bit N alone compared, its value from the data.
        c.dataMask = 0xFFu & ~(1u << bit);
        // For bit 3 the mask is 0xF7 and data 1 becomes 8. Without data the next line masks every
        // bit.
        c.data = dataFits ? (c.data & 1u) << bit : 0xFFFFFFFFu;
        if (!dataFits) c.dataMask = 0xFFFFFFFFu;
    }
    c.wholeRegion =
        uint8_t(prjParseOnOff(in.get(ENVS_SCAN).c_str()) == 1 && in.has(ENVS_SCAN) ? 1 : 0);
    const std::string dir = in.get(ENVS_DIRECTION);
    c.direction = strcasecmp(dir.c_str(), res(ENVS_UP).c_str()) == 0 ? 0 : 1;
    const std::string fs = in.get(K_FINDSTART), fe = in.get(K_FINDEND);
    c.startKind = frameKindOf(fs);
    c.endKind = frameKindOf(fe);
    putText(c.startFrame, fs);
    putText(c.endFrame, fe);
    fdlgRange range;
    int32_t mode = FDLG_RANGE_SPECIFY;
    if (envReadSaveRange(&s, &mode) != 0) mode = FDLG_RANGE_SPECIFY;
    range.mode = mode;
    range.start = in.get(K_SAVESTART).c_str();
    range.end = in.get(K_SAVEEND).c_str();
    fdlgSetKindRange(FDLG_TRACE, &range);

    // The display items, the window, the condition, the switches.
    trcDispItemsWidths(pane, &items);
    trcDispItemsPut(&items);
    HWND frame = trcGetWindow();
    if (frame)
        ctlRestorePlacement(frame, MDI_KIND_TRACE);
    else if (p.showState != 3)
        frame = trcOpenWindowAt(p.rect.right > p.rect.left ? &p.rect : nullptr, p.showState);
    // Passes the condition as raw bytes, so the members from status on must keep their layout: two
    // 16-bit codes, then five 32-bit values.
    dbTrcDllSetSearch(reinterpret_cast<const uint8_t*>(&c.status));
    trcSearchCondPut(pane, &c);
    bool dummy = false;
    // Asked again, because the window may have been opened just above and the earlier handle would
    // still be null.
    const HWND now = tracePane(&dummy);
    if (now) trcPickUpToPane(now, &items);
    // Without a pane the values go into the default data, which trcSaveProject starts from.
    uint8_t* wd = now ? wregGetData(WREG_KIND_TRACE, now) : trcDefaultWndData();
    if (wd) {
        TrcWndData d;
        std::memcpy(&d, wd, sizeof d);
        int v[4] = {0, 0, 0, 0};
        const std::string sync = in.get(K_SYNC);
        // All four numbers or none: a short or damaged text leaves the present synchronisation
        // values.
        if (!sync.empty() &&
            std::sscanf(sync.c_str(), "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) == 4)
            for (int i = 0; i < 4; ++i)
                d.sync[i] = uint16_t(v[i]);
        d.mix = mix ? 8 : 0;
        std::memcpy(wd, &d, sizeof d);
    }
    // A project saved without a trace window closes an open one, and only here, after its data has
    // been written.
    if (p.showState == 3 && frame)
        ::SendMessageA(frame, WM_CLOSE, 0, 0);
    else if (now)
        ::SendMessageA(now, WM_FR_TRACEOFF, 0, 0);
    return in.last;
}
