// Decoding, formatting and assembling through the library, and the
// Assemble address dialog.
#include "das_asm.h"

#include "mm_access.h"
#include "res/code_ids.h"

#include "app/dlgbase.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"

#include <bnk_rules.h>
#include <dbgopt.h>
#include <mvxdasm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// Wraps the library's decoder, formatter and assembler in functions that take an address and raw
// bytes, and runs the modal dialog that asks for an address. Formatting depends on order:
// sxadinit, then objana, then genmne, which is given neither address nor bytes and so works on
// what objana analysed last. The dialog writes its result into a request that cvwAddrDlgRun copies
// beforehand and reads back only after IDOK.
enum : int { E_MISSING = 0xF004, E_SYMBOL = 0xF008, E_VALUE = 0xF501, ADDR_READ = 400 };

uint32_t g_flags = 0x10;

// Decodes and formats in one step; the length, TEXT null when formatting failed.
int decode(uint32_t address, const uint8_t* bytes, const char** text) {
    sxadinit();
    // The length sits in the low 16 bits: 0x20003 gives 3. A length of 0 is raised to 1, so that a
    // caller stepping by it always moves on.
    const int len = std::max(1, objana(address, bytes) & 0xFFFF);
    char* line = nullptr;
    *text = genmne(&line) < 0 ? nullptr : line;
    return len;
}

// Blanks are trimmed before the cut to CAPACITY, so "ab cd" with a capacity of 4 still ends in a
// blank: "ab ". With no capacity OUT is left untouched.
void putTrimmed(char* out, int capacity, const std::string& s) {
    if (capacity <= 0) return;
    std::string t = s;
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    snprintf(out, size_t(capacity), "%s", t.c_str());
}

std::string field(const char* text, size_t from, size_t count) {
    // A FROM at or past the end gives an empty string, so a short library line is never read
    // beyond its terminator.
    const size_t n = strnlen(text, DAS_TEXT_MAX);
    return from >= n ? std::string() : std::string(text + from, std::min(count, n - from));
}

} // namespace

uint32_t dasAsmModeFlags() {
    return g_flags;
}

void dasSetAsmMode() {
    // One bit of each pair is set, and 0x10 in every case: offset mnemonics on and absolute
    // registers off give 0x01 | 0x04 | 0x10 = 0x15.
    g_flags =
        (optGetOffsetMnemonic() ? 0x01u : 0x40u) | (optGetRegisterAbs() ? 0x08u : 0x04u) | 0x10u;
    objsetmode(1, &g_flags);
}

int dasInstrLength(uint32_t address, const uint8_t* bytes) {
    sxadinit();
    return std::max(1, objana(address, bytes) & 0xFFFF);
}

int dasDisassembleAt(uint32_t address, const uint8_t* bytes, char* text, int capacity) {
    const char* line = nullptr;
    const int len = decode(address, bytes, &line);
    if (!line) {
        putTrimmed(text, capacity, "???");
        // Without a text the decoded length is dropped too, and the caller steps over a single
        // byte.
        return 1;
    }
    putTrimmed(text, std::min(capacity, int(2036)), field(line, 20, 2035));
    return len;
}

int dasDisassembleText(uint32_t address, const uint8_t* bytes, char* text, int capacity) {
    const char* line = nullptr;
    const int len = decode(address, bytes, &line);
    if (!line) {
        putTrimmed(text, capacity, "???");
        return 1;
    }
    std::string s = field(line, 5, 15);
    // Padding to 15 columns puts the mnemonic at column 16 however few bytes the instruction has.
    s.resize(15, ' ');
    putTrimmed(text, std::min(capacity, int(DAS_TEXT_MAX)),
               s + " " + field(line, 20, DAS_TEXT_MAX));
    return len;
}

void dasTrimRight(char* text) {
    size_t n = strlen(text);
    while (n && text[n - 1] == ' ')
        text[--n] = 0;
}

int dasAssembleLine(uint32_t address, const char* text, uint8_t* code) {
    char line[DAS_TEXT_MAX] = "";
    // Works on a copy because the trimming writes into the text; anything beyond 2047 characters
    // is cut.
    snprintf(line, sizeof line, "%s", text ? text : "");
    dasTrimRight(line);
    if (!line[0]) return -1;
    unsigned char* bytes = nullptr;
    uint32_t length = 0;
    uint16_t status = 0;
    // Both the return value and the status must be zero; CODE is written only after all checks
    // have passed.
    if (asmana(address, line, &bytes, &length, &status) != 0 || status != 0) return -1;
    // The 5-byte field takes no more (and no less than one byte).
    if (!bytes || length < 1 || length > DAS_CODE_MAX) return -1;
    memcpy(code, bytes, length);
    return int(length);
}

