// The extended options: run-time switches of the debugging target (refresh,
// RAM monitor, verify, break sound, clearing, break-column clicks), their
// section "Extended Option" of the settings file, and the first read of a
// project's settings file (the developer dump and the clock texts).
#pragma once
#include <mvxmfc.h>

#include <cstdint>

struct extOptRecord {
    int32_t redraw; // ms, 0 no refresh timer
    int32_t breakSound;
    uint16_t flags; // bit 0 verify
    int32_t ramMonitor;
    int32_t readoutWhole;
    int32_t adapterExt;
    int32_t clickSwBreak;
    int32_t traceAutoClear;
    int32_t regZeroClear;
};

int optGetRedrawInterval();
void optSetRedrawInterval(int ms);
int optGetBreakSound();
void optSetBreakSound(int on);
int optGetRamMonitor();
// Also passed to the kernel's RAM-monitor switch.
void optSetRamMonitor(int on);
int optGetReadoutWhole();
void optSetReadoutWhole(int on);
int optGetAdapterExtFunc();
void optSetAdapterExtFunc(int on);
int optGetOnClickSwBreak();
void optSetOnClickSwBreak(int on);
int optGetTraceAutoClear();
void optSetTraceAutoClear(int on);
int optGetRegZeroClear();
void optSetRegZeroClear(int on);
// FLAG 0 reads the kernel's verify switch into *VALUE (1 on), 1 sets it.
int optGetVerify(int flag, int* value);
int optSwBreakAvailable();
// 1 when software breaks are switched on in the kernel.
int optSwBreakEnabled();

// The record from the options and the kernel's verify switch: 0 or the
// kernel's error.
int optGetExtOption(extOptRecord* rec);
// The record to the options and the kernel: the first kernel error, else 0.
int optApplyExtOption(const extOptRecord& rec);
// The defaults, applied when the connection is made.
int optSetDefaultExtOption();
// Section "Extended Option" and the clock texts of the settings file PATH.
int optSaveExtOption(const char* path);
int optLoadExtOption(const char* path);
// The kernel's RAM-monitor areas as the switch turns: off saves and clears
// them, on passes the saved ones back (and keeps none); 0 or CfgRRM's error.
int optSwitchRrmAreas(int on);
// The areas kept while the monitor is off (pairs of start and size).
int optSavedRrmAreas(uint32_t* pairs);

// Reads the settings file at PATH; 0xFFFF when the developer dump ran
// (the mapping report written instead of a load), else 0.
int optPreloadExtOption(const char* path);
// The "Debug" value the last preload read (0 when none).
int optGetDebugMode();
// The trace memory's size in frames and the value after it.
int optGetTraceRange(uint32_t* frames, uint16_t* second);

// Runs the Extended Option dialog modally.
int optShowExtDialog(HWND parent);
