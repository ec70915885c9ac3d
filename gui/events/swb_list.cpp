// The software-break list.
#include "swb_list.h"

#include "bkm_window.h"
#include "evt_list.h"
#include "node_lock.h"

#include "session/adrtext.h"
#include "session/kif.h"
#include "util/lmem.h"

#include <src_file.h>

#include <mvxcore.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Holds the software breaks as a linked list of nodes keyed by the kernel's break number, and
// keeps it in step with the kernel's own entries. Changes such as delete, enable and disable go to
// the kernel first and reach the list only when the kernel accepts them. The node functions below
// work on the list alone, so their callers answer for the kernel side. A node is read or written
// through a SwbLock, which tests false when the handle leads to no node. Kernel calls go through
// g_kernel, which a test can redirect.
HLST g_list = 0;

// Filled by position, so the order must stay set, delete, enable, disable.
const swbKernelOps kKernel = {BrkSetSwBrk, BrkDelSwBrk, BrkEnableSwBrk, BrkDisableSwBrk};
const swbKernelOps* g_kernel = &kKernel;

using SwbLock = NodeLock<swbNode>;

// A null name passes, since setName stores it as an empty text.
bool nameFits(const char* name) {
    return !name || strlen(name) <= SWB_NAME_MAX;
}

void setName(swbRecord* rec, const char* name) {
    snprintf(rec->name, sizeof rec->name, "%s", name ? name : "");
}

// Without a flag every record matches. Mode 1 wants all flagged fields to agree, any other mode
// just one. Asked for number 3 and address 0x100, a record with number 3 at 0x200 fails in mode 1
// and matches otherwise.
bool matches(const swbQuery* q, const swbRecord& r) {
    const bool byNo = (q->flags & SWB_Q_NUMBER) != 0, byAddr = (q->flags & SWB_Q_ADDRESS) != 0;
    if (!byNo && !byAddr) return true;
    const bool no = byNo && r.number == q->rec.number;
    const bool addr = byAddr && r.position.address == q->rec.position.address;
    if (q->mode == 1) return (!byNo || no) && (!byAddr || addr);
    return no || addr;
}

// The kernel's request for ADDRESS's position text: number NUMBER, kind
// BR_M_INS, only the text filled.
void fillRequest(BrkSwBrk* req, uint16_t number, const char* posText) {
    memset(req, 0, sizeof *req);
    req->sw_no = number;
    req->kind = BR_M_INS;
    snprintf(req->point.szPointAdr, sizeof req->point.szPointAdr, "%s", posText);
}

void posText(uint32_t address, BrkPoint* p) {
    srcAddrToPosText(address, p->szPointAdr, int(sizeof p->szPointAdr));
}

// A handle of 0 is ignored, so enabling a number that is not in the list changes the kernel alone.
void setEnabled(HLST node, uint8_t enabled) {
    if (SwbLock n(node); n) n->rec.enabled = enabled;
}

// ADDRESS's source line: its first address; false when it has none.
bool lineStart(uint32_t address, uint32_t* first) {
    const uint32_t prog = kifAddrToProg(address);
    char file[SYM_NAME_MAX + 1] = "", func[SYM_NAME_MAX + 1] = "";
    uint16_t line = 0;
    if (SymGetLine(prog, address, file, func, &line) != 0) return false;
    return SymGetAddr(prog, file, line, first) == 0;
}

// Relinks the nodes in ORDER.
void relink(const std::vector<HLST>& order) {
    // The last node gets link 0. A node missing from ORDER would no longer be reachable, so
    // callers pass the complete list.
    for (size_t i = 0; i < order.size(); ++i)
        if (SwbLock n(order[i]); n) n->next = i + 1 < order.size() ? order[i + 1] : 0;
    g_list = order.empty() ? 0 : order.front();
}

// Sort keys of one node.
struct SortKey {
    HLST node;
    std::string text;
    uint32_t number;
};

int compareKeys(const SortKey& a, const SortKey& b) {
    // Byte order of the UTF-8 text, case-sensitive; the number breaks ties.
    if (const int c = strcmp(a.text.c_str(), b.text.c_str())) return c;
    return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
}

} // namespace