ErrCode dasReadCode(uint32_t address, uint32_t count, uint8_t* buffer, void* pending) {
    const uint32_t top = bnkGetMaxAddr();
    // The sum is taken in 64 bits so that it cannot wrap. With a top of 0xFFFF, 4 bytes from
    // 0xFFFE are clipped to 2 and the other two stay zero.
    if (count && uint64_t(address) + count - 1 > top) {
        memset(buffer, 0, count);
        count = address > top ? 0 : top - address + 1;
    }
    const ErrCode rc = count ? mmReadBytes(address, buffer, count) : 0;
    // PENDING must point to exactly this map type, as the cast from void* checks nothing. Its
    // bytes are laid over the buffer after the read, whatever the read returned, but only within
    // the clipped count.
    if (auto* bytes = static_cast<const std::map<uint32_t, uint8_t>*>(pending))
        for (uint32_t i = 0; i < count; ++i)
            if (auto it = bytes->find(address + i); it != bytes->end()) buffer[i] = it->second;
    return rc;
}

CInputHistory& dasMoveHistory() {
    static CInputHistory h(HIST_TEXTS);
    return h;
}

// ---- The Assemble address dialog ----

CAsmDlg::CAsmDlg(CWnd* parent, dasAddrReq* req)
    : CModalDlgBase(UINT(IDD_DAS_ADDR), parent), m_req(req) {
    m_helpId = DASA_HELP_CONTEXT;
}

BOOL CAsmDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    if (HWND c = ::GetDlgItem(m_hWnd, IDC_DASA_TO)) {
        ::SendMessageA(c, CB_LIMITTEXT, 512, 0);
        dasMoveHistory().FillCombo(c);
    }
    OnRestore();
    return TRUE;
}
void CAsmDlg::OnOK() {
    const HWND combo = ::GetDlgItem(m_hWnd, IDC_DASA_TO);
    char text[ADR_TEXTMAX + 1] = "";
    ::GetWindowTextA(combo, text, ADDR_READ + 1);
    // Copied before the parser gets the buffer; this copy goes into the history.
    std::string typed = text;
    int code = 0;
    uint32_t address = 0;
    if (!text[0]) {
        code = E_MISSING;
    } else {
        const int kind = adrParseExpr(text, &address, 0);
        if (kind < 0)
            code = kind == ADR_BAD ? E_SYMBOL : E_MISSING;
        else if (address > bnkGetMaxAddr())
            code = E_VALUE;
    }
    if (code) {
        msgError(m_hWnd, code, 0);
        ::SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        ::SetFocus(combo);
        // The dialog stays open with the refused text selected, and neither the request nor the
        // history has changed.
        return;
    }
    m_req->address = address;
    dasMoveHistory().AddHead(typed.c_str());
    EndDialog(IDOK);
}
void CAsmDlg::OnRestore() {
    char text[ADR_TEXTMAX + 1] = "";
    if (m_req->defaultText && m_req->defaultText[0])
        snprintf(text, sizeof text, "%s", m_req->defaultText);
    else
        snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(m_req->defaultAddress));
    const HWND combo = ::GetDlgItem(m_hWnd, IDC_DASA_TO);
    LRESULT found = CB_ERR;
    // While the CPU runs the list is not searched, and FOUND stays CB_ERR, so the text goes
    // straight into the edit field.
    if (!cpuIsRunning())
        found = ::SendMessageA(combo, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(text));
    if (found != CB_ERR)
        ::SendMessageA(combo, CB_SETCURSEL, WPARAM(found), 0);
    else
        ::SetWindowTextA(combo, text);
}

BEGIN_MESSAGE_MAP(CAsmDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_DASA_RESTORE, OnRestore)
END_MESSAGE_MAP()

int cvwAddrDlgRun(HWND owner, const dasAddrReq* req, uint32_t* address) {
    // The caller's request is const while the dialog writes the chosen address into its own, hence
    // the copy.
    dasAddrReq copy = *req;
    CAsmDlg dlg(owner ? CWnd::FromHandle(owner) : nullptr, &copy);
    if (dlg.DoModal() != IDOK) return -1;
    if (address) *address = copy.address;
    return 0;
}

int dasAskAddress(HWND owner, const char* text, uint32_t* address) {
    CMvFrmCore* core = frmCore();
    dasAddrReq req{0, text && text[0] ? text : nullptr, core ? core->GetStopPc() : 0};
    return cvwAddrDlgRun(owner, &req, address);
}
