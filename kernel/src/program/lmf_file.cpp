// Load-module file access: cache, buffered readers, module checks, work
// file, line records, address sort, duplicate index, pseudo-registers and
// the block stack.
#include "lmf_file.h"

#include "err_codes.h"
#include "log.h"
#include "sym_file.h"
#include "sym_tables.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>

namespace {
// Callers get only the base part, through lmfCacheEntry; the rest is kept for the functions here
// and goes away with the entry.
struct CacheEntry : LmfCacheEntry {
    // Set for copies that are to be deleted when the entry is dropped or the cache is reset.
    bool temporary = false;
    // Stream offset of the first 'J' record of each type index.
    bool typesIndexed = false;
    // Keyed by the index as unsigned 16 bits, so a type of -1 is found under 0xFFFF.
    std::unordered_map<uint16_t, LmfTypeSummary> types;
};
// Callers hold positions in this vector, so entries leave only from its end or all together.
// Pointers to entries become invalid when it grows.
std::vector<CacheEntry> g_cache;
// The entry whose file the three readers have open, or -1. Switching it goes through LmOpenModule.
int64_t g_current = -1;
// The symbol (or record-stream), string and line readers.
std::unique_ptr<LmfReader> g_sym, g_str, g_line;

// Creates only the readers still missing; those made before a failure are kept for the next call.
ErrCode readersExist() {
    for (auto* r : {&g_sym, &g_str, &g_line})
        if (!*r) {
            r->reset(new (std::nothrow) LmfReader);
            if (!*r) return kSymNoMemory;
        }
    return 0;
}

// n bytes at off through a reader, in pieces that its buffer holds:
// 0xB019 for a position beyond the file, 0xB015 when they run out.
ErrCode readAt(LmfReader& r, uint64_t off, void* dst, uint32_t n) {
    // Reading nothing succeeds even at the end of the file; the module check needs this when the
    // last symbol has no auxiliary entries.
    if (n == 0) return 0;
    // This test comes before the cast to 32 bits, so a sum that went past 4 GB is refused instead
    // of wrapping to a valid offset.
    if (off >= r.size()) return kSymSeek;
    if (r.position(uint32_t(off)) < 0) return kSymSeek;
    auto* d = static_cast<uint8_t*>(dst);
    while (n) {
        // Half a buffer at most: when a piece crosses the buffer's end, a reload from its start
        // brings in the whole piece.
        uint32_t k = std::min<uint32_t>(n, LmfReader::kSize / 2);
        int32_t got = r.read(d, k, 2);
        if (got != int32_t(k)) return got == int32_t(kSymSeek) ? kSymSeek : kSymRead;
        d += k;
        n -= k;
    }
    return 0;
}
} // namespace

// ---- Buffered reader ----
ErrCode LmfReader::open(const char* path, uint32_t size) {
    // A file still open is closed first and its close error is dropped. The size is the caller's
    // and bounds all later positions.
    close();
    f_ = dbgFopen(path, "rb");
    if (!f_) return kSymOpen;
    size_ = size;
    return 0;
}

// Harmless when nothing is open. The handle is cleared even if closing fails, so the file is not
// closed twice.
ErrCode LmfReader::close() {
    empty();
    if (!f_) return 0;
    int rc = dbgFclose(f_);
    f_ = nullptr;
    return rc == 0 ? 0 : kSymClose;
}

// Forgets the buffer and position but leaves the file open; read returns -1 until a position is
// set again.
void LmfReader::empty() {
    pos_ = -1;
    valid_ = left_ = 0;
    start_ = 0;
}

// Puts the start of the buffer at offset, whatever was loaded before. The caller makes sure that
// offset is not beyond size_, or the subtraction below would wrap.
int64_t LmfReader::load(uint32_t offset) {
    start_ = offset;
    pos_ = offset;
    valid_ = left_ = 0;
    if (!f_ || fseek(f_, long(offset), SEEK_SET) != 0) {
        pos_ = -1;
        return -1;
    }
    // A short read is no error here; valid_ records what came and read decides whether it is
    // enough.
    size_t got = fread(buf_, 1, std::min<uint64_t>(kSize, size_ - offset), f_);
    valid_ = left_ = uint32_t(got);
    return pos_;
}

// Returns the new position, -2 for an offset at or beyond the end, or -1 when seeking fails.
int64_t LmfReader::position(uint32_t offset) {
    if (offset >= size_) return -2;
    // Inside the loaded bytes only the position moves, without file access. The 64-bit sum cannot
    // wrap for a buffer near 4 GB.
    if (valid_ && offset >= start_ && offset < uint64_t(start_) + valid_) {
        pos_ = offset;
        left_ = uint32_t(start_ + valid_ - offset);
        return pos_;
    }
    return load(offset);
}

