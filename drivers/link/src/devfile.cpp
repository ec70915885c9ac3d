// The driver's reading of the device file. Each step opens the file anew;
// every count and offset is checked against the file's size before it
// decides a read or an allocation.
#include "devfile.h"

#include <strings.h>

#include <cstring>
#include <new>

// Parses the device file's header, directory and tagged record blocks into the one DevfState that
// the rest of the driver reads. A reading step opens its own DevfFile, clears the fields it owns,
// looks up its tag and copies fixed-size little-endian records, so nothing of the file stays open
// between steps. The steps depend on each other through that state: devf_check_ev judges what
// devf_read_ev and devf_read_main left, devf_read_od may replace the voltage of devf_read_zt, and
// devf_fit_word_lists needs the lists of devf_read_main and the XRAM range of devf_read_mi.
const char kDevfNoFile[] = "\\NODEVFILE\\";

namespace {

// devf_state hands out a reference to this object, so a later step changes what its holders see,
// and pointers to list elements do not survive a new reading.
DevfState g_devf;

// Built from single bytes, so neither the host's byte order nor the alignment of P matters;
// devf_read_ev reads at an odd offset.
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t get32(const uint8_t* p) {
    // The casts come before the shifts: a byte of 0x80 or more shifted by 24 as a plain int would
    // not fit its positive range.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool isNoFile(const char* path) {
    return path && std::strcmp(path, kDevfNoFile) == 0;
}

// Opens the file for one step: 0 and *skip false when open, 0 and *skip
// true for the no-file path that cannot be opened, else the error.
int openStep(DevfFile& f, const char* path, bool* skip) {
    *skip = false;
    // A null or empty path is an error and does not count as the no-file path.
    if (!path || !*path) return kDrvBadFile;
    const int rc = f.open(path);
    if (rc == 0) return 0;
    // The open is tried first, so the no-file path is skipped only when that open failed.
    if (isNoFile(path)) {
        *skip = true;
        return 0;
    }
    return rc;
}

// Reads COUNT records of SIZE bytes at OFF into OUT.
int readRecords(DevfFile& f, uint64_t off, uint64_t count, uint64_t size,
                std::vector<uint8_t>& out) {
    // The size check precedes the resize, so a wrong count in the file cannot cause an allocation
    // larger than the file itself.
    if (!f.fits(off, count, size)) return kDrvBadFile;
    try {
        out.resize(size_t(count * size));
    } catch (const std::bad_alloc&) {
        return kDrvNoMemory;
    }
    return f.read(off, out.data(), count * size) ? 0 : kDrvBadFile;
}

// At most 16 characters of a record's name, always terminated.
void copyName(char* dst, const uint8_t* src) {
    // A name that fills all 16 bytes has no terminator in the record, so DST needs room for 17.
    size_t n = 0;
    while (n < 16 && src[n]) {
        dst[n] = char(src[n]);
        ++n;
    }
    dst[n] = 0;
}

// Returns to their empty values the fields that devf_read_main fills, apart from the header texts
// and unlisted_kind, which that step clears itself. It runs before a reading and again after a
// failed one, so no half-read table remains.
void freeTables() {
    DevfState& s = g_devf;
    std::memset(s.page, 0, sizeof s.page);
    std::memset(s.ext, 0, sizeof s.ext);
    s.tables = false;
    s.sn_names.clear();
    s.es_names.clear();
    s.list1r.clear();
    s.list1w.clear();
    s.list2r.clear();
    s.list2w.clear();
    s.list1_dropped = s.list2_dropped = s.fixed_routine = false;
    s.flpmc = s.amph = s.port = -1;
    s.usb_state = 0;
    s.blocks.clear();
    s.fl.clear();
    s.block_count = s.write_unit = 0;
}

// One SFR record of SN or ES into its table entry.
void fillEntry(DevfSfrAttr& e, const uint8_t* r, const char* name) {
    const uint16_t kind = get16(r + 20);
    // Kind 4 supplies the attribute for byte and bit access, any other kind the one for words. Two
    // records at the same address thus complete one entry.
    if (kind == 4) {
        e.byte_attr = r[17];
        e.copied[0] = get32(r + 28);
        e.copied[1] = get32(r + 32);
    } else {
        e.word_attr = r[17];
    }
    // ORed because several records may describe one address; this relies on freeTables having
    // zeroed the entry before.
    e.flags |= get16(r + 26);
    e.usb_block = strncasecmp(name, "UF0", 3) == 0 ? 1 : 0;
}

// Word lists over a table: an entry that is word readable (bit 6) joins
// READ unless it and the next entry are both byte readable (bit 4); the
// same with bits 7 and 5 for WRITE. NAMEOF gives the entry's name record.
template <typename NameOf>
void formLists(const DevfSfrAttr* table, size_t n, std::vector<DevfName>& read,
               std::vector<DevfName>& write, NameOf nameOf) {
    for (size_t i = 0; i < n; ++i) {
        // The last entry has no neighbour and takes 0 for it, so its byte bits alone cannot keep
        // it out of a list. Example: flags 0x50 followed by 0x10 stay out of READ, while 0x50
        // followed by 0 joins it.
        const uint16_t f = table[i].flags, next = i + 1 < n ? table[i + 1].flags : 0;
        const DevfName* name = nullptr;
        // NAMEOF is asked last, only for entries that qualify; one without a name record is left
        // out. The lists come out in table order, and that position later becomes the routine
        // index.
        if ((f & 0x40) && !((f & 0x10) && (next & 0x10)) && (name = nameOf(i)))
            read.push_back(*name);
        if ((f & 0x80) && !((f & 0x20) && (next & 0x20)) && (name = nameOf(i)))
            write.push_back(*name);
    }
}

// Fills the page table and the names from the SN records, picks out a few SFRs by name, then forms
// list 1. The lists need the finished table, since an entry is judged together with the next one.
int readSn(DevfFile& f, const DevfDirEntry& e) {
    DevfState& s = g_devf;
    std::vector<uint8_t> recs;
    if (int rc = readRecords(f, e.offset, e.count, 40, recs)) return rc;
    try {
        s.sn_names.reserve(e.count);
    } catch (const std::bad_alloc&) {
        return kDrvNoMemory;
    }
    bool p12 = false;
    for (size_t k = 0; k < e.count; ++k) {
        const uint8_t* r = &recs[k * 40];
        DevfName n{get16(r + 22), {}};
        copyName(n.name, r);
        // A kind 1 record gives only its name and address; it leaves the table entry alone.
        if (get16(r + 20) != 1) {
            fillEntry(s.page[n.addr & 0xFF], r, n.name);
            if (std::strcmp(n.name, "FLPMC") == 0) {
                s.flpmc = n.addr;
            } else if (!p12) {
                // P12 wins wherever it stands. Until it appears, the latest of P0 to P7 is kept,
                // so P0, P3, P12, P5 ends with the address of P12.
                if (std::strcmp(n.name, "P12") == 0) {
                    s.port = n.addr;
                    p12 = true;
                } else if (n.name[0] == 'P' && n.name[1] >= '0' && n.name[1] <= '7' && !n.name[2]) {
                    s.port = n.addr;
                }
            }
        }
        s.sn_names.push_back(n);
        if (std::strcmp(n.name, "AMPH") == 0) s.amph = n.addr;
        // State 2 takes both names in this order: UCKCNT counts only after UCKC has been seen.
        if (std::strcmp(n.name, "UCKC") == 0)
            s.usb_state = 1;
        else if (s.usb_state == 1 && std::strcmp(n.name, "UCKCNT") == 0)
            s.usb_state = 2;
    }
    formLists(s.page, 256, s.list1r, s.list1w, [&](size_t i) -> const DevfName* {
        for (const DevfName& n : s.sn_names)
            if ((n.addr & 0xFF) == i) return &n;
        return nullptr;
    });
    // Both names go to the end of the read list, so the indices of the entries before them do not
    // move.
    if (s.usb_state == 2)
        for (const char* want : {"FLR2H", "FLR2L"})
            for (const DevfName& n : s.sn_names)
                if (std::strcmp(n.name, want) == 0) s.list1r.push_back(n);
    return 0;
}

// The range check must come before the masking with 0x3FF: 0xFAFE gives index 766, but 0xFB00
// would give 768, past the table, and 0xFC00 would land on entry 0.
bool inExtTable(uint32_t addr) {
    return addr >= 0xF800 && addr <= 0xFAFE;
}

int readEs(DevfFile& f, const DevfDirEntry& e) {
    DevfState& s = g_devf;
    std::vector<uint8_t> recs;
    if (int rc = readRecords(f, e.offset, e.count, 40, recs)) return rc;
    for (size_t k = 0; k < e.count; ++k) {
        const uint8_t* r = &recs[k * 40];
        DevfName n{get16(r + 22), {}};
        copyName(n.name, r);
        if (get16(r + 20) != 1 && inExtTable(n.addr)) fillEntry(s.ext[n.addr & 0x3FF], r, n.name);
        // Names outside the table are kept as well, so the searches over es_names repeat the range
        // check.
        s.es_names.push_back(n);
    }
    // Only names whose address lies in the table stand for its entries.
    formLists(s.ext, 768, s.list2r, s.list2w, [&](size_t j) -> const DevfName* {
        for (const DevfName& n : s.es_names)
            if (inExtTable(n.addr) && (n.addr & 0x3FF) == j) return &n;
        return nullptr;
    });
    return 0;
}

// Matches SC records to SFRs by name, so the SN and ES names must be read first. A name found
// among the SN names is not looked for in ES, and an unknown name is ignored.
int readSc(DevfFile& f, const DevfDirEntry& e) {
    DevfState& s = g_devf;
    std::vector<uint8_t> recs;
    if (int rc = readRecords(f, e.offset, e.count, 24, recs)) return rc;
    for (size_t k = 0; k < e.count; ++k) {
        const uint8_t* r = &recs[k * 24];
        char name[17];
        copyName(name, r);
        const uint16_t at = get16(r + 16);
        auto find = [&](const std::vector<DevfName>& list) -> const DevfName* {
            for (const DevfName& n : list)
                if (std::strcmp(n.name, name) == 0) return &n;
            return nullptr;
        };
        if (const DevfName* n = find(s.sn_names))
            s.page[n->addr & 0xFF].read_addr = at;
        else if ((n = find(s.es_names)) && inExtTable(n->addr))
            s.ext[n->addr & 0x3FF].read_addr = at;
    }
    return 0;
}

bool unlistedFlKind(uint16_t kind) {
    return (kind >= 14 && kind <= 16) || (kind >= 20 && kind <= 31) || kind > 40;
}

// Works in two passes because the block count may stand anywhere among the records: the first
// stores the records and finds the count, the second builds the blocks.
int readFl(DevfFile& f, const DevfDirEntry& e) {
    DevfState& s = g_devf;
    std::vector<uint8_t> recs;
    if (int rc = readRecords(f, e.offset, e.count, 8, recs)) return rc;
    s.fl.resize(e.count);
    for (size_t k = 0; k < e.count; ++k) {
        const uint8_t* r = &recs[k * 8];
        s.fl[k] = DevfFlRecord{get16(r), get16(r + 2), get32(r + 4)};
        // Not an error here; devf_check_ev refuses such a file when bit 0 of ev_flags is set.
        if (unlistedFlKind(s.fl[k].kind)) s.unlisted_kind = true;
        if (s.fl[k].kind == 1) s.block_count = s.fl[k].value;
    }
    // A count above the records can never be met; refused before any block
    // is stored, as is a block that is not the next one below the count.
    if (s.block_count > e.count) return kDrvBadFile;
    s.blocks.reserve(s.block_count);
    for (const DevfFlRecord& r : s.fl) {
        if (r.kind == 3) s.write_unit = r.value;
        if (r.kind != 2) continue;
        if (r.number != s.blocks.size() || r.number >= s.block_count) return kDrvBadFile;
        // A block record holds only its last address; the start follows from the block before.
        // With last addresses 0x3FF and 0x7FF, block 1 starts at 0x400 and has size 0x400.
        const uint32_t first = s.blocks.empty() ? 0 : s.blocks.back().last + 1;
        // The second test catches a previous block that ended at 0xFFFFFFFF, where the next start
        // wraps to 0.
        if (r.value < first || (!s.blocks.empty() && first == 0)) return kDrvBadFile;
        s.blocks.push_back(DevfBlock{r.number, first, r.value, r.value - first + 1});
    }
    // Too few blocks are refused too. Without a kind 1 record the count is 0, and any block record
    // fails.
    return s.blocks.size() == s.block_count ? 0 : kDrvBadFile;
}

} // namespace

