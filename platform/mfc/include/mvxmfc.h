// The class layer that the GUI's windows and dialogs derive from, on the
// Win32 stand-in: objects, strings and collections, message maps, windows,
// the application and its loop, dialogs and controls.
#pragma once
#include "mfc/commctl.h"
#include "mfc/commdlg.h"
#include "mfc/controls.h"
#include "mfc/frame.h"
#include "mfc/gui32.h"
#include "mfc/object.h"
#include "mfc/propsheet.h"
#include "mfc/wnd.h"
