// The Mask Option dialog (template 1062) and the "Mask Option" section.
#include "maskopt.h"
#include "res/tgtopt_ids.h"

#include "app/app.h"
#include "app/dlgbase.h"
#include "msg/msgreport.h"
#include "session/connect.h"

#include <mvxcore.h>
#include <prjtext.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Shows each terminal the kernel reports with its options, lets the user pick one option per
// terminal, and sends the picks to the kernel in a single call. The dialog edits its own copy in
// m_terms, and the kernel hears of a change when Set or OK passes that copy through Send to
// sendChoices. Saving a project asks the kernel for the current states, not the dialog, and
// loading one sends the stored pairs through the same sendChoices. Both project functions return 0
// without touching the file unless onEmulator holds.
enum : int { S_SECTION = 5250, S_TERM = 5251, S_OPTION = 5252 };
constexpr int kHelpMaskOpt = 57;
constexpr int kNameMax = 32;

struct Terminal {
    std::string name;
    std::vector<std::string> options;
    int selected = 0;
};

// The terminals as the kernel lists them, each with its options and the
// index of its current one (the first when the state names none).
std::vector<Terminal> loadTerminals() {
    std::vector<Terminal> out;
    for (int i = 0;; ++i) {
        char name[kNameMax + 1] = {}, term[kNameMax + 1] = {}, state[kNameMax + 1] = {};
        // No count is asked for: the list ends at the first index that gives an error or an empty
        // name.
        if (CfgMoGetTermName(i, name) != 0 || !name[0]) break;
        if (CfgMoGetStatus(i, term, state) != 0) break;
        Terminal t;
        t.name = name;
        for (int j = 0;; ++j) {
            char opt[kNameMax + 1] = {};
            if (CfgMoGetOptName(name, j, opt) != 0) break;
            // With options A, B, C and the state B, selected becomes 1. The loop runs on after a
            // match, so of two equal option texts the later one is taken.
            if (t.options.size() == size_t(j) && state == std::string(opt)) t.selected = j;
            t.options.emplace_back(opt);
        }
        out.push_back(std::move(t));
    }
    return out;
}

// One option a terminal, in terminal order; a terminal without options
// sends the empty name.
int sendChoices(const std::vector<std::string>& names, const std::vector<std::string>& options) {
    if (names.empty()) return 0;
    // These arrays borrow the strings' own buffers, so names and options must stay unchanged until
    // the call returns. Both lists need the same length, because options is indexed by the count
    // of names.
    std::vector<const char*> n, o;
    for (size_t i = 0; i < names.size(); ++i) {
        n.push_back(names[i].c_str());
        o.push_back(options[i].c_str());
    }
    return CfgMoSetMaskOpts(int32_t(n.size()), n.data(), o.data());
}

bool onEmulator() {
    appStartOptions o;
    appGetStartOptions(1, &o);
    return o.hwKind == 4 && !appIsOcdBoard();
}

std::string indexedKey(int id, int index) {
    // The index follows the resource text directly: a text of "X" and index 3 give "X3". Anything
    // beyond 63 characters is cut off.
    char key[64];
    std::snprintf(key, sizeof key, "%s%d", prjRes(id).c_str(), index);
    return key;
}

class CMaskOptDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_MASKOPT };
    explicit CMaskOptDlg(CWnd* parent) : CModalDlgBase(UINT(IDD), parent) {
        m_helpId = kHelpMaskOpt;
    }
    BOOL OnInitDialog() override;
    void OnOK() override;
    std::vector<Terminal> m_terms;
    // Index in m_terms of the terminal whose options the list box shows; OnOptChanged stores the
    // user's pick there.
    int m_current = 0;

  protected:
    void OnTermChanged();
    void OnOptChanged();
    void OnSet();
    void OnRestore();
    DECLARE_MESSAGE_MAP()

  private:
    void Load();
    void Show(int k);
    int Send();
};

BEGIN_MESSAGE_MAP(CMaskOptDlg, CModalDlgBase)
ON_CBN_SELCHANGE(IDC_MO_TERM, OnTermChanged)
ON_LBN_SELCHANGE(IDC_MO_OPT, OnOptChanged)
ON_BN_CLICKED(IDC_MO_SET, OnSet)
ON_BN_CLICKED(IDC_MO_RESTORE, OnRestore)
END_MESSAGE_MAP()

BOOL CMaskOptDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    Load();
    return TRUE;
}

// Serves both the opening and Restore. The lists are emptied first because Show and the loop below
// only append.
void CMaskOptDlg::Load() {
    ::SendDlgItemMessageA(m_hWnd, IDC_MO_TERM, CB_RESETCONTENT, 0, 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_MO_OPT, LB_RESETCONTENT, 0, 0);
    // A combo box position is later used as an index into m_terms, so the box must keep the order
    // of insertion and not sort.
    m_terms = loadTerminals();
    for (const Terminal& t : m_terms)
        ::SendDlgItemMessageA(m_hWnd, IDC_MO_TERM, CB_ADDSTRING, 0, LPARAM(t.name.c_str()));
    if (!m_terms.empty()) Show(0);
}

