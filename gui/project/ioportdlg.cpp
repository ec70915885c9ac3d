// The Add I/O Port dialog (template 1045): the user ports as the SFR
// window lists them, edited in a working list that reaches the kernel on OK.
#include "ioport.h"
#include "res/ioport_ids.h"

#include "app/dlgbase.h"
#include "app/frame.h"
#include "app/help.h"
#include "app/mdiwnd.h"
#include "msg/msgreport.h"

#include <res/data_ids.h>
#include <sf_frame.h>
#include <sf_list.h>
#include <sf_view.h>

#include <mvxcore.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Edits the user I/O ports in a working list, m_nodes, and applies the changes when OK is pressed.
// Build copies the SFR window's rows into nodes and Fill shows their names; Add, Change and Delete
// alter the nodes' states and keep the list box in step by name. The fields pass through Check
// before they become a port. OnOK first replays the states on the kernel, then on the window's
// rows, and finally refreshes and sorts the open SFR view. Cancel leaves both untouched, and
// Restore builds the list again from the rows.
constexpr int kHelpAddIoPort = 75;
constexpr int kNameMax = 15;
constexpr int kAddrMax = 512;
enum : int {
    E_NO_MEMORY = 0xF000, E_BAD_EXPR = 0xA001, E_BAD_NAME = 0xF900, E_MAPPING = 0xF901,
    E_BAD_SIZE = 0xF902, E_BAD_ACCESS = 0xF903, E_SAME_NAME = 0xF904, E_REPLACE = 0xF905,
};
// Node states: bit 0 changed, 0x10 to be removed, 0x20 to be added.
enum : uint8_t { ST_SAME = 0, ST_ADD = 0x21, ST_REPLACE = 0x31, ST_REMOVE = 0x11 };

// One port of the working list. A deleted port stays here as ST_REMOVE, without a list box entry,
// because OnOK needs its name; Find returns such nodes too, so callers must look at the state.
struct Node {
    ioPort port;
    uint8_t state = ST_SAME;
};

std::string trimmed(const char* text) {
    std::string s = text;
    const size_t a = s.find_first_not_of(" \t");
    // Text of blanks alone becomes empty, which Check refuses for both the name and the address.
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

class CAddIoPortDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_ADDIOPORT };
    CAddIoPortDlg(CWnd* parent, const char* name)
        : CModalDlgBase(UINT(IDD), parent), m_initial(name ? name : "") {
        m_helpId = kHelpAddIoPort;
    }
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { EndDialog(-1); }

  protected:
    void OnAddrChange();
    void OnReadOnly() { Interlock(); }
    void OnWriteOnly() { Interlock(); }
    void OnSelect();
    void OnAdd();
    void OnChange();
    void OnDelete();
    void OnRestore();
    void OnHelp() { helpShowError(m_hWnd, kHelpAddIoPort, 0); }
    DECLARE_MESSAGE_MAP()

  private:
    bool Build();
    void Fill();
    // The fields as a node with state 0x21; else the message's code (focus
    // on its control).
    int Check(ioPort* port);
    Node* Find(const std::string& name);
    int EntryOf(const std::string& name) const;
    std::string EntryText(int i) const;
    void Extent();
    void Fail(int id, int code);
    void Interlock();
    bool Checked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }
    bool Enabled(int id) const { return ::IsWindowEnabled(::GetDlgItem(m_hWnd, id)) != 0; }
    void Enable(int id, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on); }
    // Sets a button; the overload with a port pointer validates the fields instead.
    void Check(int id, bool on) { ::CheckDlgButton(m_hWnd, id, on ? BST_CHECKED : BST_UNCHECKED); }
    void DefaultButton(int id) { SendMessageA(m_hWnd, DM_SETDEFID, WPARAM(id), 0); }

    std::string m_initial;
    // In the order of the rows, with added and changed ports at the end; OnOK applies them in this
    // order.
    std::vector<Node> m_nodes;
};

BEGIN_MESSAGE_MAP(CAddIoPortDlg, CModalDlgBase)
ON_EN_CHANGE(IDC_IOP_ADDR, OnAddrChange)
ON_BN_CLICKED(IDC_IOP_READONLY, OnReadOnly)
ON_BN_CLICKED(IDC_IOP_WRITEONLY, OnWriteOnly)
ON_LBN_SELCHANGE(IDC_IOP_LIST, OnSelect)
ON_BN_CLICKED(IDC_IOP_ADD, OnAdd)
ON_BN_CLICKED(IDC_IOP_CHANGE, OnChange)
ON_BN_CLICKED(IDC_IOP_DELETE, OnDelete)
ON_BN_CLICKED(IDC_IOP_RESTORE, OnRestore)
ON_BN_CLICKED(IDC_IOP_HELP, OnHelp)
END_MESSAGE_MAP()

