// The GUI's side of the assembler and disassembler library: decoding and
// formatting one instruction, assembling one line, the library's display
// options, and the Assemble address dialog with its history.
#pragma once
#include "app/dlgbase.h"
#include "util/hist.h"

#include <mvxcore.h>
#include <mvxerr.h>

#include <cstdint>

enum { DAS_CODE_MAX = 5, DAS_TEXT_MAX = 2048, DAS_HIST_MOVE = 260 };

// The display options from the Debugger Options, into the library.
void dasSetAsmMode();
uint32_t dasAsmModeFlags();
// The Assemble Search defaults and the library's reset.
void dasInitAssembler();
// The length of the instruction at ADDRESS (BYTES hold 5); 1 when undecodable.
int dasInstrLength(uint32_t address, const uint8_t* bytes);
// Mnemonic and operands ("???" and 1 when formatting fails); the length.
int dasDisassembleAt(uint32_t address, const uint8_t* bytes, char* text, int capacity);
// Bytes (15 columns), a blank, mnemonic and operands; the length.
int dasDisassembleText(uint32_t address, const uint8_t* bytes, char* text, int capacity);
// One line into CODE (5 bytes): the byte count, or -1 when refused (also
// for an empty text or a length the 5-byte field cannot hold).
int dasAssembleLine(uint32_t address, const char* text, uint8_t* code);
void dasTrimRight(char* text);
// COUNT bytes of code for display, clipped to the highest address; bytes
// with a node in PENDING (address -> byte) replaced.
struct HLIST__;
ErrCode dasReadCode(uint32_t address, uint32_t count, uint8_t* buffer, void* pending);

// The Move dialog's history, shared by all disassembly windows.
CInputHistory& dasMoveHistory();

// The Assemble address dialog's request.
struct dasAddrReq {
    uint32_t address;        // the chosen one
    const char* defaultText; // may be null
    uint32_t defaultAddress;
};
class CAsmDlg : public CModalDlgBase {
  public:
    CAsmDlg(CWnd* parent, dasAddrReq* req);
    BOOL OnInitDialog() override;
    void OnOK() override;

  protected:
    void OnRestore();
    dasAddrReq* m_req;
    DECLARE_MESSAGE_MAP()
};

// Runs the dialog over OWNER; 0 and the address on OK, else -1.
int cvwAddrDlgRun(HWND owner, const dasAddrReq* req, uint32_t* address);
// The dialog with TEXT (null or empty: the stop PC) as its default.
int dasAskAddress(HWND owner, const char* text, uint32_t* address);
