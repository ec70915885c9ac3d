// The add-on manager: loading the add-on libraries, telling them what
// happens in the GUI, their veto of main-menu commands and their ways back in.
#pragma once
#include <mvxaddon.h>
#include <mvxmfc.h>

enum { ADDON_SLOTS = 20 };

// Loads the add-ons (registry list, else the "addon" folder above the
// program's); 0 when start-up may go on, else the last refusing answer (all
// add-ons unloaded again).
int addonLoadAll();
// Every kept add-on's notification entry in slot order; the OR of the
// answers. WM_FR_STARTED gets the main and MDI client windows.
int addonBroadcast(UINT msg, WPARAM wp, LPARAM lp);
// Terminates and unloads every add-on; the number of slots walked.
int addonUnloadAll();
// WM_COMMAND before the frame handles it: 1 when the add-ons consumed it
// (their answers OR to exactly 1).
int addonOnCommand(WPARAM wp, LPARAM lp);
// The number of kept add-ons.
int addonCount();

// The add-ons' way back in (stored into their callback variable).
int addonCallback(UINT msg, WPARAM wp, LPARAM lp);
// Message 1350: operation 0 get, 1 set (2 and 3 do nothing); -1 for others.
int addonGuiState(int op, AddonGuiState* rec);
// Message 1349: the event lists' requests (-1 until the event model answers).
int addonEventRequest(int request, AddonEvtReq* rec);
// The name of an event request, read within its 9 bytes (always terminated).
void addonEvtReqName(const AddonEvtReq* rec, char out[9]);
// WM_FR_ADDONPRJNAME with BUF (260 bytes holding a path); the add-ons may
// replace the path, which is kept to 259 bytes and terminated.
void addonAskProjectPath(char* buf);
// WM_FR_STARTED, once at the end of start-up.
void addonNotifyStarted();
