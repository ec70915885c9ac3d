// File drops: a window that accepts files (WS_EX_ACCEPTFILES) gets
// WM_DROPFILES with a drop handle when local files are dropped on it or
// on a child of it; the handle lists the paths until DragFinish.
#include "mfc/commctl.h"

#include "mfcinternal.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstring>
#include <set>
#include <string>
#include <vector>

// Turns a drag of local files over a widget into a WM_DROPFILES message for its window.
// mvxSyncDropTarget hangs one shared event filter on widgets whose window has WS_EX_ACCEPTFILES;
// on a drop the filter calls MvxDropFiles, which finds the accepting window, stores the paths and
// the point in a heap object and posts its address as the handle. The receiver reads it with
// DragQueryFileA and DragQueryPoint and must end with DragFinish, which frees it. A set of live
// handles tells a usable handle from a finished one.
struct HDROP__ {
    POINT pt;
    bool inClient;
    std::vector<std::string> paths;
};

namespace {

std::set<HDROP>& live() {
    static auto* s = new std::set<HDROP>;
    return *s;
}

// The handle is looked up by address before anything reads through it, so a null or finished one
// becomes null here and a zero answer in the callers.
HDROP valid(HDROP d) {
    return d && live().count(d) ? d : nullptr;
}

// The local files of a drag, empty when it carries none.
std::vector<std::string> localFiles(const QMimeData* data) {
    std::vector<std::string> out;
    if (!data || !data->hasUrls()) return out;
    for (const QUrl& u : data->urls())
        if (u.isLocalFile()) out.push_back(u.toLocalFile().toStdString());
    return out;
}

class DropFilter : public QObject {
  public:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::DragEnter && e->type() != QEvent::DragMove &&
            e->type() != QEvent::Drop)
            return false;
        auto* w = qobject_cast<QWidget*>(obj);
        HWND h = w ? mvxHwndOf(w) : HWND();
        // The three event types let through above derive from QDropEvent, which makes this cast
        // valid.
        auto* d = static_cast<QDropEvent*>(e);
        std::vector<std::string> files = localFiles(d->mimeData());
        if (!h || files.empty() || !(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) {
            d->ignore();
            return true;
        }
        d->acceptProposedAction();
        if (e->type() == QEvent::Drop) {
            std::vector<const char*> ptrs;
            for (const std::string& f : files)
                ptrs.push_back(f.c_str());
            QPoint p = d->position().toPoint();
            MvxDropFiles(h, ptrs.data(), static_cast<int>(ptrs.size()), POINT{p.x(), p.y()});
        }
        return true;
    }
};

DropFilter* filter() {
    static auto* f = new DropFilter;
    return f;
}

} // namespace

void mvxSyncDropTarget(HWND hwnd, QWidget* w) {
    bool accept = GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES;
    if (w->acceptDrops() == accept) return;
    w->removeEventFilter(filter());
    if (accept) w->installEventFilter(filter());
    w->setAcceptDrops(accept);
}

void WINAPI DragAcceptFiles(HWND hwnd, BOOL accept) {
    if (!IsWindow(hwnd)) return;
    LONG ex = GetWindowLongA(hwnd, GWL_EXSTYLE);
    // The style change makes the widget a drop target (or not).
    SetWindowLongA(hwnd, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~WS_EX_ACCEPTFILES));
}

BOOL WINAPI MvxDropFiles(HWND hwnd, const char* const* paths, int count, POINT pt) {
    // The window under the drop, or the nearest parent that takes files.
    HWND target = hwnd;
    // Each step up turns the point from the child's client coordinates into the parent's, by way
    // of the screen: a child at 30,20 in its parent with a drop at 5,5 gives 35,25. A window
    // without WS_CHILD ends the search.
    while (target && !(GetWindowLongA(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) {
        if (!(GetWindowLongA(target, GWL_STYLE) & WS_CHILD)) return FALSE;
        POINT s = pt;
        ClientToScreen(target, &s);
        target = GetParent(target);
        if (target) ScreenToClient(target, &s);
        pt = s;
    }
    if (!target || !paths || count <= 0) return FALSE;
    auto* d = new HDROP__;
    for (int i = 0; i < count; ++i)
        if (paths[i]) d->paths.emplace_back(paths[i]);
    RECT c{};
    GetClientRect(target, &c);
    d->pt = pt;
    d->inClient = pt.x >= c.left && pt.x < c.right && pt.y >= c.top && pt.y < c.bottom;
    // Entered before posting, so the handle is already valid when the message is read. A failed
    // post has no receiver to call DragFinish, so it is undone below.
    live().insert(d);
    if (!PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(d), 0)) {
        live().erase(d);
        delete d;
        return FALSE;
    }
    return TRUE;
}

UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR buf, UINT size) {
    HDROP d = valid(drop);
    if (!d) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(d->paths.size());
    if (index >= d->paths.size()) return 0;
    const std::string& p = d->paths[index];
    if (!buf) return static_cast<UINT>(p.size());
    if (size == 0) return 0;
    // One byte is kept for the terminator: a path of 10 bytes with size 5 copies 4 and returns 4.
    size_t n = std::min<size_t>(p.size(), size - 1);
    std::memcpy(buf, p.data(), n);
    buf[n] = 0;
    return static_cast<UINT>(n);
}

BOOL WINAPI DragQueryPoint(HDROP drop, LPPOINT pt) {
    HDROP d = valid(drop);
    if (!d) return FALSE;
    if (pt) *pt = d->pt;
    return d->inClient ? TRUE : FALSE;
}

void WINAPI DragFinish(HDROP drop) {
    if (HDROP d = valid(drop)) {
        live().erase(d);
        delete d;
    }
}

void CWnd::DragAcceptFiles(BOOL accept) {
    ::DragAcceptFiles(m_hWnd, accept);
}

void CWnd::OnDropFiles(HDROP drop) {
    // Unhandled drops are let go.
    DragFinish(drop);
}
