// The program's open dialog for project files ("Project (*.prj)").
#pragma once
#include <windows.h>

// Lets the user choose an existing project file, starting in the folder
// of the last choice (else the working folder); 1 with its full path in
// OUT (SIZE bytes), 0 on Cancel.
int fdlgOpenProject(HWND owner, char* out, int size);
