// Our Win32 stand-in: the subset of the Windows API that the system calls,
// with the same names and meaning, implemented on Linux in mvxwin32.
#pragma once
#include "win32/types.h"
#include "win32/module.h"
#include "win32/message.h"
#include "win32/window.h"
#include "win32/memory.h"
#include "win32/clipboard.h"
#include "win32/file.h"
#include "win32/registry.h"
#include "win32/profile.h"
#include "win32/sync.h"
#include "win32/device.h"
#include "win32/help.h"
#include "win32/shell.h"
#include "win32/process.h"
