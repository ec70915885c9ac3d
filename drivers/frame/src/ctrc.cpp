// The call trace in the shared section.
#include "ctrc.h"
#include "drvframe.h"

#include <win32/message.h>
#include <win32/sync.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Builds trace records as text in a named memory section that processes can share, and hands
// finished ones to this process's trace file or else to its window. A record is ctrc_begin, then
// ctrc_value and ctrc_block calls, then ctrc_end; put appends at the shared write position, and
// endRecord delivers the text and moves the start past it. The window gets only a position and the
// first four bytes, with which ctrc_debug3 fetches the text. File requests pass through a shared
// state byte that ctrc_debug1 sets and ctrc_enabled acts on.
struct Local {
    // Taken only by ctrc_end, around endRecord. The calls that build a record run without it, so
    // one record must be ended before another is begun.
    std::mutex mx;
    std::string section;
    uint8_t* base = nullptr;
    HWND window{};  // the window this process gave Debug1
    int fd = -1;    // the trace file, when this process holds it
};
// Made at first use; freed as the library's very last exit step, after its
// detach and the exit handlers that still trace (no static destructor: at
// process exit those run before the library's detach).
Local* g_local = nullptr;
Local& local() {
    static Local* first = g_local = new Local;  // the first use, once across threads
    (void)first;
    // Traced after the final free (single-threaded by then): a fresh record, not a freed one.
    if (!g_local) g_local = new Local;
    return *g_local;
}
// Destructors run from high priority numbers to low and those up to 100 are reserved, so 101 comes
// after the ordinary ones. The null pointer makes local() build a new record if something still
// traces.
__attribute__((destructor(101))) void freeLocal() {
    delete g_local;
    g_local = nullptr;
}

// Section fields are read and written byte by byte, low byte first, so an offset need not be
// aligned.
uint16_t get16(const uint8_t* s, int off) {
    return uint16_t(s[off] | s[off + 1] << 8);
}
uint32_t get32(const uint8_t* s, int off) {
    return uint32_t(s[off]) | uint32_t(s[off + 1]) << 8 | uint32_t(s[off + 2]) << 16 |
           uint32_t(s[off + 3]) << 24;
}
void put16(uint8_t* s, int off, uint16_t v) {
    s[off] = uint8_t(v);
    s[off + 1] = uint8_t(v >> 8);
}
void put32(uint8_t* s, int off, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[off + i] = uint8_t(v >> (8 * i));
}

void initialImage(uint8_t* s) {
    std::memset(s, 0, CTRC_SECTION_SIZE);
    put16(s, CTRC_OFF_SIZE, CTRC_TEXT_SIZE);
    // Set from the start so that put drops text until the first ctrc_begin clears it.
    s[CTRC_OFF_OVERFLOW] = 1;
    put16(s, CTRC_OFF_LIMIT, 256);
}

// Usable size of the text area, never beyond it.
int textSize(const uint8_t* s) {
    const int n = get16(s, CTRC_OFF_SIZE);
    return n > CTRC_TEXT_SIZE ? CTRC_TEXT_SIZE : n;
}

// Appends to the open record, which runs from start to wpos. Once the overflow flag is set, the
// rest of the record is dropped without a sign to the caller.
void put(const char* text, size_t len) {
    uint8_t* s = ctrc_section();
    if (!s || s[CTRC_OFF_OVERFLOW]) return;
    const int size = textSize(s);
    int start = get16(s, CTRC_OFF_START), wpos = get16(s, CTRC_OFF_WPOS);
    if (wpos > size - 1 || start > wpos) start = wpos = 0;
    int room = size - wpos - 4;
    // The open record moves to the front to stay in one piece. With size 1000, start 900, wpos 990
    // and 20 bytes to add, room is 6; the 90 bytes move to 0 and room becomes 906.
    if (int(len) > room && start != 0) {
        std::memmove(s, s + start, size_t(wpos - start));
        wpos -= start;
        room += start;
        start = 0;
    }
    // Still too long even from the front: the text is cut to what fits, and the flag keeps later
    // pieces from landing behind the gap.
    if (int(len) > room) {
        len = room > 0 ? size_t(room) : 0;
        s[CTRC_OFF_OVERFLOW] = 1;
    }
    std::memcpy(s + wpos, text, len);
    wpos += int(len);
    s[wpos] = 0;
    put16(s, CTRC_OFF_START, uint16_t(start));
    put16(s, CTRC_OFF_WPOS, uint16_t(wpos));
}

