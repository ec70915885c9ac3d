// The package's data and symbol commands: memory, registers, SFRs and
// variables, addresses and places in the windows, programs' symbols, the
// line assembler, the memory map, the call stack and the versions.
#include "dcl.h"

#include <cov_window.h>
#include <das_asm.h>
#include <das_frame.h>
#include <mm_frame.h>
#include <rrmset.h>
#include <sk_walk.h>
#include <src_file.h>
#include <src_frame.h>
#include <src_view.h>
#include <va_eval.h>
#include <va_format.h>

#include "app/about.h"
#include "app/app.h"
#include "app/frame.h"
#include "app/help.h"
#include "config/confquery.h"
#include "session/connect.h"
#include "session/kif.h"
#include "util/fmtval.h"
#include "util/nodelist.h"
#include "util/values.h"

#include <dbgopt.h>
#include <extopt.h>
#include <mvxcore.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Codes this file raises itself or tests for. They share one number space with the codes the
// library calls return, so both kinds go to failCode the same way.
enum : int {
    kNoRegister = 0x9000,
    kNoVariable = 0xA00F,
    kBadArgument = 0xA006,
    kRegSymbol = 0xA021,
    kNoProgramFile = 0xB002,
    kNoValue = 0xB020,
    kFileNotFound = 0xF101,
    kNameTooLong = 0xF306,
};
// findProgram stops after this many program numbers, even if the next number would still name a
// program.
constexpr int kMaxPrograms = 20;
constexpr size_t kMaxFileName = 260;
// Stands in for the bank when a command names none. The casts to int16_t at the RegGetRegID calls
// turn it into -1.
constexpr uint16_t kCurrentBank = 0xFFFF;

constexpr auto fail = dclFail;
constexpr auto failCode = dclFailCode;

constexpr auto usage = dclUsage;

// The "#" flag adds the prefix for nonzero values alone: 255 gives "0xff", but 0 gives a plain
// "0".
std::string hex(uint32_t v) {
    char t[16];
    snprintf(t, sizeof t, "%#x", v);
    return t;
}

// Returns TCL_OK so that a command can end with "return okText(...)". The text must already be
// UTF-8, as Tcl expects of its string objects; text from the libraries goes through toUtf first.
int okText(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), int(text.size())));
    return TCL_OK;
}

// A word in the system code page, and text back into UTF-8.
constexpr auto external = dclExternal;

// A null encoding means Tcl's system encoding. The text is copied out of the DString before that
// is freed, so the result owns its own memory.
std::string toUtf(const char* text, Tcl_Encoding enc = nullptr) {
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(enc, text, -1, &ds);
    std::string out = Tcl_DStringValue(&ds);
    Tcl_DStringFree(&ds);
    return out;
}

// An address or value expression; false with the parser's text.
bool evalAddr(Tcl_Interp* interp, Tcl_Obj* word, uint32_t* value) {
    // On failure the interpreter already holds the error text, so callers just return TCL_ERROR.
    // *value is to be used only after true.
    if (const ErrCode rc = CmnChgAdr(external(word).c_str(), value)) {
        failCode(interp, rc);
        return false;
    }
    return true;
}

// One option word against TABLE; -1 with Tcl's bad-option text.
int optionIndex(Tcl_Interp* interp, Tcl_Obj* word, const char* const* table) {
    // With flags 0 Tcl also accepts a unique abbreviation, such as "-noc" for "-nocase". The index
    // returned is the position in TABLE, and callers switch on it, so reordering a table changes
    // what the options do.
    int index = 0;
    return Tcl_GetIndexFromObj(interp, word, table, "option", 0, &index) == TCL_OK ? index : -1;
}

constexpr auto isOption = dclIsOption;

// The windows learn of a write (or of message M) before the command returns.
void announce(Tcl_Interp* interp, UINT m = WM_FR_AFTERWRITEIN) {
    // The begin call precedes the notification, and the wait names the same message, so the three
    // calls belong together and in this order. Callers announce after the write has succeeded.
    dclCmdBegin(interp);
    dclNotifyFrame(interp, appMainWnd(), m, 0, 0);
    dclCmdWait(interp, int(m));
}

// ---- registers and SFRs ----
// A register or SFR read (VALUE null) or the write of *VALUE.
int regAccess(Tcl_Interp* interp, uint16_t id, const uint32_t* value) {
    // One local serves both directions: it receives the value on a read, and on a write it is a
    // copy of *value whose address goes to RegSetData.
    uint32_t v = value ? *value : 0;
    if (!value) {
        if (const ErrCode rc = RegGetData(2, 1, &id, &v)) return failCode(interp, rc);
        return okText(interp, hex(v));
    }
    if (const ErrCode rc = RegSetData(2, 1, &id, &v)) return failCode(interp, rc);
    announce(interp);
    return TCL_OK;
}

// Works like regAccess, but by name instead of by number. The mode goes unchanged to the read and
// the write call: dclCmdRegister passes 254 for -force and 0 otherwise, and watchWrite passes 0.
int sfrAccess(Tcl_Interp* interp, const std::string& name, uint8_t mode, const uint32_t* value) {
    uint32_t v = 0;
    if (!value) {
        if (const ErrCode rc = SfrGetValue(name.c_str(), 255, mode, &v))
            return failCode(interp, rc);
        return okText(interp, hex(v));
    }
    if (const ErrCode rc = SfrSetValue(name.c_str(), 255, mode, *value))
        return failCode(interp, rc);
    announce(interp);
    return TCL_OK;
}

// ---- programs ----
// The symbol-table handle of the loaded program named NAME (any case).
bool findProgram(Tcl_Interp* interp, const std::string& name, uint32_t* handle) {
    char pname[SYM_PATH_MAX + SYM_NAME_MAX] = "";
    // Program numbers start at 1, and the first number that has no name ends the search. *handle
    // is for use only when the result is true; the other ways out share the one error below the
    // loop.
    for (uint32_t n = 1; n <= kMaxPrograms && FioPno2Pname(n, pname) == 0; ++n) {
        if (strcasecmp(pname, name.c_str()) != 0) continue;
        char dir[SYM_PATH_MAX + SYM_NAME_MAX] = "";
        if (FioGetPpath(n, dir) != 0) break;
        std::string path = dir;
        // Joins directory and name with exactly one added slash if the directory lacks it: "/work"
        // and "a.out" give "/work/a.out", and "/work/" gives the same.
        if (path.empty() || path.back() != '/') path += '/';
        if (FioGetLM2Prog((path + pname).c_str(), handle) == 0) return true;
        break;
    }
    failCode(interp, kNoProgramFile);
    return false;
}

