// install: the product installer of a product CD.
#include "inst_app.h"

#include <instargs.h>

#include <mvxversion.h>

MVX_MODULE_VERSION(1, 16, 0, 0, "V1.16", "ZJQ0 product installer");

int main(int argc, char** argv) {
    CInstallApp app;
    app.m_cmdLine = instJoinArgs(argc, argv);
    return AfxWinMain(argc, argv);
}
