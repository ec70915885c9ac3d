// Trace memory: traced pass-throughs to the driver's trace reads, searches,
// seeks, rate, clear and external data, and the positioning of the read
// position on a given frame built from seeks.
#include <exdrv.h>

#include "drv.h"
#include "err_codes.h"
#include "log.h"
#include "mvxcore.h"

namespace {

// One seek (mode, origin, count, direct) from *position.
ErrCode seek(uint16_t mode, uint16_t origin, uint32_t count, uint16_t direct, uint32_t* position) {
    ExTrcSeek s{mode, origin, count, direct};
    return BrkTrcSeek(&s, position);
}

// Declared ahead because failBack and pointSet call each other.
ErrCode pointSet(uint32_t current, uint32_t* wanted, bool returning);

// A failed seek after the first probe: back to where the caller was (unless
// this is already the way back), answering the failure.
ErrCode failBack(ErrCode rc, uint32_t current, uint32_t saved, bool returning) {
    // The outcome of the way back is dropped, since the caller needs the first failure. Passing
    // true keeps a failure during the return from starting another one, so the recursion is one
    // level deep. Here saved is a local copy, which pointSet may overwrite.
    if (!returning) pointSet(current, &saved, true);
    return rc;
}

// Probes the first and last frame of the present window, steps from window to window until the
// wanted frame lies between them, then counts forward from the first frame. The driver's read
// position moves with each seek, so current has to follow it for failBack to start from the right
// place.
ErrCode pointSet(uint32_t current, uint32_t* wanted, bool returning) {
    const uint32_t want = *wanted;
    if (want == current) return 0;
    // The direction is fixed once from the starting frame: 1 towards lower frames, 0 towards
    // higher ones. The window loop keeps it throughout.
    const uint16_t d = want < current ? 1 : 0;
    const uint32_t saved = current;
    uint32_t first = current, last = current;
    // A failure here returns directly, without the way back that later failures take.
    if (ErrCode rc = seek(1, 0, 1, 0, &first)) return rc;
    current = first;
    if (current == want) return 0;
    last = current;
    if (ErrCode rc = seek(1, 2, 1, 0, &last)) return failBack(rc, current, saved, returning);
    current = last;
    if (current == want) return 0;
    // Each round moves by one window and reads both of its ends again. For a window of 100 to 199
    // and a wanted frame 250, one step up to 200 to 299 ends the loop.
    while (want < first || want > last) {
        const uint32_t oldFirst = first, oldLast = last;
        if (ErrCode rc = seek(6, 2, 1, d, &last)) return failBack(rc, current, saved, returning);
        current = last;
        if (ErrCode rc = seek(1, 0, 1, 0, &first)) return failBack(rc, current, saved, returning);
        current = first;
        // A window that does not move never reaches the frame.
        if (first == oldFirst && last == oldLast)
            return failBack(kDrvNotTraced, current, saved, returning);
    }
    if (current == want) return 0;
    // If the loop was not entered, current is still the window's last frame and the wanted one
    // lies before it. Going to the first frame keeps the subtraction below from wrapping.
    if (want < current)
        if (ErrCode rc = seek(1, 0, 1, 0, &current)) return failBack(rc, current, saved, returning);
    // The count includes the starting frame: from 100 to 105 it is 6.
    const uint32_t n = want - current + 1;
    uint32_t p = current;
    if (ErrCode rc = seek(1, 1, n, 0, &p)) return failBack(rc, current, saved, returning);
    current = p;
    // The driver's answer is compared with the wanted frame instead of being assumed to match; the
    // seeks below run only when they differ.
    if (p == want) return 0;
    const uint32_t c = 1 - n;
    if (ErrCode rc = seek(1, 1, n, 1, &current)) return failBack(rc, current, saved, returning);
    // The frame this last seek reaches is stored in *wanted together with a success code, so
    // callers should read *wanted again. On the other paths it keeps its value.
    uint32_t end = current;
    if (ErrCode rc = seek(1, 1, n - c, 0, &end)) return failBack(rc, current, saved, returning);
    *wanted = end;
    return 0;
}

} // namespace

