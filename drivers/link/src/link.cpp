// The adapter transport: a pair of overlapped pipes or a serial port, moved
// in requests of at most 64 KB with time-outs, the link-error count, and the
// transaction lock of an adapter shared through its radio unit.
#include "drvlink.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

constexpr DWORD kSetA = 0x0022001C;
constexpr DWORD kSetB = 0x00220020;
constexpr DWORD kGetInfo = 0x8094206C;
constexpr DWORD kSetConfig = 0x80942024;
constexpr DWORD kSelectPipe = 0x80942078;
constexpr DWORD kRelease = 0x8094207C;
constexpr DWORD kAbortPipe = 0x80942084;

constexpr DWORD kChunk = 0x10000;
constexpr DWORD kDtrRtsBits = 0x3030; // DTR control bits 4-5, RTS control bits 12-13

// For a serial port, cmd and reply are copies of the serial handle, so only serial may be closed.
// The pipe kinds own cmd and reply separately.
struct Link {
    // Decides how the link is closed, aborted and locked, so it is set before the first handle is
    // opened.
    uint16_t kind = OCD_LINK_NONE;
    HANDLE cmd = INVALID_HANDLE_VALUE;
    HANDLE reply = INVALID_HANDLE_VALUE;
    HANDLE serial = INVALID_HANDLE_VALUE;
    // A plain array: the library's detach closes the link after the
    // static objects' destructors have run at process exit.
    char serialPath[260] = {};
    DCB dcb{};
    OVERLAPPED wr{};
    OVERLAPPED rd{};
    // While this is not zero, writeAll and readAll refuse to start, until ocd_link_forget_errors
    // or ocd_link_reset clears it.
    uint16_t errors = 0;
    // True while this link owns the g_deviceName mutex, possibly across several calls when
    // keepLock is used.
    bool held = false;
};
Link g;

constexpr OcdLinkRules kOwnRules{10, true};
OcdLinkRules g_rules = kOwnRules;

// Chooses the transport in openLink; all zero means that no device has been listed.
GUID g_class{};
// Only tested for null, as the switch that turns transaction locking on. The mutex that is waited
// for and released is g_deviceName.
HANDLE g_radioTools = nullptr;
HANDLE g_deviceName = nullptr;

bool sameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

