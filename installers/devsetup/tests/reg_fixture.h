// Text values of the private registry, for the tests in process and the
// acceptance tests.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace regtest {

// KEY's text value NAME below ROOT; "(no key)" or "(none)" when missing.
inline std::string getText(const std::string& key, const char* name, HKEY root = HKEY_LOCAL_MACHINE) {
    HKEY k{};
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "(no key)";
    char buf[4096] = "";
    DWORD type = 0, size = sizeof buf - 1;
    const LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::string(buf) : "(none)";
}

// Writes KEY's text value NAME below ROOT, making the key.
inline void setText(const std::string& key, const char* name, const std::string& text,
                    HKEY root = HKEY_LOCAL_MACHINE) {
    HKEY k{};
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
    RegCloseKey(k);
}

} // namespace regtest
