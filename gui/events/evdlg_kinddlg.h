// The modeless dialog of one event kind on the event dialogs' frame: the
// name field and its state word, the dialog's own event lists with Open and
// Remove, the Event Manager pane, the frame's buttons and messages, and the
// set that replaces an event of the same name. A kind's dialog adds its
// lists, its fields and how its event is read, shown and set.
#pragma once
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
    // The controls placed, once every list exists (before the pane is shown
    // or hidden).
    virtual void PlaceControls() {}

    // The frame's part of OnInitDialog, after the dialog's own lists exist.
    void InitFrame();
    void SyncName();
    // Entries of an own list or the entry list changed: the state follows.
    void ContentsChanged();
    void Apply(int how);
    void Close();
    void Focus(int id);
    bool Alive() const;
    std::string NameField() const;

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
// The name field shows event LAST of KIND, else the combo's first name.
void evdlgShowLastName(HWND dlg, uint16_t last, uint16_t kind);
// Checks of a typed name: 62228 empty, 62214 too long, 62215 another kind's
// name; *NUMBER the KIND event of that name (0 none).
int evdlgCheckName(const std::string& name, uint16_t kind, uint16_t* number);
