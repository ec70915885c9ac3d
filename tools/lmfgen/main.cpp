// lmfgen [--stream] DESCRIPTION OUTPUT: writes the load module that a
// description gives, as COFF or (with --stream) as a record stream.
#include "lmfgen.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    bool stream = argc == 4 && std::string(argv[1]) == "--stream";
    if (argc != 3 && !stream) {
        fprintf(stderr, "usage: lmfgen [--stream] DESCRIPTION OUTPUT\n");
        return 2;
    }
    const char* in = argv[argc - 2];
    const char* out = argv[argc - 1];
    std::ifstream f(in, std::ios::binary);
    if (!f) {
        fprintf(stderr, "lmfgen: cannot read %s\n", in);
        return 1;
    }
    std::stringstream text;
    text << f.rdbuf();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!LmfGenBuild(text.str(), stream, &bytes, &error)) {
        fprintf(stderr, "lmfgen: %s: %s\n", in, error.c_str());
        return 1;
    }
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!o) {
        fprintf(stderr, "lmfgen: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
