// The stub list, its kernel entries, detail text and project section.
#include "stb_events.h"

#include "evdlg_frame.h"
#include "evdlg_section.h"
#include "evt_cond.h"
#include "evt_list.h"
#include "evt_utils.h"
#include "node_lock.h"

#include "app/app.h"
#include "app/frame.h"
#include "util/hmem.h"

#include <mvxcore.h>
#include <prjkeys.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// Keeps the stubs: a go-to text and up to STB_LISTS lists of events, where each list in use is a
// kernel entry of its own. Nodes in g_list hold the entry numbers, the set flag and a handle to
// the go-to text, while the events themselves are read back from the kernel. dbStbAdd creates the
// kernel entries and the node through dbStbSet and then enters the stub in the common event list;
// enabling comes after that. Detail text and saving read stubs through dbStbToRecord, and loading
// goes through dbStbAdd.
enum : int { S_STUB = 4400, T_NAME = 4401, T_ELEMENT = 4402, T_GOTO = 4403, T_SET = 4404 };
enum : int { DETAIL_TMPL = 369 };

#pragma pack(push, 1)
// A node of g_list. Its key, the stub's number, is the number of its last kernel entry. The
// entries fill k from the front, and 0 marks an unused place. Set records what the stub is meant
// to be and can be 1 while revalidation keeps its kernel entries disabled.
struct stbNode {
    uint32_t next;
    uint32_t key;
    int32_t set;
    uint16_t k[STB_LISTS];
    uint32_t gotoBlock; // stbGoto in global memory, 0 when none
};
// Addr is the value the text had when last evaluated. dbStbRevalidate compares against it to
// notice that a symbol has moved.
struct stbGoto {
    char text[STB_GOTO_MAX + 1];
    uint32_t addr;
};
#pragma pack(pop)

HLST g_list = 0;
using Lock = NodeLock<stbNode>;

// A node's contents taken under a short lock, so that kernel calls run without holding it. For an
// unknown number all is 0, and loops over k do nothing. The go-to block is copied as a handle
// only; the node still owns it.
struct Copy {
    bool found = false;
    int32_t set = 0;
    uint16_t k[STB_LISTS] = {};
    uint32_t gotoBlock = 0;
};

Copy copyOf(uint16_t number) {
    Copy c;
    Lock n(hlstFind(g_list, number));
    if (!n) return c;
    c.found = true;
    c.set = n->set;
    std::memcpy(c.k, n->k, sizeof c.k);
    c.gotoBlock = n->gotoBlock;
    return c;
}

// False for a stub without a go-to block as well as for one that cannot be locked.
bool readGoto(uint32_t block, stbGoto* out) {
    const void* p = block ? hmemLock(HGLOBAL(block)) : nullptr;
    if (!p) return false;
    std::memcpy(out, p, sizeof *out);
    hmemUnlock(HGLOBAL(block));
    out->text[STB_GOTO_MAX] = 0;
    return true;
}

void writeGotoAddr(uint32_t block, uint32_t addr) {
    if (auto* p = static_cast<stbGoto*>(block ? hmemLock(HGLOBAL(block)) : nullptr)) {
        p->addr = addr;
        hmemUnlock(HGLOBAL(block));
    }
}

// The events of kernel entry NUMBER into OUT (STB_LIST_MAX + 1, ended by 0).
int entryEvents(uint16_t number, uint16_t* out) {
    // OUT is cleared before the call, so a kernel error leaves an empty list and not an undefined
    // one.
    std::memset(out, 0, sizeof(uint16_t) * (STB_LIST_MAX + 1));
    auto r = std::make_unique<BrkRCall>();
    std::memset(r.get(), 0, sizeof *r);
    // The kernel fills this local buffer through r->events. At most STB_LIST_MAX events are passed
    // on, which leaves room for the final 0.
    uint16_t events[256] = {};
    r->rcall_no = number;
    r->events = events;
    const int rc = BrkGetRCall(1, r.get());
    for (int i = 0; rc == 0 && i < STB_LIST_MAX && events[i]; ++i)
        out[i] = events[i];
    return rc;
}

