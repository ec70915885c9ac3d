// The XWA/XWD maintenance command channel over the adapter link.
#include "maint.h"

#include "ocd.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Exchanges maintenance commands with the adapter as big-endian words over a buffered link. The
// put functions collect a request in a send buffer, mt_expect flushes it and receives the reply
// into a window, and the get functions take the reply apart. Most commands follow one path:
// mt_request, operands, mt_expect, mt_reply for the echoed code and status, any data, then
// mt_trailer. All of them share one channel, so a reply must be read to its end before the next
// command. A failed transfer latches the channel, and further traffic answers MT_STREAM until
// mt_reset.
constexpr uint32_t kTimeout = 10000;

// FILL counts the bytes waiting to be sent. POS and LEFT mark the unread part of the window, and
// POS + LEFT is the size of the last receive.
struct Channel {
    uint8_t out[MT_SEND_SIZE];
    uint32_t fill = 0;
    std::vector<uint8_t> window;
    uint32_t pos = 0, left = 0;
    bool failed = false;
};

Channel& ch() {
    static Channel c;
    return c;
}

// Once the flag is set, room and mt_flush refuse at once. The receiving side flushes first, so it
// stops there too.
int32_t fail() {
    ch().failed = true;
    return MT_STREAM;
}

// Receives N bytes into the window (N at most its size).
int32_t fillWindow(uint32_t n) {
    Channel& c = ch();
    // The window gets its memory on the first receive after a start or mt_reset. New bytes
    // overwrite the old ones, so callers come here only when LEFT is 0.
    if (c.window.size() < MT_WINDOW_SIZE) c.window.resize(MT_WINDOW_SIZE);
    if (!ocd_receive(c.window.data(), n, kTimeout, 0)) return fail();
    c.pos = 0;
    c.left = n;
    return 0;
}

int32_t room(uint32_t n) {
    if (ch().failed) return MT_STREAM;
    // N must not exceed MT_SEND_SIZE. A request that fills the buffer exactly stays there, and
    // only the next put sends it.
    return ch().fill + n > MT_SEND_SIZE ? mt_flush() : 0;
}

int32_t putBig(uint32_t v, uint32_t n) {
    if (const int32_t r = room(n)) return r;
    Channel& c = ch();
    // High byte first: 0x2800 with N 2 is stored as 28 00.
    for (uint32_t i = 0; i < n; ++i)
        c.out[c.fill++] = uint8_t(v >> (8 * (n - 1 - i)));
    return 0;
}

int32_t getBig(uint32_t* v, uint32_t n) {
    // N is at most 4. The value is assembled high byte first, and V is left alone when the read
    // fails.
    uint8_t b[4];
    if (const int32_t r = mt_get_bytes(b, n)) return r;
    *v = 0;
    for (uint32_t i = 0; i < n; ++i)
        *v = *v << 8 | b[i];
    return 0;
}

int32_t mapTrailer(uint16_t t) {
    // Turns the adapter's closing word into a driver error code. Words 1, 2, 16 and 17 give the
    // same codes as the matching errors in mt_reply, so callers see one code whichever place
    // reports it.
    switch (t) {
    case 0:
        return 0;
    case 16:
        return 0x05000000;
    case 17:
        return 0x06000001;
    case 32:
        return 0x04000000;
    case 33:
        return 0x04000001;
    case 0x0310:
        return 0x02000100;
    case 0x0314:
        return 0x02000104;
    case 0x0321:
        return 0x02000201;
    case 0x0332:
        return 0x02000302;
    case 1:
        return 0x01000000;
    case 2:
        return 0x01000001;
    default:
        return MT_STATUS;
    }
}

// A command without reply data: header, operands (by the caller), the
// expected 6 bytes, reply header and trailer.
int32_t simpleReply(uint16_t code) {
    // Echo, status and trailer take two bytes each.
    if (const int32_t r = mt_expect(6)) return r;
    if (const int32_t r = mt_reply(code)) return r;
    return mt_trailer();
}

