// The register list, its rows and the value blocks.
#include "rg_model.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/statusbar.h"
#include "config/confquery.h"
#include "extopt.h"
#include "msg/msgreport.h"
#include "session/connect.h"

#include <mvxcore.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Keeps the register list and moves register values between the target and two value blocks.
// rgBuildRegList turns database records into entries for a banked upper pane and an unbanked lower
// one, with bit fields beneath them; row lookup, reading and writing work from that list.
// rgRefreshValues fills the attached read and working blocks alike, and rgWriteChangedRegs later
// sends the words in which they differ. The list has to be built before a block is constructed,
// since the block takes its size from it.
constexpr uint16_t kBankStep = 2048;
// A full id is the base id plus 2048 per bank: base 5 in bank 2 is 4101, from which the mask gives
// back 5 and a shift by 11 gives 2.
constexpr uint16_t kIdMask = kBankStep - 1;
constexpr int kBanks = 4;
constexpr int kMaxIds = 255;
constexpr int kRunning = 0xF00A;

struct ListState {
    bool built = false;
    rgList list;
    std::vector<rgBitField> bits;
    std::vector<uint16_t> absIds, funcIds;
    int nameMode = 1;
    // -1 marks a register that no database record named.
    int pc = -1, sp = -1, psw = -1, eipsw = -1, fepsw = -1, ctpsw = -1, dbpsw = -1;
};
ListState g;
int g_bank = 0;
rgValueBlock* g_read = nullptr;
rgValueBlock* g_work = nullptr;
std::vector<rgSelEntry> g_sel;
bool g_selLoaded = false;

bool sameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    return *a == *b;
}

// Position of a bankless id among the upper-pane names (either naming).
int upperPos(uint16_t base) {
    for (size_t i = 0; i < g.absIds.size(); ++i)
        if (g.absIds[i] == base) return int(i);
    // Position i of both naming lists shares one slot, so a value stays in place when the naming
    // changes.
    for (size_t i = 0; i < g.funcIds.size() && i < g.absIds.size(); ++i)
        if (g.funcIds[i] == base) return int(i);
    return -1;
}
int lowerPos(uint16_t id) {
    const rgListHeader& h = g.list.head;
    for (int i = 0; i < h.lowerCount; ++i) {
        const size_t e = size_t(h.firstLower) + size_t(i);
        if (e < g.list.entries.size() && g.list.entries[e].id == id) return i;
    }
    return -1;
}

const rgList& listOf(const rgValueBlock* block) {
    return block && block->list ? *block->list : g.list;
}

void reportQuiet(int rc) {
    if (rc) CMsgCode(rc).Show(1);
}

bool ocd() {
    return appIsOcdBoard() != 0;
}

// Rows of a pane counted over its entries.
void countPane(rgList& l, bool lower) {
    rgListHeader& h = l.head;
    const int first = lower ? h.firstLower : h.firstUpper;
    const int n = lower ? h.lowerCount : h.upperCount;
    int shown = 0, rows = 0;
    for (int i = 0; i < n; ++i) {
        const size_t e = size_t(first + i);
        if (e >= l.entries.size()) break;
        const rgEntry& en = l.entries[e];
        if (!(en.flags & kRgShown)) continue;
        ++shown;
        // An expanded entry takes a row for itself and one per bit field: two plain entries and
        // one expanded with 8 fields make 11 rows.
        rows += 1 + ((en.flags & kRgExpanded) ? en.bitCount : 0);
    }
    (lower ? h.shownLower : h.shownUpper) = uint8_t(std::min(shown, 255));
    (lower ? h.rowsLower : h.rowsUpper) = uint8_t(std::min(rows, 255));
}

} // namespace

// Four words per upper name come first, then one per lower entry: 16 names and 10 lower entries
// give 74 words. Name 3 in bank 2 is word 14, and lower entry 5 is word 69.
rgValueBlock::rgValueBlock() {
    words_.assign(g.absIds.size() * kBanks + g.list.head.lowerCount, 0);
}

