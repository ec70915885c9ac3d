// The Source Search: the process-wide search settings, the modeless Source
// Search dialog (template 1103), the search pass over a file's lines (the
// kernel's source cache or a plain file), and the source view's answer to
// the instruction search's start request.
#pragma once
#include "src_pos.h"
#include "res/code_ids.h"

#include "app/dlgbase.h"
#include "util/hist.h"

#include <viewchar.h>

#include <cstdint>
#include <memory>
#include <string>

class CSrcReader;

enum {
    SRC_SEARCH_TEXT = 257,   // bytes of the search text
    SRC_SEARCH_TYPED = 150,  // characters the dialog lets the user type
    SRC_HIST_DATA = 514,     // input-history kind: source window, data field
    SRC_HIST_FILE = 770,     // input-history kind: source window, file field
    DLG_NUMBER_SRC_SEARCH = 2,
};
// srcNotifySearch's codes.
enum : LPARAM { SRC_SEARCH_DOWN = 12, SRC_SEARCH_UP = 13, SRC_SEARCH_IDLE = 14 };
// The searched view's start request (lParam -> VcSearch).
enum : UINT { WM_FIND_BEGIN = 1884 };

struct srcSearchSettings {
    char text[SRC_SEARCH_TEXT];
    int16_t matchCase;
    int16_t down; // 1 towards the end of the file
    HWND owner;   // the view the dialog was opened for
    srcPosRec file;
};

void srcSaveSearchSettings(const srcSearchSettings* s);
void srcLoadSearchSettings(srcSearchSettings* s);
// Match Case 1, Down 1, everything else empty.
void srcResetSettings();
int srcHasSearchText();
// The search-text (kind 514) and file-name (kind 770) histories.
CInputHistory& srcSearchTextHistory();
CInputHistory& srcSearchFileHistory();

class CSrcSearchDlg : public CModelessDlgBase {
  public:
    enum { IDD = IDD_SRC_SEARCH };
    CSrcSearchDlg();
    ~CSrcSearchDlg() override;
    BOOL OnInitDialog() override;
    // Find Next (also Enter).
    void OnOK() override;
    void OnCancel() override;
    int32_t OnMdiChildActivate(CMDIChildWnd* child) override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    void PostNcDestroy() override;

  protected:
    void OnSetFind();
    void OnStop();
    void OnNothing();
    void OnTextEdited();
    void OnTextChosen();
    LRESULT OnRunNote(WPARAM wp, LPARAM lp);

    HWND m_lastFocus{};
    DECLARE_MESSAGE_MAP()
};

// Opens the dialog for VIEW with SETTINGS, or brings the open one up.
void srcOpenSearchDlg(HWND view, srcSearchSettings* settings);
CSrcSearchDlg* srcGetSearchDlg();
// The Find What text into the history and the settings (not when empty).
void srcStoreSearchFields(CSrcSearchDlg* dlg);
// Find Next and Set Find by the active window and the typed text.
void srcUpdateSearchButtons(CSrcSearchDlg* dlg);
// Idle: everything but Stop enabled, Close shown; searching the other way.
void srcSetSearchButtons(CSrcSearchDlg* dlg, int idle);
// One search in VIEW's file from its caret.
void srcSearchNext(HWND view, int down);
// EnumChildWindows callback over the MDI client: every Active source view's
// search buttons by CODE.
BOOL CALLBACK srcNotifySearch(HWND wnd, LPARAM code);
// The source view's answer to WM_FIND_BEGIN on its text grid.
LRESULT srcSearchPosRequest(HWND view, VcSearch* find);
// The open search dialogs refreshed after a run command.
void srchRefreshDialogs();

// One search pass over a file.
class CSrcSearchCtx {
  public:
    CSrcSearchCtx();
    ~CSrcSearchCtx();
    CSrcSearchCtx(const CSrcSearchCtx&) = delete;
    CSrcSearchCtx& operator=(const CSrcSearchCtx&) = delete;
    void SetFile(const char* path, int tab, const char* text, int matchCase);
    void SetStart(int32_t line, int32_t column);
    int FindDown();
    int FindUp();
    void GetFound(int32_t* line, int32_t* start, int32_t* end) const;
    int ReadLine(int32_t line, std::string* out);
    int32_t Program() const { return m_program; }

  private:
    std::string m_file;
    int32_t m_program = -1;
    int m_tab = 8;
    std::string m_text;
    int m_matchCase = 1;
    int32_t m_startLine = 1, m_startColumn = 0;
    int32_t m_foundLine = 1, m_foundStart = 0, m_foundEnd = 0;
    std::unique_ptr<CSrcReader> m_reader;
};
