// The batch protocol: commands collected in the send buffer and sent when
// it passes the threshold or a command needs its reply, the watch slots
// whose results follow every reply, and the pipe transfers with their
// time-outs over the link that the on-chip-debug driver opens.
#include "pod.h"
#include "pod_internal.h"

#include <drvlink.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Commands are encoded into one shared send buffer, which leaves through pod_flush. Commands
// without a reply end in batched, which may let them wait; those with one end in withReply, which
// sends the buffer and then reads the answer. The shared state also tracks registered watches,
// because their results lengthen the next replies and their waiting times lengthen the read
// time-out. A watch is registered first, sent later and asked for with pod_watch_result, which
// forces a sync if no reply has come since.
const GUID GUID_EXUSB_INTERFACE = {
    0x0BBA41A1, 0x63F1, 0x4F58, {0xBF, 0x9C, 0x47, 0xA0, 0x1B, 0x7D, 0x47, 0x96}};

namespace {

// The buffer goes out only when longer than this. One word write takes 12 bytes, so five (60
// bytes) wait and the sixth (72) sends all six.
constexpr uint32_t kThreshold = 64;
constexpr uint32_t kSendTimeout = 10000;
constexpr DWORD kChunk = 0x10000;

// One registered watch. Its index is both the slot number sent with the command and the position
// of its result behind the reply data. Until a finished result arrives, value holds the expected
// value.
struct Slot {
    uint32_t address = 0, value = 0, status = 0;
    bool done = false;
};

struct SendState {
    std::vector<uint8_t> buf;
    uint32_t threshold = kThreshold;
    bool firstSend = true;
    Slot slots[POD_WATCH_SLOTS];
    uint16_t slotCount = 0;
    // Set once a result has been asked for: the slots stay readable for further queries until the
    // next reply or watch drops them.
    bool stale = false;
    // A watch is in the buffer, not yet sent.
    bool watchPending = false;
    // A watch was sent, but no reply has been read since.
    bool resultOwed = false;
    bool refused = false; // a watch past the slot table since the last send
    // Seconds of the watches registered since the last reply read.
    uint32_t watchSum = 0;
    uint32_t lastTimeout = 0;
};
SendState g;
std::vector<uint8_t> g_reply;

void put16(uint16_t v) {
    g.buf.push_back(uint8_t(v));
    g.buf.push_back(uint8_t(v >> 8));
}
void put32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        g.buf.push_back(uint8_t(v >> (8 * i)));
}
// Reading three words, for example, starts with the bytes 02 01 03 00.
void header(uint8_t op, uint8_t kind, uint16_t count) {
    g.buf.push_back(op);
    g.buf.push_back(kind);
    put16(count);
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A failed transfer: counted (when COUNT), and both pipes aborted.
int fail(bool count) {
    if (count) ocd_count_link_error();
    ocd_abort_link();
    return 0;
}

// Requests of at most 64 KB, overlapped, each waited for up to TIMEOUT ms;
// a time-out aborts without counting. A read that fails at once is not
// counted either.
int transfer(bool read, uint8_t* p, uint32_t n, uint32_t timeout) {
    // TIMEOUT applies to one request, not to the sum: 0x18000 bytes go as 0x10000 and 0x8000, each
    // with its own wait. After a short transfer the loop asks for the rest.
    while (n) {
        HANDLE h = ocd_link_pipe(read ? 1 : 0);
        if (h == INVALID_HANDLE_VALUE || !h) return 0;
        OVERLAPPED* ov = ocd_link_overlapped(read ? 1 : 0);
        const DWORD want = n < kChunk ? n : kChunk;
        DWORD done = 0;
        ov->Offset = ov->OffsetHigh = 0;
        const BOOL at = read ? ReadFile(h, p, want, &done, ov) : WriteFile(h, p, want, &done, ov);
        if (!at) {
            if (GetLastError() != ERROR_IO_PENDING) return fail(!read);
            const DWORD w = WaitForSingleObject(ov->hEvent, timeout);
            if (w == WAIT_TIMEOUT) return fail(false);
            if (w != WAIT_OBJECT_0) return fail(true);
            if (!GetOverlappedResult(h, ov, &done, FALSE)) return fail(true);
        }
        // A count above the request is a broken link; a request that moved
        // nothing would never end.
        if (done > want || done == 0) return fail(true);
        p += done;
        n -= done;
    }
    return 1;
}

int pipeWrite(const uint8_t* p, uint32_t n, uint32_t timeout) {
    if (n == 0) return 1;
    // Logged before the transfer, so a batch that then fails is handed to the log too.
    usblog_batch(p, n);
    return transfer(false, const_cast<uint8_t*>(p), n, timeout);
}

// The reply of N data bytes and the results of the registered slots.
int readReply(uint32_t n, void* out) {
    // Must come before the total, which would otherwise count 8 bytes for each slot whose result
    // was already fetched.
    if (g.stale) {
        g.slotCount = 0;
        g.stale = false;
    }
    // One word read with two slots registered expects 4 + 16 = 20 bytes. They land in g_reply
    // first, as OUT has room for the N data bytes only.
    const uint32_t total = n + 8u * g.slotCount;
    // Watches of 5 and 3 seconds give 10000 + 8000 = 18000 ms.
    const uint32_t timeout = kSendTimeout + 1000u * g.watchSum;
    g.lastTimeout = timeout;
    g.watchSum = 0;
    g.watchPending = g.resultOwed = false;
    if (g_reply.size() < total) g_reply.resize(total);
    if (!transfer(true, g_reply.data(), total, timeout)) return 0;
    if (out && n) std::memcpy(out, g_reply.data(), n);
    for (uint16_t i = 0; i < g.slotCount; ++i) {
        const uint8_t* r = g_reply.data() + n + 8u * i;
        // A result is a 16-bit status, a 16-bit done mark and the 32-bit value. With a zero mark
        // the slot keeps what it had.
        if (r[2] | r[3]) {
            g.slots[i].done = true;
            g.slots[i].status = uint32_t(r[0] | r[1] << 8);
            g.slots[i].value = get32(r + 4);
        }
    }
    return 1;
}

// After a command without a reply: sends when the buffer passed the
// threshold, else answers the fill length.
int batched() {
    if (g.buf.size() > g.threshold) return pod_flush();
    return int(g.buf.size());
}

int withReply(uint32_t n, void* out) {
    // A failed send returns at once instead of waiting for a reply.
    return pod_flush() && readReply(n, out) ? 1 : 0;
}

bool immediateRead(uint32_t a) {
    return a == 0xE2480 || a == 0xE2484 || a == 0x8000008 || (a >= 0x8001000 && a <= 0x800100F);
}

// Sends what is batched, then runs the command alone.
template <class F> int alone(F f) {
    // Earlier commands leave in their own transfer. With the threshold at 0, batched then sends
    // F's command at once, so the caller gets the send's result and not a fill length.
    pod_flush();
    g.threshold = 0;
    const int rc = f();
    g.threshold = kThreshold;
    return rc;
}

int readWordsChunked(const uint32_t* addrs, uint16_t n, uint32_t* values) {
    // Forty addresses go as 15, 15 and 10, each with its own reply. If a later one fails, the
    // values of the earlier ones are already stored.
    for (uint16_t i = 0; i < n;) {
        const uint16_t k = uint16_t(std::min<int>(n - i, POD_MAX_WORDS));
        header(POD_READ_WORDS, 1, k);
        for (uint16_t j = 0; j < k; ++j)
            put32(addrs[i + j]);
        uint8_t raw[4 * POD_MAX_WORDS];
        if (!withReply(4u * k, raw)) return 0;
        for (uint16_t j = 0; j < k; ++j)
            values[i + j] = get32(raw + 4 * j);
        i = uint16_t(i + k);
    }
    return 1;
}

} // namespace

