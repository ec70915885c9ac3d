// The security ID code's setting: DefaultIdCode in [Security] of
// mvxgui.ini, and the code's text turned into its ten bytes.
#pragma once
#include <cstdint>
#include <string>

// 1 to 20 hexadecimal digits.
bool idCodeValid(const std::string& code);
// DefaultIdCode of the mvxgui.ini in FOLDER; "" when absent or invalid.
std::string idDefaultCode(const std::string& folder);
// HEX (up to 20 digits, first pair first) into ten bytes, the missing ones
// 0xFF, and a terminating 0 in out[10].
void idCodeToBytes(const std::string& hex, uint8_t out[11]);