bool among(uint16_t v, const uint16_t* set, int n) {
    for (int i = 0; i < n; ++i)
        if (set[i] == v) return true;
    return false;
}

// SendMessage returns only when the frame has handled the message, so no node lock may be held
// here. Without a main window the message is dropped.
void toMainFrame(UINT msg, WPARAM wp, LPARAM lp) {
    if (HWND main = appMainWnd()) ::SendMessageA(main, msg, wp, lp);
}

uint16_t delOp(uint16_t n) {
    return uint16_t(dbStbDelete(n));
}
uint16_t enableOp(uint16_t n) {
    return uint16_t(dbStbEnable(n));
}
uint16_t disableOp(uint16_t n) {
    return uint16_t(dbStbDisable(n));
}
int usesOp(uint16_t cond, int onlySet) {
    return dbStbFindByEvent(cond, onlySet) != 0;
}
// The low half carries the stub bit when any stub uses COND, the high half when a stub that is set
// uses it.
uint32_t usageOp(uint16_t cond, uint16_t) {
    uint32_t bits = 0;
    if (dbStbFindByEvent(cond, 0)) bits |= EVT_K_STUB;
    if (dbStbFindByEvent(cond, 1)) bits |= uint32_t(EVT_K_STUB) << 16;
    return bits;
}
uint16_t revalidateOp(const uint16_t* conds, int nc, const uint16_t* links, int nl, int check) {
    return uint16_t(dbStbRevalidate(conds, nc, links, nl, check));
}

} // namespace

// The initialisers are positional and must follow the order of evtKindOps.
const evtKindOps kStbKindOps = {delOp,  enableOp, disableOp,   dbStbIsSet,
                                usesOp, usageOp,  revalidateOp};

// Creates one kernel entry for each list that is not empty and ties them together in a node. The
// stub starts disabled. On success rec->number is its key; on failure the entries made so far are
// taken back.
int dbStbSet(stbRecord* rec) {
    auto r = std::make_unique<BrkRCall>();
    std::memset(r.get(), 0, sizeof *r);
    r->kind = BR_M_INS;
    std::snprintf(r->stub.szPointAdr, sizeof r->stub.szPointAdr, "%s", rec->gotoText);
    uint16_t k[STB_LISTS] = {};
    uint16_t last = 0;
    int slot = 0, err = 0;
    for (const auto& list : rec->lists) {
        if (!list[0]) continue;
        uint16_t events[STB_LIST_MAX + 1] = {};
        for (int i = 0; i < STB_LIST_MAX && list[i]; ++i)
            events[i] = list[i];
        // The kernel returns the new number in this same field, so it must be reset before each
        // call.
        r->rcall_no = 0;
        r->events = events;
        if ((err = BrkSetRCall(r.get())) != 0) break;
        // Slots advance only for lists in use: with lists 0 and 2 filled, their entries land in
        // k[0] and k[1].
        k[slot++] = r->rcall_no;
        BrkDisableRCall(r->rcall_no);
        last = r->rcall_no;
    }
    // No entry was made: either the first kernel call failed or all lists were empty.
    if (!last) return err ? err : STB_E_NOCOND;
    HLST h = 0;
    const HGLOBAL block = hmemAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(stbGoto));
    if (!block || hlstGetOrAdd(&g_list, sizeof(stbNode), last, &h) != 0) {
        if (block) hmemFree(block);
        // No node refers to these entries yet, so they have to be deleted here or nothing could
        // reach them later.
        for (uint16_t n : k)
            if (n) BrkDelRCall(n);
        return EVT_E_NOMEMORY;
    }
    if (auto* g = static_cast<stbGoto*>(hmemLock(block))) {
        std::snprintf(g->text, sizeof g->text, "%s", rec->gotoText);
        g->addr = rec->gotoAddr;
        hmemUnlock(block);
    }
    {
        Lock n(h);
        if (n) {
            std::memcpy(n->k, k, sizeof k);
            n->set = 0;
            // If the key was already in the list, its old go-to block is released before the
            // handle is replaced. From here on the node owns the new block.
            if (n->gotoBlock) hmemFree(HGLOBAL(n->gotoBlock));
            n->gotoBlock = uint32_t(block.v);
        }
    }
    rec->number = last;
    // A later list failed after earlier ones succeeded. The node now holds all entries made, so
    // one delete removes them, the block and the node.
    if (err) {
        dbStbDelete(last);
        return err;
    }
    return 0;
}