// A null argument restores the real kernel calls.
void dbSwbSetKernelForTest(const swbKernelOps* ops) {
    g_kernel = ops ? ops : &kKernel;
}

int dbSwbKernelSet(BrkSwBrk* rec) {
    return int(g_kernel->set(rec));
}
int dbSwbKernelEnable(uint16_t number) {
    return int(g_kernel->enable(number));
}
int dbSwbKernelDisable(uint16_t number) {
    return int(g_kernel->disable(number));
}

// Creates the break in the kernel, names it, enables it on request and then lists it. The request
// goes out with number 0, and the number is read from it after the kernel call.
int dbSwbAdd(uint32_t address, int enable, const char* name, uint16_t* number) {
    if (!nameFits(name)) return EVT_E_NAMELONG;
    auto rec = std::make_unique<swbRecord>();
    auto req = std::make_unique<BrkSwBrk>();
    memset(rec.get(), 0, sizeof *rec);
    char text[sizeof req->point.szPointAdr] = "";
    srcAddrToPosText(address, text, int(sizeof text));
    fillRequest(req.get(), 0, text);
    // Copied before the kernel call, so the record holds the position as it was requested.
    rec->position = req->point;
    if (const int rc = dbSwbKernelSet(req.get())) return rc;
    if (name && name[0]) {
        setName(rec.get(), name);
    } else {
        char made[EVT_NAME_MAX + 1] = "";
        dbEvtMakeName(EVT_K_SWB, made);
        setName(rec.get(), made);
    }
    if (number) *number = req->sw_no;
    int rc = 0;
    // With 1 the kernel is asked, and a refusal lists the break as disabled. SWB_RECORD_ENABLED
    // marks just the record and makes no kernel call.
    if (enable == 1) {
        rc = dbSwbKernelEnable(req->sw_no);
        rec->enabled = rc == 0 ? 1 : 0;
    } else if (enable == SWB_RECORD_ENABLED) {
        rec->enabled = 1;
    }
    rec->number = req->sw_no;
    rec->position.address = address;
    if (!rec->position.szPointAdr[0]) posText(address, &rec->position);
    // The kernel's entry goes again when the list cannot take it.
    if (const int added = dbSwbAddNode(rec.get())) {
        g_kernel->del(req->sw_no);
        return added;
    }
    // A failed enable is returned here although the break exists and is listed.
    return rc;
}

int dbSwbDelete(uint16_t number) {
    // If the kernel refuses, the node stays, so the list still shows what the kernel holds.
    if (const int rc = int(g_kernel->del(number))) return rc;
    dbSwbRemoveNode(number);
    return 0;
}

int dbSwbDeleteAll() {
    return dbSwbForEach(dbSwbDelete);
}

int dbSwbEnable(uint16_t number) {
    if (const int rc = dbSwbKernelEnable(number)) return rc;
    setEnabled(hlstFind(g_list, number), 1);
    return 0;
}

int dbSwbDisable(uint16_t number) {
    if (const int rc = dbSwbKernelDisable(number)) return rc;
    setEnabled(hlstFind(g_list, number), 0);
    return 0;
}

// Mode 1 enables, 0 disables and -1 toggles. No kernel call is made when the break already has the
// wanted state; an unknown number gives -1.
int dbSwbSetEnable(uint16_t number, int mode) {
    const HLST h = hlstFind(g_list, number);
    if (!h) return -1;
    uint8_t on = 0;
    if (SwbLock n(h); n) on = n->rec.enabled;
    if (mode == -1) mode = on ? 0 : 1;
    if (mode == 1 && !on) return dbSwbEnable(number);
    if (mode == 0 && on) return dbSwbDisable(number);
    return 0;
}

// Packs the number into the low word and the enabled flag above it: break 5 gives 0x10005 when
// enabled and 5 when disabled. 0 means no break at this address.
uint32_t dbSwbGetStateAtAddr(uint32_t address) {
    for (HLST h = g_list; h; h = hlstNext(h)) {
        SwbLock n(h);
        if (n && n->rec.position.address == address)
            return n->rec.number | uint32_t(n->rec.enabled) << 16;
    }
    return 0;
}

