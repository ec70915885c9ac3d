// A stand-in of the project manager's link library for the tests: its
// clients and their window come from the environment.
//   MVX_FAKE_KW_CLIENTS  the client count (0 when unset)
//   MVX_FAKE_KW_HWND     the window every client record carries
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? uint32_t(std::strtoul(v, nullptr, 0)) : 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int CmmGetClientCount(uint32_t, int* count) {
    *count = int(envValue("MVX_FAKE_KW_CLIENTS"));
    return 0;
}

extern "C" __attribute__((visibility("default"))) int CmmGetClientId(uint32_t flags, int,
                                                                     uint32_t* id) {
    if (envValue("MVX_FAKE_KW_CLIENTS") == 0) return 1;
    *id = flags == 0x80000000u ? 0x10001u : 0x20001u;
    return 0;
}

extern "C" __attribute__((visibility("default"))) int CmmGetClientInfo(uint32_t, uint8_t* record) {
    std::memset(record, 0, 272);
    const uint32_t w = envValue("MVX_FAKE_KW_HWND");
    for (int i = 0; i < 4; ++i)
        record[268 + i] = uint8_t(w >> (8 * i));
    return 0;
}