int dbStbAdd(stbRecord* rec, const char* name) {
    int recheck = 0;
    // The check must run before the number is reset, because it looks up the old validity under
    // rec->number.
    const int invalid = dbStbCheckConds(rec, &recheck);
    rec->number = 0;
    if (const int rc = dbStbSet(rec)) return rc;
    if (const int rc = dbEvtAdd(dbEvtListHead(), name, rec->number, EVT_K_STUB)) {
        // A stub that the event list refuses must not stay in the kernel or in g_list.
        dbStbDelete(rec->number);
        return rc;
    }
    // The mark is set only now, since the stub gets its number and its place in the event list in
    // the steps above.
    if (invalid & EVT_S_INVALID)
        dbEvtSetInvalid(0, rec->number, EVT_K_STUB, EVT_S_INVALID, EVT_NO_ADDR);
    if (recheck) dbEvtCheckValidity(0);
    return 0;
}

int dbStbToRecord(stbRecord* rec) {
    const Copy c = copyOf(rec->number);
    stbGoto g{};
    // A node made by dbStbAddNode has no go-to block and ends here too. It therefore gets no
    // detail text and is not saved.
    if (!c.found || !readGoto(c.gotoBlock, &g)) return STB_E_NOCOND;
    std::snprintf(rec->gotoText, sizeof rec->gotoText, "%s", g.text);
    rec->gotoAddr = g.addr;
    std::memset(rec->lists, 0, sizeof rec->lists);
    int rc = 0, l = 0;
    for (uint16_t n : c.k) {
        if (!n) continue;
        uint16_t events[STB_LIST_MAX + 1];
        const int e = entryEvents(n, events);
        // A kernel error does not stop the copy: that list stays empty, the others are filled, and
        // the error is returned. Callers here give up only on STB_E_NOCOND.
        if (e) rc = e;
        std::memcpy(rec->lists[l++], events, sizeof rec->lists[0]);
    }
    return rc;
}

int dbStbIsSet(uint16_t number) {
    const Copy c = copyOf(number);
    return c.found ? c.set : 0;
}

void dbStbSetFlag(uint16_t number, int flag) {
    {
        // The lock ends with this block, before the frame is told, because the handler may want
        // the same node.
        Lock n(hlstFind(g_list, number));
        if (n) n->set = flag;
    }
    toMainFrame(WM_FR_ADDONNOTIFY, flag ? 6 : 7,
                LPARAM(uint32_t(number) | uint32_t(EVT_K_STUB) << 16));
}

int dbStbEnable(uint16_t number) {
    const Copy c = copyOf(number);
    int refused = 0;
    for (uint16_t n : c.k)
        if (n)
            if (const int rc = BrkEnableRCall(n)) refused = rc;
    // All or nothing.
    if (refused)
        for (uint16_t n : c.k)
            if (n) BrkDisableRCall(n);
    dbStbSetFlag(number, refused ? 0 : 1);
    return refused;
}

int dbStbDisable(uint16_t number) {
    const Copy c = copyOf(number);
    int refused = 0;
    for (uint16_t n : c.k)
        if (n)
            if (const int rc = BrkDisableRCall(n)) refused = rc;
    // Unlike enabling, a refusal is not rolled back: the flag stays as it was, and entries that
    // accepted remain disabled.
    if (!refused) dbStbSetFlag(number, 0);
    return refused;
}