void putf(const char* fmt, uint32_t v) {
    char b[16];
    const int n = std::snprintf(b, sizeof b, fmt, v);
    put(b, size_t(n));
}

const char kEol[2] = {'\x5E', '\xFF'};

// Id 270 becomes the bytes 41 and 0E. Ids 0 and 256 write nothing; another multiple of 256 would
// put a zero byte, which ends the text for its readers.
void ident(char* b, size_t& n, uint16_t id) {
    if (id == 0 || id == 256) return;
    b[n++] = char(0x40 + id / 256);
    b[n++] = char(id % 256);
}

void lineStart(uint16_t id) {
    char b[3] = {'\x5E'};
    size_t n = 1;
    ident(b, n, id);
    put(b, n);
}

int widthOf(uint8_t kind) {
    switch (kind) {
    case 129: case 193: case 209: return 1;
    case 130: case 194: return 2;
    case 132: case 196: return 4;
    default: return 0;
    }
}

// Copied rather than dereferenced, so the data may be unaligned; the zeroed v leaves the upper
// bytes clear for widths 1 and 2.
uint32_t element(const uint8_t* p, int w, uint32_t i) {
    uint32_t v = 0;
    std::memcpy(&v, p + size_t(i) * size_t(w), size_t(w));
    return v;
}

void closeFile(Local& l) {
    if (l.fd >= 0) close(l.fd);
    l.fd = -1;
}

// A note goes to the window only.
void noteLocked(uint16_t status, const char* text);

void endRecord(bool toFile) {
    uint8_t* s = ctrc_section();
    if (!s) return;
    Local& l = local();
    const int size = textSize(s);
    int start = get16(s, CTRC_OFF_START), wpos = get16(s, CTRC_OFF_WPOS);
    if (wpos > size - 1 || start > wpos) start = wpos = 0;
    if (toFile && l.fd >= 0) {
        // The terminating zero belongs to the record: start 100 and wpos 150 give 51 bytes, and
        // the next record starts at 151.
        const size_t n = size_t(wpos - start) + 1;
        if (write(l.fd, s + start, n) != ssize_t(n)) {
            put16(s, CTRC_OFF_FERROR, 19);
            closeFile(l);
            s[CTRC_OFF_FSTATE] = 0;
            // Steps past the failed record first, because the note below is built at the same
            // positions and would otherwise be appended to it.
            put16(s, CTRC_OFF_START, uint16_t(wpos + 1));
            put16(s, CTRC_OFF_WPOS, uint16_t(wpos + 1));
            noteLocked(19, "write error");
            return;
        }
    } else if (l.window && l.window == HWND(get32(s, CTRC_OFF_WINDOW))) {
        // The message is posted, not waited for, so the text may have been overwritten when the
        // receiver asks for it. The first four bytes go along as the check value for ctrc_debug3.
        PostMessageA(l.window, 0x600, WPARAM(start), LPARAM(get32(s, start)));
    }
    put16(s, CTRC_OFF_WPOS, uint16_t(wpos + 1));
    put16(s, CTRC_OFF_START, uint16_t(wpos + 1));
}

void noteLocked(uint16_t status, const char* text) {
    if (!ctrc_classon(CTRC_NOTES)) return;
    ctrc_begin(78, status);
    ctrc_block(256, CTRC_TEXT, text, 0);
    // Not ctrc_end: a write error gets here with mx already held, and std::mutex must not be
    // locked twice by one thread. Passing false also keeps the note from writing to the file
    // again.
    endRecord(false);
}

// A bare file name of at most 14 characters.
bool goodName(const char* name) {
    const size_t n = std::strlen(name);
    return n > 0 && n <= 14 && !std::strpbrk(name, "/\\") && !std::strstr(name, "..");
}

} // namespace

