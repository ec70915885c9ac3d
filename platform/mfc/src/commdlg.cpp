// Our own open and save dialogs: the folder's files of the chosen type in a
// list, the name in an edit, the types in a combo box; a hook and a child
// template as a child dialog below them, told of selection and type changes.
// A test script (the box responder) may drive the dialog once it is up.
#include "mfc/commdlg.h"
#include "mfcinternal.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT kAsk = WM_USER + 0x7F01; // posted to the dialog once it is up
// Set back to 0 when a file or font dialog starts, so a FALSE result with 0 here means the user
// cancelled. It is kept per thread, and the folder browser does not touch it.
thread_local DWORD t_error = 0;

struct Type {
    std::string name;
    std::string patterns;
};

// Lives on run()'s stack while the modal loop runs, and the dialog's messages reach it through
// DWLP_USER. The chosen type is not here but in ofn->nFilterIndex, where the caller finds it
// afterwards; child is null unless a hook's dialog was made.
struct State {
    LPOPENFILENAMEA ofn;
    bool save;
    std::string folder;
    std::vector<Type> types;
    HWND child;
    UINT boxType;
    std::string wildcard; // a typed pattern that filters the list until the type changes
};

std::vector<Type> typesOf(LPCSTR filter) {
    std::vector<Type> v;
    // Pairs of strings ending with an empty one; a name without its
    // patterns ends the list.
    for (const char* p = filter; p && *p;) {
        Type t;
        t.name = p;
        // Steps over the name and its null byte: "Text\0*.txt\0\0" gives the name "Text", then the
        // patterns "*.txt", and then the empty string that ends the loop.
        p += t.name.size() + 1;
        if (!*p) break;
        t.patterns = p;
        p += t.patterns.size() + 1;
        v.push_back(t);
    }
    // A null or empty filter still yields one type, so code that takes types.size() - 1 cannot
    // wrap around.
    if (v.empty()) v.push_back(Type{"All Files", "*.*"});
    return v;
}

