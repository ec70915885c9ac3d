// The installers' command line and language.
#pragma once
#include <string>

// The arguments after the program's name, joined by blanks; one that holds
// a blank is quoted behind its option letter (/X"a b").
std::string instJoinArgs(int argc, char** argv);
// 0 (Japanese) when the user's "Locale" of "Control Panel\International"
// is 00000411, else 10000 (English).
int instLocaleLangOffset();