bool CAddIoPortDlg::Build() {
    // Drops pending edits as well, which is what Restore relies on.
    m_nodes.clear();
    if (!sfRowsExist() && !sfBuildRows(1)) return false;
    sfRow* cur = nullptr;
    // cur starts as null and carries the position; the walk ends at the first answer other than 2.
    while (sfUserPortsToList(&cur) == 2) {
        Node n;
        n.port = {cur->name, cur->perm, cur->widthCode, cur->rwFlags,
                  uint8_t(cur->source == SF_SRC_MEMPORT ? 2 : 1), cur->address};
        m_nodes.push_back(n);
    }
    return true;
}

void CAddIoPortDlg::Fill() {
    SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_RESETCONTENT, 0, 0);
    for (const Node& n : m_nodes)
        SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_ADDSTRING, 0, LPARAM(n.port.name.c_str()));
    Extent();
}

BOOL CAddIoPortDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    if (!Build()) {
        msgReportEx(m_hWnd, E_NO_MEMORY, nullptr, nullptr, MB_OK);
        EndDialog(-1);
        return TRUE;
    }
    Check(IDC_IOP_BYTE, true);
    Enable(IDC_IOP_ADD, false);
    Enable(IDC_IOP_CHANGE, false);
    Enable(IDC_IOP_DELETE, false);
    Fill();
    SendDlgItemMessageA(m_hWnd, IDC_IOP_NAME, EM_LIMITTEXT, kNameMax, 0);
    SendDlgItemMessageA(m_hWnd, IDC_IOP_ADDR, EM_LIMITTEXT, kAddrMax, 0);
    // Without a name from the caller the last port's name is offered.
    std::string name = m_initial;
    if (name.empty() && !m_nodes.empty()) name = m_nodes.back().port.name;
    SetDlgItemTextA(m_hWnd, IDC_IOP_NAME, name.c_str());
    SendDlgItemMessageA(m_hWnd, IDC_IOP_NAME, EM_SETSEL, 0, -1);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_IOP_NAME));
    // FALSE tells Windows that the focus was set here; TRUE would move it to the first control.
    return FALSE;
}

// The widest name in the box's font, plus 10 pixels.
void CAddIoPortDlg::Extent() {
    const HWND box = ::GetDlgItem(m_hWnd, IDC_IOP_LIST);
    const HDC dc = ::GetDC(box);
    // A fresh device context has the system font, so the box's own is selected for measuring and
    // the old one put back before release.
    const HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(uint32_t(::SendMessageA(box, WM_GETFONT, 0, 0))));
    int widest = 0;
    const int n = int(::SendMessageA(box, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        const std::string t = EntryText(i);
        SIZE sz{};
        ::GetTextExtentPoint32A(dc, t.c_str(), int(t.size()), &sz);
        if (sz.cx > widest) widest = sz.cx;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(box, dc);
    ::SendMessageA(box, LB_SETHORIZONTALEXTENT, WPARAM(widest + 10), 0);
}

std::string CAddIoPortDlg::EntryText(int i) const {
    char t[kAddrMax + 1] = {};
    if (SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_GETTEXT, WPARAM(i), LPARAM(t)) == LB_ERR)
        return {};
    return t;
}

