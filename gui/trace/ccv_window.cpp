// The Code Coverage window.
#include "ccv_window.h"

#include "cov_dialogs.h"
#include "cov_window.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "res/shell_ids.h"
#include "util/nodelist.h"
#include "util/utl.h"

#include <frame_view.h>
#include <view_menu.h>

#include <exdrv.h>
#include <fdlg_dialogs.h>
#include <fdlg_model.h>
#include <mvxcore.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <strings.h>

namespace {

// S_CODECOV identifies the window's placement in the project, E_WRITE is the error reported when
// text can't be written, and COV_RUNNING is the CovRead answer shown as "****".
enum : int { S_CODECOV = 4476, E_WRITE = 61696, COV_RUNNING = 768 };

// The one open window; set by ccvOpenWindow() only after creation succeeded and cleared by
// OnDestroy().
CCodeCovWnd* g_wnd = nullptr;

// Indexed by page: functions, sections, interrupts. The last letter picks the comparison in
// ccvSort(): 't' text, 'n' whole number, 'r' percentage. On every page Address, Size, Fetch and
// Coverage are the last four columns in this order, which rowOf() and ccvRecompute() rely on.
const std::vector<ccvColumn> kCols[CCV_PAGES] = {
    {{"Name", 150, 't'}, {"File", 150, 't'}, {"Address", 70, 'n'}, {"Size", 60, 'n'},
     {"Fetch", 60, 'n'}, {"Coverage(%)", 80, 'r'}},
    {{"Name", 150, 't'}, {"Type", 60, 't'}, {"Address", 70, 'n'}, {"Size", 60, 'n'},
     {"Fetch", 60, 'n'}, {"Coverage(%)", 80, 'r'}},
    {{"Name", 100, 't'}, {"Type", 100, 't'}, {"Status", 60, 't'}, {"Address", 70, 'n'},
     {"Size", 60, 'n'}, {"Fetch", 60, 'n'}, {"Coverage(%)", 80, 'r'}},
};

std::string hexText(uint32_t v) {
    char t[16];
    // Gives "0x1a0" for 0x1a0 but plain "0" for zero; number() reads both back.
    std::snprintf(t, sizeof t, "%#x", unsigned(v));
    return t;
}

std::string decText(uint32_t v) {
    return std::to_string(v);
}

uint32_t number(const std::string& s) {
    // Base 0 takes the hex addresses and the decimal sizes alike. Text that isn't a number gives
    // 0.
    return uint32_t(std::strtoul(s.c_str(), nullptr, 0));
}

// The page's leading cells come in as head; address, size, fetch and coverage are added behind
// them. The cells are the only store of these values: recomputing, sorting and jumping parse them
// again.
ccvRow rowOf(int page, std::vector<std::string> head, uint32_t address, uint32_t size) {
    ccvRow r = std::move(head);
    r.push_back(hexText(address));
    r.push_back(decText(size));
    std::string fetch, cov;
    ccvCoverage(address, size, &fetch, &cov);
    r.push_back(fetch);
    r.push_back(cov);
    (void)page;
    return r;
}

const char* vectorType(uint8_t t) {
    switch (t) {
    case 0: return "nonmaskable";
    case 1: return "maskable";
    case 2: return "software";
    case 128: return "security id";
    case 129: return "flash mask option";
    default: return "unknown";
    }
}

// The vectors of one table from row FIRST: the size reaches the next entry
// with another address, 2 for the last address group.
void addVectors(std::vector<ccvRow>& rows, uint16_t kind, size_t first) {
    uint16_t count = 0;
    void* data = nullptr;
    if (DevGetDevData(kind, &count, &data) || !data) return;
    const auto* b = static_cast<const uint8_t*>(data);
    // An entry is 24 bytes: the name in the first 16, the address at 16 and 17 with the low byte
    // first, the type at 18. Bytes 0x34 0x12 give 0x1234.
    auto addr = [b](size_t i) { return uint32_t(b[24 * i + 16] | b[24 * i + 17] << 8); };
    for (size_t i = first; i < count; ++i) {
        const uint8_t* e = b + 24 * i;
        uint32_t size = 2;
        // Entries that share an address get the same size: addresses 4, 4, 8 give sizes 4, 4 and
        // 2.
        for (size_t j = i + 1; j < count; ++j)
            if (addr(j) != addr(i)) {
                // A lower next address keeps the size of 2; subtracting would wrap to a huge
                // unsigned number.
                if (addr(j) > addr(i)) size = addr(j) - addr(i);
                break;
            }
        // A name that fills all 16 bytes has no terminator, hence the bounded length.
        const std::string name(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), 16));
        rows.push_back(rowOf(CCV_PAGE_INT, {name, vectorType(e[18]), "----"}, addr(i), size));
    }
}

} // namespace

