// What the utilities read from their profile besides single values: a key's
// hexadecimal words and the section names in file order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// COUNT (at most 4) words of KEY in SECTION, written as hexadecimal numbers
// apart ("%hx %hx ..."); a missing or short value gives 0 for what is missing.
void utilProfileWords(const std::string& profile, const std::string& section, const char* key,
                      uint16_t* v, int count);
// The section names of PROFILE in file order.
std::vector<std::string> utilProfileSections(const std::string& profile);
