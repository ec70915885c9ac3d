// Saving a source window's lines as text.
#include "src_save.h"

#include "mm_access.h"
#include "src_draw.h"
#include "src_file.h"
#include "src_view.h"

#include "app/frame.h"
#include "app/printjob.h"
#include "msg/msgreport.h"
#include "util/nodelist.h"
#include "util/utl.h"

#include <bnk_rules.h>
#include <evt_list.h>
#include <fdlg_dialogs.h>
#include <fdlg_model.h>
#include <prjkeys.h>

#include <mvxcore.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

enum : uint32_t {
    E_OPEN = 0xB016,
    E_WRITE = 0xF100,
    LAST_LINE = 0xFFFF,
    S_SOURCE = 4910, // "Source"
    MARKS_MAX = 2048,
    LINE_MAX = 399,
    CODE_MAX = 1024,
    LINE_TEXT = 320, // a line's text: 319 characters
};

// Without a main frame the result is all ones, standing for no PC.
uint32_t stopPc() {
    CMvFrmCore* core = frmCore();
    return core ? core->GetStopPc() : 0xFFFFFFFFu;
}

// The mark of usage BITS: its first character, or DFLT without one.
char markChar(uint32_t bits, char dflt) {
    char text[11] = "";
    srcMarkText(text, bits);
    return text[0] ? text[0] : dflt;
}

uint32_t marksOver(uint32_t first, uint32_t last) {
    uint32_t bits = 0;
    // Both ends count, so 0x100 to 0x103 is 4 addresses; beyond MARKS_MAX the rest of a long range
    // is not looked at.
    const uint32_t n = std::min<uint32_t>(last - first + 1, MARKS_MAX);
    for (uint32_t i = 0; i < n; ++i)
        bits |= dbEvtGetAddrMarks(first + i);
    return bits;
}

int putLine(FILE* f, std::string line) {
    // The cut comes before the newline, so a long line still ends properly, at 400 characters in
    // all.
    if (line.size() > LINE_MAX) line.resize(LINE_MAX);
    line += '\n';
    return fputs(line.c_str(), f) < 0 || ferror(f) ? int(E_WRITE) : 0;
}

} // namespace

// Compares the number of executed bytes with the length of the range: of 4 bytes, 4 executed give
// '@', 1 to 3 give '+', none gives a blank. A range longer than MARKS_MAX is judged by its first
// 2048 bytes.
char srcExecMark(uint32_t first, uint32_t last) {
    if (!guiIsFeatureOn(1) || last < first) return ' ';
    const uint32_t n = std::min<uint32_t>(last - first + 1, MARKS_MAX);
    uint8_t marks[MARKS_MAX] = {};
    uint8_t state[MARKS_MAX] = {};
    if (MemGetCCM(0, first, n, uintptr_t(marks), uintptr_t(state)) != 0) return ' ';
    uint32_t done = 0;
    for (uint32_t i = 0; i < n; ++i)
        done += marks[i] & 1;
    return done == n ? '@' : done ? '+' : ' ';
}

// Writes one source line per call, with its instructions in the mixed display, and asks for
// another call by moving current on. The file and the view's window arrive in user1 and user2, as
// srcWriteLines stored them.
int srcSaveLineCb(PrintStep* step) {
    if (step->operation != PRN_OP_NEXT) return 0;
    FILE* f = reinterpret_cast<FILE*>(step->user1);
    const uint32_t n = step->current;
    // Done is the default, so every early return below ends the job; only the last step asks for
    // more.
    step->status = PRN_DONE;
    // The progress dialog's loop may have closed the window: the save ends.
    CSrView* view = srcViewOf(HWND(uint32_t(step->user2)));
    if (!view) return 0;
    char name[SRC_PATH_MAX + 1] = "";
    view->GetFileName(name, 0);
    char text[LINE_TEXT] = "";
    // A line without text ends the save normally. That is how an end of LAST_LINE comes to mean
    // "to the end of the file".
    if (n > LAST_LINE || srcGetLineText(view->Program(), name, uint16_t(n), text) != 0) return 0;
    const bool mix = view->DisplayMode() == SRC_MODE_MIX;
    const auto program = uint32_t(view->Program());
    uint32_t first = 0, last = 0;
    const bool code = view->Program() >= 0 && SymGetLRange(program, name, n, &first, &last) == 0;
    bool owns = false;
    char mark = ' ', pc = ' ', exec = ' ';
    if (code) {
        char file[SYM_NAME_MAX] = "", func[SYM_NAME_MAX] = "";
        uint16_t line = 0;
        // Maps the first address back to a line. If the symbols name a different line for it, this
        // one doesn't own the code: it gets no '*' and its instructions aren't listed here.
        owns = SymGetLine(program, first, file, func, &line) == 0 && line == n;
        mark = markChar(marksOver(first, last), owns ? '*' : ' ');
        // In the mixed display the PC mark belongs to the instruction row, written further down.
        if (!mix && stopPc() == first) pc = '>';
        exec = srcExecMark(first, last);
    }
    std::string expanded;
    view->ExpandTabs(&expanded, text);
    char prefix[32];
    snprintf(prefix, sizeof prefix, "%c %c %5lu%c ", mark, pc, static_cast<unsigned long>(n), exec);
    if (int rc = putLine(f, prefix + expanded)) return rc;
    if (mix && owns) {
        const uint32_t count = std::min<uint32_t>(last - first + 1, CODE_MAX);
        // FormatDisasmRow is given no length; the spare zero bytes leave room behind the last code
        // byte read.
        uint8_t bytes[CODE_MAX + 8] = {};
        mmReadBytes(first, bytes, count);
        const int digits = bnkAddrDigits();
        for (uint32_t used = 0; used < count;) {
            const uint32_t at = first + used;
            std::string instr;
            const int len = view->FormatDisasmRow(at, bytes + used, &instr);
            // A length of 0 would never move used on, so the loop has to stop here.
            if (len <= 0) break;
            snprintf(prefix, sizeof prefix, "%c %c %0*lX%c ", markChar(dbEvtGetAddrMarks(at), '*'),
                     stopPc() == at ? '>' : ' ', digits, static_cast<unsigned long>(at),
                     srcExecMark(at, at + uint32_t(len) - 1));
            if (int rc = putLine(f, prefix + instr)) return rc;
            used += uint32_t(len);
        }
    }
    if (n < step->end) {
        step->current = n + 1;
        step->status = PRN_MORE;
    }
    return 0;
}

