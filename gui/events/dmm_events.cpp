// The DMM list, its kernel calls and the entry texts.
#include "dmm_events.h"

#include "evt_cond.h"
#include "evt_list.h"
#include "evt_utils.h"
#include "node_lock.h"

#include "app/addon.h"
#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "session/adrtext.h"

#include <mvxerr.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Keeps a list of DMM events, each node holding an enabled flag and the kernel DMM numbers behind
// the event, while conditions and write entries stay in the kernel and are read back through
// readKernel when needed. Creation sets the kernel DMM first, then a node under the number the
// kernel gave, then the named event. Enable, disable and delete all run through dbDmmApply. The
// rest turns one entry into list text, "0x400<main>,0x12,B" for memory or "name,0x12" for an SFR,
// and parses such text back into a dmmEntry.
HLST g_dmms = 0;

using DmmLock = NodeLock<dmmNode>;

// The add-ons' notices of a deleted kernel DMM.
enum : unsigned { DMM_ADDON_DELADDR = 1380, DMM_ADDON_DELNO = 1381 };
// Where the add-on record keeps its fields.
enum { ADDON_NUMBER = 2, ADDON_ENABLED = 4, ADDON_KERNEL = 15 };

// A copy of a node.
struct DmmCopy {
    // Tells an unknown number from a node whose flag and kernel numbers are all zero.
    bool found = false;
    uint32_t enabled = 0;
    uint16_t kdmm[DMM_COND_MAX + 1] = {};
};

// Returns a snapshot by value, so callers can make kernel calls or change the same node without
// holding a DmmLock of their own. A later change to the node does not show in the copy.
DmmCopy copyOf(uint16_t number) {
    DmmCopy c;
    DmmLock n(hlstFind(g_dmms, number));
    if (!n) return c;
    c.found = true;
    c.enabled = n->enabled;
    memcpy(c.kdmm, n->kdmm, sizeof c.kdmm);
    return c;
}

void setEnabled(uint16_t number, uint32_t enabled) {
    if (DmmLock n(hlstFind(g_dmms, number)); n) n->enabled = enabled;
}

// Kernel DMM NUMBER read: its conditions (at most 20 kept) and the kernel's
// entries.
bool readKernel(uint16_t number, uint16_t* conds21, uint16_t* count, dmmEntry** entries) {
    // Zero marks an empty kdmm slot, so it fails here without a kernel call. On either failure the
    // output arguments are left as they were.
    if (!number) return false;
    // The kernel copies the whole list; room for any list a caller set.
    std::vector<uint16_t> list(1024, 0);
    BrkDmm d{};
    d.dmm_no = number;
    d.events = list.data();
    if (BrkGetDmm(1, &d) != 0) return false;
    if (conds21) {
        int i = 0;
        // Index 20 is always among the zeroed ones, so conds21 needs room for 21 numbers and is
        // zero-terminated even when 20 conditions are kept.
        for (; i < DMM_COND_MAX && list[size_t(i)]; ++i)
            conds21[i] = list[size_t(i)];
        for (; i <= DMM_COND_MAX; ++i)
            conds21[i] = 0;
    }
    if (count) *count = d.data_cnt;
    // Hands on the kernel's own pointer, not a copy; only the condition list lives in the local
    // buffer, which ends with this call.
    if (entries) *entries = d.items;
    return true;
}

// The list ends at its first zero, so a cond of 0 never matches.
bool listHolds(const uint16_t* list, uint16_t cond) {
    for (int i = 0; i < DMM_COND_MAX && list[i]; ++i)
        if (list[i] == cond) return true;
    return false;
}

bool kernelUses(uint16_t kernelNo, const uint16_t* conds, int n) {
    uint16_t list[DMM_COND_MAX + 1];
    // A kernel DMM that can't be read counts as using none of the conditions.
    if (!readKernel(kernelNo, list, nullptr, nullptr)) return false;
    for (int i = 0; i < n; ++i)
        if (listHolds(list, conds[i])) return true;
    return false;
}

