// The main frame's status bar: stop position, target state, run state,
// break cause, step unit and insert mode.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

// Pane indexes.
enum StbPane {
    STB_MESSAGE = 0,
    STB_POSITION = 1,
    STB_FUNCTION = 2,
    STB_PC = 3,
    STB_TARGET = 4,
    STB_RUN = 5,
    STB_CAUSE = 6,
    STB_UNIT = 7,
    STB_INSERT = 8,
};

// Control id and window style of the bar.
constexpr UINT kStbControlId = 59393;
constexpr DWORD kStbStyle = 0x50008200;
// The command-UI id of pane I.
constexpr UINT stbPaneId(int i) {
    return kStbControlId + 1 + UINT(i);
}

// Creates the nine panes on the frame; 0 when the bar cannot be made.
CStatusBar* stbCreate(CFrameWnd* frame);
// The frame's bar, nullptr before stbCreate or after the frame went.
CStatusBar* stbGetBar();
void stbForget();

void stbShowTargetState(uint32_t status);
void stbShowRunState(uint32_t word);
void stbShowPosition();
void stbShowBreakCause(uint32_t word);
// Pane 7 by the step unit: 0 AUTO, 1 SRC, 2 INST.
void stbShowStepUnit(int unit);
// Pane 8: OVR for a Memory window or the Insert key's toggle, else INS.
void stbShowInsert(int memoryWindowActive, int insertToggle);
int stbBreakCauseStrId(uint32_t cause);

int stbIsRunning();
int cpuIsRunning();
int cpuIsTraceOn();
int stbIsPowerOff();
uint32_t stbLastRunWord();
uint32_t stbLastStatusWord();
// Forgets the recorded words (a new session).
void stbResetWords();
