// podutil: the emulator's service program.
#include "app.h"

#include <mvxversion.h>

// The program's version, shown by the about box.
MVX_MODULE_VERSION(1, 0, 0, 0, "V1.00", "ORBPOD utility");

int main(int argc, char** argv) {
    // The command line is ignored.
    CEmuUtilApp app;
    return AfxWinMain(argc, argv);
}
