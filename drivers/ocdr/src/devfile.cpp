// The second core's reading of the device file: SFR tables with aliases,
// flash items and blocks, the OCD information check, memory areas, mirror
// ranges and device values, through the shared device-file walkers.
#include "ocdr.h"
#include "ocdr_flash.h"

#include <devfile.h>
#include <exdrv.h>

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// Fills the single record g from device-file sections and answers later queries about registers,
// blocks and mirrored addresses from it. The readers build on each other's results: dev_checkzt
// resets the voltage that dev_readod may set, dev_readod supplies source bounds that readMi keeps,
// readMi sizes the second SFR table that readTags allocates, and checkOcd weighs what dev_readev
// and readTags stored. g_lock is not recursive, so locking entry points use the unlocked helpers
// and must not call one another while they hold it.
constexpr int32_t kBad = kDrvBadFile;
constexpr int32_t kNoMem = kDrvNoMemory;

// Builds the value from single bytes, so p may be unaligned and the host's byte order does not
// matter: 34 12 gives 0x1234.
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Sfr {
    uint8_t byteAttr = 0, wordAttr = 0;
    uint16_t flags = 0;
    uint32_t bits = 0;
    // 0x8000 means no alias; another value is an offset from 0xF0000 that reads are sent to
    // instead.
    uint16_t alias = 0x8000;
};
struct Name {
    uint16_t addr;
    char name[17];
};
struct FlItem {
    uint16_t kind, sub;
    uint32_t value;
};

struct Dev {
    std::vector<Sfr> sfr, sfr2;
    bool tables = false;
    std::vector<FlItem> fl;
    std::vector<OcdrBlock> blocks;
    uint32_t flvalue3 = 0;
    bool unsupported = false;
    uint16_t ocdWord = 0;
    uint8_t ocdOpt = 0, ev0 = 0;
    uint32_t sfr2Size = 0;
    uint32_t srcS = 0, srcE = 0, tgtT = 0, tgtU = 0;
    bool srcSSet = false, srcESet = false;
    int32_t voltage = -1;
    uint8_t ckc = 0;
    uint32_t clock = 8000, commodes = 0;
    uint16_t flashType = 0;
    uint32_t flpmc = 0, mask[4] = {};
    char version[16] = {}, name[32] = {};
};
std::mutex g_lock;
Dev g;

bool noFile(const char* path) {
    return std::strcmp(path, "\\NODEVFILE\\") == 0;
}

// Opens PATH: 0, 1 for the no-file path (nothing to read), or 261.
int openFile(DevfFile& f, const char* path, int32_t* rc) {
    *rc = 0;
    if (!path || !*path) return *rc = kBad, -1;
    if (noFile(path)) return 1;
    if (f.open(path)) return *rc = kBad, -1;
    return 0;
}

// COUNT records of SIZE bytes at OFF, read at once after the size check.
int32_t readRecords(DevfFile& f, const DevfDirEntry& d, size_t size, std::vector<uint8_t>& out) {
    // The size check comes before the resize, so a count the file cannot hold does not lead to an
    // allocation.
    if (!f.fits(d.offset, d.count, size)) return kBad;
    try {
        out.resize(size_t(d.count) * size);
    } catch (const std::bad_alloc&) {
        return kNoMem;
    }
    return f.read(d.offset, out.data(), out.size()) ? 0 : kBad;
}

// A sixteen-character name has no terminator in the record, so the copy stops at 16 and out17
// needs room for the added zero.
void nameOf(const uint8_t* rec, char* out17) {
    size_t n = 0;
    while (n < 16 && rec[n])
        ++n;
    std::memcpy(out17, rec, n);
    out17[n] = 0;
}

// Last address of the second area: a size of 0x800 gives 0xF07FF. With size 0 the result is
// 0xEFFFF, below the area's start, so range tests against it fail.
uint32_t sfr2End() {
    return 0xF0000 + g.sfr2Size - 1;
}