// ---- watch ----
bool isCharBase(uint32_t base) {
    // Separates arrays of and pointers to characters, which -string can show as text, from those
    // of other types.
    return base == VA_T_CHAR || base == VA_T_UCHAR;
}

// These types are written as a floating-point bit pattern and are read in decimal when the script
// gives no format.
bool isFloatBase(uint32_t base) {
    return base == VA_T_FLOAT || base == VA_T_DOUBLE || base == VA_T_LDOUBLE;
}

// The variable's value in the script's form: no leading zeros, lower-case
// hexadecimal behind "0x", octal behind "0", binary behind "0b".
std::string scriptValue(const char* text, uint16_t format) {
    // For hexadecimal, "00FF" is cut to "FF", lowered and returned as "0xff". A text of zeros
    // alone, or an empty one, gives "0" without a prefix in any format, because the prefixes are
    // added after that return.
    std::string s = text;
    const size_t first = s.find_first_not_of('0');
    s = first == std::string::npos ? "0" : s.substr(first);
    if (s == "0") return s;
    switch (format) {
    case FMTF_HEX:
        for (char& c : s)
            c = char(tolower(static_cast<unsigned char>(c)));
        return "0x" + s;
    case FMTF_OCT:
        return "0" + s;
    case FMTF_BIN:
        return "0b" + s;
    default:
        return s;
    }
}

// Turns an evaluated record into the command's result. SizeofOnly replaces the value by the size,
// and ENC matters only for character strings shown with -string.
int watchRead(Tcl_Interp* interp, vaValueRec* rec, uint16_t format, int sizeofOnly,
              Tcl_Encoding enc) {
    const bool var = vaKind(rec) == VA_KIND_VAR;
    const uint32_t base = vaBaseType(rec->type);
    // The format asked for is kept apart from the one shown. A default request takes the user's
    // display format, except that floating and enum variables use decimal; a format named by the
    // script is not overridden here.
    uint16_t shown = format;
    if (shown == FMTF_DEFAULT) {
        shown = uint16_t(optGetDefaultDisplayFormat());
        if (var && (isFloatBase(base) || base == VA_T_ENUM)) shown = FMTF_DEC;
    }
    // Pointers, arrays, address-of results, structures and unions are shown in hexadecimal
    // whatever was asked: -decimal on a pointer still gives an "0x" form. The one exception is a
    // character string under -string.
    const bool aggregate = var && ((rec->attr & (VA_AT_POINTER | VA_AT_ARRAY | VA_AT_ADDROF)) ||
                                   base == VA_T_STRUCT || base == VA_T_UNION);
    // An address-of result is left out although its base type may be a character, since its value
    // is an address and not text.
    const bool charString = var && (rec->attr & (VA_AT_POINTER | VA_AT_ARRAY)) &&
                            !(rec->attr & VA_AT_ADDROF) && isCharBase(base);
    char text[VA_VALUE_MAX * 4] = "";
    ErrCode rc = 0;
    if (format == FMTF_CHAR && charString)
        rc = vaFormatString(rec, text);
    else
        rc = vaValueText(rec, aggregate ? uint16_t(FMTF_HEX) : shown, text);
    // A size can be given for a symbol whose value cannot be read this way, so this code counts as
    // success for -sizeof. Without -sizeof it stays an error. Below, kNoValue is let through in
    // both cases.
    if (sizeofOnly && rc == kRegSymbol) rc = 0;
    if (rc != 0 && rc != kNoValue) return failCode(interp, rc);
    // Records that are not variables have no size to report and give 0.
    if (sizeofOnly) return okText(interp, std::to_string(var ? rec->var.size : 0));
    // String contents go out converted but otherwise untouched. Passing them through scriptValue
    // would strip leading "0" characters that belong to the text.
    if (format == FMTF_CHAR && charString) return okText(interp, toUtf(text, enc));
    return okText(interp, scriptValue(text, aggregate ? uint16_t(FMTF_HEX) : shown));
}

