// Message reporting: every error, warning and question of the GUI.
#pragma once
#include <mvxmfc.h>

// Reports CODE with the main window as owner; see msgReportEx.
int msgReport(int code, const char* insert1, const char* insert2, UINT flags);
// Codes 0, -1 and kExcNoSource are silent (0). A GUI code (0xF000 and up) takes
// buttons and icon from its row; a kernel code keeps the caller's buttons,
// gets its icon from the text's letter, and answers 0 when the buttons are
// OK only. Otherwise the button pressed.
int msgReportEx(HWND owner, int code, const char* insert1, const char* insert2, UINT flags);
int msgError(HWND owner, int code, UINT flags);
// The code's text in the UI language without showing it; placeholders stay.
void msgGetText(int code, CString& text);
// The composed text of a report (code expanded, inserts placed), as shown.
CString msgComposeText(int code, const char* insert1, const char* insert2, UINT* flags);

// Show-once gate: 1 when the message is to be held back.
int msgCheckShown(int code, int quiet);
int msgWasShown(int code);
void msgResetShownAll();
void msgResetShown3129();
// The don't-ask-again flags of the confirmation box (until the program ends).
void msgResetConfirmFlags();

// A message code with an optional owner window and the show-once gate.
class CMsgCode : public CObject {
  public:
    CMsgCode(int code = 0) : m_code(code) {}
    CMsgCode(const CMsgCode& o) : CObject(), m_code(o.m_code) {}
    // Copies the code only; the owner stays.
    CMsgCode& operator=(const CMsgCode& o) {
        m_code = o.m_code;
        return *this;
    }
    bool operator==(const CMsgCode& o) const { return m_code == o.m_code; }
    bool operator!=(const CMsgCode& o) const { return m_code != o.m_code; }
    int GetCode() const { return m_code; }
    BOOL IsNone() const { return m_code == 0; }
    BOOL IsSet() const { return m_code != 0; }
    void SetOwner(HWND owner) { m_owner = owner; }
    int Show(int quiet = 0) const { return ShowText2(nullptr, nullptr, quiet); }
    int ShowText(const char* insert1, int quiet = 0) const {
        return ShowText2(insert1, nullptr, quiet);
    }
    int ShowText2(const char* insert1, const char* insert2, int quiet = 0) const;

  private:
    int m_code = 0;
    HWND m_owner{};
};
