// Installing the package that dfPackage holds: copying, registry keys,
// shortcuts and the uninstall registration, each noted in the package's
// uninstall log.
#pragma once
#include <windows.h>

#include <string>

// Copies the package's files from SRCDIR under the copying-progress dialog:
// empty when done, "*" when cancelled, else the path that failed.
std::string RunCopy(const std::string& srcDir);
// The copy itself, on the progress dialog's worker: 0 done, 1 failed, 2 cancelled.
int CopyFiles(HWND dlg);
int DoRegSet(const std::string& devDir);
int DoIconSet();
int DoUninstSet();
// A desktop entry at LINK (".lnk" becomes ".desktop") starting TARGET.
void MakeShortcut(const std::string& target, const std::string& link,
                  const std::string& description);
// The result text of the last copy.
std::string dfCopyResult();
