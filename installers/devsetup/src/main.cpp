// devsetup: the device-file installer.
#include "devsetup_app.h"
#include "dfsettings.h"

#include <mvxversion.h>

MVX_MODULE_VERSION(1, 0, 0, 0, "V1.00", "ZJQ0 device file installer");

int main(int argc, char** argv) {
    CDevSetupApp app;
    // AfxWinMain is not handed app, so app must already exist with its command line set.
    app.m_cmdLine = dfJoinArgs(argc, argv);
    return AfxWinMain(argc, argv);
}