// The notice of deleting kernel DMM K: 1380 with the start address of an
// execution condition first in its list, else 1381 with K.
void deleteNotice(uint16_t k, unsigned* msg, uint32_t* value) {
    *msg = DMM_ADDON_DELNO;
    *value = k;
    uint16_t list[DMM_COND_MAX + 1];
    // The answer with K is already in place, so each early return leaves a complete notice. A
    // first number with bit 0x8000 set is not looked up as an execution condition.
    if (!readKernel(k, list, nullptr, nullptr) || !list[0] || (list[0] & 0x8000)) return;
    evtCond* c = new (std::nothrow) evtCond;
    if (!c) return;
    memset(c, 0, sizeof *c);
    c->event_no = list[0];
    if (BrkGetEvent(1, c) == 0 && c->BusSts == 0) {
        char text[sizeof c->StartAdr.szPointAdr + 600];
        evtCondPosText(c, 0, text);
        *msg = DMM_ADDON_DELADDR;
        *value = evtParseAddr(text);
    }
    delete c;
}

// An enable or disable while the target runs stops the tracer around the
// kernel call, and starts it again only when it was running before.
template <class F> int withTracerHeld(F call) {
    // With neither of the two low state bits set, the call goes straight through and the tracer is
    // left alone.
    if (!(runGetStateBits() & 3)) return call();
    // The trace flag is inverted: 0 means the tracer runs, 1 that it is stopped. It must be read
    // before ExcTrc(1), because the flag is set to 1 right after.
    const bool wasOn = guiGetTraceOn() == 0;
    bool stopped = false;
    if (ExcTrc(1) == 0) {
        guiSetTraceOn(1);
        stopped = wasOn;
    }
    // The call is made even when the tracer could not be stopped; in that case stopped stays false
    // and no restart is tried. The call's own result is what the caller gets.
    const int rc = call();
    if (stopped && ExcTrc(0) == 0) guiSetTraceOn(0);
    return rc;
}

bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Text beyond DMM_TEXT_MAX characters is cut, and the stored text is always terminated.
void setText(dmmEntry* e, const std::string& text) {
    snprintf(e->point.szPointAdr, DMM_TEXT_MAX + 1, "%s", text.c_str());
}

// Appends PIECE to OUT when the text stays within 4095 characters.
bool addPiece(std::string& out, const char* piece) {
    // A piece is added whole or not at all. The limit of 4095 leaves one byte for the terminator
    // in the 4096-byte output of dbDmmFormatDetail.
    if (out.size() + strlen(piece) > 4095) return false;
    out += piece;
    return true;
}

int isEnabledOp(uint16_t number) {
    return dbDmmIsEnabled(number);
}
uint16_t delOp(uint16_t number) {
    return uint16_t(dbDmmDelete(number));
}
uint16_t enableOp(uint16_t number) {
    return uint16_t(dbDmmEnable(number));
}
uint16_t disableOp(uint16_t number) {
    return uint16_t(dbDmmDisable(number));
}
int usesOp(uint16_t cond, int enabledOnly) {
    uint32_t enabled = 0;
    return dbDmmFindByCond(cond, &enabled, enabledOnly) != 0;
}
// The low word tells that some DMM uses the condition, the high word that an enabled one does. The
// second search is needed because the first stops at the first user, which may be disabled while a
// later one is enabled.
uint32_t usageOp(uint16_t cond, uint16_t) {
    uint32_t enabled = 0;
    if (!dbDmmFindByCond(cond, &enabled, 0)) return 0;
    uint32_t bits = EVT_K_DMM;
    if (dbDmmFindByCond(cond, &enabled, 1)) bits |= uint32_t(EVT_K_DMM) << 16;
    return bits;
}
uint16_t revalidateOp(const uint16_t* conds, int nc, const uint16_t*, int, int) {
    return uint16_t(dbDmmRevalidate(conds, nc));
}

} // namespace

// Filled by position, so the order here must follow the members of evtKindOps. The wrappers adapt
// the dbDmm calls to the table's argument and return types.
const evtKindOps kDmmKindOps = {delOp,  enableOp, disableOp,   isEnabledOp,
                                usesOp, usageOp,  revalidateOp};

HLST* dbDmmGetListHead() {
    return &g_dmms;
}

void dbDmmFreeAll() {
    hlstFreeAll(&g_dmms);
}