// Modes 1 and 2 copy the bytes in file order, others reverse them: 12 34 read with n = 2 arrives
// as 34 12. Returns n, 0 when fewer bytes were left, or an error value.
int32_t LmfReader::read(void* dst, uint32_t n, int mode) {
    if (pos_ < 0) return -1;
    if (valid_ == 0) return 0;
    auto copy = [&](uint32_t k) {
        const uint8_t* src = buf_ + (pos_ - start_);
        auto* d = static_cast<uint8_t*>(dst);
        if (mode == 1 || mode == 2)
            memcpy(d, src, k);
        else
            for (uint32_t i = 0; i < k; ++i)
                d[i] = src[k - 1 - i];
        pos_ += k;
        left_ -= k;
    };
    if (uint64_t(pos_) + n <= uint64_t(start_) + valid_) {
        copy(n);
        return int32_t(n);
    }
    // A full buffer may have more of the file behind it, while a shorter one ended with the file
    // or with a failed read.
    if (valid_ == kSize || n >= valid_) {
        // The buffer is reloaded from the position itself, so that a read
        // across the buffer's end gets all its bytes.
        if (pos_ >= size_) return kSymEof;
        if (load(uint32_t(pos_)) < 0) return kSymSeek;
    }
    // The remaining bytes are still delivered and the position moves past them, but the 0 tells
    // the caller that the request was not met.
    if (left_ < n) {
        copy(left_);
        return 0;
    }
    copy(n);
    return int32_t(n);
}

// ---- File cache ----
ErrCode lmfCacheOpen(const char* name, uint32_t moduleOffset, uint32_t* index, uint32_t* kind) {
    if (!name) return kSymOpen;
    // A hit needs the same spelling of the name and the same offset, and does not touch the file.
    // One file can therefore have several entries, one for each module in it.
    for (size_t i = 0; i < g_cache.size(); ++i)
        if (g_cache[i].name == name && g_cache[i].moduleOffset == moduleOffset) {
            *index = uint32_t(i);
            *kind = g_cache[i].kind;
            return 0;
        }
    FILE* f = dbgFopen(name, "rb");
    if (!f) return kSymOpen;
    long end = -1;
    // Offsets are kept in 32 bits, so larger files are refused.
    if (fseek(f, 0, SEEK_END) != 0 || (end = ftell(f)) < 0 || uint64_t(end) > UINT32_MAX) {
        fclose(f);
        return kSymOpen;
    }
    uint8_t head[8] = {};
    size_t got = 0;
    // An offset beyond the end leaves got at 0 and ends as a read error below.
    if (moduleOffset < uint64_t(end) && fseek(f, long(moduleOffset), SEEK_SET) == 0)
        got = fread(head, 1, sizeof head, f);
    fclose(f);
    if (got < 2) return kSymRead;
    int k = lmfDetectKind(head, got);
    if (k == LMF_KIND_NONE) return kSymChipDiffers;
    // The outputs are set only after the entry is stored, so running out of memory leaves them and
    // the cache as they were.
    try {
        CacheEntry e;
        e.name = name;
        e.moduleOffset = moduleOffset;
        // Stays zero for kinds other than COFF; LmOpenModule fills it for those.
        e.header = LmfFileHeader{};
        e.size = uint32_t(end);
        e.kind = uint32_t(k);
        e.big = lmfCoffOrder(head, got) == 2;
        g_cache.push_back(std::move(e));
    } catch (const std::bad_alloc&) {
        return kSymNoMemory;
    }
    *index = uint32_t(g_cache.size() - 1);
    *kind = uint32_t(k);
    return 0;
}

// The pointer holds only until the cache next changes; null for an index out of range.
const LmfCacheEntry* lmfCacheEntry(uint32_t index) {
    return index < g_cache.size() ? &g_cache[index] : nullptr;
}

uint32_t lmfCacheCount() {
    return uint32_t(g_cache.size());
}

void lmfCacheMarkTemp(uint32_t index) {
    if (index < g_cache.size()) g_cache[index].temporary = true;
}

// Only the last entry can be dropped, because removing another would shift the indexes that
// callers hold.
void lmfCacheDrop(uint32_t index) {
    if (index + 1 != g_cache.size()) return;
    // The readers let go of the file before it is deleted; some systems refuse to delete an open
    // file.
    if (g_current == int64_t(index)) {
        for (auto* r : {&g_sym, &g_str, &g_line})
            if (*r) (*r)->close();
        g_current = -1;
    }
    if (g_cache[index].temporary) dbgRemoveFile(g_cache[index].name.c_str());
    g_cache.pop_back();
}