// Tries the patterns between semicolons in turn: for "a.h" and "*.c;*.h" the first part fails,
// from moves to 4, and "*.h" matches. The comparison is case-sensitive, and an empty part matches
// nothing.
bool matches(const std::string& name, const std::string& patterns) {
    size_t from = 0;
    while (from <= patterns.size()) {
        size_t to = patterns.find(';', from);
        std::string p =
            patterns.substr(from, to == std::string::npos ? std::string::npos : to - from);
        // "*.*" is tested apart because fnmatch would demand a dot in the name, while here it
        // stands for all files, "Makefile" included.
        if (p == "*.*" || p == "*" || (!p.empty() && fnmatch(p.c_str(), name.c_str(), 0) == 0))
            return true;
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return false;
}

// Null until the pointer has been stored, so fileProc and hookProc test it before they do anything
// else.
State* stateOf(HWND dlg) {
    return reinterpret_cast<State*>(GetWindowLongPtrA(dlg, DWLP_USER));
}

std::string text(HWND dlg, int id) {
    char buf[1024];
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}

// A name starting with a slash stands as it is; others are joined to the folder, with no second
// slash after the root: "/" and "a" give "/a". An empty name gives an empty path, not the folder.
std::string pathOf(State* s, const std::string& name) {
    if (name.empty()) return {};
    if (name[0] == '/') return name;
    return s->folder + (s->folder.empty() || s->folder.back() == '/' ? "" : "/") + name;
}

void notifyHook(HWND dlg, State* s, UINT code);

// Rebuilds the list from the disk using the current folder, type and typed wildcard. Call it after
// changing any of them. An unreadable folder shows no entries besides "../".
void fillList(HWND dlg, State* s) {
    HWND list = GetDlgItem(dlg, lst1);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    // nFilterIndex counts from 1, with 0 taken as the first type, and an index past the end is
    // held to the last one.
    size_t type =
        std::min<size_t>(s->ofn->nFilterIndex ? s->ofn->nFilterIndex - 1 : 0, s->types.size() - 1);
    // The folders first, marked with a slash, to move through; then the
    // files of the chosen type.
    std::vector<std::string> names, folders;
    if (DIR* d = opendir(s->folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            struct stat st {};
            // Hidden entries, "." and ".." are left out, as are those stat cannot reach, such as
            // broken links. stat follows links, so a link to a folder is listed as a folder.
            if (n[0] == '.' || stat(pathOf(s, n).c_str(), &st)) continue;
            if (S_ISDIR(st.st_mode))
                folders.push_back(n + "/");
            else if (S_ISREG(st.st_mode) &&
                     (!s->wildcard.empty() || matches(n, s->types[type].patterns)))
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::sort(folders.begin(), folders.end());
    // A typed wildcard takes the place of the type's patterns: the loop above let every regular
    // file through, and the names are narrowed here.
    if (!s->wildcard.empty()) {
        std::vector<std::string> kept;
        for (const std::string& n : names)
            if (matches(n, s->wildcard)) kept.push_back(n);
        names.swap(kept);
    }
    // Added after sorting so that it stays at the top. The root has no parent to go to.
    if (s->folder != "/") folders.insert(folders.begin(), "../");
    for (const std::string& n : folders)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    for (const std::string& n : names)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    SetDlgItemTextA(dlg, stc1, s->folder.c_str());
}

// PATH is a folder: the dialog shows it (and true).
bool enterFolder(HWND dlg, State* s, const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) || !S_ISDIR(st.st_mode)) return false;
    char real[PATH_MAX];
    // Resolves "..", links and doubled slashes, so picking "../" in "/home/u" makes the folder
    // "/home" and not "/home/u/..". Until this succeeds, the state is unchanged.
    if (!realpath(path.c_str(), real)) return false;
    s->folder = real;
    // Cleared before the notification, so the hook is told an empty file name and not one left
    // from the previous folder.
    SetDlgItemTextA(dlg, edt1, "");
    fillList(dlg, s);
    notifyHook(dlg, s, CDN_FOLDERCHANGE);
    return true;
}

// Tells the hook's child dialog about an event, with the path the edit now stands for. Without a
// child it does nothing, so it can be called while the dialog is still being built.
void notifyHook(HWND dlg, State* s, UINT code) {
    if (!s->child) return;
    std::string file = pathOf(s, text(dlg, edt1));
    OFNOTIFYA n{};
    n.hdr.hwndFrom = dlg;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lpOFN = s->ofn;
    // Points into a local string. It is valid while the message is handled, and a hook that needs
    // the name later must copy it.
    n.pszFile = file.data();
    SendMessageA(s->child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Copies S into BUF of SIZE bytes; the length, or the size needed when it
// does not fit (nothing copied then).
LRESULT copyOut(const std::string& s, WPARAM size, LPARAM buf) {
    // Room for the null byte is needed too: "abc" with size 3 copies nothing and returns 4, while
    // size 4 copies it and returns 3. A null buffer thus asks for the size.
    if (!buf || size <= s.size()) return static_cast<LRESULT>(s.size() + 1);
    std::memcpy(reinterpret_cast<char*>(buf), s.c_str(), s.size() + 1);
    return static_cast<LRESULT>(s.size());
}

// NAME holds a wildcard in its last component: the list shows the files it
// matches (in the folder before it, when one is typed) and the dialog stays.
bool applyWildcard(HWND dlg, State* s, const std::string& name) {
    const size_t slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last.find_first_of("*?") == std::string::npos) return false;
    if (slash != std::string::npos && !enterFolder(dlg, s, pathOf(s, name.substr(0, slash + 1))))
        return true;
    s->wildcard = last;
    fillList(dlg, s);
    // enterFolder empties the edit, so the pattern is written back last.
    SetDlgItemTextA(dlg, edt1, last.c_str());
    return true;
}

// Handles OK and a double click on a file: wildcard, folder, default extension, the existence
// checks and the hook come in that order, and then the result is written. True means the dialog
// was ended; false leaves it open for another try.
bool finish(HWND dlg, State* s) {
    std::string name = text(dlg, edt1);
    if (name.empty()) return false;
    if (applyWildcard(dlg, s, name)) return false;
    std::string path = pathOf(s, name);
    // A folder typed or picked is opened, not returned.
    if (enterFolder(dlg, s, path)) return false;
    LPOPENFILENAMEA o = s->ofn;
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // The dot must come after the last slash: in "/a.d/x" the dot is at 2 and the slash at 4, so
    // the name has no extension and gets the default one.
    bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (!hasExt && o->lpstrDefExt && *o->lpstrDefExt) path += std::string(".") + o->lpstrDefExt;
    struct stat st {};
    // Tested after the extension was added, so the prompts below concern the name that will be
    // returned.
    bool exists = stat(path.c_str(), &st) == 0;
    if (!s->save && (o->Flags & OFN_FILEMUSTEXIST) && !exists) {
        MessageBoxA(dlg, (path + "\nFile not found.").c_str(),
                    o->lpstrTitle ? o->lpstrTitle : "Open", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (s->save && (o->Flags & OFN_OVERWRITEPROMPT) && exists &&
        MessageBoxA(dlg, (path + " already exists.\nDo you want to replace it?").c_str(),
                    o->lpstrTitle ? o->lpstrTitle : "Save As",
                    MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return false;
    if (s->child) {
        // Cleared first, so that an answer left by an earlier message is not read as a refusal. A
        // hook that sets a nonzero result keeps the dialog open.
        SetWindowLongPtrA(s->child, DWLP_MSGRESULT, 0);
        notifyHook(dlg, s, CDN_FILEOK);
        if (GetWindowLongPtrA(s->child, DWLP_MSGRESULT)) return false;
    }
    // nMaxFile has to exceed the length, as the null byte needs a place too. The dialog then ends
    // as cancelled, and the reason is left in t_error.
    if (!o->lpstrFile || o->nMaxFile <= path.size()) {
        // Too small: the first two bytes say the size needed.
        if (o->lpstrFile && o->nMaxFile >= 2) {
            auto need = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
            std::memcpy(o->lpstrFile, &need, 2);
        }
        t_error = FNERR_BUFFERTOOSMALL;
        EndDialog(dlg, IDCANCEL);
        return true;
    }
    std::memcpy(o->lpstrFile, path.c_str(), path.size() + 1);
    slash = path.rfind('/');
    o->nFileOffset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
    // Searched again because the default extension may have been appended since the first search.
    dot = path.rfind('.');
    // For "/a/b.txt" the file offset is 3 and the extension offset 5. Without an extension it is
    // the path's length, the place of the null byte.
    o->nFileExtension =
        static_cast<WORD>(dot != std::string::npos && dot > o->nFileOffset ? dot + 1 : path.size());
    if (o->lpstrFileTitle && o->nMaxFileTitle) {
        std::string title = path.substr(o->nFileOffset);
        // A title that is too long is cut to leave room for the null byte; it does not fail the
        // dialog.
        size_t n = std::min<size_t>(title.size(), o->nMaxFileTitle - 1);
        std::memcpy(o->lpstrFileTitle, title.data(), n);
        o->lpstrFileTitle[n] = 0;
    }
    EndDialog(dlg, IDOK);
    return true;
}

// The child dialog's procedure: the application's hook, called with its
// own type (it answers UINT_PTR), found through the open dialog above it.
INT_PTR CALLBACK hookProc(HWND child, UINT msg, WPARAM wp, LPARAM lp) {
    const State* s = stateOf(GetParent(child));
    // Without a hook function the child gets default handling.
    if (!s || !s->ofn->lpfnHook) return FALSE;
    return static_cast<INT_PTR>(s->ofn->lpfnHook(child, msg, wp, lp));
}

// Serves the list, type box and buttons, and the hook's CDM_ queries. A dialog procedure's return
// value just says whether the message was handled, so the queries leave their lengths in
// DWLP_MSGRESULT.
INT_PTR CALLBACK fileProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    State* s = stateOf(dlg);
    if (!s) return FALSE;
    switch (msg) {
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDOK:
            finish(dlg, s);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        case lst1:
            if (HIWORD(wp) == LBN_SELCHANGE || HIWORD(wp) == LBN_DBLCLK) {
                HWND list = GetDlgItem(dlg, lst1);
                int sel = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
                char buf[1024] = "";
                // Tested before copying, since LB_GETTEXT takes no buffer size; less than 1024
                // leaves room for the null byte. With no selection or a longer name, buf stays
                // empty.
                if (sel >= 0 && SendMessageA(list, LB_GETTEXTLEN, sel, 0) < LRESULT(sizeof buf))
                    SendMessageA(list, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(buf));
                const size_t n = std::strlen(buf);
                if (n && buf[n - 1] == '/') {
                    // Folder entries end in a slash. One click on them leaves the edit as it is,
                    // and a double click opens them.
                    if (HIWORD(wp) == LBN_DBLCLK) enterFolder(dlg, s, pathOf(s, buf));
                    return TRUE;
                }
                SetDlgItemTextA(dlg, edt1, buf);
                // Sent after the edit is filled, because the notification takes its path from
                // there.
                notifyHook(dlg, s, CDN_SELCHANGE);
                if (HIWORD(wp) == LBN_DBLCLK) finish(dlg, s);
            }
            return TRUE;
        case cmb1:
            if (HIWORD(wp) == CBN_SELCHANGE) {
                int sel = static_cast<int>(SendDlgItemMessageA(dlg, cmb1, CB_GETCURSEL, 0, 0));
                if (sel >= 0) s->ofn->nFilterIndex = static_cast<DWORD>(sel + 1);
                // Choosing a type ends a typed pattern; otherwise fillList would go on ignoring
                // the type's patterns.
                s->wildcard.clear();
                fillList(dlg, s);
                notifyHook(dlg, s, CDN_TYPECHANGE);
            }
            return TRUE;
        default:
            // Other commands (a help key's) go to the hook's child dialog.
            if (s->child && lp == 0) {
                SendMessageA(s->child, WM_COMMAND, wp, lp);
                return TRUE;
            }
            return FALSE;
        }
    case CDM_GETFILEPATH:
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, copyOut(pathOf(s, text(dlg, edt1)), wp, lp));
        return TRUE;
    case CDM_GETSPEC:
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, copyOut(text(dlg, edt1), wp, lp));
        return TRUE;
    case CDM_GETFOLDERPATH:
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, copyOut(s->folder, wp, lp));
        return TRUE;
    case kAsk: {
        MvxBoxInfo info{dlg, GetWindow(dlg, GW_OWNER), s->ofn->lpstrFile ? s->ofn->lpstrFile : "",
                        s->ofn->lpstrTitle ? s->ofn->lpstrTitle : "", s->boxType};
        // An id of 0 leaves the dialog to the user. The responder may have closed the window
        // itself, so that is checked before using it.
        if (int id = mvxAskResponder(&info); id && IsWindow(dlg)) {
            if (HWND b = GetDlgItem(dlg, id))
                PostMessageA(b, BM_CLICK, 0, 0);
            else
                EndDialog(dlg, id);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

HWND control(HWND dlg, LPCSTR cls, LPCSTR text, DWORD style, int x, int y, int w, int h, int id) {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dlg,
                           HMENU(static_cast<uint32_t>(id)), nullptr, nullptr);
}

// Builds the dialog, fills it, attaches the hook's child and then runs the modal loop. The result
// reaches the caller's structure in finish(); a cancelled dialog still leaves its nFilterIndex
// changed if another type was picked.
BOOL run(LPOPENFILENAMEA ofn, bool save) {
    t_error = 0;
    if (!ofn || ofn->lStructSize < sizeof(OPENFILENAMEA)) {
        t_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    State s{
        ofn, save, "", typesOf(ofn->lpstrFilter), {}, save ? MVX_BOX_SAVEFILE : MVX_BOX_OPENFILE, {}};
    // strnlen stops at nMaxFile in case the caller's buffer holds no null byte.
    std::string initial =
        ofn->lpstrFile ? std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile)) : "";
    // The given folder wins; next comes the folder part of the initial name, so "/a/b.txt" opens
    // "/a" with "b.txt" in the edit; last is the current directory.
    if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir) {
        s.folder = ofn->lpstrInitialDir;
    } else if (size_t slash = initial.rfind('/'); slash != std::string::npos) {
        s.folder = initial.substr(0, slash);
        initial = initial.substr(slash + 1);
    } else {
        char cwd[4096];
        s.folder = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    // Corrected in the caller's structure, so from here on the index names an existing type and
    // subtracting 1 is valid.
    if (ofn->nFilterIndex == 0 || ofn->nFilterIndex > s.types.size()) ofn->nFilterIndex = 1;
    const int w = 460, h = 300;
    HWND owner = ofn->hwndOwner;
    // The owner has to be a top-level window, so child windows are climbed until one without
    // WS_CHILD is found.
    while (owner && (GetWindowLongA(owner, GWL_STYLE) & WS_CHILD))
        owner = GetParent(owner);
    HWND dlg = mvxCreateBareDialog(ofn->lpstrTitle ? ofn->lpstrTitle
                                   : save          ? "Save As"
                                                   : "Open",
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU, owner, fileProc,
                                   reinterpret_cast<LPARAM>(&s), w, h);
    if (!dlg) {
        t_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    control(dlg, "Static", "", SS_NOPREFIX, 10, 8, w - 20, 18, stc1);
    control(dlg, "ListBox", "", WS_TABSTOP | WS_BORDER | LBS_NOTIFY, 10, 30, w - 20, 160, lst1);
    control(dlg, "Static", "File &name:", 0, 10, 200, 90, 20, 0xFFFF);
    control(dlg, "Edit", initial.c_str(), WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 100, 198, 240,
            22, edt1);
    control(dlg, "Static", "Files of &type:", 0, 10, 230, 90, 20, 0xFFFF);
    HWND combo =
        control(dlg, "ComboBox", "", WS_TABSTOP | CBS_DROPDOWNLIST, 100, 228, 240, 22, cmb1);
    control(dlg, "Button", save ? "&Save" : "&Open", WS_TABSTOP | BS_DEFPUSHBUTTON, 360, 198, 88,
            24, IDOK);
    control(dlg, "Button", "Cancel", WS_TABSTOP, 360, 228, 88, 24, IDCANCEL);
    for (const Type& t : s.types)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.name.c_str()));
    SendMessageA(combo, CB_SETCURSEL, ofn->nFilterIndex - 1, 0);
    SendMessageA(dlg, DM_SETDEFID, IDOK, 0);
    fillList(dlg, &s);
    // The hook is the procedure of a child dialog: the template's, or an
    // empty one; it goes below our controls.
    if (ofn->Flags & OFN_ENABLEHOOK) {
        const DLGPROC proc = hookProc;
        if ((ofn->Flags & OFN_ENABLETEMPLATE) && ofn->lpTemplateName) {
            s.child = CreateDialogParamA(ofn->hInstance, ofn->lpTemplateName, dlg, proc,
                                         reinterpret_cast<LPARAM>(ofn));
        } else {
            s.child =
                mvxCreateBareDialog("", WS_CHILD, dlg, proc, reinterpret_cast<LPARAM>(ofn), 0, 0);
            // Sent by hand, because the bare dialog has no template creation that would send it.
            // The hook gets the OPENFILENAME record as lParam in both cases.
            if (s.child) SendMessageA(s.child, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ofn));
        }
        if (s.child) {
            // The child below our controls; a wider one widens the dialog.
            RECT r{};
            GetWindowRect(s.child, &r);
            // A hook dialog of 500 by 80 makes the whole dialog 500 by 380: the greater width, and
            // 80 below our own 300.
            const int cw = std::max<int>(w, r.right - r.left);
            MoveWindow(s.child, 0, h, cw, r.bottom - r.top, TRUE);
            RECT d{};
            GetWindowRect(dlg, &d);
            MoveWindow(dlg, d.left, d.top, cw, h + (r.bottom - r.top), TRUE);
            ShowWindow(s.child, SW_SHOWNA);
            // Comes after the list is filled and the sizes are settled, so the hook can query the
            // dialog and place its controls.
            notifyHook(dlg, &s, CDN_INITDONE);
        }
    }
    SetFocus(GetDlgItem(dlg, edt1));
    // Posted, so the script is asked once the modal loop below is taking messages.
    PostMessageA(dlg, kAsk, 0, 0);
    return mvxRunModal(dlg, owner, MSGF_DIALOGBOX) == IDOK ? TRUE : FALSE;
}

} // namespace

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    return run(ofn, false);
}

BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn) {
    return run(ofn, true);
}

DWORD WINAPI CommDlgExtendedError(void) {
    return t_error;
}

// The font dialog.
namespace {

// The fixed set of faces on offer. A face from the caller that is not among them falls back to the
// first entry of the list.
const char* const kFaces[] = {"Courier New", "DejaVu Sans", "DejaVu Sans Mono",
                              "Helv",        "MS Gothic",   "Terminal"};
// Used twice: to filter the list for CF_FIXEDPITCHONLY, and to mark the returned font as fixed
// pitch.
bool fixedFace(const std::string& f) {
    return f == "Courier New" || f == "DejaVu Sans Mono" || f == "MS Gothic" || f == "Terminal";
}
// Suggestions in points. The size box is an editable drop-down, so other sizes can be typed and
// are checked at OK.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36};

// Our layout, with the item ids an app's template keeps.
const char kFontDialog[] = R"(DIALOG MVXFONTDLG "Font" WS_POPUP WS_CAPTION WS_SYSMENU
  LTEXT 1088 "&Font:"
  COMBOBOX 1136 "" CBS_DROPDOWNLIST
  LTEXT 1089 "Font st&yle:"
  COMBOBOX 1137 "" CBS_DROPDOWNLIST
  LTEXT 1090 "&Size:"
  COMBOBOX 1138 "" CBS_DROPDOWN
  GROUP 1072 "Effects"
    CHECKBOX 1040 "Stri&keout"
    CHECKBOX 1041 "&Underline"
  END
  LTEXT 1091 "&Color:"
  COMBOBOX 1139 "" CBS_DROPDOWNLIST
  LTEXT 1093 ""
  DEFPUSHBUTTON 1 "OK"
  PUSHBUTTON 2 "Cancel"
END
)";