const std::vector<ccvColumn>& ccvColumns(int page) {
    return kCols[std::clamp(page, 0, CCV_PAGES - 1)];
}

int ccvAddrColumn(int page) {
    // The interrupt page has a Status column before the address, so everything from there on sits
    // one further right.
    return page == CCV_PAGE_INT ? 3 : 2;
}

uint32_t ccvProgramOf(const char* name) {
    if (!name || !name[0]) return 0;
    // Numbers run from 1 without gaps as far as this search is concerned: the first one without a
    // name ends it. 0 therefore serves as "no such program", and the row functions give an empty
    // list for it.
    for (uint32_t p = 1; p <= 20; ++p) {
        char n[SYM_NAME_MAX + 1] = "";
        if (FioPno2Pname(p, n) || !n[0]) return 0;
        if (strcasecmp(n, name) == 0) return p;
    }
    return 0;
}

std::vector<std::string> ccvModuleNames() {
    std::vector<std::string> out;
    for (uint32_t p = 1; p <= 20; ++p) {
        char n[SYM_NAME_MAX + 1] = "";
        // Ends at the same point as ccvProgramOf(), so every name listed here can be turned back
        // into a number.
        if (FioPno2Pname(p, n) || !n[0]) break;
        out.push_back(n);
    }
    return out;
}

void ccvCoverage(uint32_t address, uint32_t size, std::string* fetch, std::string* coverage) {
    // Without this exit the end address below would come out before the start, and the percentage
    // would divide by zero.
    if (size == 0) {
        *fetch = "0";
        *coverage = "----";
        return;
    }
    ExCovReq r{};
    r.saddr = address;
    // The end is inclusive: address 0x100 with size 0x20 reads up to 0x11F.
    r.eaddr = address + size - 1;
    const uint32_t rc = CovRead(2, 0, &r);
    // A failed read counts as nothing fetched. Only the running case then gets the "****" mark;
    // other errors show as 0.0.
    const uint32_t fetched = rc ? 0 : r.exe_cnt;
    *fetch = decText(fetched);
    if (rc == COV_RUNNING) {
        *coverage = "****";
        return;
    }
    char t[16];
    // 24 bytes fetched out of 32 give "75.0".
    std::snprintf(t, sizeof t, "%3.1f", double(fetched) / double(size) * 100.0);
    *coverage = t;
}

std::vector<ccvRow> ccvFunctionRows(uint32_t program) {
    std::vector<ccvRow> rows;
    if (!program) return rows;
    // Index 0 with null pointers asks for the number of functions, taken from the low 16 bits; the
    // entries themselves are numbered from 1.
    const uint32_t n = SymGetFunclist(program, 0, nullptr, nullptr, nullptr, nullptr, nullptr) &
                       0xFFFF;
    std::vector<char> name(SYM_NAME_MAX + 1), file(SYM_NAME_MAX + 1);
    for (uint32_t i = 1; i <= n; ++i) {
        uint32_t addr = 0, size = 0, kind = 0;
        name[0] = file[0] = 0;
        // For a single entry, nonzero low 16 bits mean it couldn't be read. Such entries, and
        // those of kind 0, are left out without ending the list.
        if ((SymGetFunclist(program, i, name.data(), file.data(), &addr, &size, &kind) & 0xFFFF) ||
            kind == 0)
            continue;
        rows.push_back(rowOf(CCV_PAGE_FUNC, {name.data(), file.data()}, addr, size));
    }
    return rows;
}

std::vector<ccvRow> ccvSectionRows(uint32_t program) {
    std::vector<ccvRow> rows;
    const FioProgEntry* e = nullptr;
    if (!program || FioGetPmap(program, &e) || !e || !e->sections) return rows;
    for (uint16_t i = 0; i < e->sectionCount; ++i) {
        const FioSection& s = e->sections[i];
        // Only the top three flag bits decide: 0x25 is code, 0x45 is data. A section without a
        // name gets an empty cell.
        rows.push_back(rowOf(CCV_PAGE_SECT,
                             {s.name ? s.name : "", (s.flags & 0xE0) == 0x20 ? "code" : "data"},
                             s.addr, s.size));
    }
    return rows;
}

std::vector<ccvRow> ccvInterruptRows() {
    std::vector<ccvRow> rows;
    addVectors(rows, 24, 0);
    // The second table continues where the first one ended: if the first gave 30 rows, entries
    // 0-29 of this one are skipped. If the first couldn't be read, the whole second table is
    // listed.
    addVectors(rows, 23, rows.size());
    return rows;
}

