// Leading underscores of the names in an expression: added for the symbol
// tables, removed for display.
#pragma once
#include <cstdint>
#include <string>

#include "mvxcore.h"

// At most count - 1 characters of text, without the leading underscores:
// 0, 0xA001 (unbalanced brackets or a lone "-") or 0xA005.
ErrCode CmnTrimBarN(const char* text, char* out, uint32_t count);
// The name without its leading underscores, as CmnTrimBar gives it; a text
// that does not parse stays as it stands.
std::string cmnTrimBar(const std::string& text);
