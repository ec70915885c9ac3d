/*
 * Holds one global vector of rows, filled by asking the kernel for register descriptions by
 * number, and serves lookups, sorting, texts, reads and writes from it. Lookups find nothing until
 * sfBuildRows or an added port has put rows there, and sfFreeRows makes the next build ask the
 * kernel again. For a value, sfValueText finds the row by name, decides from its flags whether a
 * read is due, and goes through sfReadValue, which can refuse while the target runs. Edits wait in
 * a separate vector until sfWritePending sends them and reads the results back into the rows.
 */
#include "sf_list.h"

#include "dbgopt.h"
#include "extopt.h"
#include "msg/msgreport.h"
#include "session/connect.h"
#include "session/run.h"
#include "res/data_ids.h"
#include "util/fmtval.h"

#include <mvxerr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Filters of the kernel's SFR numbering: every width, every access, kinds
// sharing a bit with 13.
constexpr uint32_t kSizeMask = 31, kAccessMask = 1023;
constexpr uint8_t kKindMask = 13;

// Rows are held by pointer, so a sort or insert leaves an sfRow* valid; erasing its row or
// clearing the list ends it. A sort changes positions but not listNo, so the two need not agree
// afterwards.
std::vector<std::unique_ptr<sfRow>> g_rows; // list order
bool g_built = false;
std::string g_lastName;
int g_selectSort = SF_SORT_ADDRESS;

// String resource ID, or FALLBACK when the resources lack it.
std::string resText(UINT id, const char* fallback) {
    char buf[SF_TEXT_MAX] = "";
    return LoadStringA(nullptr, id, buf, sizeof buf) > 0 ? std::string(buf) : std::string(fallback);
}

std::string kernelName(const SfrPsfrInfo& info) {
    return std::string(info.name, strnlen(info.name, sizeof info.name));
}

std::unique_ptr<sfRow> makeRow(const SfrPsfrInfo& info, uint16_t n, uint8_t source, int shown) {
    std::unique_ptr<sfRow> r(new (std::nothrow) sfRow);
    if (!r) return r;
    r->listNo = n;
    r->displayNo = n;
    r->name = kernelName(info);
    r->rwFlags = info.access;
    r->address = info.addr;
    // 0xFF marks a whole register; width code 1 alone carries a real bit number. sfRowBefore
    // relies on this mark.
    r->bitNo = info.size == 1 ? info.bitNo : 0xFF;
    r->perm = info.flags;
    r->widthCode = info.size;
    r->source = source;
    r->shown = uint32_t(shown);
    return r;
}

// List numbers follow the vector order, display numbers count the shown rows. For shown, hidden,
// shown the list numbers are 1, 2, 3 and the display numbers 1, unchanged, 2.
void renumber() {
    int32_t d = 0;
    for (size_t i = 0; i < g_rows.size(); ++i) {
        g_rows[i]->listNo = uint16_t(i + 1);
        if (g_rows[i]->shown) g_rows[i]->displayNo = ++d;
    }
}

// Every row's list number, and the display number of the shown rows, moved
// by DELTA.
void shiftNumbers(int delta, bool allDisplay) {
    for (auto& r : g_rows) {
        r->listNo = uint16_t(r->listNo + delta);
        if (allDisplay || r->shown) r->displayNo += delta;
    }
}

bool targetRunning() {
    int running = 0;
    runGetStateFlags(&running, nullptr, nullptr, nullptr);
    return running != 0;
}

void fill(char* text, char c, int width) {
    width = std::clamp(width, 0, SF_TEXT_MAX - 1);
    std::memset(text, c, size_t(width));
    text[width] = 0;
}

} // namespace