HANDLE openRw(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

// Accepts null as well as INVALID_HANDLE_VALUE and leaves the latter behind, so closing twice is
// harmless.
void closeHandle(HANDLE& h) {
    if (h != INVALID_HANDLE_VALUE && h) CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
}

void closeEvent(OVERLAPPED& ov) {
    if (ov.hEvent) CloseHandle(ov.hEvent);
    ov = OVERLAPPED{};
}

bool control(HANDLE h, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize) {
    DWORD got = 0;
    return DeviceIoControl(h, code, in, inSize, out, outSize, &got, nullptr) != FALSE;
}

void selectPipes() {
    uint8_t out = 0x01, in = 0x82;
    control(g.cmd, kSelectPipe, &out, 1, nullptr, 0);
    control(g.reply, kSelectPipe, &in, 1, nullptr, 0);
}

// Baud rate and DTR/RTS control of a serial port; false when the settings
// cannot be read or written.
bool setSerial(HANDLE h, DWORD baud, DCB* keep) {
    DCB d{};
    d.DCBlength = sizeof d;
    // The current state is read first so that only the baud rate and the DTR and RTS bits change,
    // and the port keeps its other settings.
    if (!GetCommState(h, &d)) return false;
    d.BaudRate = baud;
    d.fFlags &= ~kDtrRtsBits;
    if (!SetCommState(h, &d)) return false;
    if (keep) *keep = d;
    return true;
}

// On failure it leaves the handles already opened in g, and ocd_open_link then closes them.
bool openPipes(const std::string& path) {
    g.kind = sameGuid(g_class, OCD_CLASS_EXPIPE) ? OCD_LINK_EXPIPE : OCD_LINK_USB;
    Sleep(100);
    g.cmd = openRw(path + "\\pipe00");
    if (g.cmd == INVALID_HANDLE_VALUE) return false;
    Sleep(100);
    g.reply = openRw(path + "\\pipe01");
    if (g.reply == INVALID_HANDLE_VALUE) return false;
    if (g.kind == OCD_LINK_EXPIPE) {
        uint8_t a[8] = {g_rules.expipe_word}, b[8] = {1}, out[8];
        return control(g.cmd, kSetA, a, 8, out, 8) && control(g.cmd, kSetB, b, 8, out, 8);
    }
    uint8_t info[12];
    if (!control(g.cmd, kGetInfo, nullptr, 0, info, sizeof info)) return true; // stays kind 33
    g.kind = OCD_LINK_USB_CONFIGURED;
    // Configuration and pipe selection are skipped here because ocd_link_lock selects the pipes
    // once it owns the mutex.
    if (g_radioTools) return true; // pipes are selected at every transaction
    uint8_t cfg[260] = {0, 0, 1, 0, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0x00};
    if (!control(g.cmd, kSetConfig, cfg, sizeof cfg, nullptr, 0)) return false;
    selectPipes();
    return true;
}

// Overwrites the stored handles without closing them, so an earlier link has to be closed first.
bool openLink(const char* path) {
    g.cmd = g.reply = g.serial = INVALID_HANDLE_VALUE;
    g.wr = g.rd = OVERLAPPED{};
    g.serialPath[0] = 0;
    const GUID zero{};
    if (sameGuid(g_class, zero)) {
        g.kind = OCD_LINK_NONE;
        return false;
    }
    if (sameGuid(g_class, OCD_CLASS_EXSERIAL)) {
        g.kind = OCD_LINK_SERIAL;
        g.serial = openRw(path);
        if (g.serial == INVALID_HANDLE_VALUE || !setSerial(g.serial, 0xFFFFFFFFu, &g.dcb))
            return false;
        g.cmd = g.reply = g.serial;
        // The path must fit with its terminator. On this return serialPath is still empty, so
        // ocd_close_link closes the port but does not reopen it.
        if (std::strlen(path) >= sizeof g.serialPath) return false;
        std::strcpy(g.serialPath, path);
    } else if (!openPipes(path)) {
        return false;
    }
    // Manual-reset events stay signalled after a wait, which writeAll relies on when it waits
    // twice for one transfer.
    g.wr.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    g.rd.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    return g.wr.hEvent && g.rd.hEvent;
}

// A failed transfer: counted, and the link aborted.
int fail() {
    ocd_count_link_error();
    ocd_abort_link();
    return 0;
}

// A transfer that timed out or was refused at once: counted only under
// this driver's own rules.
int failSoft() {
    if (g_rules.count_timeouts) return fail();
    ocd_abort_link();
    return 0;
}

// Waits for a pending transfer and takes its byte count.
bool finish(HANDLE h, OVERLAPPED& ov, DWORD timeout, DWORD* done) {
    if (WaitForSingleObject(ov.hEvent, timeout) != WAIT_OBJECT_0) return false;
    return GetOverlappedResult(h, &ov, done, FALSE) != FALSE;
}

int writeAll(const uint8_t* p, uint32_t n, uint32_t timeout) {
    if (g.errors) return 0;
    while (n) {
        // A write of 150000 bytes goes out as 65536, 65536 and 18928 if each request is accepted
        // whole. A partial write just moves p on by what was taken.
        const DWORD want = n < kChunk ? n : kChunk;
        DWORD done = 0;
        g.wr.Offset = g.wr.OffsetHigh = 0;
        if (!WriteFile(g.cmd, p, want, &done, &g.wr)) {
            if (GetLastError() != ERROR_IO_PENDING) return fail();
            // This first wait separates a time-out, which goes to failSoft, from the other
            // failures. finish then waits on the same event, still signalled, and fetches the byte
            // count.
            if (WaitForSingleObject(g.wr.hEvent, timeout) == WAIT_TIMEOUT) return failSoft();
            if (!finish(g.cmd, g.wr, timeout, &done)) return fail();
        }
        // A write that moved nothing would never end.
        if (done == 0 || done > want) return fail();
        p += done;
        n -= done;
    }
    return 1;
}

// Collects short reads until n bytes are there. The time-out limits the time since data last
// arrived, not the whole transfer.
int readAll(uint8_t* p, uint32_t n, uint32_t timeout) {
    if (g.errors) return 0;
    if (n == 0) return 1;
    DWORD start = GetTickCount();
    uint32_t got = 0;
    while (got < n) {
        const DWORD want = n - got < kChunk ? n - got : kChunk;
        DWORD done = 0;
        g.rd.Offset = g.rd.OffsetHigh = 0;
        if (!ReadFile(g.reply, p + got, want, &done, &g.rd)) {
            if (GetLastError() != ERROR_IO_PENDING) return failSoft();
            // Every kind waits at most the caller's time-out, the pipes of
            // the pipe class too.
            const DWORD w = WaitForSingleObject(g.rd.hEvent, timeout);
            if (w == WAIT_TIMEOUT) return failSoft();
            if (w != WAIT_OBJECT_0) return fail();
            if (!GetOverlappedResult(g.reply, &g.rd, &done, FALSE)) {
                // For the pipe class a failed completion counts as zero bytes, and the loop reads
                // again until the time-out ends it.
                if (g.kind != OCD_LINK_EXPIPE) return fail();
                done = 0;
            }
        }
        if (done > want) return fail();
        got += done;
        if (got == n) return 1;
        // The value 0xFFFFFFFF waits without limit, so no elapsed time is checked.
        if (timeout != 0xFFFFFFFFu) {
            const DWORD now = GetTickCount();
            // Unsigned subtraction survives the wrap of the tick counter: a start of 0xFFFFFFF0
            // and a now of 0x10 give 32 ms.
            if (now - start > timeout) return failSoft();
            if (done) start = now;
        }
    }
    return 1;
}

} // namespace

