// The class layer that the GUI's windows and dialogs derive from, on the
// Win32 stand-in: objects, strings and collections, message maps, windows,
// the application and its loop, dialogs and controls.
#pragma once
#include "mfc/commctl.h"
#include "mfc/commdlg.h"
#include "mfc/controls.h"
#include "mfc/filedlg.h"
#include "mfc/frame.h"
#include "mfc/gui32.h"
#include "mfc/object.h"
#include "mfc/propsheet.h"
#include "mfc/wnd.h"

#include <string>

// A value of the program that the test probe answers to "value NAME": READ
// gives it on the GUI thread and must only read. Without the probe nothing
// is kept.
void mvxProbeValue(const char* name, std::string (*read)());
