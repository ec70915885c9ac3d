// The Configuration dialog: chip, memory sizes, clocks, port, ID code,
// target options, fail-safe causes, masks and the memory map; in start-up
// mode (1) its OK opens the session, in connected mode (0) it changes it.
#pragma once
#include "confmap.h"
#include "confsettings.h"
#include "res/config_ids.h"

#include "app/dlgbase.h"
#include "util/lmem.h"

#include <cstdint>
#include <string>
#include <vector>

class CConfigDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_CONFIG };
    CConfigDlg(CWnd* parent, int mode, const char* chip);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // Dialog data.
    int m_mode = 1;     // 1 start-up, 0 connected
    std::string m_chip; // the chip asked for (empty: any)
    HLST m_list = 0;    // the memory map's areas while the dialog is open
    int16_t m_idRetry = 0;
    char m_idText[21] = {};
    int16_t m_reconnect = 0;

  protected:
    void OnChipChanged();
    void OnChipEdited();
    void OnUseBank();
    void OnSizeChanged();
    void OnMainClock(UINT id);
    void OnSubClock(UINT id);
    void OnTargetConnect();
    void OnTargetNotConnect();
    void OnPortChanged();
    void OnIdCodeUpdate();
    void OnMapInput();
    void OnAreaSelected();
    void OnAddArea();
    void OnDeleteArea();
    void OnRestore();
    void OnAbout();
    void OnProject();
    void OnFailSafe();
    DECLARE_MESSAGE_MAP()

  private:
    void chipChanged(bool fromList);
    void areaButton(bool add);
    void fillChips(confSettings& s, const std::vector<std::string>& chips);
    void initClocks(const confSettings& s, const confBoard& b);
    void initTarget(const confSettings& s, const confBoard& b);
    void applyPortWord(uint32_t word, bool ports);
    void portLogic(int index);
    bool idCodeCheck();
    void freeList();
    bool m_inIdUpdate = false;
};

// Runs the dialog modally in MODE for CHIP (empty: any chip); 0 when it
// ended with OK, else -1 (in start-up mode the help viewer closes too).
int confRunConfigDialog(HWND unused, int mode, const char* chip);
// The open dialog's window, null while none is open.
HWND confConfigDialogWnd();
// The project the last run chose with "&Project..." (empty: none).
const char* confDialogChosenProject();

// What the dialog's memory-map and record controls do, on the dialog's
// window (used by the dialog and by tests on the bare template).

// The attribute list from strings 400-409 as the target offers them; the
// shown text again, else position 0. Unless FORCE, only when the chip's
// having an extended memory range changed since the last build.
void confBuildAttributeList(HWND dlg, int force);
// The Add input: 0, 1 a bad start (or end below start), 2 a bad end.
int confReadAddInput(HWND dlg, confMapArea* area);
// Clipping against the chip and size lists of the dialog; 0 or 2.
int confClipArea(HWND dlg, confMapArea* area, confMapArea* second);
// "&Add", "&Delete", the list box refresh and a line's display.
void confDlgAdd(HWND dlg, HLST* list);
void confDlgDelete(HWND dlg, HLST* list);
void confShowAreaList(HWND dlg, HLST list);
void confShowEntry(HWND dlg, HLST list);
// Every area clipped again; the rejected dropped. Sets the map-changed flag.
void confReclipAll(HWND dlg, HLST* list);
// ID the default push button (the old default loses the style).
void confSetDefaultButton(HWND dlg, int id);
// "&Add" the default button while the map controls have the focus, else OK.
void confDefaultButtonRule(HWND dlg);
// The record from the controls into a new handle with LIST's areas: 0, the
// id of the offending control, or IDC_CONF_CHIP when memory runs out
// (reported).
int confCollectSettings(HWND dlg, HLST list, LMEMH* out);
