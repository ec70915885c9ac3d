// Reading and writing the load-module records field by field.
#include "lmf_format.h"

#include <cstring>

// Turns the raw bytes of load modules into host structs and back, in either byte order. Fixed-size
// records go through width tables that getFields and putFields walk, so one loop serves each
// layout. Stream records vary in length: lmfDecodeRecord checks the tag, then pulls the body
// through a cursor whose ok flag becomes the result, and lmfRecordLength runs the same decoder to
// measure a record. The first bytes of a file tell COFF from a stream, and small lookups validate
// chip kinds and tags and size basic types.
uint16_t lmfGet16(const uint8_t* p, bool big) {
    return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8);
}

uint32_t lmfGet32(const uint8_t* p, bool big) {
    // Widening before the shift matters: a byte promotes to signed int, and 0x80 << 24 would not
    // fit one.
    return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
               : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// 0x1234 is stored as 12 34 when big is set, as 34 12 otherwise.
void lmfPut16(uint8_t* p, bool big, uint16_t v) {
    p[big ? 0 : 1] = uint8_t(v >> 8);
    p[big ? 1 : 0] = uint8_t(v);
}

void lmfPut32(uint8_t* p, bool big, uint32_t v) {
    // i counts from the least significant byte, which lands at p[3] in big order and at p[0] in
    // little.
    for (int i = 0; i < 4; ++i)
        p[big ? 3 - i : i] = uint8_t(v >> (8 * i));
}

namespace {
// A record's fields in order: 1, 2 or 4 a number of that width; RAW + n
// n bytes taken as they stand; 0 ends the list.
constexpr uint8_t RAW = 0x80;

// Source and destination advance by the same widths, so the struct must be packed like the file.
// Nothing bounds src: the caller supplies at least total(w) bytes. memcpy keeps unaligned fields
// legal.
void getFields(const uint8_t* src, bool big, const uint8_t* w, void* dst) {
    auto* d = static_cast<uint8_t*>(dst);
    for (; *w; ++w) {
        size_t n = *w & RAW ? *w & ~RAW : *w;
        // Tests the table byte, not n: RAW + 2 also gives n = 2 but must be copied without
        // swapping, as in kInfoRec.
        if (*w == 2) {
            uint16_t v = lmfGet16(src, big);
            memcpy(d, &v, 2);
        } else if (*w == 4) {
            uint32_t v = lmfGet32(src, big);
            memcpy(d, &v, 4);
        } else {
            memcpy(d, src, n);
        }
        src += n;
        d += n;
    }
}

// The inverse of getFields over the same table, so a record read and written back in one byte
// order keeps its bytes.
void putFields(uint8_t* dst, bool big, const uint8_t* w, const void* src) {
    auto* s = static_cast<const uint8_t*>(src);
    for (; *w; ++w) {
        size_t n = *w & RAW ? *w & ~RAW : *w;
        if (*w == 2) {
            uint16_t v;
            memcpy(&v, s, 2);
            lmfPut16(dst, big, v);
        } else if (*w == 4) {
            uint32_t v;
            memcpy(&v, s, 4);
            lmfPut32(dst, big, v);
        } else {
            memcpy(dst, s, n);
        }
        dst += n;
        s += n;
    }
}

// Each table must follow the field order of its struct. The assertions below catch a wrong total,
// but not two fields of different width swapped.
constexpr uint8_t kFileHeader[] = {2, 2, 4, 4, 4, 2, 2, 0};
constexpr uint8_t kOptHeader[] = {2, 4, 2, 4, 4, 4, 0};
constexpr uint8_t kInfoRec[] = {4, RAW + 16, 2, 2, 2, 2, 2, 2, 2, 2, 2, RAW + 2, 2, 2, 4, 0};
constexpr uint8_t kSectHeader[] = {RAW + 8, 4, 4, 4, 4, 4, 4, 4, 4, 2, 2, 2, 4, 2, 0};
constexpr uint8_t kBlock[] = {4, 4, 4, 0};
constexpr uint8_t kLineEntry[] = {4, 2, 2, 0};
constexpr uint8_t kSymEntry[] = {RAW + 8, 4, 2, 2, RAW + 1, RAW + 1, 2, 0};
constexpr uint8_t kAuxFunc[] = {4, 4, 4, 4, 2, 2, 0};
constexpr uint8_t kAuxBf[] = {4, 2, 2, RAW + 12, 0};
constexpr uint8_t kAuxVar[] = {4, 2, 2, 2, 2, 2, 2, RAW + 4, 0};
constexpr uint8_t kAuxFile[] = {RAW + 20, 0};
constexpr uint8_t kAuxRange[] = {4, 2, 2, RAW + 8, 2, 2, 0};
constexpr uint8_t kAuxAsm[] = {4, 4, RAW + 12, 0};

// Evaluated at compile time for the assertions; kSymEntry gives 8 + 4 + 2 + 2 + 1 + 1 + 2 = 20.
constexpr size_t total(const uint8_t* w) {
    size_t n = 0;
    for (; *w; ++w)
        n += *w & RAW ? *w & ~RAW : *w;
    return n;
}
// Equality with sizeof also rules out padding, which the field-by-field copy could not skip.
static_assert(total(kFileHeader) == sizeof(LmfFileHeader));
static_assert(total(kOptHeader) == sizeof(LmfOptHeader));
static_assert(total(kInfoRec) == sizeof(LmfInfoRec));
static_assert(total(kSectHeader) == sizeof(LmfSectHeader));
static_assert(total(kBlock) == sizeof(LmfBlock));
static_assert(total(kLineEntry) == sizeof(LmfLineEntry));
static_assert(total(kSymEntry) == sizeof(LmfSymEntry));
// The auxiliary layouts are alternative views of one 20-byte entry, so they all have to add up to
// the same size.
static_assert(total(kAuxFunc) == 20 && total(kAuxBf) == 20 && total(kAuxVar) == 20 &&
              total(kAuxFile) == 20 && total(kAuxRange) == 20 && total(kAuxAsm) == 20);
} // namespace

// Overloads on the struct type bind each record to its table, so a caller cannot pair a struct
// with the wrong layout.
#define LMF_RECORD(T, table)                                                                       \
    void lmfGet(const uint8_t* src, bool big, T* out) {                                            \
        getFields(src, big, table, out);                                                           \
    }                                                                                              \
    void lmfPut(uint8_t* dst, bool big, const T& in) {                                             \
        putFields(dst, big, table, &in);                                                           \
    }
LMF_RECORD(LmfFileHeader, kFileHeader)
LMF_RECORD(LmfOptHeader, kOptHeader)
LMF_RECORD(LmfInfoRec, kInfoRec)
LMF_RECORD(LmfSectHeader, kSectHeader)
LMF_RECORD(LmfBlock, kBlock)
LMF_RECORD(LmfLineEntry, kLineEntry)
LMF_RECORD(LmfSymEntry, kSymEntry)
LMF_RECORD(LmfAuxFunc, kAuxFunc)
LMF_RECORD(LmfAuxBf, kAuxBf)
LMF_RECORD(LmfAuxVar, kAuxVar)
LMF_RECORD(LmfAuxFile, kAuxFile)
LMF_RECORD(LmfAuxRange, kAuxRange)
LMF_RECORD(LmfAuxAsm, kAuxAsm)
#undef LMF_RECORD

int lmfCoffOrder(const uint8_t* p, size_t n) {
    if (n < 2) return 0;
    // The result is 1 for low byte first, 2 for high byte first and 0 when neither reading gives
    // the magic.
    if (lmfGet16(p, false) == LMF_MAGIC) return 1;
    if (lmfGet16(p, true) == LMF_MAGIC) return 2;
    return 0;
}

int lmfDetectKind(const uint8_t* p, size_t n) {
    if (lmfCoffOrder(p, n)) return LMF_KIND_COFF;
    // at is where the second record's tag should stand: 4 after 'M', 7 after 0xA5, and 0 for no
    // match. These equal the lengths decoded for LMF_R_VER (tag plus 3) and LMF_R_VERL (tag plus
    // 6).
    size_t at = n >= 1 && p[0] == 'M' ? 4 : n >= 1 && p[0] == 0xA5 ? 7 : 0;
    if (at && at < n && (p[at] == 'O' || p[at] == 'J' || p[at] == '?')) return LMF_KIND_STREAM;
    return LMF_KIND_NONE;
}

bool lmfChipKindValid(uint16_t kind) {
    // The top bit plays no part in the range check: 0x8E10 is judged as 0x0E10, which is 3600 and
    // valid.
    kind &= 0x7FFF;
    return (kind >= 3100 && kind <= 3149) || (kind >= 3300 && kind <= 3499) ||
           (kind >= 3600 && kind <= 3999);
}

bool lmfTagValid(uint8_t t) {
    return t == 0x00 || t == 0x01 || t == '9' || t == '=' || t == '?' || (t >= 'F' && t <= 'J') ||
           (t >= 'L' && t <= 'T') || (t >= 0xA5 && t <= 0xA8) || t == 0xFF;
}

namespace {
void text(LmfCursor& c, std::string* out, bool wide = false) {
    size_t len;
    const uint8_t* s = c.str(&len, wide);
    // assign must not get a null pointer, so a missing string falls back to an empty literal; this
    // relies on len being 0 then.
    out->assign(reinterpret_cast<const char*>(s ? s : reinterpret_cast<const uint8_t*>("")), len);
}

void locals(LmfCursor& c, LmfRecord* r, bool long_) {
    const unsigned count = c.u16();
    // No more entries than the bytes left can hold (8 bytes at least each).
    if (!c.ok || count > (c.n - c.pos) / 8) {
        c.ok = false;
        return;
    }
    // Reached only after the bound above, so a corrupt count cannot force a huge allocation: 65535
    // entries would need 524280 bytes left.
    r->locals.resize(count);
    for (auto& l : r->locals) {
        l.kind = c.u8();
        c.u16();
        l.value = c.u32();
        text(c, &l.name);
        l.type = int16_t(c.u16());
        // The long form adds a counted run of 13-byte items, skipped so that the cursor stands at
        // the next local.
        if (long_) c.take(size_t(c.u16()) * 13);
        if (!c.ok) return;
    }
}

void typeBody(LmfCursor& c, LmfRecord* r) {
    r->type = int16_t(c.u16());
    r->typeKind = c.u8();
    // The record may be reused, so what an earlier type left is cleared; kinds that don't read a
    // field then report 0 or empty.
    r->target = 0;
    r->size = 0;
    r->dim = 0;
    r->argCount = 0;
    r->argTypes.clear();
    r->members.clear();
    r->name.clear();
    switch (r->typeKind) {
    case LMF_J_ARRAY:
        r->target = int16_t(c.u16());
        r->size = c.u32();
        r->dim = c.u16();
        break;
    case LMF_J_STRUCT:
    case LMF_J_UNION: {
        text(c, &r->name);
        r->size = c.u32();
        const unsigned count = c.u16();
        // A union member is the smallest case, a name of at least one byte plus a 2-byte type,
        // hence 3. With 30 bytes left, a count above 10 is refused before the resize.
        if (!c.ok || count > (c.n - c.pos) / 3) {
            c.ok = false;
            return;
        }
        r->members.resize(count);
        for (auto& m : r->members) {
            // Union members have no offset in the stream; reading one would shift everything after
            // it.
            m.offset = r->typeKind == LMF_J_STRUCT ? c.u32() : 0;
            text(c, &m.name);
            m.type = int16_t(c.u16());
            if (!c.ok) return;
        }
        break;
    }
    case LMF_J_QUAL:
        c.take(2);
        r->target = int16_t(c.u16());
        break;
    case LMF_J_FUNC:
    case LMF_J_FUNCL: {
        r->target = int16_t(c.u16());
        // This count is stored apart from n, which sizes the type list that follows, and the two
        // are not compared.
        r->argCount = c.u8();
        if (r->typeKind == LMF_J_FUNCL) c.take(4);
        const unsigned n = c.u8();
        if (!c.ok || n > (c.n - c.pos) / 2) {
            c.ok = false;
            return;
        }
        r->argTypes.resize(n);
        for (auto& t : r->argTypes)
            t = int16_t(c.u16());
        break;
    }
    case LMF_J_FLAGS:
        // size holds flags here, from one byte in this kind and four in LMF_J_FLAGSL.
        r->size = c.u8();
        r->target = int16_t(c.u16());
        break;
    case LMF_J_FLAGSL:
        r->size = c.u32();
        r->target = int16_t(c.u16());
        break;
    default:
        // These kinds carry just a target; any other kind ends after its kind byte and keeps
        // target 0.
        if (r->typeKind == LMF_J_PTR || (r->typeKind >= 23 && r->typeKind <= 34))
            r->target = int16_t(c.u16());
        break;
    }
}
} // namespace

// An empty input or invalid tag returns false with r untouched; a record cut short returns false
// with r partly filled. Fields the tag doesn't use keep their earlier values, so read only those
// that belong to r->tag.
bool lmfDecodeRecord(const uint8_t* p, size_t n, uint32_t off, LmfRecord* r) {
    if (n == 0 || !lmfTagValid(p[0])) return false;
    LmfCursor c(p, n);
    r->tag = c.u8();
    r->offset = off;
    switch (r->tag) {
    case LMF_R_OBJ0:
    case LMF_R_OBJ1:
        for (auto& b : r->head)
            b = c.u8();
        text(c, &r->name);
        break;
    case LMF_R_DATA: {
        const size_t k = c.u8();
        if (!c.take(k)) break;
        // take has already moved pos past the data, so the bytes lie behind it: with k = 3, pos
        // goes from 2 to 5 and p[2] to p[4] are copied.
        r->data.assign(p + c.pos - k, p + c.pos);
        break;
    }
    case LMF_R_EQU:
        c.take(8);
        break;
    case LMF_R_END:
    case LMF_R_S:
        c.take(2);
        break;
    case LMF_R_FILE: {
        const unsigned count = c.u16();
        text(c, &r->name);
        size_t len;
        // The strings are not kept, but each must be walked to find the record's end. Testing ok
        // stops a large count once the bytes run out.
        for (unsigned i = 0; i < count && c.ok; ++i)
            c.str(&len, true);
        break;
    }
    case LMF_R_LINE:
        r->line = c.u16();
        c.u16();
        r->altLine = c.u16();
        c.u16();
        r->lineKind = c.u8();
        break;
    case LMF_R_BLOCK:
    case LMF_R_BLOCKL:
        locals(c, r, r->tag == LMF_R_BLOCKL);
        break;
    case LMF_R_TYPE:
        typeBody(c, r);
        break;
    case LMF_R_PUB:
    case LMF_R_PUBL: {
        r->scope = c.u8();
        c.u16();
        r->value = c.u32();
        text(c, &r->name);
        r->type = int16_t(c.u16());
        if (r->tag == LMF_R_PUBL) c.take(size_t(c.u16()) * 13);
        size_t len;
        // Read only to move the cursor past a trailing string, so that length covers it.
        c.str(&len);
        break;
    }
    case LMF_R_VER:
        c.take(3);
        break;
    case LMF_R_VERL:
        c.take(6);
        break;
    case LMF_R_N: {
        size_t len;
        c.str(&len);
        c.str(&len, true);
        break;
    }
    case LMF_R_O:
        c.take(2);
        break;
    case LMF_R_FUNC:
    case LMF_R_FUNCL:
        text(c, &r->name);
        c.take(4);
        r->closeLine = c.u16();
        c.take(2);
        locals(c, r, r->tag == LMF_R_FUNCL);
        break;
    case LMF_R_SECT:
        c.u8();
        r->value = c.u32();
        break;
    case LMF_R_R:
        c.take(1);
        break;
    case LMF_R_T:
        c.take(2);
        text(c, &r->name);
        break;
    default:
        break; // 'I' and 0xFF have no body
    }
    // Counts the tag too, so the next record starts at off + length: an LMF_R_SECT record is 1 + 1
    // + 4 = 6 bytes.
    r->length = uint32_t(c.pos);
    return c.ok;
}

size_t lmfRecordLength(const uint8_t* p, size_t n) {
    thread_local LmfRecord scratch; // its storage serves every call
    // 0 can only mean failure, since a decoded record has at least its tag byte.
    return lmfDecodeRecord(p, n, 0, &scratch) ? scratch.length : 0;
}

// Sizes are the target's, not the host's: int takes 2 bytes, double and long double 4. Struct,
// union and enum take the caller's tagSize, and 0 means the type has no size known here.
uint32_t lmfBasicSize(uint16_t basic, uint32_t tagSize) {
    switch (basic) {
    case LMF_T_CHAR:
    case LMF_T_UCHAR:
        return 1;
    case LMF_T_SHORT:
    case LMF_T_INT:
    case LMF_T_USHORT:
    case LMF_T_UINT:
        return 2;
    case LMF_T_LONG:
    case LMF_T_FLOAT:
    case LMF_T_DOUBLE:
    case LMF_T_ULONG:
    case LMF_T_LDOUBLE:
        return 4;
    case LMF_T_STRUCT:
    case LMF_T_UNION:
    case LMF_T_ENUM:
        return tagSize;
    default:
        return 0;
    }
}