// ---- DevfFile ----

DevfFile::~DevfFile() {
    if (f_) std::fclose(f_);
}

// Takes the size first, because read and fits check against it, then the 80-byte header and the
// directory behind it. A failed return leaves the handle to the destructor.
int DevfFile::open(const char* path) {
    f_ = std::fopen(path, "rb");
    if (!f_) return kDrvBadFile;
    if (fseeko(f_, 0, SEEK_END) != 0) return kDrvBadFile;
    const off_t end = ftello(f_);
    if (end < 0) return kDrvBadFile;
    size_ = uint64_t(end);
    if (!read(0, header_, 80)) return kDrvBadFile;
    const uint16_t n = get16(header_ + 76);
    if (!fits(80, n, 12)) return kDrvBadFile;
    // The 12-byte entries are decoded from raw bytes; DevfDirEntry's layout in memory need not
    // match the file's.
    std::vector<uint8_t> raw(size_t(n) * 12);
    if (n && !read(80, raw.data(), raw.size())) return kDrvBadFile;
    dir_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* d = &raw[i * 12];
        dir_[i] = DevfDirEntry{{char(d[0]), char(d[1])}, get16(d + 2), get32(d + 4)};
    }
    return 0;
}

bool DevfFile::fits(uint64_t off, uint64_t count, uint64_t size) const {
    // OFF is tested first so that the subtraction cannot wrap. The product cannot overflow for the
    // 16-bit counts and small record sizes used here.
    return off <= size_ && count * size <= size_ - off;
}

