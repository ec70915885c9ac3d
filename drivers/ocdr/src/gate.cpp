// The debug entry points: D_Command reads the monitor's clock and status
// bytes or the GUI status word, E_Command stores that word.
#include "ocdr.h"
#include "ocdr_exports.h"

#include <frame_exports.h>
#include <atomic>
#include <cstring>

namespace {

std::atomic<uint32_t> g_guiStatus{0};

void debugRead(uint32_t code, uint16_t size, void* buf) {
    if (size != 4 || !buf) return;
    uint8_t* out = static_cast<uint8_t*>(buf);
    switch (code) {
    case 0x0FFFFFE0:
        mon_read(0xFFFA4, 1, out);
        break;
    case 0x0FFFFFE4:
        mon_read(0xFFFA1, 1, out);
        break;
    case 0x0FFFFFE8:
        mon_read(0xFFFA0, 1, out);
        break;
    case 0x0FFFFFF0:
        mon_read(0xFFF81, 2, out);
        break;
    case 0x0FFFFFF4:
        mon_read(0xFFFA4, 1, out);
        mon_read(0xFFFA1, 1, out + 1);
        mon_read(0xFFFA0, 1, out + 2);
        break;
    case 0x0FFFFFF8:
        mon_read(0xFFF89, 2, out);
        break;
    case 0x0FFFFFFC: {
        const uint32_t w = g_guiStatus;
        const uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
        std::memcpy(out, b, 4);
        break;
    }
    default:
        break;
    }
}

void debugWrite(uint32_t code, uint16_t size, void* buf) {
    if (size != 4 || code != 0x0FFFFFFC || !buf) return;
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    g_guiStatus =
        uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

uint32_t ocdr_gui_status() {
    return g_guiStatus;
}
void ocdr_set_gui_status(uint32_t word) {
    g_guiStatus = word;
}

namespace ocdr_ex {

// Clears at most the four bytes a code gives: a caller of the bypass size
// 0xFFFF may pass a shorter buffer.
int32_t D_Command(uint32_t code, uint16_t size, void* buf) {
    ocdr_ready();
    if (buf) std::memset(buf, 0, size < 4 ? size : 4);
    return frame_debug_command(excode::D_Command, code, size, buf, debugRead);
}

int32_t E_Command(uint32_t code, uint16_t size, void* buf) {
    ocdr_ready();
    return frame_debug_command(excode::E_Command, code, size, buf, debugWrite);
}

} // namespace ocdr_ex
