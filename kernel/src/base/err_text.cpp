// Message texts of the error codes and the pending error address.
#include "err_table.h"
#include "err_text.h"
#include "log.h"
#include "mvxcore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The hardware kind, from the session's board information; until that is
// linked in, the in-circuit emulator.
extern "C" int DbgGetIEType(void) __attribute__((weak));

namespace {

constexpr size_t kMsgBufSize = 384; // the caller's buffer holds at least this

bool g_addrPending = false;
uint32_t g_errAddr = 0;

bool onChipDebugAdapter() {
    if (!DbgGetIEType) return false;
    int type = DbgGetIEType();
    return type == 6 || type == 32;
}

// Copies text into out (kMsgBufSize bytes), cut at a UTF-8 character boundary
// when it does not fit.
void copyCut(char* out, const char* text, size_t len) {
    if (len >= kMsgBufSize) {
        len = kMsgBufSize - 1;
        while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80)
            --len;
    }
    std::memcpy(out, text, len);
    out[len] = '\0';
}

} // namespace

void DbgSetErrAddr(uint32_t address) {
    g_addrPending = true;
    g_errAddr = address;
}

int DbgGetErrAddr(uint32_t* address) {
    if (!g_addrPending) return 0;
    if (address) *address = g_errAddr;
    return 1;
}

MVX_API void DbgResetErrAddr(void) {
    g_addrPending = false;
    g_errAddr = 0;
}

MVX_API int CmnGetErrMsg(int16_t language, uint32_t code, uint32_t /*unused*/, char* text) {
    KLOG_API();
    if (language != 0 && language != 1) return -1;
    const ErrMsgRec* rec = errFindRecord(code, onChipDebugAdapter());
    if (!rec || !text) return -1;

    const char* body = language == 0 ? rec->en : rec->ja;
    const char* stop = language == 0 ? "." : "\xE3\x80\x82"; // ideographic full stop
    char head[16];
    std::snprintf(head, sizeof head, "%c%04x: ", rec->severity, code);
    char addr[32] = "";
    if (g_addrPending) {
        std::snprintf(addr, sizeof addr, "(address: 0x%04x)", g_errAddr);
        DbgResetErrAddr();
    }
    char msg[kMsgBufSize * 2];
    size_t len = 0;
    for (const char* part :
         {static_cast<const char*>(head), body, stop, static_cast<const char*>(addr)}) {
        size_t n = std::min(std::strlen(part), sizeof msg - 1 - len);
        std::memcpy(msg + len, part, n);
        len += n;
    }
    copyCut(text, msg, len);
    return 0;
}
