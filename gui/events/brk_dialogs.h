// The Break dialog's class and the one way a break event is created.
#pragma once
#include "brk_dialog.h"
#include "brk_list.h"
#include "evt_cond.h"

#include <cstdint>

// Arms the break of REC (its number is set) and enters it under NAME,
// disabled; an ErrCode.
int dbEvtAddBreak(evtBrkRec* rec, const char* name);
