// The saved trace text.
#include "trc_save.h"

#include "trc_datamgr.h"
#include "trc_format.h"

#include "app/printjob.h"
#include "util/utl.h"

#include <prjkeys.h>

namespace {
enum : int { E_OPEN = 0xB016, E_WRITE = 0xF100 };
} // namespace

// The open file and the pane travel to dbtrcprnPrintStep as integers in user1 and user3. The file
// is not closed here; dbtrcprnSaveView does that.
int dbtrcprnSaveLines(HWND wnd, HWND pane, FILE* file, uint32_t first, uint32_t last) {
    PrintJob job{};
    job.kind = PRN_KIND_FRAMES;
    job.callback = dbtrcprnPrintStep;
    job.start = first;
    job.end = last;
    job.current = first;
    job.user1 = reinterpret_cast<uintptr_t>(file);
    job.user3 = pane.v;
    return dbtrcprnRunJob(wnd, &job);
}

int dbtrcprnSaveView(HWND wnd, HWND pane, const char* path, uint32_t first, uint32_t last) {
    int err = 0;
    FILE* f = utlFopen(wnd, path, &err, UTL_F_WRITE | UTL_F_TEXT);
    // A code set by utlFopen wins; E_OPEN serves when the open failed without one.
    if (!f) return err ? err : int(E_OPEN);
    int rc = envfWriteSection(f, TRC_S_TRACE_VIEW);
    if (rc == 0) {
        const HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        uint16_t mode = TRC_MODE_CACHE;
        if (pane) trcGetModeWord(pane, &mode);
        uint32_t count = 0;
        // A trace that is empty or cannot be counted gets the line key with "0" in place of lines.
        if (dbTrcDllGetCount(mode, &count) == 0 && count > 0)
            rc = dbtrcprnSaveLines(wnd, pane, f, first, last);
        else
            rc = envfWriteKey(f, TRC_S_LINE_KEY, "0");
        SetCursor(old);
    }
    // fclose writes out buffered text, so a full disk may show up here first; an earlier error is
    // kept.
    if (std::fclose(f) != 0 && rc == 0) rc = E_WRITE;
    return rc;
}

void trcSaveReset(int, void*) {}

int trcDumpStep(trcDumpState* s) {
    PrintStep step{};
    step.start = s->first;
    step.end = s->last;
    step.current = s->current;
    step.user1 = reinterpret_cast<uintptr_t>(s->file);
    step.user2 = s->buffer;
    step.interp = s->interp;
    switch (s->state) {
    case TRC_DUMP_OPEN:
        step.operation = PRN_OP_BEGIN;
        break;
    case TRC_DUMP_FILE:
        step.operation = PRN_OP_NEXT;
        break;
    case TRC_DUMP_CONSOLE:
        step.operation = PRN_OP_CONSOLE;
        break;
    case TRC_DUMP_CLOSE:
        step.operation = PRN_OP_END;
        break;
    default:
        return 0;
    }
    const int rc = dbtrcprnPrintStep(&step);
    // The step lives for one call, so the line buffer and the position go back into the state for
    // the next one.
    s->buffer = step.user2;
    s->current = step.current;
    const bool writing = s->state == TRC_DUMP_FILE || s->state == TRC_DUMP_CONSOLE;
    // Open and close end the dump on an error alone; a writing step also ends it when its status
    // is not PRN_MORE.
    if (rc != 0 || (writing && step.status != PRN_MORE)) s->result = TRC_DUMP_DONE;
    return rc;
}
