// devgen DESCRIPTION OUTPUT [EDIT...]: writes the device file or device
// database that a chip description describes. An EDIT "OLD=>NEW" puts the
// line NEW in the place of the description's line OLD (compared without
// its comment and outer blanks); any other EDIT is a line added at the end.
// Variants of a sample chip are made so, without a copy of its description.
#include "devgen.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string bare(std::string line) {
    line = line.substr(0, line.find('#'));
    const size_t b = line.find_first_not_of(" \t\r");
    const size_t e = line.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : line.substr(b, e - b + 1);
}

// False with ERR when an OLD line is not in TEXT.
bool applyEdit(std::string& text, const std::string& edit, std::string& err) {
    const size_t arrow = edit.find("=>");
    if (arrow == std::string::npos) {
        text += "\n" + edit + "\n";
        return true;
    }
    const std::string old = bare(edit.substr(0, arrow));
    std::istringstream in(text);
    std::string out, line;
    bool done = false;
    while (std::getline(in, line)) {
        if (!done && bare(line) == old) {
            line = edit.substr(arrow + 2);
            done = true;
        }
        out += line + "\n";
    }
    if (!done) err = "no line \"" + old + "\" to replace";
    text = out;
    return done;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: devgen DESCRIPTION OUTPUT [EDIT...]\n");
        return 2;
    }
    std::string err;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "devgen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string desc = text.str();
    for (int i = 3; i < argc; ++i) {
        if (!applyEdit(desc, argv[i], err)) {
            std::fprintf(stderr, "devgen: %s: %s\n", argv[1], err.c_str());
            return 1;
        }
    }
    std::vector<uint8_t> out;
    if (!devgen::Build(desc, out, err)) {
        std::fprintf(stderr, "devgen: %s: %s\n", argv[1], err.c_str());
        return 1;
    }
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!o.flush()) {
        std::fprintf(stderr, "devgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
