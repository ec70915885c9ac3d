// Assembles first-core source through the project's line assembler
// (mvxdasm's asmana) into an image of a fixed size, written as a C++ array.
//
//   zjq0asm SOURCE SIZE SYMBOL OUTPUT
//
// A line holds an optional label ("name:"), then ORG, DB, DW or one
// instruction; ";" starts a comment. Labels stand for their addresses in
// any operand (the assembler itself sees numbers only). Bytes the source
// does not set are 0xFF, as erased flash reads. A byte set twice, a byte
// beyond SIZE or a line the assembler refuses is an error.
#include <mvxdasm.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Line {
    int number;
    std::string label, text; // text without label and comment
};

bool identStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool identChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// TEXT with every label name replaced by its address; a name not placed
// yet (a forward reference in the first pass) stands for AT.
std::string substitute(const std::string& text, const std::map<std::string, long>& labels,
                       uint32_t at) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (!identStart(text[i]) || (i > 0 && identChar(text[i - 1]))) {
            out += text[i++];
            continue;
        }
        size_t j = i;
        while (j < text.size() && identChar(text[j]))
            ++j;
        const std::string word = text.substr(i, j - i);
        auto it = labels.find(upper(word));
        if (it == labels.end()) {
            out += word;
        } else {
            char num[16];
            std::snprintf(num, sizeof num, "0%XH", unsigned(it->second < 0 ? at : it->second));
            out += num;
        }
        i = j;
    }
    return out;
}

bool readSource(const char* path, std::vector<Line>& lines) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path);
        return false;
    }
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        const size_t semi = raw.find(';');
        std::string s = trim(semi == std::string::npos ? raw : raw.substr(0, semi));
        Line l{number, "", ""};
        size_t k = 0;
        if (!s.empty() && identStart(s[0])) {
            while (k < s.size() && identChar(s[k]))
                ++k;
            if (k < s.size() && s[k] == ':') {
                l.label = upper(s.substr(0, k));
                s = trim(s.substr(k + 1));
            }
        }
        l.text = s;
        if (!l.label.empty() || !l.text.empty()) lines.push_back(l);
    }
    return true;
}

// One line through the assembler: its bytes, or false with the reason.
bool assemble(uint32_t at, const std::string& text, std::vector<uint8_t>& bytes, int* result,
              std::string* why) {
    unsigned char* out = nullptr;
    uint32_t count = 0;
    uint16_t code = 0;
    const int16_t r = asmana(at, text.c_str(), &out, &count, &code);
    *result = r;
    if (r != 0 && r != 1 && r != 2) {
        char b[64];
        std::snprintf(b, sizeof b, "refused (result %d, message %u)", r, unsigned(code));
        *why = b;
        return false;
    }
    bytes.assign(out, out + count);
    return true;
}

// The value of EXPR, through DW.
bool value(uint32_t at, const std::string& expr, uint32_t* v, std::string* why) {
    std::vector<uint8_t> b;
    int r = 0;
    if (!assemble(at, "DW " + expr, b, &r, why) || b.size() != 2) return false;
    *v = uint32_t(b[0] | b[1] << 8);
    return true;
}

// One pass over the lines: labels defined (first pass) or the image filled
// (last pass).
bool pass(const char* path, const std::vector<Line>& lines, std::map<std::string, long>& labels,
          bool final, std::vector<uint8_t>* image, std::vector<bool>* set) {
    uint32_t at = 0;
    for (const Line& l : lines) {
        auto fail = [&](const std::string& why) {
            std::fprintf(stderr, "%s:%d: %s\n", path, l.number, why.c_str());
            return false;
        };
        if (!l.label.empty()) {
            if (!final) {
                if (labels[l.label] >= 0) return fail("label " + l.label + " defined twice");
                labels[l.label] = at;
            } else if (labels[l.label] != long(at)) {
                return fail("label " + l.label + " moved between the passes");
            }
        }
        if (l.text.empty()) continue;
        const std::string text = substitute(l.text, labels, at);
        const std::string head = upper(l.text.substr(0, l.text.find_first_of(" \t")));
        std::string why;
        if (head == "ORG") {
            uint32_t v = 0;
            if (!value(at, trim(text.substr(3)), &v, &why)) return fail("ORG: " + why);
            at = v;
            continue;
        }
        if (head == "END") break;
        std::vector<uint8_t> bytes;
        int r = 0;
        if (!assemble(at, text, bytes, &r, &why)) return fail(why + ": " + text);
        if (r == 2) break;
        if (final) {
            for (size_t i = 0; i < bytes.size(); ++i) {
                const uint32_t a = at + uint32_t(i);
                if (a >= image->size()) return fail("beyond the image");
                if ((*set)[a]) return fail("byte set twice");
                (*image)[a] = bytes[i];
                (*set)[a] = true;
            }
        }
        at += uint32_t(bytes.size());
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: zjq0asm SOURCE SIZE SYMBOL OUTPUT\n");
        return 2;
    }
    const char* path = argv[1];
    const unsigned long size = std::strtoul(argv[2], nullptr, 0);
    if (size == 0 || size > 0x100000) {
        std::fprintf(stderr, "bad size %s\n", argv[2]);
        return 2;
    }
    std::vector<Line> lines;
    if (!readSource(path, lines)) return 1;
    sxadinit();
    // Every label's name first, so that the first pass knows what to replace.
    std::map<std::string, long> labels;
    for (const Line& l : lines)
        if (!l.label.empty()) labels[l.label] = -1;
    std::vector<uint8_t> image(size, 0xFF);
    std::vector<bool> set(size, false);
    if (!pass(path, lines, labels, false, nullptr, nullptr) ||
        !pass(path, lines, labels, true, &image, &set))
        return 1;
    const std::string tmp = std::string(argv[4]) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "%s: cannot write\n", tmp.c_str());
        return 1;
    }
    std::fprintf(f, "// Generated by zjq0asm from %s; do not edit.\n#include <cstdint>\n\n", path);
    std::fprintf(f, "extern const uint8_t %s[%lu];\nconst uint8_t %s[%lu] = {", argv[3], size,
                 argv[3], size);
    for (unsigned long i = 0; i < size; ++i)
        std::fprintf(f, "%s0x%02x,", i % 16 ? " " : "\n    ", image[i]);
    std::fprintf(f, "\n};\n");
    if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[4]) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", argv[4]);
        return 1;
    }
    return 0;
}