void addOwnDialogs() {
    // Static because its address is handed over to the resource list and must stay good after this
    // function returns; the flag below keeps it from being added twice.
    static MvxResourceFile file{"commdlg", kFontDialog, nullptr};
    static bool added = false;
    if (!added) MvxAddResources(&file);
    added = true;
}

// hook is null unless CF_ENABLEHOOK is set, whatever lpfnHook holds, so fontProc tests just this
// field.
struct FontState {
    LPCHOOSEFONTA cf;
    LPCFHOOKPROC hook;
};

// Fills the boxes from the caller's LOGFONT, lets the hook see later messages first, and writes
// the choices back at OK. It works by item ids, so an application's template that keeps those ids
// needs no code of its own.
INT_PTR CALLBACK fontProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* st = reinterpret_cast<FontState*>(lp);
        // Stored before the controls are filled, since messages sent to the dialog from here on
        // look for it there.
        SetWindowLongPtrA(dlg, DWLP_USER, lp);
        LPCHOOSEFONTA cf = st->cf;
        const LOGFONTA* lf = cf->lpLogFont;
        std::string face = lf && (cf->Flags & CF_INITTOLOGFONTSTRUCT)
                               ? std::string(lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE))
                               : "";
        for (const char* f : kFaces)
            if (!(cf->Flags & CF_FIXEDPITCHONLY) || fixedFace(f))
                SendDlgItemMessageA(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f));
        if (!(cf->Flags & CF_NOVERTFONTS))
            SendDlgItemMessageA(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("@MS Gothic"));
        LRESULT at = SendDlgItemMessageA(dlg, cmb1, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(face.c_str()));
        // The search gives a negative value when the face is not listed, and the first entry is
        // chosen then.
        SendDlgItemMessageA(dlg, cmb1, CB_SETCURSEL, at < 0 ? 0 : at, 0);
        for (const char* s : {"Regular", "Bold"})
            SendDlgItemMessageA(dlg, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessageA(dlg, cmb2, CB_SETCURSEL, lf && lf->lfWeight >= FW_BOLD ? 1 : 0, 0);
        // Turns pixels at 96 per inch into points, rounded: a height of -13 gives (13 * 72 + 48) /
        // 96 = 10. A height of 0 starts at 10 points.
        int pt =
            lf && lf->lfHeight ? (std::abs(static_cast<int>(lf->lfHeight)) * 72 + 48) / 96 : 10;
        for (int s : kSizes)
            if (!(cf->Flags & CF_LIMITSIZE) || (s >= cf->nSizeMin && s <= cf->nSizeMax))
                SendDlgItemMessageA(dlg, cmb3, CB_ADDSTRING, 0,
                                    reinterpret_cast<LPARAM>(std::to_string(s).c_str()));
        // Written as text, so a size that is not in the list still shows.
        SetDlgItemInt(dlg, cmb3, static_cast<UINT>(pt), FALSE);
        if (lf) {
            CheckDlgButton(dlg, chx1, lf->lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dlg, chx2, lf->lfUnderline ? BST_CHECKED : BST_UNCHECKED);
        }
        PostMessageA(dlg, kAsk, 0, 0);
        // The hook sees WM_INITDIALOG with the record, like the app expects.
        if (st->hook)
            return static_cast<INT_PTR>(st->hook(dlg, msg, wp, reinterpret_cast<LPARAM>(cf)));
        return TRUE;
    }
    auto* st = reinterpret_cast<FontState*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (!st) return FALSE;
    // A nonzero answer from the hook ends the handling here, so a hook can take over OK, Cancel or
    // the script's message.
    if (st->hook && st->hook(dlg, msg, wp, lp)) return TRUE;
    if (msg == kAsk) {
        MvxBoxInfo info{dlg, GetWindow(dlg, GW_OWNER), "", "Font", MVX_BOX_CHOOSEFONT};
        if (int id = mvxAskResponder(&info); id && IsWindow(dlg)) {
            if (HWND b = GetDlgItem(dlg, id))
                PostMessageA(b, BM_CLICK, 0, 0);
            else
                EndDialog(dlg, id);
        }
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
    }
    if (LOWORD(wp) != IDOK) return FALSE;
    LPCHOOSEFONTA cf = st->cf;
    std::string face = text(dlg, cmb1);
    BOOL ok = FALSE;
    int pt = static_cast<int>(GetDlgItemInt(dlg, cmb3, &ok, FALSE));
    // A size that is no number, is out of range or breaks the caller's limits gives a beep and
    // keeps the dialog open, with the LOGFONT not yet touched.
    if (!ok || pt <= 0 || pt > 1638 ||
        ((cf->Flags & CF_LIMITSIZE) && (pt < cf->nSizeMin || pt > cf->nSizeMax)) ||
        ((cf->Flags & CF_FORCEFONTEXIST) && face.empty())) {
        MessageBeep(0);
        return TRUE;
    }
    if (LPLOGFONTA lf = cf->lpLogFont) {
        // Cleared first and filled with one byte less than its size, so the name ends in a null
        // byte even when it is cut.
        std::memset(lf->lfFaceName, 0, LF_FACESIZE);
        std::memcpy(lf->lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
        // The way back to pixels, rounded: 10 points give (960 + 36) / 72 = 13, stored as -13.
        // Negative means the height of the characters, without the internal leading.
        lf->lfHeight = -((pt * 96 + 36) / 72);
        lf->lfWeight =
            SendDlgItemMessageA(dlg, cmb2, CB_GETCURSEL, 0, 0) == 1 ? FW_BOLD : FW_NORMAL;
        lf->lfStrikeOut = IsDlgButtonChecked(dlg, chx1) == BST_CHECKED;
        lf->lfUnderline = IsDlgButtonChecked(dlg, chx2) == BST_CHECKED;
        // The low two bits hold the pitch; the family bits above them are kept.
        if (fixedFace(face)) lf->lfPitchAndFamily = (lf->lfPitchAndFamily & ~3) | FIXED_PITCH;
    }
    // This field counts tenths of a point.
    cf->iPointSize = pt * 10;
    EndDialog(dlg, IDOK);
    return TRUE;
}

} // namespace

