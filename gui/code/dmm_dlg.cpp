// The DMM dialog: writes into memory, a register or an SFR.
#include "dmm_dlg.h"

#include "mm_frame.h"
#include "mm_search.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/mdiwnd.h"
#include "app/statusbar.h"
#include "app/wndkinds.h"
#include "msg/msgreport.h"
#include "session/connect.h"

#include <bnk_rules.h>
#include <extopt.h>
#include <mvxcore.h>
#include <mvxerr.h>
#include <rg_model.h>
#include <rg_view.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// E_NOT_LINEAR and E_BAD_NUMBER are aliases of memory error codes. E_BAD_NUMBER is reported for a
// bad bank as well as for a bad register or SFR value.
enum : int {
    E_BAD_SYMBOL = 0xF008,
    E_NOT_LINEAR = kMemNotMapped,
    E_BAD_NUMBER = kMemBadCondition,
    Q_REWRITE = 0xF203,
    // The SFR name answer the kernel's table leaves unnamed.
    E_SFR_NAME = 0x2006,
};

// The dialog dmmOpenDlg reuses. It is set in OnInitDialog and cleared only by the instance it
// points to, so the end of another instance cannot drop a live one.
CDmmDlg* g_dlg = nullptr;

bool onAdapter() {
    return appIsOcdBoard() != 0;
}

// Row of m_place and m_data for a radio button: memory 0, register 1, SFR 2. Any other id falls
// back to the memory row.
int kindIndex(int kind) {
    return kind == IDC_DMM_REGISTER ? 1 : kind == IDC_DMM_SFR ? 2 : 0;
}

int placeField(int kind) {
    return kind == IDC_DMM_REGISTER ? IDC_DMM_REG
           : kind == IDC_DMM_SFR    ? IDC_DMM_SFRNAME
                                    : IDC_DMM_ADDR;
}

// SIZE counts characters without the terminator, so both the buffer and the call get one more. The
// cut at the first NUL makes empty() and the length reflect the text and not the buffer.
std::string fieldText(HWND dlg, int id, int size) {
    std::string b(size_t(size) + 1, '\0');
    ::GetDlgItemTextA(dlg, id, b.data(), size + 1);
    b.resize(strlen(b.c_str()));
    return b;
}

// One number of TEXT (blanks around it allowed), radix suffix optional.
bool oneNumber(const char* text, uint32_t* value) {
    // The parser has to stop exactly at the terminator: a null result or anything left after the
    // number makes the text invalid.
    const char* rest = mmParseValue(text, value);
    return rest && !*rest;
}

// SELECT marks the whole text, so that the next key typed replaces it.
void focusField(HWND dlg, int id, bool select) {
    HWND f = ::GetDlgItem(dlg, id);
    if (!f) return;
    ::SetFocus(f);
    if (select) ::SendMessageA(f, EM_SETSEL, 0, -1);
}

// The window a DMM-request flag of KIND means: the active child when it is
// one, else the Active window of the kind, else the first other one.
CMdiWndBase* requestWindow(int kind) {
    CMvFrmCore* core = frmCore();
    if (!core) return nullptr;
    int k = 0;
    CMdiWndBase* active = core->GetActiveChild(&k);
    // Without an active child the search ends here, and the caller keeps its defaults.
    if (!active) return nullptr;
    if (k == kind) return active;
    if (CMdiWndBase* w = core->FindWndOfKind(kind)) return w;
    return core->FindStaticWndOfKind(kind);
}

void setShown(HWND dlg, int id, bool on) {
    if (HWND c = ::GetDlgItem(dlg, id)) {
        ::ShowWindow(c, on ? SW_SHOW : SW_HIDE);
        ::EnableWindow(c, on ? TRUE : FALSE);
    }
}

} // namespace