// Device SFRs keep the kernel's order, but ports are inserted one by one at the front and so end
// up reversed. Device A, B, memory ports M1, M2 and I/O ports P1, P2 give P2, P1, M2, M1, A, B. An
// empty result leaves g_built false, so the next call asks the kernel again.
int sfBuildRows(int shown) {
    if (g_built) return 1;
    bool lost = false, added = false;
    for (uint8_t source : {SF_SRC_DEVICE, SF_SRC_MEMPORT, SF_SRC_IOPORT}) {
        std::vector<std::unique_ptr<sfRow>> got;
        bool failed = false;
        SfrPsfrInfo info{};
        // A nonzero return from the kernel ends the source. The counter has 16 bits, so the test
        // for 0 ends the loop once it wraps after 65535.
        for (uint16_t n = 1; n != 0; ++n) {
            if (SfrNumToStrucPlusPsfr(kSizeMask, kAccessMask, kKindMask, n, &info, source)) break;
            auto r = makeRow(info, n, source, shown);
            if (!r) {
                failed = true;
                break;
            }
            got.push_back(std::move(r));
        }
        if (failed) {
            // The rows built so far go; the next source starts afresh.
            g_rows.clear();
            lost = true;
            added = false;
            continue;
        }
        if (got.empty()) continue;
        added = true;
        if (source == SF_SRC_DEVICE) {
            for (auto& r : got) g_rows.push_back(std::move(r));
        } else {
            for (auto& r : got) g_rows.insert(g_rows.begin(), std::move(r));
        }
    }
    if (g_rows.empty()) return lost ? 0 : 1;
    renumber();
    g_built = true;
    return lost && !added ? 0 : 2;
}

// Row pointers taken earlier are invalid after this. Pending edits, the last name and the chosen
// sort live outside the rows and are kept.
void sfFreeRows() {
    g_rows.clear();
    g_built = false;
}

void sfExit() { sfFreeRows(); }

bool sfRowsExist() { return g_built; }
int sfRowCount() { return int(g_rows.size()); }

sfRow* sfRowAt(int pos) {
    return pos >= 1 && size_t(pos) <= g_rows.size() ? g_rows[size_t(pos - 1)].get() : nullptr;
}

sfRow* sfRowByName(const char* name) {
    if (!name) return nullptr;
    for (auto& r : g_rows)
        if (r->name == name) return r.get();
    return nullptr;
}

sfRow* sfRowByListNo(uint16_t listNo) {
    for (auto& r : g_rows)
        if (r->listNo == listNo) return r.get();
    return nullptr;
}

int sfRowIndex(const sfRow* row) {
    for (size_t i = 0; i < g_rows.size(); ++i)
        if (g_rows[i].get() == row) return int(i);
    return -1;
}

int sfShownCount() {
    return int(std::count_if(g_rows.begin(), g_rows.end(), [](auto& r) { return r->shown != 0; }));
}

bool sfRowVisible(const sfRow* row, int pickUp) { return row && (!pickUp || row->shown); }

bool sfRowBefore(const sfRow* a, const sfRow* b, int kind) {
    switch (kind) {
    case SF_SORT_DISPLAY: return a->displayNo < b->displayNo;
    case SF_SORT_ADDRESS:
        if (a->address != b->address) return a->address < b->address;
        // The signed cast turns the mark 0xFF into -1, so at equal addresses the whole register
        // sorts before its bits: 0xFF, 0, 1 and so on.
        return int8_t(a->bitNo) < int8_t(b->bitNo);
    case SF_SORT_NAME: return std::strcoll(a->name.c_str(), b->name.c_str()) < 0;
    default: return a->listNo < b->listNo;
    }
}

// With PICKUP set, the shown rows move to the front and just that part is sorted; hidden rows
// follow in their former relative order. List and display numbers stay as they are.
void sfSortRows(int kind, int pickUp) {
    auto end = g_rows.end();
    if (pickUp)
        end = std::stable_partition(g_rows.begin(), g_rows.end(),
                                    [](auto& r) { return r->shown != 0; });
    auto less = [kind](const std::unique_ptr<sfRow>& a, const std::unique_ptr<sfRow>& b) {
        return sfRowBefore(a.get(), b.get(), kind);
    };
    std::stable_sort(g_rows.begin(), end, less);
}

// While the target runs, a read goes through only if board flag 4 is clear and the RAM monitor
// option equals 1. Otherwise kSfrRunning is returned and VALUE is left untouched, so callers must
// test the code first.
ErrCode sfReadValue(const char* name, uint8_t bit, uint8_t mode, uint32_t* value) {
    if (targetRunning()) {
        const bool adapter = (appBoardInfo().flags & 4) != 0;
        if (adapter || optGetRamMonitor() != 1) return kSfrRunning;
    }
    return SfrGetValue(name, bit, mode, value);
}

