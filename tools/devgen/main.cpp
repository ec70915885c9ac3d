// devgen DESCRIPTION OUTPUT: writes the device file or device database that
// a chip description describes.
#include "devgen.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: devgen DESCRIPTION OUTPUT\n");
        return 2;
    }
    std::string err;
    if (!devgen::BuildFile(argv[1], argv[2], err)) {
        std::fprintf(stderr, "devgen: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
