// Writes device files and device database files from a readable chip
// description; the descriptions in testdata/chips show the syntax (one
// keyword a line, "#" starts a comment).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace devgen {

// The fixed notice text at offset 1 of every device file (30 characters,
// the last a blank).
extern const char kNotice[31];

// Builds the file that the description text describes: a device file when
// it begins with "device", a device database when it begins with
// "database". Returns false and sets err ("line N: ...") on a bad line.
bool Build(const std::string& text, std::vector<uint8_t>& out, std::string& err);

// Reads a description file and writes the built file; false and err on failure.
bool BuildFile(const std::string& inPath, const std::string& outPath, std::string& err);

} // namespace devgen