bool DevfFile::read(uint64_t off, void* buf, uint64_t len) {
    if (!f_ || !fits(off, len, 1)) return false;
    // A length of 0 succeeds without touching BUF, which may be null for an empty vector, but OFF
    // must still lie within the file.
    if (len == 0) return true;
    if (fseeko(f_, off_t(off), SEEK_SET) != 0) return false;
    return std::fread(buf, 1, size_t(len), f_) == len;
}

const DevfDirEntry* DevfFile::find(const char* tag, bool last) const {
    const DevfDirEntry* found = nullptr;
    for (const DevfDirEntry& d : dir_) {
        if (d.tag[0] != tag[0] || d.tag[1] != tag[1] || !d.count || !d.offset) continue;
        found = &d;
        if (!last) break;
    }
    return found;
}

// ---- Header texts and codes ----

void devf_header_texts(const uint8_t* h, char* version, size_t vsize, char* device, size_t dsize) {
    // The number is printed in hex digits: 0x0123 gives "V1.23", and with the letter b at offset
    // 42 "E1.23b".
    const uint16_t v = get16(h + 40);
    const char ed = char(h[42]);
    if (ed)
        std::snprintf(version, vsize, "E%x.%02x%c", v >> 8, v & 0xFF, ed);
    else
        std::snprintf(version, vsize, "V%x.%02x", v >> 8, v & 0xFF);
    // The two fields may fill their bytes without a terminator, so they are copied and terminated
    // before printing.
    char chip[16], suffix[8];
    std::memcpy(chip, h + 52, 15);
    chip[15] = 0;
    std::memcpy(suffix, h + 68, 7);
    suffix[7] = 0;
    std::snprintf(device, dsize, "%s(%s)", chip, suffix);
}

