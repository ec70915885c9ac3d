// devsetup's application object: options, language, one instance, the
// registry root, then the main dialog or the package install.
#pragma once
#include <mvxmfc.h>

#include <string>

class CDevSetupApp : public CWinApp {
  public:
    CDevSetupApp();
    std::string m_cmdLine;
    BOOL InitInstance() override;

  private:
    HANDLE m_instance{};
};