void ccvRecompute(std::vector<ccvRow>& rows, int page) {
    const size_t a = size_t(ccvAddrColumn(page));
    for (ccvRow& r : rows) {
        // A row must reach from the address to the coverage cell, or the four accesses below would
        // run past its end.
        if (r.size() < a + 4) continue;
        // Address and size are read from the row's own text and only fetch and coverage are
        // replaced, so the order of the rows, sorted or not, stays as it is.
        ccvCoverage(number(r[a]), number(r[a + 1]), &r[a + 2], &r[a + 3]);
    }
}

std::string ccvTotal(const std::vector<ccvRow>& rows) {
    uint64_t size = 0, fetch = 0;
    for (const ccvRow& r : rows) {
        // Columns 3 and 4 are Size and Fetch on the function and section pages only; on the
        // interrupt page they are shifted, so its rows don't belong here.
        if (r.size() < 6) continue;
        size += number(r[3]);
        fetch += number(r[4]);
    }
    if (!size) return {};
    char t[16];
    // Weighted by size, not an average of the percentages: 10 of 10 bytes and 0 of 90 give 10.0,
    // not 50.0. Without any size the total is empty text.
    std::snprintf(t, sizeof t, "%3.1f", double(fetch) / double(size) * 100.0);
    return t;
}

void ccvSort(std::vector<ccvRow>& rows, int page, int column, int direction) {
    const auto& cols = ccvColumns(page);
    if (column < 0 || size_t(column) >= cols.size()) return;
    const char type = cols[size_t(column)].type;
    const bool up = direction == CCV_SORT_UP;
    auto cell = [column](const ccvRow& r) -> const std::string& {
        static const std::string empty;
        return size_t(column) < r.size() ? r[size_t(column)] : empty;
    };
    auto real = [up](const std::string& s) {
        // "----" and "****" have no value, so they count as 100 going up and as -1 going down,
        // which places them towards the end in both directions.
        if (!s.empty() && (s[0] == '-' || s[0] == '*')) return up ? 100.0 : -1.0;
        return std::strtod(s.c_str(), nullptr);
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const ccvRow& x, const ccvRow& y) {
        // The direction is applied by swapping the operands, not by negating the result: equal
        // cells must compare false both ways for the sort to be valid, and the stable sort then
        // keeps their order.
        const std::string &a = cell(up ? x : y), &b = cell(up ? y : x);
        if (type == 'n') return number(a) < number(b);
        if (type == 'r') return real(a) < real(b);
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
}

int ccvWriteRows(FILE* f, int page, const std::vector<ccvRow>& rows, int first, int count) {
    std::string head;
    for (const ccvColumn& c : ccvColumns(page))
        head += (head.empty() ? "" : ", ") + std::string(c.title);
    if (std::fprintf(f, "%s\n", head.c_str()) < 0) return E_WRITE;
    // A negative count means all rows from first on. With 25 rows, first 10 and count 20 the last
    // one written is 24.
    const int end = count < 0 ? int(rows.size()) : std::min<int>(int(rows.size()), first + count);
    for (int i = std::max(first, 0); i < end; ++i) {
        std::string line;
        for (size_t c = 0; c < rows[size_t(i)].size(); ++c) {
            // A line ends at its first empty cell, even when later cells have text.
            if (rows[size_t(i)][c].empty()) break;
            line += (c ? ", " : "") + rows[size_t(i)][c];
        }
        if (std::fprintf(f, "%s\n", line.c_str()) < 0) return E_WRITE;
    }
    // Catches a stream error that the single fprintf results didn't show.
    return std::ferror(f) ? E_WRITE : 0;
}

// ---- The frame ----

BEGIN_MESSAGE_MAP(CCodeCovWnd, CMdiWndBase)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
ON_MESSAGE(WM_FR_SAVEPLACEMENT, OnSavePlacementMsg)
ON_MESSAGE(WM_FR_SYMLOADED, OnForwardToView<WM_FR_SYMLOADED>)
ON_MESSAGE(WM_FR_COVUPDATE, OnForwardToView<WM_FR_COVUPDATE>)
ON_MESSAGE(WM_FR_COVCLEARED, OnForwardToView<WM_FR_COVCLEARED>)
END_MESSAGE_MAP()

CCodeCovView* CCodeCovWnd::View() const {
    // Null while there is no view or it is of another class; callers test for that.
    return dynamic_cast<CCodeCovView*>(GetViewObject());
}

int CCodeCovWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    showViewOrClose(*this, new CCodeCovView);
    return 0;
}

void CCodeCovWnd::OnSize(UINT type, int cx, int cy) {
    CMdiWndBase::OnSize(type, cx, cy);
    guiSaveDlgPlacement(m_hWnd, CCV_PLACEMENT);
}