uint32_t unitSize(uint8_t unit) {
    return unit == 2 ? 4 : unit == 1 ? 2 : 1;
}

} // namespace

int32_t mt_put8(uint8_t v) {
    return putBig(v, 1);
}
int32_t mt_put16(uint16_t v) {
    return putBig(v, 2);
}
int32_t mt_put32(uint32_t v) {
    return putBig(v, 4);
}

int32_t mt_put_bytes(const uint8_t* p, uint32_t n) {
    while (n) {
        // Large data goes out in buffer-sized slices. Each full slice forces a flush of what came
        // before, so the byte order on the link is kept.
        const uint32_t slice = std::min<uint32_t>(n, MT_SEND_SIZE);
        if (const int32_t r = room(slice)) return r;
        Channel& c = ch();
        std::memcpy(c.out + c.fill, p, slice);
        c.fill += slice;
        p += slice;
        n -= slice;
    }
    // With N at 0 the loop does not run, so a latched failure has to be reported here.
    return ch().failed ? MT_STREAM : 0;
}

int32_t mt_flush() {
    Channel& c = ch();
    if (c.failed) return MT_STREAM;
    if (c.fill == 0) return 0;
    const uint32_t n = c.fill;
    // Emptied before sending, so a failed request is dropped and not sent again.
    c.fill = 0;
    return ocd_send(c.out, n, kTimeout, 1) ? 0 : fail();
}

// Fetches the whole reply in one receive, where the small gets would otherwise each ask for their
// own bytes. N must be the exact reply length. Anything above the window size is left for
// mt_get_bytes to fetch.
int32_t mt_expect(uint32_t n) {
    if (const int32_t r = mt_flush()) return r;
    // Unread bytes mean part of a reply is still here, and a new receive would overwrite it.
    if (ch().left) return 0;
    return fillWindow(std::min<uint32_t>(n, MT_WINDOW_SIZE));
}

int32_t mt_get_bytes(uint8_t* p, uint32_t n) {
    // A request still in the buffer has to go out first, or the adapter would have nothing to
    // answer.
    if (const int32_t r = mt_flush()) return r;
    Channel& c = ch();
    while (n) {
        // A refill asks for no more than the caller still wants, so it does not wait for bytes
        // beyond the reply.
        if (c.left == 0)
            if (const int32_t r = fillWindow(std::min<uint32_t>(n, MT_WINDOW_SIZE))) return r;
        const uint32_t take = std::min(n, c.left);
        std::memcpy(p, c.window.data() + c.pos, take);
        c.pos += take;
        c.left -= take;
        p += take;
        n -= take;
    }
    return 0;
}

int32_t mt_get8(uint8_t* v) {
    return mt_get_bytes(v, 1);
}
// Unlike mt_get32, a failed read stores 0 in V.
int32_t mt_get16(uint16_t* v) {
    uint32_t w = 0;
    const int32_t r = getBig(&w, 2);
    *v = uint16_t(w);
    return r;
}
int32_t mt_get32(uint32_t* v) {
    return getBig(v, 4);
}

// Only buffers the code. It goes out with the operands at the next flush, usually the one in
// mt_expect.
int32_t mt_request(uint16_t code) {
    return mt_put16(code) ? MT_STREAM : 0;
}

int32_t mt_reply(uint16_t code) {
    uint16_t echo = 0, status = 0;
    if (const int32_t r = mt_get16(&echo)) return r;
    // A different echo means the reply belongs to another command or the stream is out of step.
    // The rest of the reply stays unread.
    if (echo != code) return MT_ECHO;
    if (const int32_t r = mt_get16(&status)) return r;
    if (status == 0) return 0;
    // This status carries its reason in the next word.
    if (status == 0x1100) {
        uint16_t detail = 0;
        if (const int32_t r = mt_get16(&detail)) return r;
        return detail == 16 ? 0x05000000 : detail == 17 ? 0x06000001 : MT_STATUS;
    }
    // Other errors also have a third word. It is read so that the six bytes of an error reply are
    // used up and do not run into the next command.
    uint16_t dropped = 0;
    if (const int32_t r = mt_get16(&dropped)) return r;
    return status == 1 ? 0x01000000 : status == 2 ? 0x01000001 : MT_STATUS;
}

