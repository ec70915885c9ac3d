// install's application object: one instance, the language, the program
// folder and the install list, then the main dialog.
#pragma once
#include <mvxmfc.h>

#include "inst_list.h"

#include <string>

class CInstallApp : public CWinApp {
  public:
    CInstallApp();
    std::string m_cmdLine; // the arguments after the program's name
    BOOL InitInstance() override;
    InstallList m_list;

  private:
    HANDLE m_instance{};
};

// The language offset of the arguments (upper case): /LJ 0, /LE 10000,
// -1 for neither token (the locale decides then).
int InstLangOfArgs(const std::string& args);