void CCodeCovWnd::OnClose() {
    // Saved before the base class closes the window, while there is still a position to read.
    guiSaveDlgPlacement(m_hWnd, CCV_PLACEMENT);
    CMdiWndBase::OnClose();
}

void CCodeCovWnd::OnDestroy() {
    CMdiWndBase::OnDestroy();
    // Compared first, so that a frame which never became the current one can't clear another's
    // entry.
    if (g_wnd == this) g_wnd = nullptr;
}

LRESULT CCodeCovWnd::OnSavePlacementMsg(WPARAM wp, LPARAM lp) {
    guiSaveDlgPlacement(m_hWnd, CCV_PLACEMENT);
    return OnSavePlacement(wp, lp);
}

LRESULT CCodeCovWnd::OnMdiActivateMsg(WPARAM wp, LPARAM lp) {
    const LRESULT r = Default();
    guiActivateMdiWnd(m_hWnd, m_viewHwnd, HWND(uint32_t(wp)));
    // The message carries the window losing activation in wp and the one gaining it in lp. Only
    // when this frame gains it does the focus go to the shown page's list; the page is -1 before
    // the first is shown and after closing.
    if (HWND(uint32_t(lp)) == m_hWnd)
        if (CCodeCovView* v = View(); v && v->CurrentPage() >= 0)
            if (HWND l = v->List(v->CurrentPage())) ::SetFocus(l);
    return r;
}

// ---- The pages ----

BEGIN_MESSAGE_MAP(CCodeCovPage, CDialog)
ON_NOTIFY(LVN_COLUMNCLICK, IDC_CCV_LIST_FUNC, OnColumnClick)
ON_NOTIFY(LVN_COLUMNCLICK, IDC_CCV_LIST_SECT, OnColumnClick)
ON_NOTIFY(LVN_COLUMNCLICK, IDC_CCV_LIST_INT, OnColumnClick)
ON_NOTIFY(NM_DBLCLK, IDC_CCV_LIST_FUNC, OnDblClk)
ON_NOTIFY(NM_DBLCLK, IDC_CCV_LIST_SECT, OnDblClk)
ON_NOTIFY(NM_DBLCLK, IDC_CCV_LIST_INT, OnDblClk)
END_MESSAGE_MAP()

BOOL CCodeCovPage::OnInitDialog() {
    CDialog::OnInitDialog();
    // The three list IDs follow each other in page order, and the page number picks one. List()
    // counts on the same layout.
    const HWND list = ::GetDlgItem(m_hWnd, IDC_CCV_LIST_FUNC + m_page);
    ::SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    int i = 0;
    for (const ccvColumn& c : ccvColumns(m_page)) {
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = c.width;
        col.pszText = const_cast<char*>(c.title);
        ::SendMessageA(list, LVM_INSERTCOLUMNA, WPARAM(i++), reinterpret_cast<LPARAM>(&col));
    }
    return TRUE;
}

void CCodeCovPage::OnColumnClick(NMHDR* nm, LRESULT* r) {
    if (r) *r = 0;
    // The page only knows which column was clicked; rows and sort directions live in the view.
    if (m_owner) m_owner->SortBy(m_page, reinterpret_cast<NMLISTVIEW*>(nm)->iSubItem);
}

void CCodeCovPage::OnDblClk(NMHDR*, LRESULT* r) {
    if (r) *r = 0;
    // Functions open in the source window, sections and vectors in the disassembly.
    if (m_owner) m_owner->JumpFromRow(m_page, m_page == CCV_PAGE_FUNC ? ID_JUMP_SOURCE : ID_JUMP_ASSEMBLE);
}

// ---- The view ----

BEGIN_MESSAGE_MAP(CCodeCovView, CMdiViewBase)
ON_MESSAGE(WM_FR_AFTERDOWNLOAD, OnAfterDownload)
ON_MESSAGE(WM_FR_AFTERSTOP, OnCoverageNote)
ON_MESSAGE(WM_FR_SYMLOADED, OnCoverageNote)
ON_MESSAGE(WM_FR_COVUPDATE, OnCoverageNote)
ON_MESSAGE(WM_FR_COVCLEARED, OnCoverageNote)
ON_MESSAGE(WM_FR_SYMRESET, OnSymReset)
ON_MESSAGE(WM_INITMENU, OnInitMenuMsg)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
ON_NOTIFY(TCN_SELCHANGE, IDC_CCV_TABS, OnTabChange)
ON_CBN_SELCHANGE(IDC_CCV_MODULE, OnModuleChange)
ON_BN_CLICKED(IDC_CCV_REFRESH, OnRefreshCmd)
ON_COMMAND(ID_WINDOW_REFRESH, OnRefreshCmd)
ON_COMMAND(ID_COV_CLEAR, OnClear)
ON_COMMAND(ID_COV_ADDRESS, OnAddress)
ON_COMMAND_RANGE(ID_JUMP_SOURCE, ID_JUMP_ASSEMBLE, OnJump)
ON_COMMAND(ID_FILE_SAVEAS, OnSaveAs)
ON_WM_CLOSE()
ON_WM_SIZE()
END_MESSAGE_MAP()