// Works from a copy, since the handles are needed while the node goes away. A kernel refusal is
// reported, but the node is removed regardless. The common event list is left to the caller.
int dbStbDelete(uint16_t number) {
    const Copy c = copyOf(number);
    if (!c.found) return 0;
    int failed = 0;
    if (c.gotoBlock) hmemFree(HGLOBAL(c.gotoBlock));
    for (uint16_t n : c.k)
        if (n)
            if (const int rc = BrkDelRCall(n)) failed = rc;
    hlstRemove(&g_list, number);
    return failed;
}

// Returns the number of the kernel entry that holds EVENT, which is the stub's own number only if
// it is the last entry. Callers in this code just test it for 0.
uint16_t dbStbFindByEvent(uint16_t event, int onlySet) {
    for (HLST h = g_list; h; h = hlstNext(h)) {
        const Copy c = copyOf(uint16_t(hlstGetKey(h)));
        if (onlySet && c.set != 1) continue;
        for (uint16_t n : c.k) {
            if (!n) continue;
            uint16_t events[STB_LIST_MAX + 1];
            entryEvents(n, events);
            if (among(event, events, STB_LIST_MAX)) return n;
        }
    }
    return 0;
}

// CONDS and LINKS are searched for each stub's events, and a match makes the stub invalid. The
// result is 1 only when a go-to text could not be evaluated; invalid events alone leave it 0.
int dbStbRevalidate(const uint16_t* conds, int nc, const uint16_t* links, int nl, int recheck) {
    int result = 0;
    for (HLST h = g_list; h; h = hlstNext(h)) {
        const uint16_t number = uint16_t(hlstGetKey(h));
        const Copy c = copyOf(number);
        bool invalid = false;
        stbGoto g{};
        if (recheck && readGoto(c.gotoBlock, &g)) {
            const uint32_t a = evtParseAddr(g.text);
            if (a == EVT_NO_ADDR) {
                invalid = true;
                result = 1;
            } else if (a != g.addr) {
                // The text still evaluates but to another address, so only the stored value is
                // renewed.
                writeGotoAddr(c.gotoBlock, a);
            }
        }
        for (uint16_t n : c.k) {
            if (!n || invalid) continue;
            uint16_t events[STB_LIST_MAX + 1];
            entryEvents(n, events);
            for (int i = 0; events[i] && !invalid; ++i)
                invalid = among(events[i], conds, nc) || among(events[i], links, nl);
        }
        if (c.set == 1) {
            if (invalid) {
                dbStbDisable(number);
                // Disabling has cleared the flag. It is set again so that the stub still counts as
                // set and can be enabled once it becomes valid.
                dbStbSetFlag(number, 1);
            } else if (dbEvtGetStatus(0, number, EVT_K_STUB) & EVT_S_INVALID) {
                if (dbStbEnable(number) != 0) dbStbSetFlag(number, 0);
            }
        }
        dbEvtSetInvalid(0, number, EVT_K_STUB, invalid ? EVT_S_INVALID : 0, EVT_NO_ADDR);
    }
    return result;
}

int dbStbCheckConds(const stbRecord* rec, int* recheck) {
    if (recheck) *recheck = 0;
    int result = evtParseAddr(rec->gotoText) == EVT_NO_ADDR ? EVT_S_INVALID : 0;
    const bool was = dbEvtGetStatus(0, rec->number, EVT_K_STUB) & EVT_S_INVALID;
    // A go-to text whose validity differs from the recorded status also calls for a recheck.
    // RECHECK may be null.
    if (recheck && bool(result) != was) *recheck = 1;
    for (const auto& list : rec->lists) {
        if (!list[0]) break;
        for (int i = 0; i < STB_LIST_MAX && list[i]; ++i) {
            int again = 0;
            if (dbEvtCheckCond(list[i], &again) & EVT_S_INVALID) result = EVT_S_INVALID;
            if (again && recheck) *recheck = 1;
        }
    }
    return result;
}