// Parses the value word according to the variable's type into one 64-bit buffer, then writes it
// either to the variable's memory or through vaWriteValue. The record must come from a successful
// vaEvaluate.
int watchWrite(Tcl_Interp* interp, vaValueRec* rec, Tcl_Obj* valueWord) {
    const std::string text = external(valueWord);
    const uint32_t base = vaBaseType(rec->type);
    // Pointers, arrays and address-of forms skip the type-specific parsing below and take the
    // value as an address expression, even if their base type is floating or enum.
    const bool plain = !(rec->attr & (VA_AT_POINTER | VA_AT_ARRAY | VA_AT_ADDROF));
    // The value is one number of at most 8 bytes: no whole structure or array.
    if (vaKind(rec) == VA_KIND_VAR &&
        (rec->var.size > int32_t(sizeof(uint64_t)) ||
         (!(rec->attr & VA_AT_POINTER) && (base == VA_T_STRUCT || base == VA_T_UNION))))
        return failCode(interp, kBadArgument);
    // Holds the raw bytes for the target, lowest first on a little-endian host. Each branch below
    // fills it from bit 0 up, so the write can take just the bytes the variable's size calls for.
    uint64_t value = 0;
    if (plain && isFloatBase(base)) {
        // The size decides the encoding, not the type name: a double type that takes 4 bytes on
        // the target is written as a float. For example, 1.0 becomes 0x3F800000 in the low four
        // bytes.
        const bool single = rec->var.size == 4;
        if (single) {
            float f = 0;
            if (const ErrCode rc = CmnStrtoF(1, text.c_str(), &f)) return failCode(interp, rc);
            memcpy(&value, &f, sizeof f);
        } else {
            double d = 0;
            if (const ErrCode rc = CmnStrtoF(2, text.c_str(), &d)) return failCode(interp, rc);
            memcpy(&value, &d, sizeof d);
        }
    } else if (plain && base == VA_T_ENUM && isalpha(static_cast<unsigned char>(text[0]))) {
        // A word starting with a letter is looked up as an enumerator of this enum. A number given
        // for an enum goes to the expression parser in the last branch instead.
        int32_t v = 0;
        if (const ErrCode rc = vaEnumValueOf(rec, text.c_str(), &v)) return failCode(interp, rc);
        // Widening through int64_t extends the sign, so -1 sets all 64 bits and the low bytes are
        // right whatever the size of the enum.
        value = uint64_t(int64_t(v));
    } else if (plain && (base == VA_T_LLONG || base == VA_T_ULLONG)) {
        // evalAddr yields 32 bits, too few for these types. Base 0 lets the text be decimal, "0x"
        // hexadecimal or octal behind a leading "0"; 0x100000000 keeps its upper half here.
        value = strtoull(text.c_str(), nullptr, 0);
    } else {
        // The remaining types, pointers included, take a full expression, so a symbol or a sum
        // works as a value. The upper 32 bits of the buffer stay zero.
        uint32_t v = 0;
        if (!evalAddr(interp, valueWord, &v)) return TCL_ERROR;
        value = v;
    }
    ErrCode rc = 0;
    if (vaKind(rec) == VA_KIND_VAR) {
        // The element's own address is preferred; if it cannot be worked out, the record's address
        // is used. The reset is needed because the failed call was handed the variable by pointer.
        uint32_t address = rec->address;
        if (vaElementAddress(rec, &address) != 0) address = rec->address;
        rc = CmnWriteVal(address, rec->type, rec->var.sclass, uint32_t(rec->var.size),
                         rec->var.bitOffset, &value);
    } else {
        rc = vaWriteValue(rec, &value);
    }
    if (rc == kNoVariable) {
        // A name the symbols do not know may be a register or an SFR.
        uint16_t id = 0;
        // Registers and SFRs take 32 bits, so the upper half of the buffer is dropped. Both
        // helpers announce the write themselves, which is why this path returns before the
        // announce below.
        const uint32_t v = uint32_t(value);
        return RegGetRegID(int16_t(kCurrentBank), rec->text, &id) == 0
                   ? regAccess(interp, id, &v)
                   : sfrAccess(interp, rec->text, 0, &v);
    }
    if (rc) return failCode(interp, rc);
    announce(interp);
    return TCL_OK;
}

// ---- assemble ----
uint32_t g_asmNext = 0;

// Formats one line of the listing, ending in a newline. With the label option on, an address 4
// bytes into main starts "main+0x4", and main itself starts "main"; without a symbol, 0x1234
// starts "0x00001234".
std::string listLine(uint32_t address, const char* text) {
    char line[DAS_TEXT_MAX + SYM_NAME_MAX + 32];
    if (optGetOffsetLabel()) {
        char symbol[SYM_NAME_MAX] = "";
        uint32_t offset = 0;
        // A successful lookup with an empty name is treated as no symbol, so the line falls back
        // to the plain address.
        if (SymGetOffset(kifAddrToProg(address), address, symbol, &offset) == 0 && symbol[0]) {
            if (offset)
                snprintf(line, sizeof line, "%s+%#x\t%s\n", symbol, offset, text);
            else
                snprintf(line, sizeof line, "%s\t%s\n", symbol, text);
            return line;
        }
    }
    snprintf(line, sizeof line, "0x%8.8x\t%s\n", address, text);
    return line;
}

// ---- map ----
const char* mapKind(uint16_t cls) {
    // The order of the table is the priority: the first entry whose bit is set gives the name, so
    // a class with both 0x1 and 0x100 reads "IROM". Two different bits, 0x100 and 0x800, share the
    // name "IRAM".
    static const struct {
        uint16_t bit;
        const char* name;
    } kinds[] = {{0x1, "IROM"},     {0x100, "IRAM"},  {0x400, "SFR"}, {0x200, "Register"},
                 {0x800, "IRAM"},   {0x80, "EEPROM"}, {0x20, "ERAM"}, {0x40, "EROM"},
                 {0x10, "Target"},  {0x2, "BRAM"},    {0x4, "FRAM"},  {0x8, "LRAM"},
                 {0x1000, "IXRAM"}, {0x2000, "IEBUS"}};
    for (const auto& k : kinds)
        if (cls & k.bit) return k.name;
    return "NonMap";
}

// Each name brings its own leading space, so it can follow the kind directly inside the braces:
// flags 0x03 after "IRAM" give "{IRAM RRM Stack}". No flags add nothing.
std::string mapAttrs(uint16_t flags) {
    std::string s;
    if (flags & 0x01) s += " RRM";
    if (flags & 0x02) s += " Stack";
    if (flags & 0x04) s += " Protect";
    if (flags & 0x08) s += " Port";
    if (flags & 0x20) s += " ExtSFR";
    return s;
}

int mapList(Tcl_Interp* interp) {
    Tcl_Obj* out = Tcl_NewObj();
    MapEntry e{};
    // Entries are numbered from 1, and the first failing number ends the list. An empty map
    // therefore gives an empty result, not an error.
    for (int32_t n = 1; confCfgGetMap(n, &e) == 0; ++n) {
        // The access size is stored in bytes and shown in bits, so 2 prints as 16. Both 0 and
        // 0xFFFF print as "-".
        const std::string bits =
            e.accSize == 0 || e.accSize == 0xFFFF ? "-" : std::to_string(int(e.accSize) * 8);
        char line[96];
        snprintf(line, sizeof line, "%d: %#x %#x %s {%s%s}\n", int(n), e.first, e.last,
                 bits.c_str(), mapKind(e.memClass), mapAttrs(e.mapFlags).c_str());
        Tcl_AppendToObj(out, line, -1);
    }
    Tcl_SetObjResult(interp, out);
    return TCL_OK;
}

