// The package's break, trace, timer, coverage and diagnostic commands.
#include "dcl.h"

#include <brk_dialog.h>
#include <brk_list.h>
#include <evl_listbox.h>
#include <evt_cond.h>
#include <evt_list.h>
#include <src_swbreak.h>
#include <swb_list.h>
#include <tmr_results.h>
#include <trc_datamgr.h>
#include <trc_save.h>

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndkinds.h"
#include "config/confquery.h"
#include "res/shell_ids.h"
#include "session/adrtext.h"
#include "session/connect.h"
#include "session/kif.h"
#include "util/nodelist.h"

#include <mvxcore.h>
#include <mvxerr.h>

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr auto fail = dclFail;
constexpr auto failCode = dclFailCode;

constexpr auto usage = dclUsage;

// An option of a command: offered when F1 is 0 or holds, or F2 is not 0
// and holds, and F3 is 0 or holds.
struct Opt {
    const char* name;
    int32_t f1, f2, f3;
};

// Just the answer 1 counts as on, so an error or other code from guiIsFeatureOn withholds the
// option.
bool holds(int32_t code) {
    return guiIsFeatureOn(code) == 1;
}

// F1 and F2 are alternatives and F3 is an extra demand. "-execute" with {-14, 128, 0} is offered
// when either -14 or 128 holds; "-software" with {-5, 0, -18} needs both -5 and -18. With F1 at 0
// the value of F2 no longer matters.
bool offered(const Opt& o) {
    return (o.f1 == 0 || holds(o.f1) || (o.f2 != 0 && holds(o.f2))) && (o.f3 == 0 || holds(o.f3));
}

// The option WORD among the offered ones of TABLE: its index in TABLE, or -1
// with Tcl's bad-option text. A fresh object takes the lookup, so that no
// index cached against another set of offered options is used.
int lookup(Tcl_Interp* interp, Tcl_Obj* word, const Opt* table, int count) {
    // The two vectors grow in step: names is what Tcl searches, and index maps a position in it
    // back to the row in TABLE.
    std::vector<const char*> names;
    std::vector<int> index;
    for (int k = 0; k < count; ++k)
        if (offered(table[k])) {
            names.push_back(table[k].name);
            index.push_back(k);
        }
    // Tcl_GetIndexFromObj finds the end of the table by its null entry.
    names.push_back(nullptr);
    // Tcl may keep the table pointer inside the looked-up object, and names is gone after return,
    // so the caller's word must not carry it.
    Tcl_Obj* copy = Tcl_NewStringObj(Tcl_GetString(word), -1);
    Tcl_IncrRefCount(copy);
    int at = 0;
    // With flags 0 Tcl also takes unique abbreviations, judged among the offered names alone. An
    // exact match wins, so "-extprobe" is found although "-extprobemask" begins with it.
    const int rc = Tcl_GetIndexFromObj(interp, copy, names.data(), "option", 0, &at);
    Tcl_DecrRefCount(copy);
    // When "-software" is withheld, "-hardware" sits at position 0 of names but must come back as
    // 1, because callers switch on the row number of the full table.
    return rc == TCL_OK ? index[size_t(at)] : -1;
}

constexpr auto isOption = dclIsOption;

constexpr auto externalName = dclExternal;

// Also used for data and probe values and their masks, so those accept whatever CmnChgAdr can
// convert. On failure the interpreter holds the error text and the caller just returns TCL_ERROR.
int address(Tcl_Interp* interp, Tcl_Obj* word, uint32_t* value) {
    if (const ErrCode rc = CmnChgAdr(externalName(word).c_str(), value))
        return failCode(interp, rc);
    return TCL_OK;
}

// ---- breakpoint ----

enum BrkOpt {
    // The order is shared with kBrkOpts and kBrkValueUsage, which are indexed by these values. A
    // new option needs its row at the same place in both.
    kSoftware,
    kHardware,
    kInformation,
    kDelete,
    kDisable,
    kEnable,
    kExecute,
    kBeforeExecute,
    kRead,
    kWrite,
    kAccess,
    kSize,
    kData,
    kDataMask,
    kExtProbe,
    kExtProbeMask,
    kPass,
    kVerbose,
    kBrkOptCount
};
// The two codes of "-software" and "-hardware" are each other's swapped, so the pair is offered
// together or not at all.
const Opt kBrkOpts[kBrkOptCount] = {
    {"-software", -5, 0, -18},    {"-hardware", -18, 0, -5},     {"-information", 0, 0, 0},
    {"-delete", 0, 0, 0},         {"-disable", 0, 0, 0},         {"-enable", 0, 0, 0},
    {"-execute", -14, 128, 0},    {"-beforeexecute", 128, 0, 0}, {"-read", -15, 0, 0},
    {"-write", -15, 0, 0},        {"-access", -15, 0, 0},        {"-size", -15, 0, -37},
    {"-data", -15, 0, 0},         {"-datamask", -15, 0, 0},      {"-extprobe", -11, 0, 0},
    {"-extprobemask", -11, 0, 0}, {"-pass", -21, 0, 0},          {"-verbose", 0, 0, 0},
};
// A text here marks an option that consumes the next word as its value, and is what the usage
// message shows when that word is absent. A null entry means a plain switch.
const char* const kBrkValueUsage[kBrkOptCount] = {
    nullptr,      nullptr,          nullptr,          nullptr,
    nullptr,      nullptr,          nullptr,          nullptr,
    nullptr,      nullptr,          nullptr,          "-size size",
    "-data data", "-datamask mask", "-extprobe data", "-extprobemask mask",
    "-pass data", nullptr};

