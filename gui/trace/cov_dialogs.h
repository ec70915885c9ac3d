// The coverage window's two modal dialogs: "Coverage" (Move, with its
// address history) and "Coverage - Address"; the fixed coverage range.
#pragma once
#include "res/trace_ids.h"

#include "app/dlgbase.h"

#include <cstdint>
#include <string>
#include <vector>

enum { CVW_RANGE_END = 0xFFFF, CVMV_TEXT_MAX = 512, CVMV_HIST_MAX = 16 };
enum : int { CVMV_MISSING = 0xF004, CVMV_BAD_EXPR = 0xF008, CVMV_BAD_VALUE = 0xF501 };

// Always 0 to 0xFFFF: FLAG non-zero writes it, 0 changes nothing; 0.
int covRangeGet(int flag, uint32_t* start, uint32_t* end);
// 0 inside the range, else 1024.
int covAddrCheck(uint32_t address);

// The Move history, oldest first, at most 16 texts.
void cvwMoveHistAdd(const char* text);
const std::vector<std::string>& cvwMoveHist();
void cvwMoveHistClear();
// Combo ID of DIALOG emptied and filled newest first.
void cvwMoveHistFill(HWND dialog, int id);

// The Move request: the chosen address (on OK), a proposed text (may be
// null), the proposed address used without one.
struct covMoveReq {
    uint32_t address;
    const char* text;
    uint32_t proposed;
};
// The proposal text of REQ ("0x%lX" without a text).
std::string cvwProposalText(const covMoveReq* req);
// TEXT as a Move target: 0 and the address, else the message code.
int cvwMoveParse(const char* text, uint32_t* address);

class CCoverageDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_CVW_MOVE };
    CCoverageDlg(CWnd* parent, covMoveReq* req);
    BOOL OnInitDialog() override;
    void OnOK() override;

  protected:
    void OnRestore();
    LRESULT OnPropose(WPARAM wp, LPARAM lp);
    void propose();
    covMoveReq* m_req;
    DECLARE_MESSAGE_MAP()
};

// Runs "Coverage" over OWNER on REQ: 0 and the address on OK, else -1 and 0.
int covRunDialog(HWND owner, covMoveReq* req, uint32_t* address);

class CCovAddrDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_CVW_ADDR };
    explicit CCovAddrDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    DECLARE_MESSAGE_MAP()
};

// The list's entry texts for the address mask MASK (blocks above 64 KB that
// the space has; none for a 64 KB space).
std::vector<std::string> covAddrDlgEntries(uint32_t mask);
// "Coverage - Address" over OWNER: 1 for OK, 0 for Cancel.
int covAddrDlgRun(HWND owner);
