// Address texts to target addresses and back.
#include "session/adrtext.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "res/shell_ids.h"
#include "session/run.h"
#include "stubs/runstubs.h"
#include "stubs/stubs.h"

#include <cov_window.h>
#include <ioport.h>
#include <mm_frame.h>
#include <rg_frame.h>
#include <src_frame.h>
#include <sym_dlg.h>
#include <trc_window.h>
#include <va_dialogs.h>
#include "app/wndhelp.h"
#include "app/wndkinds.h"

#include "session/kif.h"

#include "bnk_rules.h"

#include <mvxcore.h>
#include <mvxerr.h>
#include <viewchar.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

namespace {

// Turns what a user typed or selected into a target address, and addresses back into text.
// adrParseExpr is the centre: it tries the forms "file#line" and "file#function", then the
// kernel's own expression reader, then a variable of the current scope, and answers with a kind
// and an address. The dialog functions feed it from edit fields and put the focus on a field they
// refuse. adrOnTextCmd takes the other way in: it fetches the active view's text and opens the
// window or dialog a command asks for.
const char* skipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

const char* baseName(const char* path) {
    const char* b = path;
    // Each separator moves the start behind it, so "C:\src\a.c" gives "a.c"; a path that ends in a
    // separator gives an empty name.
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') b = p + 1;
    return b;
}

// The first address of ADDR's source line, when there is one.
uint32_t snapToLine(uint32_t addr) {
    const uint32_t prog = kifAddrToProg(addr);
    char file[SYM_NAME_MAX] = "", func[SYM_NAME_MAX] = "";
    uint16_t line = 0;
    // An address without line information is returned unchanged, so snapping never fails.
    if (kifGetLine(prog, addr, file, &line, func) != 0) return addr;
    uint32_t at = 0;
    return SymGetAddr(prog, file, line, &at) == 0 ? at : addr;
}

void copyText(char* out, const std::string& s, size_t size) { snprintf(out, size, "%s", s.c_str()); }

} // namespace

int adrParseFileLine(const char* text, char* file, uint16_t* line) {
    const char* p = skipBlanks(text);
    if (!*p) return ADR_EMPTY;
    const char* hash = strchr(p, '#');
    if (!hash || hash == p) return ADR_NUMBER;
    const char* digits = hash + 1;
    // strtoul would also accept blanks or a sign, so the first character after "#" must be a
    // digit.
    if (!isdigit(static_cast<unsigned char>(*digits))) return ADR_NUMBER;
    char* end = nullptr;
    const unsigned long n = strtoul(digits, &end, 10);
    while (*end == ' ' || *end == '\t') ++end;
    if (*end || n < 1 || n > 65535) return ADR_NUMBER;
    copyText(file, std::string(p, static_cast<size_t>(hash - p)), ADR_TEXTMAX + 1);
    *line = static_cast<uint16_t>(n);
    return ADR_SOURCE;
}

int adrParseFileFunc(const char* text, char* file, char* func) {
    const char* p = skipBlanks(text);
    if (!*p) return ADR_EMPTY;
    const char* hash = strchr(p, '#');
    if (!hash || hash == p) return ADR_NUMBER;
    std::string f = hash + 1;
    while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.pop_back();
    // A leading digit belongs to the file and line form, and a second "#" fits neither form.
    if (f.empty() || isdigit(static_cast<unsigned char>(f[0])) || strchr(f.c_str(), '#'))
        return ADR_NUMBER;
    copyText(file, std::string(p, static_cast<size_t>(hash - p)), ADR_TEXTMAX + 1);
    copyText(func, f, ADR_TEXTMAX + 1);
    return ADR_FILEFUNC;
}

// Looks for the function in the named file first, then under "-" in place of a file. The second
// hit counts only if the source line at its address lies in a file of the same base name, ignoring
// case. When both fail, the caller gets the code of the first search.
uint32_t adrFindFileFunc(char* file, const char* func, uint32_t* addr) {
    const uint32_t prog = kifCurProg();
    uint32_t body = 0;
    const uint32_t first = SymGetFBody(prog, file, func, &body);
    if (first == 0) {
        *addr = body;
        return 0;
    }
    if (SymGetFBody(prog, "-", func, &body) != 0) return first;
    char lineFile[SYM_NAME_MAX] = "", lineFunc[SYM_NAME_MAX] = "";
    uint16_t line = 0;
    if (SymGetLine(prog, body, lineFile, lineFunc, &line) != 0) return first;
    if (strcasecmp(baseName(lineFile), baseName(file)) != 0) return first;
    // The emptied file name tells adrParseExpr that the second search succeeded; it then answers
    // ADR_SYMBOL and shortens the text to the function name.
    file[0] = 0;
    *addr = body;
    return 0;
}