int dbStbFormatDetail(uint16_t number, char* out) {
    out[0] = 0;
    auto rec = std::make_unique<stbRecord>();
    rec->number = number;
    if (dbStbToRecord(rec.get()) == STB_E_NOCOND) return -1;
    // One place longer than the list and zeroed, so the names end properly even when the list is
    // full.
    uint16_t first[STB_LIST_MAX + 1] = {};
    std::memcpy(first, rec->lists[0], sizeof rec->lists[0]);
    char names[STB_LIST_MAX * (EVT_NAME_MAX + 1) + 1] = "";
    evdlgJoinNames(first, names);
    char fmt[32] = "";
    resLoadString(DETAIL_TMPL, fmt, sizeof fmt);
    // The format must take two strings, names first and go-to text second. OUT must hold 4096
    // characters.
    std::snprintf(out, 4096, fmt[0] ? fmt : "[SU]%s [A]%s", names, rec->gotoText);
    return 0;
}

HLST* dbStbGetListHead() {
    return &g_list;
}

// Registers kernel entries that already exist; the kernel is not called. The numbers are taken up
// to the first 0, and the last one becomes the key, as in dbStbSet: {5, 6, 0} gives stub 6.
int dbStbAddNode(stbAddonRec* rec) {
    uint16_t k[STB_LISTS] = {};
    int n = 0;
    for (; n < STB_LISTS && rec->k[n]; ++n)
        k[n] = rec->k[n];
    if (!n) return -1;
    HLST h = 0;
    if (hlstGetOrAdd(&g_list, sizeof(stbNode), k[n - 1], &h) != 0) return EVT_E_NOMEMORY;
    Lock node(h);
    if (!node) return EVT_E_NOMEMORY;
    std::memcpy(node->k, k, sizeof k);
    node->set = 0;
    node->gotoBlock = 0;
    rec->number = k[n - 1];
    return 0;
}

int dbStbGetRecord(stbAddonRec* rec) {
    const Copy c = copyOf(rec->number);
    if (!c.found) return -1;
    std::memcpy(rec->k, c.k, sizeof rec->k);
    rec->set = uint16_t(c.set);
    return 0;
}

// Drops the node and its go-to text but leaves the kernel entries in place, unlike dbStbDelete.
void dbStbRemoveNode(uint16_t number) {
    const Copy c = copyOf(number);
    if (!c.found) return;
    if (c.gotoBlock) hmemFree(HGLOBAL(c.gotoBlock));
    hlstRemove(&g_list, number);
}

// Changes the flag without telling the main frame, which dbStbSetFlag does.
int dbStbSetNodeFlag(uint16_t number, int flag) {
    Lock n(hlstFind(g_list, number));
    if (!n) return -1;
    n->set = flag;
    return 0;
}

// The go-to blocks are allocations of their own, reached only through the nodes, so they go first.
// Kernel entries are not touched.
void dbStbFreeAll() {
    for (HLST h = g_list; h; h = hlstNext(h)) {
        Lock n(h);
        if (n && n->gotoBlock) hmemFree(HGLOBAL(n->gotoBlock));
    }
    hlstFreeAll(&g_list);
}

// ---- "Stub" section ----

