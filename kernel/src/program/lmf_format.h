// Layouts of the two load-module formats: the COFF variant with magic
// 0x1148 and the older stream of tagged records. Records are read and
// written field by field through lmfGet/lmfPut, in either byte order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t LMF_MAGIC = 0x1148;

// File header flags.
constexpr uint16_t LMF_F_EXEC = 0x0003;    // both bits: executable, fully linked
constexpr uint16_t LMF_F_NOLINES = 0x0004; // no line numbers

// Section flags.
constexpr uint32_t LMF_S_KINDMASK = 0xE0;
constexpr uint32_t LMF_S_CODE = 0x20;
constexpr uint32_t LMF_S_DATA = 0x40;
inline uint32_t lmfSectionBank(uint32_t flags) {
    return (flags >> 8) & 0xF;
}

// Derived-type fields (two bits each, the outermost in bits 0-1 of the
// derived-type word).
constexpr uint16_t LMF_DT_PTR = 1, LMF_DT_FUNC = 2, LMF_DT_ARRAY = 3;

// Basic types.
enum LmfBasicType : uint16_t {
    LMF_T_NONE,
    LMF_T_VOID,
    LMF_T_CHAR,
    LMF_T_SHORT,
    LMF_T_INT,
    LMF_T_LONG,
    LMF_T_FLOAT,
    LMF_T_DOUBLE,
    LMF_T_STRUCT,
    LMF_T_UNION,
    LMF_T_ENUM,
    LMF_T_MOE,
    LMF_T_UCHAR,
    LMF_T_USHORT,
    LMF_T_UINT,
    LMF_T_ULONG,
    LMF_T_LDOUBLE
};

// Storage classes.
enum LmfClass : uint8_t {
    LMF_C_NULL = 0,
    LMF_C_AUTO = 1,
    LMF_C_EXT = 2,
    LMF_C_STAT = 3,
    LMF_C_REG = 4,
    LMF_C_LABEL = 6,
    LMF_C_ARG = 9,
    LMF_C_STRTAG = 10,
    LMF_C_MOS = 8,
    LMF_C_UNTAG = 12,
    LMF_C_MOU = 11,
    LMF_C_ENTAG = 15,
    LMF_C_MOE = 16,
    LMF_C_REGPARM = 17,
    LMF_C_FIELD = 18,
    LMF_C_STATARG = 19,
    LMF_C_EXT2 = 32,
    LMF_C_EXTLABEL = 38,
    LMF_C_LABEL0 = 40,
    LMF_C_FILE = 103,
    LMF_C_BLOCK = 100,
    LMF_C_FCN = 101,
    LMF_C_EOS = 102,
    LMF_C_ASMRANGE = 121,
    LMF_C_INCL = 122,
    LMF_C_MACRO = 123,
    LMF_C_ENDRANGE = 124
};

#pragma pack(push, 1)
struct LmfFileHeader {
    uint16_t magic;
    uint16_t sectionCount;
    uint32_t timeStamp;
    uint32_t symOffset; // module offset of the symbol table
    uint32_t symCount;  // 20-byte entries, auxiliary entries included
    uint16_t optSize;
    uint16_t flags;
};
static_assert(sizeof(LmfFileHeader) == 20);

// The optional header's fields that are read (module offset 20).
struct LmfOptHeader {
    uint16_t chipKind; // bits 0-14
    uint32_t progValue;
    uint16_t version; // below 0x0100: old module, no information record
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t infoOffset;
};
static_assert(sizeof(LmfOptHeader) == 20);

struct LmfInfoRec {
    uint32_t word0;
    uint8_t naming; // 0: untyped names lose their leading underscore
    uint8_t kept1[15];
    uint16_t startup;
    uint16_t kept2[8];
    uint8_t kept3[2];
    uint16_t ccOption;
    uint16_t capValue;
    uint32_t rlcValue;
};
static_assert(sizeof(LmfInfoRec) == 48);

struct LmfSectHeader {
    char name[8]; // first 4 bytes zero: bytes 4-7 a string-table offset
    uint32_t addr;
    uint32_t addr2;
    uint32_t size;
    uint32_t field20;
    uint32_t blockOffset;
    uint32_t rawOffset; // 0 with a size: no contents in the file
    uint32_t field32;
    uint32_t field36;
    uint16_t blockCount;
    uint16_t field42;
    uint16_t field44;
    uint32_t flags;
    uint16_t field50;
};
static_assert(sizeof(LmfSectHeader) == 52);

struct LmfBlock {
    uint32_t addr;
    uint32_t kept;
    uint32_t size;
};
static_assert(sizeof(LmfBlock) == 12);

struct LmfLineEntry {
    uint32_t addr;
    uint16_t line; // 0: first entry of a function's run
    uint16_t kind;
};
static_assert(sizeof(LmfLineEntry) == 8);