// The order of the attempts decides the kind, and the first match wins. TEXT may be rewritten, so
// it must be a writable buffer. ADDR may be null.
int adrParseExpr(char* text, uint32_t* addr, uint8_t snap) {
    auto answer = [&](int kind, uint32_t a) {
        // A negative kind stores 0xFFFFFFFF, so a failed parse does not leave an old address
        // behind.
        if (addr) *addr = kind >= 0 ? a : 0xFFFFFFFF;
        return kind;
    };
    const char* p = skipBlanks(text);
    if (!*p) return answer(ADR_EMPTY, 0);
    char file[ADR_TEXTMAX + 1] = "", func[ADR_TEXTMAX + 1] = "";
    uint16_t line = 0;
    uint32_t a = 0;
    const bool split = adrParseFileLine(p, file, &line) == ADR_SOURCE;
    if (split && kifFindFileProg(file, line, &a) == 0) return answer(ADR_SOURCE, a);
    if (!split && adrParseFileFunc(p, file, func) == ADR_FILEFUNC &&
        adrFindFileFunc(file, func, &a) == 0) {
        if (file[0]) return answer(ADR_FILEFUNC, a);
        // The name came out of this same text, so it is never longer than what it replaces.
        memmove(text, func, strlen(func) + 1);
        return answer(ADR_SYMBOL, a);
    }
    if (CmnChgAdr(p, &a) == 0) {
        if (isdigit(static_cast<unsigned char>(*p))) return answer(ADR_NUMBER, snap ? snapToLine(a) : a);
        if (!split) return answer(ADR_SYMBOL, a);
        // The text looked like "file#line" but the direct search failed, while the kernel still
        // found an address. It is accepted only if the file named in the text matches the file of
        // that address.
        char lineFile[SYM_NAME_MAX] = "", lineFunc[SYM_NAME_MAX] = "";
        uint16_t l = 0;
        if (kifGetLine(kifAddrToProg(a), a, lineFile, &l, lineFunc) != 0)
            return answer(ADR_SYMBOL, a);
        if (snap) a = snapToLine(a);
        char prog[SYM_NAME_MAX] = "", f[SYM_NAME_MAX] = "", fn[SYM_NAME_MAX] = "",
             var[SYM_NAME_MAX] = "";
        uint16_t sl = 0;
        if (CmnSepCexp(p, prog, f, fn, var, &sl) != 0) return answer(ADR_BAD, 0);
        return answer(strcasecmp(baseName(f), baseName(lineFile)) == 0 ? ADR_SYMBOL : ADR_BAD,
                      a);
    }
    // A variable of the current scope.
    if (kifGetAdvinfo(kifCurProg(), "-", "-", p, 0) == 0) {
        char name[SYM_NAME_MAX] = "";
        uint32_t va = 0, type = 0, size = 0, bit = 0;
        uint8_t sclass = 0;
        uint16_t dims[64] = {};
        if (kifRetAdvinfo(name, &va, &type, &sclass, &size, &bit, dims) == 0 &&
            ((type >> 8) & 0xF) != 1)
            return answer(ADR_SOURCE, va);
    }
    return answer(ADR_BAD, 0);
}

int adrParseDlgItem(HWND dlg, int id, AdrEntry* entry) {
    // With ID 0 the handle passed as DLG is itself the control to read.
    HWND item = id ? GetDlgItem(dlg, id) : dlg;
    entry->text[0] = 0;
    if (item) GetWindowTextA(item, entry->text, ADR_TEXTMAX + 1);
    uint32_t address = 0; // the record is packed
    const int kind = adrParseExpr(entry->text, &address, 0);
    entry->address = address;
    entry->kind = static_cast<int8_t>(kind);
    if (kind == ADR_BAD && item) {
        SetFocus(item);
        // Selects the whole text, so that the next key typed replaces the bad entry.
        SendMessageA(item, EM_SETSEL, 0, -1);
    }
    return kind;
}

