// A stand-in of the project manager's debug library for the tests: its
// information text is MVX_FAKE_KW_INFO.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int TipGetInf(uint32_t, const char*, char* text) {
    const char* v = std::getenv("MVX_FAKE_KW_INFO");
    std::snprintf(text, 256, "%s", v ? v : "");
    return 0;
}