enum Action { kSet, kList, kDeleteOne, kDisableOne, kEnableOne };

// The result 3 of eventStatus lands in the default branch and prints as "suspend".
const char* statusText(int status) {
    switch (status) {
    case 0:
        return "disable";
    case 1:
        return "enable";
    case 2:
        return "invalid";
    default:
        return "suspend";
    }
}

// Appends to the interpreter's result in place, which Tcl permits only on an unshared object; the
// listing functions call Tcl_ResetResult first to get one. A piece longer than 8191 characters is
// cut.
void appendf(Tcl_Interp* interp, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char line[8192];
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Tcl_AppendToObj(Tcl_GetObjResult(interp), line, -1);
}

// The software breaks in list order: number, name, status and place.
int listSoftware(Tcl_Interp* interp) {
    Tcl_ResetResult(interp);
    auto rec = std::make_unique<swbRecord>();
    for (HLST h = dbSwbFirst(); h;) {
        // The call fills the record and returns the handle of the next one, so h has already moved
        // on while the record is printed.
        h = dbSwbGetRecord(h, rec.get());
        const BrkPoint& p = rec->position;
        std::string place;
        char addr[16];
        // The place is the first one available of the stored address text, file and line as
        // "main.c#12", and the plain address. A file of "-" or a line of 0 counts as having no
        // source position.
        if (p.szPointAdr[0]) {
            place = p.szPointAdr;
        } else if (p.szFile[0] && strcmp(p.szFile, "-") != 0 && p.usLine) {
            place = std::string(p.szFile) + "#" + std::to_string(p.usLine);
        } else {
            snprintf(addr, sizeof addr, "%#x", unsigned(p.address));
            place = addr;
        }
        appendf(interp, "%d %s %s %s\n", int(rec->number), rec->name,
                statusText(rec->enabled ? 1 : 0), place.c_str());
    }
    return TCL_OK;
}

// A condition's address as "symbol+0x..", "symbol" or "%#x".
std::string condAddrText(uint16_t cond) {
    char name[EVT_NAME_MAX + 1] = "";
    dbEvtFindCondName(cond, name);
    const HLST node = name[0] ? dbEvtFindByName(dbEvtList(), name) : HLST(0);
    // A condition without a name or absent from the event list yields an empty text, which
    // listHardware prints as a lone blank.
    if (!node) return "";
    uint32_t addr = 0;
    uint8_t kind = 0;
    dbEvtGetAddr(node, &addr, &kind);
    char symbol[SYM_NAME_MAX + 1] = "";
    uint32_t offset = 0;
    char text[SYM_NAME_MAX + 32];
    // Both a good return and a non-empty symbol are needed; otherwise the number itself is
    // printed.
    if (SymGetOffset(kifAddrToProg(addr), addr, symbol, &offset) == 0 && symbol[0]) {
        if (offset)
            snprintf(text, sizeof text, "%s+0x%x", symbol, unsigned(offset));
        else
            snprintf(text, sizeof text, "%s", symbol);
    } else {
        snprintf(text, sizeof text, "%#x", unsigned(addr));
    }
    return text;
}

// 0 disabled, 1 enabled, 2 invalid, 3 not known.
int eventStatus(HLST node, uint8_t status) {
    // The invalid mark outranks the enable state, which is not even queried then.
    if (status & EVT_S_INVALID) return 2;
    // Starting at 2 makes a call that leaves state untouched come out as 3 instead of as disabled.
    uint8_t state = 2;
    dbEvtGetEnableState(node, nullptr, nullptr, &state);
    return state <= 1 ? state : 3;
}

// The break events: number, name, status, then each condition's address
// (its detail text with VERBOSE).
int listHardware(Tcl_Interp* interp, bool verbose) {
    Tcl_ResetResult(interp);
    // One buffer serves all conditions. The string's own length stays EVL_DETAIL_MAX, so the text
    // in it must be read through c_str().
    std::string detail(EVL_DETAIL_MAX, '\0');
    for (HLST h = dbEvtList(); h; h = dbEvtNext(h)) {
        uint16_t number = 0, kind = 0;
        uint8_t status = 0;
        dbEvtGetKeyStatus(h, &number, &kind, &status);
        // The event list also holds other kinds, such as the conditions that a break refers to.
        if (kind != EVT_K_BREAK) continue;
        char name[EVT_NAME_MAX + 1] = "";
        dbEvtGetName(h, name);
        appendf(interp, "%d %s %s", int(number), name, statusText(eventStatus(h, status)));
        evtBrkRec rec{};
        rec.number = number;
        // If the conditions cannot be read, the break still gets its line, only without addresses.
        if (dbBrkGetEvents(&rec) == 0) {
            // A zero entry ends the condition numbers early; a full record has no such entry,
            // hence the bound as well.
            for (int k = 0; k < EVT_BRK_MAX && rec.events[k]; ++k) {
                const uint16_t e = rec.events[k];
                if (verbose) {
                    // Emptying the buffer first keeps the previous condition's text from being
                    // printed when the formatter writes nothing.
                    detail[0] = 0;
                    dbEvtFormatDetail(dbEvtKindOfCondNo(e), e, detail.data());
                    if (detail[0]) appendf(interp, " %s", detail.c_str());
                } else {
                    appendf(interp, " %s", condAddrText(e).c_str());
                }
            }
        }
        appendf(interp, "\n");
    }
    return TCL_OK;
}

