// Device file reader: header, directory, the known sections, SFR post-processing
// and the version text.
#include <cstdlib>
#include <new>
#include <sys/stat.h>

#include "dev_data.h"

#include "err_codes.h"
#include "log.h"

// Loads a device file into one process-wide set of tables. DevRead checks the opening mark and a
// format byte, builds the version text from the 80-byte header and, when asked, goes on to
// loadAllSections, which matches the directory against g_rows and loads the rows in table order.
// SFR flags are adjusted last, because that step needs several sections in memory at once.
// Sections, header and widened bit tables belong to this module; devSection and devHeader lend
// pointers that last at most until devReleaseSections or the next load.
bool DevFile::open(const char* path) {
    close();
    f_ = std::fopen(path, "rb");
    if (!f_) return false;
    struct stat st;
    // A stream may also open on a directory or a device, where st_size is no measure of the
    // readable bytes. The size bounds later reads, so it is taken from regular files alone.
    if (fstat(fileno(f_), &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return false;
    }
    size_ = uint64_t(st.st_size);
    return true;
}

void DevFile::close() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
    size_ = 0;
}

bool DevFile::readAt(uint64_t off, void* buf, uint64_t n) {
    if (!f_ || !fits(off, n, 1)) return false;
    if (fseeko(f_, off_t(off), SEEK_SET) != 0) return false;
    // A short read counts as failure, although buf may already hold part of the data.
    return std::fread(buf, 1, n, f_) == n;
}