// Has an effect only while no section is mapped, since ctrc_section returns a mapped base before
// it looks at the name. Null selects the name built from the driver's.
void ctrc_set_section(const char* name) {
    local().section = name ? name : "";
}

uint8_t* ctrc_section() {
    Local& l = local();
    if (l.base) return l.base;
    std::string name = l.section;
    if (name.empty()) {
        const char* drv = frame_ops()->name;
        name = std::string(drv ? drv : "drv") + "_ZJQ0Sha";
    }
    HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  CTRC_SECTION_SIZE, name.c_str());
    if (!m) return nullptr;
    // Must be read before the next system call can replace the error code. Only the process that
    // created the section fills it; others keep the contents they find.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    auto* p = static_cast<uint8_t*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, CTRC_SECTION_SIZE));
    // The mapped view keeps the section alive, so the handle is not needed any longer.
    CloseHandle(m);
    if (!p) return nullptr;
    if (!existed) initialImage(p);
    l.base = p;
    return p;
}

uint32_t ctrc_flags() {
    const uint8_t* s = ctrc_section();
    return s ? get32(s, CTRC_OFF_FLAGS) : 0;
}

uint16_t ctrc_mask() {
    const uint8_t* s = ctrc_section();
    return s ? get16(s, CTRC_OFF_MASK) : 0;
}

// Gives the window only while the shared field still names it; a later ctrc_debug1 in another
// process replaces that field.
HWND ctrc_own_window() {
    const uint8_t* s = ctrc_section();
    const HWND w = local().window;
    return s && w && get32(s, CTRC_OFF_WINDOW) == w.v ? w : HWND();
}

void ctrc_post_copy(uint16_t cls, UINT msg, WPARAM wp) {
    const HWND w = ctrc_own_window();
    if (w && ctrc_classon(cls)) PostMessageA(w, msg, wp, 0);
}

// Nothing is on without a shared window, even when records go to a file.
bool ctrc_classon(uint16_t cls) {
    const uint8_t* s = ctrc_section();
    if (!s) return false;
    const uint32_t shared = get32(s, CTRC_OFF_WINDOW);
    if (!shared) return false;
    uint16_t mask = get16(s, CTRC_OFF_MASK);
    if (local().window.v == shared && (mask & CTRC_NOT_SELF)) mask = 0;
    // Every bit of cls must be set: mask 6 with cls 3 leaves 2 and gives false.
    return (mask & cls) == cls;
}

// Carries out a pending file request before answering for the class: state 16 asks for a close, 17
// for an open, and 1 means open. It therefore has to run before ctrc_begin, as its notes are
// records of their own.
bool ctrc_enabled(uint16_t cls) {
    uint8_t* s = ctrc_section();
    if (!s) return false;
    Local& l = local();
    if (s[CTRC_OFF_FSTATE] == 16) {
        closeFile(l);
        s[CTRC_OFF_FSTATE] = 0;
        noteLocked(0, "file close");
        return false;
    }
    if (s[CTRC_OFF_FSTATE] == 17) {
        char name[15];
        std::memcpy(name, s + CTRC_OFF_FILE, 14);
        name[14] = 0;
        // Cleared before the attempt, so a failed open is not tried again on the next call.
        s[CTRC_OFF_FSTATE] = 0;
        // The name is checked again because it comes from shared memory. O_EXCL refuses an
        // existing file instead of overwriting it.
        const int fd = goodName(name) ? open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
        if (fd < 0 && errno == EEXIST) {
            put16(s, CTRC_OFF_FERROR, 17);
            noteLocked(17, "same file error");
            return false;
        }
        if (fd < 0) {
            put16(s, CTRC_OFF_FERROR, 18);
            noteLocked(18, "open error");
        } else {
            closeFile(l);
            l.fd = fd;
            s[CTRC_OFF_FSTATE] = 1;
            noteLocked(0, "file open");
        }
    }
    return ctrc_classon(cls);
}

