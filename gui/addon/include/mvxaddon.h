/* The debugger's add-on interface, for the authors of add-on libraries.
 *
 * An add-on is a shared library (".so") that the debugger loads at start-up,
 * from the registry value list "SOFTWARE\ORQ Electronics Tools\MorvexG\AddOns"
 * under HKEY_LOCAL_MACHINE or, without that key, from the folder "addon"
 * beside the program's folder. Its entries are found by number: entry N is
 * the export named "mvx_ordinal_N" (MVXADDON_EXPORT below). The header is C
 * and stands alone: it includes nothing of the debugger.
 */
#ifndef MVXADDON_H
#define MVXADDON_H

#include <stdint.h>

#ifdef __cplusplus
#define MVXADDON_EXTERN_C extern "C"
#else
#define MVXADDON_EXTERN_C
#endif
#define MVXADDON_EXPORT MVXADDON_EXTERN_C __attribute__((visibility("default")))

/* Window handles are 32-bit numbers; wParam and lParam are pointer-sized. */
typedef uint32_t MvxAddonWnd;
typedef uintptr_t MvxAddonWParam;
typedef intptr_t MvxAddonLParam;

/* Entry numbers. */
enum {
    MVXADDON_ORD_INIT = 2,         /* mvx_ordinal_2: MvxAddonInitFn */
    MVXADDON_ORD_NOTIFY = 3,       /* mvx_ordinal_3: MvxAddonNotifyFn (optional) */
    MVXADDON_ORD_TERM = 4,         /* mvx_ordinal_4: MvxAddonTermFn (optional) */
    MVXADDON_ORD_CALLBACK_SLOT = 5 /* mvx_ordinal_5: a MvxAddonCallbackFn variable (optional) */
};

/* Init: the debugger's module, the main and MDI client windows (both 0 here:
 * they arrive with MVXADDON_WM_STARTED) and the library's path. 0 keeps the
 * add-on; any other answer refuses it (it is unloaded); 1 also ends the
 * loading of further add-ons. A refusal that is the last answer when loading
 * ends makes the debugger's start-up fail. */
typedef int (*MvxAddonInitFn)(void* instance, MvxAddonWnd mainWnd, MvxAddonWnd mdiClient,
                              const char* path);
/* Notify: every add-on hears the same message; their answers are ORed. For
 * WM_COMMAND an OR of exactly 1 means the command is handled. */
typedef int (*MvxAddonNotifyFn)(unsigned msg, MvxAddonWParam wp, MvxAddonLParam lp);
/* Term: before the library is unloaded; no notification follows it. */
typedef void (*MvxAddonTermFn)(void);
/* The debugger's callback, stored into the add-on's mvx_ordinal_5 variable. */
typedef int (*MvxAddonCallbackFn)(unsigned msg, MvxAddonWParam wp, MvxAddonLParam lp);

/* Defines the callback variable (entry 5): write "MVXADDON_CALLBACK_SLOT;" once
 * at file scope; the debugger stores its callback into mvx_ordinal_5. */
#ifdef __cplusplus
#define MVXADDON_CALLBACK_SLOT                                                                     \
    MVXADDON_EXPORT MvxAddonCallbackFn mvx_ordinal_5;                                              \
    MvxAddonCallbackFn mvx_ordinal_5 = 0
#else
#define MVXADDON_CALLBACK_SLOT                                                                     \
    __attribute__((visibility("default"))) MvxAddonCallbackFn mvx_ordinal_5 = 0
#endif

/* Messages. */
enum {
    MVXADDON_WM_COMMAND = 0x0111,
    MVXADDON_WM_INITMENU = 0x0116,
    MVXADDON_WM_BEFORERUN = 1336,
    MVXADDON_WM_AFTERSTOP = 1337,
    MVXADDON_WM_CPURESET = 1338,
    MVXADDON_WM_CPUSTATE = 1345,
    MVXADDON_WM_ADDONNOTIFY = 1348,
    MVXADDON_WM_REQ_EVENT = 1349, /* to the main window or the callback: AddonEvtReq */
    MVXADDON_WM_REQ_GUISTATE =
        1350, /* to the main window: wParam 0 get, 1 set; lParam AddonGuiState* */
    MVXADDON_WM_WNDCREATED = 1352,
    MVXADDON_WM_WNDPLACED = 1353,
    MVXADDON_WM_EXTOPTSAVED = 1354,
    MVXADDON_WM_EXTOPTLOADED = 1355,
    MVXADDON_WM_SHOWSRC = 1356,
    MVXADDON_WM_SHOWDASM = 1357,
    MVXADDON_WM_SHOWMEM = 1358,
    MVXADDON_WM_STOPSEEN = 1359,
    MVXADDON_WM_EDITSRC = 1378,
    MVXADDON_WM_PRJNAME =
        1379, /* wParam a 260-byte buffer holding a path; at most 259 bytes and a zero are kept */
    MVXADDON_WM_EVTDELETED = 1380,
    MVXADDON_WM_ADREVTDELETED = 1381,
    MVXADDON_WM_STARTED = 1382 /* wParam the main window, lParam the MDI client window */
};

/* Commands that the callback runs (WM_COMMAND, wParam the command). */
enum {
    MVXADDON_CMD_STOP = 12549,
    MVXADDON_CMD_GO = 12550,
    MVXADDON_CMD_RETURNOUT = 12551,
    MVXADDON_CMD_STEPIN = 12552,
    MVXADDON_CMD_NEXTOVER = 12553,
    MVXADDON_CMD_CPURESET = 12560
};

/* Event requests (message 1349: wParam the request, lParam an AddonEvtReq). */
enum {
    MVXADDON_EVT_ADD = 0,
    MVXADDON_EVT_REMOVE = 2,
    MVXADDON_EVT_GET = 3,
    MVXADDON_EVT_FIND = 4, /* by the name */
    MVXADDON_EVT_NTH = 5,  /* number holds the index */
    MVXADDON_EVT_ENABLE = 6,
    MVXADDON_EVT_DISABLE = 7,
    MVXADDON_EVT_COUNT = 8,
    MVXADDON_EVT_RESET = 9
};

/* The GUI-state record of message 1350 (72 bytes, little-endian). */
#pragma pack(push, 1)
typedef struct AddonGuiState {
    uint32_t instance;      /* 0: the debugger's module token (1); never set */
    MvxAddonWnd mainWnd;    /* 4: never set */
    MvxAddonWnd mdiClient;  /* 8: never set */
    MvxAddonWnd activeMdi;  /* 12 */
    MvxAddonWnd activeView; /* 16: the window that gets dialog keys */
    int32_t hScrollHeight;  /* 20 */
    int32_t vScrollWidth;   /* 24 */
    uint32_t mode[9];       /* 28: the GUI mode block */
    int32_t memAddr;        /* 64: the memory window's address, -1 none */
    int32_t dasmAddr;       /* 68: the disassembly window's address */
} AddonGuiState;

/* The head of an event request (message 1349); the kind's own record
 * follows the name. */
typedef struct AddonEvtReq {
    uint16_t kind; /* 1 condition, 2 link, 4 break, 8 trace, 16 snap, 32 stub, 64 timer, 128 DMM */
    uint16_t number; /* the event's number; for request 5 an index */
    uint16_t found;
    char name[9]; /* at most 8 characters and a zero */
} AddonEvtReq;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(AddonGuiState) == 72, "GUI-state record");
static_assert(sizeof(AddonEvtReq) == 15, "event request head");
#endif

/* The module token in AddonGuiState.instance. */
#define MVXADDON_GUI_MODULE_TOKEN 1u

#endif
