/*
 * Moves the security ID code between its store and the ten bytes built from it; text beyond 20
 * characters is cut on reading and on saving.
 */
#include "confid.h"

#include "session/connect.h"

#include <cctype>
#include <cstring>
#include <string>

int confReadIdCode(char out[21]) {
    out[0] = 0;
    std::string code;
    if (!idStoreRead(code)) return 0;
    code = code.substr(0, 20);
    std::memcpy(out, code.c_str(), code.size() + 1);
    return 1;
}

int confSaveIdCode(const char* text) {
    return idStoreWrite(std::string(text).substr(0, 20)) ? 1 : 0;
}

void confIdCodeToBytes(const char* text, uint8_t out[10]) {
    std::memset(out, 0xFF, 10);
    for (int i = 0; i < 20 && text[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isxdigit(c)) continue;
        const uint8_t v = uint8_t(std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
        uint8_t& b = out[i / 2];
        // "1G" makes the first byte 1F, as the G leaves the low nibble alone.
        b = i % 2 == 0 ? uint8_t((v << 4) | (b & 0x0F)) : uint8_t((b & 0xF0) | v);
    }
}