// ARGS holds the words after the options and ARGC their count, while OBJV is the whole command,
// needed for the usage text. Without a word the areas are listed, with one they are set.
int mapRrm(Tcl_Interp* interp, int argc, Tcl_Obj* const args[], Tcl_Obj* const objv[]) {
    // Areas lie flat as pairs: area k has its address at 2k and its size at 2k+1.
    uint32_t table[2 * RRM_MAX_AREAS] = {};
    uint16_t count = 0;
    if (argc == 0) {
        if (const ErrCode rc = CfgRRM(1, table, &count)) return failCode(interp, rc);
        Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
        // The second bound keeps the index inside the local table even if the reported count is
        // larger than the table.
        for (uint16_t k = 0; k < count && k < RRM_MAX_AREAS; ++k) {
            char t[40];
            // The text has two words, such as "0x1000 256", so Tcl reads it as a list of address
            // and size, the same shape the setting form takes.
            snprintf(t, sizeof t, "%#x %d", table[2 * k], int(table[2 * k + 1]));
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(t, -1));
        }
        Tcl_SetObjResult(interp, list);
        return TCL_OK;
    }
    if (argc > 1) return usage(interp, objv, "-rrm {{address size} ...}");
    int n = 0;
    Tcl_Obj** elems = nullptr;
    if (Tcl_ListObjGetElements(interp, args[0], &n, &elems) != TCL_OK) return TCL_ERROR;
    // Must come before the loop below, which writes two table words per element.
    if (n > RRM_MAX_AREAS) return fail(interp, "A number does not fit.");
    int words = 0;
    Tcl_Obj** pair = nullptr;
    // "-rrm 0x1000" is a list of one element that itself has one word: an address alone, which
    // gets the largest total size. "{{0x1000 256}}" also has one element, but two words, so it
    // takes the other branch, as does an empty list with a count of 0.
    if (n == 1 && Tcl_ListObjGetElements(nullptr, elems[0], &words, &pair) == TCL_OK &&
        words == 1) {
        if (!evalAddr(interp, pair[0], &table[0])) return TCL_ERROR;
        table[1] = RRM_MAX_TOTAL;
        count = 1;
    } else {
        for (int k = 0; k < n; ++k) {
            // Tcl gets no interpreter here, so that a malformed element is reported with this
            // command's text and not with Tcl's list error.
            if (Tcl_ListObjGetElements(nullptr, elems[k], &words, &pair) != TCL_OK || words != 2)
                return fail(interp, "An element is mismatch.");
            int size = 0;
            if (!evalAddr(interp, pair[0], &table[2 * k])) return TCL_ERROR;
            if (Tcl_GetIntFromObj(interp, pair[1], &size) != TCL_OK) return TCL_ERROR;
            table[2 * k + 1] = uint32_t(size);
        }
        count = uint16_t(n);
        // The list is checked as a whole after parsing and before CfgRRM, so a rejected list does
        // not reach the configuration.
        if (const int rc = rrmCheckAreas(table, n, nullptr)) return failCode(interp, uint32_t(rc));
    }
    if (const ErrCode rc = CfgRRM(0, table, &count)) return failCode(interp, rc);
    frmBroadcast(WM_FR_EXTOPTCHANGED, 0, 0);
    return TCL_OK;
}

// Puts the map back to its starting state in a fixed order: user areas, then protected areas, then
// the stack area. The caller announces the change, so this must not be used alone if the windows
// are to follow.
int mapClear(Tcl_Interp* interp) {
    uint32_t first = CfgGetAvailAdr(260), last = CfgGetAvailAdr(516);
    // CfgSetUserArea takes first and last by pointer and so can change them. The protection call
    // further down needs the full range as it was, hence the copies.
    const uint32_t whole0 = first, whole1 = last;
    // The rebuilt map takes the internal memory sizes set before it.
    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    if (CfgGetImem(&rom, &ram, &bank, &xram) == 0) CfgSetImem(rom, ram, bank, xram);
    CfgSetUserArea(&first, &last, 0, 0xFFFF);
    if (const ErrCode rc = CfgSetPrtctArea(2, whole0, whole1)) return failCode(interp, rc);
    uint32_t s0 = 0, s1 = 0;
    // The stack area is removed with the bounds just read; if none can be read, there is nothing
    // to remove and the step is skipped.
    if (CfgGetStackArea(&s0, &s1) == 0)
        if (const ErrCode rc = CfgSetStackArea(2, s0, s1)) return failCode(interp, rc);
    return TCL_OK;
}

} // namespace

int dclCmdMemory(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const char* const opts[] = {"-byte", "-halfword", "-word", "-fill",
                                       "-copy", "-noverify", nullptr};
    // Op 0 reads or writes one unit, 1 fills and 2 copies. If both -fill and -copy are given, the
    // later one wins, and likewise for the unit options.
    int unit = 1, op = 0, noverify = 0;
    int i = 1;
    for (; i < objc && isOption(objv[i]); ++i) {
        switch (optionIndex(interp, objv[i], opts)) {
        case -1:
            return TCL_ERROR;
        case 0:
            unit = 1;
            break;
        case 1:
        // -halfword and -word mean the same here: a unit of two bytes.
        case 2:
            unit = 2;
            break;
        case 3:
            op = 1;
            break;
        case 4:
            op = 2;
            break;
        default:
            noverify = 1;
        }
    }
    const int argc = objc - i;
    const char* use = op == 1   ? "?options? address1 address2 value"
                      : op == 2 ? "?options? address1 address2 address3"
                                : "?options? address ?value?";
    // Fill and copy need exactly three words. Without them, one word reads and two write.
    if (op ? argc != 3 : argc < 1 || argc > 2) return usage(interp, objv, use);
    uint32_t a[3] = {};
    // The words are evaluated before memory is touched, so a bad last word leaves the target
    // unchanged.
    for (int k = 0; k < argc; ++k)
        if (!evalAddr(interp, objv[i + k], &a[k])) return TCL_ERROR;
    if (op == 0 && argc == 1) {
        uint8_t b[2] = {};
        // The end address is inclusive, hence the -1: a two-byte read at 0x100 covers 0x100 to
        // 0x101.
        if (const ErrCode rc = MemGetValue(a[0], a[0] + uint32_t(unit) - 1, 2, b))
            return failCode(interp, rc);
        // The lower address holds the low byte: bytes 0x34, 0x12 give 0x1234. The write below
        // splits its value the same way.
        return okText(interp, hex(unit == 2 ? uint32_t(b[0] | b[1] << 8) : b[0]));
    }
    // The value is the second word of a plain write and the third of a fill. For a copy that third
    // word is an address, and the bytes built from it are not used.
    const uint32_t value = op == 0 ? a[1] : a[2];
    uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    uint16_t verify = 0;
    // Without -noverify the setting is not even read. With it, the old value is kept only if it
    // could be read, so that an unknown value is not put back later.
    const bool saved = noverify && CrnGetVerify(&verify) == 0;
    if (noverify) CrnSetVerify(0);
    ErrCode rc = 0;
    if (op == 0)
        rc = MemSetValueBin(a[0], 1, uint16_t(unit), bytes);
    else if (op == 1)
        rc = MemFill(a[0], a[1], uint16_t(unit), bytes);
    else
        rc = MemCopy(a[0], a[1], a[2]);
    // Comes before the error check, so a failed write also gives the user's verify setting back.
    if (saved) CrnSetVerify(int16_t(verify));
    if (rc) return failCode(interp, rc);
    announce(interp);
    return TCL_OK;
}

