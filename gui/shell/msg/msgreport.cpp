// The reporter: composing a message's text, choosing its icon, and showing
// it as a box or on the Tcl console.
#include "msgreport.h"

#include <dcl.h>

#include "app/app.h"
#include "app/frame.h"
#include "msgtable.h"
#include "session/connect.h"
#include "stubs/stubs.h"

#include <dbgopt.h>

#include <mvxcore.h>
#include <mvxerr.h>

#include <cstdio>
#include <string>

int msgConfirmOnce(const char* text, UINT flags, int code);

namespace {

bool g_inBox = false;
bool g_shown[9] = {};

bool isGuiCode(int code) {
    return code >= 0xF000;
}

// Every "%04x" of TEXT becomes the code and "%%" a "%"; nothing else of the
// text is read as a format.
std::string expandCode(const std::string& text, int code) {
    char hex[16];
    snprintf(hex, sizeof hex, "%04x", unsigned(code) & 0xFFFFu);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 4, "%04x") == 0) {
            out += hex;
            i += 3;
        } else if (text.compare(i, 2, "%%") == 0) {
            out += '%';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The first "^0" and the first "^1" of the row text take the inserts; an
// insert's own text is never searched again.
std::string placeInserts(const std::string& text, const char* ins1, const char* ins2) {
    const size_t p0 = ins1 ? text.find("^0") : std::string::npos;
    const size_t p1 = ins2 ? text.find("^1") : std::string::npos;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == p0) {
            out += ins1;
            ++i;
        } else if (i == p1) {
            out += ins2;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

const char* fallback() {
    return appIsJapaneseUi() ? MSG_FALLBACK_JA : MSG_FALLBACK_EN;
}

// The kernel's text of a code, or empty.
std::string kernelText(int code) {
    char buf[1024] = {};
    if (CmnGetErrMsg(appIsJapaneseUi() ? 1 : 0, uint32_t(code) & 0xFFFFu, 0, buf) != 0) return {};
    return buf;
}

int gateIndex(int code) {
    switch (code) {
    case 256: case 4351: case 8447: case 12543: case 28927: case 40976: case 45098: case 49168:
        return 0;
    case 259: return 1;
    case 260: return 2;
    case 265: return 3;
    case 416: return 4;
    case 431: return 5;
    case 433: return 6;
    case 928: return 7;
    case 3129: return 8;
    default: return -1;
    }
}

bool ownedByMainOrMdi(HWND owner) {
    if (!owner || owner == appMainWnd()) return true;
    return frmIsOwnChild(owner) != 0;
}

int showText(HWND owner, const std::string& text, UINT flags, int code) {
    if (g_inBox) return 0;
    // The text goes to the console as one word, never as script.
    if (ownedByMainOrMdi(owner) && (flags & MB_TYPEMASK) == 0 && dclGetConsoleInterp() &&
        dclFirstConsoleWnd())
        return dclConsolePutError(text.c_str());
    if (code == 0xFA01) return 0;
    if (code == 0xF203 || code == 0xF325 || code == 0xF326)
        return msgConfirmOnce(text.c_str(), flags, code);
    g_inBox = true;
    HWND focus = GetFocus();
    const int r = AfxMessageBox(text.c_str(), flags, UINT(code));
    if (focus && IsWindow(focus)) SetFocus(focus);
    g_inBox = false;
    return r;
}

} // namespace

CString msgComposeText(int code, const char* ins1, const char* ins2, UINT* flags) {
    if (isGuiCode(code)) {
        if (code == 0xFA00) ins1 = optGetMainSymbol();
        const MsgGuiRow* row = msgFindRow(uint32_t(code));
        if (!row) {
            *flags = MB_ICONINFORMATION;
            return expandCode(fallback(), code).c_str();
        }
        *flags = row->buttons | row->icon;
        const std::string t = expandCode(appIsJapaneseUi() ? row->ja : row->en, code);
        return placeInserts(t, ins1, ins2).c_str();
    }
    std::string t = kernelText(code);
    t = expandCode(t.empty() ? fallback() : t, code);
    const UINT icon = t[0] == 'A' ? MB_ICONSTOP : t[0] == 'W' ? MB_ICONINFORMATION
                                                              : MB_ICONEXCLAMATION;
    *flags = (*flags & ~MB_ICONMASK) | icon;
    return t.c_str();
}

int msgReportEx(HWND owner, int code, const char* ins1, const char* ins2, UINT flags) {
    if (code == -1) code = 0;
    if (code == 0 || code == kExcNoSource) return 0;
    if (!owner) owner = appMainWnd();
    const CString text = msgComposeText(code, ins1, ins2, &flags);
    const int r = showText(owner, text.str(), flags, code);
    if (!isGuiCode(code) && (flags & MB_TYPEMASK) == 0) return 0;
    return r;
}

int msgReport(int code, const char* ins1, const char* ins2, UINT flags) {
    return msgReportEx(HWND{}, code, ins1, ins2, flags);
}

int msgError(HWND owner, int code, UINT flags) {
    return msgReportEx(owner, code, nullptr, nullptr, flags);
}

void msgGetText(int code, CString& text) {
    text.Empty();
    std::string t;
    if (isGuiCode(code)) {
        const MsgGuiRow* row = msgFindRow(uint32_t(code));
        t = row ? (appIsJapaneseUi() ? row->ja : row->en) : fallback();
    } else {
        t = kernelText(code);
        if (t.empty()) t = fallback();
    }
    text = expandCode(t, code).c_str();
}

int msgCheckShown(int code, int quiet) {
    const int i = gateIndex(code);
    if (i < 0) return quiet == 1 ? 1 : 0;
    if (code == kDrvNoCpuAnswer && appIsOcdBoard()) return 0;
    const int was = g_shown[i];
    g_shown[i] = true;
    return was;
}

int msgWasShown(int code) {
    return msgCheckShown(code, 0);
}

void msgResetShownAll() {
    for (bool& f : g_shown)
        f = false;
}

void msgResetShown3129() {
    g_shown[8] = false;
}

int CMsgCode::ShowText2(const char* ins1, const char* ins2, int quiet) const {
    if (msgCheckShown(m_code, quiet)) return 0;
    if (m_owner) return msgReportEx(m_owner, m_code, ins1, ins2, MB_OK);
    return msgReport(m_code, ins1, ins2, MB_OK);
}
