/*
 * Turns watch rows into the text that grid cells show, and screens the keys typed into a value
 * cell. Drawing a value locks the row, re-resolves it in the current scope, reads it as a number,
 * address or string, and then adds radix marks. The raw text and the error code of the read travel
 * together, because the marking step needs both to tell a number from a placeholder. A variable's
 * value is cached in its record, and the enum name look-up takes its number from that cache, so
 * the read has to come first.
 */
#include "va_format.h"

#include "dbgopt.h"
#include "mm_access.h"
#include "va_rows.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/mdiwnd.h"
#include "app/statusbar.h"
#include "bnk_rules.h"
#include "evt_list.h"
#include "session/kif.h"
#include "session/run.h"
#include "util/fmtval.h"
#include "util/nodelist.h"
#include "util/utl.h"

#include <mvxerr.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The name column's strings.
enum : UINT {
    IDS_VA_NOTYPE = 445,
    IDS_VA_FUNC = 460,
    IDS_VA_INDENT = 463,
    IDS_VA_ERROR = 464,
    IDS_VA_NOTAG = 465,
    IDS_VA_CLOSED = 466,
    IDS_VA_LEAF = 467,
    IDS_VA_OPEN = 468,
    IDS_VA_LLONG = 470,
    IDS_VA_ULLONG = 471,
    IDS_VA_SFR_DASH = 493,
    IDS_VA_SFR_STAR = 494,
};
// Background of a name cell when an event lies at the address the row's text stands for.
constexpr COLORREF kEventBack = RGB(255, 215, 0);

// The fallback is used when the load returns zero or less, so an empty string resource counts as
// missing too.
std::string res(UINT id, const char* fallback) {
    char buf[64];
    return resLoadString(id, buf, sizeof buf) > 0 ? std::string(buf) : std::string(fallback);
}

// The result is empty for base types without a name here, such as structures, unions, enums and
// bits; vaNameText then shows the tag instead.
std::string typeName(uint32_t base) {
    static const char* const names[] = {nullptr, "void", "char",  "short",
                                        "int",   "long", "float", "double"};
    // The string ids 446 to 452 follow the order of the base types, so VA_T_INT (4) loads 449.
    // Renumbering either side breaks the match.
    if (base >= 1 && base <= 7) return res(445 + base, names[base]);
    switch (base) {
    case VA_T_UCHAR:
        return res(453, "unsigned char");
    case VA_T_USHORT:
        return res(454, "unsigned short");
    case VA_T_UINT:
        return res(455, "unsigned int");
    case VA_T_ULONG:
        return res(456, "unsigned long");
    case VA_T_LDOUBLE:
        return res(457, "long double");
    case VA_T_LLONG:
        return res(IDS_VA_LLONG, "long long");
    case VA_T_ULLONG:
        return res(IDS_VA_ULLONG, "unsigned long long");
    default:
        return {};
    }
}