uint32_t* rgValueBlock::slot(uint16_t id, int bank) {
    return const_cast<uint32_t*>(static_cast<const rgValueBlock*>(this)->slot(id, bank));
}
// A negative bank means that the bank is taken from the id's upper bits; lower registers ignore
// it. Null comes back for an id in neither pane, an upper name in bank 4 or above, or a position
// past the block's end.
const uint32_t* rgValueBlock::slot(uint16_t id, int bank) const {
    const uint16_t base = uint16_t(id & kIdMask);
    const int b = bank >= 0 ? bank : id >> 11;
    size_t at = 0;
    if (const int p = upperPos(base); p >= 0) {
        if (b >= kBanks) return nullptr;
        at = size_t(p) * kBanks + size_t(b);
    } else if (const int q = lowerPos(base); q >= 0) {
        at = g.absIds.size() * kBanks + size_t(q);
    } else {
        return nullptr;
    }
    return at < words_.size() ? &words_[at] : nullptr;
}
void rgValueBlock::clear() {
    std::fill(words_.begin(), words_.end(), 0u);
}

// Fills a local state and replaces the shared one only at the end, so a failed database call
// changes nothing. Once built, the list stays until rgFreeRegList and further calls return 0 at
// once.
int rgBuildRegList() {
    if (g.built) return 0;
    uint16_t count = 0;
    void* data = nullptr;
    if (const ErrCode rc = DBGetData(2, &count, &data)) return int(rc);
    const auto* head = static_cast<const DBRegHead*>(data);
    ListState s;
    bool haveUpper = false, haveLower = false;
    uint8_t nextIndex = 0;
    uint16_t lastParent = 0xFFFF;
    for (uint32_t i = 0; head && head->recs && i < head->count; ++i) {
        const DBRegRec& r = head->recs[i];
        if ((r.kinds & 0x100) || !(r.kinds & 0x0F)) continue;
        char name[17] = {};
        std::memcpy(name, r.name, 16);
        if (r.parent == 0xFFFF) {
            const int at = int(s.list.entries.size());
            struct {
                const char* n;
                int* id;
                bool index;
            } specials[] = {{"PC", &s.pc, false},      {"SP", &s.sp, false},
                            {"PSW", &s.psw, true},     {"EIPSW", &s.eipsw, true},
                            {"FEPSW", &s.fepsw, true}, {"CTPSW", &s.ctpsw, true},
                            {"DBPSW", &s.dbpsw, true}};
            for (auto& sp : specials)
                if (sameName(name, sp.n)) *sp.id = r.number;
            (void)at;
            if (r.kinds & 0x03) {
                // First positions are stored in 8 bits, so registers beyond 255 entries are left
                // out.
                if (s.list.entries.size() >= 255) continue;
                rgEntry e;
                e.id = r.number;
                e.width = uint16_t(r.width);
                e.flags = kRgShown;
                if (r.kinds & 0x02) {
                    e.flags |= kRgLower;
                    // A pane is later read as a first position and a count, so its records must
                    // stand together in the database.
                    if (!haveLower) s.list.head.firstLower = uint8_t(s.list.entries.size());
                    haveLower = true;
                    ++s.list.head.lowerCount;
                } else {
                    if (!haveUpper) s.list.head.firstUpper = uint8_t(s.list.entries.size());
                    haveUpper = true;
                    s.absIds.push_back(r.number);
                    ++s.list.head.upperCount;
                }
                s.list.entries.push_back(e);
            } else if (r.kinds & 0x04) {
                s.funcIds.push_back(r.number);
            }
        } else {
            rgBitField b;
            b.id = r.number;
            b.parent = r.parent;
            // Fields are numbered from 0 under each parent, so those of one parent must be
            // adjacent: parents 7, 7, 9 give 0, 1, 0.
            nextIndex = r.parent == lastParent ? uint8_t(nextIndex + 1) : 0;
            lastParent = r.parent;
            b.index = uint8_t(nextIndex & 0x1F);
            // At most 31, which keeps the shift that builds the mask in rgReadRowValue defined.
            b.width = uint8_t(r.width & 0x1F);
            b.shift = uint8_t(r.fieldShift & 0x1F);
            b.name = name;
            s.bits.push_back(b);
        }
    }
    for (const rgBitField& b : s.bits)
        for (rgEntry& e : s.list.entries)
            if (e.id == b.parent) {
                if (e.bitCount < 255) ++e.bitCount;
                break;
            }
    // These four registers take over the PSW's field count, replacing whatever the loop above
    // counted for them.
    if (s.psw >= 0) {
        uint8_t n = 0;
        for (const rgEntry& e : s.list.entries)
            if (e.id == s.psw) n = e.bitCount;
        for (int id : {s.eipsw, s.fepsw, s.ctpsw, s.dbpsw})
            for (rgEntry& e : s.list.entries)
                if (id >= 0 && e.id == id) e.bitCount = n;
    }
    s.nameMode = 1;
    s.built = true;
    g = std::move(s);
    rgResetRows();
    return 0;
}

