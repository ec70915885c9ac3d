// Node lists in movable global memory, source lines, fixed-width number
// formatters, text helpers, the help-file path, byte writes and the
// capability test.
#include "nodelist.h"

#include "app/app.h"
#include "dragrec.h"
#include "session/connect.h"

#include <exdrv.h>
#include <mvxcore.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Header in front of each node's record. LEVEL is the depth in the tree: a node's descendants are
// the nodes right after it with a higher level, up to the first that is not higher.
struct NodeHead {
    HGLOBAL next;
    int32_t level;
};
constexpr size_t kHead = sizeof(NodeHead);

// Leaves the block locked; a caller that gets a pointer must unlock it.
NodeHead* head(HGLOBAL n) {
    return static_cast<NodeHead*>(GlobalLock(n));
}

HGLOBAL nextOf(HGLOBAL n) {
    HGLOBAL r;
    if (NodeHead* h = head(n)) {
        r = h->next;
        GlobalUnlock(n);
    }
    return r;
}

void setNext(HGLOBAL n, HGLOBAL next) {
    if (NodeHead* h = head(n)) {
        h->next = next;
        GlobalUnlock(n);
    }
}

HGLOBAL makeNode(HGLOBAL next, const void* record, int32_t length, int32_t level) {
    HGLOBAL n = gmlNewNode(next, length, level);
    if (n && record && length > 0) {
        if (auto* p = static_cast<char*>(GlobalLock(n))) {
            std::memcpy(p + kHead, record, size_t(length));
            GlobalUnlock(n);
        }
    }
    return n;
}

} // namespace

HGLOBAL gmlNewNode(HGLOBAL next, int32_t length, int32_t level) {
    // GHND zeroes the block, so the one byte beyond LENGTH ends a text record with a zero even
    // when LENGTH leaves its terminator out.
    HGLOBAL n = GlobalAlloc(GHND, kHead + size_t(length > 0 ? length : 0) + 1);
    if (NodeHead* h = n ? head(n) : nullptr) {
        h->next = next;
        h->level = level;
        GlobalUnlock(n);
    }
    return n;
}

void gmlAppend(HGLOBAL* list, const void* record, int32_t length) {
    HGLOBAL n = makeNode(HGLOBAL(), record, length, 0);
    if (!*list)
        *list = n;
    else
        setNext(gmlLast(*list), n);
}

void gmlPrepend(HGLOBAL* list, const void* record, int32_t length) {
    *list = makeNode(*list, record, length, 0);
}

void gmlInsertBefore(HGLOBAL* list, const void* record, int32_t length, HGLOBAL node) {
    if (!*list || node == *list) {
        gmlPrepend(list, record, length);
        return;
    }
    // A null NODE matches the last node's empty link, so the record goes to the end; a NODE that
    // is not in the list adds nothing.
    HGLOBAL prev = gmlPrev(*list, node);
    if (!prev) return;
    setNext(prev, makeNode(node, record, length, 0));
}

// Goes behind the parent's whole subtree, which makes it the last child. With A(0), B(1), C(2),
// D(0), a child appended to A lands between C and D at level 1.
void gmlAppendChild(HGLOBAL parent, const void* record, int32_t length) {
    HGLOBAL last = gmlLastDescendant(parent);
    setNext(last, makeNode(nextOf(last), record, length, gmlGetLevel(parent) + 1));
}

void gmlInsertChildAt(HGLOBAL parent, const void* record, int32_t length, int32_t count) {
    HGLOBAL at = parent;
    // Steps along the flat list, grandchildren included: COUNT 1 or less inserts right after the
    // parent, 3 after the second node behind it.
    for (int32_t i = 1; i < count && gmlNext(at); ++i)
        at = gmlNext(at);
    setNext(at, makeNode(nextOf(at), record, length, gmlGetLevel(parent) + 1));
}

HGLOBAL gmlNext(HGLOBAL node) {
    return node ? nextOf(node) : HGLOBAL();
}

int32_t gmlCount(HGLOBAL list) {
    int32_t n = 0;
    for (HGLOBAL p = list; p; p = nextOf(p))
        ++n;
    return n;
}

HGLOBAL gmlNth(HGLOBAL node, int32_t n) {
    HGLOBAL p = node;
    for (int32_t i = 0; p && i < n; ++i)
        p = nextOf(p);
    return p;
}

HGLOBAL gmlLast(HGLOBAL node) {
    HGLOBAL p = node;
    while (p) {
        HGLOBAL q = nextOf(p);
        if (!q) break;
        p = q;
    }
    return p;
}

// Links run forward only, so the predecessor is found by a walk from FIRST; null when NODE is
// FIRST or is not found.
HGLOBAL gmlPrev(HGLOBAL first, HGLOBAL node) {
    for (HGLOBAL p = first; p; p = nextOf(p))
        if (nextOf(p) == node) return p;
    return HGLOBAL();
}

