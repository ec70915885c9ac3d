/*
 * Trims a string through a scratch buffer, copied back only when CmnTrimBar returns 0.
 */
#include "va_trim.h"

#include <mvxcore.h>

#include <cstring>
#include <string>

void vaTrimBar(char* text) {
    if (!text || !*text) return;
    std::string out(strlen(text) + 1, '\0');
    if (CmnTrimBar(text, out.data()) == 0) strcpy(text, out.c_str());
}
