// The Symbol To Address dialog (View > Symbol...): a symbol, address
// expression or file#line position shown in one of four radices, the texts
// converted recently with their radices (the "Symbol" project section).
#pragma once
#include "res/code_ids.h"

#include "code_dlg.h"

#include <prjkeys.h>

#include <cstdint>
#include <string>

enum { SYM_HIST_MAX = 16, SYM_TEXT_MAX = 512 };

class CSymToAddrDlg : public CCodeDlgBase {
  public:
    enum { IDD = IDD_SYM };
    explicit CSymToAddrDlg(const char* text);
    ~CSymToAddrDlg() override;
    BOOL Create(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;

  protected:
    void OnRestore();
    void OnRadix(UINT id);
    void OnTextEdited();
    void OnTextChosen();
    LRESULT OnDragQuery(WPARAM wp, LPARAM lp);
    LRESULT OnDrop(WPARAM wp, LPARAM lp);
    void selectText();
    std::string m_text; // the creation text
    bool m_hasText = false;
    DECLARE_MESSAGE_MAP()
};

// Opens the dialog with TEXT (null: none) or brings the open one to the top
// (TEXT then unused).
void symOpenDlg(HWND owner, const char* text);
// The open dialog, or null.
CSymToAddrDlg* symGetDlg();
// Converts the combo box's text into the result edit; REPORT beeps and
// shows a failure. Returns 0.
int symConvert(HWND dlg, int report);

// The history, most recent first. INDEX -1 adds a copy of TEXT at the head;
// otherwise the entry at INDEX moves to the head and takes RADIX.
void symHistAdd(const char* text, int index, uint16_t radix);
void symHistAppend(const char* text, uint16_t radix);
void symHistDropLast();
// Empties it and sets the remembered radix to Hex (a debugger reset).
void symHistClear();
// The radix of entry INDEX (of the last one when the list is shorter; 0 empty).
uint16_t symHistRadixAt(int index);
int symHistCount();
std::string symHistTextAt(int index);
void symSetRadix(uint16_t id);
uint16_t symGetRadix();

// The "Symbol" section of the settings file CTX->path.
int symSaveProject(prjKeyCtx* ctx);
int symLoadProject(prjKeyCtx* ctx);