// Checks the first condition list only, up to its first zero. The result is EVT_S_INVALID if at
// least one condition is invalid, else 0; *revalidate asks the caller for a validity pass over the
// events afterwards.
int dbDmmCheckConds(const dmmRec* rec, int* revalidate) {
    if (revalidate) *revalidate = 0;
    int result = 0;
    for (int i = 0; i < DMM_COND_MAX && rec->conds[0][i]; ++i) {
        int again = 0;
        const uint8_t s = dbEvtCheckCond(rec->conds[0][i], &again);
        if (again && revalidate) *revalidate = 1;
        if (s & EVT_S_INVALID) result = EVT_S_INVALID;
    }
    return result;
}

int dbDmmKernelSet(dmmRec* rec) {
    // On entry rec->number is the list index to start from, not a DMM number; on success it is
    // overwritten with the kernel's number. That is why dbDmmCreate zeroes it first. With lists 0
    // and 1 empty and list 2 filled, the search stops at 2 and the number lands in kdmm[2].
    int list = rec->number;
    while (list < DMM_LISTS && rec->conds[list][0] == 0)
        ++list;
    if (list >= DMM_LISTS) return DMM_E_MISSING;
    uint16_t conds[DMM_COND_MAX + 1];
    memcpy(conds, rec->conds[list], sizeof conds);
    conds[DMM_COND_MAX] = 0;
    BrkDmm d{};
    d.dmm_no = 0;
    d.events = conds;
    d.data_cnt = rec->count;
    d.items = rec->entries;
    // The kernel fills in d.dmm_no, which was passed as 0. That number becomes the node's key as
    // well as the event's number.
    if (const int rc = int(BrkSetDmm(&d))) return rc;
    HLST h = 0;
    if (hlstGetOrAdd(&g_dmms, sizeof(dmmNode), d.dmm_no, &h) != 0 || !h) {
        // Nothing keeps the kernel's DMM: it goes again.
        BrkDelDmm(d.dmm_no);
        return EVT_E_NOMEMORY;
    }
    {
        DmmLock n(h);
        if (!n) {
            // The node was just added but can't be filled, so both it and the kernel DMM are taken
            // back; otherwise one would stay without the other.
            hlstRemove(&g_dmms, d.dmm_no);
            BrkDelDmm(d.dmm_no);
            return EVT_E_NOMEMORY;
        }
        memset(n->kdmm, 0, sizeof n->kdmm);
        n->kdmm[list] = d.dmm_no;
        // A new DMM starts out disabled; enabling it is a separate call to dbDmmEnable.
        n->enabled = 0;
    }
    rec->number = d.dmm_no;
    return 0;
}

int dbDmmCreate(dmmRec* rec, const char* name) {
    int again = 0;
    // The conditions are checked before anything is created, but the invalid mark can only be set
    // once dbEvtAdd has made the event. Invalid conditions therefore don't stop the creation.
    const int invalid = dbDmmCheckConds(rec, &again);
    rec->number = 0;
    int rc = dbDmmKernelSet(rec);
    if (rc == 0) {
        rc = dbEvtAdd(dbEvtListHead(), name, rec->number, EVT_K_DMM);
        // Without its name entry the DMM must not stay, so it is deleted again by number and kind,
        // and the error of dbEvtAdd is returned.
        if (rc != 0)
            dbEvtDelete(rec->number, EVT_K_DMM, 0);
        else if (invalid & EVT_S_INVALID)
            dbEvtSetInvalid(0, rec->number, EVT_K_DMM, EVT_S_INVALID, EVT_NO_ADDR);
    }
    if (again) dbEvtCheckValidity(0);
    return rc;
}

// rec->number must be set by the caller. An unknown number also returns 0 and leaves the record
// untouched, so callers should pass one that is already zeroed, as dbDmmFormatDetail does.
int dbDmmLoadRecord(dmmRec* rec) {
    const DmmCopy c = copyOf(rec->number);
    if (!c.found) return 0;
    for (int i = 0; i < DMM_LISTS; ++i)
        dbDmmGetConds(c.kdmm[i], rec->conds[i]);
    rec->count = 0;
    rec->entries = nullptr;
    // Count and entries come from the first kernel DMM that can be read. rec->entries then points
    // to the kernel's entries, so the record does not own them.
    for (int i = 0; i < DMM_LISTS; ++i)
        if (c.kdmm[i] && readKernel(c.kdmm[i], nullptr, &rec->count, &rec->entries)) break;
    return 0;
}

void dbDmmGetConds(uint16_t kernelNo, uint16_t* out21) {
    if (!readKernel(kernelNo, out21, nullptr, nullptr))
        for (int i = 0; i <= DMM_COND_MAX; ++i)
            out21[i] = 0;
}

