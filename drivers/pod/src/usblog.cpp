// The USB log: ExecUsb.log beside the driver library, one line per write
// to the code memory image while the target runs.
#include "pod.h"
#include "pod_internal.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace {

// Keeps an optional text log of the reads and writes that the driver's command batches make in
// code memory. pod_usblog_open starts it if the configuration asks for it, usblog_batch splits a
// batch into commands and writes their lines, and pod_usblog_break adds a closing line. A null
// g_log means logging is off; a failed write also closes the file, so later calls quietly do
// nothing.
FILE* g_log = nullptr;

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The date as MM/DD/YY and the time as HH:MM:SS.
void stamp(char* date, char* time) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    std::strftime(date, 16, "%m/%d/%y", &t);
    std::strftime(time, 16, "%H:%M:%S", &t);
}

// Flushes after each line, so what was logged is handed to the system even if the process ends
// abruptly. On failure the log is closed here, so callers need only stop.
bool line(const char* text) {
    if (!g_log) return false;
    if (std::fputs(text, g_log) < 0 || std::fflush(g_log) != 0) {
        pod_usblog_close();
        return false;
    }
    return true;
}

// fmt must take exactly two strings, the date and then the time.
bool stampLine(const char* fmt) {
    char date[16], time[16], text[96];
    stamp(date, time);
    std::snprintf(text, sizeof text, fmt, date, time);
    return line(text);
}

// A target address of the code memory image as it is logged; false when
// it is not logged.
uint32_t banked(uint32_t a) {
    // Gives each 16 KB page above 0x10000 its own upper half and a window at 0x8000: 0x14123 is in
    // the second page and becomes 0x28123.
    return ((((a - 0x10000) >> 14) + 1) << 16) | (0x8000 + (a & 0x3FFF));
}
// The first address decides whether and how a range is logged, and the end is cut to the same
// region. The cut must come before banked, which expects an address inside the region.
bool logRange(uint32_t& first, uint32_t& last) {
    if (first <= 0xEFFF) {
        if (last > 0xEFFF) last = 0xEFFF;
        return true;
    }
    if (first >= 0x10000 && first <= 0x43FFF) {
        if (last > 0x43FFF) last = 0x43FFF;
        first = banked(first);
        last = banked(last);
        return true;
    }
    return false;
}

// The size of the command at P (N bytes left); 0 when it does not fit.
size_t commandSize(const uint8_t* p, size_t n) {
    // Commands have a 4-byte header, with a 16-bit count at offset 2 that sizes most variable
    // parts.
    if (n < 4) return 0;
    const size_t c = get16(p + 2);
    size_t s = 4;
    switch (p[0]) {
    case POD_READ_BLOCK:
    case POD_MON_READ:
        s = 8;
        break;
    case POD_WRITE_BLOCK:
    case POD_MON_WRITE:
        s = 8 + c;
        break;
    case POD_READ_WORDS:
        s = 4 + 4 * c;
        break;
    case POD_WRITE_WORDS:
        s = 4 + 8 * c;
        break;
    case POD_WRITE_MASKED:
        s = 4 + 12 * c;
        break;
    case POD_FILL:
        s = 4 + c;
        break;
    case POD_WATCH:
        s = 20;
        break;
    case POD_CALL:
        // Here the count is the single byte at offset 2.
        s = 8 + 4 * size_t(p[2]);
        break;
    default:
        break;
    }
    return s <= n ? s : 0;
}

// The lines of one command; false when a line write failed.
bool logCommand(const uint8_t* p, size_t size) {
    char text[128];
    const uint32_t count = get16(p + 2);
    auto one = [&](const char* fmt, uint32_t a, uint32_t x, uint32_t y) {
        uint32_t first = a, last = a;
        // An address outside the logged regions counts as success, so the batch goes on.
        if (!logRange(first, last)) return true;
        std::snprintf(text, sizeof text, fmt, (unsigned long)first, (unsigned long)x,
                      (unsigned long)y);
        return line(text);
    };
    auto range = [&](const char* fmt, uint32_t first, uint32_t last, uint32_t x) {
        if (!logRange(first, last)) return true;
        std::snprintf(text, sizeof text, fmt, (unsigned long)first, (unsigned long)last,
                      (unsigned long)x);
        return line(text);
    };
    switch (p[0]) {
    case POD_READ_BLOCK:
        // With a count of 0 the last address would fall before the first.
        if (!count) return true;
        return range(" IROM Read : %05lxh - %05lxh\r\n", get32(p + 4), get32(p + 4) + count - 1, 0);
    case POD_WRITE_BLOCK: {
        if (!count) return true;
        // Shorter blocks are padded with zeros: the two bytes 12 34 are shown as 00003412.
        uint8_t d[4] = {};
        for (uint32_t i = 0; i < 4 && i < count; ++i)
            d[i] = p[8 + i];
        return range(" IROM Write : %05lxh - %05lxh [%08lxh...]\r\n", get32(p + 4),
                     get32(p + 4) + count - 1, get32(d));
    }
    case POD_READ_WORDS:
        for (uint32_t i = 0; i < count; ++i)
            if (!one(" IROM Read : %05lxh\r\n", get32(p + 4 + 4 * i), 0, 0)) return false;
        return true;
    case POD_WRITE_WORDS:
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = p + 4 + 8 * i;
            if (!one(" IROM Write : %05lxh [%08lxh]\r\n", get32(e), get32(e + 4), 0)) return false;
        }
        return true;
    case POD_WRITE_MASKED:
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = p + 4 + 12 * i;
            // An entry holds address, mask and value in that order, but the line shows the value
            // before the mask.
            if (!one(" IROM Write : %05lxh [%08lxh, %08lxh (mask)]\r\n", get32(e), get32(e + 8),
                     get32(e + 4)))
                return false;
        }
        return true;
    case POD_FILL:
        // A fill needs its first address, last address and value, which end at byte 16.
        if (size < 16) return true;
        return range(" IROM Write : %05lxh - %05lxh [%08lxh]\r\n", get32(p + 4), get32(p + 8),
                     get32(p + 12));
    default:
        return true;
    }
}

} // namespace

void pod_usblog_open() {
    if (g_log) return;
    uint32_t on = 0;
    if (!cfg_getnum("poddrv_USBLOG", "UsbLog", &on) || on != 1) return;
    char ini[MAX_PATH + 8];
    if (!cfg_inipath(ini, sizeof ini)) return;
    std::string path = ini;
    const size_t slash = path.rfind('/');
    // Puts the log in the directory of the configuration file, or in the current one if that path
    // has no slash.
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "ExecUsb.log";
    // Appends, so earlier runs stay in the file; binary mode writes the line ends as given.
    g_log = std::fopen(path.c_str(), "ab");
    if (!g_log) return;
    stampLine("Start Execution at %s %s\r\n");
}

void pod_usblog_break() {
    if (!g_log) return;
    // If the write fails, line has already closed the log, so it ends up closed either way.
    if (stampLine("Execution Break at %s %s\r\n")) pod_usblog_close();
}

void pod_usblog_close() {
    if (g_log) std::fclose(g_log);
    g_log = nullptr;
}

bool pod_usblog_is_open() {
    return g_log != nullptr;
}

void usblog_batch(const uint8_t* p, size_t n) {
    // g_log is tested on each round because writing a line can close it.
    for (size_t off = 0; g_log && off < n;) {
        const size_t size = commandSize(p + off, n - off);
        // Without a size the start of the next command is unknown, so the rest of the batch is
        // skipped.
        if (size == 0) return;
        if (!logCommand(p + off, size)) return;
        off += size;
    }
}