// The request is required because its fields are logged before the call. The position pointer goes
// to the driver untested, both addresses as integers.
MVX_API ErrCode BrkTrcRead(ExTrcReq* req, uint32_t* position) {
    KTrace tr(KEntry::Log, "BrkTrcRead", "() ");
    if (!req) return ErrCode(tr.ret(kEvtBadSetting));
    LogPrint("\t*** call ex_trcread():mode=%d,num=%d,direct=%d", req->mode, int(req->num),
             req->direct);
    const ErrCode rc = ErrCode(
        call_ex_trcread(reinterpret_cast<uintptr_t>(req), reinterpret_cast<uintptr_t>(position)));
    LogPrint("\tret=0x%x\n", rc);
    return ErrCode(tr.ret(rc));
}

MVX_API ErrCode BrkTrcSearch(uint16_t selector, ExTrcSearch* search) {
    KTrace tr(KEntry::Log, "BrkTrcSearch", "() ");
    const ErrCode rc = ErrCode(call_ex_trcsearch(selector, search));
    LogPrint("\t ret=0x%x\n", rc);
    return ErrCode(tr.ret(rc));
}

// The parameter hides the helper of the same name inside this function. That helper comes through
// here as well, so each step of a positioning leaves its own trace lines.
MVX_API ErrCode BrkTrcSeek(ExTrcSeek* seek, uint32_t* position) {
    KTrace tr(KEntry::Log, "BrkTrcSeek", "() ");
    if (!seek) return ErrCode(tr.ret(kEvtBadSetting));
    LogPrint("\t*** call ex_trcseek():mode=%d, origin=%d, count=%d, direct=%d", seek->mode,
             seek->origin, int(seek->count), seek->direct);
    const ErrCode rc = ErrCode(
        call_ex_trcseek(reinterpret_cast<uintptr_t>(seek), reinterpret_cast<uintptr_t>(position)));
    LogPrint("\t ret=0x%x\n", rc);
    return ErrCode(tr.ret(rc));
}

// Passing false marks this as the outward trip, which allows failBack to return to current after a
// failed seek.
MVX_API ErrCode BrkTrcPointSet(uint32_t current, uint32_t* wanted) {
    KTrace tr(KEntry::Log, "BrkTrcPointSet", "() ");
    if (!wanted) return ErrCode(tr.ret(kEvtBadSetting));
    return ErrCode(tr.ret(pointSet(current, wanted, false)));
}

MVX_API ErrCode BrkTrcRate(uint16_t selector, uint32_t* rate) {
    // Taken before the call, so the closing log line shows the rate that came in even if the
    // driver changes *rate.
    const unsigned shown = rate ? *rate : 0;
    LogEnter("BrkTrcRate");
    LogPrint("> BrkTrcRate(0x%x, 0x%x) \n", selector, shown);
    LogPrint("\t*** call ex_trcrate()");
    const ErrCode rc = ErrCode(call_ex_trcrate(selector, rate));
    LogPrint("\t ret=0x%x\n", rc);
    LogPrint("0x%x < BrkTrcRate(0x%x, 0x%x)\n", rc, selector, shown);
    return rc;
}

MVX_API ErrCode BrkTrcClear(void) {
    KTrace tr(KEntry::Log, "BrkTrcClear", "() ");
    LogPrint("\t*** call ex_trcclear()");
    const ErrCode rc = ErrCode(call_ex_trcclear());
    LogPrint("\t ret=0x%x\n", rc);
    return ErrCode(tr.ret(rc));
}

MVX_API ErrCode BrkExtRead(uint32_t arg) {
    KTrace tr(KEntry::Log, "BrkExtRead", "() ");
    LogPrint("\t*** call ex_extread() \n");
    const ErrCode rc = ErrCode(call_ex_extread(arg));
    LogPrint("\t ret=0x%x\n", rc);
    return ErrCode(tr.ret(rc));
}
