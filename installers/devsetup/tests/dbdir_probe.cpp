// Prints what the kernel's CmnGetDbDir answers for the kind in argv[1]:
// the code, a blank and the folder.
#include <mvxcore.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    char out[4096] = "";
    const int rc = CmnGetDbDir(int16_t(argc > 1 ? std::atoi(argv[1]) : 5), out);
    std::printf("%d %s\n", rc, out);
    return 0;
}