namespace {

// One section as held in memory. The row owns data, which is null until the section is loaded;
// count is then the number of usable records in it, and offset is where the section starts in the
// file.
struct SectRow {
    char tag[3];
    uint16_t kind;
    uint16_t count;
    uint32_t offset;
    void* data;
    uint16_t recSize; // in the file
};

// Known sections in loading order; ends with an empty tag.
SectRow g_rows[] = {
    {"SN", 2, 0, 0, nullptr, 40},  {"MI", 12, 0, 0, nullptr, 16}, {"VN", 23, 0, 0, nullptr, 24},
    {"V2", 24, 0, 0, nullptr, 40}, {"PT", 13, 0, 0, nullptr, 4},  {"SC", 16, 0, 0, nullptr, 24},
    {"MK", 14, 0, 0, nullptr, 20}, {"ZT", 25, 0, 0, nullptr, 44}, {"ES", 26, 0, 0, nullptr, 40},
    {"MT", 15, 0, 0, nullptr, 20}, {"EV", 22, 0, 0, nullptr, 8},  {"", 0, 0, 0, nullptr, 0},
};
// These are indexes into g_rows and must follow its order. decode also uses 1, 2, 3 and 7 as plain
// numbers for MI, VN, V2 and ZT, so inserting or moving a row means changing both places.
constexpr int kSN = 0, kSC = 5, kMK = 6, kES = 8, kMT = 9;

uint8_t* g_header = nullptr; // 80 bytes while held
// Index of the ES row once it is loaded. 0 can stand for "none" because that index belongs to SN.
int g_esRow = 0;
char g_path[2048];
char g_version[48];

constexpr uint32_t kPiece = 65532;

// Texts of a fixed width in a record: never past the width.
void copyName(char* dst, const uint8_t* src, size_t width) {
    // No terminator is added: a name that fills its width has no zero at the end and must be
    // compared or printed with that width.
    std::memcpy(dst, src, width);
}

// The memory form has a bits pointer that the 40 file bytes lack, so the record is built field by
// field. That pointer keeps the null from calloc until loadBitTables sets it.
void decodeSfr(DevSecSN& r, const uint8_t* p) {
    copyName(r.name, p, 16);
    r.bitNo = p[16];
    r.flags = p[17];
    r.group = p[18];
    r.reserved = p[19];
    r.size = le16(p + 20);
    r.addr = le16(p + 22);
    r.bitCount = le16(p + 24);
    r.access = le16(p + 26);
    r.accData1 = le32(p + 28);
    r.accData2 = le32(p + 32);
    r.fileOffset = le32(p + 36);
}

// Writes record i of a row into dst. MI, SC and ZT step by their struct size while memSize
// allocates recSize bytes per record, so those structs must stay at 16, 24 and 44 bytes.
void decode(int row, void* dst, const uint8_t* p, uint32_t i) {
    switch (row) {
    case kSN:
    case kES:
        decodeSfr(static_cast<DevSecSN*>(dst)[i], p);
        break;
    case 1: { // MI
        DevSecMI& r = static_cast<DevSecMI*>(dst)[i];
        r.first = le32(p);
        r.last = le32(p + 4);
        r.kind = le16(p + 8);
        std::memcpy(r.reserved, p + 10, 6);
        break;
    }
    case 2: // VN
    case 3: { // V2
        // VN and V2 share this path although their records are 24 and 40 bytes long, so the step
        // comes from recSize; a single struct size could not fit both. The raw copy is kept except
        // for addr, which is decoded from bytes 16 and 17.
        uint8_t* out = static_cast<uint8_t*>(dst) + uint64_t(i) * g_rows[row].recSize;
        std::memcpy(out, p, g_rows[row].recSize);
        DevSecVN& r = *reinterpret_cast<DevSecVN*>(out);
        r.addr = le16(p + 16);
        break;
    }
    case kSC: {
        DevSecSC& r = static_cast<DevSecSC*>(dst)[i];
        copyName(r.name, p, 16);
        r.value = le32(p + 16);
        std::memcpy(r.reserved, p + 20, 4);
        break;
    }
    case 7: { // ZT
        DevSecZT& r = static_cast<DevSecZT*>(dst)[i];
        copyName(r.name, p, 32);
        r.kind = le16(p + 32);
        r.count = le16(p + 34);
        std::memcpy(r.reserved, p + 36, 8);
        break;
    }
    default: // PT, EV: bytes
        std::memcpy(static_cast<uint8_t*>(dst) + uint64_t(i) * g_rows[row].recSize, p,
                    g_rows[row].recSize);
    }
}

// loadRecords sizes its allocation with this, so it must agree with the step that decode uses for
// the same row.
size_t memSize(int row) {
    switch (row) {
    case kSN:
    case kES:
        return sizeof(DevSecSN);
    case kMK:
    case kMT:
        return sizeof(DevSecMK);
    default:
        return g_rows[row].recSize;
    }
}

// The widened bit tables of the SN records: records whose tables overlap
// in the file point into one copy.
// (Never destroyed: the tables stay reachable until the process ends.)
std::vector<DevBitEntry*>& bitTables() {
    static auto* tables = new std::vector<DevBitEntry*>;
    return *tables;
}

// The bits pointers of the SN records dangle after this, which is why freeRow calls it only
// together with freeing those records.
void freeBitTables() {
    for (DevBitEntry* t : bitTables())
        std::free(t);
    bitTables().clear();
}

void freeRow(SectRow& r, int row) {
    // MK and MT records each own their sub block. count must cover filled records only; a null sub
    // is harmless to free.
    if (r.data && (row == kMK || row == kMT)) {
        auto* recs = static_cast<DevSecMK*>(r.data);
        for (uint32_t i = 0; i < r.count; ++i) std::free(recs[i].sub);
    }
    // Several SN records may point into one table, so the tables are freed through their own list.
    // Freeing them through the records could release one twice or from its middle.
    if (row == kSN) freeBitTables();
    std::free(r.data);
    r.data = nullptr;
    r.count = 0;
    r.offset = 0;
}

// MK or MT: records of 20 bytes, each followed by its sub-records.
ErrCode loadSubRecords(DevFile& f, SectRow& r, size_t subSize) {
    auto* recs = static_cast<DevSecMK*>(std::calloc(r.count, sizeof(DevSecMK)));
    if (!recs) return kDevNoMemory;
    // Records vary in length, so their positions are found by walking. Byte 16 of a head is its
    // number of sub-records: with 3 of 24 bytes, the next head starts 20 + 72 = 92 bytes further
    // on.
    uint64_t off = r.offset;
    for (uint32_t i = 0; i < r.count; ++i) {
        uint8_t head[20];
        if (!f.readAt(off, head, 20)) {
            r.data = recs;
            // The i records before this one are complete. Handing them over with that count lets
            // freeRow release their sub blocks.
            r.count = uint16_t(i);
            return kDevFormat;
        }
        off += 20;
        uint64_t bytes = uint64_t(head[16]) * subSize;
        std::memcpy(recs[i].head, head, 20);
        uint8_t* sub = nullptr;
        if (bytes) {
            if (!f.fits(off, bytes, 1)) {
                r.data = recs;
                r.count = uint16_t(i);
                return kDevFormat;
            }
            sub = static_cast<uint8_t*>(std::malloc(bytes));
            if (!sub || !f.readAt(off, sub, bytes)) {
                std::free(sub);
                r.data = recs;
                r.count = uint16_t(i);
                return sub ? kDevFormat : kDevNoMemory;
            }
        }
        recs[i].sub = sub;
        off += bytes;
    }
    r.data = recs;
    return 0;
}

// Fixed-size records, read in pieces and decoded into their memory form.
ErrCode loadRecords(DevFile& f, SectRow& r, int row) {
    // Checked before allocating, so a count that does not match the file cannot ask for more raw
    // buffer than the file has bytes.
    if (!f.fits(r.offset, r.count, r.recSize)) return kDevFormat;
    uint64_t bytes = uint64_t(r.count) * r.recSize;
    void* recs = std::calloc(r.count, memSize(row));
    auto* buf = static_cast<uint8_t*>(std::malloc(bytes));
    if (!recs || !buf) {
        std::free(recs);
        std::free(buf);
        return kDevNoMemory;
    }
    for (uint64_t done = 0; done < bytes;) {
        // 2000 SN records make 80000 bytes, read as 65532 and then 14468. A piece can end inside a
        // record, so decoding waits until the whole section is in buf.
        uint64_t n = bytes - done < kPiece ? bytes - done : kPiece;
        if (!f.readAt(r.offset + done, buf + done, n)) {
            std::free(buf);
            std::free(recs);
            return kDevFormat;
        }
        done += n;
    }
    for (uint32_t i = 0; i < r.count; ++i) decode(row, recs, buf + uint64_t(i) * r.recSize, i);
    std::free(buf);
    r.data = recs;
    return 0;
}

// Widens the bit tables of the loaded SN records. Records whose tables
// overlap in the file point into one copy, so the tables take memory in
// proportion to the file, however many records share them. A table that lies
// past the end of the file or cannot be read leaves its record without one;
// loading goes on.
void loadBitTables(DevFile& f, SectRow& r) {
    auto* recs = static_cast<DevSecSN*>(r.data);
    std::vector<DevSpan> spans;
    std::vector<DevSpanRun> runs;
    try {
        for (uint32_t i = 0; i < r.count; ++i) {
            DevSecSN& s = recs[i];
            if (!s.bitCount) continue;
            if (!f.fits(s.fileOffset, s.bitCount, 4)) {
                s.bitCount = 0;
                s.fileOffset = 0;
                continue;
            }
            // The record index travels with the span, so a table can be tied back to its record
            // whatever order the spans are in.
            spans.push_back({s.fileOffset, s.fileOffset + 4ull * s.bitCount, i});
        }
        runs = devSpanRuns(spans, 4);
        // With the room reserved inside the try block, push_back below cannot reallocate and throw
        // while raw and wide are held.
        bitTables().reserve(bitTables().size() + runs.size());
    } catch (const std::bad_alloc&) {
        runs.clear();
        spans.clear(); // no record gets a table
        for (uint32_t i = 0; i < r.count; ++i)
            recs[i].bitCount = 0;
    }
    for (const DevSpanRun& run : runs) {
        // File entries are 4 bytes. Tables at 1000 and 1008 with 4 entries each form the run 1000
        // to 1024, so n is 6.
        const uint64_t n = (run.last - run.first) / 4;
        auto* raw = static_cast<uint8_t*>(std::malloc(n * 4));
        auto* wide = static_cast<DevBitEntry*>(std::malloc(sizeof(DevBitEntry) * n));
        const bool ok = raw && wide && f.readAt(run.first, raw, n * 4);
        if (ok) {
            for (uint64_t k = 0; k < n; ++k) {
                wide[k].mask = le16(raw + 4 * k);
                wide[k].match = le16(raw + 4 * k + 2);
            }
            // From here bitTables owns the block; the records merely point into it.
            bitTables().push_back(wide);
        } else {
            std::free(wide);
        }
        std::free(raw);
        for (size_t i = run.from; i < run.to; ++i) {
            DevSecSN& s = recs[spans[i].record];
            if (ok) {
                // The offset within the run becomes an entry index: for a span at 1008 in a run
                // from 1000, bits is wide + 2. This needs span starts that lie whole entries from
                // the start of the run.
                s.bits = wide + (spans[i].first - run.first) / 4;
            } else {
                // Loading goes on; the record then has no bit table.
                s.bitCount = 0;
                s.fileOffset = 0;
            }
        }
    }
}

// The limit of 16 matters for names that fill the field and have no terminator.
bool sameName16(const char* a, const char* b) { return std::strncmp(a, b, 16) == 0; }

// Marks the SFRs that an SC entry covers within one SFR table.
void applySc(DevSecSN* recs, uint32_t n, const char* scName) {
    // The first record with the name decides the range; a name missing from this table changes
    // nothing.
    uint32_t i = 0;
    while (i < n && !sameName16(recs[i].name, scName)) ++i;
    if (i == n) return;
    uint32_t a = recs[i].addr;
    // Size 8 covers the address and the next one, size 16 the address and three more, other sizes
    // the address alone. With address 0xFF20 and size 8, records at 0xFF20 and 0xFF21 are marked.
    uint32_t w = recs[i].size == 8 ? 1 : recs[i].size == 16 ? 3 : 0;
    for (uint32_t k = 0; k < n; ++k) {
        DevSecSN& s = recs[k];
        if (s.addr < a || s.addr > a + w) continue;
        // Sets 0x20, clears 0x04 and then makes 0x01 and 0x02 exclusive, with 0x40 choosing 0x02.
        // Flags 0x44 become 0x62, and 0x06 becomes 0x21.
        s.flags = uint8_t((s.flags | 0x20) & ~0x04);
        if (s.flags & 0x40)
            s.flags = uint8_t((s.flags & ~0x01) | 0x02);
        else
            s.flags = uint8_t((s.flags & ~0x02) | 0x01);
    }
}

// Read-protect of an SFR spreads to its named bits.
void spreadReadProtect(DevSecSN* recs, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        // An odd size means a bit record, an even one the register. Only registers pass the flag
        // on, and only to bit records at the same address.
        if (!(recs[i].flags & 0x04) || (recs[i].size & 1)) continue;
        for (uint32_t k = 0; k < n; ++k)
            if (recs[k].addr == recs[i].addr && (recs[k].size & 1)) recs[k].flags |= 0x04;
    }
}