int dbStbSaveProject(prjKeyCtx* ctx) {
    char section[64] = "";
    resLoadString(S_STUB, section, sizeof section);
    // Deletes the old section, so no keys remain from stubs that are gone.
    WritePrivateProfileStringA(section, nullptr, nullptr, ctx->path);
    int rc = evdlgWritePlacement(ctx, S_STUB, STB_PLACEMENT, CStubDlg::GetOpenHwnd());
    uint16_t last = 0;
    int pane = 0, detail = 0, sort = 0;
    CStubDlg::GetSettings(&last, &pane, &detail, &sort);
    if (!rc) rc = evdlgSaveKeys(ctx, EVT_K_STUB, last, pane, detail, sort);
    auto rec = std::make_unique<stbRecord>();
    int n = 0;
    for (HLST node = dbEvtList(); node && !rc; node = dbEvtNext(node)) {
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(node, &number, &kind);
        if (kind != EVT_K_STUB) continue;
        *rec = stbRecord{};
        rec->number = number;
        // A skipped stub does not advance N, so the written indexes stay consecutive and match the
        // count.
        if (dbStbToRecord(rec.get()) == STB_E_NOCOND) continue;
        char name[EVT_NAME_MAX + 1] = "";
        dbEvtGetName(node, name);
        uint16_t first[STB_LIST_MAX + 1] = {};
        // Only the first list is written, and loading fills only that one.
        std::memcpy(first, rec->lists[0], sizeof rec->lists[0]);
        char elements[STB_LIST_MAX * (EVT_NAME_MAX + 1) + 1] = "";
        dbEvtJoinNamesBlank(elements, first);
        rc = prjWriteIndexed(ctx, n, T_NAME, name);
        if (!rc) rc = prjWriteIndexed(ctx, n, T_ELEMENT, elements);
        if (!rc) rc = prjWriteIndexed(ctx, n, T_GOTO, rec->gotoText);
        if (!rc) rc = prjWriteOnOffIdx(ctx, n, T_SET, dbStbIsSet(number));
        ++n;
    }
    if (!rc) rc = prjWriteCount(ctx, n);
    prjEndSection(ctx);
    return rc;
}

int dbStbLoadProject(prjKeyCtx* ctx) {
    bool shown = false;
    if (const int rc = evdlgReadPlacement(ctx, S_STUB, STB_PLACEMENT, &shown)) return rc;
    int count = 0;
    prjReadCount(ctx, &count);
    auto rec = std::make_unique<stbRecord>();
    for (int i = 0; i < count; ++i) {
        char name[PRJ_TEXT_MAX] = "", elements[PRJ_TEXT_MAX] = "", text[PRJ_TEXT_MAX] = "",
             set[PRJ_TEXT_MAX] = "";
        prjReadIndexed(ctx, i, T_NAME, name);
        name[EVT_NAME_MAX] = 0;
        *rec = stbRecord{};
        prjReadIndexed(ctx, i, T_ELEMENT, elements);
        uint16_t numbers[21] = {};
        dbEvtParseNames(elements, numbers);
        std::memcpy(rec->lists[0], numbers, sizeof rec->lists[0]);
        prjReadIndexed(ctx, i, T_GOTO, text);
        // Only the text before the first comma is used as the go-to address.
        if (char* comma = std::strchr(text, ',')) *comma = 0;
        // A go-to text that does not fit the field leaves the stub out.
        if (std::strlen(text) > STB_GOTO_MAX) continue;
        std::snprintf(rec->gotoText, sizeof rec->gotoText, "%s", text);
        const uint32_t a = evtParseAddr(text);
        // A text that cannot be evaluated does not keep the stub out. It is stored with address 0,
        // and dbStbAdd marks it invalid.
        rec->gotoAddr = a == EVT_NO_ADDR ? 0 : a;
        prjReadIndexed(ctx, i, T_SET, set);
        // A failure ends the load at once: stubs already added stay, but the dialog and its
        // settings are left as they were.
        if (const int rc = dbStbAdd(rec.get(), name)) return rc;
        if (std::strcmp(set, "OFF") != 0) dbStbEnable(rec->number);
    }
    // Runs after the loop, so a dialog opened here finds the loaded stubs; the settings follow
    // once it is up.
    evdlgShowAfterLoad(shown, CStubDlg::GetOpenHwnd(), STB_PLACEMENT, CStubDlg::Open);
    uint16_t last = 0;
    int pane = 0, detail = 0, sort = 0;
    evdlgLoadKeys(ctx, &last, &pane, &detail, &sort);
    CStubDlg::ApplySettings(last, pane, detail, sort);
    return 0;
}