int32_t mt_trailer() {
    uint16_t t = 0;
    if (const int32_t r = mt_get16(&t)) return r;
    return mapTrailer(t);
}

uint32_t mt_buffered() {
    return ch().fill;
}
uint32_t mt_waiting() {
    return ch().left;
}
bool mt_failed() {
    return ch().failed;
}

// The only way to clear a latched failure. Unsent and unread bytes are thrown away, and the
// window's memory is given up.
void mt_reset() {
    Channel& c = ch();
    c.fill = 0;
    c.pos = c.left = 0;
    c.failed = false;
    c.window.clear();
    c.window.shrink_to_fit();
}

int32_t mt_info(uint8_t* data, uint32_t n) {
    if (const int32_t r = mt_request(0x2800)) return r;
    // The data plus six bytes for echo, status and trailer.
    if (const int32_t r = mt_expect(n + 6)) return r;
    if (const int32_t r = mt_reply(0x2800)) return r;
    if (const int32_t r = mt_get_bytes(data, n)) return r;
    return mt_trailer();
}

// Two exchanges under one code: the first carries TAG, and the second sends the bare code again.
// The closing word of the first is read without being judged, so the result rests on the second.
int32_t mt_load_start(uint16_t code, uint32_t tag) {
    if (const int32_t r = mt_request(code)) return r;
    if (const int32_t r = mt_put32(tag)) return r;
    if (const int32_t r = mt_expect(6)) return r;
    if (const int32_t r = mt_reply(code)) return r;
    uint16_t unchecked = 0;
    if (const int32_t r = mt_get16(&unchecked)) return r;
    if (const int32_t r = mt_request(code)) return r;
    if (mt_flush()) return MT_STREAM;
    return simpleReply(code);
}

// The first exchange announces a block with operand 0, where mt_load_end sends 1. Only after its
// reply do address, length and data follow, without the code being repeated.
int32_t mt_load_block(uint16_t code, uint32_t addr, uint32_t n, const uint8_t* data) {
    uint16_t dropped = 0;
    if (const int32_t r = mt_request(code)) return r;
    if (const int32_t r = mt_put16(0)) return r;
    if (const int32_t r = mt_expect(6)) return r;
    if (const int32_t r = mt_reply(code)) return r;
    if (const int32_t r = mt_get16(&dropped)) return r;
    if (const int32_t r = mt_put32(addr)) return r;
    if (const int32_t r = mt_put32(n)) return r;
    if (const int32_t r = mt_put_bytes(data, n)) return r;
    if (const int32_t r = mt_expect(6)) return r;
    if (const int32_t r = mt_reply(code)) {
        mt_get16(&dropped);
        return r;
    }
    return mt_trailer();
}

int32_t mt_load_end(uint16_t code) {
    if (const int32_t r = mt_request(code)) return r;
    if (const int32_t r = mt_put16(1)) return r;
    return simpleReply(code);
}

int32_t mt_fpga_start(uint16_t number) {
    if (const int32_t r = mt_request(0x2802)) return r;
    if (const int32_t r = mt_put16(0)) return r;
    if (const int32_t r = mt_put16(number)) return r;
    return simpleReply(0x2802);
}

// Shares its code with mt_fpga_start but sends a 32-bit length and then the data. The start
// belongs before it.
int32_t mt_fpga_data(uint32_t n, const uint8_t* data) {
    if (const int32_t r = mt_request(0x2802)) return r;
    if (const int32_t r = mt_put32(n)) return r;
    if (const int32_t r = mt_put_bytes(data, n)) return r;
    return simpleReply(0x2802);
}