// Delete, disable or enable break NUMBER; none with it is no error.
int changeBreak(Tcl_Interp* interp, bool software, int number, Action action) {
    int rc = 0;
    if (software) {
        swbQuery q{};
        q.flags = SWB_Q_NUMBER;
        q.rec.number = uint16_t(number);
        // The range test stands before the search because the number was already narrowed to 16
        // bits: 65537 would otherwise find break 1.
        if (number < 0 || number > 0xFFFF || dbSwbFindRecord(&q) != 0) return TCL_OK;
        uint16_t n = 0;
        // The delete and enable calls take the number that belongs to the record's name, so the
        // record found by number is looked up once more by name.
        if (dbSwbFindByName(q.rec.name, &n) != 0) return TCL_OK;
        dclCmdBegin(interp);
        if (action == kDeleteOne)
            rc = dbSwbDelete(n);
        else
            rc = dbSwbSetEnable(n, action == kEnableOne ? 1 : 0);
    } else {
        // The key is number plus kind, so a condition with the same number does not pass for a
        // break.
        if (number < 0 || number > 0xFFFF ||
            !dbEvtFindByKey(dbEvtList(), uint16_t(number), EVT_K_BREAK))
            return TCL_OK;
        const uint16_t n = uint16_t(number);
        dclCmdBegin(interp);
        if (action == kEnableOne) {
            rc = dbEvtEnable(n, EVT_K_BREAK);
        } else if (action == kDisableOne) {
            rc = dbEvtDisable(n, EVT_K_BREAK);
        } else {
            // The break's record names its conditions, so they are read before the break is
            // deleted. Afterwards there would be nothing left to tell which conditions to remove
            // with it.
            evtBrkRec rec{};
            rec.number = n;
            const bool read = dbBrkGetEvents(&rec) == 0;
            rc = dbEvtDelete(n, EVT_K_BREAK, 1);
            // Results of these deletions are dropped; rc reports on the break itself.
            if (read)
                for (int k = 0; k < EVT_BRK_MAX && rec.events[k]; ++k)
                    dbEvtDelete(rec.events[k], EVT_K_COND, 1);
        }
    }
    // Sent even when the change failed, so that the wait below has its message; rc is looked at
    // afterwards.
    dclNotifyFrame(interp, appMainWnd(), WM_FR_EVTCHANGED, 0, 0);
    dclCmdWait(interp, WM_FR_EVTCHANGED);
    // A return of -1 is passed over like success.
    if (rc != 0 && rc != -1) return failCode(interp, uint32_t(rc));
    return TCL_OK;
}

// The texts of the available address range as the condition's preset.
void presetCond(evtCond* c) {
    evtCondInit(c);
    c->DataSize = 8;
    adrFormatAddr(CfgGetAvailAdr(260), 2, c->StartAdr.szPointAdr);
    adrFormatAddr(CfgGetAvailAdr(516), 2, c->EndAdr.szPointAdr);
    // The same choice as "-execute" makes, so a break without an access option is an execution
    // break. The value 16 is also what "-beforeexecute" sets.
    c->BusSts = holds(-14) ? 0 : 16;
    c->PassCnt = 1;
    // The low digit belongs to the addresses and the high digit to the data. Addresses put 1 (one)
    // or 5 (two) in the low digit and data puts 1 in the high one: one address alone gives 0x71,
    // two with "-data" give 0x15, and no address leaves the 7.
    c->MatchMode = 0x77;
}

// Text longer than the field is cut to fit, with the terminator kept.
void setText(BrkPoint* p, Tcl_Obj* word) {
    snprintf(p->szPointAdr, sizeof p->szPointAdr, "%s", Tcl_GetString(word));
}

} // namespace