ErrCode sfReadWhole(const char* name, uint32_t* value, uint8_t mode) {
    return sfReadValue(name, 255, mode, value);
}

ErrCode sfWriteWhole(const char* name, uint32_t value) { return SfrSetValue(name, 255, 0, value); }

// The flags hold one bit pair per width, read in the lower bit and write in the upper, for widths
// 1, 4, 8, 16 and 32 from the bottom. The low byte of the result combines the access of the widths
// together, and the high byte tells which widths occur. For 0xC0 the fourth pair is full, giving 3
// and 0x10, so 0x1003.
uint16_t sfAccessCodeOfFlags(uint16_t f) {
    uint16_t code = 0;
    const bool r = f & 0x155, w = f & 0x2AA;
    code = r && w ? 3 : r ? 1 : w ? 2 : 0;
    static const uint16_t high[5] = {0x01, 0x04, 0x08, 0x10, 0x20};
    for (int i = 0; i < 5; ++i)
        if (f & (3u << (2 * i))) code |= uint16_t(high[i] << 8);
    return code;
}

uint16_t sfAccessCode(const char* name) {
    uint16_t acc = 0;
    if (SfrGetAccType(name, &acc)) return 0;
    return sfAccessCodeOfFlags(acc);
}

// Widths are the digits of the largest value: 16 bits need 16 binary, 6 octal, 5 decimal or 4
// hexadecimal digits. Code 2 shares the 8-bit row, as in sfValueType.
int sfFieldWidth(uint16_t widthCode, int radix) {
    if (radix == FMTF_DEFAULT) radix = optGetDefaultDisplayFormat();
    const int col = radix == FMTF_BIN ? 0 : radix == FMTF_OCT ? 1 : radix == FMTF_DEC ? 2 : 3;
    static const int widths[3][4] = {{8, 3, 3, 2}, {16, 6, 5, 4}, {32, 11, 10, 8}};
    switch (widthCode) {
    case 1: return 1;
    case 2:
    case 4: return widths[0][col];
    case 8: return widths[1][col];
    default: return widths[2][col];
    }
}

uint16_t sfValueType(uint16_t widthCode) {
    switch (widthCode) {
    case 1: return FMT_BIT;
    case 2:
    case 4: return FMT_UCHAR;
    case 8: return FMT_USHORT;
    default: return FMT_ULONG;
    }
}

// Builds columns: access and star in 5 characters, widths padded to 10, then the address, with a
// bit number for width code 1. With the default texts, flags 0xF0 and no star give R/W, two spaces
// and 8,16 padded to 10.
uint32_t sfAttrText(char* text, const sfRow* row) {
    const uint16_t code = sfAccessCodeOfFlags(row->rwFlags);
    static const UINT rw[4] = {0, IDS_SF_READ, IDS_SF_WRITE, IDS_SF_READWRITE};
    static const char* const rwDefault[4] = {"", "R", "W", "R/W"};
    std::string s = (code & 3) ? resText(rw[code & 3], rwDefault[code & 3]) : std::string();
    s += (row->perm & SF_PERM_STAR) ? resText(IDS_SF_STAR, "*") : std::string(" ");
    s.resize(5, ' ');
    static const char* const bits[5] = {"1", "4", "8", "16", "32"};
    std::string w;
    for (int i = 0; i < 5; ++i) {
        if (!(row->rwFlags & (3u << (2 * i)))) continue;
        if (!w.empty()) w += ",";
        w += bits[i];
    }
    w.resize(std::max<size_t>(w.size(), 10), ' ');
    s += w;
    char addr[16];
    std::snprintf(addr, sizeof addr, "%04X", unsigned(row->address & 0xFFFF));
    s += addr;
    if (row->widthCode == 1) {
        std::snprintf(addr, sizeof addr, ".%x", unsigned(row->bitNo));
        s += addr;
    }
    std::snprintf(text, SF_TEXT_MAX, "%s", s.c_str());
    return row->shown;
}

void sfLoadDashText(char* text) { std::snprintf(text, SF_TEXT_MAX, "%s", resText(IDS_SF_DASH, "-").c_str()); }
void sfLoadStarText(char* text) { std::snprintf(text, SF_TEXT_MAX, "%s", resText(IDS_SF_STAR, "*").c_str()); }