ErrCode ResetFile() {
    LogPrint(">Resetfile() \n");
    // The loops below use the readers without a null test, so all three must exist first.
    if (ErrCode rc = readersExist()) return rc;
    for (auto* r : {&g_sym, &g_str, &g_line})
        (*r)->empty();
    for (auto* r : {&g_sym, &g_str, &g_line})
        if ((*r)->close()) return kSymClose;
    // Only the copies the kernel made are deleted; a module opened in
    // place is the user's file.
    for (auto& e : g_cache)
        if (e.temporary) dbgRemoveFile(e.name.c_str());
    g_cache.clear();
    g_current = -1;
    LogPrint("<ResetFile() \n");
    return 0;
}

// ---- Module checks ----
namespace {
// Spans of the module already checked, start -> end (a name's terminator,
// a line run's closing record): a name or run that many entries share, or
// that one enters in its middle, is scanned once.
using Spans = std::map<uint64_t, uint64_t>;

// The span that holds at (end exclusive for runs, inclusive for names).
bool inSpan(const Spans& spans, uint64_t at, bool inclusive) {
    // Spans do not overlap, so only the last one starting at or before the position can hold it.
    // With 100 to 110 and 200 to 220, position 105 is compared with the first alone.
    auto it = spans.upper_bound(at);
    if (it == spans.begin()) return false;
    --it;
    // Position 110 is inside a name span, since its terminator is a valid empty name, but outside
    // a run: a closing record may itself start another run.
    return inclusive ? at <= it->second : at < it->second;
}

// A name in the string table: offset and terminator checked against the file.
ErrCode checkString(LmfReader& r, uint64_t strStart, uint32_t off, Spans& spans) {
    const uint64_t at = strStart + off;
    if (at >= r.size()) return kSymSeek;
    if (inSpan(spans, at, true)) return 0;
    // Scanning needs to go only as far as the next checked name, whose terminator is already
    // known.
    auto next = spans.upper_bound(at);
    const uint64_t stop = next != spans.end() ? next->first : r.size();
    uint8_t b[256];
    for (uint64_t p = at; p < stop;) {
        uint32_t k = uint32_t(std::min<uint64_t>(sizeof b, stop - p));
        if (ErrCode rc = readAt(r, p, b, k)) return rc;
        if (const void* z = memchr(b, 0, k)) {
            // For "main" at 100 this stores 100 to 104, the terminator's position.
            spans[at] = p + uint64_t(static_cast<const uint8_t*>(z) - b);
            return 0;
        }
        p += k;
    }
    // No checked name follows, so the scan reached the end of the file without a terminator.
    if (next == spans.end()) return kSymRead;
    // Runs into a name checked before: one span.
    const uint64_t end = next->second;
    // The end was copied before because erasing invalidates the iterator. If 104 to 109 was known
    // and the scan began at 100, one span 100 to 109 remains.
    spans.erase(next);
    spans[at] = end;
    return 0;
}

// A name of a checked module: up to 2047 characters are kept.
ErrCode readString(LmfReader& r, uint64_t strStart, uint32_t off, std::string* out) {
    uint64_t at = strStart + off;
    if (at >= r.size()) return kSymSeek;
    out->clear();
    char b[256];
    while (at < r.size() && out->size() < 2047) {
        uint32_t k = uint32_t(std::min<uint64_t>({sizeof b, r.size() - at, 2047 - out->size()}));
        if (ErrCode rc = readAt(r, at, b, k)) return rc;
        // Fewer than k characters means the terminator was found in this piece.
        const size_t n = strnlen(b, k);
        out->append(b, n);
        if (n < k) return 0;
        at += k;
    }
    // Below 2047 the file ended before a terminator; at 2047 the name is cut there and accepted.
    return out->size() < 2047 ? kSymRead : 0;
}

// A line run: records of 8 bytes up to the next one with line 0. Spans
// are kept per position modulo 8, the records' alignment.
ErrCode checkRun(LmfReader& r, uint64_t at, Spans* spans) {
    // A start beyond the file is a seek error, a first record cut off by the end a read error.
    if (at + 8 > r.size()) return at >= r.size() ? kSymSeek : kSymRead;
    // Runs at 1000 and 1004 never share a record start, so they go to different maps (0 and 4).
    Spans& mine = spans[at % 8];
    if (inSpan(mine, at, false)) return 0;
    for (uint64_t p = at;; p += 8) {
        uint8_t b[8];
        if (p + 8 > r.size()) return kSymRead;
        if (ErrCode rc = readAt(r, p, b, 8)) return rc;
        if (p == at) continue;
        // Zero reads the same in both byte orders, so the module's order does not matter here.
        if (lmfGet16(b + 4, false) == 0) {
            mine[at] = p;
            return 0;
        }
        // An exact lookup is enough: steps of 8 in the same alignment cannot jump over the start
        // of a checked run.
        auto it = mine.find(p);
        if (it != mine.end()) {
            // Joins a run checked before: one span.
            const uint64_t end = it->second;
            mine.erase(it);
            mine[at] = end;
            return 0;
        }
    }
}

// Every count, offset and index of a COFF module against the file.
ErrCode checkCoff(const CacheEntry& e) {
    // Uses a reader of its own, so the shared ones keep their file and position while a new module
    // is checked.
    LmfReader r;
    if (r.open(e.name.c_str(), e.size)) return kSymOpen;
    const bool big = e.big;
    const uint64_t mo = e.moduleOffset, size = e.size;
    const LmfFileHeader& h = e.header;
    // The file header and the optional header take 20 bytes each.
    if (mo + 40 > size) return kSymRead;
    uint8_t b[52];
    if (ErrCode rc = readAt(r, mo + 20, b, 20)) return rc;
    LmfOptHeader oh;
    lmfGet(b, big, &oh);
    // The optional header's size comes from the file header, so the section headers need not start
    // right after the 20 bytes read here.
    uint64_t sectAt = mo + 20 + h.optSize;
    if (sectAt + 52ull * h.sectionCount > size) return kSymRead;
    if (oh.version >= 0x0100 && uint64_t(oh.infoOffset) + 48 > size) return kSymSeek;
    // symOffset already counts from the start of the file, since LmOpenModule added the module
    // offset. The 64-bit product keeps a huge count from wrapping past the test.
    if (uint64_t(h.symOffset) + 20ull * h.symCount > size) return kSymSeek;
    const uint64_t strStart = uint64_t(h.symOffset) + 20ull * h.symCount;
    Spans names, runs[8];
    for (uint32_t i = 0; i < h.sectionCount; ++i) {
        if (ErrCode rc = readAt(r, sectAt + 52ull * i, b, 52)) return rc;
        LmfSectHeader s;
        lmfGet(b, big, &s);
        // Four zero bytes in place of a name mean that the next four are its offset in the string
        // table.
        if (lmfGet32(b, false) == 0)
            if (ErrCode rc = checkString(r, strStart, lmfGet32(b + 4, big), names)) return rc;
        if (s.rawOffset && uint64_t(s.rawOffset) + s.size > size) return kSymSeek;
        if (s.blockCount && uint64_t(s.blockOffset) + 12ull * s.blockCount > size) return kSymSeek;
        // Added up in 64 bits, so that many large blocks cannot wrap to a small total.
        uint64_t total = 0;
        for (uint32_t k = 0; k < s.blockCount; ++k) {
            if (ErrCode rc = readAt(r, s.blockOffset + 12ull * k, b, 12)) return rc;
            total += lmfGet32(b + 8, big);
        }
        if (s.rawOffset && uint64_t(s.rawOffset) + total > size) return kSymSeek;
    }
    const bool lines = !(h.flags & LMF_F_NOLINES);
    const uint32_t n = h.symCount;
    // An end index may equal the symbol count, meaning just past the last entry; tag indexes below
    // must name a real entry.
    auto index = [n](uint32_t v) { return v <= n; };
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t raw[20];
        if (ErrCode rc = readAt(r, h.symOffset + 20ull * i, raw, 20)) return rc;
        LmfSymEntry s;
        lmfGet(raw, big, &s);
        // Keeps a symbol's auxiliary entries inside the table, so the read below cannot run into
        // the strings.
        if (uint64_t(i) + s.auxCount >= n) return kSymSeek;
        if (lmfGet32(raw, false) == 0)
            if (ErrCode rc = checkString(r, strStart, lmfGet32(raw + 4, big), names)) return rc;
        uint8_t aux[40] = {};
        // At most two auxiliary entries are looked at; further ones are only stepped over.
        uint32_t take = std::min<uint32_t>(s.auxCount, 2);
        if (ErrCode rc = readAt(r, h.symOffset + 20ull * (i + 1), aux, 20 * take)) return rc;
        const uint8_t* fileName = nullptr;
        if (s.sclass == LMF_C_FILE) {
            if (!index(s.value)) return kSymSeek;
            if (take) fileName = aux;
        } else if (s.sclass == LMF_C_INCL && take == 2) {
            // This class carries its file name in the second auxiliary entry, so one with fewer is
            // not examined for a name.
            fileName = aux + 20;
        } else if ((s.sclass == LMF_C_MACRO || s.sclass == LMF_C_ENDRANGE) && take) {
            if (lmfGet32(aux, big) >= n) return kSymSeek;
        } else if (take && ((s.derived & 3) == LMF_DT_FUNC || s.sclass == LMF_C_ASMRANGE)) {
            LmfAuxFunc fa;
            lmfGet(aux, big, &fa);
            if (fa.tagIndex >= n || !index(fa.endIndex)) return kSymSeek;
            // The line pointer counts from the module's start, and 0 means that the function has
            // no line run.
            if (lines && fa.linePtr)
                if (ErrCode rc = checkRun(r, mo + fa.linePtr, runs)) return rc;
        } else if (take && s.sclass != LMF_C_FCN && s.sclass != LMF_C_BLOCK) {
            if (lmfGet32(aux, big) >= n) return kSymSeek; // tag index
        }
        if (fileName && fileName[0] == 0)
            if (ErrCode rc = checkString(r, strStart, lmfGet32(fileName + 4, big), names))
                return rc;
        // Together with the loop's own step this reaches the next symbol: entry 5 with 2 auxiliary
        // entries leads to 8.
        i += s.auxCount;
    }
    return 0;
}
} // namespace

