// The window-kind table.
#include "wndkinds.h"

#include <iterator>
#include <strings.h>

namespace {

// Kind, frame class, class string and name, title; icon, extra bytes, open
// command, View menu, project section, default size, numbered.
const guiWndKind kKinds[] = {
    {MDI_KIND_SOURCE, "CSrWnd", 101, "SourceWindow", "Source", "ICO_SOURCE", 12, ID_BROWSE_SOURCE,
     IDR_VIEW_SOURCE, nullptr, 600, 400, true},
    {MDI_KIND_DISASM, "CDaWnd", 103, "DisAssembleWindow", "Assemble", "ICO_DISASM", 4,
     ID_BROWSE_ASSEMBLE, IDR_VIEW_DISASM, nullptr, 600, 400, true},
    {MDI_KIND_MEMORY, "CMmWnd", 102, "MemoryWindow", "Memory", "ICO_MEM", 16, ID_BROWSE_MEMORY,
     IDR_VIEW_MEMORY, nullptr, 550, 400, true},
    {MDI_KIND_TRACE, "CTrWnd", 106, "TraceViewWindow", "Trace View", "ICO_TRC", 4, ID_BROWSE_TRACE,
     IDR_VIEW_TRACE, nullptr, 700, 500, false},
    {MDI_KIND_COVERAGE, "CCvWnd", 112, "CoverageMainWindow", "Coverage", "ICO_COVER", 8,
     ID_BROWSE_COVERAGE, IDR_VIEW_COVERAGE, nullptr, 400, 400, true},
    {MDI_KIND_REGISTER, "CRgWnd", 110, "RegisterMainWindow", "Register",
     MAKEINTRESOURCEA(IDI_REGISTER), 8, ID_BROWSE_REGISTER, IDR_VIEW_REGISTER, nullptr, 250, 400,
     false},
    {MDI_KIND_SFR, "CSfWnd", 107, "SFRWindow", "SFR", "ICO_SFR", 8, ID_BROWSE_SFR, IDR_VIEW_SFR,
     nullptr, 400, 400, false},
    {MDI_KIND_STACK, "CSkWnd", 104, "StackTraceWindow", "Stack", "ICO_STK", 4, ID_BROWSE_STACK,
     IDR_VIEW_STACK, nullptr, 400, 300, false},
    {MDI_KIND_WATCH, "CVaWnd", 111, "WatchVariableWindow", "Watch", MAKEINTRESOURCEA(IDI_WATCH), 8,
     ID_BROWSE_WATCH, IDR_VIEW_WATCH, nullptr, 440, 300, false},
    {MDI_KIND_LOCAL, "CLvWnd", 105, "LocalVariableWindow", "Local Variable", "ICO_LOCAL", 8,
     ID_BROWSE_LOCAL, IDR_VIEW_LOCAL, nullptr, 400, 300, false},
    {MDI_KIND_EVENT, "CEvMgrWnd", 115, "EventManagerWindow", "Event Manager",
     MAKEINTRESOURCEA(IDI_EVENT), 8, 0, IDR_VIEW_EVENT, nullptr, 500, 200, false},
    {MDI_KIND_BREAK, "CBkMgrWnd", 116, "BreakManagerWindow", "Software Break Manager",
     MAKEINTRESOURCEA(IDI_EVENT), 8, ID_EVENT_SWBMANAGER, IDR_VIEW_OTHER, "Software Break", 500,
     200, false},
    {MDI_KIND_CODECOV, "CCodeCovWnd", 134, "CodeCoverageWindow", "Code Coverage", "ICO_COVER", 8, 0,
     IDR_VIEW_OTHER, nullptr, 600, 400, true},
    {MDI_KIND_TCLCONSOLE, "CTclWnd", 130, "TclConsoleWindow", "Console", "ICO_TCLTK", 8,
     ID_BROWSE_CONSOLE, IDR_VIEW_OTHER, nullptr, 450, 200, false},
};

} // namespace

// Rows come out in table order, which here runs through kinds 1 to 14 without a gap, so row i
// holds kind i + 1. COUNT is written unconditionally and must not be null.
const guiWndKind* guiWndKinds(size_t* count) {
    *count = std::size(kKinds);
    // The table is constant with static storage, so the pointer stays valid for the whole run and
    // is not the caller's to free.
    return kKinds;
}

// Searches by the stored kind instead of indexing, so a lookup survives a reordered table.
// MDI_KIND_NONE has no row and gives null, as does any value outside 1 to 14.
const guiWndKind* guiWndKindOf(int kind) {
    // K must stay a reference: its address is returned, and a copy would be gone after the loop.
    for (const guiWndKind& k : kKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

// Matches the registered window class, not the frame class: "sourcewindow" finds the source row,
// while "CSrWnd" finds nothing.
const guiWndKind* guiWndKindOfClass(const char* name) {
    // strcasecmp must not be given a null pointer.
    if (!name) return nullptr;
    for (const guiWndKind& k : kKinds)
        if (strcasecmp(k.className, name) == 0) return &k;
    return nullptr;
}
