// Driving the GUI layer in tests: windows found by id, commands, clicks and
// typing through the queue, what a widget shows, message boxes answered by
// script, pumping until a condition.
#pragma once
#include <mvxmfc.h>

#include <functional>
#include <string>
#include <vector>

namespace mvxtest {

// Starts the toolkit (offscreen unless QT_QPA_PLATFORM says otherwise).
void startGui();
// Runs the queue the way the application's loop does until PRED holds;
// false when it still does not after LIMITMS (a bound for a broken test,
// not a wait).
bool pumpUntil(const std::function<bool()>& pred, int limitMs = 5000);
// Runs what is in the queue now.
void pumpPending();
// The kernel's way of waiting: looks at the queue with PeekMessageA and
// dispatches what it finds, until DONE; false when it still does not after
// ROUNDS rounds.
bool kernelPump(const std::function<bool()>& done, int rounds = 2000000);
// The descendant of PARENT with control id ID.
HWND findById(HWND parent, int id);
// A WM_COMMAND for menu or accelerator command ID, sent.
void sendCommand(HWND wnd, int id);
// A left click in the middle of the window (or at X, Y), as the toolkit
// delivers it: through the queue.
void click(HWND wnd, int x = -1, int y = -1);
void doubleClick(HWND wnd, int x = -1, int y = -1);
// The left button pressed (DOWN) or released at X, Y of the window.
void mouseButton(HWND wnd, bool down, int x = -1, int y = -1);
// Typed keys: each character pressed and released on WND's widget; what
// they posted is then run.
void type(HWND wnd, const char* text);
// One key (a virtual key) pressed and released; SHIFT, CTRL, ALT held.
void key(HWND wnd, int vk, bool shift = false, bool ctrl = false, bool alt = false);
// What the widget shows: a label, a button's text, an edit's text, a
// combo box's current text; for a list view, the text of ROW, COLUMN.
std::string shown(HWND wnd);
std::string shownCell(HWND listView, int row, int column);
// Whether a check box or radio button shows a check.
bool shownChecked(HWND wnd);
// The font family the widget draws its text with, and whether it is fixed-pitch.
std::string shownFontFamily(HWND wnd);
bool shownFixedPitch(HWND wnd);
// Whether the text of a label, button or group box fits the widget's width
// (a check box's or radio button's mark counted); true for other widgets.
bool shownTextFits(HWND wnd);
// The widget's place in its top-level window, for overlap checks.
RECT shownRect(HWND wnd);
// Opens popup INDEX of the window's menu bar as a click on it does (the
// owner gets WM_INITMENU and WM_INITMENUPOPUP first); false when there is none.
bool openMenu(HWND wnd, int index);
// Chooses item ID of the popup that is open (a submenu is opened first
// when the item is in one) and closes the menus; false when it is not shown.
bool chooseMenuItem(HWND wnd, UINT id);
// Closes the open popups without a choice.
void closeMenus();
// What a shown menu item or tool-bar button looks like.
struct ShownItem {
    bool found = false;
    bool enabled = false;
    bool checked = false;
    std::string text;
    std::string tip;
};
ShownItem shownMenuItem(HWND wnd, UINT id);
ShownItem shownButton(HWND toolBar, UINT id);
// Clicks tool-bar button ID.
bool clickButton(HWND toolBar, UINT id);
// Drops local files on the window at X, Y (its middle when -1) as the
// toolkit's drag and drop does; false when the widget refused them.
bool dropFiles(HWND wnd, const std::vector<std::string>& paths, int x = -1, int y = -1);
// Whether the toolkit keeps the top-level window at least W by H.
bool shownMinimum(HWND wnd, int w, int h);
// Where a check-box list view draws ROW's box, in the view's coordinates.
RECT shownCheckBox(HWND listView, int row);
// The text the tooltip TIP shows now, empty while it shows none.
std::string shownTip(HWND tip);
// Saves a picture of the window's widget as a PNG (in the build folder).
bool grab(HWND wnd, const std::string& file);

// Answers message boxes in order and records what they showed. A box with
// no answer left fails the test and is answered with Cancel (or OK).
class BoxScript {
  public:
    struct Shown {
        std::string text;
        std::string caption;
        UINT type;
        DWORD helpContext; // the app's prompt context while the box was up
    };
    BoxScript();
    ~BoxScript();
    void answer(int id) { m_answers.push_back(Step{id, nullptr}); }
    // A dialog of ours (an open or save dialog) driven by ACT once it is
    // up; ACT answers the button to press (0: none).
    void act(std::function<int(HWND dlg)> act) { m_answers.push_back(Step{0, std::move(act)}); }
    const std::vector<Shown>& shown() const { return m_shown; }
    size_t unanswered() const { return m_answers.size(); }

  private:
    static int respond(void* ctx, const MvxBoxInfo* box);
    struct Step {
        int id;
        std::function<int(HWND)> act;
    };
    std::vector<Step> m_answers;
    std::vector<Shown> m_shown;
};

} // namespace mvxtest
