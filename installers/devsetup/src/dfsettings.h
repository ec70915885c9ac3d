// The installer's process-wide settings: language, registry root, options
// of the command line, and the places it reads and writes.
#pragma once
#include <mvxmfc.h>

#include <string>
#include <vector>

// Added to every dialog and string number: 0 Japanese, 10000 English.
extern int dfLangOffset;
// The root of every registry key of the installer.
extern HKEY dfRegRoot;

struct DfOptions {
    bool automatic = false; // /A
    bool askInAuto = false; // /B
    bool floppy = true;     // cleared by /F
    bool oFlag = false;     // /O
    int lang = -1;          // /LJ 0, /LE 10000, else -1 (the locale decides)
    std::string package;    // /X: non-empty selects package mode
};
extern DfOptions dfOptions;

// The arguments as one command line; an argument holding a blank or tab
// gets its value quoted behind the option letter (/X"a b").
std::string dfJoinArgs(int argc, char** argv);
// Options from a command line: tokens split at blanks, tabs and line feeds
// outside quotes, quotes removed; letters without case, values kept.
DfOptions dfParseCommandLine(const std::string& line);
// The language offset by the user's locale: 0 for "00000411", else 10000.
int dfLocaleLangOffset();

// The program's INI file: its path with the part after the name's last "."
// replaced by "INI", or ".INI" appended when the name holds none.
std::string dfIniPath();
// dfRegRoot from [Options] RegRoot of INI (1: HKEY_CURRENT_USER).
void dfLoadRegRoot(const std::string& ini);
// "RootDir" of the tools' settings key under dfRegRoot; empty when the key
// does not open with write rights or the value is missing.
std::string dfRootDir();
// Where package installs keep their archive copies.
std::string dfArchiveRoot();

// String dfLangOffset + id.
std::string dfString(UINT id);
// A message box captioned "devsetup".
int dfMessageBox(HWND owner, const std::string& text, UINT type);

// The keys of the installer under dfRegRoot.
extern const char kDfSettingsKey[]; // "Software\\ORQ Electronics Tools\\Installer\\Settings"
extern const char kDfDidavoKey[];   // "Software\\ORQ Electronics Tools\\DIDAVO"