// Compares whole names with case. The list box's order need not match m_nodes, so entries and
// nodes are matched by name, not index.
int CAddIoPortDlg::EntryOf(const std::string& name) const {
    const int n = int(SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        if (EntryText(i) == name) return i;
    return -1;
}

Node* CAddIoPortDlg::Find(const std::string& name) {
    for (Node& n : m_nodes)
        if (n.port.name == name) return &n;
    return nullptr;
}

// The two boxes exclude each other, and with neither checked the port is read-write. Read
// protection makes no sense for a write-only port, so it is disabled there. Check later reads
// these enabled states as the access.
void CAddIoPortDlg::Interlock() {
    const bool ro = Checked(IDC_IOP_READONLY), wo = Checked(IDC_IOP_WRITEONLY);
    Enable(IDC_IOP_WRITEONLY, !ro);
    Enable(IDC_IOP_READONLY, !wo);
    Enable(IDC_IOP_PROTECT, !wo);
}

void CAddIoPortDlg::OnAddrChange() {
    // Only tests whether there is any text, so a short buffer that cuts the address off is enough.
    char t[8] = {};
    GetDlgItemTextA(m_hWnd, IDC_IOP_ADDR, t, sizeof t);
    Enable(IDC_IOP_ADD, t[0] != 0);
    if (t[0]) DefaultButton(IDC_IOP_ADD);
}

void CAddIoPortDlg::OnSelect() {
    const int sel = int(SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_GETCURSEL, 0, 0));
    if (sel < 0) return;
    // The name is the key from the list box to the node.
    const Node* n = Find(EntryText(sel));
    if (!n) return;
    const ioPort& p = n->port;
    SetDlgItemTextA(m_hWnd, IDC_IOP_NAME, p.name.c_str());
    char a[24];
    // The leading 0 keeps an address such as ff20 starting with a digit, like the lines of the
    // section.
    std::snprintf(a, sizeof a, "0%lx", static_cast<unsigned long>(p.address));
    SetDlgItemTextA(m_hWnd, IDC_IOP_ADDR, a);
    Check(IDC_IOP_BYTE, p.size == 4);
    Check(IDC_IOP_WORD, p.size == 8);
    // Undoes the shift by width: size 4 gives 0, 8 gives 2 and 16 gives 4. A word port with access
    // 0xC0 becomes 0x30, read and write.
    const int shift = 2 * (p.size / 8);
    const bool r = (p.access >> shift) & 0x10, w = (p.access >> shift) & 0x20;
    Check(IDC_IOP_READONLY, r && !w);
    Check(IDC_IOP_WRITEONLY, w && !r);
    // The enabled states must show the port's access, because Check builds the access from them: a
    // read-only port leaves the write-only box disabled.
    Enable(IDC_IOP_READONLY, r);
    Enable(IDC_IOP_WRITEONLY, w);
    Enable(IDC_IOP_PROTECT, r);
    Check(IDC_IOP_PROTECT, (p.flags & 4) != 0);
    Enable(IDC_IOP_CHANGE, true);
    Enable(IDC_IOP_DELETE, true);
}

void CAddIoPortDlg::Fail(int id, int code) {
    msgReportEx(m_hWnd, code, nullptr, nullptr, MB_OK);
    const HWND h = ::GetDlgItem(m_hWnd, id);
    ::SetFocus(h);
    ::SendMessageA(h, EM_SETSEL, 0, -1);
}

