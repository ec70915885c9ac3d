// The probe of test builds: with MVX_GUI_PROBE naming a socket path, the
// program answers what a test that drives it through the X server needs to
// find: its windows with id, class, text, state and screen rectangle, the
// items of menu bars and tool bars, the open popup menu and the tool tip.
// It reads and never changes anything. One request a line; the answer is
// one record a line and an empty line.
//   windows          every window that has a widget
//   items HWND       the menu-bar, tool-bar or tab-control items of that window
//                    (a tab control's current tab has the tip "selected")
//   popup            the items of the popup menu that is up
//   tooltip          the tool tip shown, if any
//   focus            the focus window
//   value NAME       a value the program offers under NAME (mvxProbeValue)
#include "backend.h"
#include "mvxmfc.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QTabBar>
#include <QToolBar>
#include <QToolTip>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

void mvxStartProbe();

#ifdef MVX_GUI_PROBE

namespace {

std::map<std::string, std::string (*)()>& values() {
    static std::map<std::string, std::string (*)()> v;
    return v;
}

std::string quoted(const QString& s) {
    std::string out = "\"";
    for (char c : s.toStdString()) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string hex(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(v));
    return b;
}

std::string rectOf(const QWidget* w, const QRect& local) {
    const QPoint g = w->mapToGlobal(local.topLeft());
    return "x=" + std::to_string(g.x()) + " y=" + std::to_string(g.y()) +
           " w=" + std::to_string(local.width()) + " h=" + std::to_string(local.height());
}

std::string windowsAnswer() {
    std::string out;
    for (QWidget* w : QApplication::allWidgets()) {
        HWND h = mvxHwndOf(w);
        if (!h || mvxWidget(h) != w) continue;
        char cls[128] = "", text[512] = "";
        GetClassNameA(h, cls, sizeof cls);
        GetWindowTextA(h, text, sizeof text);
        // A password field's text stays in the program.
        auto* line = qobject_cast<QLineEdit*>(w->focusProxy() ? w->focusProxy() : w);
        if ((!std::strcmp(cls, "Edit") && (GetWindowLongA(h, GWL_STYLE) & ES_PASSWORD)) ||
            (line && line->echoMode() != QLineEdit::Normal))
            for (char* p = text; *p; ++p)
                *p = '*';
        const bool top = !(GetWindowLongA(h, GWL_STYLE) & WS_CHILD);
        const auto* button = qobject_cast<QAbstractButton*>(w);
        out += "hwnd=" + hex(h.v) + " parent=" + hex(top ? 0 : GetParent(h).v) +
               " owner=" + hex(top ? GetWindow(h, GW_OWNER).v : 0) +
               " id=" + std::to_string(top ? 0 : GetDlgCtrlID(h)) + " class=" + cls +
               " visible=" + (w->isVisible() ? "1" : "0") +
               " enabled=" + (IsWindowEnabled(h) && w->isEnabled() ? "1" : "0") +
               " active=" + (top && w->isActiveWindow() ? "1" : "0") +
               " focus=" + (GetFocus() == h ? "1" : "0") +
               " checked=" + (button && button->isCheckable() && button->isChecked() ? "1" : "0") + " " +
               rectOf(w, w->rect()) +
               " text=" + quoted(QString::fromUtf8(text)) + "\n";
    }
    return out;
}

std::string actionLine(const QWidget* host, QAction* a, const QRect& r) {
    if (a->isSeparator()) return {};
    return "text=" + quoted(a->text()) + " tip=" + quoted(a->toolTip()) +
           " enabled=" + (a->isEnabled() ? "1" : "0") + " " + rectOf(host, r) + "\n";
}

std::string itemsAnswer(HWND h) {
    std::string out;
    QWidget* w = mvxWidget(h);
    if (!w) return out;
    if (auto* bar = w->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (QAction* a : bar->actions())
            out += actionLine(bar, a, bar->actionGeometry(a));
        return out;
    }
    if (auto* tb = qobject_cast<QToolBar*>(w)) {
        for (QAction* a : tb->actions())
            if (QWidget* b = tb->widgetForAction(a)) out += actionLine(b, a, b->rect());
        return out;
    }
    if (auto* tabs = w->findChild<QTabBar*>())
        for (int i = 0; i < tabs->count(); ++i)
            out += "text=" + quoted(tabs->tabText(i)) + " tip=" +
                   quoted(i == tabs->currentIndex() ? QString("selected") : QString()) +
                   " enabled=" + (tabs->isTabEnabled(i) ? "1" : "0") + " " +
                   rectOf(tabs, tabs->tabRect(i)) + "\n";
    return out;
}

// The open menu's items, or the rows of a combo box's open list.
std::string popupAnswer() {
    std::string out;
    QWidget* up = QApplication::activePopupWidget();
    if (auto* m = qobject_cast<QMenu*>(up)) {
        for (QAction* a : m->actions())
            out += actionLine(m, a, m->actionGeometry(a));
        return out;
    }
    auto* view = up ? up->findChild<QAbstractItemView*>() : nullptr;
    if (!view || !view->model()) return out;
    QWidget* port = view->viewport();
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex i = view->model()->index(row, 0);
        const QRect r = view->visualRect(i).intersected(port->rect());
        if (r.isEmpty()) continue;
        out += "text=" + quoted(i.data().toString()) + " tip=\"\" enabled=1 " + rectOf(port, r) + "\n";
    }
    return out;
}

