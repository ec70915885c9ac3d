// The modeless dialog of one event kind on the event dialogs' frame: the
// name field and its state word, the dialog's own event lists with Open and
// Remove, the Event Manager pane, the frame's buttons and messages, and the
// set that replaces an event of the same name. A kind's dialog adds its
// lists, its fields and how its event is read, shown and set.
#pragma once
#include "evdlg_frame.h"
#include "evdlg_kinds.h"
#include "evdlg_modeless.h"

#include "app/dlgbase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct evdlgKindSpec {
    uint16_t kind;
    int placement;
    UINT loadMsg;    // lParam: number | kind << 16; 0 empties the dialog
    UINT nameSelMsg; // posted after a selection in the name combo
};

class CEvtKindDlgBase : public CModelessDlgBase {
  public:
    CEvtKindDlgBase(UINT idd, const evdlgKindSpec& spec, evdlgModState* mod);

  protected:
    // The dialog's own event lists, by id.
    virtual std::vector<int> OwnLists() const = 0;
    // NUMBER's event shown (0 empties the dialog's contents).
    virtual void LoadEvent(uint16_t number) = 0;
    // The dialog's event set; its code (62213 when a replacement was declined).
    virtual int SetEvent() = 0;
    // Clear: the contents emptied.
    virtual void ClearContents() = 0;
    virtual bool ContentsEmpty() const = 0;
    // The list that Add Event..., Add and a pane notice work on.
    virtual int TargetList() const = 0;
    // The focus after error RC of a set.
    virtual void FocusOnError(int rc);
    // A command of the dialog's own controls; TRUE when handled.
    virtual BOOL OnOwnCommand(int id, UINT code);
    // One of the own lists got the focus.
    virtual void OnListFocus(int id);
    // After SyncName (the named event shown).
    virtual void AfterSync() {}
    // Whether the last event follows the name field even to none (by
    // default a name of no event keeps the last one).
    virtual bool LastFollowsName() const { return false; }
    // Whether a change of the contents names a nameless event (by default
    // only while no event was shown).
    virtual bool NamesOnChange() const { return !mod_->last; }
    // The most pane entries Add takes (0 any).
    virtual int PaneAddMax() const { return 0; }
    // The controls placed, once every list exists (before the pane is shown
    // or hidden).
    virtual void PlaceControls() {}

    // The frame's part of OnInitDialog, after the dialog's own lists exist.
    void InitFrame();
    // The named event shown and the state set from the name field.
    virtual void SyncName();
    // Entries of an own list or the entry list changed: the state follows.
    virtual void ContentsChanged();
    // The event set when the state asks for it (OK, Set, or Yes to saving),
    // the dialog closed unless HOW is Set.
    virtual void Apply(int how);
    void Close();
    void Focus(int id);
    bool Alive() const;
    std::string NameField() const;
    // Layout helpers: a control moved, a control's size (at least MIN), the
    // client area made W by H.
    void Place(int id, int x, int y, int w, int h);
    SIZE SizeOf(int id, SIZE min) const;
    void FitClient(int w, int h);
    // The command column at X from Y (OK, New, Set/Enable, Clear/Restore,
    // Cancel, Help) and the pane below PANETOP at width W (list and its
    // buttons at BX); the column's bottom, or the dialog's height.
    int PlaceCommandColumn(int x, int y, int colW, int bh);
    int PlacePane(int paneTop, int w, int bx, int colW, int bh);

    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnOK() override;
    void OnCancel() override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;

    const evdlgKindSpec spec_;
    evdlgModState* mod_;
    int listMemory_ = 0;
    HWND focus_{};

  private:
    bool IsOwn(HWND wnd) const;
    void UpdateListButtons();
    void OnListNote(int id, UINT code);
    void OnListChangedMsg();
    void FrameButton(int id);
    static int isOwnListOf(HWND dlg, HWND wnd);
};

// The statics every kind's dialog D offers (D::IDD, D::kKind, D::kPlacement
// and D::AddProbes name its template, kind, placement and probe values;
// D::kNoEvent the last event before any is shown), over its one instance.
template <class D> class CEvtKindDlgOf : public CEvtKindDlgBase {
  public:
    // The event last shown before any was (D may name another).
    static constexpr uint16_t kNoEvent = 0;
    static HWND Open() { return single().Open(D::kPlacement, D::AddProbes); }
    static HWND GetOpenHwnd() { return single().Hwnd(); }
    static LRESULT Send(UINT msg, WPARAM wp, LPARAM lp) { return single().Send(msg, wp, lp); }
    static uint16_t GetState() { return single().mod.state; }
    static void GetSettings(uint16_t* last, int* pane, int* detail, int* sort) {
        evdlgGetSettings(single().mod, last, pane, detail, sort);
    }
    static void ApplySettings(uint16_t last, int pane, int detail, int sort) {
        evdlgApplySettings(GetOpenHwnd(), &single().mod, D::kKind, EVDLG_ID_PANEOTHER, last, pane,
                           detail, sort);
    }
    static evdlgSingle<D>& single() {
        static evdlgSingle<D> one = [] {
            evdlgSingle<D> s;
            s.mod.last = D::kNoEvent;
            return s;
        }();
        return one;
    }

  protected:
    CEvtKindDlgOf(UINT loadMsg, UINT nameSelMsg)
        : CEvtKindDlgBase(UINT(D::IDD), {D::kKind, D::kPlacement, loadMsg, nameSelMsg},
                          &single().mod) {}
    ~CEvtKindDlgOf() override { Forget(); }
    void PostNcDestroy() override {
        Forget();
        CModelessDlgBase::PostNcDestroy();
    }

  private:
    void Forget() {
        if (single().dlg && static_cast<CEvtKindDlgBase*>(single().dlg) == this)
            single().dlg = nullptr;
    }
};

// The set of a kind's dialog: the event of that name, when there is one, is
// replaced after 62213 is answered OK; a failed add re-creates the old one.
struct evdlgSetSteps {
    // The dialog's event made; its number.
    std::function<int(uint16_t* number)> add;
    // The old event kept before it is deleted; whether it was set.
    std::function<bool(uint16_t number)> keep;
    // The kept event made again; its number.
    std::function<int(uint16_t* number)> addKept;
};
int evdlgSetWithReplace(HWND dlg, uint16_t kind, const char* name, uint16_t existing,
                        const evdlgSetSteps& steps);
// Checks of a typed name: 62228 empty, 62214 too long, 62215 another kind's
// name; *NUMBER the KIND event of that name (0 none).
int evdlgCheckName(const std::string& name, uint16_t kind, uint16_t* number);