int dclCmdRegister(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const char* const opts[] = {"-force", "-bankno", nullptr};
    // -force changes this mode, which reaches SFR accesses alone; a name found as a register
    // ignores it.
    uint8_t mode = 0;
    int bank = kCurrentBank;
    int i = 1;
    for (; i < objc && isOption(objv[i]); ++i) {
        const int o = optionIndex(interp, objv[i], opts);
        if (o < 0) return TCL_ERROR;
        if (o == 0) {
            mode = 254;
            continue;
        }
        // The option needs a word behind it. That word is consumed here by ++i, so the loop goes
        // on with the word after the number.
        if (objc - i < 2) return usage(interp, objv, "-bankno number");
        if (Tcl_GetIntFromObj(interp, objv[++i], &bank) != TCL_OK) return TCL_ERROR;
    }
    const int argc = objc - i;
    if (argc < 1 || argc > 2) return usage(interp, objv, "?options? regname ?value?");
    const std::string name = external(objv[i]);
    // Refused in any case of letters before the lookup, since the command handles one register at
    // a time.
    if (strcasecmp(name.c_str(), "all") == 0) return failCode(interp, kNoRegister);
    uint32_t written = 0;
    // Stays null when no value word is given, which the access helpers take as a request to read.
    const uint32_t* value = nullptr;
    if (argc == 2) {
        if (!evalAddr(interp, objv[i + 1], &written)) return TCL_ERROR;
        value = &written;
    }
    uint16_t id = 0;
    // Registers come first, so a name known as both means the register. A name that fails here is
    // tried as an SFR, where the bank number plays no part.
    if (RegGetRegID(int16_t(bank), name.c_str(), &id) == 0) return regAccess(interp, id, value);
    return sfrAccess(interp, name, mode, value);
}

int dclCmdWatch(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const char* const opts[] = {"-binary", "-octal",  "-decimal",  "-hexdecimal",
                                       "-string", "-sizeof", "-encoding", nullptr};
    // Runs parallel to the first five entries of opts: option index o below 5 picks formats[o]. A
    // new format option has to be added at the same place in both.
    static const uint16_t formats[] = {FMTF_BIN, FMTF_OCT, FMTF_DEC, FMTF_HEX, FMTF_CHAR};
    uint16_t format = FMTF_DEFAULT;
    int sizeofOnly = 0;
    Tcl_Encoding enc = nullptr;
    // Frees the encoding on every way out of the command. It holds a pointer to the variable and
    // not its value, so it sees an encoding that is set or replaced later.
    struct EncodingHold {
        Tcl_Encoding* e;
        ~EncodingHold() {
            if (*e) Tcl_FreeEncoding(*e);
        }
    } hold{&enc};
    int i = 1;
    for (; i < objc && isOption(objv[i]); ++i) {
        const int o = optionIndex(interp, objv[i], opts);
        if (o < 0) return TCL_ERROR;
        if (o < 5) {
            format = formats[o];
        } else if (o == 5) {
            sizeofOnly = 1;
        } else {
            if (objc - i < 2) return usage(interp, objv, "-encoding name");
            // A repeated -encoding releases the earlier one first. If the new name is unknown, enc
            // becomes null, and the holder has nothing left to free twice.
            if (enc) Tcl_FreeEncoding(enc);
            enc = Tcl_GetEncoding(interp, Tcl_GetString(objv[++i]));
            if (!enc) return TCL_ERROR;
        }
    }
    const int argc = objc - i;
    if (argc < 1 || argc > 2) return usage(interp, objv, "?options? variable ?value?");

    char path[SRC_PATH_MAX + 1] = "";
    uint16_t line = 0;
    // The variable is looked up from the source line at the program counter, so locals of the
    // current function can be found. Without a known line, 0 is passed.
    if (srcGetPcLocation(path, &line) != 0) line = 0;
    const std::string variable = external(objv[i]);
    // A cut text would name another variable.
    if (variable.size() >= VA_ENTRY_TEXT) return failCode(interp, kNameTooLong);
    auto entry = std::make_unique<vaEntryRec>();
    memset(entry.get(), 0, sizeof *entry);
    snprintf(entry->text, sizeof entry->text, "%s", variable.c_str());
    entry->format = format;
    auto rec = std::make_unique<vaValueRec>();
    // Declared after the record, so it is destroyed before it: vaDropKept runs while the record's
    // memory still exists.
    struct RecordHold {
        vaValueRec* r;
        ~RecordHold() { vaDropKept(r); }
    } recHold{rec.get()};
    // Two attempts: the text is first tried as a variable, and only if that fails as something
    // else. A name that fits both is therefore taken as the variable.
    entry->trial = VA_TRIAL_VAR;
    ErrCode rc = vaEvaluate(entry.get(), path, line, rec.get(), 0);
    if (rc) {
        // The first attempt may have left kept data in the record, and the second attempt fills
        // the same record, so that data is released in between.
        vaDropKept(rec.get());
        entry->trial = VA_TRIAL_OTHER;
        rc = vaEvaluate(entry.get(), path, line, rec.get(), 0);
    }
    if (rc) return failCode(interp, rc);
    vaResolveRecord(path, line, rec.get(), 1, 0);
    if (argc == 1) return watchRead(interp, rec.get(), format, sizeofOnly, enc);
    return watchWrite(interp, rec.get(), objv[i + 1]);
}