Sfr* entryOf(uint32_t a) {
    if (a >= 0xFFF00 && a <= 0xFFFFF && !g.sfr.empty()) return &g.sfr[a - 0xFFF00];
    // The table size is tested besides sfr2Size because readMi can change the size before readTags
    // has rebuilt the table.
    if (a >= 0xF0000 && g.sfr2Size && a <= sfr2End() && a - 0xF0000 < g.sfr2.size())
        return &g.sfr2[a - 0xF0000];
    return nullptr;
}

bool isUnsupportedKind(uint16_t k) {
    return (k >= 14 && k <= 16) || (k >= 20 && k <= 31) || (k >= 41 && k <= 48) || k >= 50;
}

// SN or ES records into TABLE (indexed from BASE), the name rows to NAMES.
int32_t readSfrs(DevfFile& f, const DevfDirEntry& d, std::vector<Sfr>& table, bool special,
                 std::vector<Name>& names) {
    std::vector<uint8_t> raw;
    if (const int32_t rc = readRecords(f, d, 40, raw)) return rc;
    for (size_t i = 0; i < d.count; ++i) {
        const uint8_t* r = &raw[i * 40];
        Name row{get16(r + 22), {}};
        nameOf(r, row.name);
        // The name is kept even for kind 1 rows, which are skipped below, so that readAliases can
        // still resolve them.
        names.push_back(row);
        const uint16_t kind = get16(r + 20);
        if (kind == 1) continue;
        // The first area's table covers 0xFFF00 to 0xFFFFF and is indexed by the low address byte,
        // so address 0xFF20 lands in entry 0x20. The second area uses the address itself as its
        // index.
        const uint32_t index = special ? (row.addr & 0xFF) : row.addr;
        if (index >= table.size()) continue; // beyond the second SFR area
        Sfr& e = table[index];
        if (kind == 4) {
            e.byteAttr = r[17];
            e.bits = get32(r + 28);
        } else {
            e.wordAttr = r[17];
        }
        // Flags are merged with OR because one address can have a kind 4 row and another row, each
        // filling its own attribute byte.
        e.flags |= get16(r + 26);
        if (!special) continue;
        // Register addresses are picked up by name and kept as full addresses, with 0xF0000 added
        // to the 16-bit value.
        if (std::strcmp(row.name, "FLPMC") == 0) g.flpmc = 0xF0000 | row.addr;
        for (int m = 0; m < 4; ++m)
            if (std::strcmp(row.name, ("MK" + std::to_string(m)).c_str()) == 0)
                g.mask[m] = 0xF0000 | row.addr;
    }
    return 0;
}

// Finds each alias record's register by name, searching the SN names before the ES names; the
// first usable match wins, and a record whose name matches nothing is ignored. Both name lists
// must therefore be complete before this runs.
int32_t readAliases(DevfFile& f, const DevfDirEntry& d, const std::vector<Name>& sn,
                    const std::vector<Name>& es) {
    std::vector<uint8_t> raw;
    if (const int32_t rc = readRecords(f, d, 24, raw)) return rc;
    for (size_t i = 0; i < d.count; ++i) {
        const uint8_t* r = &raw[i * 24];
        char name[17];
        nameOf(r, name);
        Sfr* e = nullptr;
        for (const Name& row : sn)
            if (!e && std::strncmp(row.name, name, 16) == 0) e = &g.sfr[row.addr & 0xFF];
        for (const Name& row : es)
            if (!e && std::strncmp(row.name, name, 16) == 0) e = entryOf(0xF0000 + row.addr);
        if (e) e->alias = get16(r + 16);
    }
    return 0;
}