int dbDmmApply(uint16_t number, int op) {
    // Works on a copy, since setEnabled locks the same node during the loop. An unknown number is
    // no error and sends no notice.
    const DmmCopy c = copyOf(number);
    if (!c.found) return 0;
    int rc = 0;
    for (int i = 0; i < DMM_COND_MAX; ++i) {
        const uint16_t k = c.kdmm[i];
        if (!k) continue;
        if (op == DMM_OP_DELETE) {
            unsigned msg = 0;
            uint32_t value = 0;
            // The notice must be worked out before BrkDelDmm, because it reads the conditions of
            // the DMM about to go. It is broadcast only after the delete succeeded.
            deleteNotice(k, &msg, &value);
            rc = BrkDelDmm(k);
            if (rc == 0) addonBroadcast(msg, value, 0);
        } else if (op == DMM_OP_ENABLE) {
            rc = withTracerHeld([k] { return int(BrkEnableDmm(k)); });
            if (rc != 0) {
                setEnabled(number, 0);
                // Enabling is all or nothing: if the third kernel DMM refuses, the first two are
                // disabled again and the flag is cleared. Results of this undo are dropped, so the
                // caller sees the error that caused it.
                for (int j = 0; j < i; ++j)
                    if (c.kdmm[j])
                        withTracerHeld([&c, j] { return int(BrkDisableDmm(c.kdmm[j])); });
                break;
            }
        } else if (op == DMM_OP_DISABLE) {
            rc = withTracerHeld([k] { return int(BrkDisableDmm(k)); });
        }
    }
    if (rc == 0 && op == DMM_OP_ENABLE) setEnabled(number, 1);
    if (rc == 0 && op == DMM_OP_DISABLE) setEnabled(number, 0);
    if (op != DMM_OP_DELETE)
        if (HWND main = appMainWnd())
            ::SendMessageA(main, WM_FR_ADDONNOTIFY, op == DMM_OP_ENABLE ? 6 : 7,
                           LPARAM(uint32_t(number) | uint32_t(EVT_K_DMM) << 16));
    return rc;
}

int dbDmmEnable(uint16_t number) {
    return dbDmmApply(number, DMM_OP_ENABLE);
}
int dbDmmDisable(uint16_t number) {
    return dbDmmApply(number, DMM_OP_DISABLE);
}
int dbDmmDelete(uint16_t number) {
    const int rc = dbDmmApply(number, DMM_OP_DELETE);
    // The node goes only once the kernel delete reported success, so after a failure the DMM is
    // still listed and can be deleted again.
    if (rc == 0) hlstRemove(&g_dmms, number);
    return rc;
}

// Reports the stored flag, not the kernel's state. The two differ while dbDmmRevalidate holds a
// DMM disabled over an invalid condition.
int dbDmmIsEnabled(uint16_t number) {
    DmmLock n(hlstFind(g_dmms, number));
    return n ? int(n->enabled) : 0;
}

int dbDmmGetNode(HLST node, uint16_t number, dmmNode* out) {
    // A node handle takes precedence; number is used only when the handle is 0. Returns 1 with a
    // copy in *out, or 0 with *out unchanged.
    if (!node) node = hlstFind(g_dmms, number);
    DmmLock n(node);
    if (!n) return 0;
    memcpy(out, n.operator->(), sizeof *out);
    return 1;
}

// Returns the kernel number of the first match, not the list key, or 0 when none uses the
// condition. *enabled is written only on a match.
uint16_t dbDmmFindByCond(uint16_t cond, uint32_t* enabled, int enabledOnly) {
    for (HLST h = g_dmms; h; h = hlstNext(h)) {
        const DmmCopy c = copyOf(uint16_t(hlstGetKey(h)));
        if (enabledOnly && !c.enabled) continue;
        for (int i = 0; i < 4; ++i)
            if (c.kdmm[i] && kernelUses(c.kdmm[i], &cond, 1)) {
                if (enabled) *enabled = c.enabled;
                return c.kdmm[i];
            }
    }
    return 0;
}

