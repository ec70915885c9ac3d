// mvxgui: the debugger's program.
#include "app.h"

#include <string>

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