// Gives S back unchanged when CmnTrimBar fails. The buffer has the length of S plus the
// terminator, so the trimmed form must not be longer than S; the resize cuts the string at its
// first terminator.
std::string trimBar(const char* s) {
    std::string out(std::strlen(s) + 1, '\0');
    if (CmnTrimBar(s, out.data()) != 0) return s;
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool isFloat(uint32_t base) {
    return base == VA_T_FLOAT || base == VA_T_DOUBLE || base == VA_T_LDOUBLE;
}

bool isStruct(uint32_t base) {
    return base == VA_T_STRUCT || base == VA_T_UNION;
}

// Char arrays and pointers that show as strings in String format.
bool isCharString(uint32_t type) {
    // The mask keeps the base type, the flag bits 6 to 15 and the two innermost derivation levels.
    // 0x30002 is an array (3) of char (2), and 0xD0002 has pointer (1) as its first level and
    // array (3) as its second. A bit symbol or register variable has flag bits set and so does not
    // match.
    const uint32_t t = type & 0xFFFFF;
    return t == 0x30002 || t == 0x10002 || t == 0xD0002 || t == 0x3000C || t == 0x1000C ||
           t == 0xD000C;
}

bool running() {
    int r = 0;
    runGetStateFlags(&r, nullptr, nullptr, nullptr);
    return r != 0;
}

// TEXT must hold VA_VALUE_MAX bytes; longer strings are cut. S is a separate string, so a caller
// may build it from TEXT itself.
void setText(char* text, const std::string& s) {
    std::snprintf(text, VA_VALUE_MAX, "%s", s.c_str());
}

std::string addressDigits(uint32_t address) {
    char t[FMT_TEXTMAX];
    fmtValueToText(t, &address, uint16_t(bnkAddrDigitsB()), FMT_RAWHEX);
    return t;
}

// The SFR placeholder's length by value type and format.
int placeholderLength(uint16_t sizeFlags, uint16_t format) {
    // Access flags 2 and 4 both count as 8 bits, 8 as 16 bits and 16 as 32 bits; other values
    // count as a single bit.
    const int bits = sizeFlags == 2 || sizeFlags == 4 ? 8
                     : sizeFlags == 8                 ? 16
                     : sizeFlags == 16                ? 32
                                                      : 1;
    switch (bits) {
    case 1:
        return 1;
    case 8:
        return format == FMTF_BIN                         ? 8
               : format == FMTF_HEX                       ? 2
               : format == FMTF_OCT || format == FMTF_DEC ? 3
                                                          : 4;
    // The lengths are those of the largest value: 65535 has 5 decimal digits, 177777 has 6 octal
    // and FFFF has 4 hex. Formats other than these four get 4 places.
    case 16:
        return format == FMTF_BIN   ? 16
               : format == FMTF_OCT ? 6
               : format == FMTF_HEX ? 4
               : format == FMTF_DEC ? 5
                                    : 4;
    default:
        return format == FMTF_BIN   ? 32
               : format == FMTF_OCT ? 11
               : format == FMTF_HEX ? 8
               : format == FMTF_DEC ? 10
                                    : 4;
    }
}

// The enum look-up of a member, trying the fallback scopes when the row has
// no frame.
template <typename Fn> ErrCode inScopes(const vaValueRec* rec, bool valueScopes, Fn fn) {
    const char* file = rec->var.scopeFile;
    const char* func = rec->var.scopeFunc;
    // The row's own scope goes first. A row with a frame stops here even on failure, since the
    // further scopes are meant for rows without one.
    ErrCode rc = fn(file, func);
    if (rc == 0 || rec->var.frame != 0) return rc;
    struct Scope {
        const char* file;
        const char* func;
    };
    const Scope plain[] = {{".", "."}, {".", func}, {"-", func}, {file, "-"}, {"-", "-"}};
    const Scope values[] = {{".", "."},  {".", func},  {"-", func},
                            {file, "-"}, {file, func}, {"-", "-"}};
    if (valueScopes) {
        for (const Scope& s : values)
            if ((rc = fn(s.file, s.func)) == 0) return 0;
    } else {
        for (const Scope& s : plain)
            if ((rc = fn(s.file, s.func)) == 0) return 0;
    }
    // This is the code of the last scope tried, not of the row's own scope.
    return rc;
}

} // namespace

// An exact FMTF_DEFAULT is replaced by the option's format; other values pass unchanged. Callers
// that must know whether the default was asked for keep the unresolved word as well.
uint16_t vaResolvedFormat(uint16_t format) {
    return format == FMTF_DEFAULT ? uint16_t(optGetDefaultDisplayFormat()) : format;
}

