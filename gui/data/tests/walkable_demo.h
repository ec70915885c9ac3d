// demo0103 with a frame convention for add, so that the kernel's stack walk
// goes on from add to main (it walks no further than a function without
// one): the module and its sources written into a folder of the test's.
#pragma once
#include <lmfgen.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// DIR/walk.lmf with main.c, util.c and util.h beside it; its path, or
// empty with the reason in *WHY.
inline std::string writeWalkableDemo(const std::string& dir, std::string* why) {
    std::ifstream in(MVX_PROGRAM_SRC_AT("/demo0103.txt"));
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    const size_t at = text.find("frame=2", text.find("func add"));
    if (at == std::string::npos) return *why = "no add in demo0103", "";
    text.insert(at + 7, " conv=11");
    std::vector<uint8_t> bytes;
    if (!LmfGenBuild(text, false, &bytes, why)) return "";
    for (const char* f : {"main.c", "util.c", "util.h"})
        std::filesystem::copy_file(std::string(MVX_PROGRAM_SRC) + "/" + f, dir + "/" + f,
                                   std::filesystem::copy_options::overwrite_existing);
    const std::string lmf = dir + "/walk.lmf";
    std::ofstream(lmf, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return std::filesystem::weakly_canonical(lmf).string();
}
