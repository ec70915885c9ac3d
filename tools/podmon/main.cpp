// podmon OUT [--version HEX]: writes the monitor image.
#include "podmon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--version") == 0)) {
        std::fprintf(stderr, "usage: podmon OUT [--version HEX]\n");
        return 2;
    }
    // The digits are read as hexadecimal with or without 0x, so 01080000 gives the default
    // version.
    const uint32_t version =
        argc == 4 ? uint32_t(std::strtoul(argv[3], nullptr, 16)) : kPodMonVersion;
    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string text = podmon_image(version);
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first so that the file is closed even after a short write; buffered data that
    // fails to go out there also gives exit code 1.
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