ErrCode LmOpenModule(const char* name, uint32_t moduleOffset, uint32_t* index,
                     LmfFileHeader* header, uint32_t* kind) {
    // Comparing the counts tells a new entry from a cache hit; the header is read and the module
    // checked only for a new one.
    uint32_t before = lmfCacheCount();
    if (ErrCode rc = lmfCacheOpen(name, moduleOffset, index, kind)) return rc;
    CacheEntry& e = g_cache[*index];
    if (lmfCacheCount() != before) {
        ErrCode rc = 0;
        if (e.kind == LMF_KIND_COFF) {
            LmfReader r;
            uint8_t b[20];
            rc = r.open(name, e.size);
            if (!rc) rc = readAt(r, moduleOffset, b, 20);
            if (!rc) {
                lmfGet(b, e.big, &e.header);
                if (e.header.magic != LMF_MAGIC) rc = kSymChipDiffers;
                // From here on the symbol offset is a file position: 0x40 in a module at 0x100
                // becomes 0x140. The check below relies on it.
                e.header.symOffset += moduleOffset;
            }
            if (!rc && r.close()) rc = kSymClose;
            if (!rc) rc = checkCoff(e);
        }
        if (rc) {
            g_cache.pop_back(); // a refused module leaves no entry
            if (g_current >= int64_t(g_cache.size())) g_current = -1;
            return rc;
        }
    }
    *header = e.header;
    // For the module that is already current the readers keep their files and buffers.
    if (g_current != int64_t(*index)) {
        if (ErrCode rc = readersExist()) return rc;
        // The readers are reopened one by one: until all three are, no
        // module is current.
        g_current = -1;
        for (auto* r : {&g_sym, &g_line, &g_str})
            if (ErrCode rc = (*r)->open(e.name.c_str(), e.size)) return rc;
        g_current = *index;
        uint64_t strStart = uint64_t(e.header.symOffset) + 20ull * e.header.symCount;
        // Other kinds are record streams and start at the module itself. A position at or past the
        // end of the file is left unset without an error, as in a module with no strings.
        uint32_t symAt = e.kind == LMF_KIND_COFF ? e.header.symOffset : moduleOffset;
        if (symAt < e.size && g_sym->position(symAt) != symAt) return kSymSeek;
        if (e.kind == LMF_KIND_COFF && strStart < e.size && g_str->position(uint32_t(strStart)) < 0)
            return kSymSeek;
    }
    return 0;
}