int pod_flush() {
    static const uint8_t kLoneSync[4] = {POD_SYNC, 4, 0, 0};
    // The sync precedes the first batch in a transfer of its own. If it fails, the flag and the
    // batch are kept for the next flush.
    if (g.firstSend) {
        if (!pipeWrite(kLoneSync, 4, kSendTimeout)) return 0;
        g.firstSend = false;
    }
    const int ok = pipeWrite(g.buf.data(), uint32_t(g.buf.size()), kSendTimeout);
    // Emptied even after a failed write, so a lost batch is not sent again.
    g.buf.clear();
    g.resultOwed = g.resultOwed || g.watchPending;
    g.watchPending = false;
    // The buffer was still sent; the 0 only reports the refused watch, once.
    const bool refused = g.refused;
    g.refused = false;
    return ok && !refused ? 1 : 0;
}

uint32_t pod_read_word(uint32_t addr) {
    // A failed read also answers 0; use pod_read_words where the difference matters.
    uint32_t v = 0;
    pod_read_words(&addr, 1, &v);
    return v;
}

int pod_read_words(const uint32_t* addrs, uint16_t n, uint32_t* values) {
    // One such address makes the whole list go alone.
    if (std::any_of(addrs, addrs + n, immediateRead))
        return alone([&] { return readWordsChunked(addrs, n, values); });
    return readWordsChunked(addrs, n, values);
}