struct LmfSymEntry {
    char name[8]; // first 4 bytes zero: bytes 4-7 a string-table offset
    uint32_t value;
    int16_t section; // -1 absolute
    uint16_t type;
    uint8_t sclass;
    uint8_t auxCount;
    uint16_t derived;
};
static_assert(sizeof(LmfSymEntry) == 20);

// Auxiliary entries, 20 bytes each, by the entry they follow.
struct LmfAuxFunc {
    uint32_t tagIndex;
    uint32_t size;
    uint32_t linePtr;  // module offset of the run of line entries
    uint32_t endIndex; // first entry after the function's scope
    uint16_t reserved;
    uint16_t asmCloseLine;
};
struct LmfAuxBf { // .bf, and .ef (baseLine: the closing line, relative)
    uint32_t reserved;
    uint16_t baseLine;
    uint16_t frameSize;
    uint8_t pad[12];
};
struct LmfAuxVar { // variables, members, tags (size only)
    uint32_t tagIndex;
    uint16_t reserved;
    uint16_t size;
    uint16_t dims[4];
    uint8_t pad[4];
};
struct LmfAuxFile {
    char name[14]; // byte 0 zero: bytes 4-7 a string-table offset
    uint8_t pad[6];
};
struct LmfAuxRange { // classes 122, 123 and 124
    uint32_t index;  // 123: the defining class-122 entry; 124: the closed entry
    uint16_t line;
    uint16_t size;
    uint8_t pad[8];
    uint16_t defFirst; // 123: lines of the macro definition
    uint16_t defLast;
};
struct LmfAuxAsm { // class 121
    uint32_t reserved;
    uint32_t size;
    uint8_t pad[12];
};
static_assert(sizeof(LmfAuxFunc) == 20 && sizeof(LmfAuxBf) == 20 && sizeof(LmfAuxVar) == 20 &&
              sizeof(LmfAuxFile) == 20 && sizeof(LmfAuxRange) == 20 && sizeof(LmfAuxAsm) == 20);
#pragma pack(pop)

// Field-by-field reading and writing of the records above. big selects
// most significant byte first.
void lmfGet(const uint8_t* src, bool big, LmfFileHeader* out);
void lmfGet(const uint8_t* src, bool big, LmfOptHeader* out);
void lmfGet(const uint8_t* src, bool big, LmfInfoRec* out);
void lmfGet(const uint8_t* src, bool big, LmfSectHeader* out);
void lmfGet(const uint8_t* src, bool big, LmfBlock* out);
void lmfGet(const uint8_t* src, bool big, LmfLineEntry* out);
void lmfGet(const uint8_t* src, bool big, LmfSymEntry* out);
void lmfGet(const uint8_t* src, bool big, LmfAuxFunc* out);
void lmfGet(const uint8_t* src, bool big, LmfAuxBf* out);
void lmfGet(const uint8_t* src, bool big, LmfAuxVar* out);
void lmfGet(const uint8_t* src, bool big, LmfAuxFile* out);
void lmfGet(const uint8_t* src, bool big, LmfAuxRange* out);
void lmfGet(const uint8_t* src, bool big, LmfAuxAsm* out);
void lmfPut(uint8_t* dst, bool big, const LmfFileHeader& in);
void lmfPut(uint8_t* dst, bool big, const LmfOptHeader& in);
void lmfPut(uint8_t* dst, bool big, const LmfInfoRec& in);
void lmfPut(uint8_t* dst, bool big, const LmfSectHeader& in);
void lmfPut(uint8_t* dst, bool big, const LmfBlock& in);
void lmfPut(uint8_t* dst, bool big, const LmfLineEntry& in);
void lmfPut(uint8_t* dst, bool big, const LmfSymEntry& in);
void lmfPut(uint8_t* dst, bool big, const LmfAuxFunc& in);
void lmfPut(uint8_t* dst, bool big, const LmfAuxBf& in);
void lmfPut(uint8_t* dst, bool big, const LmfAuxVar& in);
void lmfPut(uint8_t* dst, bool big, const LmfAuxFile& in);
void lmfPut(uint8_t* dst, bool big, const LmfAuxRange& in);
void lmfPut(uint8_t* dst, bool big, const LmfAuxAsm& in);

uint16_t lmfGet16(const uint8_t* p, bool big);
uint32_t lmfGet32(const uint8_t* p, bool big);
void lmfPut16(uint8_t* p, bool big, uint16_t v);
void lmfPut32(uint8_t* p, bool big, uint32_t v);

// Kind of a module by its first bytes (n of them available).
enum LmfKind { LMF_KIND_NONE = 0, LMF_KIND_COFF = 1, LMF_KIND_STREAM = 2 };
// COFF byte order from the first two bytes: 1 least significant byte first,
// 2 most significant first, 0 not the magic.
int lmfCoffOrder(const uint8_t* p, size_t n);
int lmfDetectKind(const uint8_t* p, size_t n);

// Size of a basic type; struct, union and enum take their tag's size.
uint32_t lmfBasicSize(uint16_t basic, uint32_t tagSize);