// A DMM using one of the given conditions is marked invalid, the others are marked valid.
// Disabling and enabling change only flags and kernel state, never the list, so walking it
// meanwhile is fine.
int dbDmmRevalidate(const uint16_t* conds, int count) {
    for (HLST h = g_dmms; h; h = hlstNext(h)) {
        const uint16_t number = uint16_t(hlstGetKey(h));
        const DmmCopy c = copyOf(number);
        bool hit = false;
        for (int i = 0; i < DMM_COND_MAX && !hit; ++i)
            hit = c.kdmm[i] && kernelUses(c.kdmm[i], conds, count);
        if (c.enabled == 1) {
            if (hit) {
                dbDmmDisable(number);
                // dbDmmDisable has cleared the flag; setting it back to 1 records that the DMM is
                // wanted. A later pass without a hit finds enabled 1 and the event still marked
                // invalid, and enables it in the kernel again.
                setEnabled(number, 1);
            } else if (dbEvtGetStatus(0, number, EVT_K_DMM) & EVT_S_INVALID) {
                if (dbDmmEnable(number) != 0) setEnabled(number, 0);
            }
        }
        // This has to come last: the branch above reads the old invalid mark to learn whether the
        // DMM had been held back.
        dbEvtSetInvalid(0, number, EVT_K_DMM, hit ? EVT_S_INVALID : 0, EVT_NO_ADDR);
    }
    return 0;
}

// out must hold 4096 bytes. Number 0 gives -1 and an empty text.
int dbDmmFormatDetail(uint16_t number, char* out) {
    out[0] = 0;
    if (!number) return -1;
    dmmRec rec{};
    rec.number = number;
    dbDmmLoadRecord(&rec);
    char tmpl[128] = "";
    resLoadString(370, tmpl, sizeof tmpl);
    char item[6][32] = {};
    // The template's six parts each serve as a format for one string: part 0 takes the condition
    // names, 1 to 3 a memory write's address, data and size, 4 and 5 an SFR write's name and data.
    for (int i = 0; i < 6; ++i)
        utlGetListItem(i, tmpl, item[i], sizeof item[i] - 1);
    char names[DMM_COND_MAX * (9 + 1) + 1] = "";
    evdlgJoinNames(rec.conds[0], names);
    std::string text;
    char piece[DMM_TEXT_MAX + 64];
    snprintf(piece, sizeof piece, item[0], names);
    if (!addPiece(text, piece)) text.clear();
    for (uint16_t i = 0; i < rec.count && rec.entries; ++i) {
        const dmmEntry& e = rec.entries[i];
        char name[32] = "", data[16] = "";
        int bits = 8;
        snprintf(data, sizeof data, "0x%x", unsigned(e.data));
        bool fits = true;
        if (dbDmmSfrName(e.address, e.size, name, &bits)) {
            snprintf(piece, sizeof piece, item[4], e.point.szPointAdr);
            fits = addPiece(text, piece);
            snprintf(piece, sizeof piece, item[5], data);
            fits = fits && addPiece(text, piece);
        } else {
            char size[16] = "";
            if (e.size <= 1) resGetListItem(e.size == 0 ? 5300 : 5301, size, sizeof size - 1, 0);
            snprintf(piece, sizeof piece, item[1], e.point.szPointAdr);
            fits = addPiece(text, piece);
            snprintf(piece, sizeof piece, item[2], data);
            fits = fits && addPiece(text, piece);
            snprintf(piece, sizeof piece, item[3], size);
            fits = fits && addPiece(text, piece);
        }
        // Stops at the first entry that does not fit. Pieces of that entry already added stay, so
        // a full text may end within an entry.
        if (!fits) break;
    }
    snprintf(out, 4096, "%s", text.c_str());
    return 0;
}

int dbDmmGetRecord(uint8_t* r) {
    uint16_t number = 0;
    memcpy(&number, r + ADDON_NUMBER, 2);
    const DmmCopy c = copyOf(number);
    if (!c.found) return 0;
    for (int i = 0; i < DMM_COND_MAX; ++i) {
        // The kernel numbers start at the odd offset 15, so they are copied bytewise rather than
        // through a uint16_t pointer; the third one sits at 19. The closing zero is copied too,
        // before the loop ends.
        memcpy(r + ADDON_KERNEL + 2 * i, &c.kdmm[i], 2);
        if (!c.kdmm[i]) break;
    }
    const uint16_t enabled = uint16_t(c.enabled);
    memcpy(r + ADDON_ENABLED, &enabled, 2);
    return 0;
}

