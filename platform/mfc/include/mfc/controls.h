// The control classes: thin objects over the control windows' messages.
#pragma once
#include "wnd.h"

// Gives window controls typed methods: a call packs its arguments into the control's message,
// sends it, and casts the answer back. Text, items, selection and check state stay in the control
// window and are not cached here, so the window must exist before a call can work. CScrollBar
// calls the scroll functions on its handle instead of sending messages. CImageList is no window:
// it owns an image list, whose raw handle CListCtrl passes to its control.
class CStatic : public CWnd {
  public:
    // The default id is the low word of -1, the usual id of labels nobody looks up. Pass a real id
    // if the label has to be found later.
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
};

class CButton : public CWnd {
  public:
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // 0 is unchecked, 1 checked and 2 the indeterminate state of a three-state button, so don't
    // treat the answer as a plain BOOL.
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    // Keeps the whole low byte, not just the button type: an auto check box (3) with its text on
    // the left (0x20) gives 0x23.
    UINT GetButtonStyle() const { return GetStyle() & 0xFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
};

class CEdit : public CWnd {
  public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
    void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
    UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE);
    void SetReadOnly(BOOL on = TRUE) { SendMessage(EM_SETREADONLY, on); }
    BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL on = TRUE) { SendMessage(EM_SETMODIFY, on); }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }
    void Clear() { SendMessage(WM_CLEAR); }
};

class CComboBox : public CWnd {
  public:
    // In a sorted list the string may not land at the end, so use the returned index for
    // SetItemData. A negative answer is an error.
    int AddString(LPCSTR s) { return Int(SendMessage(CB_ADDSTRING, 0, Lp(s))); }
    // An index of -1 appends, and unlike AddString this does not sort.
    int InsertString(int i, LPCSTR s) {
        return Int(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(i), Lp(s)));
    }
    // Later items move down by one, so a loop that deletes several must run from the last index to
    // the first.
    int DeleteString(UINT i) { return Int(SendMessage(CB_DELETESTRING, i)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return Int(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return Int(SendMessage(CB_GETCURSEL)); }
    // -1 clears the selection, and the answer is then -1 too, which is no failure.
    int SetCurSel(int i) { return Int(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i))); }
    // Matches a prefix, starting at the item following this index and wrapping round; -1 searches
    // from the top.
    int FindString(int after, LPCSTR s) const {
        return Int(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(after), Lp(s)));
    }
    int FindStringExact(int after, LPCSTR s) const {
        return Int(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(after), Lp(s)));
    }
    // Matches prefixes as FindString does: "10" selects "100" if that comes first. Where that
    // matters, use FindStringExact and then SetCurSel.
    int SelectString(int after, LPCSTR s) {
        return Int(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(after), Lp(s)));
    }
    DWORD_PTR GetItemData(int i) const {
        return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i)));
    }
    int SetItemData(int i, DWORD_PTR v) {
        return Int(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(v)));
    }
    void GetLBText(int i, CString& s) const;
    BOOL LimitText(int max) {
        return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max)));
    }
    // Both positions share one LPARAM as 16-bit halves: (0, -1) becomes 0xFFFF0000, which selects
    // all the text.
    BOOL SetEditSel(int start, int end) {
        return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end)));
    }

  private:
    // Narrowing from the pointer-sized LRESULT keeps small negative codes, so an error of -1 is
    // still -1.
    static int Int(LRESULT r) { return static_cast<int>(r); }
    static LPARAM Lp(LPCSTR s) { return reinterpret_cast<LPARAM>(s); }
};

class CListBox : public CWnd {
  public:
    int AddString(LPCSTR s) {
        return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s)));
    }
    int InsertString(int i, LPCSTR s) {
        return static_cast<int>(
            SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s)));
    }
    int DeleteString(UINT i) { return static_cast<int>(SendMessage(LB_DELETESTRING, i)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int i) {
        return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(i)));
    }
    int GetSel(int i) const {
        return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(i)));
    }
    // The flag goes in WPARAM and the index in LPARAM, the reverse of what the other item messages
    // here might suggest. An index of -1 applies to every item of a multiple-selection list.
    int SetSel(int i, BOOL on = TRUE) { return static_cast<int>(SendMessage(LB_SETSEL, on, i)); }
    int GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
    DWORD_PTR GetItemData(int i) const {
        return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(i)));
    }
    int SetItemData(int i, DWORD_PTR v) {
        return static_cast<int>(
            SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(v)));
    }
    void GetText(int i, CString& s) const;
};