uint8_t devf_conn_code(uint32_t code) {
    const uint32_t hi = code >> 16;
    // Only the upper half decides for a code other than 0: 0x01010005 gives 17, 0x01020000 gives
    // 32.
    return code == 0 || hi == 0x0101 || hi == 0x0201 ? 17 : 32;
}

// ---- The steps ----

int devf_read_ev(const char* path) {
    // Cleared before the open, so a failure or a missing EV entry leaves both at 0, which
    // devf_check_ev reports as no debug information.
    g_devf.ev_word = 0;
    g_devf.ev_flags = 0;
    DevfFile f;
    bool skip;
    if (int rc = openStep(f, path, &skip)) return rc;
    if (skip) return 0;
    const DevfDirEntry* e = f.find("EV");
    if (!e) return 0;
    uint8_t r[8];
    if (!f.read(e->offset, r, 8)) return kDrvBadFile;
    g_devf.ev_word = get16(r + 1);
    g_devf.ev_flags = r[3];
    return 0;
}

int devf_read_bs(const char* path) {
    DevfState& s = g_devf;
    s.bank_first = s.bank_last = 0;
    s.bank_byte = 0;
    DevfFile f;
    bool skip;
    if (int rc = openStep(f, path, &skip)) return rc;
    if (skip) return 0;
    const DevfDirEntry* e = f.find("BS");
    if (!e) return 0;
    uint8_t r[16];
    if (!f.read(e->offset, r, 16)) return kDrvBadFile;
    // The count's low byte only: the upper bytes are not the driver's.
    const uint8_t n = r[8];
    const uint32_t end = get32(r + 12);
    if (n > 13) return kDrvBadFile;
    if (n) {
        if (end < 0x8000 || end > 0xBFFF) return kDrvBadFile;
        // The range check above makes END's top digit 8 to 11, so this is four times N plus 0 to
        // 3. With N 3 and END 0xBFFF it is 12 + 11 - 8 = 15; the largest value is 55.
        s.bank_byte = uint8_t(n * 4 + (end >> 12) - 8);
    }
    s.bank_first = get32(r);
    s.bank_last = get32(r + 4);
    return 0;
}