// Picks the type code that fmtValueToText needs. The size decides first, then the base type, and
// the size again where the base type says nothing.
uint16_t vaValueType(const vaValueRec* rec) {
    uint32_t base = vaBaseType(rec->type);
    if (vaIsBitSymbol(rec->type)) base = VA_T_BIT;
    int32_t size = 0;
    bool bitField = false;
    switch (vaKind(rec)) {
    case VA_KIND_VAR:
        size = rec->var.size;
        bitField = vaIsBitField(rec->var.sclass);
        // The size of a bit field is in bits, so it is rounded up to bytes: 12 bits give (12 + 7)
        // / 8 = 2.
        if (bitField) size = (size + 7) / 8;
        break;
    case VA_KIND_ADDR:
        size = rec->adr.sizeCode;
        break;
    case VA_KIND_SFR:
        size = rec->sfr.sizeFlags;
        break;
    case VA_KIND_REG:
        size = rec->reg.sizeCode;
        break;
    default:
        break;
    }
    auto bySize = [](int32_t s) -> uint16_t {
        switch (s) {
        case 1:
            return FMT_UCHAR;
        case 2:
            return FMT_USHORT;
        case 3:
            return FMT_24BIT;
        case 4:
            return FMT_ULONG;
        case 8:
            return FMT_UNIBBLE;
        default:
            return FMT_SHORT;
        }
    };
    // A row without a size takes the default watch size, whatever its base type is.
    if (size == 0) return bySize(optGetDefaultWatchSize());
    // Three bytes outside a bit field are shown as a 24-bit value before the base type is looked
    // at. A bit field of 17 to 24 bits also rounds to 3 but keeps the type of its base.
    if (size == 3 && !bitField) return FMT_24BIT;
    uint16_t t = 0;
    switch (base) {
    case VA_T_CHAR:
        t = FMT_CHAR;
        break;
    case VA_T_SHORT:
    case VA_T_INT:
        t = FMT_SHORT;
        break;
    case VA_T_LONG:
        t = FMT_LONG;
        break;
    case VA_T_FLOAT:
        t = FMT_FLOAT;
        break;
    case VA_T_DOUBLE:
        t = FMT_DOUBLE;
        break;
    case VA_T_ENUM:
        t = size == 1 ? FMT_CHAR : size == 2 ? FMT_SHORT : FMT_LONG;
        break;
    case VA_T_MEMBER:
    case VA_T_USHORT:
    case VA_T_UINT:
        t = FMT_USHORT;
        break;
    case VA_T_UCHAR:
        t = FMT_UCHAR;
        break;
    case VA_T_ULONG:
        t = FMT_ULONG;
        break;
    case VA_T_LDOUBLE:
        t = FMT_LDOUBLE;
        break;
    case VA_T_NIBBLE:
        t = FMT_UNIBBLE;
        break;
    case VA_T_BIT:
        t = FMT_BIT;
        break;
    case VA_T_LLONG:
        t = FMT_INT64;
        break;
    case VA_T_ULLONG:
        t = FMT_UINT64;
        break;
    default:
        t = bySize(size);
        break;
    }
    // A variable declared double or long double that does not occupy 8 bytes is formatted as a
    // float, for instance a double of 4 bytes.
    if ((t == FMT_DOUBLE || t == FMT_LDOUBLE) && vaKind(rec) == VA_KIND_VAR && size != 8)
        t = FMT_FLOAT;
    return t;
}

// Handles address, SFR and register rows. On failure TEXT still receives a placeholder, and the
// code is returned so that the caller can tell it from a value.
ErrCode vaOtherValueText(vaValueRec* rec, uint16_t format, char* text) {
    format = vaResolvedFormat(format);
    uint64_t v = 0;
    const ErrCode rc = vaReadValue(rec, &v);
    if (rc == 0) {
        // A row with dimensions stands for an array, so the low 32 bits of the value are shown as
        // an address.
        if (rec->dims[0] != 0) {
            setText(text, addressDigits(uint32_t(v)));
        } else {
            char t[FMT_TEXTMAX];
            fmtValueToText(t, &v, format, vaValueType(rec));
            setText(text, t);
        }
        return 0;
    }
    if (vaKind(rec) == VA_KIND_SFR) {
        const std::string mark =
            rc == kSfrNoAccess ? res(IDS_VA_SFR_DASH, "-") : res(IDS_VA_SFR_STAR, "*");
        // The first character of the mark is repeated over the width a value would take: a 16-bit
        // SFR in hex gives four marks.
        setText(text, std::string(size_t(placeholderLength(rec->sfr.sizeFlags, format)),
                                  mark.empty() ? '*' : mark[0]));
    } else {
        setText(text, "?");
    }
    return rc;
}