int32_t gmlGetLevel(HGLOBAL node) {
    int32_t level = -1;
    if (NodeHead* h = node ? head(node) : nullptr) {
        level = h->level;
        GlobalUnlock(node);
    }
    return level;
}

HGLOBAL gmlLastDescendant(HGLOBAL node) {
    int32_t level = gmlGetLevel(node);
    HGLOBAL last = node;
    for (HGLOBAL p = gmlNext(node); p && gmlGetLevel(p) > level; p = nextOf(p))
        last = p;
    return last;
}

// Gives the first later node that is no deeper. It can be an ancestor's sibling at a lower level,
// so gmlMove compares the levels itself.
HGLOBAL gmlNextSibling(HGLOBAL node) {
    int32_t level = gmlGetLevel(node);
    HGLOBAL p = gmlNext(node);
    while (p && gmlGetLevel(p) > level)
        p = nextOf(p);
    return p;
}

HGLOBAL gmlPrevSibling(HGLOBAL* list, HGLOBAL node) {
    int32_t level = gmlGetLevel(node);
    HGLOBAL found;
    // The last match before NODE wins. When NODE is a first child, that is its parent, with a
    // lower level.
    for (HGLOBAL p = *list; p && p != node; p = nextOf(p))
        if (gmlGetLevel(p) <= level) found = p;
    return found;
}

void* gmlLockData(HGLOBAL node) {
    auto* p = static_cast<char*>(GlobalLock(node));
    return p ? p + kHead : nullptr;
}

void gmlUnlock(HGLOBAL node) {
    GlobalUnlock(node);
}

// Frees one node alone and returns its successor, read first because the link goes with the block.
// With a null PREV the caller must mend whatever pointed here. PROC gets the record while it is
// locked and must not free the node itself.
HGLOBAL gmlFreeNode(HGLOBAL node, HGLOBAL prev, gmlFreeProc proc) {
    HGLOBAL next = nextOf(node);
    if (prev) setNext(prev, next);
    if (proc) {
        proc(gmlLockData(node));
        gmlUnlock(node);
    }
    GlobalFree(node);
    return next;
}

void gmlDeleteChildren(HGLOBAL node, gmlFreeProc proc) {
    int32_t level = gmlGetLevel(node);
    HGLOBAL p = gmlNext(node);
    // NODE is the predecessor each time, as the node being freed is the one directly behind it.
    while (p && gmlGetLevel(p) > level)
        p = gmlFreeNode(p, node, proc);
}

// The children go first, so that NODE's own link already points past its subtree when gmlFreeNode
// reads it. NODE must be in the list: without a predecessor it is taken for the head.
void gmlDelete(HGLOBAL* list, HGLOBAL node, gmlFreeProc proc) {
    gmlDeleteChildren(node, proc);
    HGLOBAL prev = node == *list ? HGLOBAL() : gmlPrev(*list, node);
    HGLOBAL next = gmlFreeNode(node, prev, proc);
    if (!prev) *list = next;
}

void gmlDeleteAll(HGLOBAL* list, gmlFreeProc proc) {
    HGLOBAL p = *list;
    while (p)
        p = gmlFreeNode(p, HGLOBAL(), proc);
    *list = HGLOBAL();
}

// Swaps two neighbouring subtrees by rewriting links; no record is copied and handles stay valid.
// For A, A1, B, B1, C with A moved down, B becomes the head, B1 links to A and A1 to C.
int gmlMove(HGLOBAL* list, HGLOBAL node, int16_t direction) {
    // The two blocks [a .. aEnd] and [b .. bEnd] that change places, a first.
    HGLOBAL a, b;
    int32_t level = gmlGetLevel(node);
    if (direction == 0) {
        a = node;
        b = gmlNextSibling(node);
        if (!b || gmlGetLevel(b) != level) return -1;
    } else if (direction == 1) {
        b = node;
        a = gmlPrevSibling(list, node);
        if (!a || gmlGetLevel(a) != level) return -1;
    } else {
        return -1;
    }
    HGLOBAL aEnd = gmlLastDescendant(a), bEnd = gmlLastDescendant(b);
    HGLOBAL before = a == *list ? HGLOBAL() : gmlPrev(*list, a);
    // Read before the links change, since bEnd is about to point at a.
    HGLOBAL after = nextOf(bEnd);
    // before -> b .. bEnd -> a .. aEnd -> after
    if (before)
        setNext(before, b);
    else
        *list = b;
    setNext(bEnd, a);
    setNext(aEnd, after);
    return 0;
}

// ---- Source lines ----