int32_t readFl(DevfFile& f, const DevfDirEntry& d) {
    std::vector<uint8_t> raw;
    if (const int32_t rc = readRecords(f, d, 8, raw)) return rc;
    g.fl.clear();
    for (size_t i = 0; i < d.count; ++i) {
        const uint8_t* r = &raw[i * 8];
        const FlItem it{get16(r), get16(r + 2), get32(r + 4)};
        g.fl.push_back(it);
        // Only remembered here; checkOcd turns it into an error, and only when bit 0 of the option
        // byte is set.
        if (isUnsupportedKind(it.kind)) g.unsupported = true;
    }
    const FlItem* count = nullptr;
    for (const FlItem& it : g.fl)
        if (!count && it.kind == 1 && it.sub == 0) count = &it;
    if (!count) return kBad;
    // The count bounds the table; a count that the items cannot fill is
    // refused below before anything is allocated for it.
    size_t kind2 = 0;
    for (const FlItem& it : g.fl)
        if (it.kind == 2) ++kind2;
    if (kind2 != count->value) return kBad;
    g.blocks.assign(kind2, OcdrBlock{});
    size_t at = 0;
    // Each kind 2 item gives only a block's last address, so its first is taken from the item
    // before and the items must come in ascending order. With a count of 2, item 0 ending at 0x3FF
    // gives 0 to 0x3FF, size 0x400, and sets the next start to 0x400; item 1 ending at 0x7FF then
    // gives 0x400 to 0x7FF.
    for (const FlItem& it : g.fl) {
        if (it.kind == 3) g.flvalue3 = it.value;
        if (it.kind != 2 || at >= g.blocks.size()) continue;
        OcdrBlock& b = g.blocks[at];
        if (it.sub == 0) b.first = 0;
        b.number = it.sub;
        b.last = it.value;
        b.size = b.last - b.first + 1;
        // The last block does not move the index on.
        if (uint32_t(it.sub) + 1 != count->value) {
            if (at + 1 < g.blocks.size()) g.blocks[at + 1].first = b.last + 1;
            ++at;
        }
    }
    return 0;
}

// Leaves sfr2Size alone, because readTags calls this and then allocates the second table from that
// size.
void freeTables() {
    g.sfr.clear();
    g.sfr2.clear();
    g.tables = false;
    g.fl.clear();
    g.blocks.clear();
}

int32_t readTags(const char* path) {
    DevfFile f;
    int32_t rc;
    const int o = openFile(f, path, &rc);
    // The no-file path ends here with 0 and leaves the earlier tables in place.
    if (o) return rc;
    freeTables();
    g.unsupported = false;
    const uint8_t* h = f.header();
    if (get16(h + 76) == 0) return kBad;
    // The two bytes are zeroed in a copy, which leaves the reader's own header as it was.
    uint8_t hdr[80];
    std::memcpy(hdr, h, 80);
    hdr[67] = 0;
    hdr[75] = 0;
    devf_header_texts(hdr, g.version, sizeof g.version, g.name, sizeof g.name);
    const DevfDirEntry* sn = f.find("SN", true);
    // SN is the one section that must exist; ES, SC and FL are optional, and their absence is no
    // error.
    if (!sn) return kBad;
    std::vector<Name> snNames, esNames;
    try {
        g.sfr.assign(256, Sfr{});
        g.sfr2.assign(g.sfr2Size, Sfr{});
    } catch (const std::bad_alloc&) {
        return kNoMem;
    }
    rc = readSfrs(f, *sn, g.sfr, true, snNames);
    if (!rc)
        if (const DevfDirEntry* es = f.find("ES", true))
            rc = readSfrs(f, *es, g.sfr2, false, esNames);
    // Aliases come after both SFR sections because they are resolved through the names those two
    // collected.
    if (!rc)
        if (const DevfDirEntry* sc = f.find("SC", true)) rc = readAliases(f, *sc, snNames, esNames);
    if (!rc)
        if (const DevfDirEntry* fl = f.find("FL", true)) rc = readFl(f, *fl);
    // A failure in any section drops what the earlier ones filled in, so no half-read set of
    // tables remains.
    if (rc) {
        freeTables();
        return rc;
    }
    g.tables = true;
    return 0;
}

// Checks a memory area against the limits of its kind. Kind 0 must start at 0 and end on a 1 KB
// boundary: 0xFFFF passes, 0xFE00 does not. Kinds not listed pass unchecked.
bool regionOk(uint16_t kind, uint32_t s, uint32_t e) {
    switch (kind) {
    case 0:
        return s == 0 && e < 0xF0000 && (e & 0x3FF) == 0x3FF;
    case 1:
        return e == 0xFFEFF && s > 0xF07FF && s % 128 == 0;
    case 2:
        return e == 0xFEFF && s > 0xFAFF && s % 64 == 0;
    case 3:
        // A zero start or end marks the area as absent, which is accepted here and then skipped by
        // readMi.
        return !(s && e) || (e == 0xF7FF && s >= 0xBA00 && s % 512 == 0);
    case 16:
        return s > 0xFFEFF && e > 0xFFEFF && e >= s;
    case 36: // inside the chip's 1 MB
        return s > 0xEFFFF && e > 0xEFFFF && e >= s && e <= 0xFFFFF;
    default:
        return true;
    }
}