// Options are collected first, into the condition and a few flags, and nothing is changed until
// the whole line has parsed. Then the action decides: list, change an existing break by number, or
// set a new software or hardware break and return its number.
int dclCmdBreakpoint(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto c = std::make_unique<evtCond>();
    presetCond(c.get());
    // Feature -18 picks the default kind. When only one kind is available the two kind switches
    // are not offered, so this default is then final.
    bool hardware = holds(-18), verbose = false, data = false, mask = false, ext = false,
         extMask = false;
    Action action = kSet;
    int i = 1;
    // Later options override earlier ones of the same sort: "-read -write" leaves 11 in BusSts,
    // and "-delete -enable" enables.
    for (; i < objc && isOption(objv[i]); ++i) {
        const int o = lookup(interp, objv[i], kBrkOpts, kBrkOptCount);
        if (o < 0) return TCL_ERROR;
        Tcl_Obj* value = nullptr;
        if (kBrkValueUsage[o]) {
            if (i + 1 >= objc) return usage(interp, objv, kBrkValueUsage[o]);
            // Steps over the value, so that the loop does not take it for the next option.
            value = objv[++i];
        }
        uint32_t v = 0;
        int n = 0;
        switch (o) {
        case kSoftware:
            hardware = false;
            break;
        case kHardware:
            hardware = true;
            break;
        case kInformation:
            action = kList;
            break;
        case kDelete:
            action = kDeleteOne;
            break;
        case kDisable:
            action = kDisableOne;
            break;
        case kEnable:
            action = kEnableOne;
            break;
        case kExecute:
            c->BusSts = holds(-14) ? 0 : 16;
            break;
        case kBeforeExecute:
            c->BusSts = 16;
            break;
        case kRead:
            c->BusSts = 10;
            break;
        case kWrite:
            c->BusSts = 11;
            break;
        case kAccess:
            c->BusSts = 12;
            break;
        case kSize:
            // No interpreter is passed, so Tcl leaves no message of its own and a non-number gets
            // the same text as a wrong size.
            if (Tcl_GetInt(nullptr, Tcl_GetString(value), &n) != TCL_OK ||
                (n != 8 && n != 16 && n != 32))
                return fail(interp, "Size must be {8 16 32}.");
            c->DataSize = uint16_t(n);
            break;
        case kData:
            if (address(interp, value, &v) != TCL_OK) return TCL_ERROR;
            // A single value is stored as a range whose ends are equal.
            c->DataStart = c->DataEnd = v;
            // Replaces the high digit and keeps the low one, which the address words set later:
            // 0x77 becomes 0x17.
            c->MatchMode = uint16_t((c->MatchMode & 0x0F) | 0x10);
            data = true;
            break;
        case kDataMask:
            if (address(interp, value, &v) != TCL_OK) return TCL_ERROR;
            c->DataMask = v;
            // A mask without "-data" switches the high digit too and leaves the preset data values
            // in place.
            c->MatchMode = uint16_t((c->MatchMode & 0x0F) | 0x10);
            mask = true;
            break;
        case kExtProbe:
            if (address(interp, value, &v) != TCL_OK) return TCL_ERROR;
            c->ExtData = uint16_t(v);
            ext = true;
            break;
        case kExtProbeMask:
            if (address(interp, value, &v) != TCL_OK) return TCL_ERROR;
            c->ExtMask = uint16_t(v);
            extMask = true;
            break;
        case kPass:
            if (Tcl_GetInt(interp, Tcl_GetString(value), &n) != TCL_OK) return TCL_ERROR;
            c->PassCnt = uint16_t(n);
            break;
        case kVerbose:
            verbose = true;
            break;
        }
    }
    const int args = objc - i;
    // Listing needs no further words, so args is not checked on this path.
    if (action == kList) return hardware ? listHardware(interp, verbose) : listSoftware(interp);
    if (action != kSet) {
        if (args < 1) return usage(interp, objv, "?options? brkno");
        int number = 0;
        if (Tcl_GetInt(interp, Tcl_GetString(objv[i]), &number) != TCL_OK) return TCL_ERROR;
        return changeBreak(interp, !hardware, number, action);
    }
    int32_t number = 0;
    if (!hardware) {
        if (args != 1) return usage(interp, objv, "address");
        uint32_t at = 0;
        // The address is converted before dclCmdBegin, so a bad one returns with no command left
        // open.
        if (address(interp, objv[i], &at) != TCL_OK) return TCL_ERROR;
        dclCmdBegin(interp);
        if (const int rc = dbSwbSetForTcl(interp, at, &number)) {
            // A failed set must close the opened command here, because the function returns
            // without reaching the wait.
            dclCmdAbort(interp);
            return failCode(interp, uint32_t(rc));
        }
    } else {
        // A hardware break may go without an address only when "-extprobe" gives it something to
        // match; the preset range then stays.
        if ((args == 0 && !ext) || args > 2)
            return usage(interp, objv, "?options? address1 ?address2?");
        if (args >= 1) {
            setText(&c->StartAdr, objv[i]);
            // With one address the same word fills both ends. With two, objv[i + 1] is the end.
            setText(&c->EndAdr, objv[args == 2 ? i + 1 : i]);
            // Runs after the options and touches only the low digit, so the data digit set by
            // "-data" survives: 0x17 becomes 0x11 for one address and 0x15 for two.
            c->MatchMode = uint16_t((c->MatchMode & 0xFFF0) | (args == 2 ? 5 : 1));
        }
        // The mask is cleared only when data came without one; a mask the user typed is kept,
        // whatever the order of the two options.
        if (data && !mask) c->DataMask = 0;
        if (ext && !extMask) c->ExtMask = 0;
        // Turns the address texts stored above into positions. It also precedes dclCmdBegin, so
        // its failure needs no abort.
        if (const int rc = evtCondResolvePos(c.get(), nullptr))
            return failCode(interp, uint32_t(rc));
        dclCmdBegin(interp);
        if (const int rc = CBreakDlg::SetBreakForTcl(interp, c.get(), &number)) {
            dclCmdAbort(interp);
            return failCode(interp, uint32_t(rc));
        }
    }
    // Both kinds meet here and wait for the event change before the new number is returned to the
    // script.
    dclCmdWait(interp, WM_FR_EVTCHANGED);
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%d", int(number)));
    return TCL_OK;
}

// ---- xtrace ----