CCodeCovView::CCodeCovView() : CMdiViewBase(UINT(IDD), nullptr) {
    m_helpId = CCV_HELP_CONTEXT;
    // SortBy() flips the direction before sorting, so starting at down makes the first click on a
    // column sort upwards.
    for (auto& page : m_sort)
        for (int& d : page)
            d = CCV_SORT_DOWN;
}

CCodeCovView::~CCodeCovView() {
    // Deletes the page objects; OnClose() has only destroyed their windows.
    for (CCodeCovPage*& p : m_pages) {
        delete p;
        p = nullptr;
    }
}

HWND CCodeCovView::List(int page) const {
    // Covers page -1 and pages whose creation failed, so callers only test for a null handle.
    return page >= 0 && page < CCV_PAGES && m_pages[page] && m_pages[page]->m_hWnd
               ? ::GetDlgItem(m_pages[page]->m_hWnd, IDC_CCV_LIST_FUNC + page)
               : HWND();
}

BOOL CCodeCovView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    const HWND tabs = ::GetDlgItem(m_hWnd, IDC_CCV_TABS);
    const char* names[CCV_PAGES] = {"Function", "Section", "Interrupt"};
    for (int i = 0; i < CCV_PAGES; ++i) {
        TCITEMA t{};
        t.mask = TCIF_TEXT;
        t.pszText = const_cast<char*>(names[i]);
        ::SendMessageA(tabs, TCM_INSERTITEMA, WPARAM(i), reinterpret_cast<LPARAM>(&t));
        m_pages[i] = new CCodeCovPage(UINT(IDD_CCV_PAGE_FUNC + i), i, this);
        if (!m_pages[i]->Create(UINT(IDD_CCV_PAGE_FUNC + i), this)) {
            // A page that can't be made stays null and the others go on; the users of m_pages test
            // for it.
            delete m_pages[i];
            m_pages[i] = nullptr;
            continue;
        }
        ::ShowWindow(m_pages[i]->m_hWnd, SW_HIDE);
    }
    ::SendMessageA(::GetDlgItem(m_hWnd, IDC_CCV_TOTAL), EM_SETREADONLY, TRUE, 0);
    // Refresh() and Layout() do nothing until this is set, because size messages can arrive before
    // the tabs and pages exist.
    m_ready = true;
    // Fills the module box first, as the rows depend on the selected module; only then is a page
    // shown and laid out.
    Refresh(1);
    ShowPage(0);
    Layout();
    return TRUE;
}

uint32_t CCodeCovView::program() const {
    char name[SYM_NAME_MAX + 1] = "";
    ::GetWindowTextA(::GetDlgItem(m_hWnd, IDC_CCV_MODULE), name, sizeof name);
    // The module is known by its text in the box; an empty box gives program 0 and so empty pages.
    return ccvProgramOf(name);
}

void CCodeCovView::fill(int page) {
    // Refills the list from m_rows, keeping list position and row index equal. The list is hidden
    // meanwhile, so it doesn't repaint for every cell.
    const HWND list = List(page);
    if (!list) return;
    ::ShowWindow(list, SW_HIDE);
    ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    int i = 0;
    for (const ccvRow& r : m_rows[page]) {
        LVITEMA it{};
        it.mask = LVIF_TEXT;
        it.iItem = i;
        // Inserting a row sets only its first cell; the others follow as sub-items.
        it.pszText = const_cast<char*>(r.empty() ? "" : r[0].c_str());
        ::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
        for (size_t c = 1; c < r.size(); ++c) {
            LVITEMA sub{};
            sub.iSubItem = int(c);
            sub.pszText = const_cast<char*>(r[c].c_str());
            ::SendMessageA(list, LVM_SETITEMTEXTA, WPARAM(i), reinterpret_cast<LPARAM>(&sub));
        }
        ++i;
    }
    ::ShowWindow(list, SW_SHOW);
}