void rgFreeRegList() {
    g = ListState{};
}
bool rgListBuilt() {
    return g.built;
}
const rgListHeader& rgHeader() {
    return g.list.head;
}
const std::vector<rgEntry>& rgEntries() {
    return g.list.entries;
}
const std::vector<rgBitField>& rgBitFields() {
    return g.bits;
}
const std::vector<uint16_t>& rgAbsoluteIds() {
    return g.absIds;
}
const std::vector<uint16_t>& rgFunctionalIds() {
    return g.funcIds;
}
int rgPcId() {
    return g.pc;
}
int rgSpId() {
    return g.sp;
}
int rgPswId() {
    return g.psw;
}

void rgResetRows() {
    for (rgEntry& e : g.list.entries)
        e.flags = uint8_t((e.flags & kRgLower) | kRgShown);
    rgCountRows();
}
void rgCountRows() {
    countPane(g.list, false);
    countPane(g.list, true);
}

// Adds up the spans of the shown entries until the row falls inside one. With A expanded to 2
// fields and B after it, row 2 is A's second field (bitIndex 2) and row 3 is B (bitIndex 0). A
// negative row or one past the end gives -1 and a cleared row.
int rgRowLookup(int row, int bank, int pane, const rgValueBlock* block, rgRow* out,
                bool withName) {
    rgRow r;
    const rgList& l = listOf(block);
    const rgListHeader& h = l.head;
    const int first = pane ? h.firstLower : h.firstUpper;
    const int n = pane ? h.lowerCount : h.upperCount;
    const int b = pane ? 0 : bank;
    int at = 0;
    for (int i = 0; i < n && row >= 0; ++i) {
        const size_t ei = size_t(first + i);
        if (ei >= l.entries.size()) break;
        const rgEntry& e = l.entries[ei];
        if (!(e.flags & kRgShown)) continue;
        const int span = 1 + ((e.flags & kRgExpanded) ? e.bitCount : 0);
        if (row < at + span) {
            r.entry = int(ei);
            r.id = uint16_t(e.id + b * kBankStep);
            r.bitIndex = row - at;
            break;
        }
        at += span;
    }
    if (r.entry < 0) {
        if (out) *out = rgRow{};
        return -1;
    }
    const rgEntry& e = l.entries[size_t(r.entry)];
    if (r.bitIndex == 0) {
        if (withName) {
            char name[32] = {};
            RegGetRegSym(e.id, name);
            r.name[0] = e.bitCount == 0 ? ' ' : (e.flags & kRgExpanded) ? '-' : '+';
            for (size_t i = 0; name[i] && i + 2 < sizeof r.name; ++i)
                r.name[i + 1] = char(std::tolower(uint8_t(name[i])));
        }
    } else {
        int parent = e.id;
        if ((parent == g.eipsw || parent == g.fepsw) && g.psw >= 0) parent = g.psw;
        std::snprintf(r.name, sizeof r.name, "  ");
        // bitIndex counts from 1, as 0 is the register's own row, while the field index counts
        // from 0.
        for (const rgBitField& bf : g.bits)
            if (bf.parent == parent && bf.index == r.bitIndex - 1) {
                r.bitWidth = bf.width;
                r.shift = bf.shift;
                if (withName) std::snprintf(r.name, sizeof r.name, "  %s", bf.name.c_str());
                break;
            }
    }
    if (out) *out = r;
    return 0;
}