std::string answer(const std::string& line) {
    if (line == "windows") return windowsAnswer();
    if (line.rfind("items ", 0) == 0)
        return itemsAnswer(HWND(static_cast<uint32_t>(std::strtoull(line.c_str() + 6, nullptr, 16))));
    if (line == "popup") return popupAnswer();
    if (line == "tooltip")
        return QToolTip::isVisible() ? "text=" + quoted(QToolTip::text()) + "\n" : std::string();
    if (line == "focus") return "hwnd=" + hex(GetFocus().v) + "\n";
    if (line.rfind("value ", 0) == 0) {
        const auto v = values().find(line.substr(6));
        if (v != values().end()) return "value=" + quoted(QString::fromStdString(v->second())) + "\n";
    }
    return "error=" + quoted(QString::fromStdString(line)) + "\n";
}

struct Client {
    int fd;
    std::string in;
    QSocketNotifier* note;
};

void serve(Client* c) {
    char buf[512];
    const ssize_t n = read(c->fd, buf, sizeof buf);
    if (n <= 0) {
        c->note->setEnabled(false);
        c->note->deleteLater();
        close(c->fd);
        delete c;
        return;
    }
    c->in.append(buf, size_t(n));
    for (size_t nl; (nl = c->in.find('\n')) != std::string::npos;) {
        const std::string out = answer(c->in.substr(0, nl)) + "\n";
        c->in.erase(0, nl + 1);
        for (size_t at = 0; at < out.size();) {
            const ssize_t w = write(c->fd, out.data() + at, out.size() - at);
            if (w <= 0) break;
            at += size_t(w);
        }
    }
}

} // namespace

void mvxProbeValue(const char* name, std::string (*read)()) {
    if (name && read) values()[name] = read;
}

void mvxStartProbe() {
    const char* path = std::getenv("MVX_GUI_PROBE");
    if (!path || !*path) return;
    sockaddr_un addr{};
    if (std::strlen(path) >= sizeof addr.sun_path) return;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path);
    unlink(path);
    // Only this user may ask.
    const mode_t mask = umask(077);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    umask(mask);
    if (!bound || listen(fd, 4) != 0) {
        close(fd);
        return;
    }
    auto* accept = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
    QObject::connect(accept, &QSocketNotifier::activated, [fd] {
        const int cfd = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (cfd < 0) return;
        auto* c = new Client{cfd, {}, nullptr};
        c->note = new QSocketNotifier(cfd, QSocketNotifier::Read, qApp);
        QObject::connect(c->note, &QSocketNotifier::activated, [c] { serve(c); });
    });
    // The socket goes with the program.
    static std::string s_path = path;
    std::atexit([] { unlink(s_path.c_str()); });
}

#else

void mvxProbeValue(const char*, std::string (*)()) {}
void mvxStartProbe() {}

#endif