void CCodeCovView::Refresh(int how) {
    if (!m_ready) return;
    // 1 rebuilds the module box and the rows, 2 the rows of the selected module, any other value
    // only re-reads the coverage of the present rows. Rebuilt rows lose the user's sort order,
    // recomputed ones keep it.
    if (how == 1) {
        // Refilling the box selects the first module again, whatever was chosen before.
        const HWND combo = ::GetDlgItem(m_hWnd, IDC_CCV_MODULE);
        ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        for (const std::string& n : ccvModuleNames())
            ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
        ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    }
    if (how == 1 || how == 2) {
        const uint32_t p = program();
        m_rows[CCV_PAGE_FUNC] = ccvFunctionRows(p);
        m_rows[CCV_PAGE_SECT] = ccvSectionRows(p);
        // The vectors belong to the chip and not to a module, but they are listed only when a
        // program is there.
        m_rows[CCV_PAGE_INT] = p ? ccvInterruptRows() : std::vector<ccvRow>();
    } else {
        for (int page = 0; page < CCV_PAGES; ++page)
            ccvRecompute(m_rows[page], page);
    }
    for (int page = 0; page < CCV_PAGES; ++page)
        fill(page);
    ::SetWindowTextA(::GetDlgItem(m_hWnd, IDC_CCV_TOTAL), ccvTotal(m_rows[CCV_PAGE_FUNC]).c_str());
}

void CCodeCovView::ShowPage(int page) {
    // The old page is hidden before m_page changes, since afterwards nothing remembers which one
    // was visible.
    if (m_page >= 0 && m_pages[m_page]) ::ShowWindow(m_pages[m_page]->m_hWnd, SW_HIDE);
    m_page = page;
    if (page < 0 || !m_pages[page]) return;
    ::SendMessageA(::GetDlgItem(m_hWnd, IDC_CCV_TABS), TCM_SETCURSEL, WPARAM(page), 0);
    // The new page gets its size while still hidden, then it is shown and its list takes the
    // focus.
    Layout();
    ::ShowWindow(m_pages[page]->m_hWnd, SW_SHOW);
    if (HWND l = List(page)) ::SetFocus(l);
}

// The tab control below the button row; the pages in its display area.
void CCodeCovView::Layout() {
    const HWND tabs = ::GetDlgItem(m_hWnd, IDC_CCV_TABS);
    // A size message during creation ends here.
    if (!m_ready || !tabs) return;
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    const int m = 4, rowH = 22;
    int x = m;
    const struct {
        int id, w;
    } top[] = {{IDC_CCV_MODCAP, 84}, {IDC_CCV_MODULE, 140}, {IDC_CCV_TOTALCAP, 120},
               {IDC_CCV_TOTAL, 56}, {IDC_CCV_REFRESH, 64}, {IDC_VIEW_CLOSE, 56}};
    for (const auto& t : top) {
        // A missing control is skipped but keeps its place: x moves on by width + 4 either way.
        // The first sits at 4, the second at 4 + 84 + 4 = 92.
        if (HWND h = ::GetDlgItem(m_hWnd, t.id)) ::MoveWindow(h, x, m, t.w, rowH, TRUE);
        x += t.w + 4;
    }
    // 4 + 22 + 3 = 29 pixels are kept for the button row.
    const int tabTop = m + rowH + 3;
    ::MoveWindow(tabs, 0, tabTop, std::max<int>(c.right, 0), std::max<int>(c.bottom - tabTop, 0), TRUE);
    // Given in the tab control's own coordinates, where the message below shrinks it to the
    // display area. The pages are children of the view, so tabTop is added again when they are
    // moved.
    RECT area{0, 0, c.right, c.bottom - tabTop};
    ::SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    // Leaves 3 pixels on each side, and never goes below 0 in a window smaller than the tabs.
    const int w = std::max<int>(area.right - area.left - 6, 0), h = std::max<int>(area.bottom - area.top - 6, 0);
    for (int page = 0; page < CCV_PAGES; ++page) {
        if (!m_pages[page]) continue;
        ::MoveWindow(m_pages[page]->m_hWnd, area.left + 3, tabTop + area.top + 3, w, h, TRUE);
        if (HWND l = List(page)) ::MoveWindow(l, 0, 0, w, h, TRUE);
    }
}

void CCodeCovView::OnSize(UINT type, int cx, int cy) {
    CMdiViewBase::OnSize(type, cx, cy);
    Layout();
}

void CCodeCovView::SortBy(int page, int column) {
    if (column < 0 || column >= 8) return;
    // Each column of each page remembers its own direction, so returning to a column flips it from
    // where it was last.
    int& d = m_sort[page][column];
    d = d == CCV_SORT_DOWN ? CCV_SORT_UP : CCV_SORT_DOWN;
    // Sorts the rows themselves, not just the display, because JumpFromRow() and SaveText() use
    // list positions as indexes into m_rows.
    ccvSort(m_rows[page], page, column, d);
    fill(page);
}

