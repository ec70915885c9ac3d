// Call test for step-over and the library's version text.
#include "mvxdasm.h"

#include <cstring>
#include <windows.h>
#include <mvxversion.h>

MVX_MODULE_VERSION(1, 0, 0, 0, "V1.00", "ZJQ0 assembler/disassembler");

MVXDASM_API int DisIsCall(const unsigned char* code) {
    const unsigned b = code[0];
    if (b == 0xBF || b == 0x9A) return 1;
    if (b < 0x80 && (b & 0x0F) == 0x0C) return 1;
    if (b > 0xC0 && (b & 1)) return 1;
    return 0;
}

MVXDASM_API char* asmver(char* buf) {
    std::strcpy(buf, "ZJQ0 Asm/Disasm ");
    char path[MAX_PATH];
    if (!GetModuleFileNameA(GetModuleHandleA("mvxdasm"), path, sizeof path)) return buf;
    DWORD h = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &h);
    if (!size) return buf;
    char block[1024];
    if (size > sizeof block || !GetFileVersionInfoA(path, h, size, block)) return buf;
    WORD* tr = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(block, "\\VarFileInfo\\Translation", (LPVOID*)&tr, &len) || len < 4)
        return buf;
    char sub[64];
    wsprintfA(sub, "\\StringFileInfo\\%04x%04x\\Comments", tr[0], tr[1]);
    char* text = nullptr;
    if (VerQueryValueA(block, sub, (LPVOID*)&text, &len) && text && len) {
        std::strncat(buf, text, 47 - std::strlen(buf));
    }
    return buf;
}
