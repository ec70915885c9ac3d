// The project commands of the main frame: Save and Save As.
#pragma once
#include <mvxmfc.h>

// 1 while a project is open (the frame's project path or the current project name).
int frmProjectOpen();
// Saves the open project (the frame's path, else the current project
// name; without either, Save As). 0 or the error, which was shown.
int prjSaveCurrent();
// Asks for a project file and saves as it; 0, -1 on Cancel, or the error
// (shown). On success the title names the project.
int prjSaveAsCommand(HWND main);