int32_t mt_set_param(uint32_t value) {
    if (const int32_t r = mt_request(0x2806)) return r;
    if (const int32_t r = mt_put32(value)) return r;
    if (mt_flush()) return MT_STREAM;
    // Any failure to get a good reply header becomes MT_PARAM, which hides the finer codes of
    // mt_reply. Trailer errors keep their own codes.
    if (mt_expect(6) || mt_reply(0x2806)) return MT_PARAM;
    return mt_trailer();
}

int32_t mt_get_param(uint16_t* value) {
    if (const int32_t r = mt_request(0x2808)) return r;
    // Six bytes of frame and two for the value.
    if (const int32_t r = mt_expect(8)) return r;
    if (const int32_t r = mt_reply(0x2808)) return r;
    if (const int32_t r = mt_get16(value)) return r;
    return mt_trailer();
}

int32_t mt_power(uint8_t on, uint8_t code) {
    if (const int32_t r = mt_request(0x280C)) return r;
    if (const int32_t r = mt_put8(on)) return r;
    if (const int32_t r = mt_put8(code)) return r;
    return simpleReply(0x280C);
}

int32_t mt_seed(uint8_t* four) {
    uint16_t echo = 0, status = 0;
    if (const int32_t r = mt_request(0x280D)) return r;
    // Echo, status, four data bytes and trailer make ten. The status is only stepped over, so the
    // result comes from the trailer.
    if (const int32_t r = mt_expect(10)) return r;
    if (const int32_t r = mt_get16(&echo)) return r;
    if (echo != 0x280D) return MT_ECHO;
    if (const int32_t r = mt_get16(&status)) return r;
    if (const int32_t r = mt_get_bytes(four, 4)) return r;
    return mt_trailer();
}

int32_t mt_debug_state(uint8_t state) {
    if (const int32_t r = mt_request(0x281D)) return r;
    if (const int32_t r = mt_put8(state)) return r;
    return simpleReply(0x281D);
}

int32_t mt_mem_read(uint8_t unit, uint32_t units, uint32_t addr, uint8_t* out) {
    const uint32_t size = unitSize(unit);
    while (units) {
        // A command covers at most 0x10000 units, not bytes. 0x18000 units of 2 bytes go as
        // 0x10000 and then 0x8000 units, and the address moves on by 0x20000 after the first.
        const uint32_t k = std::min<uint32_t>(units, 0x10000);
        uint16_t ignored = 0;
        if (const int32_t r = mt_request(0x28D0)) return r;
        if (mt_put8(0) || mt_put8(unit) || mt_put32(1) || mt_put32(k) || mt_put32(addr))
            return MT_STREAM;
        // Eight extra bytes: echo, status, one unused word and the trailer. If the piece is larger
        // than the window, mt_get_bytes fetches the rest.
        if (const int32_t r = mt_expect(k * size + 8)) return r;
        if (const int32_t r = mt_reply(0x28D0)) return r;
        if (const int32_t r = mt_get16(&ignored)) return r;
        if (const int32_t r = mt_get_bytes(out, k * size)) return r;
        if (const int32_t r = mt_trailer()) return r;
        out += k * size;
        addr += k * size;
        units -= k;
    }
    return 0;
}

int32_t mt_mem_write(uint8_t unit, uint32_t units, uint32_t addr, const uint8_t* data) {
    const uint32_t size = unitSize(unit);
    while (units) {
        const uint32_t k = std::min<uint32_t>(units, 0x10000);
        uint16_t arrived = 0;
        if (const int32_t r = mt_request(0x28D1)) return r;
        if (mt_put8(0) || mt_put8(unit) || mt_put32(1) || mt_put32(k) || mt_put32(addr))
            return MT_STREAM;
        if (const int32_t r = mt_put_bytes(data, k * size)) return r;
        // The six bytes here are echo, status and one more word, which is read to empty the window
        // before the next piece.
        if (const int32_t r = mt_expect(6)) return r;
        if (const int32_t r = mt_reply(0x28D1)) return r;
        if (const int32_t r = mt_get16(&arrived)) return r;
        data += k * size;
        addr += k * size;
        units -= k;
    }
    return 0;
}