ErrCode loadAllSections(DevFile& f) {
    // Nothing of a file read before stays: its sections are freed, and a
    // section this file lacks reads empty.
    for (int row = 0; g_rows[row].tag[0]; ++row) freeRow(g_rows[row], row);
    g_esRow = 0;
    // Bytes 76 and 77 of the header give the number of directory entries, which start at offset 80
    // and take 12 bytes each: tag at 0, record count at 2, section offset at 4.
    uint32_t n = le16(g_header + 76);
    if (!f.fits(80, n, 12)) return kDevFormat;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t e[12];
        if (!f.readAt(80 + 12 * uint64_t(i), e, 12)) return kDevFormat;
        // Tags without a row are ignored. When a tag occurs twice, the later entry replaces the
        // earlier one.
        for (SectRow* r = g_rows; r->tag[0]; ++r)
            if (r->tag[0] == char(e[0]) && r->tag[1] == char(e[1])) {
                r->count = le16(e + 2);
                r->offset = le32(e + 4);
            }
    }
    for (int row = 0; g_rows[row].tag[0]; ++row) {
        SectRow& r = g_rows[row];
        if (!r.count) continue;
        if (r.offset > f.size()) return kDevRead;
        ErrCode rc;
        if (row == kMK) rc = loadSubRecords(f, r, 24);
        else if (row == kMT) rc = loadSubRecords(f, r, 28);
        else rc = loadRecords(f, r, row);
        if (rc) {
            // A failed loadSubRecords may leave finished records in data, and their count is still
            // needed to free them. Without data the count goes to 0 so that nobody walks a null
            // pointer.
            if (!r.data) r.count = 0;
            return rc;
        }
        if (row == kSN) {
            auto* recs = static_cast<DevSecSN*>(r.data);
            // Moves the file's 0x20 to 0x40, so 0x21 becomes 0x41. This must come before applySc,
            // which uses 0x20 for its own mark.
            for (uint32_t i = 0; i < r.count; ++i)
                if (recs[i].flags & 0x20) recs[i].flags = uint8_t((recs[i].flags & ~0x20) | 0x40);
            loadBitTables(f, r);
        } else if (row == kES) {
            g_esRow = row;
        }
    }
    SectRow& sn = g_rows[kSN];
    SectRow& es = g_rows[kES];
    auto* snRecs = static_cast<DevSecSN*>(sn.data);
    auto* esRecs = static_cast<DevSecSN*>(es.data);
    // Done after the loading loop because ES comes after SC in g_rows; inside the loop its records
    // would not be there yet.
    if (g_rows[kSC].data) {
        auto* sc = static_cast<DevSecSC*>(g_rows[kSC].data);
        for (uint32_t i = 0; i < g_rows[kSC].count; ++i) {
            if (snRecs) applySc(snRecs, sn.count, sc[i].name);
            if (g_esRow && esRecs) applySc(esRecs, es.count, sc[i].name);
        }
    }
    if (snRecs) spreadReadProtect(snRecs, sn.count);
    if (esRecs) spreadReadProtect(esRecs, es.count);
    return 0;
}