int dbDmmAddNode(const uint8_t* r) {
    uint16_t number = 0;
    memcpy(&number, r + ADDON_NUMBER, 2);
    HLST h = 0;
    if (hlstGetOrAdd(&g_dmms, sizeof(dmmNode), number, &h) != 0) return EVT_E_NOMEMORY;
    DmmLock n(h);
    if (!n) return EVT_E_NOMEMORY;
    // The node may have existed before, so its old kernel numbers are cleared first; a shorter new
    // list would otherwise keep old ones at its end.
    memset(n->kdmm, 0, sizeof n->kdmm);
    for (int i = 0; i < DMM_COND_MAX; ++i) {
        uint16_t k = 0;
        memcpy(&k, r + ADDON_KERNEL + 2 * i, 2);
        if (!k) break;
        n->kdmm[i] = k;
    }
    n->enabled = 0;
    return 0;
}

// Changes the flag alone, with no kernel call and no notice; dbDmmEnable and dbDmmDisable do the
// real switching.
int dbDmmSetNodeEnabled(uint16_t number, uint32_t enabled) {
    DmmLock n(hlstFind(g_dmms, number));
    if (!n) return -1;
    n->enabled = enabled;
    return 0;
}

// ---- Entry texts ----

int dbDmmSfrName(uint32_t address, uint32_t size, char* name, int* bits) {
    char found[32] = "";
    if (SfrGetSym(address & 0xFFFF, 0, uint16_t(size == 1 ? 8 : 4), found) == 0 && found[0]) {
        if (name) snprintf(name, 17, "%s", found);
        if (bits) *bits = size == 1 ? 16 : 8;
        return 1;
    }
    if (name) name[0] = 0;
    if (bits) *bits = 8;
    return 0;
}

const char* dmmSizeName(int bits, int longName) {
    if (bits == 16) return longName ? "Word" : "W";
    return longName ? "Byte" : "B";
}

uint32_t dmmSizeFromName(const char* text) {
    const std::string t = trimmed(text ? text : "");
    if (strcasecmp(t.c_str(), "Byte") == 0 || strcasecmp(t.c_str(), "B") == 0) return 0;
    if (strcasecmp(t.c_str(), "Word") == 0 || strcasecmp(t.c_str(), "W") == 0) return 1;
    // Marks an unknown size name. dmmParseMemItem stores it in e->size without reporting an error,
    // so its callers have to check the size themselves.
    return 0xFFFF;
}

void dmmFormatAddrText(const char* text, char* out, int size) {
    out[0] = 0;
    if (!text || !text[0]) return;
    char number[DMM_TEXT_MAX + 1];
    snprintf(number, sizeof number, "%s", text);
    uint32_t v = 0;
    // A plain number is shown alone, as "0x400". An expression such as main is shown with its
    // value, "0x400<main>", so that dmmParseMemItem can recover the expression from the brackets.
    if (utlParseNumber(number, &v, 16)) {
        snprintf(out, size_t(size), "0x%x", unsigned(v));
        return;
    }
    std::vector<char> expr(DMM_TEXT_MAX + ADR_TEXTMAX + 2, 0);
    snprintf(expr.data(), expr.size(), "%s", text);
    if (strlen(text) <= ADR_TEXTMAX && adrParseExpr(expr.data(), &v, 0) >= 0)
        snprintf(out, size_t(size), "0x%x<%s>", unsigned(v), text);
    else
        snprintf(out, size_t(size), "Expression cannot be evaluated<%s>", text);
}

void dmmFormatMemItem(const dmmEntry& e, char* out, int size) {
    std::vector<char> addr(DMM_TEXT_MAX + 64, 0);
    dmmFormatAddrText(e.point.szPointAdr, addr.data(), int(addr.size()));
    snprintf(out, size_t(size), "%s,0x%x,%s", addr.data(), unsigned(e.data),
             dmmSizeName(e.size == 1 ? 16 : 8, 0));
}

void dmmFormatSfrItem(const dmmEntry& e, char* out, int size) {
    char name[32] = "";
    dbDmmSfrName(e.address, e.size, name, nullptr);
    snprintf(out, size_t(size), "%s,0x%x", name, unsigned(e.data));
}