// The order of the tests matters: a read-protected row without a forced read gives stars and a
// write-only row gives dashes before the cache or the kernel is touched. A protected row with a
// forced read shows its stored lastValue.
void sfValueText(const char* name, char* text, sfCacheEntry* cache, int radix) {
    text[0] = 0;
    sfRow* row = sfRowByName(name);
    if (!row) return;
    const int width = sfFieldWidth(row->widthCode, radix);
    const bool protect = (row->perm & SF_PERM_READPROTECT) != 0;
    if (protect && row->forcedRead != 1) {
        char star[SF_TEXT_MAX];
        sfLoadStarText(star);
        fill(text, star[0], width);
        return;
    }
    uint16_t code = sfAccessCodeOfFlags(row->rwFlags) & 0xFF;
    if (code != 2 && (row->perm & SF_PERM_STAR)) code = 3;
    if (code == 2) {
        char dash[SF_TEXT_MAX];
        sfLoadDashText(dash);
        fill(text, dash[0], width);
        return;
    }
    uint32_t value = 0, result = 0;
    // The entry keeps the error code too, so a failed read is not repeated for the same entry.
    if (cache && cache->known) {
        value = cache->value;
        result = cache->result;
    } else {
        if (protect) value = row->lastValue;
        else result = sfReadWhole(name, &value, SF_READ_NORMAL);
        if (cache) {
            cache->value = value;
            cache->result = result;
            cache->known = 1;
        }
    }
    if (result) {
        std::snprintf(text, SF_TEXT_MAX, "****");
        return;
    }
    char out[FMT_TEXTMAX];
    fmtValueToText(out, &value, uint16_t(radix), sfValueType(row->widthCode));
    out[SF_TEXT_MAX - 1] = 0;
    std::memcpy(text, out, SF_TEXT_MAX);
}

ErrCode sfNumToSym(uint16_t n, char* text, uint32_t accessMask, uint32_t attrMask,
                   uint8_t kindMask) {
    return SfrNumToSym(accessMask, attrMask, kindMask, n, text);
}

ErrCode sfSymOfAddr(uint32_t address, uint8_t bit, uint16_t widthCode, char* name) {
    return SfrGetSym(address & 0xFFFF, bit, widthCode, name);
}

// An added port must already be defined in the kernel, where its description is looked up by name.
// The numbers move up first so that the new row can take list and display number 1, and move back
// if the port is not found or its row cannot be allocated. Other flags return 2 and change
// nothing.
int sfPortChanged(const char* name, int flags) {
    if (flags == SF_PORT_ADDED) {
        shiftNumbers(1, false);
        SfrPsfrInfo info{};
        for (uint8_t source : {SF_SRC_IOPORT, SF_SRC_MEMPORT}) {
            for (uint16_t n = 1; n != 0; ++n) {
                if (SfrNumToStrucPlusPsfr(kSizeMask, kAccessMask, kKindMask, n, &info, source))
                    break;
                if (kernelName(info) != name) continue;
                if (auto r = makeRow(info, 1, source, 1)) {
                    g_rows.insert(g_rows.begin(), std::move(r));
                    g_built = true;
                    return 2;
                }
                shiftNumbers(-1, false);
                return 0;
            }
        }
        shiftNumbers(-1, false);
        return 0;
    }
    if (flags == SF_PORT_DELETED) {
        shiftNumbers(-1, true);
        for (auto it = g_rows.begin(); it != g_rows.end(); ++it) {
            if ((*it)->name != name) continue;
            g_rows.erase(it);
            return 2;
        }
        shiftNumbers(1, true);
        return 0;
    }
    return 2;
}

// The walk resumes after the cursor row's present position, so a sort between calls can skip or
// repeat rows. A cursor that is not in the list ends the walk.
int sfUserPortsToList(sfRow** cursor) {
    size_t i = 0;
    if (*cursor) {
        const int at = sfRowIndex(*cursor);
        i = at < 0 ? g_rows.size() : size_t(at) + 1;
    }
    for (; i < g_rows.size(); ++i) {
        const uint8_t s = g_rows[i]->source;
        if (s == SF_SRC_IOPORT || s == SF_SRC_MEMPORT) {
            *cursor = g_rows[i].get();
            return 2;
        }
    }
    *cursor = nullptr;
    return 1;
}