// Sorts the MI records by kind into single ranges and the list of special areas. A later record of
// the same kind replaces the range of an earlier one, and unknown kinds are passed over.
int devf_read_mi(const char* path) {
    DevfState& s = g_devf;
    s.areas.clear();
    s.xram = s.extram = s.shortaddr = DevfRange{};
    s.rom_end = s.hsram_start = 0;
    DevfFile f;
    bool skip;
    if (int rc = openStep(f, path, &skip)) return rc;
    if (skip) return 0;
    const DevfDirEntry* e = f.find("MI");
    if (!e) return 0;
    std::vector<uint8_t> recs;
    if (int rc = readRecords(f, e->offset, e->count, 16, recs)) return rc;
    for (size_t k = 0; k < e->count; ++k) {
        const uint8_t* r = &recs[k * 16];
        const DevfArea a{get32(r), get32(r + 4), get16(r + 8), get16(r + 10), get32(r + 12)};
        switch (a.kind) {
        case 0:
            // The area must start at 0 and end on a 4 KB boundary, at 0xEFFF at most.
            if (a.first != 0 || a.last > 0xF000 || (a.last & 0xFFF) != 0xFFF) return kDrvBadFile;
            s.rom_end = a.last;
            break;
        case 2:
            if (a.last != 0xFEFF || a.first < 0xFB00 || a.first % 0x40) return kDrvBadFile;
            s.hsram_start = a.first;
            break;
        case 3:
            // A record with either bound 0 is passed over before the checks, so the range stays
            // unset.
            if (a.first && a.last) {
                if (a.first < 0xBA00 || a.first % 0x200) return kDrvBadFile;
                s.xram = DevfRange{a.first, a.last, true};
            }
            break;
        case 13:
        case 24:
            if (a.first && a.last)
                (a.kind == 13 ? s.extram : s.shortaddr) = DevfRange{a.first, a.last, true};
            break;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 10:
        case 14:
        case 25:
        case 26:
        case 27:
        case 35:
            // Only areas wholly inside 0xF800-0xFAFF are kept; one that crosses either end is left
            // out.
            if (a.first > 0xF7FF && a.last < 0xFB00) s.areas.push_back(a);
            break;
        default:
            break;
        }
    }
    return 0;
}

