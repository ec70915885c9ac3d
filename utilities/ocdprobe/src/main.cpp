// ocdprobe: the on-chip-debug checker.
#include "app.h"

#include <mvxversion.h>

MVX_MODULE_VERSION(1, 0, 0, 0, "V1.00", "OCD Checker");

int main(int argc, char** argv) {
    // The framework needs the application object constructed before AfxWinMain runs.
    CCheckerApp app;
    return AfxWinMain(argc, argv);
}