// "ZJQ/0[ZJQ0F0103] V1.10"; false for an unknown series code.
bool buildVersionText(const uint8_t* h, char* out) {
    // Read as signed, so codes from 0x80 up are negative and refused, as are 8 and 12 to 19.
    int series = int8_t(h[36]);
    char st[24];
    if (series >= 0 && series <= 7) std::snprintf(st, sizeof st, "ZJQ/%1d", series);
    else if (series == 9) std::strcpy(st, "ZJQ/0S");
    else if (series == 10) std::strcpy(st, "MFT");
    else if (series == 11) std::strcpy(st, "MFS");
    else if (series >= 20) std::strcpy(st, "WYQ0 Device File ");
    else return false;
    // The 17th byte keeps a name of full 16 characters terminated.
    char name[17] = {};
    std::memcpy(name, h + 52, 16);
    char fv[8];
    // The bytes are printed in hex with the high one first: 0x01 in h[41] and 0x10 in h[40] give
    // "1.10".
    std::snprintf(fv, sizeof fv, "%X.%02X", h[41], h[40]);
    // A zero byte or '0' gives the plain "V1.10" form; another character, such as 'a', gives
    // "E1.10a".
    char ed = char(h[42]);
    char full[64];
    if (ed == '0' || ed == 0) std::snprintf(full, sizeof full, "%s[%s] V%s", st, name, fv);
    else std::snprintf(full, sizeof full, "%s[%s] E%s%c", st, name, fv, ed);
    std::snprintf(out, 48, "%.47s", full);
    return true;
}

} // namespace