// Writes the bare text, without radix marks, and returns the code that vaFormatValue needs next.
// An error row gives an empty text and 0.
ErrCode vaValueText(vaValueRec* rec, uint16_t format, char* text) {
    text[0] = 0;
    if (rec->attr & VA_AT_ERROR) return 0;
    const uint16_t resolved = vaResolvedFormat(format);
    if (vaKind(rec) != VA_KIND_VAR) return vaOtherValueText(rec, format, text);
    uint32_t address = 0;
    if (ErrCode rc = vaElementAddress(rec, &address)) {
        setText(text, "?");
        return rc;
    }
    const uint32_t base = vaBaseType(rec->type);
    ErrCode result = 0;
    // These rows show their address instead of contents. The test stands before the one for
    // functions, so a row marked as both pointer and function shows an address.
    if ((rec->attr & (VA_AT_ADDROF | VA_AT_ARRAY | VA_AT_LABEL | VA_AT_POINTER)) ||
        isStruct(base)) {
        setText(text, addressDigits(address));
        // The top bit is the bit-field mark and is removed before the class is compared. For
        // classes 4 and 17 the address text is written, but the code tells the caller that it is
        // not an ordinary address.
        const uint8_t sc = rec->var.sclass & 0x7F;
        if (isStruct(base) && (sc == 4 || sc == 17)) return kCmnRegSymbol;
        return 0;
    }
    if (rec->attr & VA_AT_FUNCTION) {
        setText(text, VA_NO_VALUE);
        return 0;
    }
    uint64_t v = 0;
    if (vaIsCached(rec)) {
        // The low half is in cached[0] and the high half in cached[1]: 0x0000000100000002 is kept
        // as 2 and 1.
        v = uint64_t(rec->cached[0]) | (uint64_t(rec->cached[1]) << 32);
    } else {
        if (ErrCode rc = vaReadVariable(address, rec->type, rec->var.sclass, rec->var.size,
                                        rec->var.bitOffset, &v)) {
            setText(text, "?");
            return rc;
        }
        // The cache is filled only after a successful read, so a failed one is tried again at the
        // next call. vaEnumNameOf below relies on these two words.
        rec->cached[0] = uint32_t(v);
        rec->cached[1] = uint32_t(v >> 32);
        rec->status |= VA_ST_CACHED;
    }
    char t[FMT_TEXTMAX];
    fmtValueToText(t, &v, resolved, vaValueType(rec));
    setText(text, t);
    // The number is already in TEXT and stays there when no enum name is found; the code of the
    // look-up is then returned. The unresolved format is tested, so an explicit choice of radix
    // keeps the number.
    if (base == VA_T_ENUM && (format & FMTF_DEFAULT)) result = vaEnumNameOf(rec, text);
    if (running()) utlMaskValueText(address, text, 1);
    return result;
}

// Shows the memory at the row's address as a quoted string that ends at the first zero byte or at
// the length limit.
ErrCode vaFormatString(vaValueRec* rec, char* text) {
    uint32_t address = 0;
    if (vaElementAddress(rec, &address) != 0) {
        setText(text, VA_NO_VALUE);
        return kCallFailed;
    }
    uint32_t length = 400;
    const bool pointer = (rec->attr & VA_AT_POINTER) && !(rec->attr & VA_AT_ADDROF);
    // An array is read no further than its own size, so char[10] reads 10 bytes. A pointer's size
    // says nothing about its target, so the limit of 400 stays.
    if (!pointer && rec->var.size >= 0 && uint32_t(rec->var.size) < length)
        length = uint32_t(rec->var.size);
    uint8_t buf[401] = {};
    // A length of 0 skips the read, because the end address would fall before the start; the
    // result is an empty pair of quotes.
    const ErrCode rc = length ? mmReadMem(address, address + length - 1, 0, buf) : ErrCode(0);
    // These two errors still show what the buffer holds. It starts out zeroed, so the string ends
    // where nothing was stored.
    if (rc == 0 || rc == kMemNotMapped || rc == kSfrBadCondition) {
        size_t n = 0;
        // At most 397 characters are taken, which with two quotes and the terminator makes 400
        // bytes.
        while (n < length && n < 397 && buf[n])
            ++n;
        setText(text, "\"" + std::string(reinterpret_cast<const char*>(buf), n) + "\"");
    } else {
        setText(text, "?");
    }
    return rc;
}