namespace {

// A bit address: one digit 0 to 7 after the first "." ends the text.
bool isBitText(const char* text) {
    // "20.3" passes; "20.8", "20.31" and "a.b.3" do not, the last because only the first dot is
    // looked at.
    const char* dot = strchr(text, '.');
    return dot && dot[1] >= '0' && dot[1] <= '7' && dot[2] == 0;
}

bool enabled(HWND dlg, int id) {
    HWND item = GetDlgItem(dlg, id);
    return item && IsWindowEnabled(item);
}

ErrCode refuse(HWND dlg, int id, ErrCode code) {
    if (HWND item = GetDlgItem(dlg, id)) SetFocus(item);
    return code;
}

} // namespace

// Reads only enabled fields; for a disabled one the entry keeps what the caller put there, so PAIR
// must be filled beforehand. Returns 0, or the code for the first field refused, which then has
// the focus.
ErrCode adrValidateRange(HWND dlg, int startId, int endId, AdrEntry* pair, uint8_t bit) {
    AdrEntry& start = pair[0];
    AdrEntry& end = pair[1];
    const bool readStart = enabled(dlg, startId), readEnd = enabled(dlg, endId);
    if (readStart) {
        const int kind = adrParseDlgItem(dlg, startId, &start);
        // For bit addresses the form of the text decides and the parsed kind is not looked at.
        if (bit) {
            if (!isBitText(start.text)) return refuse(dlg, startId, kEvtBadStart);
        } else if (kind < 0) {
            return refuse(dlg, startId, kind == ADR_EMPTY ? kAdrIllegal : kEvtBadStart);
        }
    }
    if (readEnd) {
        const int kind = adrParseDlgItem(dlg, endId, &end);
        if (kind == ADR_EMPTY) {
            // An empty end means a range of one address. The start's text is copied too and
            // appears in the end field below.
            end = start;
        } else if (bit ? strcmp(end.text, start.text) != 0 : kind < 0) {
            return refuse(dlg, endId, kEvtBadEnd);
        }
    }
    // Written back only after both fields passed, since parsing may have shortened a text.
    if (readStart) SetDlgItemTextA(dlg, startId, start.text);
    if (readEnd) SetDlgItemTextA(dlg, endId, end.text);
    return 0;
}

void adrFormatFileLine(const char* name, uint16_t line, char* text) {
    // Without a line the name stands on both sides.
    if (line == 0)
        snprintf(text, ADR_TEXTMAX + 1, "%s%c%s", name, '#', name);
    else
        snprintf(text, ADR_TEXTMAX + 1, "%s%c%u", name, '#', unsigned(line));
}

int adrFormatAddr(uint32_t addr, int mode, char* text) {
    if (mode == 0) {
        char file[SYM_NAME_MAX] = "", func[SYM_NAME_MAX] = "";
        uint16_t line = 0;
        if (SymGetLine(kifAddrToProg(addr), addr, file, func, &line) == 0 && line != 0) {
            adrFormatFileLine(baseName(file), line, text);
            return 1;
        }
    }
    // The longest result, "0xFFFFFFFF", takes 11 characters with its end, so TEXT needs at least
    // 16 only for the limit given here.
    snprintf(text, 16, "0x%lX", static_cast<unsigned long>(addr));
    return 0;
}

void adrCleanRegName(char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+' || *p == '-') ++p;
    // Source and target overlap, which memmove allows. " +R0(1)" becomes "R0(1)" here and "R0"
    // after the cut at the bracket.
    memmove(text, p, strlen(p) + 1);
    if (char* paren = strchr(text, '(')) *paren = 0;
}

