/*
 * Reads hexadecimal words and section names from an .INI profile. Section names come from the
 * profile API first; when that yields none, scanSections parses the file itself, and a file that
 * cannot be opened ends as an empty list.
 */
#include "profile.h"

#include <windows.h>

#include <cstdio>

// Missing words become 0, at most four are written, and each keeps its low 16 bits: "1F 12345"
// with count 3 gives 0x1F, 0x2345, 0.
void utilProfileWords(const std::string& profile, const std::string& section, const char* key,
                      uint16_t* v, int count) {
    char text[256] = "";
    GetPrivateProfileStringA(section.c_str(), key, "", text, sizeof text, profile.c_str());
    unsigned x[4] = {};
    if (count > 4) count = 4;
    std::sscanf(text, "%x %x %x %x", &x[0], &x[1], &x[2], &x[3]);
    for (int i = 0; i < count; ++i)
        v[i] = uint16_t(x[i]);
}

namespace {

// The section names of the profile, read directly: blanks dropped, "[name]"
// lines, ending at a NUL, the file's end or 65535 characters of names.
std::vector<std::string> scanSections(const std::string& profile) {
    std::vector<std::string> names;
    FILE* f = std::fopen(profile.c_str(), "rb");
    if (!f) return names;
    std::string line;
    size_t total = 0;
    auto take = [&] {
        if (!line.empty() && line[0] == '[') {
            const size_t close = line.find(']');
            std::string name = line.substr(1, close == std::string::npos ? std::string::npos
                                                                        : close - 1);
            // Each name counts one extra for its terminator, even an empty one, which is not
            // listed.
            if (total + name.size() + 1 > 65535) return false;
            total += name.size() + 1;
            if (!name.empty()) names.push_back(name);
        }
        line.clear();
        return true;
    };
    int c;
    while ((c = std::fgetc(f)) != EOF && c != 0) {
        if (c == ' ' || c == '\t') continue;
        if (c == '\r' || c == '\n') {
            if (!take()) break;
            continue;
        }
        line += char(c);
    }
    // Takes a last line that has no line break. After a name that broke the limit, the line is
    // still there and is refused again.
    take();
    std::fclose(f);
    return names;
}

} // namespace

std::vector<std::string> utilProfileSections(const std::string& profile) {
    std::vector<char> buf(65536, 0);
    const DWORD n = GetPrivateProfileSectionNamesA(buf.data(), DWORD(buf.size()), profile.c_str());
    std::vector<std::string> names;
    // The names lie end to end, each closed by a NUL: "A" and "BC" start at 0 and 2, and the scan
    // stops at 5.
    for (size_t i = 0; i < n && buf[i];) {
        names.emplace_back(&buf[i]);
        i += names.back().size() + 1;
    }
    return names.empty() ? scanSections(profile) : names;
}