BOOL WINAPI ChooseFontA(LPCHOOSEFONTA cf) {
    t_error = 0;
    if (!cf || cf->lStructSize < sizeof(CHOOSEFONTA) || !cf->lpLogFont) {
        t_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    addOwnDialogs();
    FontState st{cf, (cf->Flags & CF_ENABLEHOOK) ? cf->lpfnHook : nullptr};
    // The application's template is used just when both the flag and the name are given; otherwise
    // our own layout, which addOwnDialogs must have registered before this.
    LPCSTR tmpl =
        (cf->Flags & CF_ENABLETEMPLATE) && cf->lpTemplateName ? cf->lpTemplateName : "MVXFONTDLG";
    INT_PTR r = DialogBoxParamA(cf->hInstance, tmpl, cf->hwndOwner, fontProc,
                                reinterpret_cast<LPARAM>(&st));
    // -1 means the dialog could not be made, which sets it apart from a cancel.
    if (r == -1) t_error = CDERR_INITIALIZATION;
    return r == IDOK ? TRUE : FALSE;
}

// The folder browser.
namespace {

// What our LPITEMIDLIST values really point to. Callers treat them as opaque; SHGetPathFromIDListA
// and CoTaskMemFree cast them back, so an item list from elsewhere must not reach either.
struct Folder {
    std::string path;
};

struct BrowseState {
    LPBROWSEINFOA bi;
    std::string folder;
};

// Shows the current folder's subfolders, with ".." on top except at the root, puts its path in the
// edit and then tells the application's callback.
void fillFolders(HWND dlg, BrowseState* s) {
    HWND list = GetDlgItem(dlg, lst1);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    if (s->folder != "/") SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(".."));
    std::vector<std::string> names;
    if (DIR* d = opendir(s->folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            struct stat st {};
            std::string p = s->folder + (s->folder == "/" ? "" : "/") + n;
            if (n[0] != '.' && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    SetDlgItemTextA(dlg, edt1, s->folder.c_str());
    if (s->bi->lpfn) {
        // A local item list, good during the callback. The callback may ask for its path but must
        // neither keep nor free it.
        Folder f{s->folder};
        s->bi->lpfn(dlg, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(&f), s->bi->lParam);
    }
}

// Moves to a parent, a subfolder or an absolute path. If the target is no folder, nothing changes
// and the callback is not told.
void enter(HWND dlg, BrowseState* s, const std::string& name) {
    std::string next;
    if (name == "..") {
        size_t slash = s->folder.rfind('/');
        // From "/home/u" this gives "/home"; from "/home" the slash is at 0 and the result is "/",
        // not an empty path.
        next = slash == 0 || slash == std::string::npos ? "/" : s->folder.substr(0, slash);
    } else {
        next = name[0] == '/' ? name : s->folder + (s->folder == "/" ? "" : "/") + name;
    }
    struct stat st {};
    if (stat(next.c_str(), &st) || !S_ISDIR(st.st_mode)) return;
    // Trailing slashes are dropped, except for the root itself, because the step to the parent and
    // the display name both cut at the last slash.
    while (next.size() > 1 && next.back() == '/')
        next.pop_back();
    s->folder = next;
    fillFolders(dlg, s);
}

INT_PTR CALLBACK browseProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = reinterpret_cast<BrowseState*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (!s) return FALSE;
    switch (msg) {
    case BFFM_SETSELECTIONA:
        // A nonzero wp says that lp is a path string. Other forms of the message are accepted
        // without effect.
        if (wp && lp) enter(dlg, s, reinterpret_cast<const char*>(lp));
        return TRUE;
    case BFFM_SETSTATUSTEXTA:
        // The status line exists just when BIF_STATUSTEXT was given; without it the message is
        // ignored.
        if (HWND status = GetDlgItem(dlg, stc2))
            SetWindowTextA(status, lp ? reinterpret_cast<const char*>(lp) : "");
        return TRUE;
    case kAsk: {
        MvxBoxInfo info{dlg, GetWindow(dlg, GW_OWNER), s->bi->lpszTitle ? s->bi->lpszTitle : "",
                        "Browse For Folder", MVX_BOX_BROWSEFOLDER};
        if (int id = mvxAskResponder(&info); id && IsWindow(dlg)) {
            if (HWND b = GetDlgItem(dlg, id))
                PostMessageA(b, BM_CLICK, 0, 0);
            else
                EndDialog(dlg, id);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
        } else if (LOWORD(wp) == IDOK) {
            // A path typed in the edit counts when it is a folder.
            std::string typed = text(dlg, edt1);
            // The edit normally holds the current folder, so a different text means the user typed
            // a path. If that is no folder, the one shown before is returned.
            if (!typed.empty() && typed != s->folder) enter(dlg, s, typed);
            EndDialog(dlg, IDOK);
        } else if (LOWORD(wp) == lst1 && HIWORD(wp) == LBN_DBLCLK) {
            HWND list = GetDlgItem(dlg, lst1);
            int sel = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
            char buf[1024] = "";
            if (sel >= 0 && SendMessageA(list, LB_GETTEXTLEN, sel, 0) < LRESULT(sizeof buf)) {
                SendMessageA(list, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(buf));
                enter(dlg, s, buf);
            }
        }
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

// Null on cancel or failure. Otherwise the result is a heap block that the caller owns and gives
// back through CoTaskMemFree.
LPITEMIDLIST WINAPI SHBrowseForFolderA(LPBROWSEINFOA bi) {
    if (!bi) return nullptr;
    char cwd[4096];
    BrowseState s{bi, getcwd(cwd, sizeof cwd) ? cwd : "/"};
    const int w = 360, h = 320;
    HWND owner = bi->hwndOwner;
    while (owner && (GetWindowLongA(owner, GWL_STYLE) & WS_CHILD))
        owner = GetParent(owner);
    HWND dlg = mvxCreateBareDialog("Browse For Folder", WS_POPUP | WS_CAPTION | WS_SYSMENU, owner,
                                   browseProc, reinterpret_cast<LPARAM>(&s), w, h);
    if (!dlg) return nullptr;
    control(dlg, "Static", bi->lpszTitle ? bi->lpszTitle : "", 0, 10, 8, w - 20, 20, stc1);
    // The status line pushes the list down by 24, and its height shrinks to match: it ends at 232
    // either way, above the edit at 240.
    const int top = (bi->ulFlags & BIF_STATUSTEXT) ? 56 : 32;
    if (bi->ulFlags & BIF_STATUSTEXT) control(dlg, "Static", "", 0, 10, 30, w - 20, 20, stc2);
    control(dlg, "ListBox", "", WS_TABSTOP | WS_BORDER | LBS_NOTIFY, 10, top, w - 20, 232 - top,
            lst1);
    control(dlg, "Edit", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 10, 240, w - 20, 22, edt1);
    control(dlg, "Button", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, w - 196, 276, 88, 24, IDOK);
    control(dlg, "Button", "Cancel", WS_TABSTOP, w - 98, 276, 88, 24, IDCANCEL);
    SendMessageA(dlg, DM_SETDEFID, IDOK, 0);
    fillFolders(dlg, &s);
    // Called once the list is filled, so the callback can already send BFFM_SETSELECTIONA to
    // choose a starting folder.
    if (bi->lpfn) bi->lpfn(dlg, BFFM_INITIALIZED, 0, bi->lParam);
    PostMessageA(dlg, kAsk, 0, 0);
    if (mvxRunModal(dlg, owner, MSGF_DIALOGBOX) != IDOK) return nullptr;
    if (bi->pszDisplayName) {
        // The last component: "/home/u" gives "u". The root gives an empty name, for which "/" is
        // used.
        std::string name = s.folder.substr(s.folder.rfind('/') + 1);
        if (name.empty()) name = "/";
        // The caller provides 260 bytes, so at most 259 are copied and the null byte follows.
        size_t n = std::min<size_t>(name.size(), 259);
        std::memcpy(bi->pszDisplayName, name.data(), n);
        bi->pszDisplayName[n] = 0;
    }
    return reinterpret_cast<LPITEMIDLIST>(new Folder{s.folder});
}

// FALSE for null arguments or a path that does not fit with its null byte; the caller's buffer is
// not written then.
BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR path) {
    if (!pidl || !path) return FALSE;
    const std::string& p = reinterpret_cast<const Folder*>(pidl)->path;
    // MAX_PATH bytes are the caller's.
    if (p.size() >= 260) return FALSE;
    std::memcpy(path, p.c_str(), p.size() + 1);
    return TRUE;
}

// Deletes through the real type, so that the path string inside is released too. Null is allowed.
void WINAPI CoTaskMemFree(void* p) {
    // Our item lists are the only blocks given out this way.
    delete static_cast<Folder*>(p);
}