uint8_t sfRowSourceByName(const char* name) {
    const sfRow* r = sfRowByName(name);
    return r ? r->source : 0;
}

uint32_t sfCheckPortAddr(const char* text, uint16_t widthCode, uint32_t* address,
                         uint32_t* areaKind) {
    while (*text == ' ' || *text == '\t') ++text;
    uint32_t a = 0;
    if (CmnChgAdr(text, &a)) return SF_BAD_PORT_ADDR;
    const uint32_t size = widthCode == 8 ? 2 : widthCode == 16 ? 4 : 1;
    if (a % size) return SF_BAD_PORT_ADDR;
    *address = a;
    // Computed in 64 bits, so a port at the top of the 32-bit range does not wrap to a low end
    // address.
    const uint64_t last = uint64_t(a) + size - 1;
    auto in = [](const MapEntry& e, uint64_t x) { return x >= e.first && x <= e.last; };
    MapEntry e{};
    uint32_t kind = 0;
    for (uint16_t n = 1; n != 0 && CfgGetMap(n, &e) == 0; ++n) {
        // One end inside is enough for class 0x10, while the second test needs both, so results 1
        // and 2 come from class 0x10 alone. Width code 16 at 0xFFC ends at 0xFFF; an entry from
        // 0xFFE to 0x1FFF holds just the end, giving 1.
        if ((e.memClass & 0x10) && (in(e, a) || in(e, last))) {
            kind = 16;
            break;
        }
        if (((e.memClass & 0x400) || (e.mapFlags & 0x20)) && in(e, a) && in(e, last)) {
            kind = 1024;
            break;
        }
    }
    if (areaKind) *areaKind = kind;
    if (!kind) return SF_BAD_PORT_ADDR;
    const bool first = in(e, a), second = in(e, last);
    return first && second ? 0 : first ? 2 : 1;
}

int sfApplyPortChange(const char* name, int state) { return sfPortChanged(name, state); }

uint32_t sfCheckPortAddress(const char* text, uint16_t widthCode, uint32_t* address,
                            uint16_t* attribute) {
    uint32_t kind = 0;
    const uint32_t rc = sfCheckPortAddr(text, widthCode, address, &kind);
    if (attribute) *attribute = uint16_t(kind);
    return rc;
}

uint8_t sfGetRowKind(const char* name) { return sfRowSourceByName(name); }

std::vector<sfPendingEdit>& sfPending() {
    static std::vector<sfPendingEdit> pending;
    return pending;
}

// The pointer leads into the vector, so a later append can invalidate it. A new entry has an empty
// name and value 0; the caller must fill in both, because sfWritePending writes by name.
sfPendingEdit* sfPendingGetOrAdd(uint16_t listNo) {
    for (sfPendingEdit& e : sfPending())
        if (e.listNo == listNo) return &e;
    sfPending().push_back(sfPendingEdit{listNo, {}, 0});
    return &sfPending().back();
}

const sfPendingEdit* sfPendingOf(uint16_t listNo) {
    for (const sfPendingEdit& e : sfPending())
        if (e.listNo == listNo) return &e;
    return nullptr;
}

ErrCode sfWritePending(HWND owner) {
    ErrCode first = 0;
    for (const sfPendingEdit& e : sfPending()) {
        const ErrCode rc = sfWriteWhole(e.name.c_str(), e.value);
        if (rc) {
            if (!first) first = rc;
            CMsgCode m(rc);
            m.SetOwner(owner);
            m.Show();
            if (rc == kSfrBadValue) break;
        }
        // The read back also follows a refused write that did not stop the loop, so lastValue
        // tracks the register. A failed read leaves it unchanged.
        uint32_t v = 0;
        if (sfRow* r = sfRowByName(e.name.c_str()); r && sfReadWhole(e.name.c_str(), &v, 0) == 0)
            r->lastValue = v;
    }
    sfPending().clear();
    return first;
}

std::string& sfLastName() { return g_lastName; }
int& sfSelectSort() { return g_selectSort; }