void ctrc_begin(uint8_t code, int32_t result) {
    uint8_t* s = ctrc_section();
    if (!s) return;
    s[CTRC_OFF_OVERFLOW] = 0;
    char b[32];
    // Sequence 5, code 77 and result 0 give "05", 5E, CD, "0000", 5E, FF. The first four bytes
    // thus hold the sequence number and the code. A negative result takes eight digits, which b
    // has room for.
    const int n = std::snprintf(b, sizeof b, "%02X\x5E%c%04X\x5E\xFF", unsigned(s[CTRC_OFF_SEQ]),
                                char(uint8_t(code + 128)), uint32_t(result));
    put(b, size_t(n));
    s[CTRC_OFF_SEQ] = uint8_t(s[CTRC_OFF_SEQ] + 1);
}

void ctrc_value(uint16_t id, int width, uint32_t value) {
    lineStart(id);
    putf(width == 1 ? "%02X" : width == 2 ? "%04X" : "%08X", value);
    put(kEol, 2);
}

void ctrc_block(uint16_t id, uint8_t kind, const void* p, uint32_t count) {
    const uint8_t* s = ctrc_section();
    if (!s) return;
    lineStart(id);
    if (kind == CTRC_TEXT || !p) {
        const char* t = p ? static_cast<const char*>(p) : "(null)";
        const size_t most = (count == 0 || count > 64) ? 64 : count;
        put(t, strnlen(t, most));
        put(kEol, 2);
        return;
    }
    put(kEol, 2);
    const int w = widthOf(kind);
    if (!w) return;
    const auto* d = static_cast<const uint8_t*>(p);
    const uint32_t limit = get16(s, CTRC_OFF_LIMIT);
    // The search for the zero element stops at the byte limit, so data without one is not read
    // further: limit 256 with width 4 looks at 64 elements at most.
    if (count == CTRC_COUNT_ZERO_END) {
        uint32_t n = 0;
        while (n < limit / uint32_t(w) && element(d, w, n))
            ++n;
        count = n;
    }
    bool cut = false;
    // The product is taken in 64 bits so that a huge count cannot wrap below the limit. With limit
    // 256 and width 2, a count of 200 becomes 128 and the cut is marked.
    if (uint64_t(count) * uint32_t(w) > limit) {
        count = limit / uint32_t(w);
        cut = true;
    }
    const int perLine = 16 / w;
    const char* fmt = w == 1 ? " %02X" : w == 2 ? " %04X" : " %08X";
    for (uint32_t i = 0; i < count; ++i) {
        putf(fmt, element(d, w, i));
        // Ends a line after 16 bytes of data and after the last element, but only once when both
        // coincide.
        if ((i + 1) % uint32_t(perLine) == 0 || i + 1 == count) put(kEol, 2);
    }
    if (cut) put("\x5E\xFE", 2);
}

void ctrc_end() {
    std::lock_guard<std::mutex> g(local().mx);
    endRecord(true);
}

void ctrc_note(uint16_t status, const char* text) {
    noteLocked(status, text);
}

void ctrc_restart() {
    if (uint8_t* s = ctrc_section()) {
        put16(s, CTRC_OFF_WPOS, 0);
        put16(s, CTRC_OFF_START, 0);
    }
}

void ctrc_store_path(const char* path) {
    uint8_t* s = ctrc_section();
    if (!s || !path) return;
    const size_t len = strnlen(path, 259);
    // The path sits at the very end of the text area and the usable size shrinks to just before
    // it. A path of 20 characters takes 21 bytes with its zero.
    const int size = int(CTRC_TEXT_SIZE - 1 - len);
    std::memcpy(s + size, path, len);
    s[size + int(len)] = 0;
    put16(s, CTRC_OFF_SIZE, uint16_t(size));
    // If the write position now lies within the path, start again at the front.
    if (get16(s, CTRC_OFF_WPOS) > size - 1 || get16(s, CTRC_OFF_START) > get16(s, CTRC_OFF_WPOS)) {
        put16(s, CTRC_OFF_WPOS, 0);
        put16(s, CTRC_OFF_START, 0);
    }
}

uint32_t ctrc_fail_count() {
    const uint8_t* s = ctrc_section();
    return s ? get32(s, CTRC_OFF_FAILS) : 0;
}

