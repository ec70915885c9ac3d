// Reading numbered INI keys ("Product0", "Product1", ...).
#pragma once
#include <mvxmfc.h>

// Reads key NAME followed by NUMBER in decimal of SECTION in FILE into BUF
// (SIZE bytes, always terminated); the length read.
int ReadIndexedKey(const char* section, const char* name, unsigned number, const char* def,
                   char* buf, DWORD size, const char* file);