void ocd_set_link_rules(const OcdLinkRules* rules) {
    g_rules = rules ? *rules : kOwnRules;
}

// Keeps a copy, so the caller's GUID need not outlive the call. Null clears the class.
void ocd_set_listed_class(const GUID* cls) {
    g_class = cls ? *cls : GUID{};
}

const GUID* ocd_listed_class() {
    return &g_class;
}

void ocd_set_radio_mutexes(void* radioTools, void* deviceName) {
    g_radioTools = radioTools;
    g_deviceName = deviceName;
}

// Any failure, a null path included, ends in ocd_close_link, so nothing stays half open.
int ocd_open_link(const char* path) {
    if (path && openLink(path)) return 1;
    ocd_close_link();
    return 0;
}

void ocd_close_link() {
    if (g.kind == OCD_LINK_SERIAL) {
        closeHandle(g.serial);
        // These were copies of the handle just closed, so they are only reset.
        g.cmd = g.reply = INVALID_HANDLE_VALUE;
        if (g.serialPath[0]) {
            // The port is opened afresh, after the working handle is gone, to write the closing
            // settings. Clearing serialPath afterwards keeps a second close from repeating this.
            HANDLE h = openRw(g.serialPath);
            if (h != INVALID_HANDLE_VALUE) {
                setSerial(h, 0, nullptr);
                CloseHandle(h);
            }
            g.serialPath[0] = 0;
        }
    } else {
        closeHandle(g.cmd);
        closeHandle(g.reply);
    }
    closeEvent(g.wr);
    closeEvent(g.rd);
}

uint16_t ocd_link_kind() {
    return g.kind;
}

int ocd_link_lock() {
    // The lock does not nest: after any number of calls with keepLock, a single unlock releases
    // it.
    if (!g_radioTools || g.held) return 1;
    const DWORD w = WaitForSingleObject(g_deviceName, 10000);
    // An abandoned mutex still passes to the waiter, so it counts as acquired.
    if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
        if (g_rules.count_timeouts) ocd_count_link_error();
        return 0;
    }
    if (g.kind == OCD_LINK_USB_CONFIGURED) selectPipes();
    g.held = true;
    return 1;
}