uint32_t srcWriteLines(CSrView* view, FILE* file, uint32_t first, uint32_t last) {
    if (int rc = envfWriteSection(file, S_SOURCE)) return uint32_t(rc);
    PrintJob job{};
    job.kind = PRN_KIND_FRAMES;
    job.callback = srcSaveLineCb;
    job.start = first;
    job.end = last;
    job.current = first;
    job.user1 = reinterpret_cast<uintptr_t>(file);
    // The window handle is passed, not the view pointer, so the callback can look the view up
    // again on each call and notice when it is gone.
    job.user2 = uintptr_t(view->m_hWnd.v);
    return uint32_t(guiSaveLines(view->m_hWnd, &job));
}

// Asks for the file first, because the range is read from the FDLG_SOURCE settings afterwards;
// then opens it and writes the lines under the wait cursor.
void srcSaveLines(HWND viewWnd) {
    CSrView* view = srcViewOf(viewWnd);
    if (!view || view->DisplayMode() == SRC_MODE_TEXT) return;
    char path[SRC_PATH_MAX + 1] = "";
    if (!fdlgChooseFile(FDLG_SOURCE, FALSE, path, int(sizeof path))) return;
    fdlgRangeValue v{0, LAST_LINE, 0};
    fdlgEvalKindRange(FDLG_SOURCE, &v);
    const fdlgRange* r = fdlgGetKindRange(FDLG_SOURCE);
    uint32_t first = v.start, last = v.end;
    if (!r || r->mode == FDLG_RANGE_ALL) {
        first = 0;
        last = LAST_LINE;
    } else if (r->mode == FDLG_RANGE_SHOT) {
        const HWND grid = view->Grid(IDC_SRC_TEXT);
        const auto top = int32_t(SendMessageA(grid, VCM_GETTOPROW, 0, 0));
        const auto bottom = int32_t(SendMessageA(grid, VCM_GETBOTTOMROW, 0, 0));
        const bool mix = view->DisplayMode() == SRC_MODE_MIX;
        // Mixed rows include instructions, so a row number is no line number there and has to be
        // converted.
        first = mix ? view->LineOfRow(top) : uint32_t(top);
        last = mix ? view->LineOfRow(bottom) : uint32_t(bottom);
    }
    // Brings the range into 1 to 0xFFFF: an end of 70000 becomes 65535, and a start of 0 becomes
    // 1.
    if (last > LAST_LINE - 1) last = LAST_LINE;
    if (first < 2) first = 1;
    int err = 0;
    FILE* f = utlFopen(viewWnd, path, &err, UTL_F_WRITE | UTL_F_UPDATE | UTL_F_TEXT);
    if (!f) {
        msgError(viewWnd, int(E_OPEN), 0);
        return;
    }
    const HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const uint32_t rc = srcWriteLines(view, f, first, last);
    // Buffered text may reach the disk only on closing, so a failure here is a write error too; it
    // is reported only when no earlier error will be.
    if (fclose(f) != 0 && rc == 0) msgError(viewWnd, int(E_WRITE), 0);
    SetCursor(old);
    if (rc) msgError(viewWnd, int(rc), 0);
}

void CSrView::OnSaveAs() {
    srcSaveLines(m_hWnd);
}
