// Driving a GUI program as a person does: a private X server (Xvfb, with
// or without a window manager), the program as a process on it, its
// windows found through the program's test probe, and keys and mouse
// buttons pressed through the X server (XTest). Waits poll a state.
#pragma once
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace guidrive {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
    bool contains(const Rect& r) const {
        return r.x >= x && r.y >= y && r.x + r.w <= x + w && r.y + r.h <= y + h;
    }
};

// A window as the probe reports it (screen coordinates).
struct Win {
    uint64_t hwnd = 0, parent = 0, owner = 0;
    int id = 0;
    std::string cls, text;
    bool visible = false, enabled = false, active = false, focus = false;
    bool checked = false; // a check box or radio button that is checked
    Rect r;
};

// A menu-bar, popup-menu or tool-bar item.
struct Item {
    std::string text, tip;
    bool enabled = false;
    Rect r;
};

// Polls PRED every 20 ms until it holds or MS pass (long enough for a loaded
// machine: a wait that holds returns at once); true when it held.
bool waitUntil(const std::function<bool()>& pred, int ms = 30000);

// A child process; its output goes to LOG (appended).
class Process {
  public:
    Process(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& log);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    pid_t pid() const { return pid_; }
    // Still running (not reaped).
    bool running();
    // Waits up to MS for the end; true with STATUS (waitpid's) when it ended.
    bool waitExit(int ms, int* status = nullptr);
    void kill(int sig);

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// A private X server, :N chosen by the server itself; with WM an openbox on it.
class Screen {
  public:
    explicit Screen(bool windowManager);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    bool ready() const { return ready_; }
    const std::string& display() const { return name_; }
    bool windowManager() const { return wm_ != nullptr; }

    // Input through the X server.
    void move(int x, int y);
    void click(int x, int y, int button = 1);
    void click(const Rect& r, int button = 1) { click(r.cx(), r.cy(), button); }
    void doubleClick(const Rect& r);
    // BUTTON pressed (DOWN) or released where the pointer is, for drags.
    void button(int button, bool down);
    // Button 1 pressed at (X0, Y0), the pointer moved to (X1, Y1) in STEPS
    // even steps, released there: a drag and drop.
    void drag(int x0, int y0, int x1, int y1, int steps = 8);
    // KEYS as "F5", "ctrl+F5", "alt+f", "Return", "Escape", "Tab", "shift+Tab", "a".
    void key(const std::string& keys);
    // Types printable text.
    void type(const std::string& text);
    // The title of the top-level window that the X server shows at the
    // point (the one a click there reaches); empty when none.
    std::string titleAt(int x, int y);
    // The title of the window that the window manager made active; empty
    // without one.
    std::string activeTitle();
    // The title of the window that the top-level window titled TITLE is a
    // transient of (WM_TRANSIENT_FOR); empty when it is none's.
    std::string transientOwnerTitle(const std::string& title);
    // The whole screen as a PNG file.
    bool grab(const std::string& path);

  private:
    void keyCode(unsigned code, bool down);
    void flush();
    std::unique_ptr<Process> xvfb_;
    std::unique_ptr<Process> wm_;
    void* dpy_ = nullptr;
    std::string name_;
    bool ready_ = false;
};

// A GUI program on a screen, answering the probe at a private socket.
class Gui {
  public:
    Gui(const Screen& screen, const std::string& program, const std::vector<std::string>& args,
        const std::vector<std::string>& env = {});
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;
    Process& process() { return *proc_; }
    // The probe answers (the program's first window exists).
    bool ready(int ms = 60000);
    std::vector<Win> windows();
    std::vector<Item> items(uint64_t hwnd);
    std::vector<Item> popup();
    std::string tooltip();
    // A value the program offers to the probe under NAME; empty when none.
    std::string value(const std::string& name);
    // A shown top-level window whose text is CAPTION (or begins with it
    // when PREFIX).
    std::optional<Win> top(const std::string& caption, bool prefix = false);
    // A shown control with ID inside TOP.
    std::optional<Win> control(const Win& top, int id);
    // A shown window of class CLS inside TOP.
    std::optional<Win> ofClass(const Win& top, const std::string& cls);
    // The program's output so far.
    std::string log() const;

  private:
    std::vector<std::string> call(const std::string& line);
    std::string sock_, log_;
    int fd_ = -1;
    std::unique_ptr<Process> proc_;
};

} // namespace guidrive