// Two members have a double use: expanded state and field count for a register row, shift and
// position from 1 for a bit row. The entry comes from the current list, even for a row found
// through a snapshot.
rgRowInfo rgGetRowInfo(const rgRow& row) {
    rgRowInfo i;
    if (row.entry < 0 || size_t(row.entry) >= g.list.entries.size()) return i;
    const rgEntry& e = g.list.entries[size_t(row.entry)];
    i.id = row.id;
    i.width = e.width;
    if (row.bitIndex == 0) {
        if (int(e.id) == g.pc && confBreakAreaActive()) i.width = 20;
        i.shiftOrExpanded = (e.flags & kRgExpanded) ? 1 : 0;
        i.indexOrCount = e.bitCount;
    } else {
        i.bitWidth = row.bitWidth;
        i.shiftOrExpanded = row.shift;
        i.indexOrCount = uint8_t(row.bitIndex);
    }
    return i;
}

int rgReadRowValue(int row, int bank, int pane, const rgValueBlock* block, uint32_t* value,
                   rgRowInfo* info) {
    rgRow r;
    if (rgRowLookup(row, pane ? 0 : bank, pane, block, &r, false) != 0) return -1;
    const rgRowInfo ri = rgGetRowInfo(r);
    if (info) *info = ri;
    uint32_t v = 0;
    const int rc = rgReadRegValue(uint16_t(r.id & kIdMask), pane ? 0 : bank, &v, block);
    // Cuts the field out of the register's word: 0xA4 with shift 5 and width 3 gives 5.
    if (ri.bitWidth) v = (v >> ri.shiftOrExpanded) & ((1u << ri.bitWidth) - 1);
    if (value) *value = v;
    return rc;
}

// Bank bits in id are dropped; the bank argument decides. With a block the target is not asked,
// and an id without a slot reads as 0 with no error.
int rgReadRegValue(uint16_t id, int bank, uint32_t* value, const rgValueBlock* block) {
    uint32_t v = 0;
    int rc = 0;
    if (id == 0xFFFF) {
        rc = -1;
    } else if (block) {
        const uint32_t* s = block->slot(uint16_t(id & kIdMask), bank);
        v = s ? *s : 0;
    } else {
        const uint16_t full = uint16_t((id & kIdMask) + bank * kBankStep);
        rc = int(RegGetData(0, 1, &full, &v));
        if (rc) {
            v = 0;
            reportQuiet(rc);
        }
    }
    if (value) *value = v;
    return rc;
}

// On return value holds what the register is known to contain: the word read back after a success,
// or after a failure the read block's word, or a fresh read if no block is attached. If that gives
// nothing either, the caller's value stays.
int rgWriteRegValue(uint16_t id, int bank, uint32_t* value) {
    if (id == 0xFFFF || !value) return -1;
    const uint16_t full = uint16_t((id & kIdMask) + bank * kBankStep);
    const int rc = int(RegSetData(0, 1, &full, value));
    if (rc == 0) {
        uint32_t back = 0;
        if (RegGetData(0, 1, &full, &back) == 0) *value = back;
    } else if (g_read) {
        if (const uint32_t* s = g_read->slot(full)) *value = *s;
    } else {
        uint32_t old = 0;
        if (RegGetData(0, 1, &full, &old) == 0) *value = old;
    }
    return rc;
}