namespace {

enum TrcOpt {
    // The order matches kTrcOpts, whose row number lookup returns. All rows there have zero codes,
    // so each option is always offered.
    kTrcStart,
    kTrcStop,
    kTrcClear,
    kTrcDump,
    kTrcAddup,
    kTrcAppend,
    kTrcMode,
    kTrcOptCount
};
const Opt kTrcOpts[kTrcOptCount] = {{"-start", 0, 0, 0}, {"-stop", 0, 0, 0},  {"-clear", 0, 0, 0},
                                    {"-dump", 0, 0, 0},  {"-addup", 0, 0, 0}, {"-append", 0, 0, 0},
                                    {"-mode", 0, 0, 0}};

struct ModeName {
    const char* name;
    UINT cmd;
};
// One table serves both directions: name to menu command when setting, and the tracer's current
// command back to a name when reading.
const ModeName kModes[] = {{"all", ID_RUN_UNCONDTRACE},         {"cond", ID_RUN_CONDTRACE},
                           {"nonstop", ID_TRACER_NONSTOP},      {"fullstop", ID_TRACER_FULLSTOP},
                           {"fullbreak", ID_TRACER_FULLBREAK},  {"delaystop", ID_TRACER_DELAYSTOP},
                           {"delaybreak", ID_TRACER_DELAYBREAK}};

// Without a word it returns the current state as a list, such as "cond fullstop": first the
// condition setting, then the tracer mode if kModes knows it. With a word it sets that one mode.
int traceMode(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], int first) {
    if (first >= objc) {
        Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
        Tcl_ListObjAppendElement(nullptr, list,
                                 Tcl_NewStringObj(guiGetCondTrace() == 0 ? "all" : "cond", -1));
        const UINT mode = guiGetTracerModeCmd();
        for (const ModeName& m : kModes)
            if (m.cmd == mode && m.cmd >= ID_TRACER_NONSTOP)
                Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(m.name, -1));
        Tcl_SetObjResult(interp, list);
        return TCL_OK;
    }
    const char* name = Tcl_GetString(objv[first]);
    for (const ModeName& m : kModes)
        if (strcmp(m.name, name) == 0) {
            // Setting a mode runs the same command as the menu. SendMessageA returns after the
            // window has handled it, so the result is cleared afterwards to drop text left by the
            // handler.
            SendMessageA(appMainWnd(), WM_COMMAND, m.cmd, 0);
            Tcl_ResetResult(interp);
            return TCL_OK;
        }
    return fail(interp, "Illegal mode name.");
}