int devf_read_main(const char* path) {
    DevfState& s = g_devf;
    freeTables();
    s.unlisted_kind = false;
    s.version_text[0] = s.device_text[0] = 0;
    DevfFile f;
    bool skip;
    if (int rc = openStep(f, path, &skip)) return rc;
    if (skip) return 0;
    devf_header_texts(f.header(), s.version_text, sizeof s.version_text, s.device_text,
                      sizeof s.device_text);
    const DevfDirEntry* sn = f.find("SN", true);
    const DevfDirEntry* es = f.find("ES", true);
    const DevfDirEntry* sc = f.find("SC", true);
    const DevfDirEntry* fl = f.find("FL", true);
    // SN is required, the other three are optional. The order is fixed: SC looks up names that SN
    // and ES stored.
    int rc = sn ? readSn(f, *sn) : kDrvBadFile;
    if (!rc && es) rc = readEs(f, *es);
    if (!rc && sc) rc = readSc(f, *sc);
    if (!rc && fl) rc = readFl(f, *fl);
    if (rc) {
        freeTables();
        return rc;
    }
    // Set only after every table succeeded; until then devf_sfr_attr returns null. The no-file
    // path returns earlier and leaves it false.
    s.tables = true;
    return 0;
}

// Judges the kept state and does not open PATH, so devf_read_ev and devf_read_main must have run
// for the same file.
int devf_check_ev(const char* path) {
    const DevfState& s = g_devf;
    if (isNoFile(path)) return 0;
    if (s.ev_word == 0) return s.ev_flags == 0 ? kDrvNoDebugInfo : kDrvBadDebugInfo;
    if ((s.ev_word & 0xFC80) || s.ev_flags >= 16) return kDrvBadDebugInfo;
    // Without bit 0 the FL records do not matter and the check ends here.
    if (!(s.ev_flags & 1)) return 0;
    if (s.unlisted_kind) return kDrvBadDebugInfo;
    for (const DevfFlRecord& r : s.fl)
        if (r.kind == 0 && r.number == 0) {
            const uint32_t hi = r.value >> 16;
            // The first record of kind 0 and number 0 decides alone: 0x00020000 has upper half 2
            // and passes, 0x00050000 is refused.
            return hi >= 1 && hi <= 4 ? 0 : kDrvBadDebugInfo;
        }
    return kDrvNoDebugInfo;
}

// Walks three levels: ZT records, their 40-byte sub-records, and the data each of those points to.
int devf_read_zt(const char* path) {
    DevfState& s = g_devf;
    s.voltage = 0xFFFFFFFF;
    DevfFile f;
    bool skip;
    if (int rc = openStep(f, path, &skip)) return rc;
    if (skip) return 0;
    const DevfDirEntry* e = f.find("ZT");
    if (!e) return 0;
    std::vector<uint8_t> recs, subs;
    if (int rc = readRecords(f, e->offset, e->count, 44, recs)) return rc;
    for (size_t k = 0; k < e->count; ++k) {
        const uint8_t* r = &recs[k * 44];
        const uint16_t kind = get16(r + 32), n = get16(r + 34), sel = get16(r + 36);
        if (kind != 1 && kind != 2) return kDrvBadFile;
        if (int rc = readRecords(f, get32(r + 40), n, 40, subs)) return rc;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* sub = &subs[i * 40];
            const uint64_t size = uint64_t(get16(sub + 32)) * 16, at = get32(sub + 36);
            if (!f.fits(at, size, 1)) return kDrvBadFile;
            uint8_t d[16];
            // Only the first 12 bytes are needed; a sub-record with a size of 0 has no data and is
            // passed over.
            if (size < 12 || !f.read(at, d, 12)) continue;
            // SEL counts from 1, so SEL 1 picks sub-record 0 and SEL 0 picks none. A later match
            // replaces an earlier voltage.
            if (get16(d) == 3 && get32(d + 4) == 1 && i + 1 == sel) s.voltage = get32(d + 8);
        }
    }
    return 0;
}