int dclCmdAddress(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2) return usage(interp, objv, "expression");
    Tcl_Obj* joined = Tcl_NewObj();
    Tcl_IncrRefCount(joined);
    // The words are joined without spaces, so "main + 4" typed as three words is evaluated as
    // "main+4".
    for (int k = 1; k < objc; ++k)
        Tcl_AppendObjToObj(joined, objv[k]);
    uint32_t v = 0;
    const bool ok = evalAddr(interp, joined, &v);
    // The reference taken above is given back whether or not the expression was valid; the result
    // is in v and no longer depends on the object.
    Tcl_DecrRefCount(joined);
    return ok ? okText(interp, hex(v)) : TCL_ERROR;
}

int dclCmdJump(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const char* const opts[] = {"-source", "-assemble", "-memory", "-coverage",
                                       "-focus",  "-line",     nullptr};
    bool seen[6] = {};
    int i = 1;
    for (; i < objc && isOption(objv[i]); ++i) {
        const int o = optionIndex(interp, objv[i], opts);
        if (o < 0) return TCL_ERROR;
        // Indexed by position in opts: 0 to 3 choose the window, 4 asks for the focus, and 5
        // switches the arguments from an address to a file and a line.
        seen[o] = true;
    }
    const bool byLine = seen[5];
    const int focus = seen[4] ? 1 : 0;
    if (i >= objc)
        return usage(interp, objv, byLine ? "options filename ?line?" : "option address");
    if (byLine) {
        if (!seen[0]) return usage(interp, objv, "options filename ?line?");
        int line = 1;
        if (i + 1 < objc && Tcl_GetIntFromObj(interp, objv[i + 1], &line) != TCL_OK)
            return TCL_ERROR;
        const std::string name = external(objv[i]);
        if (name.size() > kMaxFileName) return fail(interp, "Filename too long.");
        // The name as given when it names a file, else found on the source path.
        char path[SRC_PATH_MAX + 1] = "";
        struct stat st {};
        // A directory of that name does not count as a source file, hence the check for a regular
        // file.
        if (stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            snprintf(path, sizeof path, "%s", name.c_str());
        } else {
            // The search uses the last part of the name alone: "src/main.c" is looked for as
            // "main.c".
            const size_t slash = name.find_last_of('/');
            if (srcFindFile(path,
                            name.substr(slash == std::string::npos ? 0 : slash + 1).c_str()) != 0)
                path[0] = 0;
        }
        if (!path[0] || srcIsSourceFile(path) != 1) return failCode(interp, kFileNotFound);
        CMvFrmCore* core = frmCore();
        // An open source window is reused whatever file it shows, because the message below
        // carries the path. A new one is created only if there is none.
        CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_SOURCE) : nullptr;
        const HWND frame = w ? w->m_hWnd : srcCreateWindow(0, path, nullptr, 0);
        if (!frame) return failCode(interp, kFileNotFound);
        srcShowRec rec{};
        rec.flags = 515;
        snprintf(rec.path, sizeof rec.path, "%s", path);
        // The record's line fields have 16 bits. Clamping first avoids wrap-around: 0 becomes 1
        // and 70000 becomes 65535, not 4464.
        rec.firstLine = rec.showLine = uint16_t(line < 1 ? 1 : line > 0xFFFF ? 0xFFFF : line);
        ::SendMessageA(frame, WM_SR_SHOWRANGE, 0, reinterpret_cast<LPARAM>(&rec));
        if (focus) {
            if (::IsIconic(frame)) ::ShowWindow(frame, SW_RESTORE);
            if (const HWND client = appMdiClient())
                ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(frame.v), 0);
        }
        return TCL_OK;
    }
    uint32_t address = 0;
    if (!evalAddr(interp, objv[i], &address)) return TCL_ERROR;
    // If several windows are named, the first in this order wins, whatever their order on the
    // command line.
    if (seen[0])
        srcJumpToAddress(address, focus);
    else if (seen[1])
        dasJumpToAddress(address, focus);
    else if (seen[2])
        mmJumpToAddress(address, focus);
    else if (seen[3])
        cvwOpenAt(address, focus);
    else
        return usage(interp, objv, "options filename ?line?");
    return TCL_OK;
}

int dclCmdModule(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2) return usage(interp, objv, "progname ?filename?");
    uint32_t prog = 0;
    if (!findProgram(interp, external(objv[1]), &prog)) return TCL_ERROR;
    // Created after the checks that can fail, so no early return leaves the object behind.
    Tcl_Obj* out = Tcl_NewObj();
    if (objc == 2) {
        char name[SYM_NAME_MAX] = "";
        // File numbers start at 1, and the first failing number ends the list. The number printed
        // is the symbol table's own.
        for (unsigned long k = 1; SymGetFilename(prog, uint32_t(k), name) == 0; ++k)
            Tcl_AppendPrintfToObj(out, "%lu: %s\n", k, toUtf(name).c_str());
    } else {
        const std::string wanted = external(objv[2]);
        char file[SYM_NAME_MAX] = "", func[SYM_NAME_MAX] = "";
        unsigned long shown = 0;
        for (uint32_t k = 1; SymGetFuncname(prog, k, file, func) == 0; ++k) {
            // The recorded file name is compared without regard to case. For functions filed under
            // "-", the file is found by another route: the function's start address is looked up
            // in the line table, and that name must match exactly.
            bool match = strcasecmp(file, wanted.c_str()) == 0;
            if (!match && strcmp(file, "-") == 0) {
                uint32_t start = 0, size = 0;
                char lfile[SYM_NAME_MAX] = "", lfunc[SYM_NAME_MAX] = "";
                uint16_t line = 0;
                match = SymGetFuncinfo(prog, file, func, &start, &size) == 0 &&
                        SymGetLine(prog, start, lfile, lfunc, &line) == 0 &&
                        strcmp(lfile, wanted.c_str()) == 0;
            }
            // Shown counts the matches, so the printed numbers run 1, 2, 3 and are not table
            // indexes. One leading underscore is dropped, so "_main" prints as "main".
            if (match)
                Tcl_AppendPrintfToObj(out, "%lu: %s %s\n", ++shown, toUtf(file).c_str(),
                                      toUtf(func[0] == '_' ? func + 1 : func).c_str());
        }
    }
    Tcl_SetObjResult(interp, out);
    return TCL_OK;
}

