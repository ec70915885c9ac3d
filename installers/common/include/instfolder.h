// The installers' folder selection.
#pragma once
#include <mvxmfc.h>

// The folder the user chose (valid until the next call), or null on Cancel.
// The dialog offers file-system folders only, selects INITIAL when it opens
// and shows the selected path in its status line.
const char* dfBrowseFolder(HWND owner, const char* title, const char* initial);
