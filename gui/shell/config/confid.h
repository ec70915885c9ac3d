// The security ID code as the configuration keeps it: the user-only store
// of the accepted code and its ten bytes.
#pragma once
#include <cstdint>

// The stored code (at most 20 characters); 1 when one is stored, else 0
// and an empty text.
int confReadIdCode(char out[21]);
// 1 when stored, 0 when the store cannot be written.
int confSaveIdCode(const char* text);
// Ten bytes from 0xFF: character i sets nibble i (high first); a character
// that is no hexadecimal digit leaves its nibble at 0xF.
void confIdCodeToBytes(const char* text, uint8_t out[10]);