namespace {

const char* fileNamePart(const char* path) {
    const char* s = std::strrchr(path, '/');
    return s ? s + 1 : path;
}

} // namespace

// Only the part of PATH after the last slash is looked up. OUT needs SRC_LINE_SIZE bytes: it gets
// at most 319 characters and a zero, or an empty text when the call fails.
uint32_t srcGetLineText(int32_t program, const char* path, uint16_t line, char* out) {
    char buf[SRC_LINE_SIZE + 64] = {};
    uint32_t rc = CmnGetSrcLine(uint32_t(program), fileNamePart(path), line, buf);
    if (rc == 0) {
        std::strncpy(out, buf, SRC_LINE_SIZE - 1);
        out[SRC_LINE_SIZE - 1] = 0;
    } else {
        out[0] = 0;
    }
    return rc;
}

uint32_t srcGetLineCount(int32_t program, const char* path, uint16_t* out) {
    *out = 0;
    return CmnGetSrcNum(uint32_t(program), path, out);
}

// ---- Fixed-width numbers ----

namespace {

// The DIGITS low-order places of the number text T, right-aligned in WIDTH
// places filled with PAD.
int placeRight(const char* t, char* buf, int width, char pad) {
    if (width <= 0) {
        if (buf) buf[0] = 0;
        return 0;
    }
    int n = int(std::strlen(t));
    // Too long a text loses its high places: 12345 in 3 places becomes 345, while 42 in 5 gets
    // three pad characters in front. BUF needs WIDTH + 1 bytes.
    const char* from = n > width ? t + (n - width) : t;
    int len = int(std::strlen(from));
    std::memset(buf, pad, size_t(width - len));
    std::memcpy(buf + (width - len), from, size_t(len));
    buf[width] = 0;
    return width;
}

} // namespace

int fmtDecRight(uint32_t value, char* buf, int width) {
    char t[16];
    std::snprintf(t, sizeof t, "%u", value);
    return placeRight(t, buf, width, ' ');
}

int fmtHex16(uint16_t value, char* buf, int width) {
    char t[8];
    std::snprintf(t, sizeof t, "%04X", value);
    return placeRight(t, buf, width, '0');
}

int fmtHex32(uint32_t value, char* buf, int width) {
    char t[12];
    std::snprintf(t, sizeof t, "%08X", value);
    return placeRight(t, buf, width, '0');
}

// ---- Text ----

void fmtExpandTabs(char* text, int32_t tabWidth, size_t size) {
    if (!text || size == 0 || !std::strchr(text, '\t')) return;
    size_t limit = std::min<size_t>(399, size - 1);
    int32_t tw = tabWidth > 0 ? tabWidth : 1;
    std::string out;
    for (const char* p = text; *p && out.size() < limit; ++p) {
        if (*p == '\t') {
            // A tab gives at least one blank: with width 4, a tab after two characters adds 2
            // blanks and one after four adds 4.
            do
                out += ' ';
            while (out.size() % size_t(tw) != 0 && out.size() < limit);
        } else {
            out += *p;
        }
    }
    if (out.size() > limit) out.resize(limit);
    std::memcpy(text, out.c_str(), out.size() + 1);
}

int strReplaceFirst(char* text, const char* find, const char* repl, size_t size) {
    if (!text || !find || !repl || !*find || size == 0) return 0;
    char* at = std::strstr(text, find);
    if (!at) return 0;
    size_t tl = std::strlen(text), fl = std::strlen(find), rl = std::strlen(repl);
    size_t result = tl - fl + rl;
    if (result > std::min<size_t>(4351, size - 1)) return 0;
    // The tail moves with its terminator before REPL is written, because a longer REPL would
    // overwrite it. When "." in "a.b" becomes "::", two bytes move one place right.
    std::memmove(at + rl, at + fl, tl - size_t(at - text) - fl + 1);
    std::memcpy(at, repl, rl);
    return 0;
}

int guiCharsWidth(HWND wnd, HFONT font, int32_t n) {
    if (n > 100 || n <= 0) return 0;
    HDC dc = GetDC(wnd);
    if (!dc) return 0;
    HGDIOBJ old;
    if (font) old = SelectObject(dc, font);
    std::string xs(size_t(n), 'X');
    SIZE sz{};
    GetTextExtentPoint32A(dc, xs.c_str(), n, &sz);
    if (font) SelectObject(dc, old);
    ReleaseDC(wnd, dc);
    return sz.cx;
}

// ---- Help file ----

