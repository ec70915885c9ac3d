/*
 * Runs the chip's flash operations by filling a small parameter area on the target and starting
 * one library function through the monitor. The public methods each build a list of addresses and
 * bytes, hand it with a function code to call(), and turn the status byte into their return value,
 * logging a status they do not expect. The layout flag set at construction decides which addresses
 * they all use.
 */
#include "selfprog.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Gives the N lowest bytes of V, low byte first: le(0x12345, 3) is 45 23 01.
std::vector<uint8_t> le(uint32_t v, int n) {
    std::vector<uint8_t> b;
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
    return b;
}

} // namespace

// A line longer than 95 characters is cut there; without a log sink the text is dropped.
void ChkSelfProg::fail(const char* format, ...) {
    char line[96];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (log_) log_(line);
}

bool ChkSelfProg::call(uint8_t code,
                       const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& items,
                       uint8_t* status) {
    const uint8_t c = code;
    // Low byte first this is 0xFD00 or 0xFE00, the start of the area the items go into.
    const std::vector<uint8_t> ptr = {0x00, uint8_t(fd_ ? 0xFD : 0xFE)};
    // The transfers of the parameters are not judged: the call's status is.
    cmd_.monWrite43(0xFEE2, 1, &c);
    cmd_.monWrite43(0xFEE6, 2, ptr.data());
    for (const auto& [at, bytes] : items)
        cmd_.monWrite43(at, uint16_t(bytes.size()), bytes.data());
    uint8_t reply[2] = {};
    // On false *status is not written, so callers test the return value first.
    if (cmd_.monitor(0x46, {0x55, 0xAA}, 2, reply) != 1) return false;
    *status = reply[1];
    return true;
}

int ChkSelfProg::env() {
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> items;
    // The FD layout sends no parameters here; the other gets the buffer's address, 0xFE30 as 30
    // FE, and the clock inside that buffer.
    if (!fd_) items = {{dataPtr(), le(buffer(), 2)}, {buffer(), le(clock_, 4)}};
    uint8_t st = 0;
    if (!call(0, items, &st)) return 0;
    if (st == 0) return 1;
    fail("_FlashEnv Error: ret=%02xH\r\n", st);
    return 0;
}

int ChkSelfProg::blankCheck(uint8_t b) {
    uint8_t st = 0;
    if (!call(8, {{block(), {b}}}, &st)) return 0;
    if (st == 0) return 1;
    // 0x1B is an ordinary answer here, not blank, so it is returned without a log line.
    if (st == 0x1B) return 2;
    fail("_FlashBlockBlankCheck Error: ret=%02xH\r\n", st);
    return 0;
}

int ChkSelfProg::erase(uint8_t b) {
    uint8_t st = 0;
    if (!call(3, {{block(), {b}}}, &st)) return 0;
    if (st == 0) return 1;
    fail("_FlashBlockErase Error: ret=%02xH,block=%d\r\n", st, b);
    return 0;
}

// The block field carries the count in four-byte words: 256 bytes go as 64.
int ChkSelfProg::write(uint32_t addr, const uint8_t* data, uint16_t len) {
    uint8_t st = 0;
    const std::vector<uint8_t> bytes(data, data + len);
    if (!call(4,
              {{address(), le(addr, 3)},
               {block(), {uint8_t(len / 4)}},
               {dataPtr(), le(buffer(), 2)},
               {buffer(), bytes}},
              &st))
        return 0;
    if (st == 0) return 1;
    fail("_FlashWordWrite Error: ret=%02xH,adr=%04xH\r\n", st, unsigned(addr));
    return 0;
}

int ChkSelfProg::verify(uint8_t b) {
    uint8_t st = 0;
    if (!call(6, {{block(), {b}}}, &st)) return 0;
    if (st == 0) return 1;
    fail("_FlashBlockVerify Error: ret=%02xH,block=%d\r\n", st, b);
    return 0;
}

int ChkSelfProg::read(uint32_t addr, uint8_t out[4]) {
    uint8_t st = 0;
    if (!call(15, {{address(), le(addr, 3)}, {block(), {0}}, {dataPtr(), le(buffer(), 2)}}, &st))
        return 0;
    if (st != 0) {
        fail("_FlashWordRead Error: ret=%02xH,adr=%04xH\r\n", st, unsigned(addr));
        return 0;
    }
    // The result lies in the buffer that dataPtr() was pointed at and needs its own monitor read.
    return cmd_.monRead44(buffer(), 4, out);
}

int ChkSelfProg::info(uint8_t option, uint8_t option2, uint8_t out[8]) {
    uint8_t st = 0;
    if (!call(9, {{block(), {option}}, {address(), {option2}}, {dataPtr(), le(buffer(), 2)}}, &st))
        return 0;
    if (st != 0) {
        fail("_FlashGetInfo Error: ret=%02xH\r\n", st);
        return 0;
    }
    return cmd_.monRead44(buffer(), 8, out);
}