ErrCode vaFormatString(vaValueRec* rec, int, uint16_t, char* text) {
    return vaFormatString(rec, text);
}

// Adds the radix marks to the text that vaValueText or vaFormatString left, or replaces it by
// VA_NO_VALUE. ERROR must be the code of that same call, and FORMAT the same unresolved word.
void vaFormatValue(const vaValueRec* rec, uint16_t format, char* text, ErrCode error) {
    const bool question = text[0] == '?', star = text[0] == '*';
    const uint32_t base = vaBaseType(rec->type);
    const bool isEnum = vaKind(rec) == VA_KIND_VAR && base == VA_T_ENUM;
    // An error with a text that is no placeholder means the text cannot stand as a value.
    // kSymNoValue is excepted, because the number of an enum without a matching name is still
    // right.
    if (error && error != kSymNoValue && !question && !star) {
        setText(text, VA_NO_VALUE);
        return;
    }
    const uint16_t resolved = vaResolvedFormat(format);
    const bool enumMiss = isEnum && error == kSymNoValue;
    // Placeholders stay bare. A question mark without an error goes on, since it can be a real
    // character value.
    if (!enumMiss && ((question && error) || star || (error && vaKind(rec) == VA_KIND_SFR))) return;
    const uint16_t a = rec->attr;
    if ((a & (VA_AT_FUNCTION | VA_AT_FRAME)) && !(a & (VA_AT_POINTER | VA_AT_ADDROF))) return;
    uint16_t marks = resolved;
    const bool varRow = vaKind(rec) == VA_KIND_VAR;
    // Pointers, arrays, structures and address-of rows show an address, so they get hex marks
    // whatever the chosen format. The exception is a char string in character format, which is
    // already quoted and gets none.
    if (((a & (VA_AT_POINTER | VA_AT_ARRAY)) &&
         (resolved != FMTF_CHAR || !isCharString(rec->type))) ||
        (varRow && isStruct(base)) || (a & VA_AT_ADDROF)) {
        // An enum shown by its name and a floating-point number take no radix mark.
        marks = FMTF_HEX;
    } else if ((isEnum && (format & FMTF_DEFAULT) && !error) || (varRow && isFloat(base))) {
        return;
    }
    // With assembler notation the mark follows the digits: 1F in hex becomes 1FH there and 0x1F
    // otherwise. Decimal has a mark only in assembler notation.
    const bool asmMarks = optGetLanguageAsm() != 0;
    const char* prefix = "";
    const char* suffix = "";
    switch (marks) {
    case FMTF_HEX:
        (asmMarks ? suffix : prefix) = asmMarks ? "H" : "0x";
        break;
    case FMTF_DEC:
        suffix = asmMarks ? "T" : "";
        break;
    case FMTF_OCT:
        (asmMarks ? suffix : prefix) = asmMarks ? "Q" : "0";
        break;
    case FMTF_BIN:
        (asmMarks ? suffix : prefix) = asmMarks ? "Y" : "0b";
        break;
    default:
        break;
    }
    setText(text, std::string(prefix) + text + suffix);
}