// Expects a valid k and an already empty option list. Setting a selection by message raises no
// change notification, so the handlers do not run from here.
void CMaskOptDlg::Show(int k) {
    m_current = k;
    const Terminal& t = m_terms[size_t(k)];
    for (const std::string& o : t.options)
        ::SendDlgItemMessageA(m_hWnd, IDC_MO_OPT, LB_ADDSTRING, 0, LPARAM(o.c_str()));
    ::SendDlgItemMessageA(m_hWnd, IDC_MO_TERM, CB_SETCURSEL, WPARAM(k), 0);
    if (!t.options.empty())
        ::SendDlgItemMessageA(m_hWnd, IDC_MO_OPT, LB_SETCURSEL, WPARAM(t.selected), 0);
}

void CMaskOptDlg::OnTermChanged() {
    const int k = int(::SendDlgItemMessageA(m_hWnd, IDC_MO_TERM, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives -1 when nothing is selected.
    if (k < 0 || size_t(k) >= m_terms.size()) return;
    ::SendDlgItemMessageA(m_hWnd, IDC_MO_OPT, LB_RESETCONTENT, 0, 0);
    Show(k);
}

void CMaskOptDlg::OnOptChanged() {
    if (size_t(m_current) >= m_terms.size()) return;
    const int j = int(::SendDlgItemMessageA(m_hWnd, IDC_MO_OPT, LB_GETCURSEL, 0, 0));
    if (j >= 0) m_terms[size_t(m_current)].selected = j;
}

int CMaskOptDlg::Send() {
    if (m_terms.empty()) return 0;
    // Takes over the row now selected in the list box, so the terminal on display is sent as the
    // user sees it.
    OnOptChanged();
    std::vector<std::string> names, options;
    for (const Terminal& t : m_terms) {
        names.push_back(t.name);
        // A terminal without options has selected 0 and size 0, so the test fails and an empty
        // string keeps the two lists in step.
        const bool has = size_t(t.selected) < t.options.size();
        options.push_back(has ? t.options[size_t(t.selected)] : std::string());
    }
    return sendChoices(names, options);
}

void CMaskOptDlg::OnSet() {
    if (int rc = Send()) msgReportEx(m_hWnd, rc, nullptr, nullptr, MB_OK);
}

void CMaskOptDlg::OnOK() {
    // On an error the dialog stays open with the picks intact, so the user can change them and try
    // again.
    if (int rc = Send()) {
        msgReportEx(m_hWnd, rc, nullptr, nullptr, MB_OK);
        return;
    }
    EndDialog(IDOK);
}

void CMaskOptDlg::OnRestore() {
    // Picks not yet sent are dropped; those already sent with Set remain, since the kernel is read
    // again and not written.
    Load();
}

} // namespace

int maskRunDialog(HWND parent) {
    CMaskOptDlg dlg(CWnd::FromHandle(parent));
    return int(dlg.DoModal());
}

int maskReadStates() {
    for (int i = 0;; ++i) {
        char name[kNameMax + 1] = {}, term[kNameMax + 1] = {}, state[kNameMax + 1] = {};
        if (CfgMoGetTermName(i, name) != 0 || !name[0]) return 0;
        // The texts read are thrown away and just the error counts. The end of the terminal list
        // is success, while a failing status is passed to the caller.
        if (int rc = CfgMoGetStatus(i, term, state)) return rc;
    }
}

int maskSaveProject(prjKeyCtx* ctx) {
    if (!onEmulator()) return 0;
    const std::string section = prjRes(S_SECTION);
    for (int i = 0;; ++i) {
        char name[kNameMax + 1] = {}, term[kNameMax + 1] = {}, state[kNameMax + 1] = {};
        if (CfgMoGetTermName(i, name) != 0 || !name[0] || CfgMoGetStatus(i, term, state) != 0)
            return 0;
        // Name and option share the index i, which is how maskLoadProject pairs them again.
        if (!WritePrivateProfileStringA(section.c_str(), indexedKey(S_TERM, i).c_str(), name,
                                        ctx->path) ||
            !WritePrivateProfileStringA(section.c_str(), indexedKey(S_OPTION, i).c_str(), state,
                                        ctx->path))
            return -1;
    }
}

int maskLoadProject(prjKeyCtx* ctx) {
    if (!onEmulator()) return 0;
    const std::string section = prjRes(S_SECTION);
    std::vector<std::string> names, options;
    for (int i = 0;; ++i) {
        char name[kNameMax + 1] = {}, option[kNameMax + 1] = {};
        GetPrivateProfileStringA(section.c_str(), indexedKey(S_TERM, i).c_str(), "", name,
                                 sizeof name, ctx->path);
        GetPrivateProfileStringA(section.c_str(), indexedKey(S_OPTION, i).c_str(), "", option,
                                 sizeof option, ctx->path);
        // A missing key reads as the empty default, so the first index lacking either text ends
        // the list. With pairs 0 and 1 complete and no key 2, two pairs are sent.
        if (!name[0] || !option[0]) break;
        names.emplace_back(name);
        options.emplace_back(option);
    }
    if (names.empty()) return 0;
    return sendChoices(names, options) ? -1 : 0;
}
