// The watch engine's records and evaluation: a typed text becomes a variable,
// address, SFR or register row, kept current across stops and downloads.
#pragma once
#include <mvxcore.h>
#include <mvxmfc.h>

#include <cstdint>

// Text sizes of the records, terminators included.
enum : uint32_t {
    VA_ENTRY_TEXT = 2049,
    VA_ROW_TEXT = 2050,
    VA_KNAME = 2049,
    VA_TAG = 30,
    VA_BASENAME = 2099,
    VA_SCOPE_FILE = 256,
    VA_SCOPE_FUNC = 2049,
    VA_SFR_NAME = 2052,
};

// Row kinds (the status's low four bits).
constexpr uint8_t VA_KIND_VAR = 1, VA_KIND_ADDR = 2, VA_KIND_SFR = 3, VA_KIND_REG = 4;
// Status bits.
constexpr uint8_t VA_ST_KIND = 0x0F, VA_ST_VALID = 0x10, VA_ST_CACHED = 0x20;
// Attribute bits.
enum : uint16_t {
    VA_AT_EXPANDED = 0x0001,
    VA_AT_TOP = 0x0002,
    VA_AT_POINTER = 0x0100,
    VA_AT_ARRAY = 0x0200,
    VA_AT_FUNCTION = 0x0400,
    VA_AT_ADDROF = 0x0800,
    VA_AT_LABEL = 0x1000,
    VA_AT_FRAME = 0x2000,
    VA_AT_ERROR = 0x8000,
};
// Trials of an entry.
enum : uint8_t { VA_TRIAL_VAR = 1, VA_TRIAL_OTHER = 2 };
// Size codes.
enum : uint8_t {
    VA_SIZE_ADAPTIVE = 0,
    VA_SIZE_BYTE = 1,
    VA_SIZE_WORD = 2,
    VA_SIZE_THREE = 3,
    VA_SIZE_DWORD = 4,
    VA_SIZE_NIBBLE = 8,
    VA_SIZE_BIT = 16,
};
// Base types (type word bits 0-5).
enum : uint32_t {
    VA_T_NONE = 0,
    VA_T_VOID = 1,
    VA_T_CHAR = 2,
    VA_T_SHORT = 3,
    VA_T_INT = 4,
    VA_T_LONG = 5,
    VA_T_FLOAT = 6,
    VA_T_DOUBLE = 7,
    VA_T_STRUCT = 8,
    VA_T_UNION = 9,
    VA_T_ENUM = 10,
    VA_T_MEMBER = 11,
    VA_T_UCHAR = 12,
    VA_T_USHORT = 13,
    VA_T_UINT = 14,
    VA_T_ULONG = 15,
    VA_T_LDOUBLE = 16,
    VA_T_NIBBLE = 17,
    VA_T_BIT = 18,
    VA_T_LLONG = 19,
    VA_T_ULLONG = 20,
};
// Derivation levels (two bits each from bit 16, innermost first).
enum : uint32_t { VA_D_POINTER = 1, VA_D_FUNCTION = 2, VA_D_ARRAY = 3 };

// The GUI codes of the engine.
enum : uint16_t {
    VA_E_RUNNING = 0xF00A, // register access on an adapter while running
    VA_E_BUSY = 0xF00B,    // an SFR read while another is in progress (never shown)
    VA_E_NUMBER = 0xF006,
    VA_E_SYMBOL = 0xF500,
    VA_E_VALUE = 0xF501,
    VA_E_WHOLE = 0xA006, // a write of a whole aggregate or of more than 8 bytes
    VA_Q_REWRITE = 0xF203,
};

#pragma pack(push, 1)
struct vaEntryRec {
    char text[VA_ENTRY_TEXT];
    uint8_t trial;
    uint8_t sizeCode;
    uint16_t count;
    uint16_t format;
};
static_assert(sizeof(vaEntryRec) == 2055);

struct vaVarPart {
    char kname[VA_KNAME];
    char tag[VA_TAG];
    char baseName[VA_BASENAME];
    uint8_t sclass;
    int32_t size;
    uint32_t bitOffset;
    char scopeFile[VA_SCOPE_FILE];
    uint16_t scopeLine;
    char scopeFunc[VA_SCOPE_FUNC];
    uint16_t frame;
};
struct vaAddrPart {
    uint8_t sizeCode;
    char scopeFile[VA_SCOPE_FILE];
    uint16_t index;
    int8_t bit;
};
struct vaSfrPart {
    char name[VA_SFR_NAME];
    uint16_t access;
    uint16_t sizeFlags;
    uint8_t bit;
};
struct vaRegPart {
    uint16_t id;
    uint8_t sizeCode;
    uint8_t bitOffset;
    uint8_t bitCount;
};

