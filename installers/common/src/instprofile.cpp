/*
 * Builds a numbered key name and looks it up through the profile API.
 */
#include "instprofile.h"

#include <cstdio>

int ReadIndexedKey(const char* section, const char* name, unsigned number, const char* def,
                   char* buf, DWORD size, const char* file) {
    char key[128];
    std::snprintf(key, sizeof key, "%s%u", name, number);
    // With no room for a terminator, buf stays untouched.
    if (size == 0) return 0;
    buf[0] = 0;
    return int(GetPrivateProfileStringA(section, key, def, buf, size, file));
}