// The range entry and the CheckRadioButton calls need the ids from IDC_DMM_MEMORY to IDC_DMM_SFR
// to be consecutive, and those from IDC_DMM_BYTE to IDC_DMM_DWORD likewise.
BEGIN_MESSAGE_MAP(CDmmDlg, CCodeDlgBase)
ON_BN_CLICKED(IDC_DMM_SET, OnSet)
ON_BN_CLICKED(IDC_DMM_CLOSE, OnClose)
ON_COMMAND_RANGE(IDC_DMM_MEMORY, IDC_DMM_SFR, OnKind)
ON_MESSAGE(WM_FR_EXTOPTCHANGED, OnExtOptChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDmmDlg::CDmmDlg() {
    m_dlgNumber = DMM_DLG_NUMBER;
    m_helpId = DMM_HELP_CONTEXT;
}

CDmmDlg::~CDmmDlg() {
    if (g_dlg == this) g_dlg = nullptr;
}

BOOL CDmmDlg::OnInitDialog() {
    g_dlg = this;
    CModelessDlgBase::OnInitDialog();
    dmmTakeTarget(this);
    dmmLimitFields(this);
    // FALSE keeps the focus dmmTakeTarget may have set; TRUE would let the dialog manager move it
    // to the default control.
    return FALSE;
}

// Enter arrives here as IDOK. The base handler is not called, so the dialog stays open for the
// next write.
void CDmmDlg::OnOK() {
    dmmSet(this);
}

void CDmmDlg::OnSet() {
    dmmSet(this);
}

void CDmmDlg::OnCancel() {
    CloseDialog();
}

void CDmmDlg::OnClose() {
    CloseDialog();
}

void CDmmDlg::OnKind(UINT id) {
    ::CheckRadioButton(m_hWnd, IDC_DMM_MEMORY, IDC_DMM_SFR, int(id));
    dmmShowKind(this, int(id));
}

LRESULT CDmmDlg::OnExtOptChanged(WPARAM, LPARAM) {
    // Only an adapter connection ties the Set button to the extended function option; otherwise
    // the button is left as it is.
    if (onAdapter()) dlgEnableItem(this, IDC_DMM_SET, optGetAdapterExtFunc() != 0);
    return 0;
}

// Requests still pending when the window goes are dropped, or the next opening would take a stale
// target.
void CDmmDlg::OnDestroy() {
    CDialog::OnDestroy();
    if (CMvApp* app = appTheApp()) {
        app->ClearDmmRequest1();
        app->ClearDmmRequest2();
        app->ClearDmmRequest3();
    }
}

void CDmmDlg::PostNcDestroy() {
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

// An object whose window does not exist yet, or no longer exists, counts as no dialog.
CDmmDlg* dmmGetDlg() {
    return g_dlg && g_dlg->m_hWnd ? g_dlg : nullptr;
}

void dmmOpenDlg() {
    if (CDmmDlg* dlg = dmmGetDlg()) {
        ::InvalidateRect(dlg->m_hWnd, nullptr, TRUE);
        dlg->ShowWindow(SW_SHOWNORMAL);
        ::SetWindowPos(dlg->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        CMvApp* app = appTheApp();
        // Only a pending request replaces the fields. Without one, reopening just raises the
        // dialog and keeps what the user has typed.
        if (app && (app->m_dmmRequest[0] || app->m_dmmRequest[1] || app->m_dmmRequest[2]))
            dmmTakeTarget(dlg);
        return;
    }
    auto* dlg = new CDmmDlg();
    // OnInitDialog runs inside Create, so g_dlg is set and the target taken before this call
    // returns.
    if (!dlg->Create(CDmmDlg::IDD, CWnd::FromHandle(appMainWnd()))) {
        if (g_dlg == dlg) g_dlg = nullptr;
        delete dlg;
        return;
    }
    dlg->ShowWindow(SW_SHOW);
    ::SetWindowPos(dlg->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Copies the three request flags, fills the place field from the matching window and then clears
// the flags. Memory wins over register, and register over SFR. With no request, or no window for
// it, the dialog falls back to the memory kind with an empty address. The data size goes back to
// byte each time.
void dmmTakeTarget(CDmmDlg* dlg) {
    const HWND h = dlg->m_hWnd;
    int kind = IDC_DMM_MEMORY;
    std::string text;
    int focus = 0;
    CMvApp* app = appTheApp();
    const bool req[3] = {app && app->m_dmmRequest[0], app && app->m_dmmRequest[1],
                         app && app->m_dmmRequest[2]};
    if (req[0]) {
        if (CMdiWndBase* w = requestWindow(MDI_KIND_MEMORY)) {
            const int32_t at = w->GetMemoryWndValue();
            // -1 is the window's answer for no address, and the address field is then emptied.
            if (at != -1) {
                char b[16];
                // The step through uint32_t stops sign extension where long has 64 bits: -256
                // prints as 0xffffff00, which with its terminator fits the 16 bytes.
                std::snprintf(b, sizeof b, "0x%lx", static_cast<unsigned long>(uint32_t(at)));
                text = b;
            }
            focus = IDC_DMM_DATA;
        }
    } else if (req[1] || req[2]) {
        const bool reg = req[1];
        if (CMdiWndBase* w = requestWindow(reg ? MDI_KIND_REGISTER : MDI_KIND_SFR)) {
            // The window's register or SFR name, 31 characters at most.
            char name[MDI_DMM_TEXT_MAX + 1] = "";
            if (reg)
                w->GetRegisterWndText(name);
            else
                w->GetSfrWndText(name);
            name[31] = 0;
            text = name;
            // Without a name the focus is left alone, since the place still has to be entered.
            if (!text.empty()) focus = IDC_DMM_DATA;
            kind = reg ? IDC_DMM_REGISTER : IDC_DMM_SFR;
            if (reg) {
                // The view gets a pointer to this local, so the message must be sent and not
                // posted. The bank stays 0 if nothing is stored.
                int32_t bank = 0;
                ::SendMessageA(w->m_hWnd, WM_RG_GETBANK, 0, reinterpret_cast<LPARAM>(&bank));
                ::SetDlgItemInt(h, IDC_DMM_BANK, UINT(bank), FALSE);
            }
        }
    }
    if (app) {
        // All three flags are used up here, even when no window was found, so one request fills
        // the dialog once.
        app->ClearDmmRequest1();
        app->ClearDmmRequest2();
        app->ClearDmmRequest3();
    }
    ::SetDlgItemTextA(h, placeField(kind), text.c_str());
    ::CheckRadioButton(h, IDC_DMM_MEMORY, IDC_DMM_SFR, kind);
    ::CheckRadioButton(h, IDC_DMM_BYTE, IDC_DMM_DWORD, IDC_DMM_BYTE);
    dmmShowKind(dlg, kind);
    if (focus) focusField(h, focus, false);
}

void dmmShowKind(CDmmDlg* dlg, int kind) {
    const HWND h = dlg->m_hWnd;
    // dmmReadFields and dmmWrite choose their branch by m_kind, so a change of kind has to come
    // through here to keep it in step with the visible fields.
    dlg->m_kind = kind;
    const bool mem = kind == IDC_DMM_MEMORY, reg = kind == IDC_DMM_REGISTER,
               sfr = kind == IDC_DMM_SFR;
    for (int id : {IDC_DMM_ADDR_LABEL, IDC_DMM_ADDR, IDC_DMM_SIZE_LABEL, IDC_DMM_BYTE, IDC_DMM_WORD,
                   IDC_DMM_DWORD})
        setShown(h, id, mem);
    for (int id : {IDC_DMM_REG_LABEL, IDC_DMM_REG, IDC_DMM_BANK_LABEL, IDC_DMM_BANK})
        setShown(h, id, reg);
    for (int id : {IDC_DMM_SFRNAME_LABEL, IDC_DMM_SFRNAME})
        setShown(h, id, sfr);
    // Register and SFR writes, and every write through an adapter, may stop
    // the program.
    const HWND check = ::GetDlgItem(h, IDC_DMM_BREAK);
    ::ShowWindow(check, SW_SHOW);
    // The box is locked where the user has no choice. Only a memory write without an adapter
    // leaves it free, and it starts unchecked again at each change of kind.
    if (onAdapter()) {
        ::CheckDlgButton(h, IDC_DMM_BREAK, BST_CHECKED);
        ::EnableWindow(check, FALSE);
    } else {
        ::EnableWindow(check, mem ? TRUE : FALSE);
        ::CheckDlgButton(h, IDC_DMM_BREAK, mem ? BST_UNCHECKED : BST_CHECKED);
    }
}

void dmmLimitFields(CDmmDlg* dlg) {
    const HWND h = dlg->m_hWnd;
    // EM_LIMITTEXT restricts typing only and does not cut text set by the program, so it may run
    // after dmmTakeTarget has filled the fields.
    for (int id : {IDC_DMM_ADDR, IDC_DMM_REG, IDC_DMM_SFRNAME})
        ::SendDlgItemMessageA(h, id, EM_LIMITTEXT, 512, 0);
    ::SendDlgItemMessageA(h, IDC_DMM_DATA, EM_LIMITTEXT, 256, 0);
    ::SendDlgItemMessageA(h, IDC_DMM_BANK, EM_LIMITTEXT, 8, 0);
}

// Copies the fields into the current kind's row and returns 0 or the id of the first field to
// correct. The sizes 511 and 255 leave room for the terminator in m_place and m_data. Place and
// data are only tested for being empty here; their contents are checked by the write functions.
int dmmReadFields(CDmmDlg* dlg) {
    const HWND h = dlg->m_hWnd;
    const int kind = dlg->m_kind;
    const int i = kindIndex(kind);
    const int place = placeField(kind);
    std::snprintf(dlg->m_place[i], sizeof dlg->m_place[i], "%s", fieldText(h, place, 511).c_str());
    std::snprintf(dlg->m_data[i], sizeof dlg->m_data[i], "%s",
                  fieldText(h, IDC_DMM_DATA, 255).c_str());
    if (!dlg->m_place[i][0]) return place;
    if (!dlg->m_data[i][0]) return IDC_DMM_DATA;
    if (kind == IDC_DMM_MEMORY) {
        // With neither byte nor word checked the size is 4.
        dlg->m_size = ::IsDlgButtonChecked(h, IDC_DMM_BYTE) == BST_CHECKED   ? 1
                      : ::IsDlgButtonChecked(h, IDC_DMM_WORD) == BST_CHECKED ? 2
                                                                             : 4;
    } else if (kind == IDC_DMM_REGISTER) {
        const std::string bank = fieldText(h, IDC_DMM_BANK, 8);
        if (!bank.empty()) {
            uint32_t v = 0;
            if (!oneNumber(bank.c_str(), &v)) {
                msgError(h, E_BAD_NUMBER, 0);
                return IDC_DMM_BANK;
            }
            dlg->m_bank = uint16_t(std::atoi(bank.c_str()));
        } else {
            // An empty bank field means the current bank, which is also put into the field so the
            // user sees where the write goes.
            uint16_t b = 0;
            RegGetCrnBankno(&b);
            dlg->m_bank = b;
            ::SetDlgItemInt(h, IDC_DMM_BANK, b, FALSE);
        }
    }
    return 0;
}

namespace {

// Works from the texts dmmReadFields stored. Everything is checked before the target is touched,
// and a successful write empties the data field but keeps the address.
int writeMemory(CDmmDlg* dlg) {
    const HWND h = dlg->m_hWnd;
    uint32_t address = 0;
    if (CmnChgAdr(dlg->m_place[0], &address) != 0) {
        msgError(h, E_BAD_SYMBOL, 0);
        return IDC_DMM_ADDR;
    }
    const uint32_t unit = dlg->m_size == 1   ? MMS_UNIT_BYTE
                          : dlg->m_size == 2 ? MMS_UNIT_WORD
                                             : MMS_UNIT_DWORD;
    int count = 0;
    uint8_t bytes[MMS_PATTERN_MAX] = {};
    if (const int rc = mmParsePattern(dlg->m_data[0], &count, bytes, unit)) {
        msgError(h, rc, 0);
        return IDC_DMM_DATA;
    }
    // Both ends of the write must be linear addresses: 4 bytes at 0x1000 test 0x1000 and 0x1003.
    if (!bnkIsLinearAddr(address) || !bnkIsLinearAddr(address + uint32_t(count) - 1)) {
        msgError(h, E_NOT_LINEAR, 0);
        return IDC_DMM_ADDR;
    }
    const bool brk = ::IsDlgButtonChecked(h, IDC_DMM_BREAK) == BST_CHECKED;
    static int s_dmm = 1;
    // The pointer is set only around this one write and taken back before rc is examined, so a
    // failed write does not leave it set. The static keeps it valid throughout.
    if (brk) MemDMMWrite(&s_dmm);
    const ErrCode rc = MemSetValueBin(address, 1, uint16_t(count), bytes);
    if (brk) MemDMMWrite(nullptr);
    if (rc) {
        msgError(h, int(rc), 0);
        return IDC_DMM_ADDR;
    }
    ::SetDlgItemTextA(h, IDC_DMM_DATA, "");
    return 0;
}

// Banks 0 to 3 are accepted. The name is resolved before the value is parsed, so a wrong name is
// reported first. WRITTEN is set only on success.
int writeRegister(CDmmDlg* dlg, uint16_t* written) {
    const HWND h = dlg->m_hWnd;
    if (dlg->m_bank > 3) {
        msgError(h, E_BAD_NUMBER, 0);
        return IDC_DMM_BANK;
    }
    uint16_t id = 0;
    if (const ErrCode rc = RegGetRegID(int16_t(dlg->m_bank), dlg->m_place[1], &id)) {
        msgError(h, int(rc), 0);
        return IDC_DMM_REG;
    }
    uint32_t value = 0;
    if (!oneNumber(dlg->m_data[1], &value)) {
        msgError(h, E_BAD_NUMBER, 0);
        return IDC_DMM_DATA;
    }
    if (const ErrCode rc = RegSetData(2, 1, &id, &value)) {
        msgError(h, int(rc), 0);
        // An unknown name sends the user back to the register field, any other failure to the
        // data.
        return rc == kRegNoName ? IDC_DMM_REG : IDC_DMM_DATA;
    }
    *written = id;
    ::SetDlgItemTextA(h, IDC_DMM_DATA, "");
    return 0;
}

int writeSfr(CDmmDlg* dlg) {
    const HWND h = dlg->m_hWnd;
    uint32_t value = 0;
    if (!oneNumber(dlg->m_data[2], &value)) {
        msgError(h, E_BAD_NUMBER, 0);
        return IDC_DMM_DATA;
    }
    if (const ErrCode rc = SfrSetValue(dlg->m_place[2], 255, 0, value)) {
        msgError(h, int(rc), 0);
        // These three codes concern the SFR itself, so the name gets the focus; for the others it
        // is the value.
        return rc == kSfrBadName || rc == E_SFR_NAME || rc == kSfrNoAccess ? IDC_DMM_SFRNAME
                                                                           : IDC_DMM_DATA;
    }
    ::SetDlgItemTextA(h, IDC_DMM_DATA, "");
    return 0;
}

// 1 when register ID is the program counter.
bool isPc(uint16_t id, uint16_t bank) {
    uint16_t pc = 0;
    // PC is looked up in the same bank as the written register, so the two ids are comparable. A
    // failed lookup counts as not the PC.
    return RegGetRegID(int16_t(bank), "PC", &pc) == 0 && pc == id;
}

// The written place shown in its window.
void showWritten(CDmmDlg* dlg, uint16_t regId) {
    CMvFrmCore* core = frmCore();
    if (dlg->m_kind == IDC_DMM_MEMORY) {
        uint32_t address = 0;
        if (CmnChgAdr(dlg->m_place[0], &address) != 0) return;
        mmJumpToAddress(address, 1);
        // The window is looked up after the jump, so it is found as the jump left it.
        if (CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_MEMORY) : nullptr)
            ::PostMessageA(w->m_hWnd, WM_FR_AFTERWRITEIN, 0, 0);
    } else if (dlg->m_kind == IDC_DMM_REGISTER) {
        if (CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_REGISTER) : nullptr) {
            ::SetFocus(w->m_hWnd);
            ::PostMessageA(w->m_hWnd, WM_RG_SETBANK, dlg->m_bank, 0);
        }
        // Only a write of the program counter moves the stop PC.
        if (core && isPc(regId, dlg->m_bank)) {
            // The PC is read back and not taken from the typed text.
            core->SetStopPc(rgReadPc(nullptr));
            stbShowPosition();
        }
    } else if (CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_SFR) : nullptr) {
        uint32_t address = 0;
        uint8_t bit = 0;
        // The value is already written at this point; a failed lookup only skips showing it.
        if (SfrGetAdr(dlg->m_place[2], &address, &bit) != 0) return;
        ::PostMessageA(w->m_hWnd, WM_FR_SHOWADDR, bit, LPARAM(address));
        ::PostMessageA(w->m_hWnd, WM_FR_AFTERWRITEIN, 0, 0);
    }
}

} // namespace

// Expects dmmReadFields to have succeeded just before. regId stays 0 for memory and SFR, where
// showWritten does not read it.
int dmmWrite(CDmmDlg* dlg) {
    uint16_t regId = 0;
    int field = 0;
    switch (dlg->m_kind) {
    case IDC_DMM_REGISTER:
        field = writeRegister(dlg, &regId);
        break;
    case IDC_DMM_SFR:
        field = writeSfr(dlg);
        break;
    default:
        field = writeMemory(dlg);
        break;
    }
    if (field == 0) showWritten(dlg, regId);
    return field;
}

void dmmSet(CDmmDlg* dlg) {
    const HWND h = dlg->m_hWnd;
    // The question comes before the fields are read, so declining leaves the stored texts and the
    // target unchanged.
    if (::IsDlgButtonChecked(h, IDC_DMM_BREAK) == BST_CHECKED && cpuIsRunning() &&
        msgReport(Q_REWRITE, nullptr, nullptr, 0) != IDOK)
        return;
    if (const int field = dmmReadFields(dlg)) {
        ::MessageBeep(0);
        focusField(h, field, false);
        return;
    }
    // A field the write refused is selected whole for retyping, while one refused during reading
    // only gets the focus.
    if (const int field = dmmWrite(dlg)) focusField(h, field, true);
}