void CCodeCovView::JumpFromRow(int page, UINT command) {
    const HWND list = List(page);
    const auto row = int(::SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    // Nothing selected gives -1; that and a position beyond the rows only beep.
    if (row < 0 || size_t(row) >= m_rows[page].size()) {
        ::MessageBeep(0);
        return;
    }
    covJumpTo(uint32_t(std::strtoul(m_rows[page][size_t(row)][size_t(ccvAddrColumn(page))].c_str(),
                                    nullptr, 0)),
              command);
}

void CCodeCovView::SaveText(const char* path, bool all) {
    int err = 0;
    FILE* f = utlFopen(m_hWnd, path, &err, UTL_F_WRITE | UTL_F_UPDATE | UTL_F_TEXT);
    if (!f) return;
    const HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    // With no page shown the first one is written.
    const int page = std::max(m_page, 0);
    int first = 0, count = -1;
    if (!all) {
        const HWND list = List(page);
        // Otherwise only the visible part: from the top row, as many as fit the list.
        // ccvWriteRows() cuts the count at the last row.
        first = int(::SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
        count = int(::SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    }
    int rc = ccvWriteRows(f, page, m_rows[page], first, count);
    // Closing flushes the buffer and can be the first to notice a full disk; an earlier error
    // keeps precedence.
    if (std::fclose(f) != 0 && !rc) rc = E_WRITE;
    ::SetCursor(old);
    if (rc) msgError(m_hWnd, rc, 0);
}

void CCodeCovView::OnSaveAs() {
    char path[1024] = "";
    if (!fdlgChooseFile(FDLG_CODE_COVERAGE, FALSE, path, int(sizeof path))) return;
    const fdlgRange* r = fdlgGetKindRange(FDLG_CODE_COVERAGE);
    // Without a stored range the whole page is saved.
    SaveText(path, !r || r->mode == FDLG_RANGE_ALL);
}

LRESULT CCodeCovView::OnAfterDownload(WPARAM, LPARAM) {
    // A download can bring other modules and addresses, so everything is rebuilt.
    Refresh(1);
    OnFrAfterStop();
    return 0;
}

LRESULT CCodeCovView::OnCoverageNote(WPARAM, LPARAM) {
    // Here only the figures are read again, which keeps the chosen module and the sort order.
    Refresh(3);
    OnFrAfterStop();
    return 0;
}

LRESULT CCodeCovView::OnSymReset(WPARAM, LPARAM) {
    Refresh(1);
    return 0;
}

LRESULT CCodeCovView::OnInitMenuMsg(WPARAM wp, LPARAM) {
    const HMENU m = HMENU(uint32_t(wp));
    // Also called for the context menu's popup by OnContextMenuMsg(), so both menus get the same
    // states.
    if (!m) return 0;
    ::EnableMenuItem(m, ID_JUMP_ASSEMBLE, MF_BYCOMMAND | MF_ENABLED);
    for (UINT id : {UINT(ID_JUMP_MEMORY), UINT(ID_JUMP_COVERAGE), UINT(ID_WINDOW_ACTIVE)})
        ::EnableMenuItem(m, id, MF_BYCOMMAND | MF_GRAYED);
    return 0;
}

LRESULT CCodeCovView::OnContextMenuMsg(WPARAM, LPARAM lp) {
    POINT point{};
    // A point that isn't accepted goes to the default handling.
    if (!contextPointIn(m_hWnd, lp, &point)) return Default();
    trackContextMenu(m_hWnd, IDR_CCV_CONTEXT, IDR_CCV_CONTEXT_JP, point,
                     [&](HMENU popup) { OnInitMenuMsg(WPARAM(popup.v), 0); });
    return 0;
}

void CCodeCovView::OnTabChange(NMHDR*, LRESULT* r) {
    if (r) *r = 0;
    ShowPage(int(::SendMessageA(::GetDlgItem(m_hWnd, IDC_CCV_TABS), TCM_GETCURSEL, 0, 0)));
}

void CCodeCovView::OnModuleChange() {
    Refresh(2);
}

void CCodeCovView::OnRefreshCmd() {
    Refresh(3);
}

void CCodeCovView::OnClear() {
    // When clearing fails nothing has changed to show, so no window is told. Otherwise the source
    // and disassembly windows are notified before this view reads again.
    if (covClearAll(nullptr) != 0) return;
    if (CMvFrmCore* core = frmCore()) {
        core->SendToKind(MDI_KIND_SOURCE, WM_FR_COVCLEARED, 0, 0);
        core->SendToKind(MDI_KIND_DISASM, WM_FR_COVCLEARED, 0, 0);
    }
    Refresh(3);
}

void CCodeCovView::OnAddress() {
    // Any answer but 1 leaves the coverage as it was, and no window is refreshed.
    if (covAddrDlgRun(m_hWnd) != 1) return;
    if (CMvFrmCore* core = frmCore()) {
        core->SendToKind(MDI_KIND_SOURCE, WM_FR_COVUPDATE, 0, 0);
        core->SendToKind(MDI_KIND_DISASM, WM_FR_COVUPDATE, 0, 0);
    }
    Refresh(3);
}

void CCodeCovView::OnJump(UINT id) {
    JumpFromRow(std::max(m_page, 0), id);
}

void CCodeCovView::OnClose() {
    for (CCodeCovPage*& p : m_pages)
        if (p && p->m_hWnd) p->DestroyWindow();
    // Marks that no page is shown, so that activation and ccvShownRows() leave the destroyed lists
    // alone.
    m_page = -1;
    Default();
}

// ---- Opening and the project section ----

CCodeCovView* ccvView() {
    return g_wnd ? g_wnd->View() : nullptr;
}

// For the probe: the total, then the shown page's rows as the list shows
// them, cells joined by ", ", rows by "|".
std::string ccvShownRows() {
    CCodeCovView* v = ccvView();
    if (!v || v->CurrentPage() < 0) return std::string();
    // Used for the total and then again for each cell; longer cell text is cut to fit.
    char text[256] = "";
    ::GetWindowTextA(::GetDlgItem(v->m_hWnd, IDC_CCV_TOTAL), text, sizeof text);
    std::string out = text;
    const HWND list = v->List(v->CurrentPage());
    const int rows = int(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    const int cols = int(ccvColumns(v->CurrentPage()).size());
    for (int r = 0; r < rows; ++r) {
        out += "|";
        for (int c = 0; c < cols; ++c) {
            LVITEMA it{};
            it.iSubItem = c;
            it.pszText = text;
            it.cchTextMax = int(sizeof text);
            // Emptied each time, so that a cell the list doesn't fill can't repeat the one before.
            text[0] = 0;
            ::SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(r), reinterpret_cast<LPARAM>(&it));
            out += (c ? ", " : "") + std::string(text);
        }
    }
    return out;
}

HWND ccvOpenWindow(int minimized) {
    const HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    HWND view{};
    // An open window is restored and activated, and minimized is ignored; a second one isn't made.
    if (g_wnd && g_wnd->m_hWnd) {
        ::ShowWindow(g_wnd->m_hWnd, SW_SHOWNORMAL);
        if (const HWND client = appMdiClient())
            ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(g_wnd->m_hWnd.v), 0);
        view = g_wnd->GetViewHwnd();
    } else {
        auto* w = new CCodeCovWnd;
        if (w->CreateChild(0, nullptr, minimized)) {
            // Recorded only once the frame exists; a failed one is deleted and the null view
            // handle returned.
            g_wnd = w;
            w->UpdateTitle(nullptr);
            if (!guiIsCloseRowShown()) w->SendToView(WM_FR_SHOWCLOSEROW, 0, 0);
            view = w->GetViewHwnd();
        } else {
            delete w;
        }
    }
    ::SetCursor(old);
    return view;
}

void ccvRefresh(int how) {
    if (CCodeCovView* v = ccvView()) v->Refresh(how);
}

int ccvSaveProject(prjKeyCtx* ctx) {
    if (!guiIsFeatureOn(1)) return 0;
    prjWndPlacement p{};
    if (!mdiGetSavedRect(MDI_KIND_CODECOV, &p.rect)) p.rect = RECT{};
    // 3 stands for no open window; an open one is stored as 1 when minimized, 2 when maximized and
    // 0 otherwise.
    p.showState = 3;
    if (g_wnd && g_wnd->m_hWnd)
        p.showState = ::IsIconic(g_wnd->m_hWnd) ? 1 : ::IsZoomed(g_wnd->m_hWnd) ? 2 : 0;
    return prjWriteWndPlacement(ctx, S_CODECOV, &p);
}

int ccvLoadProject(prjKeyCtx* ctx) {
    if (!guiIsFeatureOn(1)) return 0;
    prjWndPlacement p{};
    if (const int rc = prjReadWndPlacement(ctx, S_CODECOV, &p)) return rc;
    // Has to precede the opening, as ccvOpenWindow() passes no rectangle of its own.
    mdiSetSavedRect(MDI_KIND_CODECOV, &p.rect, 1);
    // State 3 means the window was closed when saved, so it stays closed; state 1 opens it
    // minimized.
    if (p.showState != 3) ccvOpenWindow(p.showState == 1);
    return 0;
}
