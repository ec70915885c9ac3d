// The first read of a project's settings file: the developer dump switch
// and the target clock texts ("SysClock", "SubClock" of "Configuration").
#pragma once

// Reads the settings file at PATH; 0xFFFF when the developer dump ran
// (the mapping report written instead of a load), else 0.
int optPreloadExtOption(const char* path);
// The "Debug" value the last preload read (0 when none).
int optGetDebugMode();