ErrCode vaCellValueText(vaValueRec* rec, uint16_t format, uint16_t userWord, char* text) {
    // A row format of 0 means that the row has no choice of its own, so the word kept by the grid
    // applies.
    const uint16_t shown = format ? format : userWord;
    const uint16_t resolved = vaResolvedFormat(shown);
    ErrCode rc = 0;
    if (vaKind(rec) == VA_KIND_VAR && (rec->attr & (VA_AT_POINTER | VA_AT_ARRAY)) &&
        !(rec->attr & VA_AT_ADDROF) && resolved == FMTF_CHAR && isCharString(rec->type))
        rc = vaFormatString(rec, text);
    else
        rc = vaValueText(rec, shown, text);
    // The same word has to be passed to both steps; with another one the marks would not fit the
    // digits.
    vaFormatValue(rec, shown, text, rc);
    return rc;
}

// TEXT must hold VA_NAME_MAX + 1 bytes. With the built-in strings, a closed int array named a with
// dimensions 3 and 4 at level 0 reads "+int a[3][4]" when types are shown.
void vaNameText(const vaValueRec* rec, int level, char* text) {
    std::string s;
    if (rec->attr & VA_AT_ERROR) {
        s = res(IDS_VA_ERROR, "[ERROR]");
    } else if (rec->attr & VA_AT_FRAME) {
        s = std::string(rec->var.scopeFile) + "#" + rec->text;
    } else {
        const std::string indent = res(IDS_VA_INDENT, "  ");
        for (int i = 0; i < level; ++i)
            s += indent;
        const uint32_t base = vaBaseType(rec->type);
        const bool opens = (rec->attr & (VA_AT_POINTER | VA_AT_ARRAY | VA_AT_ADDROF)) ||
                           (vaKind(rec) == VA_KIND_VAR && isStruct(base));
        // The sign depends on whether the row can be opened, not on whether it has children at the
        // moment.
        s += opens
                 ? ((rec->attr & VA_AT_EXPANDED) ? res(IDS_VA_OPEN, "-") : res(IDS_VA_CLOSED, "+"))
                 : res(IDS_VA_LEAF, " ");
        if (vaKind(rec) == VA_KIND_VAR && optGetShowVarType()) {
            const std::string name = typeName(base);
            if (base == VA_T_NONE) {
                s += res(IDS_VA_NOTYPE, "    ") + " " + rec->text;
            } else if (!name.empty()) {
                s += name + " " + rec->text;
            } else {
                // A type without a name of its own shows its tag, unless the tag equals the string
                // that stands for no tag.
                if (std::strcmp(rec->var.tag, res(IDS_VA_NOTAG, "-").c_str()) != 0)
                    s += trimBar(rec->var.tag) + " ";
                s += trimBar(rec->text);
            }
        } else {
            s += rec->text;
        }
        if (rec->attr & VA_AT_FUNCTION) s += res(IDS_VA_FUNC, "()");
        if (rec->attr & VA_AT_ARRAY)
            for (int i = 0; i < 4 && rec->dims[i]; ++i)
                s += "[" + std::to_string(rec->dims[i]) + "]";
    }
    std::snprintf(text, VA_NAME_MAX + 1, "%s", s.c_str());
}

// TEXT needs 16 bytes. Mode 0 numbers the rows, so row 7 gives 0007; in other modes a frame row
// shows its source line and the rest stay blank. REC may be null.
void vaNumberText(const vaValueRec* rec, int mode, uint32_t row, char* text) {
    text[0] = 0;
    if (mode == 0)
        std::snprintf(text, 16, "%04u", unsigned(row));
    else if (rec && (rec->attr & VA_AT_FRAME))
        std::snprintf(text, 16, "%04u", unsigned(rec->var.scopeLine));
}

// Needs the value in the record's cache, as vaValueText leaves it, and uses its low 32 bits. TEXT
// is changed only when a name is found, so the number in it survives a failure.
ErrCode vaEnumNameOf(const vaValueRec* rec, char* text) {
    uint64_t v = uint64_t(rec->cached[0]) | (uint64_t(rec->cached[1]) << 32);
    char member[SYM_NAME_MAX + 1] = {};
    const uint32_t program = vaSymProgram();
    const ErrCode rc = inScopes(rec, false, [&](const char* file, const char* func) {
        return ErrCode(
            SymGetEnummem(program, file, func, rec->var.kname, rec->var.frame, int32_t(v), member));
    });
    if (rc == 0) setText(text, trimBar(member));
    return rc;
}

