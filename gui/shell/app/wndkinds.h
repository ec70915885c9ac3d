// The window kinds: one row a kind of MDI window (kind, frame class, window
// class, title, menu command, View menu, project section, default size).
// The frame registers the classes from it and the View menu follows it; the
// project loader takes a window's section from it. Each window completes its
// row when it lands.
#pragma once
#include "res/shell_ids.h"

#include <mvxmfc.h>

#include <cstddef>

enum mdiWndKind {
    MDI_KIND_NONE = 0,
    MDI_KIND_SOURCE = 1,
    MDI_KIND_DISASM = 2,
    MDI_KIND_MEMORY = 3,
    MDI_KIND_TRACE = 4,
    MDI_KIND_COVERAGE = 5,
    MDI_KIND_REGISTER = 6,
    MDI_KIND_SFR = 7,
    MDI_KIND_STACK = 8,
    MDI_KIND_WATCH = 9,
    MDI_KIND_LOCAL = 10,
    MDI_KIND_EVENT = 11,
    MDI_KIND_BREAK = 12,
    MDI_KIND_CODECOV = 13,
    MDI_KIND_TCLCONSOLE = 14,
};

struct guiWndKind {
    int kind;                   // mdiWndKind
    const char* frameClass;     // the MDI child's class (CMdiWndBase's child)
    UINT classId;               // string resource of the window class name
    const char* className;      // that name, as registered
    const char* title;          // the fixed English title
    LPCSTR icon;                // its icon; null: the window registers its own class
    int extraBytes;             // the class's window extra bytes
    UINT openCommand;           // the main menu's command that opens it; 0 none
    UINT viewMenu;              // its View menu (English; Japanese + IDR_MENU_JP_OFFSET)
    const char* projectSection; // its project-file section; null until it has one
    int width, height;          // default placement at (0, 0)
    bool numbered;              // Static windows get an instance number
};

// The rows in kind order, COUNT of them.
const guiWndKind* guiWndKinds(size_t* count);
// The row of KIND, or of the window class NAME (any case); null for none.
const guiWndKind* guiWndKindOf(int kind);
const guiWndKind* guiWndKindOfClass(const char* name);