struct vaValueRec {
    uint8_t status;
    char text[VA_ROW_TEXT];
    uint32_t address;
    uint32_t type;
    uint16_t attr;
    uint16_t dims[5];
    uint16_t format;
    uint32_t cached[2];
    HGLOBAL kept;
    union {
        vaVarPart var;
        vaAddrPart adr;
        vaSfrPart sfr;
        vaRegPart reg;
    };
};
#pragma pack(pop)
static_assert(sizeof(vaVarPart) == 6496);
static_assert(sizeof(vaValueRec) == 2085 + 6496);

// Field helpers.
inline uint8_t vaKind(const vaValueRec* r) {
    return r->status & VA_ST_KIND;
}
inline bool vaIsValid(const vaValueRec* r) {
    return (r->status & VA_ST_VALID) != 0;
}
inline bool vaIsCached(const vaValueRec* r) {
    return (r->status & VA_ST_CACHED) != 0;
}
inline uint32_t vaBaseType(uint32_t type) {
    return type & 0x3F;
}
inline uint32_t vaInnerLevel(uint32_t type) {
    return (type >> 16) & 3;
}
inline bool vaIsBitSymbol(uint32_t type) {
    return ((type >> 6) & 3) == 1;
}
inline bool vaIsRegVar(uint32_t type) {
    return ((type >> 8) & 0xF) == 1;
}
inline bool vaIsBitField(uint8_t sclass) {
    return sclass == 18 || (sclass & 0x80);
}
bool vaIsLocalClass(uint8_t sclass);
// The row attribute of a type's innermost derivation: pointer, function,
// array or none.
uint16_t vaDerivationAttr(uint32_t type);
// Bytes of a base type (0 for the ones without a size).
uint32_t vaElementSize(uint32_t baseType);
// Bits of a size code, and the base type it gives an address or register row.
uint32_t vaSizeCodeBits(uint8_t code);
uint32_t vaSizeCodeType(uint8_t code);

// The Debugger Option defaults: the watch size code and display format.
uint8_t optGetDefaultWatchSize();

// Records.
void vaClearRecord(vaValueRec* rec);
// Frees the kept definition (the record stays otherwise).
void vaDropKept(vaValueRec* rec);
// The trimmed text of an entry (no leading blanks and tabs, no trailing blanks).
void vaTrimText(const char* in, char* out, size_t size);

ErrCode vaEvaluateEntry(const vaEntryRec* entry, const char* scopeFile, uint16_t scopeLine,
                        vaValueRec* rec);
ErrCode vaEvaluate(const vaEntryRec* entry, const char* scopeFile, uint16_t scopeLine,
                   vaValueRec* rec, int anyFunction);
// 1 when the row still names the same thing, 0 when it changed or turned
// invalid.
int vaReevaluate(const char* scopeFile, uint16_t scopeLine, vaValueRec* rec, int strict,
                 int anyFunction);
// The name piece-03's callers use.
int vaResolveRecord(const char* scopeFile, uint16_t scopeLine, vaValueRec* rec, int strict,
                    int anyFunction);
// TEXT (a register or register bit name, with a "." bit suffix) as a
// register row, whatever else the name stands for.
ErrCode vaResolveRegisterText(const char* text, vaValueRec* rec);
// TEXT (at least VA_ROW_TEXT bytes) receives the bare name on success.
ErrCode vaResolveSymbol(char* text, uint16_t scopeLine, vaValueRec* rec);
uint32_t vaSymProgram();
// 1 when the size of the row of NODE changed.
int vaSetSize(HGLOBAL node, uint8_t sizeCode, int children);

// ---- Access (va_access.cpp) ----
ErrCode vaElementAddress(vaValueRec* rec, uint32_t* address);
ErrCode vaReadValue(vaValueRec* rec, uint64_t* value);
ErrCode vaWriteValue(vaValueRec* rec, uint64_t* value);
ErrCode vaReadVariable(uint32_t address, uint32_t type, uint8_t sclass, int32_t size,
                       uint32_t bitOffset, uint64_t* value);
ErrCode vaWriteVariable(uint32_t address, uint32_t type, uint8_t sclass, int32_t size,
                        uint32_t bitOffset, const uint64_t* value);
// The register database entry of ID named NAME with the bit-field mark;
// false when none.
bool vaDbBitField(uint16_t id, const char* name, uint32_t* mask, uint8_t* shift);

// One SFR read at a time: while a scope lives, further SFR reads of rows
// answer VA_E_BUSY and cache nothing.
class vaSfrReadScope {
  public:
    vaSfrReadScope();
    ~vaSfrReadScope();
    vaSfrReadScope(const vaSfrReadScope&) = delete;
    vaSfrReadScope& operator=(const vaSfrReadScope&) = delete;
    bool busy() const { return m_busy; }
    static bool inProgress();

  private:
    bool m_busy;
};