// The reverse of vaEnumNameOf: looks up the number of a typed member name. The name is first put
// into the form CmnPutBar makes, or used as typed if that fails.
ErrCode vaEnumValueOf(const vaValueRec* rec, const char* text, int32_t* value) {
    std::string put(2 * std::strlen(text) + 2, '\0');
    if (CmnPutBar(text, put.data()) != 0) put = text;
    const uint32_t program = vaSymProgram();
    const char* file = rec->var.scopeFile;
    const char* func = rec->var.scopeFunc;
    ErrCode rc = ErrCode(
        SymGetEnumval(program, file, func, rec->var.kname, rec->var.frame, put.c_str(), value));
    if (rc == 0 || rec->var.frame != 0) return rc;
    struct Try {
        const char* file;
        const char* func;
        bool asTyped;
    };
    // One of these scopes is asked with the name as typed, the others with the converted form. The
    // first hit ends the search; otherwise the code of the last try is returned.
    const Try tries[] = {{".", ".", false}, {".", func, false},  {"-", func, false},
                         {file, "-", true}, {file, func, false}, {"-", "-", false}};
    for (const Try& t : tries) {
        rc = ErrCode(SymGetEnumval(program, t.file, t.func, rec->var.kname, 0,
                                   t.asTyped ? text : put.c_str(), value));
        if (rc == 0) return 0;
    }
    return rc;
}

// FORMAT must already be resolved, since an unresolved default would match no radix and let every
// character through to the last case. CH may be changed as well as judged.
int vaFilterChar(bool hasRow, uint16_t format, uint32_t type, uint16_t* ch) {
    const uint16_t c = *ch;
    if (c == VK_BACK || c == VK_RETURN || c == VK_TAB) return 0;
    // Signs, blanks and the point are accepted before the row is looked at, so they pass even
    // without one.
    if (c == ' ' || c == '-' || c == '+' || c == '.') return 0;
    if (!hasRow) return VCE_REFUSE;
    const uint32_t base = vaBaseType(type);
    if (isFloat(base)) return std::strchr("eEiInNfFaA", c) && c ? 0 : VCE_REFUSE;
    // An enum value can be typed as a member name, so no character is ruled out.
    if (base == VA_T_ENUM) return 0;
    switch (format) {
    case FMTF_BIN:
        return c == '0' || c == '1' ? 0 : VCE_REFUSE;
    case FMTF_OCT:
        return c >= '0' && c <= '7' ? 0 : VCE_REFUSE;
    case FMTF_DEC:
        return c >= '0' && c <= '9' ? 0 : VCE_REFUSE;
    case FMTF_HEX:
        // Small hex letters are turned into capitals in place: c becomes C. The caller gets the
        // new character through CH.
        if (c >= 'a' && c <= 'f') {
            *ch = uint16_t(c - 'a' + 'A');
            return 0;
        }
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ? 0 : VCE_REFUSE;
    default:
        return 0;
    }
}