// Writes the newest frames, up to the given count, to a file or to the console when no file is
// named. The file is opened before the trace range is known, so "w" leaves an empty file when
// there is nothing to write.
int traceDump(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], int first, bool append) {
    if (first >= objc) return usage(interp, objv, "option frameno ?filename?");
    int count = 0;
    if (Tcl_GetInt(interp, Tcl_GetString(objv[first]), &count) != TCL_OK) return TCL_ERROR;
    FILE* file = nullptr;
    if (first + 1 < objc) {
        file = fopen(externalName(objv[first + 1]).c_str(), append ? "a+" : "w");
        if (!file) return fail(interp, "File not create.");
    }
    uint32_t oldest = 0, newest = 0;
    int rc = trcGetFrameNo(1, 4, &oldest);
    if (rc == 0) rc = trcGetFrameNo(1, 5, &newest);
    // An empty trace memory has no range: nothing to write.
    if (rc != 0 || newest < oldest || count <= 0) {
        if (file) fclose(file);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    // The count is limited to what is stored. With frames 0 to 99 and a count of 10, n is 10 and
    // the dump starts at 90; with frames 95 to 99 it is 5 and starts at 95. The checks above keep
    // the subtraction from going below zero.
    const uint32_t n = std::min<uint32_t>(uint32_t(count), newest - oldest + 1);
    trcSaveReset(4, nullptr);
    trcDumpState s{};
    s.first = s.current = newest - n + 1;
    s.last = newest;
    s.file = file;
    s.interp = interp;
    s.state = TRC_DUMP_OPEN;
    // trcDumpStep is driven through its states by this code: open once, then the output state
    // again and again until it reports done or fails, then close.
    if (trcDumpStep(&s) == 0) {
        s.state = file ? TRC_DUMP_FILE : TRC_DUMP_CONSOLE;
        while (s.result != TRC_DUMP_DONE && trcDumpStep(&s) == 0) {
        }
    }
    // The close step runs after a failed open or output step too, and before fclose because the
    // state still holds the file.
    s.state = TRC_DUMP_CLOSE;
    trcDumpStep(&s);
    if (file) fclose(file);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

} // namespace

int dclCmdXtrace(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    // Dumping is the default, so "xtrace 20" alone dumps the last 20 frames.
    int mode = kTrcDump;
    bool append = false;
    int i = 1;
    for (; i < objc && isOption(objv[i]); ++i) {
        const int o = lookup(interp, objv[i], kTrcOpts, kTrcOptCount);
        if (o < 0) return TCL_ERROR;
        if (o == kTrcAppend) {
            append = true;
        } else if (o == kTrcAddup) {
            // Selects nothing; the word stays as the first argument.
            break;
        } else {
            mode = o;
        }
    }
    if (mode == kTrcMode) return traceMode(interp, objc, objv, i);
    if (mode == kTrcDump) return traceDump(interp, objc, objv, i, append);
    // Only start, stop and clear get this far. The action itself runs first, and the windows are
    // told only when it succeeded.
    const ErrCode rc = mode == kTrcStart ? ExcTrc(0) : mode == kTrcStop ? ExcTrc(1) : BrkTrcClear();
    if (rc) return failCode(interp, rc);
    const UINT msg = mode == kTrcStart  ? WM_FR_TRACEON
                     : mode == kTrcStop ? WM_FR_TRACEOFF
                                        : WM_FR_TRACECLEARED;
    // The message sent and the one waited for must be the same, or the wait would be for something
    // nobody announced here.
    dclCmdBegin(interp);
    dclNotifyFrame(interp, appMainWnd(), msg, 0, 0);
    dclCmdWait(interp, int(msg));
    return TCL_OK;
}

// ---- xtime and xcoverage ----

int dclCmdXtime(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    // The first three values are the row numbers of opts; kNone lies outside the table and means
    // that no option was given.
    enum { kStart, kStop, kGoBreak, kNone };
    static const Opt opts[] = {{"-start", -44, 0, 0}, {"-stop", -44, 0, 0}, {"-gobreak", 0, 0, 0}};
    int mode = kNone;
    // Each option overwrites mode, so the last one counts.
    for (int i = 1; i < objc && isOption(objv[i]); ++i)
        if ((mode = lookup(interp, objv[i], opts, 3)) < 0) return TCL_ERROR;
    if (mode == kNone) return usage(interp, objv, "option");
    if (mode == kGoBreak) {
        tmrResult r{};
        // Reads the stored run-to-break timer and returns it as text like "1500 nsec"; starting
        // and stopping below concern timer 1 instead.
        if (const int rc = dbTmrRead(TMR_RUNBREAK_NO, &r)) return failCode(interp, uint32_t(rc));
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("%" PRIu64 " nsec", uint64_t(r.totalNs)));
        return TCL_OK;
    }
    if (const ErrCode rc = ExcTim(mode == kStart ? 0 : 1, 1, nullptr)) return failCode(interp, rc);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int dclCmdXcoverage(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const Opt opts[] = {{"-start", -11, 0, 0}, {"-stop", -11, 0, 0}, {"-clear", 0, 0, 0}};
    int mode = -1;
    for (int i = 1; i < objc && isOption(objv[i]); ++i)
        if ((mode = lookup(interp, objv[i], opts, 3)) < 0) return TCL_ERROR;
    if (mode != 2) return usage(interp, objv, "option");
    if (const ErrCode rc = CovClear(0, 0, 0)) return failCode(interp, rc);
    // The windows that show coverage are told to update. Without a frame there are none to tell,
    // and the clear has already been done.
    if (CMvFrmCore* core = frmCore())
        for (int kind : {MDI_KIND_SOURCE, MDI_KIND_DISASM, MDI_KIND_CODECOV})
            core->SendToKind(kind, WM_FR_COVCLEARED, 0, 0);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// ---- dftest ----

namespace {

// A register's size as stored in SfrPsfrInfo; largestOf and sizeOfAccess work with the same
// values.
enum : uint16_t { kSizeBit = 1, kSizeNibble = 2, kSizeByte = 4, kSizeWord = 8, kSizeLong = 16 };
enum : uint8_t { kNoRedraw = 0x04, kRedrawFlag = 0x20 };
// In an access mask even bits are reads and odd bits writes, one pair for each width from bit
// upward. kReadable holds the read bits from nibble to long (0x4, 0x10, 0x40, 0x100), so a
// register readable only as a bit is not included.
enum : uint16_t { kReadable = 0x154, kReadBits = 0x55, kWriteBits = 0xAA };

// The name field may be filled to its last byte without a terminator, so its length is bounded by
// the field.
std::string sfrName(const SfrPsfrInfo& s) {
    return std::string(s.name, strnlen(s.name, sizeof s.name));
}

void addf(std::string* out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *out += line;
}

uint32_t largestOf(uint16_t size) {
    switch (size) {
    case kSizeNibble:
        return 15;
    case kSizeByte:
        return 255;
    case kSizeWord:
        return 0xFFFF;
    case kSizeLong:
        return 0xFFFFFFFFu;
    default:
        return 1;
    }
}

// Tests from the widest pair down, so the widest allowed access decides: 0x3C has both byte and
// nibble bits and gives a byte. With no bits set it is a bit.
uint16_t sizeOfAccess(uint16_t access) {
    if (access & 0x300) return kSizeLong;
    if (access & 0xC0) return kSizeWord;
    if (access & 0x30) return kSizeByte;
    if (access & 0xC) return kSizeNibble;
    return kSizeBit;
}

void checkResetValue(const SfrPsfrInfo& s, std::string* out) {
    // init2 serves as the mask of the bits with a known reset value, so at zero there is nothing
    // to compare. Registers marked kNoRedraw are not read at all.
    if (!(s.access & kReadable) || (s.flags & kNoRedraw) || !s.hasInit || s.init2 == 0) return;
    const std::string name = sfrName(s);
    uint32_t value = 0;
    if (const ErrCode rc = SfrGetValue(name.c_str(), 255, 0, &value)) {
        addf(out, "%s value error = %#x\n", name.c_str(), unsigned(rc));
    } else if (value != (s.init & s.init2)) {
        addf(out, "%s value mistake %#x %#x\n", name.c_str(), unsigned(s.init), unsigned(value));
    }
}

// Tries the values from 0 upward until one is not refused as bad. Only a register that refuses its
// whole range is reported; for a nibble that means 16 refusals, 0 to 15.
void checkProtection(const SfrPsfrInfo& s, bool adapter, std::string* out) {
    if (s.bitCount == 0) return;
    const std::string name = sfrName(s);
    if (adapter && name == "IMS") {
        addf(out, "%s protect check skipped\n", name.c_str());
        return;
    }
    const uint32_t top = largestOf(s.size);
    // The loop has no condition of its own because top can be 0xFFFFFFFF: a test of v <= top would
    // always hold and v would wrap to 0. Checking after the attempt lets top itself be tried once.
    for (uint32_t v = 0;; ++v) {
        // A different error ends the check as quietly as success does; only kSfrBadValue leads to
        // the next value.
        if (SfrSetValue(name.c_str(), 255, 1, v) != kSfrBadValue) return;
        if (v == top) {
            addf(out, "%s protect error = %#x\n", name.c_str(), unsigned(v));
            return;
        }
    }
}

void checkDescription(const SfrPsfrInfo& s, std::string* out) {
    const std::string name = sfrName(s);
    if (s.size == kSizeBit) {
        if (s.bitNo > 7) addf(out, "%s big bit position %d\n", name.c_str(), int(s.bitNo));
        char owner[32] = "";
        uint8_t perm = 0;
        // Each step needs the one before: the byte register at the bit's address, then that
        // register's flags by name, then the comparison. A failure reports its own step and skips
        // the rest.
        if (const ErrCode rc = SfrGetSym(s.addr, 0, kSizeByte, owner)) {
            addf(out, "%#x addr2sym error = %#x\n", unsigned(s.addr), unsigned(rc));
        } else if (const ErrCode prc = SfrGetPerm(owner, &perm)) {
            addf(out, "%s name2perm error = %#x\n", owner, unsigned(prc));
        } else if ((perm & kRedrawFlag) != (s.flags & kRedrawFlag)) {
            addf(out, "%s redraw flag mistake\n", name.c_str());
        }
    }
    const uint16_t size = sizeOfAccess(s.access);
    if (size != s.size)
        addf(out, "%s size mistake %#x %#x\n", name.c_str(), unsigned(size), unsigned(s.size));
    if (s.flags & kNoRedraw) {
        addf(out, "%s redraw prohibition\n", name.c_str());
        if (s.flags & kRedrawFlag) addf(out, "%s redraw mistake\n", name.c_str());
    }
    // A register with write bits but no read bits should carry neither redraw flag, so either one
    // is reported.
    if ((s.access & kWriteBits) && !(s.access & kReadBits) && (s.flags & (kRedrawFlag | kNoRedraw)))
        addf(out, "%s redraw mistake(write only)\n", name.c_str());
}

void checkMemory(std::string* out) {
    MapEntry e{};
    // Map entries count from 1, and the first number without an entry ends the loop.
    for (int32_t k = 1; confCfgGetMap(k, &e) == 0; ++k) {
        if (!(e.memType & (0x1 | 0x800))) continue;
        // Only the first and last byte of a range are tried. The 0 written first makes sure a 0x5A
        // read back later was not simply there before. Both bytes are left at 0x5A, so their old
        // contents are lost.
        for (uint32_t at : {e.first, e.last}) {
            uint8_t zero = 0, z = 0x5A;
            if (const ErrCode rc = MemSetValueBin(at, 1, 1, &zero))
                addf(out, "%#x read error = %#x\n", unsigned(at), unsigned(rc));
            if (const ErrCode rc = MemSetValueBin(at, 1, 1, &z))
                addf(out, "%#x write error = %#x\n", unsigned(at), unsigned(rc));
        }
        for (uint32_t at : {e.first, e.last}) {
            uint8_t back = 0;
            const ErrCode rc = MemGetValue2(at, at, &back);
            // Prints the error code if the read failed and otherwise the wrong byte that came
            // back.
            if (rc || back != 0x5A)
                addf(out, "%#x write error = %#x\n", unsigned(at), unsigned(rc ? rc : back));
        }
    }
}

} // namespace

// Resets the CPU, collects the register descriptions, runs the checks and returns all findings as
// one text. Findings are not a Tcl error; a script has to read the result.
int dclCmdDftest(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const Opt opts[] = {{"-hide", 0, 0, 0}};
    bool hide = false;
    for (int i = 1; i < objc && isOption(objv[i]); ++i) {
        if (lookup(interp, objv[i], opts, 1) < 0) return TCL_ERROR;
        hide = true;
    }
    // The command is opened before the reset is sent, and the wait then holds the checks back
    // until WM_FR_CPURESET, since the first one compares reset values.
    dclCmdBegin(interp);
    SendMessageA(appMainWnd(), WM_COMMAND, ID_RUN_CPURESET, 0);
    dclCmdWait(interp, WM_FR_CPURESET);
    std::vector<SfrPsfrInfo> sfrs;
    // Numbers start at 1 and the list ends at the first one that fails. The test against 0 stops
    // the loop when the 16-bit counter wraps after 65535.
    for (uint16_t n = 1; n != 0; ++n) {
        SfrPsfrInfo s{};
        if (SfrNumToStrucPlusPsfr(31, 1023, hide ? 3 : 1, n, &s, 4) != 0) break;
        sfrs.push_back(s);
    }
    const bool adapter = (appBoardInfo().flags & 4) != 0;
    std::string out;
    // Reset values must be checked before checkProtection, which writes to the registers. The
    // separate loops keep that order across all registers.
    for (const SfrPsfrInfo& s : sfrs)
        checkResetValue(s, &out);
    for (const SfrPsfrInfo& s : sfrs)
        checkProtection(s, adapter, &out);
    for (const SfrPsfrInfo& s : sfrs)
        checkDescription(s, &out);
    addf(&out, "Redraw prohibition = #%d\n", int(SfrGetNum(28, 1023, 4)));
    addf(&out, "Total = #%d\n", int(sfrs.size()));
    // Comes last because it overwrites memory on the target.
    checkMemory(&out);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(out.c_str(), -1));
    return TCL_OK;
}

// ---- ie ----

namespace {

using VmpFn = int32_t (*)(uintptr_t command, uintptr_t reply);
using DbgCommandFn = int32_t (*)(const char* command, uint32_t length, char** reply,
                                 uint32_t* second);
using RegReadFn = int32_t (*)(uint32_t address, uint16_t size, void* value);
using RegModifyFn = int32_t (*)(uint32_t address, uint32_t value1, uint32_t value2);
// The reply buffer is one byte larger than this, to leave room for the terminator.
constexpr size_t kReplyMax = 4096;

// Rebuilds the driver's command line from the words after the command name, with one blank between
// them; the script's own quoting and spacing are gone by then.
std::string joined(int objc, Tcl_Obj* const objv[]) {
    std::string s;
    for (int i = 1; i < objc; ++i)
        s += (i > 1 ? " " : "") + std::string(Tcl_GetString(objv[i]));
    return s;
}

bool isPrompt(char c) {
    return c == '*' || c == '@' || c == '\\' || c == '#' || c == '$';
}

// The reply's lines: "\r" as "\n", a prompt before the last character cut
// off with it, no newlines around.
std::string cleanReply(std::string r) {
    // For example "OK\r\n* " becomes "OK", two newlines, "*" and a blank; the prompt and the blank
    // are cut and the newlines trimmed, which leaves "OK". Inside the text "\r\n" stays as two
    // newlines.
    for (char& c : r)
        if (c == '\r') c = '\n';
    if (r.size() >= 2 && isPrompt(r[r.size() - 2])) r.erase(r.size() - 2);
    const size_t b = r.find_first_not_of('\n');
    // A reply of nothing but newlines has no first character to keep.
    if (b == std::string::npos) return "";
    const size_t e = r.find_last_not_of('\n');
    return r.substr(b, e - b + 1);
}

// The number of words picks the driver function: an address alone reads, one value writes and two
// values modify. All words are parsed before the function is looked up.
int regCommand(Tcl_Interp* interp, HMODULE m, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2 || strcmp(Tcl_GetString(objv[1]), "reg") != 0)
        return fail(interp, "Illegal command name.");
    if (objc < 3 || objc > 5) return usage(interp, objv, "reg address ?value? ?value?");
    uint32_t at = 0;
    if (address(interp, objv[2], &at) != TCL_OK) return TCL_ERROR;
    int v1 = 0, v2 = 0;
    if (objc >= 4 && Tcl_GetInt(interp, Tcl_GetString(objv[3]), &v1) != TCL_OK) return TCL_ERROR;
    if (objc == 5 && Tcl_GetInt(interp, Tcl_GetString(objv[4]), &v2) != TCL_OK) return TCL_ERROR;
    const char* name = objc == 3 ? "D_Command" : objc == 4 ? "E_Command" : "M_Command";
    const FARPROC f = GetProcAddress(m, name);
    if (!f) return fail(interp, "Illegal command name.");
    // The value travels as four bytes, lowest first, so 0x1234 goes as 34 12 00 00. For a read the
    // array starts at zero and receives the answer.
    uint8_t value[4] = {uint8_t(v1), uint8_t(v1 >> 8), uint8_t(v1 >> 16), uint8_t(v1 >> 24)};
    int32_t rc = 0;
    if (objc == 5)
        rc = reinterpret_cast<RegModifyFn>(f)(at, uint32_t(v1), uint32_t(v2));
    else
        rc = reinterpret_cast<RegReadFn>(f)(at, 4, value);
    if (rc) return failCode(interp, uint32_t(rc));
    if (objc == 3) {
        // Puts the bytes together in the same order, independent of the host's own layout.
        const uint32_t v = uint32_t(value[0]) | uint32_t(value[1]) << 8 | uint32_t(value[2]) << 16 |
                           uint32_t(value[3]) << 24;
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("0x%x", unsigned(v)));
    } else {
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

} // namespace

// Tries the driver's command interfaces in a fixed order: ex_ns_dbgVMP, then ex_dbgcommand, then
// the register functions. The first takes over completely when present, while the second may pass
// a command on.
int dclCmdIe(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    appStartOptions o;
    appGetStartOptions(1, &o);
    // Finds only a driver that is already loaded and takes no reference to it, so there is nothing
    // to release.
    const HMODULE m = GetModuleHandleA(o.driver[0] ? o.driver : "poddrv.DLL");
    if (!m) return fail(interp, "Illegal exec name.");
    if (const auto vmp = MvxProc<VmpFn>(m, "ex_ns_dbgVMP")) {
        if (objc < 2) return usage(interp, objv, "string");
        // This interface gets the line with a closing "\r", whereas ex_dbgcommand below gets the
        // bare text and its length.
        const std::string command = joined(objc, objv) + "\r";
        std::vector<char> reply(kReplyMax + 1, 0);
        if (const int32_t rc = vmp(reinterpret_cast<uintptr_t>(command.c_str()),
                                   reinterpret_cast<uintptr_t>(reply.data())))
            return failCode(interp, uint32_t(rc));
        // Ends the text at the buffer's last byte even if the driver filled all the space before
        // it.
        reply[kReplyMax] = 0;
        Tcl_SetObjResult(interp, Tcl_NewStringObj(cleanReply(reply.data()).c_str(), -1));
        return TCL_OK;
    }
    // Without words this interface is skipped, and regCommand then answers with its own error.
    if (const auto dbg = MvxProc<DbgCommandFn>(m, "ex_dbgcommand"); dbg && objc >= 2) {
        const std::string command = joined(objc, objv);
        char* reply = nullptr;
        uint32_t second = 0;
        const int32_t rc = dbg(command.c_str(), uint32_t(command.size()), &reply, &second);
        if (rc == 0) {
            // Tcl copies the text here. The pointer came from the driver and is not freed.
            Tcl_SetObjResult(interp, Tcl_NewStringObj(reply ? reply : "", -1));
            return TCL_OK;
        }
        // A return of -1 is not treated as an error: the command goes on to regCommand, which
        // knows just "reg".
        if (rc != -1) return failCode(interp, uint32_t(rc));
    }
    return regCommand(interp, m, objc, objv);
}