ErrCode DevRead(const char* path, int loadSections) {
    LogEnter("DevRead");
    // Cleared first, so devFilePath is empty after a failed open.
    g_path[0] = 0;
    DevFile f;
    if (!path || std::strlen(path) >= sizeof g_path || !f.open(path)) return kDevOpen;
    uint8_t mark[2];
    if (!f.readAt(0, mark, 2) || mark[0] != 0x1A) return kDevFormat;
    std::strcpy(g_path, path);
    uint8_t local[80];
    uint8_t* h = local;
    // Without loadSections the header goes to the stack, and the sections and header held from an
    // earlier load stay as they are.
    if (loadSections) {
        if (!g_header && !(g_header = static_cast<uint8_t*>(std::malloc(80)))) return kDevNoMemory;
        h = g_header;
    }
    auto dropHeader = [&] {
        if (h == g_header) {
            std::free(g_header);
            g_header = nullptr;
        }
    };
    if (!f.readAt(0, h, 80)) {
        dropHeader();
        return kDevFormat;
    }
    if (h[39] != 0x02) return kDevVersion;
    char text[48];
    if (!buildVersionText(h, text)) {
        dropHeader();
        return kDevFormat;
    }
    // Copied only once the text is complete, so a refused series code keeps the previous text.
    std::memcpy(g_version, text, sizeof text);
    if (!loadSections) return 0;
    return loadAllSections(f);
}

// Pointers obtained from devHeader and devSection are invalid after this. The version text and the
// path are kept.
void devReleaseSections() {
    for (int row = 0; g_rows[row].tag[0]; ++row) freeRow(g_rows[row], row);
    g_esRow = 0;
    std::free(g_header);
    g_header = nullptr;
}

const uint8_t* devHeader() { return g_header; }

// True means that the kind is known, not that the file had it: a missing section gives count 0 and
// null data. Both out pointers are written without a test and must be valid.
bool devSection(uint16_t kind, uint16_t* count, void** data) {
    for (SectRow* r = g_rows; r->tag[0]; ++r)
        if (r->kind == kind) {
            *count = r->count;
            *data = r->data;
            return true;
        }
    return false;
}

const char* devVersionText() { return g_version; }
const char* devFilePath() { return g_path; }