// An image list made from a bitmap resource.
class CImageList {
  public:
    CImageList() = default;
    ~CImageList() { DeleteImageList(); }
    // A copy would hold the same handle, and both destructors would destroy it.
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    // Drops the old list first, so a failed load leaves the object empty. The image count follows
    // from the bitmap's width: 64 pixels with a cx of 16 make four images.
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
        DeleteImageList();
        m_hImageList = ImageList_LoadImageA(nullptr, MAKEINTRESOURCEA(bitmapId), cx, grow, mask,
                                            IMAGE_BITMAP, LR_DEFAULTCOLOR);
        return m_hImageList != nullptr;
    }
    // Clearing the handle lets the destructor run after an explicit call without destroying the
    // list twice.
    BOOL DeleteImageList() {
        if (!m_hImageList) return FALSE;
        ImageList_Destroy(m_hImageList);
        m_hImageList = nullptr;
        return TRUE;
    }
    int GetImageCount() const { return m_hImageList ? ImageList_GetImageCount(m_hImageList) : 0; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    HIMAGELIST m_hImageList = nullptr;
};

class CListCtrl : public CWnd {
  public:
    // The list of TYPE (LVSIL_STATE: state images 1, 2 ... are its images).
    HIMAGELIST SetImageList(CImageList* list, int type) {
        // A null list takes the images away. The answer is the previous list's raw handle, not a
        // CImageList.
        return reinterpret_cast<HIMAGELIST>(SendMessage(
            LVM_SETIMAGELIST, static_cast<WPARAM>(type),
            reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr)));
    }
    // The caller fills in the point, in client coordinates; the control writes the hit flags and
    // item back. -1 means no item was hit.
    int HitTest(LVHITTESTINFO* info) const {
        return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    // The message reads the wanted part (LVIR_ code) from rect->left and then overwrites the
    // rectangle with its answer, so the code must be stored before sending.
    BOOL GetItemRect(int item, RECT* rect, UINT code) const {
        if (rect) rect->left = static_cast<LONG>(code);
        return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(item),
                                             reinterpret_cast<LPARAM>(rect)));
    }
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    int InsertColumn(int col, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1,
                     int subItem = -1);
    int InsertItem(int item, LPCSTR text);
    BOOL SetItemText(int item, int subItem, LPCSTR text);
    CString GetItemText(int item, int subItem) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const {
        return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask));
    }
    // The search excludes the given item: start with -1 and pass each answer back in until it is
    // -1.
    int GetNextItem(int item, int flags) const {
        return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(item), flags));
    }
    UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
    BOOL DeleteItem(int item) {
        return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item)));
    }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    CEdit* EditLabel(int item);
    CEdit* GetEditControl() const;
    int GetColumnWidth(int col) const {
        return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(col)));
    }
    BOOL SetColumnWidth(int col, int cx) {
        return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(col), cx));
    }
    DWORD GetExtendedStyle() const {
        return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
    }
    // The zero WPARAM means no mask, so the whole extended style is replaced. To add one bit,
    // combine it with GetExtendedStyle first.
    DWORD SetExtendedStyle(DWORD style) {
        return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style));
    }
    // Bits 12 to 15 hold the state image number: 0x2000 gives 2, checked; 0x1000 gives 1,
    // unchecked. An item without a state image also answers FALSE.
    BOOL GetCheck(int item) const {
        return (GetItemState(item, LVIS_STATEIMAGEMASK) >> 12) == 2 ? TRUE : FALSE;
    }
    // The mask limits the change to the state image bits, so selection and focus stay as they are.
    BOOL SetCheck(int item, BOOL check = TRUE) {
        return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
    }
    BOOL EnsureVisible(int item, BOOL partial) {
        return static_cast<BOOL>(
            SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partial));
    }
};

class CSpinButtonCtrl : public CWnd {
  public:
    void SetRange32(int lower, int upper) {
        SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
    }
    void GetRange32(int& lower, int& upper) const {
        SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                    reinterpret_cast<LPARAM>(&upper));
    }
    // Answers the previous position. A value outside the range is moved to the nearest limit, so
    // set the range first.
    int SetPos32(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
    int GetPos32(BOOL* error = nullptr) const {
        return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
    }
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const;
};

class CScrollBar : public CWnd {
  public:
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    int SetScrollPos(int pos, BOOL redraw = TRUE) {
        return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw);
    }
    void SetScrollRange(int lo, int hi, BOOL redraw = TRUE) {
        ::SetScrollRange(m_hWnd, SB_CTL, lo, hi, redraw);
    }
    // The structure is passed on untouched: the caller sets cbSize, and fMask picks which members
    // take effect.
    BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE) {
        return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw) != 0;
    }
    BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL);
};

class CRichEditCtrl : public CWnd {
  public:
    void SetSel(long start, long end);
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) {
        SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
    }
    // Only attributes named in cf.dwMask change, and cbSize must be set. With an empty selection
    // the format applies at the insertion point, so set it before ReplaceSel to colour added text.
    BOOL SetSelectionCharFormat(CHARFORMATA& cf) {
        return static_cast<BOOL>(
            SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
    }
    COLORREF SetBackgroundColor(BOOL sysColor, COLORREF c) {
        return static_cast<COLORREF>(
            SendMessage(EM_SETBKGNDCOLOR, sysColor, static_cast<LPARAM>(c)));
    }
    // This message takes its limit in LPARAM, whereas CEdit's EM_LIMITTEXT takes it in WPARAM.
    void LimitText(long max) { SendMessage(EM_EXLIMITTEXT, 0, max); }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
};
