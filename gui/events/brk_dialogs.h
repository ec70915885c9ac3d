// The Break dialog's class and the one way a break event is created.
#pragma once
#include "brk_list.h"
#include "evt_cond.h"

#include "app/dlgbase.h"

#include <cstdint>

struct Tcl_Interp;

// Arms the break of REC (its number is set) and enters it under NAME,
// disabled; an ErrCode.
int dbEvtAddBreak(evtBrkRec* rec, const char* name);

class CBreakDlg : public CModelessDlgBase {
  public:
    // The back end of the Tcl command "breakpoint": a condition from COND
    // under the next free name, an enabled break on it; 0 and *NUMBER.
    static int SetBreakForTcl(Tcl_Interp* interp, evtCond* cond, int32_t* number);
};
