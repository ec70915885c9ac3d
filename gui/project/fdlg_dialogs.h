// The one file dialog of the program, configured by its file kind: title,
// file types, default extension, flags, help topic and the child template
// (a view's save range, the upload's address range, the download's options).
#pragma once
#include "fdlg_model.h"

#include <mvxmfc.h>

#include <cstdint>
#include <string>

class CDbgFileDlg : public CFileDialog {
  public:
    // An open dialog for kinds 11, 13, 15, 16 and 20, else a save dialog
    // (OPEN is kept for the callers' sake); with a null DIR the kind's
    // remembered folder.
    CDbgFileDlg(int32_t kind, BOOL open, const char* dir = nullptr);
    ~CDbgFileDlg() override;
    int32_t Kind() const { return m_kind; }
    // The chosen type, counted from 1.
    int TypeIndex() const { return int(m_ofn.nFilterIndex); }
    // Event, Watch, SFR chosen (kinds 11 and 20).
    BOOL IsFilterA() const;
    BOOL IsFilterB() const;
    BOOL IsFilterC() const;

  protected:
    BOOL OnInitDialog() override;
    BOOL OnFileNameOK() override;
    void OnFileNameChange() override;
    void OnTypeChange() override;
    void OnRangeAll();
    void OnRangeShot();
    void OnRangeSpecify();
    void OnRestore();
    void OnObject();
    void OnErase();
    // F1: the kind's help topic.
    void OnHelpKey();
    DECLARE_MESSAGE_MAP()

  private:
    void Init();
    void Preselect(int entry, const char* pattern);
    void ApplyType();
    void EnableRange(bool on);
    int ShowError(int code);
    bool CheckRange();
    bool CheckSaveTarget(const CString& path);
    // The kind-15 steps (the download's options).
    void InitDownload();
    void DownloadTypeChange();
    bool CheckDownload();
    int DownloadFormatOf(int index) const;
    HWND Parent() const { return ::GetParent(m_hWnd); }

    int32_t m_kind;
    std::string m_dir, m_defExt, m_title;
    char* m_bigName = nullptr; // kind 15's 5120-byte name buffer
};

// The load boxes of the Download dialog that is up, as "symbol object
// erase" ticks ("110"); empty while none is up.
std::string fdlgShownLoadBoxes();

// A file chosen in a dialog of KIND (OPEN as for the constructor); 1 with
// the path in OUT (SIZE bytes), 0 on Cancel. A path that does not fit is
// refused with 0xF306.
int fdlgChooseFile(int32_t kind, BOOL open, char* out, int size, int* typeIndex = nullptr);
