// tapsutil: the TAPSTICK2's service program.
#include "app.h"

#include <mvxversion.h>

MVX_MODULE_VERSION(1, 0, 0, 0, "V1.00", "TAPSTICK2 utility");

int main(int argc, char** argv) {
    CAdapterUtilApp app;
    return AfxWinMain(argc, argv);
}