// The block is cleared first, so a refused or failed read leaves zeros and not stale values.
int rgReadAllRegs(rgValueBlock* block) {
    if (!block) return -1;
    block->clear();
    const bool running = cpuIsRunning() != 0;
    if (running && ocd()) return kRunning;
    const bool ramMon = optGetRamMonitor() != 0;
    std::vector<uint16_t> ids;
    // While the program runs without the RAM monitor, the lower registers are not requested and
    // stay 0.
    if (!running || ramMon) {
        const rgListHeader& h = g.list.head;
        for (int i = 0; i < h.lowerCount; ++i)
            ids.push_back(g.list.entries[size_t(h.firstLower + i)].id);
    }
    for (int b = 0; b < kBanks; ++b)
        for (uint16_t id : g.absIds)
            ids.push_back(uint16_t(id + b * kBankStep));
    // Lower ids come first, so the cut falls on the last bank: 100 lower ids and 40 names in 4
    // banks make 260, and the last 5 names of bank 3 stay 0.
    if (ids.size() > size_t(kMaxIds)) ids.resize(kMaxIds);
    if (ids.empty()) return 0;
    std::vector<uint32_t> values(ids.size(), 0);
    const int rc = int(RegGetData(ramMon ? 2 : 0, uint16_t(ids.size()), ids.data(), values.data()));
    if (rc) {
        reportQuiet(rc);
        return rc;
    }
    for (size_t i = 0; i < ids.size(); ++i)
        if (uint32_t* s = block->slot(ids[i])) *s = values[i];
    return rc;
}

// With no read block attached there is nothing to compare with, so every word is written. A
// failure does not stop the loop; the first error is returned at the end.
int rgWriteChangedRegs(rgValueBlock* working) {
    if (!working) return 0;
    rgValueBlock* read = g_read;
    int first = 0;
    auto write = [&](uint16_t id, int bank) {
        uint32_t* w = working->slot(id, bank);
        const uint32_t* r = read ? read->slot(id, bank) : nullptr;
        if (!w || (r && *w == *r)) return;
        const int rc = rgWriteRegValue(id, bank, w);
        if (rc && !first) first = rc;
    };
    const rgListHeader& h = g.list.head;
    for (int i = 0; i < h.lowerCount; ++i)
        write(g.list.entries[size_t(h.firstLower + i)].id, 0);
    const std::vector<uint16_t>& names = g.nameMode ? g.absIds : g.funcIds;
    for (int b = 0; b < kBanks; ++b)
        for (size_t p = 0; p < g.absIds.size(); ++p)
            write(p < names.size() ? names[p] : g.absIds[p], b);
    // Words that were sent now hold what rgWriteRegValue handed back, so after this copy nothing
    // is pending, failed writes included.
    if (read) *read = *working;
    return first;
}

// Pending edits are lost, as the working block becomes a copy of the new read.
void rgRefreshValues() {
    if (!g_read || !g_work) return;
    rgReadAllRegs(g_read);
    *g_work = *g_read;
}

int rgIsPending(uint16_t id, int bank) {
    if (!g_read || !g_work) return 0;
    const uint32_t* a = g_read->slot(id, bank);
    const uint32_t* b = g_work->slot(id, bank);
    return a && b && *a != *b ? 1 : 0;
}

void rgSetNameMode(int absolute) {
    const int m = absolute ? 1 : 0;
    if (m == g.nameMode) return;
    const std::vector<uint16_t>& to = m ? g.absIds : g.funcIds;
    // Only ids are replaced, so an entry keeps its flags and field count. Positions beyond the end
    // of the functional list take their absolute id.
    for (size_t i = 0; i < g.absIds.size(); ++i) {
        const size_t e = size_t(g.list.head.firstUpper) + i;
        if (e < g.list.entries.size())
            g.list.entries[e].id = i < to.size() ? to[i] : g.absIds[i];
    }
    g.nameMode = m;
}
int rgGetNameMode() {
    return g.nameMode;
}

