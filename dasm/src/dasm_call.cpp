// Call test for the kernel's step-over, and the library's version text.
#include "mvxdasm.h"

#include <cstring>
#include <memory>
#include <new>
#include <mvxversion.h>
#include <windows.h>

// Two exports live here. DisIsCall classifies an instruction by its first byte alone. asmver
// writes a fixed prefix into the caller's buffer, then has appendComments add text read from the
// module's own version resource, so the prefix must be in place and terminated first.
MVX_MODULE_VERSION(1, 0, 0, 0, "V1.00 [16 Dec 2026]", "ZJQ0 assembler/disassembler");

MVXDASM_API int32_t DisIsCall(const unsigned char* code) {
    if (!code) return 0;
    const unsigned b = code[0];
    if (b == 0x9A || b == 0xBF) return 1;         // CALL !addr16, BRK
    if (b < 0x80 && (b & 0x0F) == 0x0C) return 1; // CALLF
    // Odd bytes from 0xC1 to 0xFF; 0xBF lies below the range and is matched above.
    if (b >= 0xC1 && (b & 1)) return 1;           // CALLT
    return 0;
}

namespace {

// The kernel keeps the text in a 48-byte field.
constexpr size_t kVersionMax = 47;
constexpr char kVersionPrefix[] = "ZJQ0 Asm/Disasm ";

// Appends the Comments text of this library's version record to text;
// false when any step fails.
bool appendComments(char* text) {
    char path[MAX_PATH];
    const HMODULE self = GetModuleHandleA("mvxdasm");
    if (!self) return false;
    const DWORD n = GetModuleFileNameA(self, path, sizeof path);
    // A path that does not fit is cut and returns the full buffer size, so equality counts as
    // failure too.
    if (n == 0 || n >= sizeof path) return false;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return false;
    std::unique_ptr<char[]> block(new (std::nothrow) char[size + 1]);
    if (!block || !GetFileVersionInfoA(path, handle, size, block.get())) return false;
    LPVOID value = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(block.get(), "\\VarFileInfo\\Translation", &value, &len) || !value ||
        len < 4)
        return false;
    // Only the first language and code page pair is used.
    WORD pair[2];
    std::memcpy(pair, value, sizeof pair);
    char query[64];
    wsprintfA(query, "\\StringFileInfo\\%04x%04x\\Comments", pair[0], pair[1]);
    value = nullptr;
    len = 0;
    if (!VerQueryValueA(block.get(), query, &value, &len) || !value || len == 0) return false;
    const char* comments = static_cast<const char*>(value);
    const size_t have = std::strlen(text);
    // The 16-character prefix leaves 31 characters, with the terminator in byte 48.
    const size_t room = kVersionMax - have;
    size_t take = strnlen(comments, len);
    if (take > room) take = room;
    std::memcpy(text + have, comments, take);
    text[have + take] = 0;
    return true;
}

} // namespace

MVXDASM_API char* asmver(char* text) {
    if (!text) return text;
    std::memcpy(text, kVersionPrefix, sizeof kVersionPrefix);
    try {
        // The result can be ignored: text is written only after every lookup succeeds, so a
        // failure leaves the prefix alone.
        appendComments(text);
    } catch (...) {
        text[sizeof kVersionPrefix - 1] = 0;
    }
    return text;
}
