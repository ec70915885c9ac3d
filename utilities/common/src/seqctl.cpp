#include "seqctl.h"

#include <mutex>
#include <vector>

namespace {

constexpr DWORD kQuitWait = 1000;
// How long a thread that was told to stop may take before it is left.
constexpr DWORD kStopWait = 200;

// Records of threads that did not end: kept, since their thread may still
// read them.
std::mutex g_orphanMx;
std::vector<SeqControl*>& orphans() {
    static auto* v = new std::vector<SeqControl*>;
    return *v;
}

// Posts the report and waits for the page's acknowledgement; false when the
// sequence must stop.
bool report(SeqControl* s, uint32_t code) {
    s->report = code;
    if (s->page) PostMessageA(s->page, s->reportMsg, 0, reinterpret_cast<LPARAM>(&s->report));
    HANDLE both[2] = {s->event, s->stop};
    return WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0;
}

// After the last report: messages until TM_SEQ_QUIT, which seqDestroy
// always posts.
void final() {
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0)
        if (m.message == TM_SEQ_QUIT) return;
}

DWORD WINAPI seqThreadProc(LPVOID arg) {
    auto* s = static_cast<SeqControl*>(arg);
    s->state = 0;
    for (;;) {
        // Idle (states 0, 6 and 7) nothing is due until a message comes, so
        // the thread waits for one there; a due report looks only.
        const bool idle = s->state == 0 || s->state == 6 || s->state == 7;
        MSG m;
        BOOL got = idle ? GetMessageA(&m, nullptr, WM_USER + 100, WM_USER + 110) > 0
                        : PeekMessageA(&m, nullptr, WM_USER + 100, WM_USER + 110, PM_REMOVE);
        if (got) {
            switch (m.message) {
            case TM_SEQ_START:
                s->state = 1;
                break;
            case TM_STOP:
            case TM_SEQ_END:
                s->state = 9;
                break;
            case TM_SEQ_WRITE:
                s->state = 8;
                break;
            case TM_SEQ_QUIT:
                return 0;
            case TM_SEQ_CANCEL:
                if (report(s, SEQ_REPORT_CANCELLED)) final();
                return 0;
            default:
                break;
            }
        }
        switch (s->state) {
        case 0:
        case 6:
        case 7:
            break;
        case 1:
            if (!report(s, SEQ_REPORT_LOAD)) return 0;
            s->state = 7;
            s->report = 0;
            break;
        case 8:
            if (!report(s, SEQ_REPORT_WRITE)) return 0;
            s->state = 6;
            s->report = 0;
            break;
        default:
            if (report(s, SEQ_REPORT_ENDED)) final();
            return 0;
        }
    }
}

void post(SeqControl* s, UINT msg) {
    if (s) PostThreadMessageA(s->threadId, msg, 0, 0);
}

void release(SeqControl* s) {
    if (s->thread) CloseHandle(s->thread);
    if (s->event) CloseHandle(s->event);
    if (s->stop) CloseHandle(s->stop);
    delete s;
}

} // namespace

SeqControl* seqCreate(HWND page, UINT reportMsg) {
    auto* s = new (std::nothrow) SeqControl{};
    if (!s) return nullptr;
    s->page = page;
    s->reportMsg = reportMsg;
    s->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    s->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (s->event && s->stop) s->thread = CreateThread(nullptr, 0, seqThreadProc, s, 0, &s->threadId);
    if (!s->thread) {
        release(s);
        return nullptr;
    }
    return s;
}

int seqStart(SeqControl* seq) {
    if (!seq) return 1;
    post(seq, TM_SEQ_START);
    return 0;
}

void seqCancel(SeqControl* seq) {
    post(seq, TM_SEQ_CANCEL);
}

void seqStop(SeqControl* seq) {
    post(seq, TM_STOP);
}

void seqEnd(SeqControl* seq) {
    post(seq, TM_SEQ_END);
}

void seqDestroy(SeqControl* seq) {
    if (!seq) return;
    post(seq, TM_SEQ_QUIT);
    if (WaitForSingleObject(seq->thread, kQuitWait) != WAIT_OBJECT_0) {
        SetEvent(seq->stop);
        if (WaitForSingleObject(seq->thread, kStopWait) != WAIT_OBJECT_0) {
            std::lock_guard<std::mutex> lk(g_orphanMx);
            orphans().push_back(seq);
            return;
        }
    }
    release(seq);
}

int seqOrphans() {
    std::lock_guard<std::mutex> lk(g_orphanMx);
    return int(orphans().size());
}