bool lmfCurrentBig() {
    return g_current >= 0 && g_cache[size_t(g_current)].big;
}

namespace {
// Points the shared readers at an entry before something is read from it. The call below hits the
// cache, so the module is not checked again and the name it passes stays valid.
ErrCode makeCurrent(uint32_t index) {
    if (index >= g_cache.size()) return kSymOpen;
    if (g_current == int64_t(index)) return 0;
    uint32_t i, k;
    LmfFileHeader h;
    return LmOpenModule(g_cache[index].name.c_str(), g_cache[index].moduleOffset, &i, &h, &k);
}
} // namespace

ErrCode LmReadSymbol(uint32_t index, uint32_t entry, LmfSymEntry* sym, uint8_t* aux,
                     std::string* name) {
    if (ErrCode rc = makeCurrent(index)) return rc;
    const CacheEntry& e = g_cache[index];
    const uint32_t n = e.header.symCount;
    if (entry >= n) return kSymSeek;
    uint8_t raw[20];
    if (ErrCode rc = readAt(*g_sym, e.header.symOffset + 20ull * entry, raw, 20)) return rc;
    lmfGet(raw, e.big, sym);
    if (uint64_t(entry) + sym->auxCount >= n) return kSymSeek;
    uint32_t take = std::min<uint32_t>(sym->auxCount, 2);
    // The caller's buffer must hold 40 bytes; entries that the symbol lacks read as zeros.
    memset(aux, 0, 40);
    if (ErrCode rc = readAt(*g_sym, e.header.symOffset + 20ull * (entry + 1), aux, 20 * take))
        return rc;
    // Done before the label test below, which knows only the plain external class.
    if (sym->sclass == LMF_C_EXT2) sym->sclass = LMF_C_EXT;
    // A pseudo-register variable: its value becomes the register's address.
    const uint16_t space = (sym->type >> 8) & 0xF;
    uint32_t regAddr = 0;
    // The table is searched last, only for symbols that pass the other tests; an unknown register
    // leaves the symbol unchanged.
    if ((space == 3 || space == 4 || space == 5) && sym->sclass != LMF_C_REGPARM &&
        sym->sclass != LMF_C_STATARG && lmfPseudoAddr(uint16_t(sym->value), &regAddr) == 0) {
        sym->value = regAddr;
        // Spaces 3, 4 and 5 use only these three bits, so the space becomes 0: type 0x0304 turns
        // into 0x0004.
        sym->type &= uint16_t(~0x0700);
        sym->sclass = LMF_C_STAT;
    }
    // Entries that need an auxiliary entry and have none become labels.
    if (sym->auxCount == 0 && (sym->sclass == LMF_C_EXT || sym->sclass == LMF_C_STAT)) {
        bool array = false;
        // The derivation is eight fields of two bits; an array counts at any level, a function
        // only in the lowest field.
        for (int f = 0; f < 8; ++f)
            array |= ((sym->derived >> (2 * f)) & 3) == LMF_DT_ARRAY;
        const uint16_t basic = sym->type & 0x3F;
        if ((sym->derived & 3) == LMF_DT_FUNC || array || basic == LMF_T_STRUCT ||
            basic == LMF_T_UNION || basic == LMF_T_ENUM) {
            // With type and derivation cleared, later code has no reason to look for the missing
            // entry.
            sym->sclass = sym->sclass == LMF_C_EXT ? LMF_C_EXTLABEL : LMF_C_LABEL;
            sym->type = 0;
            sym->derived = 0;
        }
    }
    // Tests the raw bytes, not the decoded symbol. A name of exactly 8 characters has no
    // terminator, hence strnlen.
    if (lmfGet32(raw, false) != 0) {
        name->assign(sym->name, strnlen(sym->name, 8));
        return 0;
    }
    uint64_t strStart = uint64_t(e.header.symOffset) + 20ull * n;
    return readString(*g_str, strStart, lmfGet32(raw + 4, e.big), name);
}