int pod_write_word(uint32_t addr, uint32_t value) {
    return pod_write_words(&addr, 1, &value);
}

int pod_write_words(const uint32_t* addrs, uint16_t n, const uint32_t* values) {
    auto append = [&] {
        header(POD_WRITE_WORDS, 2, n);
        for (uint16_t i = 0; i < n; ++i) {
            put32(addrs[i]);
            put32(values[i]);
        }
        return batched();
    };
    // Mailbox command and done words, and break-in writes with bit 2 set, must not wait in the
    // buffer; one of them sends the whole list at once.
    for (uint16_t i = 0; i < n; ++i)
        if (addrs[i] == 0xE2480 || addrs[i] == 0xE2484 ||
            (addrs[i] == 0x8000020 && (values[i] & 0x4)))
            return alone(append);
    return append();
}

int pod_write_masked(uint32_t addr, uint32_t keep, uint32_t set) {
    return pod_write_masked_list(&addr, 1, &keep, &set);
}

int pod_write_masked_list(const uint32_t* addrs, uint16_t n, const uint32_t* keep,
                          const uint32_t* set) {
    header(POD_WRITE_MASKED, 3, n);
    for (uint16_t i = 0; i < n; ++i) {
        put32(addrs[i]);
        put32(keep[i]);
        put32(set[i]);
    }
    return batched();
}

int pod_read_block(uint32_t addr, uint16_t len, void* out) {
    auto read = [&] {
        header(POD_READ_BLOCK, 1, len);
        put32(addr);
        return withReply(len, out);
    };
    return immediateRead(addr) ? alone(read) : read();
}

int pod_write_block(uint32_t addr, uint16_t len, const void* data) {
    const uint8_t* d = static_cast<const uint8_t*>(data);
    auto append = [&] {
        header(POD_WRITE_BLOCK, 2, len);
        put32(addr);
        // The data is copied, so the caller may reuse its memory at once. Up to 56 bytes can wait
        // in an empty buffer (8 + 56 = 64).
        g.buf.insert(g.buf.end(), d, d + len);
        return batched();
    };
    if (addr == 0xE2480 || addr == 0xE2484 || (addr == 0x8000020 && len && (d[0] & 0x0C)))
        return alone(append);
    return append();
}

int pod_fill(uint32_t addr, uint32_t len, uint32_t value) {
    if (len == 0) return int(g.buf.size()) ? int(g.buf.size()) : 1; // an empty range fills nothing
    header(POD_FILL, 2, 12);
    put32(addr);
    // The range end is inclusive: 0x100 bytes from 0x1000 end at 0x10FF.
    put32(addr + len - 1);
    put32(value);
    return batched();
}

