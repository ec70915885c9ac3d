// mvxgui: the debugger's program.
#include "app.h"

#include <mvxversion.h>

#include <string>

// The program's version, shown by the About dialog.
MVX_MODULE_VERSION(1, 0, 0, 0, "V1.00", "ZJQ0 debugger");

int main(int argc, char** argv) {
    CMvApp app;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    app.m_cmdLine = line.c_str();
    return AfxWinMain(argc, argv);
}
