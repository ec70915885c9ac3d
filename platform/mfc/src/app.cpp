// The application object, its loop, and the join between the toolkit's
// event loop and the Win32 queues.
#include "mfc/frame.h"
#include "mfcinternal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <cstdlib>

#include <atomic>
#include <thread>

void AfxDeleteTempMap();

namespace {

CWinApp* g_app = nullptr;
std::thread::id g_guiThread;
QTimer* g_waitTimer = nullptr;
QAbstractEventDispatcher* g_dispatcher = nullptr;
std::atomic<bool> g_drainPosted{false};

// Drains the Win32 queue when a wake-up arrives while a nested toolkit
// loop runs (our own pumps never run one).
class Drainer : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        g_drainPosted = false;
        if (QThread::currentThread()->loopLevel() > 0) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(m.wParam));
                    break;
                }
                if (!AfxPreTranslateMessage(&m)) {
                    TranslateMessage(&m);
                    DispatchMessageA(&m);
                }
            }
        }
        return true;
    }
};
Drainer* g_drainer = nullptr;

void pumpHook(void*) {
    if (std::this_thread::get_id() != g_guiThread) return;
    MvxNestedPump nested;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    mvxFlushRetired();
}

BOOL waitHook(void*, int timeoutMs) {
    if (std::this_thread::get_id() != g_guiThread) return FALSE;
    MvxNestedPump nested;
    if (timeoutMs == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return TRUE;
    }
    if (timeoutMs > 0) g_waitTimer->start(timeoutMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    g_waitTimer->stop();
    return TRUE;
}

void wakeHook(void*) {
    if (g_dispatcher) g_dispatcher->wakeUp();
    if (g_drainer && !g_drainPosted.exchange(true))
        QCoreApplication::postEvent(g_drainer, new QEvent(QEvent::User));
}

// Without XDG_RUNTIME_DIR the toolkit warns at every start that it takes a
// folder of its own: that note is dropped, everything else passes on.
QtMessageHandler g_nextHandler = nullptr;

void quietRuntimeNote(QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
    if (type == QtWarningMsg && text.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) return;
    if (g_nextHandler) g_nextHandler(type, ctx, text);
}

void muteRuntimeNote() {
    if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d && *d) return;
    g_nextHandler = qInstallMessageHandler(quietRuntimeNote);
}

} // namespace

bool mvxOnGuiThread() {
    return std::this_thread::get_id() == g_guiThread;
}

void MvxGuiInit(int* argc, char** argv) {
    if (g_dispatcher) return;
    static int s_argc = 1;
    static char s_name[] = "mvxgui";
    static char* s_argv[] = {s_name, nullptr};
    if (!QCoreApplication::instance()) {
        if (!argc || !argv) {
            argc = &s_argc;
            argv = s_argv;
        }
        muteRuntimeNote();
        new QApplication(*argc, argv);
    }
    g_guiThread = std::this_thread::get_id();
    g_dispatcher = QAbstractEventDispatcher::instance();
    g_waitTimer = new QTimer;
    g_waitTimer->setSingleShot(true);
    g_waitTimer->setTimerType(Qt::PreciseTimer);
    g_drainer = new Drainer;
    mvxInstallBackend();
    mvxRegisterDialogClass();
    mvxRegisterControls();
    mvxRegisterMdiClient();
    static const MvxClipboardMirror mirror{
        [](const char* text) { QGuiApplication::clipboard()->setText(QString::fromUtf8(text)); },
        [](void* ctx, void (*put)(void*, const char*, size_t)) -> BOOL {
            QByteArray t = QGuiApplication::clipboard()->text().toUtf8();
            if (t.isEmpty()) return FALSE;
            put(ctx, t.constData(), static_cast<size_t>(t.size()));
            return TRUE;
        }};
    MvxSetClipboardMirror(&mirror);
    MvxSetPumpHook(pumpHook, nullptr);
    MvxSetWaitHook(waitHook, nullptr);
    MvxSetWakeHook(wakeHook, nullptr);
}

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName) {
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() {
    return g_app;
}

CWnd* AfxGetMainWnd() {
    return g_app ? g_app->m_pMainWnd : nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return m_exitCode;
}

bool mvxSystemMenuKey(const MSG* msg);

BOOL AfxPreTranslateMessage(MSG* msg) {
    if (mvxSystemMenuKey(msg)) return TRUE;
    // The message's window and its parents, up to the top-level window.
    for (HWND h = msg->hwnd; h;) {
        if (CWnd* w = CWnd::FromHandlePermanent(h); w && w->PreTranslateMessage(msg)) return TRUE;
        if (!(GetWindowLongA(h, GWL_STYLE) & WS_CHILD)) break;
        h = GetParent(h);
    }
    return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
    if (AfxPreTranslateMessage(msg)) return TRUE;
    // A message of a window outside the main window's tree still meets the
    // main window's translation (its accelerators).
    CWnd* main = m_pMainWnd;
    if (main && main->m_hWnd && msg->hwnd && msg->hwnd != main->m_hWnd &&
        !IsChild(main->m_hWnd, msg->hwnd) && CWnd::FromHandlePermanent(main->m_hWnd) == main)
        return main->PreTranslateMessage(msg);
    return FALSE;
}

BOOL CWinApp::OnIdle(LONG count) {
    // The bars' update handlers first, then the temporary objects.
    if (count == 0)
        if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd); frame && frame->m_hWnd)
            frame->OnIdleUpdateCmdUI();
    if (count >= 1) AfxDeleteTempMap();
    return count < 1;
}

BOOL CWinApp::PumpMessage() {
    MSG m;
    BOOL r = GetMessageA(&m, nullptr, 0, 0);
    if (r <= 0) {
        if (r == 0) m_exitCode = static_cast<int>(m.wParam);
        return FALSE;
    }
    if (!PreTranslateMessage(&m)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return TRUE;
}

int CWinApp::Run() {
    for (;;) {
        MSG m;
        LONG idle = 0;
        while (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idle++)) {
        }
        do {
            if (!PumpMessage()) return ExitInstance();
        } while (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    }
}

int AfxWinMain(int argc, char** argv) {
    static int s_argc;
    s_argc = argc;
    MvxGuiInit(&s_argc, argv);
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    if (!app->InitInstance()) {
        if (app->m_pMainWnd && IsWindow(app->m_pMainWnd->m_hWnd)) app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}

void mvxModalLoop(HWND dlg, const bool* done, int filterCode) {
    while (!*done) {
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
            if (HWND owner = dlg ? GetWindow(dlg, GW_OWNER) : HWND())
                SendMessageA(owner, WM_ENTERIDLE, static_cast<WPARAM>(filterCode),
                             static_cast<LPARAM>(dlg.v));
            if (*done) break;
        }
        BOOL r = GetMessageA(&m, nullptr, 0, 0);
        if (r <= 0) {
            // WM_QUIT ends the modal loop; the outer loop sees it too.
            if (r == 0) PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // The hooks, then the message's windows (a dialog object's
        // PreTranslateMessage runs the dialog manager); a dialog without an
        // object gets the dialog manager directly. The main window's
        // accelerators stay out of a modal loop.
        if (CallMsgFilterA(&m, filterCode)) continue;
        if (AfxPreTranslateMessage(&m)) continue;
        if (dlg && !CWnd::FromHandlePermanent(dlg) && IsDialogMessageA(dlg, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}