// Returns 0 when nothing was toggled, 1 after expanding and 2 after collapsing. The bank passed to
// the lookup does not matter, since it changes the id but not the entry.
int rgToggleRow(int pane, int row) {
    rgRow r;
    if (rgRowLookup(row, 0, pane, nullptr, &r, false) != 0 || r.bitIndex != 0) return 0;
    rgEntry& e = g.list.entries[size_t(r.entry)];
    if (e.bitCount == 0) return 0;
    e.flags ^= kRgExpanded;
    rgCountRows();
    return (e.flags & kRgExpanded) ? 1 : 2;
}

int rgGetCurrentBank() {
    uint16_t bank = 0;
    return RegGetCrnBankno(&bank) == 0 ? int(bank) : 0;
}
int rgGetDisplayedBank() {
    return g_bank;
}
// A bank out of range is clamped and still answered with -1: 5 selects 3, and -2 selects 0.
int rgSetDisplayedBank(int bank) {
    if (bank >= 0 && bank <= 3) {
        g_bank = bank;
        return 0;
    }
    g_bank = bank < 0 ? 0 : 3;
    return -1;
}

int rgMakeSnapshot(std::unique_ptr<rgValueBlock>* out) {
    if (!out) return -1;
    auto s = std::make_unique<rgValueBlock>();
    // A copy of the list, so later toggling or renaming does not shift the snapshot's rows.
    s->list = std::make_shared<rgList>(g.list);
    rgReadAllRegs(s.get());
    s->bank = uint16_t(g_bank);
    *out = std::move(s);
    return 0;
}

uint32_t rgReadPc(const rgValueBlock* block) {
    uint32_t v = 0;
    if (block) {
        if (g.pc >= 0) rgReadRegValue(uint16_t(g.pc), 0, &v, block);
        return v;
    }
    // The main frame's read at a stop, a reset and the connection: in real
    // time where the target allows it, and quiet (0 when it fails), since
    // a box there would stop the start-up.
    uint16_t id = g.pc >= 0 ? uint16_t(g.pc) : 0;
    if (g.pc < 0 && RegGetRegID(0, "PC", &id) != 0) return 0;
    return RegGetData(2, 1, &id, &v) == 0 ? v : 0;
}

// Both blocks get the value read back, so the PC does not count as pending. The main window is
// told last, when the blocks already agree.
int rgWritePc(uint32_t value) {
    int id = g.pc;
    if (id < 0) {
        uint16_t found = 0;
        if (RegGetRegID(0, "PC", &found) != 0) return -1;
        id = found;
    }
    uint32_t v = value;
    const int rc = rgWriteRegValue(uint16_t(id), 0, &v);
    if (rc == 0) {
        if (g_read)
            if (uint32_t* s = g_read->slot(uint16_t(id))) *s = v;
        if (g_work)
            if (uint32_t* s = g_work->slot(uint16_t(id))) *s = v;
        if (HWND m = appMainWnd()) ::SendMessageA(m, WM_FR_AFTERWRITEIN, 0, 0);
    }
    return rc;
}

// Only the pointers are kept, so the owner must attach null before destroying its blocks.
void rgAttachBlocks(rgValueBlock* read, rgValueBlock* working) {
    g_read = read;
    g_work = working;
}
rgValueBlock* rgReadBlock() {
    return g_read;
}
rgValueBlock* rgWorkingBlock() {
    return g_work;
}

std::vector<rgSelEntry>& rgSelection() {
    return g_sel;
}
bool rgSelectionLoaded() {
    return g_selLoaded;
}
void rgSetSelectionLoaded(bool on) {
    g_selLoaded = on;
}

// The id has to be one of the current naming mode; false means that no entry has it. Row counts
// are not updated here, so rgCountRows must follow the last change.
bool rgApplyRowFlags(uint16_t id, bool shown, bool expanded) {
    for (rgEntry& e : g.list.entries)
        if (e.id == id) {
            e.flags = uint8_t((e.flags & kRgLower) | (shown ? kRgShown : 0) |
                              (expanded ? kRgExpanded : 0));
            return true;
        }
    return false;
}