// Case is ignored, and the first match in list order wins, so sorting can change which of two
// equal names is found.
HLST dbSwbFindNodeByName(const char* name) {
    if (!name) return 0;
    for (HLST h = g_list; h; h = hlstNext(h)) {
        SwbLock n(h);
        if (n && strcasecmp(n->rec.name, name) == 0) return h;
    }
    return 0;
}

int dbSwbFindByName(const char* name, uint16_t* number) {
    const HLST h = dbSwbFindNodeByName(name);
    if (!h) return -1;
    if (number) *number = uint16_t(hlstGetKey(h));
    return 0;
}

int dbSwbGetAddrByName(const char* name, uint32_t* address, int* hasLine) {
    SwbLock n(dbSwbFindNodeByName(name));
    if (!n) return -1;
    const uint32_t a = n->rec.position.address;
    if (address) *address = a;
    if (hasLine) {
        char file[SYM_NAME_MAX + 1] = "", func[SYM_NAME_MAX + 1] = "";
        uint16_t line = 0;
        *hasLine = SymGetLine(kifAddrToProg(a), a, file, func, &line) == 0 ? 1 : 0;
    }
    return 0;
}

int dbSwbGetStateByName(const char* name, uint8_t* enabled) {
    SwbLock n(dbSwbFindNodeByName(name));
    if (!n) return -1;
    if (enabled) *enabled = n->rec.enabled;
    return 0;
}

int dbSwbRename(const char* oldName, const char* newName) {
    SwbLock n(dbSwbFindNodeByName(oldName));
    if (!n) return -1;
    if (!nameFits(newName)) return EVT_E_NAMELONG;
    setName(&n->rec, newName);
    return 0;
}

HLST dbSwbFirst() {
    return g_list;
}

// Copies the record and returns the next handle, or 0 at the end, so a caller can walk the list
// with it. REC may be null to get just the link.
HLST dbSwbGetRecord(HLST node, swbRecord* rec) {
    SwbLock n(node);
    if (!n) return 0;
    if (rec) *rec = n->rec;
    return n->next;
}

void dbSwbPutRecord(HLST node, const swbRecord* rec) {
    // Only the record is replaced; the link and the key stay, so the number in REC has to be the
    // one the node was added under.
    if (SwbLock n(node); n && rec) n->rec = *rec;
}

int dbSwbAddNode(const swbRecord* rec) {
    HLST h = 0;
    const uint16_t rc = hlstAdd(&g_list, sizeof(swbNode), rec->number, &h);
    // Result 1 of hlstAdd is passed on as -1, any other failure as 16. The node is filled only
    // after both tests.
    if (rc == 1) return -1;
    if (rc || !h) return 16;
    dbSwbPutRecord(h, rec);
    return 0;
}

HLST dbSwbFindNode(const swbQuery* q) {
    for (HLST h = g_list; h; h = hlstNext(h)) {
        SwbLock n(h);
        if (n && matches(q, n->rec)) return h;
    }
    return 0;
}

// The found record overwrites the search values in Q, so the same query used again looks for that
// record.
int dbSwbFindRecord(swbQuery* q) {
    const HLST h = dbSwbFindNode(q);
    if (!h) return -2;
    dbSwbGetRecord(h, &q->rec);
    return 0;
}

int dbSwbUpdateNode(const swbQuery* q, const swbQuery* update) {
    const HLST h = dbSwbFindNode(q);
    if (!h) return -2;
    // The enabled flag is the one field taken over, and the kernel is not told.
    if (update->flags & SWB_Q_ENABLED) setEnabled(h, update->rec.enabled);
    return 0;
}

int dbSwbRemoveNode(uint16_t number) {
    return hlstRemove(&g_list, number) == 0 ? 0 : -2;
}