// Does not clear the voltage, so it must run after devf_read_zt, which does. A record with id 1
// and a value other than 0 then takes precedence.
int devf_read_od(const char* path) {
    DevfState& s = g_devf;
    s.unit_code = 0;
    s.pcc_after_reset = 0;
    DevfFile f;
    bool skip;
    int rc = openStep(f, path, &skip);
    const DevfDirEntry* e = !rc && !skip ? f.find("OD") : nullptr;
    std::vector<uint8_t> recs;
    if (!rc && e) rc = readRecords(f, e->offset, e->count, 8, recs);
    for (size_t k = 0; !rc && e && k < e->count; ++k) {
        const uint8_t* r = &recs[k * 8];
        const uint16_t id = get16(r), sub = get16(r + 2);
        const uint32_t v = get32(r + 4);
        if (sub != 0) continue;
        if (id == 1 && v) s.voltage = v;
        if (id == 2) s.pcc_after_reset = uint8_t(v);
        if (id == 14) s.unit_code = v;
    }
    // Runs on errors too: the unit code is then still 0, which gives 17.
    s.conn_code = devf_conn_code(s.unit_code);
    return rc;
}

const DevfState& devf_state() {
    return g_devf;
}

// Leaves the memory ranges, header texts, voltage and codes in place; devf_reset_all clears those
// as well.
void devf_free() {
    freeTables();
    g_devf.areas.clear();
}

void devf_reset_all() {
    devf_free();
    g_devf = DevfState{};
}

// With the lists empty, devf_routine_index gives -1 for every address.
void devf_reset_word_lists() {
    g_devf.list1r.clear();
    g_devf.list1w.clear();
    g_devf.list2r.clear();
    g_devf.list2w.clear();
}

bool devf_usb_chip() {
    return g_devf.usb_state == 2;
}

// List 1 is searched first and wins for an address in both. An entry of list 2 takes two indices:
// with 5 entries in list 1, the third of list 2 gets 5 + 4 + 1 = 10.
int devf_routine_index(uint16_t addr, bool write) {
    const DevfState& s = g_devf;
    const std::vector<DevfName>& l1 = write ? s.list1w : s.list1r;
    const std::vector<DevfName>& l2 = write ? s.list2w : s.list2r;
    for (size_t p = 0; p < l1.size(); ++p)
        if (l1[p].addr == addr) return s.fixed_routine ? -3 : s.list1_dropped ? -2 : int(p) + 1;
    for (size_t q = 0; q < l2.size(); ++q)
        if (l2[q].addr == addr)
            return s.fixed_routine ? -3 : s.list2_dropped ? -2 : int(l1.size() + 2 * q + 1);
    return -1;
}

// Must run after devf_read_main, which clears the marks, and devf_read_mi, which sets the XRAM
// range. Entries of list 2 count double: 30 in list 1 and 55 in list 2 give 140, above 128, so
// only list 2 is dropped.
void devf_fit_word_lists() {
    DevfState& s = g_devf;
    const size_t one = s.list1r.size() + s.list1w.size();
    const size_t t = one + 2 * (s.list2r.size() + s.list2w.size());
    s.list1_dropped = s.list2_dropped = s.fixed_routine = false;
    // An XRAM that ends at 0xF7FF lowers the limit to 32 and, when it is exceeded, chooses the
    // fixed routine in place of the drop marks.
    if (s.xram.set && s.xram.last == 0xF7FF)
        s.fixed_routine = one > 32 || t > 32;
    else if (one > 128)
        s.list1_dropped = s.list2_dropped = true;
    else if (t > 128)
        s.list2_dropped = true;
}

// Goes through the areas in file order, and a later match replaces an earlier one. *end is written
// only on a match, so it keeps the caller's value when the result is 255.
uint8_t devf_special_area(uint32_t addr, uint32_t* end) {
    uint8_t kind = 255;
    for (const DevfArea& a : g_devf.areas) {
        if (addr < a.first || addr > a.last) continue;
        const uint16_t type = a.attr & 3;
        // An area with both low attribute bits 0 ends the search and leaves the result found so
        // far.
        if (type == 0) break;
        kind = type == 1 ? 17 : 16;
        if (end) *end = a.last;
    }
    return kind;
}

// Compares the first nine characters only, so the text in parentheses has no influence. Before a
// header is read the text is empty and the result is 0.
int devf_chip_case() {
    const char* t = g_devf.device_text;
    if (std::strncmp(t, "zCX78F921", 9) == 0) return 1;
    if (std::strncmp(t, "zCX78F922", 9) == 0) return 3;
    return 0;
}