void ctrc_set_fail_count(uint32_t n) {
    if (uint8_t* s = ctrc_section()) put32(s, CTRC_OFF_FAILS, n);
}

uint32_t ctrc_debug1(HWND window, uint32_t flags, uint32_t classes, const char* file) {
    uint8_t* s = ctrc_section();
    if (!s) return 0;
    Local& l = local();
    // The low half of classes is the mask and the high half the byte limit for blocks: 0x01000006
    // gives mask 6 and limit 256.
    const uint16_t mask = uint16_t(classes);
    put16(s, CTRC_OFF_MASK, mask);
    if (!mask) put32(s, CTRC_OFF_FAILS, 0);
    put32(s, CTRC_OFF_WINDOW, window.v);
    l.window = window;
    put32(s, CTRC_OFF_FLAGS, flags);
    put16(s, CTRC_OFF_LIMIT, uint16_t(classes >> 16));
    uint16_t status = 0;
    if (!mask || !file) {
        if (s[CTRC_OFF_FSTATE] == 1 && l.fd >= 0) {
            closeFile(l);
            s[CTRC_OFF_FSTATE] = 0;
        } else {
            // Without the descriptor here, an open file is left for ctrc_enabled to close through
            // state 16; a request still waiting is dropped.
            s[CTRC_OFF_FSTATE] = s[CTRC_OFF_FSTATE] == 1 ? 16 : 0;
        }
    } else if (s[CTRC_OFF_FSTATE] != 0) {
        status = 1;
    } else if (goodName(file)) {
        std::memset(s + CTRC_OFF_FILE, 0, 15);
        std::memcpy(s + CTRC_OFF_FILE, file, std::strlen(file));
        // Only a request: the file is opened by the next ctrc_enabled call that sees state 17.
        s[CTRC_OFF_FSTATE] = 17;
        put16(s, CTRC_OFF_FERROR, 0);
    } else {
        status = 3;
    }
    char name[15];
    std::memcpy(name, s + CTRC_OFF_FILE, 14);
    name[14] = 0;
    ctrc_begin(77, status);
    ctrc_value(1, 2, mask);
    ctrc_value(2, 2, get16(s, CTRC_OFF_LIMIT));
    ctrc_block(270, CTRC_TEXT, name, 14);
    ctrc_value(1, 4, flags);
    ctrc_end();
    return get16(s, CTRC_OFF_WPOS);
}

int32_t ctrc_debug2() {
    return 18;
}

// Returns 0 on every path, so the caller learns from the text whether the record was still there.
// A record that fills length bytes is copied without a terminating zero.
int32_t ctrc_debug3(uint32_t pos, uint32_t length, char* out, uint32_t check) {
    const uint8_t* s = ctrc_section();
    if (!out || !length) return 0;
    const uint32_t size = s ? uint32_t(textSize(s)) : 0;
    if (s && pos + 4 <= size && get32(s, int(pos)) == check) {
        const char* from = reinterpret_cast<const char*>(s + pos);
        const size_t n = strnlen(from, std::min<size_t>(length, size - pos));
        std::memcpy(out, from, n);
        std::memset(out + n, 0, length - n);
        return 0;
    }
    // The text at pos is no longer the one asked for. The answer keeps the sequence digits and
    // code from check, followed by an empty rest.
    const char mark[7] = {char(check), char(check >> 8), '\x5E', char(check >> 24), '\x5E', '\xFF', 0};
    std::memcpy(out, mark, std::min<size_t>(length, 7));
    return 0;
}

void ctrc_detach() {
    uint8_t* s = ctrc_section();
    Local& l = local();
    // Another process may have put its own window there since; that one stays.
    if (s && l.window && get32(s, CTRC_OFF_WINDOW) == l.window.v) put32(s, CTRC_OFF_WINDOW, 0);
    l.window = HWND();
    if (l.fd >= 0) {
        closeFile(l);
        if (s) s[CTRC_OFF_FSTATE] = 0;
    }
    if (l.base) UnmapViewOfFile(l.base);
    l.base = nullptr;
}