// Calls FN for each number and carries on after an error, returning the first one. The next handle
// is read before the call, so FN may remove the node it is given, but not the one after it.
int dbSwbForEach(int (*fn)(uint16_t number)) {
    int first = 0;
    for (HLST h = g_list; h;) {
        const HLST next = hlstNext(h);
        const int rc = fn(uint16_t(hlstGetKey(h)));
        if (rc && !first) first = rc;
        h = next;
    }
    return first;
}

// Stores the record and rebuilds the kernel's entry under the same number by deleting and setting
// it. The result of the delete is ignored, as the set that follows decides.
int dbSwbReplaceNode(HLST node, const swbRecord* rec) {
    dbSwbPutRecord(node, rec);
    g_kernel->del(rec->number);
    auto req = std::make_unique<BrkSwBrk>();
    fillRequest(req.get(), rec->number, rec->position.szPointAdr);
    // An entry the kernel no longer holds leaves the list; one it cannot
    // enable stays disabled.
    if (const int rc = dbSwbKernelSet(req.get())) {
        dbSwbRemoveNode(rec->number);
        return rc;
    }
    if (rec->enabled) {
        if (const int rc = dbSwbKernelEnable(rec->number)) {
            setEnabled(node, 0);
            return rc;
        }
        return 0;
    }
    return dbSwbKernelDisable(rec->number);
}

// Column 0 sorts by name, 2 by position text and then line, anything else by address; direction 0
// is ascending. The nodes stay where they are and only their links change.
void dbSwbSort(int column, int direction) {
    std::vector<SortKey> keys;
    for (HLST h = g_list; h; h = hlstNext(h)) {
        SwbLock n(h);
        if (!n) continue;
        SortKey k{h, "", 0};
        if (column == 0)
            k.text = n->rec.name;
        else if (column == 2)
            k.text = n->rec.position.szPointAdr, k.number = n->rec.position.usLine;
        else
            k.number = n->rec.position.address;
        keys.push_back(k);
    }
    // Insertion before the first sorted key it precedes: equal keys keep
    // their order.
    std::vector<SortKey> sorted;
    for (const SortKey& k : keys) {
        auto at = sorted.end();
        for (auto it = sorted.begin(); it != sorted.end(); ++it) {
            const int c = compareKeys(k, *it);
            // With ascending addresses 5, 3, 5 the 3 goes before the first 5, and the second 5
            // finds no greater key and goes to the end, behind its equal.
            if (direction == 0 ? c < 0 : c > 0) {
                at = it;
                break;
            }
        }
        sorted.insert(at, k);
    }
    std::vector<HLST> order;
    for (const SortKey& k : sorted)
        order.push_back(k.node);
    relink(order);
}

int dbSwbCount() {
    return int(hlstCount(g_list));
}

// Works out each break's address anew from its position text and moves it to the first address of
// that source line. A break whose text is too long, cannot be parsed or leads to no line is
// deleted.
void dbSwbResolveAll() {
    auto rec = std::make_unique<swbRecord>();
    for (HLST h = g_list; h;) {
        // The record is a copy and the next handle is taken first, because both the delete and the
        // replace below can remove the current node.
        const HLST next = dbSwbGetRecord(h, rec.get());
        h = next;
        char text[ADR_TEXTMAX + 1] = "";
        uint32_t a = 0xFFFFFFFFu, first = 0;
        const bool fits = strlen(rec->position.szPointAdr) <= ADR_TEXTMAX;
        if (fits) snprintf(text, sizeof text, "%s", rec->position.szPointAdr);
        if (!fits || adrParseExpr(text, &a, 0) < 0 || !lineStart(a, &first)) {
            dbSwbDelete(rec->number);
            continue;
        }
        rec->position.address = first;
        posText(first, &rec->position);
        dbSwbReplaceNode(hlstFind(g_list, rec->number), rec.get());
    }
}

void dbSwbRefresh() {
    bkmRefresh();
}

void dbSwbResetModule() {
    dbSwbDeleteAll();
    // Drops the nodes that dbSwbDeleteAll left because the kernel refused to delete their breaks.
    hlstFreeAll(&g_list);
}