// Blank text gives DMM_E_BADDATA, text that is too long or can't be evaluated DMM_E_BADEXPR;
// *value is written only on success. The stored value is the text read as hex, so 10 is stored as
// 16.
int dmmParseData(const char* text, uint32_t* value) {
    const std::string t = trimmed(text ? text : "");
    if (t.empty()) return DMM_E_BADDATA;
    char buf[ADR_TEXTMAX + 1];
    snprintf(buf, sizeof buf, "%s", t.c_str());
    uint32_t v = 0;
    if (t.size() > ADR_TEXTMAX || adrParseExpr(buf, &v, 0) < 0) return DMM_E_BADEXPR;
    *value = uint32_t(strtoul(t.c_str(), nullptr, 16));
    return 0;
}

int dmmParseMemItem(const char* item, dmmEntry* e) {
    const std::string s = item ? item : "";
    size_t at = 0;
    std::string text;
    // Takes "0x400<main>,0x12,B" apart: the digits end at index 5, the bracket makes main the
    // address text, the data is 0x12 and B gives size 0. Without brackets the digits themselves
    // become the text, with 0x put back.
    if (!s.empty() && s[0] == '0') {
        at = s.size() > 1 && (s[1] == 'x' || s[1] == 'X') ? 2 : 0;
        const size_t from = at;
        while (at < s.size() && isHex(s[at]))
            ++at;
        text = s.substr(from, at - from);
        // A number's expression follows it in brackets.
        if (at < s.size() && s[at] == '<') {
            const size_t close = s.find('>', at);
            if (close == std::string::npos) return DMM_E_BADSTART;
            text = s.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            text = "0x" + text;
        }
    } else {
        // Text that does not start with 0 is accepted only with brackets, as in the "cannot be
        // evaluated" form of dmmFormatAddrText, whose expression is then tried again.
        const size_t open = s.find('<');
        if (open == std::string::npos) return DMM_E_BADSTART;
        const size_t close = s.find('>', open);
        if (close == std::string::npos) return DMM_E_BADSTART;
        text = s.substr(open + 1, close - open - 1);
        at = close + 1;
    }
    text = trimmed(text);
    setText(e, text);
    // The text is already stored when the conversion fails, so after an error e can be partly
    // filled.
    if (const int rc = int(CmnChgAdr(text.c_str(), &e->address))) return rc;
    if (at < s.size() && s[at] == ',') ++at;
    // The data must start with 0, as the formatters' 0x prefix ensures; the prefix is skipped
    // before the digits are passed on.
    if (at >= s.size() || s[at] != '0') return DMM_E_BADDATA;
    size_t dataAt = at + (at + 1 < s.size() && (s[at + 1] == 'x' || s[at + 1] == 'X') ? 2 : 0);
    size_t end = dataAt;
    while (end < s.size() && isHex(s[end]))
        ++end;
    if (const int rc = dmmParseData(s.substr(dataAt, end - dataAt).c_str(), &e->data)) return rc;
    at = end;
    if (at < s.size() && s[at] == ',') ++at;
    e->size = dmmSizeFromName(s.substr(at).c_str());
    return 0;
}

int dmmParseSfrItem(const char* item, dmmEntry* e) {
    const std::string s = item ? item : "";
    const size_t comma = s.find(',');
    // Without a comma this takes the whole item, so a bad name is reported before the missing
    // data.
    const std::string name = trimmed(s.substr(0, comma));
    setText(e, name);
    if (const int rc = int(CmnChgAdr(name.c_str(), &e->address))) return rc;
    if (comma == std::string::npos) return DMM_E_BADDATA;
    size_t at = comma + 1;
    if (s.compare(at, 2, "0x") == 0) at += 2;
    size_t end = at;
    while (end < s.size() && isHex(s[end]))
        ++end;
    if (const int rc = dmmParseData(s.substr(at, end - at).c_str(), &e->data)) return rc;
    uint16_t type = 0;
    if (const int rc = int(SfrGetSize(name.c_str(), &type))) return rc;
    // Maps the SFR's type code to a width in bits; only 16 gives the word size 1. Type 8 is thus a
    // word and type 4 a byte, matching the codes dbDmmSfrName passes to SfrGetSym.
    const int width = type == 1 ? 1 : type == 2 ? 4 : type == 4 ? 8 : type == 8 ? 16 : 32;
    e->size = width == 16 ? 1 : 0;
    return 0;
}
