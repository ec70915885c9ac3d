// Condition tables: the entries, numbering, search, the five patterns of
// every kind over a per-kind description, arming with sharing, reference
// marks, and what the session calls.
#pragma once
#include <cstdint>
#include <vector>

#include "mvxcore.h"

// Type codes.
enum BrkType : uint8_t {
    kBrkEvent = 1,
    kBrkLink = 2,
    kBrkPoint = 3,
    kBrkTrace = 4,
    kBrkTimer = 5,
    kBrkSnap = 6,
    kBrkRcall = 7,
    kBrkSwBrk = 8,
    kBrkDmm = 10,
};

// Flags word: the enabled bit, and the reference marks of event conditions
// and links (one bit per referring kind).
constexpr uint16_t kBrkEnabled = 0x0001;
constexpr uint16_t kMarkBrk = 0x0002;
constexpr uint16_t kMarkSnap = 0x0040;
constexpr uint16_t kMarkRcall = 0x0080;
constexpr uint16_t kMarkDmm = 0x0400;

// Arming modes of the senders.
constexpr int kBrkSend = 6;
constexpr int kBrkWithdraw = 5;

// One table entry. The record's first u16 is the entry number; lists that
// the record points to are owned here and the record points at them.
struct BrkEntry {
    BrkEntry* next = nullptr;
    uint16_t flags = 0;
    // Event conditions and links: users that have it armed, timer start and
    // end references; event conditions: link references.
    uint16_t setCount = 0, timStart = 0, timEnd = 0, linkRefs = 0;
    std::vector<uint8_t> rec;
    std::vector<uint16_t> list;
    std::vector<uint8_t> items;
    uint16_t number() const { return uint16_t(rec[0] | rec[1] << 8); }
    void setNumber(uint16_t n) {
        rec[0] = uint8_t(n);
        rec[1] = uint8_t(n >> 8);
    }
    bool enabled() const { return flags & kBrkEnabled; }
};

struct BrkTable {
    BrkEntry* head = nullptr;
    uint16_t count = 0;
    uint16_t used = 0;
};

// What the patterns need to know of a kind.
struct BrkKind {
    uint8_t type;
    uint32_t recSize;  // stride of the caller's arrays
    bool shares;       // identical enabled entries share the driver's condition
    // The condition sender (kBrkSend, kBrkWithdraw); null: nothing is sent.
    ErrCode (*send)(int mode, BrkEntry& e);
    // The event and link numbers the entry refers to, in list order.
    void (*refs)(const BrkEntry& e, std::vector<uint16_t>& out);
    // The mark the entry puts on them (0: none).
    uint16_t (*mark)(const BrkEntry& e);
    // Identity for sharing (null: never identical).
    bool (*same)(const BrkEntry& a, const BrkEntry& b);
    // Copies an entry into the caller's record (null: the record as kept).
    void (*copyOut)(const BrkEntry& e, uint8_t* rec);
};

// The table of a type code, or null.
BrkTable* brkTable(uint8_t type);
const BrkKind* brkKind(uint8_t type);
// Search: 0 or 0x400E (0x400B for a type without a table).
ErrCode brkSearch(uint8_t type, uint16_t number, BrkEntry** out);
// The next free number: 0 or 0x400D.
ErrCode BrkNextFreeNo(uint8_t type, uint16_t* number);
void BrkInsertEntry(uint8_t type, BrkEntry* e);
void BrkUnlinkEntry(uint8_t type, BrkEntry* e);
// An entry for number *number: the existing one (*fresh false), or a new
// one in the table (number 0: the next free, written back). 0, 0x400D or
// 0x4011. A new entry gets a record of recSize zero bytes with the number.
ErrCode brkEntryFor(uint8_t type, uint16_t* number, BrkEntry** out, bool* fresh);
// The entry a Set stores into: an existing disabled one with its marks
// withdrawn (enabled: `enabledCode`), or a new one (number 0: the next
// free, written back into *number).
ErrCode brkSetTarget(uint8_t type, uint16_t* number, BrkEntry** out, ErrCode enabledCode);
// The address of a kind-7 (source) or kind-8 (expression) position, also
// stored in it: 0, the conversion's code, or 0x400A for another kind.
ErrCode brkPointAddress(uint8_t kind, BrkPoint& p, uint32_t* addr);
// Unlinks and frees.
void brkFree(uint8_t type, BrkEntry* e);

// Arming of kinds 3-8 and 10, with sharing of identical conditions.
ErrCode BrkSetExec(uint8_t type, BrkEntry* e);
ErrCode BrkDelExec(uint8_t type, BrkEntry* e);
int BrkCountSame(uint8_t type, const BrkEntry* e);
// Event conditions (bit 15 clear) and links by use count.
ErrCode BrkSetEventExec(BrkEntry* e);
ErrCode BrkDelEventExec(BrkEntry* e);
ErrCode BrkLinkSetExec(BrkEntry* e);
ErrCode BrkLinkDelExec(BrkEntry* e);
// Arms (disarms) an event or link by number; a number naming nothing is
// passed over.
ErrCode brkArm(uint16_t number);
ErrCode brkDisarm(uint16_t number);
// Mode 6 ORs the bits into the flags of the event or link, 5 ANDs them.
void BrkMarkRef(int mode, uint16_t number, uint16_t bits);
// 0 when the event or link exists, else 0x400E.
ErrCode BrkChkEvnNo(uint16_t number);
// Sets the entry's mark on its events; clears the marks that no other entry
// of the kind still needs.
void brkMarkEntry(uint8_t type, const BrkEntry& e);
void brkUnmarkEntry(uint8_t type, const BrkEntry& e);

// The numbers of a 0-terminated list; an entry's own copy of it (with the
// 0) into a caller's buffer (null: nothing).
std::vector<uint16_t> brkListOf(const uint16_t* list);
void brkCopyList(const BrkEntry& e, uint16_t* to);
// The entry's own list as the numbers it refers to.
void brkListRefs(const BrkEntry& e, std::vector<uint16_t>& out);

// The patterns.
ErrCode brkGet(uint8_t type, uint8_t mode, uint8_t* records);
ErrCode brkDel(uint8_t type, uint16_t number);
ErrCode brkEnable(uint8_t type, uint16_t number);
ErrCode brkDisable(uint8_t type, uint16_t number);
// Enable where the driver holds at most `limit` enabled entries (else
// `code`; an enabled entry answers 0 first).
ErrCode brkEnableLimited(uint8_t type, uint16_t number, uint16_t limit, ErrCode code);

// Usable number of event conditions (cached).
void BrkResetEvnMax();
uint16_t BrkGetEvnMax();
// What DbgInit sets: the kernel's break mode.
void brkSetRememberedMode(uint8_t mode);
// Switches software breaks (0 on, 1 off) with vector 0, 0: BrkSwBrkSW's code.
uint32_t brkSwBrkSW(uint16_t mode);

// The kinds' descriptions.
extern const BrkKind kEventKind, kLinkKind, kPointKind, kSnapKind, kRcallKind, kSwBrkKind,
    kDmmKind;
extern const BrkKind kTimKind, kTrcKind;
// Withdraws a timer entry's start and end references from its events.
void brkTimUnref(const BrkEntry& e);
// The mark of a trace kind (mode 6) or its complement (5); 0x400A for a
// kind without one.
ErrCode BrkTraceMark(int mode, uint16_t kind, uint16_t* bits);