int CAddIoPortDlg::Check(ioPort* out) {
    char text[kAddrMax + 1] = {};
    GetDlgItemTextA(m_hWnd, IDC_IOP_NAME, text, sizeof text);
    ioPort p;
    p.name = trimmed(text);
    // Fail shows the message and sets the focus; the comma then yields -1, so callers need only
    // test for nonzero.
    if (p.name.empty() || p.name.size() > size_t(kNameMax)) return Fail(IDC_IOP_NAME, E_BAD_NAME), -1;
    GetDlgItemTextA(m_hWnd, IDC_IOP_ADDR, text, sizeof text);
    const std::string addr = trimmed(text);
    if (addr.empty()) return Fail(IDC_IOP_ADDR, E_BAD_EXPR), -1;
    // Stores the evaluated address in the port, or passes the kernel's own error code on to the
    // message.
    if (ErrCode rc = CmnChgAdr(addr.c_str(), &p.address)) return Fail(IDC_IOP_ADDR, int(rc)), -1;
    p.size = Checked(IDC_IOP_WORD) ? 8 : 4;
    // A check mark left in the disabled protect box does not count.
    p.flags = uint8_t(1 | (Enabled(IDC_IOP_PROTECT) && Checked(IDC_IOP_PROTECT) ? 4 : 0));
    // Checking read-only disables write-only, so just 0x10 remains; with neither checked both are
    // enabled and give 0x30.
    uint16_t bits = uint16_t((Enabled(IDC_IOP_READONLY) ? 0x10 : 0) | (Enabled(IDC_IOP_WRITEONLY) ? 0x20 : 0));
    // A byte port keeps the bits as they are; a read-only word port gets 0x10 << 2 = 0x40.
    p.access = uint16_t(bits << (2 * (p.size / 8)));
    uint32_t address = 0;
    uint16_t attribute = 0;
    if (sfCheckPortAddress(addr.c_str(), p.size, &address, &attribute) != 0)
        return Fail(IDC_IOP_ADDR, E_MAPPING), -1;
    // The check's kinds: 1024 the SFR area, 16 target memory.
    p.area = attribute == 1024 ? 1 : 2;
    // Ports in target memory can only be bytes here.
    if (p.area == 2 && p.size == 8) return Fail(IDC_IOP_ADDR, E_BAD_EXPR), -1;
    // A name that belongs to one of the device's own rows cannot be taken by a user port.
    if (sfGetRowKind(p.name.c_str()) == SF_SRC_DEVICE) return Fail(IDC_IOP_NAME, E_SAME_NAME), -1;
    // Collects the sizes and accesses of every kernel entry at this address, as several may share
    // it. With none found both stay 0 and the two tests below are passed over.
    uint32_t sizes = 0, accesses = 0;
    const int count = int(SfrGetNum(28, 1023, 95));
    for (int i = 1; i <= count; ++i) {
        SfrPsfrInfo info{};
        if (SfrNumToStrucPlusPsfr(28, 1023, 95, uint16_t(i), &info, 4) != 0) continue;
        if (info.addr != p.address) continue;
        sizes |= info.size;
        accesses |= info.access;
    }
    if (sizes && !(sizes & p.size))
        return Fail(Checked(IDC_IOP_WORD) ? IDC_IOP_WORD : IDC_IOP_BYTE, E_BAD_SIZE), -1;
    // Every requested bit must be among those found: asking for 0x30 where only 0x10 exists is
    // refused.
    if (accesses && (accesses & p.access) != p.access) {
        // The focus goes to the first box that is enabled and checked, or to read-only when there
        // is none.
        int id = IDC_IOP_READONLY;
        for (int c : {IDC_IOP_READONLY, IDC_IOP_WRITEONLY, IDC_IOP_PROTECT})
            if (Enabled(c) && Checked(c)) {
                id = c;
                break;
            }
        return Fail(id, E_BAD_ACCESS), -1;
    }
    *out = p;
    return 0;
}

void CAddIoPortDlg::OnAdd() {
    ioPort p;
    if (Check(&p) != 0) return;
    uint8_t state = ST_ADD;
    int place = -1;
    if (Node* old = Find(p.name)) {
        // A port already deleted in this dialog is taken up again without asking. It has no list
        // entry, so place stays -1 and its name is appended.
        if (old->state != ST_REMOVE) {
            if (msgReportEx(m_hWnd, E_REPLACE, p.name.c_str(), nullptr, MB_OKCANCEL) == IDCANCEL)
                return;
            place = EntryOf(p.name);
        }
        // Makes OnOK remove the old definition before it adds the new one under the same name.
        state = ST_REPLACE;
        old->port = p;
        old->state = state;
    } else {
        m_nodes.push_back(Node{p, state});
    }
    if (place >= 0) {
        SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_DELETESTRING, WPARAM(place), 0);
        SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_INSERTSTRING, WPARAM(place), LPARAM(p.name.c_str()));
    } else if (EntryOf(p.name) < 0) {
        SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_ADDSTRING, 0, LPARAM(p.name.c_str()));
    }
    Extent();
    DefaultButton(IDOK);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_IOP_NAME));
    SendDlgItemMessageA(m_hWnd, IDC_IOP_NAME, EM_SETSEL, 0, -1);
}

void CAddIoPortDlg::OnChange() {
    ioPort p;
    if (Check(&p) != 0) return;
    const int sel = int(SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_GETCURSEL, 0, 0));
    if (sel < 0) return;
    const std::string selected = EntryText(sel);
    // Also met when the name was left unchanged: the selected port is then its own match, and the
    // question covers the overwrite.
    if (Node* same = Find(p.name); same && same->state != ST_REMOVE) {
        if (msgReportEx(m_hWnd, E_REPLACE, p.name.c_str(), nullptr, MB_OKCANCEL) == IDCANCEL)
            return;
        same->state = ST_REMOVE;
        const int at = EntryOf(p.name);
        if (at >= 0) SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_DELETESTRING, WPARAM(at), 0);
    }
    // A rename leaves the old name behind as a removal; without it both ports would exist after
    // OK.
    if (selected != p.name)
        if (Node* old = Find(selected)) old->state = ST_REMOVE;
    // The changed port goes to the end of the working list.
    Node moved{p, ST_REPLACE};
    if (Node* same = Find(p.name)) {
        moved.state = ST_REPLACE;
        *same = moved;
        // Moves the node to the end and closes the gap: A, B, C with A changed becomes B, C, A.
        // The pointer then no longer refers to the changed port.
        std::rotate(same, same + 1, m_nodes.data() + m_nodes.size());
    } else {
        m_nodes.push_back(moved);
    }
    // After a rename the new name takes the old entry's place. With the name unchanged its entry
    // was deleted above, so nothing is found and it is appended, like its node.
    const int at = EntryOf(selected);
    if (at >= 0) {
        SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_DELETESTRING, WPARAM(at), 0);
        SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_INSERTSTRING, WPARAM(at), LPARAM(p.name.c_str()));
    } else {
        SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_ADDSTRING, 0, LPARAM(p.name.c_str()));
    }
    Extent();
    DefaultButton(IDOK);
}

