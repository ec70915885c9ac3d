/*
 * Reads a hexadecimal ID code from an ini file and turns such text into ten bytes. The converter
 * does not check its digits, so the text must pass the validity test first, as the reader's result
 * does.
 */
#include "idsetting.h"

#include <windows.h>

#include <cctype>
#include <cstring>

bool idCodeValid(const std::string& s) {
    if (s.empty() || s.size() > 20) return false;
    for (char c : s)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string idDefaultCode(const std::string& folder) {
    char buf[64] = {};
    const std::string ini = (folder.empty() ? std::string(".") : folder) + "/mvxgui.ini";
    GetPrivateProfileStringA("Security", "DefaultIdCode", "", buf, sizeof buf, ini.c_str());
    // A value cut at 63 characters is still over 20 and so refused.
    const std::string code = buf;
    return idCodeValid(code) ? code : std::string();
}

void idCodeToBytes(const std::string& hex, uint8_t out[11]) {
    memset(out, 0xFF, 10);
    out[10] = 0;
    for (size_t i = 0; i < 20 && i < hex.size(); ++i) {
        const char c = char(toupper(static_cast<unsigned char>(hex[i])));
        const uint8_t v = uint8_t(c <= '9' ? c - '0' : c - 'A' + 10);
        uint8_t& b = out[i / 2];
        // "1" alone gives 0x1F.
        b = i % 2 == 0 ? uint8_t((v << 4) | (b & 0x0F)) : uint8_t((b & 0xF0) | v);
    }
}