int pod_watch_list(uint16_t n, const uint32_t* addrs, const uint32_t* masks,
                   const uint32_t* expected, const uint16_t* seconds, uint32_t* results) {
    // The previous round has been queried, so numbering starts again at slot 0.
    if (g.stale) {
        g.slotCount = 0;
        g.stale = false;
    }
    for (uint16_t i = 0; i < n; ++i) {
        uint16_t s = 0;
        // A second watch on an address takes over its slot, so only a 17th distinct address is
        // refused.
        while (s < g.slotCount && g.slots[s].address != addrs[i])
            ++s;
        if (s == g.slotCount) {
            if (g.slotCount == POD_WATCH_SLOTS) {
                // Entries before this one stay in the buffer and are still sent.
                g.refused = true;
                return 0;
            }
            ++g.slotCount;
        }
        g.slots[s] = Slot{addrs[i], expected[i], 0, false};
        g.watchSum += seconds[i];
        header(POD_WATCH, 4, n);
        put32(addrs[i]);
        put32(masks[i]);
        put32(expected[i]);
        put16(seconds[i]);
        put16(s);
        g.watchPending = true;
        if (results) results[i] = expected[i];
    }
    return batched() ? 1 : 0;
}

uint32_t pod_watch(uint32_t addr, uint32_t mask, uint32_t expected, uint16_t seconds) {
    uint32_t result = expected;
    pod_watch_list(1, &addr, &mask, &expected, &seconds, &result);
    return result;
}

int pod_watch_result(uint32_t addr, uint32_t* value, uint32_t* status) {
    // Results that a reply has already brought need no sync.
    if (g.watchPending || g.resultOwed) {
        // The sync carries no data of its own; its reply brings just the slot results.
        header(POD_SYNC, 4, 1);
        withReply(0, nullptr);
    } else if (g.buf.size() > g.threshold) {
        pod_flush();
    }
    // An address without a slot answers 0 and leaves VALUE and STATUS untouched.
    int done = 0;
    for (uint16_t s = 0; s < g.slotCount; ++s) {
        if (g.slots[s].address != addr) continue;
        done = g.slots[s].done ? 1 : 0;
        if (value) *value = g.slots[s].value;
        if (status) *status = g.slots[s].status;
        break;
    }
    // Other addresses of this round can still be queried, but only before the next command with a
    // reply.
    g.stale = true;
    return done;
}

int pod_status(uint8_t* out88) {
    header(POD_STATUS, 0, 0);
    uint8_t tmp[POD_STATUS_SIZE];
    if (!withReply(POD_STATUS_SIZE, tmp)) return 0;
    std::memcpy(out88, tmp, sizeof tmp);
    return 1;
}

int pod_set_level(uint8_t level) {
    header(POD_SET_LEVEL, level, 0);
    return batched();
}

int pod_mon_read(uint32_t addr, uint16_t len, void* out) {
    header(POD_MON_READ, 1, len);
    put32(addr);
    return withReply(len, out);
}

int pod_mon_write(uint32_t addr, uint16_t len, const void* data) {
    const uint8_t* d = static_cast<const uint8_t*>(data);
    header(POD_MON_WRITE, 1, len);
    put32(addr);
    g.buf.insert(g.buf.end(), d, d + len);
    return batched();
}

int pod_call(uint32_t addr, uint8_t n, const uint32_t* args, uint8_t* reply8) {
    // The argument count is a single byte here. Two arguments make 4 + 4 + 8 = 16 bytes, and the
    // reply is 8 bytes whatever the count.
    g.buf.push_back(POD_CALL);
    g.buf.push_back(0);
    g.buf.push_back(n);
    g.buf.push_back(0);
    put32(addr);
    for (uint8_t i = 0; i < n; ++i)
        put32(args[i]);
    return withReply(8, reply8);
}

uint16_t pod_link_errors() {
    return ocd_link_errors();
}

int pod_open_link(const char* path) {
    if (!path || !*path) return 0;
    // Set before the open call, so that the link layer has the emulator's class when it opens the
    // path.
    ocd_set_listed_class(&GUID_EXUSB_INTERFACE);
    return ocd_open_link(path);
}

void pod_close_link() {
    ocd_close_link();
}

uint16_t pod_link_kind() {
    return ocd_link_kind();
}

void pod_reset_batch() {
    // Unsent commands are dropped, not sent.
    g = SendState{};
}

uint32_t pod_last_read_timeout() {
    return g.lastTimeout;
}