ErrCode LmFileName(uint32_t index, const uint8_t* aux, std::string* name) {
    if (ErrCode rc = makeCurrent(index)) return rc;
    const CacheEntry& e = g_cache[index];
    // Unlike a symbol name, a single nonzero first byte marks a name stored in place, here of up
    // to 14 characters.
    if (aux[0] != 0) {
        name->assign(reinterpret_cast<const char*>(aux),
                     strnlen(reinterpret_cast<const char*>(aux), 14));
        return 0;
    }
    uint64_t strStart = uint64_t(e.header.symOffset) + 20ull * e.header.symCount;
    return readString(*g_str, strStart, lmfGet32(aux + 4, e.big), name);
}

// The offset is a position in the file, not in the module.
ErrCode LmReadLine(uint32_t index, uint32_t offset, LmfLineEntry* line) {
    if (ErrCode rc = makeCurrent(index)) return rc;
    uint8_t b[8];
    if (ErrCode rc = readAt(*g_line, offset, b, 8)) return rc;
    lmfGet(b, g_cache[index].big, line);
    return 0;
}

namespace {
// Kept between calls to reuse its memory; the next decode overwrites it.
std::vector<uint8_t> g_raw; // the bytes of the record being decoded

// Decodes the record at offset, reading a window of the stream that grows
// until the record ends inside it.
int32_t readDecoded(uint32_t index, uint32_t offset, LmfRecord* record) {
    if (ErrCode rc = makeCurrent(index)) return rc;
    const uint32_t size = g_cache[index].size;
    if (offset >= size) return kSymSeek;
    // The window goes 512, 2048, 8192 and so on, capped at the end of the file, so short records
    // cost one small read.
    uint32_t window = std::min<uint32_t>(512, size - offset);
    for (;;) {
        g_raw.resize(window);
        if (ErrCode rc = readAt(*g_sym, offset, g_raw.data(), window)) return rc;
        if (lmfDecodeRecord(g_raw.data(), window, offset, record)) return 0;
        // A bad tag cannot be cured by more bytes, and a window that reaches the end cannot grow;
        // this also ends the loop.
        if (!lmfTagValid(g_raw[0]) || window == size - offset) return -1;
        window = uint32_t(std::min<uint64_t>(uint64_t(window) * 4, size - offset));
    }
}
} // namespace