int dclCmdInspect(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const char* const opts[] = {"-nocase", "-address", nullptr};
    int nocase = 0, withAddress = 0;
    int i = 1;
    for (; i < objc && isOption(objv[i]); ++i) {
        const int o = optionIndex(interp, objv[i], opts);
        if (o < 0) return TCL_ERROR;
        (o == 0 ? nocase : withAddress) = 1;
    }
    if (objc - i != 2) return usage(interp, objv, "progname pattern");
    uint32_t prog = 0;
    if (!findProgram(interp, external(objv[i]), &prog)) return TCL_ERROR;
    const std::string pattern = external(objv[i + 1]);
    auto name = std::make_unique<char[]>(SYM_NAME_MAX);
    uint32_t addr = 0;
    // Call number 0 yields the count of matches, and numbers 1 to count then fetch them one by
    // one. Both calls must get the same pattern and nocase value, or the numbers would not refer
    // to the same matches.
    const uint32_t count =
        SymInspect(prog, 0, Tcl_StringCaseMatch, pattern.c_str(), nocase, name.get(), &addr);
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (uint32_t k = 1; k <= count; ++k) {
        // Cleared before the call so that no name from the previous match can carry over.
        name[0] = 0;
        if (!SymInspect(prog, k, Tcl_StringCaseMatch, pattern.c_str(), nocase, name.get(), &addr))
            continue;
        std::string item = toUtf(name.get());
        if (withAddress) {
            char t[24];
            // The address gets at least five digits behind the prefix: 0x12 prints as "0x00012".
            snprintf(t, sizeof t, " %#5.5x", addr);
            item += t;
        }
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(item.c_str(), -1));
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

int dclCmdAssemble(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const char* const opts[] = {"-code", "-number", nullptr};
    static const char* const use = "?options? address ?code?";
    int code = 0, count = 1;
    int i = 1;
    for (; i < objc && isOption(objv[i]); ++i) {
        const int o = optionIndex(interp, objv[i], opts);
        if (o < 0) return TCL_ERROR;
        if (o == 0) {
            code = 1;
            continue;
        }
        if (i + 1 >= objc) return usage(interp, objv, use);
        if (Tcl_GetIntFromObj(interp, objv[++i], &count) != TCL_OK) return TCL_ERROR;
    }
    if (i >= objc) return usage(interp, objv, use);
    // "." continues where the last successful assembly or listing ended, or at 0 if there was
    // none. Another word is evaluated as an address.
    uint32_t address = g_asmNext;
    if (strcmp(Tcl_GetString(objv[i]), ".") != 0 && !evalAddr(interp, objv[i], &address))
        return TCL_ERROR;
    if (objc - i > 1) {
        std::string line;
        // The code may be typed unquoted: Tcl splits it into words, and they are rejoined here
        // with a space after each.
        for (int k = i + 1; k < objc; ++k)
            line += external(objv[k]) + " ";
        uint8_t bytes[DAS_CODE_MAX] = {};
        const int length = dasAssembleLine(address, line.c_str(), bytes);
        if (length < 0) return fail(interp, "Illegal mnemonic.");
        // Writes just the bytes of this instruction. g_asmNext moves only after the write
        // succeeds, so "." can repeat the same address after an error.
        if (const ErrCode rc = MemSetValueBin(address, 1, uint16_t(length), bytes))
            return failCode(interp, rc);
        g_asmNext = address + uint32_t(length);
        announce(interp);
        return TCL_OK;
    }
    std::string out;
    for (int k = 0; k < count; ++k) {
        uint8_t bytes[DAS_CODE_MAX] = {};
        // The length is not known before decoding, so the longest possible instruction is read for
        // each line. A failed read drops the lines gathered so far and leaves g_asmNext as it was.
        if (const ErrCode rc = MemGetValue(address, address + DAS_CODE_MAX - 1, 2, bytes))
            return failCode(interp, rc);
        dasSetAsmMode();
        char text[151] = "";
        const int length = code ? dasDisassembleText(address, bytes, text, sizeof text)
                                : dasDisassembleAt(address, bytes, text, sizeof text);
        out += toUtf(listLine(address, text).c_str());
        // Bytes that do not decode still advance the address by one, so the listing keeps moving.
        address += uint32_t(length > 0 ? length : 1);
    }
    g_asmNext = address;
    return okText(interp, out);
}

int dclCmdMap(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    // These values index both arrays below, so the three must keep the same order.
    enum { kErom, kTarget, kStack, kProtect, kRrm, kClear, kInformation, kOptions };
    static const char* const all[kOptions] = {"-erom", "-target", "-stack",      "-protect",
                                              "-rrm",  "-clear",  "-information"};
    // Only the options the target has.
    const bool have[kOptions] = {guiIsFeatureOn(0x100000) == 1,
                                 true,
                                 guiIsFeatureOn(0x40000) == 1,
                                 true,
                                 guiIsFeatureOn(-23) == 1 && appIsOcdBoard() &&
                                     optGetRamMonitor() != 0,
                                 true,
                                 true};
    const char* table[kOptions + 1] = {};
    // Maps a position in the shortened option table back to the enum. If -erom is not available,
    // "-target" moves to position 0 and ids[0] is kTarget. A missing option thus gets Tcl's
    // ordinary bad-option text, which lists the available ones.
    int ids[kOptions] = {};
    int n = 0;
    for (int k = 0; k < kOptions; ++k)
        if (have[k]) {
            ids[n] = k;
            table[n++] = all[k];
        }
    // Done before the options are parsed, so the area list is dropped even if the command then
    // fails or just lists the map.
    rrmAreaList().Invalidate();
    int area = -1;
    bool rrm = false, clear = false, information = false;
    int i = 1;
    for (; i < objc && isOption(objv[i]); ++i) {
        const int o = optionIndex(interp, objv[i], table);
        if (o < 0) return TCL_ERROR;
        switch (ids[o]) {
        case kRrm:
            rrm = true;
            break;
        case kClear:
            clear = true;
            break;
        case kInformation:
            information = true;
            break;
        // The four area options exclude one another; the last one given wins.
        default:
            area = ids[o];
        }
    }
    const int argc = objc - i;
    // -information goes before -rrm, and that before -clear. These three return here, and an area
    // option given along with them has no effect.
    if (information) return mapList(interp);
    if (rrm) return mapRrm(interp, argc, objv + i, objv);
    if (clear) {
        if (mapClear(interp) != TCL_OK) return TCL_ERROR;
        announce(interp, WM_FR_PRJLOADED);
        return TCL_OK;
    }
    if (area < 0 || argc < 2 || argc > 3)
        return usage(interp, objv, "options address1 address2 ?accsize?");
    uint32_t first = 0, last = 0;
    int bits = 8;
    if (!evalAddr(interp, objv[i], &first) || !evalAddr(interp, objv[i + 1], &last))
        return TCL_ERROR;
    if (argc == 3 && Tcl_GetIntFromObj(interp, objv[i + 2], &bits) != TCL_OK) return TCL_ERROR;
    ErrCode rc = 0;
    if (area == kStack)
        rc = CfgSetStackArea(0, first, last);
    else if (area == kProtect)
        rc = CfgSetPrtctArea(0, first, last);
    else
        rc = CfgSetUserArea(&first, &last, area == kErom ? 64 : 16, 0xFFFF);
    if (rc) return failCode(interp, rc);
    // The access size applies to memory areas and protected areas, not to the stack area. It is
    // set after the area itself, over the same addresses.
    if (area != kStack) {
        // Converts bits to bytes: 16 gives 2, 32 gives 4, 64 gives 8, and other numbers count as 8
        // bits, the default.
        const uint8_t bytes = bits == 16 ? 2 : bits == 32 ? 4 : bits == 64 ? 8 : 1;
        if ((rc = CfgSetAccSize(bytes, first, last))) return failCode(interp, rc);
    }
    announce(interp, WM_FR_PRJLOADED);
    return TCL_OK;
}

int dclCmdWhere(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    Tcl_Obj* out = Tcl_NewObj();
    const uint32_t prog = kifCurProg();
    // At most 100 levels are listed, which also bounds the loop on a stack that does not end
    // properly.
    for (int k = 1; k <= 100; ++k) {
        char text[SYM_NAME_MAX + 16] = "";
        const uint32_t rc = EtcGetStackFunc(prog, std::to_string(k).c_str(), text);
        // This one nonzero code still lists the level; other errors end the list without failing
        // the command.
        if (rc != 0 && rc != 0x6004) break;
        std::string lineText;
        uint32_t ap = 0, fp = 0, pc = 0;
        char file[SYM_NAME_MAX] = "", func[SYM_NAME_MAX] = "";
        uint16_t line = 0;
        // EtcGetStackFunc counts levels from 1 and skWalkFrames from 0, hence k - 1. If the frame
        // or its line is not found, the level is printed without the "#" part.
        if (skWalkFrames(k - 1, &ap, &fp, &pc) == 0 && SymGetLine(prog, pc, file, func, &line) == 0)
            lineText = "#" + std::to_string(line);
        Tcl_AppendPrintfToObj(out, "%d: %s%s\n", k, toUtf(text).c_str(), lineText.c_str());
    }
    Tcl_SetObjResult(interp, out);
    return TCL_OK;
}

int dclCmdVersion(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    auto info = std::make_unique<DbgVerInfo>();
    memset(info.get(), 0, sizeof *info);
    if (DbgGetVer(info.get()) != 0) return fail(interp, "Cannot get the Version.");
    char gui[256] = "";
    if (aboutGetVersionComment(gui, sizeof gui) != 0) gui[0] = 0;
    // Takes at most 48 characters, so a field that fills its space without a terminating zero is
    // not read past its end.
    auto field = [](const char* f) { return std::string(f, strnlen(f, 48)); };
    std::string out = "GUI               : " + toUtf(gui) + "\n";
    out += "Devicefile        : " + field(info->devfile) + "\n";
    out += "Debugger          : " + field(info->debugger) + "\n";
    out += "Executor          : " + field(info->executor) + "\n";
    // Monitor, packet translator and micro program get a line only if a version is reported. The
    // other lines appear even when empty.
    if (info->monitor[0]) out += "Monitor           : " + field(info->monitor) + "\n";
    if (info->packet[0]) out += "Packet translator : " + field(info->packet) + "\n";
    if (info->micro[0]) out += "Micro program     : " + field(info->micro) + "\n";
    out += "Assembler         : " + field(info->assembler) + "\n";
    const char* patch = Tcl_GetVar(interp, "tcl_patchLevel", TCL_GLOBAL_ONLY);
    out += std::string("Tcl/Tk            : ") + (patch ? patch : "") + "\n";
    return okText(interp, out);
}

int dclCmdHelp(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    // Other arguments raise no usage error; they get the same help as a call without arguments.
    const bool id = objc == 2 && strcmp(Tcl_GetString(objv[1]), "-id") == 0;
    helpShowError(HWND{}, id ? 84 : 86, 0);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int dclCmdErrMesg(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) return usage(interp, objv, "errno");
    int code = 0;
    // Tcl accepts decimal and "0x" forms, so 45058 and 0xB002 ask for the same message.
    if (Tcl_GetIntFromObj(interp, objv[1], &code) != TCL_OK) return TCL_ERROR;
    // dclAppendError adds to the result, so it is emptied first to leave the message alone in it.
    Tcl_ResetResult(interp);
    // The text of the code alone, not the address of the last failure.
    DbgResetErrAddr();
    dclAppendError(interp, code);
    return TCL_OK;
}