void CAddIoPortDlg::OnDelete() {
    const int sel = int(SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_GETCURSEL, 0, 0));
    if (sel < 0) return;
    // The node is only marked, since OnOK must still tell the kernel and the window about it.
    if (Node* n = Find(EntryText(sel))) n->state = ST_REMOVE;
    SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_DELETESTRING, WPARAM(sel), 0);
    const int left = int(SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_GETCOUNT, 0, 0));
    if (left > 0) {
        // Selects the entry before the deleted one: 2 leads to 1, and 0 stays 0. LB_SETCURSEL
        // sends no selection message, so the fields keep their contents.
        SendDlgItemMessageA(m_hWnd, IDC_IOP_LIST, LB_SETCURSEL, WPARAM(sel > 0 ? sel - 1 : 0), 0);
    } else {
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_IOP_NAME));
        // The focus has already left this button; disabling it while focused would leave the
        // keyboard without a target.
        Enable(IDC_IOP_DELETE, false);
        Enable(IDC_IOP_CHANGE, false);
    }
    Extent();
    DefaultButton(IDOK);
}

void CAddIoPortDlg::OnRestore() {
    if (!Build()) {
        m_nodes.clear();
        EndDialog(-1);
        return;
    }
    Fill();
}

void CAddIoPortDlg::OnOK() {
    // Kernel first, window second: by the time the window hears of a port, the kernel has been
    // given all the changes. Unchanged nodes are skipped in both passes.
    for (const Node& n : m_nodes) {
        if (!(n.state & 1)) continue;
        const ioPort& p = n.port;
        // Removal precedes addition, so a replaced port, which has both bits, does not meet its
        // own old definition.
        if (n.state & 0x10) SfrDelUDefName(p.name.c_str());
        if (n.state & 0x20)
            SfrAddUDefName(p.name.c_str(), p.area, 0, p.flags, 0, p.size, p.address, p.access,
                           0xFFFF, 0);
    }
    for (const Node& n : m_nodes) {
        if (!(n.state & 1)) continue;
        if (n.state & 0x10) sfPortChanged(n.port.name.c_str(), SF_PORT_DELETED);
        if (n.state & 0x20) sfPortChanged(n.port.name.c_str(), SF_PORT_ADDED);
    }
    if (CMvFrmCore* core = frmCore())
        if (CMdiWndBase* sfr = core->FindWndOfKind(MDI_KIND_SFR)) {
            const uint16_t* s = sfSettings();
            // Sends the command of the order in force, address before name, so that added ports
            // are sorted in after the refresh.
            const UINT cmd = (s[SFS_SORTADDR] & SFS_ON)   ? ID_SF_SORTADDR
                             : (s[SFS_SORTNAME] & SFS_ON) ? ID_SF_SORTNAME
                                                          : ID_SF_UNSORT;
            if (auto* w = dynamic_cast<CSfWnd*>(sfr))
                if (CSfView* v = w->View()) {
                    ::SendMessageA(v->m_hWnd, WM_FR_REFRESH, 0, 0);
                    ::SendMessageA(v->m_hWnd, WM_COMMAND, cmd, 0);
                }
        }
    m_nodes.clear();
    EndDialog(-1);
}

} // namespace

int ioRunAddPortDlg(HWND owner, const char* name) {
    // An empty name is passed as null, and the dialog then offers the last port's name.
    CAddIoPortDlg dlg(CWnd::FromHandle(owner), name && *name ? name : nullptr);
    dlg.DoModal();
    return -1;
}
