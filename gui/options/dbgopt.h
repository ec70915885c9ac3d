// The Debugger Option settings: one block the views read through accessors,
// its project section "Debugger Option" and its per-user profile part.
#pragma once
#include <mvxmfc.h>

#include <cstdint>
#include <string>

struct prjKeyCtx;

enum { OPT_TAB_SLOTS = 10, OPT_TAB_PATTERN = 5, OPT_LABEL_MAX = 2048, OPT_PATTERNS_MAX = 4351 };

struct optTabSlot {
    char pattern[OPT_TAB_PATTERN + 1]; // empty: the end of the table
    uint8_t size;
};

struct dbgOptSettings {
    uint8_t display;   // bit 0 offset labels, 1 offset mnemonics, 2-4 watch size, 5-7 radix
    uint8_t registers; // bit 0 absolute names
    optTabSlot tabs[OPT_TAB_SLOTS + 1];
    char sourcePatterns[OPT_PATTERNS_MAX + 1];
    char modulePatterns[OPT_PATTERNS_MAX + 1];
    char startupBegin[OPT_LABEL_MAX + 1];
    char startupEnd[OPT_LABEL_MAX + 1];
    char mainSymbol[OPT_LABEL_MAX + 1];
    uint8_t user;      // bits 0-3 recent files, 4-5 auto save, 6 source window on break
    int32_t fontHeight;
    char fontFace[32];
    HFONT font;
    uint8_t source;    // bit 0 variable types, 1 assembler, 2 EUC
};

// The block (filled with the defaults before optInitSettings).
dbgOptSettings& optSettings();
int optGetToolBarStyle();
void optSetToolBarStyle(int style);

int optGetOffsetLabel();
int optGetOffsetMnemonic();
int optToolBarShowsText();
int optGetWatchSize();
int optGetDisplaySetting();
// The watch radix as display-format flags: 8, 4, 1, 32, else 2 (decimal).
int optGetDefaultDisplayFormat();
const optTabSlot* optGetTabTable();
const char* optGetSourcePatterns();
const char* optGetModulePatterns();
const char* optGetStartupBegin();
const char* optGetStartupEnd();
const char* optGetMainSymbol();
int optGetBringUpSource();
HFONT optGetFont();
int optGetRegisterAbs();
int optGetShowVarType();
int optGetLanguageAsm();
int optGetRecentCount();
int optGetAutoSave();

// The defaults, the font and the per-user part; -1 when out of memory.
int optInitSettings();
void optResetDefaults();
int optSaveUserSettings();
int optLoadUserSettings();
// The project section; the first failing write's answer, or the source
// path's answer when reading.
int optSaveSettings(prjKeyCtx* ctx);
int optLoadSettings(prjKeyCtx* ctx);
void optExitSettings();
// The start-up labels to the kernel for every loaded program.
void optSetStartupLabels();
// Re-creates the font from the block's height and face.
void optMakeFont();

// The exchange record of the dialog: the fields whose MASK bit is set.
enum : uint32_t {
    OPT_X_OFFLABEL = 0x1,
    OPT_X_OFFMNEMONIC = 0x2,
    OPT_X_TOOLBAR = 0x4,
    OPT_X_WATCHSIZE = 0x8,
    OPT_X_RADIX = 0x10,
    OPT_X_REGNAMES = 0x20,
    OPT_X_SRCPATTERNS = 0x40,
    OPT_X_TABS = 0x80,
    OPT_X_RECENT = 0x100,
    OPT_X_AUTOSAVE = 0x200,
    OPT_X_MODPATTERNS = 0x1000,
    OPT_X_FONT = 0x2000,
    OPT_X_BEGIN = 0x4000,
    OPT_X_END = 0x8000,
    OPT_X_MAIN = 0x10000,
    OPT_X_VARTYPE = 0x20000,
    OPT_X_LANGUAGE = 0x40000,
    OPT_X_KANJI = 0x80000,
    OPT_X_BRINGUP = 0x100000,
    OPT_X_USER = 0x102304,
    OPT_X_DIALOG = 0x1FF3FF,
};
struct dbgOptRecord {
    uint32_t mask = 0;
    int offsetLabel = 0, offsetMnemonic = 0, toolBarStyle = 0, watchSize = 0, radix = 0;
    int registerAbs = 0;
    std::string sourcePatterns;
    optTabSlot tabs[OPT_TAB_SLOTS] = {};
    int recentCount = 0, autoSave = 0;
    std::string modulePatterns;
    int32_t fontHeight = 0;
    std::string fontFace;
    std::string begin, end, mainSymbol;
    int varTypes = 0, languageAsm = 0, euc = 0, bringUp = 0;
};
// DIRECTION 1 copies the block into REC, 0 REC into the block (a font
// change makes the font again).
void optExchange(int direction, dbgOptRecord* rec);

// Runs the Debugger Option dialog modally.
int optShowDialog(HWND parent);