int32_t LmReadRecord(uint32_t index, uint32_t offset, LmfRecord* record) {
    return readDecoded(index, offset, record);
}

void LmFreeRecord(LmfRecord* record) {
    *record = LmfRecord{};
}

// Returns 0 when found, -1 when the type has no record, or the error from opening the module.
int32_t LmFindTypeSummary(uint32_t index, int16_t type, LmfTypeSummary* out) {
    if (ErrCode rc = makeCurrent(index)) return rc;
    CacheEntry& e = g_cache[index];
    if (!e.typesIndexed) {
        // One walk from offset 0 to the first '?' record notes the first
        // 'J' record of each index; later searches look it up.
        e.types.clear();
        LmfRecord r;
        for (uint32_t at = 0; at < e.size; at += r.length) {
            if (readDecoded(index, at, &r) != 0 || r.tag == LMF_R_END || r.tag == LMF_R_EOF) break;
            // emplace leaves an index that is already present alone, which is what keeps the first
            // record.
            if (r.tag == LMF_R_TYPE)
                e.types.emplace(uint16_t(r.type), LmfTypeSummary{at, r.size, r.target, r.dim,
                                                                 r.typeKind, r.argCount});
        }
        // Set even if the walk stopped at a record it could not decode, so later searches use what
        // was found instead of walking again.
        e.typesIndexed = true;
    }
    auto it = e.types.find(uint16_t(type));
    if (it == e.types.end()) return -1;
    *out = it->second;
    return 0;
}

// The summary gives the place; the full record is decoded again from there.
int32_t LmFindTypeRecord(uint32_t index, int16_t type, LmfRecord* record) {
    LmfTypeSummary t;
    if (int32_t rc = LmFindTypeSummary(index, type, &t)) return rc;
    return LmReadRecord(index, t.offset, record);
}

// ---- Work file and line records ----
namespace {
FILE* g_work = nullptr;
std::string g_workPath;
// Counts the bytes of all line records accepted so far, including those still waiting in g_lines.
uint32_t g_workOffset = 0;
std::vector<SymLineRec> g_lines;
} // namespace

ErrCode lmfWorkOpen() {
    char name[512];
    SymMakeTempName(name);
    if (!name[0]) return kSymOpen;
    FILE* f = dbgFopen(name, "w+b");
    if (!f) {
        dbgRemoveFile(name);
        return kSymOpen;
    }
    g_work = f;
    g_workPath = name;
    g_workOffset = 0;
    // Lines left over from an earlier work file must not end up in this one.
    g_lines.clear();
    return 0;
}

// Lines not yet flushed are dropped and the file is deleted, so its contents must be used before
// this call.
ErrCode lmfWorkClose() {
    if (!g_work) return 0;
    int rc = dbgFclose(g_work);
    g_work = nullptr;
    dbgRemoveFile(g_workPath.c_str());
    g_workPath.clear();
    g_lines.clear();
    return rc == 0 ? 0 : kSymClose;
}

bool lmfWorkIsOpen() {
    return g_work != nullptr;
}
uint32_t lmfWorkOffset() {
    return g_workOffset;
}
const char* lmfWorkPath() {
    return g_workPath.c_str();
}

// Each record takes 8 bytes: address at 0, line at 4, kind at 6. Record 2 fills bytes 16 to 23.
ErrCode lmfFlushLines() {
    if (g_lines.empty()) return 0;
    if (!g_work) return kSymWrite;
    std::vector<uint8_t> out(8 * g_lines.size());
    for (size_t i = 0; i < g_lines.size(); ++i) {
        lmfPut32(&out[8 * i], false, g_lines[i].addr);
        lmfPut16(&out[8 * i + 4], false, g_lines[i].line);
        lmfPut16(&out[8 * i + 6], false, g_lines[i].kind);
    }
    // Emptied before writing, so a failed write is not repeated by the next flush; its lines are
    // lost.
    g_lines.clear();
    // The flush makes the records visible to someone who opens the file by its path.
    if (fwrite(out.data(), 1, out.size(), g_work) != out.size() || fflush(g_work) != 0)
        return kSymWrite;
    return 0;
}