namespace {

// The view's control ID, also deeper down.
HWND control(HWND view, int id) {
    // A direct child wins over deeper ones; after that each child's own subtree is searched in
    // turn.
    if (HWND h = GetDlgItem(view, id)) return h;
    for (HWND c = GetWindow(view, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (HWND h = control(c, id)) return h;
    return HWND();
}

bool holdsFocus(HWND h) {
    HWND f = GetFocus();
    return h && f && (f == h || IsChild(h, f));
}

} // namespace

int adrGetActiveText(char* text, int size) {
    if (!text || size <= 0) return 0;
    text[0] = 0;
    HWND view = guiGetActiveView();
    if (!view) return 0;
    const int kind = guiGetActiveMdiKind();
    HWND grid;
    switch (kind) {
    case MDI_KIND_SOURCE:
    case MDI_KIND_DISASM:
    case MDI_KIND_TRACE: grid = control(view, 113); break;
    case MDI_KIND_COVERAGE: grid = control(view, 110); break;
    case MDI_KIND_MEMORY: {
        HWND inner = control(view, 122);
        // The second pane is the default whenever the focus is not in the first one or its
        // children.
        grid = holdsFocus(inner) ? inner : control(view, 123);
        break;
    }
    case MDI_KIND_REGISTER: {
        // The pane the register view shows in its mode.
        HWND named = control(view, 162);
        grid = named && IsWindowVisible(named) ? named : control(view, 160);
        break;
    }
    case MDI_KIND_SFR: grid = control(view, 106); break;
    case MDI_KIND_LOCAL: grid = control(view, 201); break;
    default: return 0;
    }
    if (!grid) return 0;
    char buf[VC_MAXCHARS + 1] = "";
    // These views give the text of their current row; the others give the selected text.
    if (kind == MDI_KIND_REGISTER || kind == MDI_KIND_SFR || kind == MDI_KIND_LOCAL) {
        const auto row = static_cast<int32_t>(SendMessageA(grid, VCM_GETCURROW, 0, 0));
        if (row == -1) return 0;
        VcRowTextReq r{row, sizeof buf, buf};
        SendMessageA(grid, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&r));
        if (kind == MDI_KIND_REGISTER) adrCleanRegName(buf);
    } else if (SendMessageA(grid, VCM_GETSELTEXT, VC_MAXCHARS, reinterpret_cast<LPARAM>(buf)) ==
               -1) {
        buf[0] = 0;
    }
    // Cuts the text to SIZE - 1 characters, leaving room for the final zero; the return value is
    // the length after the cut.
    const size_t n = std::min(strlen(buf), static_cast<size_t>(size) - 1);
    memcpy(text, buf, n);
    text[n] = 0;
    return static_cast<int>(n);
}

// The first switch handles commands that need no text, so the active view is queried only for the
// rest. A command known to neither switch returns 0 as well.
int adrOnTextCmd(UINT id) {
    CMvFrmCore* core = frmCore();
    switch (id) {
    case ID_BROWSE_SOURCE:
        srcOpenAtPc();
        return 0;
    case ID_BROWSE_ASSEMBLE:
        dasOpenAt(core ? core->GetStopPc() : 0);
        return 0;
    case ID_BROWSE_MEMORY: {
        int32_t at = guiGetMemWndAddr();
        if (at == -1) {
            // The internal RAM's first address.
            uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
            // With 0x200 for the RAM size the window opens at 0xFF00 - 0x200 = 0xFD00; if the
            // configuration cannot be read, at 0.
            at = CfgGetImem(&rom, &ram, &bank, &xram) == 0 ? int32_t(0xFF00u - ram) : 0;
        }
        memOpenAt(uint32_t(at));
        return 0;
    }
    case ID_BROWSE_TRACE:
        trcOpenWindow();
        return 0;
    case ID_BROWSE_REGISTER:
        rgOpenWindow(0);
        return 0;
    default:
        break;
    }
    char text[2049] = "";
    adrGetActiveText(text, 401);
    switch (id) {
    case ID_VIEW_ADDWATCH:
        wchOpenAddDialog(text);
        return 0;
    case ID_VIEW_SYMBOL:
        symOpenDlg(appMainWnd(), text[0] ? text : nullptr);
        return 0;
    case ID_OPT_ADDIOPORT:
        ioRunAddPortDlg(appMainWnd(), text);
        return 0;
    case ID_BROWSE_COVERAGE: {
        uint32_t addr = 0xFFFFFFFFu;
        // The preset 0xFFFFFFFF makes an address the dialog left unset fail the upper limit, so no
        // window is opened for it.
        if (covJumpDlgRun(text, &addr) != 0 || addr > bnkGetMaxAddr()) return 1;
        cvwCreateWindow(addr, 0, nullptr, 0);
        return 0;
    }
    default:
        return 0;
    }
}