// Applies area records one by one as they pass regionOk, so areas ahead of a bad record have
// already been entered in the map when this returns the error.
int32_t readMi(const char* path) {
    DevfFile f;
    int32_t rc;
    if (openFile(f, path, &rc)) return rc;
    g.tgtT = g.tgtU = 0;
    // A bound set by dev_readod survives; only the others are cleared and may be filled by kind 41
    // below. dev_readod therefore has to run first.
    if (!g.srcSSet) g.srcS = 0;
    if (!g.srcESet) g.srcE = 0;
    const DevfDirEntry* d = f.find("MI");
    if (!d) return 0;
    std::vector<uint8_t> raw;
    if ((rc = readRecords(f, *d, 16, raw))) return rc;
    for (size_t i = 0; i < d->count; ++i) {
        const uint8_t* r = &raw[i * 16];
        const uint32_t s = get32(r), e = get32(r + 4);
        const uint16_t kind = get16(r + 8);
        if (!regionOk(kind, s, e)) return kBad;
        switch (kind) {
        case 0:
            ocdr::map_set(s, e, OCDR_MAP_ROM);
            break;
        case 1:
        case 2:
            ocdr::map_set(s, e, OCDR_MAP_RAM);
            break;
        case 3:
            if (s && e) ocdr::map_set(s, e, OCDR_MAP_MEM2);
            break;
        case 10:
            if (s && e) ocdr::map_set(s, e, OCDR_MAP_DFLASH);
            break;
        case 36:
            // The limits in regionOk keep this at 0x10000 or less, which bounds the table readTags
            // allocates.
            g.sfr2Size = e - s + 1;
            break;
        case 39:
            if (s && e) g.tgtT = s, g.tgtU = e;
            break;
        case 41:
            if (s && e) {
                if (!g.srcSSet) g.srcS = s;
                if (!g.srcESet) g.srcE = e;
            }
            break;
        default:
            break;
        }
    }
    return 0;
}

// Judges only stored values and reads no file; the path matters just for the no-file case, which
// passes at once. dev_readev and readTags must have run before it.
int32_t checkOcd(const char* path) {
    if (path && noFile(path)) return 0;
    // A zero word with a nonzero option byte counts as bad information, while both at zero count
    // as none, which is also what a file lacking the EV section leads to.
    if (g.ocdWord == 0) return g.ocdOpt ? kDrvBadDebugInfo : kDrvNoDebugInfo;
    // Any bit outside 0x0733 is refused: 0x0001 passes this line, 0x0004 does not.
    if (g.ocdWord & 0xF8CC) return kDrvBadDebugInfo;
    if (g.ocdOpt >= 16) return kDrvBadDebugInfo;
    if (!(g.ocdOpt & 1)) return 0;
    if (g.unsupported) return kDrvBadDebugInfo;
    // The first item of kind 0, sub 0 decides by its upper half, which must be 1 to 4: 0x00020000
    // gives 2 and passes.
    for (const FlItem& it : g.fl)
        if (it.kind == 0 && it.sub == 0) {
            const uint32_t hi = it.value >> 16;
            return hi >= 1 && hi <= 4 ? 0 : kDrvBadDebugInfo;
        }
    return kDrvNoDebugInfo;
}

// The pair of access bits and the attribute byte for an item's size.
void accessOf(const Sfr& e, uint16_t size, unsigned* pair, uint8_t* attr) {
    // In each pair bit 0 allows reading and bit 1 writing. Flags of 0x90 give 2 for size 1, write
    // only, and 1 for size 0, read only.
    if (size == 1) {
        *pair = (e.flags >> 6) & 3;
        *attr = e.wordAttr;
    } else if (size == 0) {
        *pair = (e.flags >> 4) & 3;
        *attr = e.byteAttr;
    } else {
        *pair = e.flags & 3;
        *attr = e.byteAttr;
    }
}