namespace {

// The view of GRID, its data and the node and level of the request's row.
struct CellRow {
    HWND view{};
    vaViewData data{};
    HGLOBAL node{};
    int32_t level = 0;
    vaRowData* row = nullptr;
    // Call it once for each object: success leaves the row locked, and the destructor unlocks it
    // once. The row pointer is valid only while the object lives.
    bool find(VcRowRequest* req) {
        view = GetParent(req->grid);
        if (!view || !vaGetViewData(view, &data) || !data.tree) return false;
        node = vaRowAt(*data.tree, req->row, &level);
        if (!node) return false;
        row = static_cast<vaRowData*>(gmlLockData(node));
        return row != nullptr;
    }
    ~CellRow() {
        if (row) gmlUnlock(node);
    }
};

// Gives -1 when the view has no parent or the parent is not one of the application's MDI windows.
// FromHandlePermanent creates no temporary wrapper, so an unknown window gives null.
int frameKind(HWND view) {
    HWND parent = GetParent(view);
    auto* f = parent ? dynamic_cast<CMdiWndBase*>(CWnd::FromHandlePermanent(parent)) : nullptr;
    return f ? f->GetKind() : -1;
}

// Before a value is drawn: the row re-resolved in the current scope.
void reevaluateForCell(HWND view, vaValueRec* rec) {
    const int kind = frameKind(view);
    // Rows in a window of unknown kind or of kind 8 are drawn as they stand, and those of kind 10
    // are left alone while the target runs.
    if (kind < 0 || kind == 8) return;
    const bool run = running();
    if (kind == 10 && run) return;
    char file[SYM_NAME_MAX + 1] = {}, func[SYM_NAME_MAX + 1] = {};
    uint16_t line = 0;
    if (run || !frmCore() || kifGetLine(kifCurProg(), frmCore()->GetStopPc(), file, &line, func))
        vaReevaluate("", 0, rec, 1, 0);
    else
        vaReevaluate(file, line, rec, 1, 0);
}

} // namespace

// Answers -1 when it has nothing to draw and 0 when the text is filled in. Drawing has side
// effects: it re-resolves the row in place and can read the target and fill the row's cache.
int vaDrawValueCell(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    CellRow c;
    if (!c.find(req)) return -1;
    vaValueRec* rec = &c.row->rec;
    reevaluateForCell(c.view, rec);
    char text[VA_VALUE_MAX];
    // Validity is tested after the re-evaluation, because that step can turn the row invalid.
    if (!vaIsValid(rec))
        std::strcpy(text, "?");
    else
        vaCellValueText(rec, rec->format, uint16_t(SendMessageA(req->grid, VCM_GETUSERLONG, 0, 0)),
                        text);
    std::snprintf(req->text, VC_MAXCHARS + 1, "%s", text);
    return 0;
}

int vaDrawNameCell(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    CellRow c;
    if (!c.find(req)) return -1;
    const vaValueRec* rec = &c.row->rec;
    vaNameText(rec, c.level, req->text);
    COLORREF back = uiGetViewBkColor();
    uint32_t address = 0;
    // The row's text is tried as an address; if it converts and an event is found there, the cell
    // is highlighted. Text that does not convert keeps the view's own background.
    if (rec->text[0] && CmnChgAdr(rec->text, &address) == 0) {
        HLST cursor = dbEvtList();
        if (dbEvtNextByAddr(&cursor, address) != 0) back = kEventBack;
    }
    req->colours.back = back;
    return 0;
}

int vaDrawNumberCell(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    CellRow c;
    if (!c.find(req)) return -1;
    vaNumberText(&c.row->rec, c.data.numbering, uint32_t(req->row), req->text);
    return 0;
}

// Screens a key for the selected row, and tells the view once that edits are pending.
int vaValueCharFilter(HWND grid, uint16_t* ch, VcEditKey*) {
    const uint16_t c = *ch;
    // Editing keys return before the pending mark is set, so Backspace, Enter and Tab alone do not
    // announce an edit.
    if (c == VK_BACK || c == VK_RETURN || c == VK_TAB) return 0;
    HWND view = GetParent(grid);
    int result = 0;
    if (!(c == ' ' || c == '-' || c == '+' || c == '.')) {
        uint16_t format = 0;
        uint32_t type = 0;
        const bool hasRow = vaGetRowFormat(view, &format) == 0;
        if (hasRow) vaGetRowType(view, &type);
        // A hex letter may come back as a capital in CH, which is why the pointer is handed on and
        // not the copy.
        result = vaFilterChar(hasRow, vaResolvedFormat(format), type, ch);
    }
    if (result & VCE_REFUSE) {
        MessageBeep(0);
        return VCE_REFUSE;
    }
    vaViewData data{};
    // The message is sent only while the flag is clear, so further characters of the same edit do
    // not repeat it.
    if (vaGetViewData(view, &data) && !data.editsPending)
        SendMessageA(view, WM_VV_EDITSPENDING, 0, 0);
    return result;
}
