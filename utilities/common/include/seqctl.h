// The update sequence thread: it tells a page which phase of an update is
// due (load, write, end), waits until the page has acknowledged each report
// through the sequence's event, and ends when the page tells it to.
#pragma once
#include <windows.h>

#include <atomic>

// The page's report message and the report codes.
#define WM_SEQ_REPORT (WM_USER + 100)
#define SEQ_REPORT_LOAD 109
#define SEQ_REPORT_WRITE 108
#define SEQ_REPORT_CANCELLED 102
#define SEQ_REPORT_ENDED 100

// Thread messages (wParam and lParam 0).
#define TM_SEQ_START (WM_USER + 101)
#define TM_SEQ_CANCEL (WM_USER + 102)
#define TM_STOP (WM_USER + 104)
#define TM_SEQ_END (WM_USER + 105)
#define TM_SEQ_QUIT (WM_USER + 108)
#define TM_SEQ_WRITE (WM_USER + 109)

// One running sequence; made by seqCreate, freed by seqDestroy.
struct SeqControl {
    // 0 idle, 1 load due, 7 waiting after the load report, 8 write due,
    // 6 waiting after the write report, 9 end due.
    unsigned state;
    HWND page;
    UINT reportMsg;
    HANDLE thread;
    DWORD threadId;
    // Set by the page once for every report; unnamed, one per sequence.
    HANDLE event;
    // The report code; the report's lParam points here.
    uint32_t report;
    // Set when the sequence must end at once (its waits return).
    HANDLE stop;
};

// Null when the record, its events or its thread cannot be made.
SeqControl* seqCreate(HWND page, UINT reportMsg);
// 1 for a null record (nothing posted), else 0.
int seqStart(SeqControl* seq);
void seqCancel(SeqControl* seq);
void seqStop(SeqControl* seq);
void seqEnd(SeqControl* seq);
// Ends the thread (waiting up to 1000 ms for it) and frees the record. A
// thread that is still running then is told to stop and left with its
// record, never killed.
void seqDestroy(SeqControl* seq);
// The number of records left to a thread that did not end (tests).
int seqOrphans();