int ocd_link_unlock() {
    if (!g.held) return 1;
    g.held = false;
    // The pipes are released before the mutex, so that the next owner does not select them while
    // they are still held here.
    if (g.kind == OCD_LINK_USB_CONFIGURED) {
        control(g.cmd, kRelease, nullptr, 0, nullptr, 0);
        control(g.reply, kRelease, nullptr, 0, nullptr, 0);
    }
    // Windows lets only the owning thread release a mutex, so a transaction has to be locked and
    // unlocked on the same thread.
    return ReleaseMutex(g_deviceName) ? 1 : 0;
}

// Stops transfers but leaves the handles open. CancelIo reaches only requests issued by the
// calling thread.
void ocd_abort_link() {
    if (g.kind == OCD_LINK_USB_CONFIGURED) control(g.cmd, kAbortPipe, nullptr, 0, nullptr, 0);
    if (g.cmd != INVALID_HANDLE_VALUE) CancelIo(g.cmd);
    if (g.kind == OCD_LINK_USB_CONFIGURED) control(g.reply, kAbortPipe, nullptr, 0, nullptr, 0);
    // For a serial port both handles are the same, and it has already been cancelled above.
    if (g.reply != INVALID_HANDLE_VALUE && g.reply != g.cmd) CancelIo(g.reply);
}

void* ocd_link_pipe(int reply) {
    return reply ? g.reply : g.cmd;
}

OVERLAPPED* ocd_link_overlapped(int reply) {
    return reply ? &g.rd : &g.wr;
}

uint16_t ocd_link_errors() {
    return g.errors;
}

void ocd_link_forget_errors() {
    g.errors = 0;
}

void ocd_link_reset() {
    // Must come first, since the fresh Link below would drop the open handles and the stored port
    // path.
    ocd_close_link();
    g = Link{};
    g_rules = kOwnRules;
    g_class = GUID{};
    ocd_set_radio_mutexes(nullptr, nullptr);
}

void ocd_count_link_error() {
    // Stops at 0xFFFF instead of wrapping to 0, which would let transfers start again.
    if (g.errors != 0xFFFF) ++g.errors;
}

// Locks, writes, then reads; a null buffer or zero length skips that half. A failure in either
// half unlocks even when keepLock is set, so the caller has nothing to undo.
int ocd_transact(const void* send, uint32_t sendLen, uint32_t sendTimeout, void* recv,
                 uint32_t recvLen, uint32_t recvTimeout, int keepLock) {
    if (!ocd_link_lock()) return 0;
    if (send && sendLen && !writeAll(static_cast<const uint8_t*>(send), sendLen, sendTimeout)) {
        ocd_link_unlock();
        return 0;
    }
    if (recv && recvLen && !readAll(static_cast<uint8_t*>(recv), recvLen, recvTimeout)) {
        ocd_link_unlock();
        return 0;
    }
    // With keepLock the mutex stays held for the next call. ocd_send with keepLock 1 followed by
    // ocd_receive with 0 forms one undivided transaction.
    if (!keepLock) ocd_link_unlock();
    return 1;
}

int ocd_exchange(const void* send, uint32_t sendLen, uint32_t sendTimeout, void* recv,
                 uint32_t recvLen, uint32_t recvTimeout) {
    return ocd_transact(send, sendLen, sendTimeout, recv, recvLen, recvTimeout, 0);
}

int ocd_send(const void* buf, uint32_t len, uint32_t timeout, int keepLock) {
    return ocd_transact(buf, len, timeout, nullptr, 0, 0, keepLock);
}

int ocd_receive(void* buf, uint32_t len, uint32_t timeout, int keepLock) {
    return ocd_transact(nullptr, 0, 0, buf, len, timeout, keepLock);
}