namespace {

bool fileExists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Tries the hlp directory beside the program's own, then the program's own. OUT may be null to ask
// only whether the file is there; otherwise it needs MAX_PATH + 16 bytes.
int helpGetFilePath(char* out) {
    appStartOptions o;
    appGetStartOptions(1, &o);
    char name[MAX_PATH] = "mvxgui";
    if (o.help[0]) std::snprintf(name, sizeof name, "%s", o.help);
    if (char* blank = std::strchr(name, ' ')) *blank = 0;
    std::string file = std::string(name) + ".CHM";
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dir = self;
    dir = dir.substr(0, dir.rfind('/') + 1);
    for (const std::string& cand : {dir + "../hlp/" + file, dir + file}) {
        if (fileExists(cand)) {
            if (out) std::snprintf(out, MAX_PATH + 16, "%s>second", cand.c_str());
            return 0;
        }
    }
    if (out) std::snprintf(out, MAX_PATH, "%s", file.c_str());
    return 61441;
}

// ---- Memory write ----

uint32_t guiMemSetBytes(uint32_t address, uint16_t count, const uint8_t* bytes) {
    if (count == 0) return 0;
    std::string text;
    char b[4];
    for (uint16_t i = 0; i < count; ++i) {
        // Two digits, a blank and the zero fill B exactly; bytes 0x0A and 0xFF become the text "0A
        // FF ".
        std::snprintf(b, sizeof b, "%02X ", bytes[i]);
        text += b;
    }
    return MemSetValue(address, 1, text.c_str());
}

// ---- Capabilities ----

int guiIsFeatureOn(int32_t code) {
    appStartOptions o;
    appGetStartOptions(1, &o);
    const ExEnvInfo& env = appEnvInfo();
    const int hw = o.hwKind;
    if (code > 0) {
        // A positive code must be a single bit of the mask: 3 fails for its two bits and 32 is not
        // in the mask, so both give 0 whatever the hardware reports.
        constexpr uint32_t kMaskBits = 1 | 2 | 4 | 8 | 16 | 64 | 128 | 256 | 512 | 1024 | 2048 |
                                       8192 | 16384 | 65536 | 262144 | 1048576 | 2097152;
        return (uint32_t(code) & kMaskBits) == uint32_t(code) && (code & (code - 1)) == 0 &&
                       (env.cap_flags & uint32_t(code))
                   ? 1
                   : 0;
    }
    switch (code) {
    case -1: case -2: case -6: case -7: case -8: case -9: case -10:
    case -25: case -26: case -27: case -29: case -30: case -37: case -39:
        return hw == 4;
    case -23: case -24: case -28: case -33:
        return hw == 3 || hw == 4;
    case -32: case -34: case -38: case -42:
        return hw == 1 || hw == 3 || hw == 4;
    case -36:
        return hw <= 1;
    case -5:
        return 1;
    case -22:
        return env.trcmem_size != 0;
    case -21:
        return env.btrcmem_size != 0;
    case -20:
        return env.tim_num != 0;
    case -19:
        return env.evn_num != 0 && env.trcmem_size != 0;
    case -18:
    case -17:
        return env.evn_num != 0;
    case -16:
        return env.reserved3 != 0;
    case -15:
        return env.evn_acc_num != 0;
    case -14:
        return env.evn_exe_num != 0;
    case -44: {
        const BoardInfo& b = appBoardInfo();
        return (b.flags & 4) && b.model == EX_MODEL_TAPSTICK2;
    }
    default:
        return 0;
    }
}

void guiMoveDlgItem(HWND dlg, uint16_t id, const RECT* screen) {
    HWND item = GetDlgItem(dlg, id);
    if (!item || !screen) return;
    POINT tl{screen->left, screen->top}, br{screen->right, screen->bottom};
    // MoveWindow places a child relative to its parent's client area, so both corners are
    // converted first.
    ScreenToClient(dlg, &tl);
    ScreenToClient(dlg, &br);
    MoveWindow(item, tl.x, tl.y, br.x - tl.x, br.y - tl.y, TRUE);
    InvalidateRect(item, nullptr, TRUE);
}

void evtCopyCondition(const VcDragRecord* drag, evtCondItem* out) {
    *out = evtCondItem{};
    out->kind = drag->kind;
    out->window = drag->window;
    // The item was zeroed above, so leaving the last byte out keeps the text terminated.
    memcpy(out->text, drag->text, sizeof out->text - 1);
    if (drag->kind >= 0x100 && drag->kind <= 0x1FF)
        snprintf(out->source, sizeof out->source, "%.256s", drag->sourceData);
    // A value of 26 is written as 26 for kind 0x101 and as 0x1A for 0x102 or 0x202; other kinds
    // leave the text empty.
    if (drag->kind == 0x101) snprintf(out->value, sizeof out->value, "%u", unsigned(drag->value));
    else if (drag->kind == 0x102 || drag->kind == 0x202)
        snprintf(out->value, sizeof out->value, "0x%lX", static_cast<unsigned long>(drag->value));
}
