// Helpers for the tests of the shared transport.
#include "linktest.h"

#include <windows.h>

#include <cstring>

namespace linktest {

// Writes radio settings under the current user's registry key for the code under test to read,
// creating the key if needed and returning quietly if it cannot be opened.
void setRadioSettings(const char* target, bool withChannel) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ORQ Electronics Tools\\tapsrfutil", 0,
                        nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return;
    const DWORD itf = 0, baud = 3, channel = 7;
    RegSetValueExA(k, "Tapstick2 IF", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&itf), 4);
    RegSetValueExA(k, "Baud Rate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&baud), 4);
    // The size counts the terminating zero, as a REG_SZ value should.
    RegSetValueExA(k, "Target ID", 0, REG_SZ, reinterpret_cast<const BYTE*>(target),
                   DWORD(std::strlen(target) + 1));
    // A channel stored by an earlier test is removed, or "missing" would not be missing.
    if (withChannel)
        RegSetValueExA(k, "Channel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&channel), 4);
    else
        RegDeleteValueA(k, "Channel");
    RegCloseKey(k);
}

} // namespace linktest