int32_t lmfWriteLine(const SymLineRec& rec) {
    // When the flush fails, the new record is not taken and the offset does not move.
    if (g_lines.size() >= 1024 && lmfFlushLines()) return -1;
    g_lines.push_back(rec);
    g_workOffset += 8;
    return 8;
}

// ---- Address list sort ----
void lmfSortAddrs(SymAddrEntry** a, int32_t first, int32_t last) {
    // Entries of one address keep their order in the module.
    if (first < last)
        std::stable_sort(a + first, a + last + 1, [](const SymAddrEntry* x, const SymAddrEntry* y) {
            // The range includes last, hence the + 1 above; an empty list given as 0 and -1 sorts
            // nothing.
            return x->addr < y->addr;
        });
}

// ---- Duplicate index ----
namespace {
// Heads of 1024 chains that run through the entries' link fields. The entries belong to the caller
// and must outlive the index.
std::unique_ptr<SymAddrEntry*[]> g_dup;
}

ErrCode lmfDupCreate() {
    // The empty parentheses set the heads to null, which the searches need.
    g_dup.reset(new (std::nothrow) SymAddrEntry*[1024]());
    return g_dup ? 0 : kSymNoMemory;
}

void lmfDupRelease() {
    g_dup.reset();
}

bool lmfDupEnter(SymAddrEntry* e) {
    // Without an index, entries count as new and are not linked.
    if (!g_dup) return true;
    SymAddrEntry*& head = g_dup[symBucket(e->name.c_str())];
    for (SymAddrEntry* p = head; p; p = p->link)
        if (!p->name.empty() && !e->name.empty() && p->name[0] == e->name[0] &&
            p->addr == e->addr && p->name == e->name) {
            // The entry already present stays in the chain; if it had no class, the duplicate
            // makes it a label.
            if (p->sclass == LMF_C_NULL) p->sclass = LMF_C_LABEL;
            return false;
        }
    e->link = head;
    head = e;
    return true;
}

// ---- Pseudo-register table ----
namespace {
std::vector<LmfPseudoReg> g_pseudo;
}

ErrCode lmfPseudoBuild() {
    uint16_t count = 0;
    void* data = nullptr;
    if (ErrCode rc = DevGetDevData(4, &count, &data)) return rc;
    try {
        // One row more than the device data has: its id 0 ends the searches and marks the table's
        // end for callers.
        g_pseudo.assign(size_t(count) + 1, LmfPseudoReg{});
    } catch (const std::bad_alloc&) {
        return kSymNoMemory;
    }
    const auto* rows = static_cast<const DevWorkRow*>(data);
    // Without rows the table keeps only empty entries, so searches find nothing.
    for (uint16_t i = 0; i < count && rows; ++i) {
        memcpy(g_pseudo[i].name, rows[i].name, 9);
        g_pseudo[i].name[9] = 0;
        g_pseudo[i].id = rows[i].id;
    }
    return 0;
}

void lmfPseudoRelease() {
    g_pseudo.clear();
}

// Only the first 8 characters count, so of two names alike that far the first row gets the
// address. Unknown names are ignored.
void lmfPseudoSet(const char* name, uint32_t addr) {
    for (auto& p : g_pseudo) {
        if (p.id == 0) break;
        if (strncmp(p.name, name, 8) == 0) {
            p.addr = addr;
            return;
        }
    }
}

// On -1 the output is left untouched. A register whose address was not set yet gives 0.
int32_t lmfPseudoAddr(uint16_t id, uint32_t* addr) {
    for (auto& p : g_pseudo) {
        if (p.id == 0) break;
        if (p.id == id) {
            *addr = p.addr;
            return 0;
        }
    }
    return -1;
}

// Valid until the table is built again or released; null when there is none.
const LmfPseudoReg* lmfPseudoTable() {
    return g_pseudo.empty() ? nullptr : g_pseudo.data();
}

// ---- Block stack ----
namespace {
uint32_t g_blocks[19];
uint32_t g_blockCount = 0;
} // namespace

void lmfBlockReset() {
    g_blockCount = 0;
}

ErrCode lmfBlockPush(uint32_t v) {
    // At 19 open blocks the value is refused and the stack stays as it is.
    if (g_blockCount >= 19) return kSymNotFound;
    g_blocks[g_blockCount++] = v;
    return 0;
}

ErrCode lmfBlockPop(uint32_t* v) {
    // An empty stack gives the same error as a full one and leaves the output alone.
    if (g_blockCount == 0) return kSymNotFound;
    *v = g_blocks[--g_blockCount];
    return 0;
}