// Chip kinds that a module may be built for (bit 15 ignored).
bool lmfChipKindValid(uint16_t kind);

// ---- Record stream (most significant byte first) ----
enum LmfTag : uint8_t {
    LMF_R_OBJ0 = 0x00,
    LMF_R_OBJ1 = 0x01,
    LMF_R_DATA = '9',
    LMF_R_EQU = '=',
    LMF_R_END = '?',
    LMF_R_FILE = 'F',
    LMF_R_LINE = 'G',
    LMF_R_BLOCK = 'H',
    LMF_R_BLKEND = 'I',
    LMF_R_TYPE = 'J',
    LMF_R_PUB = 'L',
    LMF_R_VER = 'M',
    LMF_R_N = 'N',
    LMF_R_O = 'O',
    LMF_R_FUNC = 'P',
    LMF_R_SECT = 'Q',
    LMF_R_R = 'R',
    LMF_R_S = 'S',
    LMF_R_T = 'T',
    LMF_R_VERL = 0xA5,
    LMF_R_PUBL = 0xA6,
    LMF_R_FUNCL = 0xA7,
    LMF_R_BLOCKL = 0xA8,
    LMF_R_EOF = 0xFF
};
// Type kinds of 'J' records.
enum LmfTypeKind : uint8_t {
    LMF_J_PTR = 15,
    LMF_J_ARRAY = 16,
    LMF_J_STRUCT = 17,
    LMF_J_UNION = 18,
    LMF_J_QUAL = 19,
    LMF_J_FUNC = 20,
    LMF_J_FLAGS = 21,
    LMF_J_VOID = 22,
    LMF_J_FUNCL = 35,
    LMF_J_FLAGSL = 36
};
// Type indexes 0-14 are predefined.
constexpr int16_t LMF_J_FIRST = 15;

bool lmfTagValid(uint8_t tag);
// Length (tag included) of the record that starts at p, with n bytes
// available: 0 when the tag is not valid or the record does not end inside
// the n bytes.
size_t lmfRecordLength(const uint8_t* p, size_t n);

// A bounded cursor over a record's bytes, most significant byte first. A
// read past the end sets ok to false and yields zeros.
struct LmfCursor {
    const uint8_t* p;
    size_t n;
    size_t pos = 0;
    bool ok = true;
    LmfCursor(const uint8_t* data, size_t size) : p(data), n(size) {}
    bool take(size_t k) {
        if (!ok || k > n - pos) return ok = false;
        pos += k;
        return true;
    }
    uint8_t u8() { return take(1) ? p[pos - 1] : 0; }
    uint16_t u16() { return take(2) ? lmfGet16(p + pos - 2, true) : 0; }
    uint32_t u32() { return take(4) ? lmfGet32(p + pos - 4, true) : 0; }
    // A string of u8 (or u16) length: its first byte and length.
    const uint8_t* str(size_t* len, bool wide = false) {
        size_t k = wide ? u16() : u8();
        *len = 0;
        if (!take(k)) return nullptr;
        *len = k;
        return p + pos - k;
    }
};

// One decoded record of a stream. Only the fields of its tag are set; a
// record decoded into an earlier one keeps that one's storage.
struct LmfStreamLocal { // entries of 'P', 'H', 0xA7 and 0xA8
    uint8_t kind;
    uint32_t value;
    std::string name;
    int16_t type;
};
struct LmfStreamMember { // struct and union members of 'J'
    uint32_t offset;     // 0 for a union
    std::string name;
    int16_t type;
};
struct LmfRecord {
    uint8_t tag = 0;
    uint32_t offset = 0;                           // in the stream
    uint32_t length = 0;                           // tag included
    uint8_t head[6] = {};                          // 0x00/0x01 bytes
    uint8_t scope = 0;                             // 'L'/0xA6 scope
    uint32_t value = 0;                            // 'L'/0xA6 value, 'Q' base
    uint16_t line = 0, altLine = 0, closeLine = 0; // 'G' lines, 'P' closing line
    uint8_t lineKind = 0;
    int16_t type = 0;          // 'L' type index, 'J' index being defined
    std::string name;          // 0x00/0x01, 'F', 'L', 'P', 'T' name; 'J' struct or union name
    std::vector<uint8_t> data; // '9'
    std::vector<LmfStreamLocal> locals; // 'P', 'H' and their long forms
    // 'J'
    uint8_t typeKind = 0;
    int16_t target = 0; // pointed-to, element, return or qualified type
    uint32_t size = 0;  // array or struct size, flags of 21 and 36
    uint16_t dim = 0;
    uint8_t argCount = 0;
    std::vector<int16_t> argTypes;
    std::vector<LmfStreamMember> members;
};
// Decodes the record at p (n bytes available, at stream offset off): true,
// or false when its tag is not valid or it does not end inside the n bytes.
bool lmfDecodeRecord(const uint8_t* p, size_t n, uint32_t off, LmfRecord* out);