bool inSfrAreas(uint32_t a) {
    return (a >= 0xFFF00 && a <= 0xFFFFF) || (a >= 0xF0000 && a <= sfr2End() && g.sfr2Size);
}

} // namespace

namespace ocdr {

int32_t dev_readev(const char* path) {
    std::lock_guard<std::mutex> l(g_lock);
    // Cleared before the file is opened, so a failed read cannot leave an earlier device's values
    // for checkOcd.
    g.ocdWord = 0;
    g.ocdOpt = g.ev0 = 0;
    DevfFile f;
    int32_t rc;
    if (openFile(f, path, &rc)) return rc;
    const DevfDirEntry* d = f.find("EV");
    if (!d) return 0; // the OCD check answers its absence
    uint8_t r[8];
    if (!f.read(d->offset, r, 8)) return kBad;
    g.ev0 = r[0];
    g.ocdWord = get16(r + 1);
    g.ocdOpt = r[3];
    return 0;
}

int32_t dev_readmi(const char* path) {
    std::lock_guard<std::mutex> l(g_lock);
    return readMi(path);
}

int32_t dev_readtags(const char* path) {
    std::lock_guard<std::mutex> l(g_lock);
    return readTags(path);
}

int32_t dev_checkocd(const char* path) {
    std::lock_guard<std::mutex> l(g_lock);
    return checkOcd(path);
}

// Takes no lock itself, since each step locks on its own. The order matters: areas give the second
// table's size, the tables give the items that the final check looks at.
int32_t dev_readtables(const char* path) {
    if (const int32_t rc = dev_readmi(path)) return rc;
    if (const int32_t rc = dev_readtags(path)) return rc;
    return dev_checkocd(path);
}

// Walks the nested ZT tables only to prove that their offsets and counts fit the file; nothing
// from them is stored.
int32_t dev_checkzt(const char* path) {
    std::lock_guard<std::mutex> l(g_lock);
    DevfFile f;
    int32_t rc;
    if (openFile(f, path, &rc)) return rc;
    // -1 stands for no voltage given. Running this after dev_readod would wipe the value that one
    // stored.
    g.voltage = -1;
    const DevfDirEntry* d = f.find("ZT");
    if (!d) return 0;
    std::vector<uint8_t> raw;
    if ((rc = readRecords(f, *d, 44, raw))) return rc;
    for (size_t i = 0; i < d->count; ++i) {
        const uint8_t* r = &raw[i * 44];
        const uint16_t kind = get16(r + 32);
        if (kind != 1 && kind != 2) return kBad;
        // A directory entry is made up from the record's own count and offset, so the sub-table
        // goes through the same bounds check as a section.
        const DevfDirEntry subs{{'Z', 'T'}, get16(r + 34), get32(r + 40)};
        std::vector<uint8_t> sub;
        if (subs.count && (rc = readRecords(f, subs, 40, sub))) return rc;
        for (size_t j = 0; j < subs.count; ++j) {
            const uint8_t* s = &sub[j * 40];
            const uint16_t n = get16(s + 32);
            if (n && !f.fits(get32(s + 36), n, 16)) return kBad;
        }
    }
    return 0;
}

// Stores option values, the last one winning where an item repeats. It holds g_lock while calling
// the cfg_ setters, so those must not call back into a locking dev_ function.
int32_t dev_readod(const char* path) {
    std::lock_guard<std::mutex> l(g_lock);
    DevfFile f;
    int32_t rc;
    if (openFile(f, path, &rc)) return rc;
    g.srcSSet = g.srcESet = false;
    const DevfDirEntry* d = f.find("OD");
    if (!d) return 0;
    std::vector<uint8_t> raw;
    if ((rc = readRecords(f, *d, 8, raw))) return rc;
    for (size_t i = 0; i < d->count; ++i) {
        const uint8_t* r = &raw[i * 8];
        const uint16_t kind = get16(r), sub = get16(r + 2);
        const uint32_t v = get32(r + 4);
        // Kind 15 is the one kind that uses a sub number other than 0: sub 0 sets the source
        // start, sub 1 its end, and the flags stop readMi from replacing them.
        if (kind == 15) {
            if (sub == 0) g.srcS = v, g.srcSSet = true;
            if (sub == 1) g.srcE = v, g.srcESet = true;
            continue;
        }
        if (sub != 0) continue;
        switch (kind) {
        case 1:
            g.voltage = int32_t(v);
            break;
        case 2:
            g.ckc = uint8_t(v);
            break;
        case 3:
            g.clock = v;
            break;
        case 4:
            g.commodes = v;
            break;
        case 9:
            cfg_flashlowestvoltage(v);
            break;
        case 11:
            cfg_manualresettime(v);
            break;
        case 12:
            cfg_flashclocksetting(v);
            break;
        case 13:
            cfg_flashfrequency(v);
            break;
        case 14:
            // The upper half is kept as the flash type, so 0x00020001 stores 2, while the chip
            // kind gets the full value.
            g.flashType = uint16_t(v >> 16);
            ocdr::chip_setkind(v);
            break;
        default:
            break;
        }
    }
    return 0;
}

// Decides where a register read goes. 0 means read at *addr, 1 means not readable with value set
// to all ones, and 2 means no access is to be made and value is 0; *addr is written only with 0.
int sfr_readaddr(ExSfrItem* item, uint32_t* addr) {
    std::lock_guard<std::mutex> l(g_lock);
    const uint32_t a = item->offset;
    const Sfr* e = inSfrAreas(a) ? entryOf(a) : nullptr;
    if (!e) { // outside, or no tables were read
        item->value = 0;
        return 2;
    }
    unsigned pair;
    uint8_t attr;
    accessOf(*e, item->data_size, &pair, &attr);
    bool readable = pair & 1;
    // Squaring a one-bit mask doubles its bit position, because bits holds a read and a write flag
    // for each register bit. Mask 0x08 gives 0x40, the read flag of bit 3.
    if (readable && item->data_size == 3) readable = (e->bits & (item->bit * item->bit)) != 0;
    if (readable) {
        // The alias is tried before the attribute, so a register that has one is read there even
        // when attribute bit 2 is set.
        if (e->alias != 0x8000) {
            *addr = 0xF0000 + e->alias;
            return 0;
        }
        if (attr & 4) {
            item->value = 0;
            return 2;
        }
        *addr = a;
        return 0;
    }
    // A write-only register can still be read through its alias. The test is for exactly 2, so a
    // single bit that failed the check above does not get this way out.
    if (pair == 2 && e->alias != 0x8000) {
        *addr = 0xF0000 + e->alias;
        return 0;
    }
    item->value = 0xFFFFFFFF;
    return 1;
}

// Uses the return codes of sfr_readaddr, but writes go to the register's own address and never to
// the alias; value stays untouched when access is refused.
int sfr_writeaddr(ExSfrItem* item, uint32_t* addr) {
    std::lock_guard<std::mutex> l(g_lock);
    const uint32_t a = item->offset;
    const Sfr* e = inSfrAreas(a) ? entryOf(a) : nullptr;
    if (!e) {
        item->value = 0;
        return 2;
    }
    unsigned pair;
    uint8_t attr;
    accessOf(*e, item->data_size, &pair, &attr);
    if (!(pair & 2)) return 1;
    // The write flag sits one position above the read flag: mask 0x08 gives 0x80.
    if (item->data_size == 3 && !(e->bits & (2 * item->bit * item->bit))) return 1;
    *addr = a;
    return 0;
}

namespace {
// Returns 1 for word access, 0 for byte access and 0xFFFF for neither, preferring word. Flags of
// 0x70 hold word pair 1 and byte pair 3, so reading gives 1 and writing gives 0. The caller holds
// g_lock.
uint16_t bitWidth(const ExSfrItem* item, unsigned want) {
    const Sfr* e = inSfrAreas(item->offset) ? entryOf(item->offset) : nullptr;
    if (!e) return 0xFFFF;
    const unsigned w = (e->flags >> 6) & 3, b = (e->flags >> 4) & 3;
    if (w == want || w == 3) return 1;
    if (b == want || b == 3) return 0;
    return 0xFFFF;
}
} // namespace

uint16_t sfr_bitwidth_read(const ExSfrItem* item) {
    std::lock_guard<std::mutex> l(g_lock);
    return bitWidth(item, 1);
}
uint16_t sfr_bitwidth_write(const ExSfrItem* item) {
    std::lock_guard<std::mutex> l(g_lock);
    return bitWidth(item, 2);
}

uint32_t dev_sfr2end() {
    std::lock_guard<std::mutex> l(g_lock);
    return sfr2End();
}

// Translates between the source range S to E and the target range T to U in either direction,
// lining them up at their ends. With 0x1000 to 0x1FFF and 0xF1000 to 0xF1FFF, 0x1234 becomes
// 0xF1234 and back. Returns 0, leaving *out alone, when there is no counterpart.
int dev_mirror(uint32_t a, uint32_t* out) {
    std::lock_guard<std::mutex> l(g_lock);
    const uint32_t S = g.srcS, E = g.srcE, T = g.tgtT, U = g.tgtU;
    // A zero bound means the range was not given.
    if (!S || !E) return 0;
    if (a >= S && a <= E) {
        if (!T || !U) return 0;
        *out = U + a - E;
        return 1;
    }
    if (T && U && a >= T && a <= U) {
        const uint32_t b = a + E - U;
        // The target range may be longer than the source, so the result is checked before it is
        // handed out.
        if (b >= S && b <= E) {
            *out = b;
            return 1;
        }
    }
    return 0;
}

uint32_t dev_blockcount() {
    std::lock_guard<std::mutex> l(g_lock);
    return uint32_t(g.blocks.size());
}

// Hands out a copy made under the lock, since a later read of the file clears the vector.
int dev_blockof(uint32_t a, OcdrBlock* out) {
    std::lock_guard<std::mutex> l(g_lock);
    for (const OcdrBlock& b : g.blocks)
        if (b.first <= a && a <= b.last) {
            *out = b;
            return 1;
        }
    return 0;
}

int dev_block(uint32_t i, OcdrBlock* out) {
    std::lock_guard<std::mutex> l(g_lock);
    if (i >= g.blocks.size()) return 0;
    *out = g.blocks[i];
    return 1;
}

// Returns 0 when found and -1 when not, unlike the block queries, which return 1 and 0. The first
// matching item wins.
int dev_flitem(uint16_t kind, uint16_t sub, uint32_t* value) {
    std::lock_guard<std::mutex> l(g_lock);
    for (const FlItem& it : g.fl)
        if (it.kind == kind && it.sub == sub) {
            *value = it.value;
            return 0;
        }
    return -1;
}

uint32_t dev_flvalue3() {
    return g.flvalue3;
}
uint8_t dev_ocdopt() {
    return g.ocdOpt;
}
int32_t dev_voltage() {
    return g.voltage;
}
uint8_t dev_ckcvalue() {
    return g.ckc;
}
uint32_t dev_clock() {
    return g.clock;
}
uint32_t dev_commodes() {
    return g.commodes;
}
uint16_t dev_flashtype() {
    return g.flashType;
}
uint32_t dev_flpmc() {
    return g.flpmc;
}
uint32_t dev_mask(int i) {
    // 0 stands both for an index out of range and for a mask register that no SN row named.
    return i >= 0 && i < 4 ? g.mask[i] : 0;
}

void dev_texts(char* version, size_t vsize, char* name, size_t nsize) {
    std::lock_guard<std::mutex> l(g_lock);
    frame_copy_text(version, vsize, g.version);
    frame_copy_text(name, nsize, g.name);
}

void dev_cleartexts() {
    std::lock_guard<std::mutex> l(g_lock);
    g.version[0] = g.name[0] = 0;
}

void dev_freetables() {
    std::lock_guard<std::mutex> l(g_lock);
    freeTables();
}

void dev_reset() {
    std::lock_guard<std::mutex> l(g_lock);
    g = Dev{};
}

} // namespace ocdr
