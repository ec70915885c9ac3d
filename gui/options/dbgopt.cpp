/*
 * Holds the debugger's options in one static block and moves them between it and their outside
 * forms: a project file section, the per-user application profile, the dialog's exchange record
 * and the kernel's start-up labels. Small options are packed as bit fields that the getters
 * unpack. The block has defaults from static initialisation, but the font and the resource-based
 * pattern lists need optInitSettings first. Loading a project overlays the current block, and the
 * source path lives in a separate path list.
 */
#include "dbgopt.h"

#include "pathlist.h"

#include "app/app.h"
#include "session/kif.h"
#include "util/utl.h"

#include <mvxcore.h>
#include <prjkeys.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Sections, key templates and value texts (res/options.rc).
enum : int {
    // The FIRST to LAST ranges are indexed by the stored option value, so the order of their texts
    // must match the values. S_RADIX_STRING lies outside its range and is handled apart.
    S_SRCPATH_SECTION = 4200, S_SRCPATH_OLD = 4201, S_SECTION = 4202, S_SRCPATH = 4203,
    S_SYMSIZE = 4204, S_SYMFORMAT = 4205, S_REGNAME = 4206, S_OFFLABEL = 4207,
    S_OFFMNEMONIC = 4208, S_DEFSOURCE = 4210, S_DEFMODULE = 4211, S_TABCOUNT = 4212,
    S_TABSIZE = 4213, S_ON = 4218, S_OFF = 4219, S_QUERY = 4220, S_FUNC = 4222, S_ABS = 4223,
    S_SIZE_FIRST = 4224, S_SIZE_LAST = 4228, S_STARTUP_START = 4233, S_STARTUP_END = 4234,
    S_SYMTYPE = 4235, S_LANGUAGE = 4236, S_LANG_C = 4237, S_LANG_ASM = 4238,
    S_MAINSYM = 4239, S_KANJI = 4240, S_SJIS = 4241, S_EUC = 4242, S_RADIX_FIRST = 4268,
    S_RADIX_LAST = 4271, S_RADIX_STRING = 4273, S_DEF_SOURCE_PATTERNS = 51,
    S_DEF_MODULE_PATTERNS = 54,
};

// The highest program number optSetStartupLabels tries.
const int kPrograms = 20;

// The defaults that need no resources, in force before optInitSettings.
dbgOptSettings staticDefaults() {
    dbgOptSettings b{};
    // Mnemonic offsets on, watch size 1 and radix 3: 0x02 + 0x04 + 0x60 = 0x66.
    b.display = uint8_t(1u << 1 | 1u << 2 | 3u << 5);
    const char* pats[] = {"*.*", "*.c", "*.s", "*.asm"};
    for (int i = 0; i < 4; ++i) {
        strcpy(b.tabs[i].pattern, pats[i]);
        b.tabs[i].size = 8;
    }
    strcpy(b.startupBegin, "_@cstart");
    strcpy(b.startupEnd, "_@cend");
    strcpy(b.mainSymbol, "_main");
    // Four recent files, auto save 2 (query) and the source window on break: 0x04 + 0x20 + 0x40 =
    // 0x64.
    b.user = uint8_t(4 | 2u << 4 | 1u << 6);
    // A negative height asks GDI for a character height, not a cell height.
    b.fontHeight = -13;
    return b;
}

// The block owns its font handle unless that is the stock font, which must not be deleted.
dbgOptSettings g_block = staticDefaults();
// 0 shows text. It is kept outside the block, so replacing the block does not reset it.
int g_toolBarStyle = 1;

// A null instance means the executable's own resources. A string that cannot be loaded gives an
// empty text.
std::string res(int id) {
    char buf[PRJ_TEXT_MAX];
    return LoadStringA(nullptr, UINT(id), buf, sizeof buf) > 0 ? std::string(buf) : std::string();
}

// Cuts the text to size - 1 bytes and terminates it: with size 6, "abcdefgh" becomes "abcde". The
// size must be at least 1, since size - 1 would wrap at 0.
void copy(char* out, size_t size, const std::string& s) {
    const size_t n = s.size() < size ? s.size() : size - 1;
    memcpy(out, s.data(), n);
    out[n] = 0;
}
template <size_t N> void copy(char (&out)[N], const std::string& s) { copy(out, N, s); }

const char* skipBlanks(const char* s) { return s + strspn(s, " \t"); }

// Clears all slots first, so the fifth one has an empty pattern and ends the table.
void defaultTabs() {
    memset(g_block.tabs, 0, sizeof g_block.tabs);
    const char* pats[] = {"*.*", "*.c", "*.s", "*.asm"};
    for (int i = 0; i < 4; ++i) {
        copy(g_block.tabs[i].pattern, pats[i]);
        g_block.tabs[i].size = 8;
    }
}

void defaultLabels() {
    copy(g_block.startupBegin, "_@cstart");
    copy(g_block.startupEnd, "_@cend");
}

// Reads string resources, which is why the static defaults leave both lists empty.
void defaultPatterns() {
    copy(g_block.sourcePatterns, res(S_DEF_SOURCE_PATTERNS));
    copy(g_block.modulePatterns, res(S_DEF_MODULE_PATTERNS));
}

// Replaces bits 2 to 4 and keeps the rest: size 2 turns 0x66 into 0x62 | 0x08 = 0x6A. The mask on
// the value keeps a larger one out of the radix bits.
void setWatchSize(int v) { g_block.display = uint8_t((g_block.display & ~0x1Cu) | ((v & 7u) << 2)); }
// Replaces bits 5 to 7: radix 1 turns 0x66 into 0x06 | 0x20 = 0x26.
void setRadix(int v) { g_block.display = uint8_t((g_block.display & ~0xE0u) | ((v & 7u) << 5)); }
void setBit(uint8_t& field, unsigned bit, bool on) {
    field = uint8_t(on ? field | (1u << bit) : field & ~(1u << bit));
}

// The value of KEY (a plain key name) in the context's section.
int readPlain(prjKeyCtx* ctx, const std::string& key, char* buf, int size) {
    copy(ctx->key, sizeof ctx->key, key);
    const int rc = prjGetValue(ctx, buf, size);
    // The name is needed for this one read, so the context is left without a key.
    ctx->key[0] = 0;
    return rc;
}

// The answer of prjReadKey is dropped. The buffer starts zeroed, so a read that writes nothing
// gives an empty text, which callers treat as no value.
std::string readKey(prjKeyCtx* ctx, int tmplId) {
    char buf[PRJ_TEXT_MAX] = {};
    prjReadKey(ctx, tmplId, buf, sizeof buf);
    return buf;
}

// One "Tab Size" value, "pattern, size"; false when it does not fit a slot.
bool parseTab(const char* v, optTabSlot* slot) {
    const char* comma = strchr(v, ',');
    // The pattern must have one to five characters, as a slot holds five and a terminator.
    if (!comma || comma == v || comma - v > OPT_TAB_PATTERN) return false;
    memset(slot, 0, sizeof *slot);
    memcpy(slot->pattern, v, size_t(comma - v));
    // The value has the form optSaveSettings writes: for "*.c, 4" the comma is at index 3, and the
    // number is read from index 5, past the blank. The test of comma[1] keeps atoi from starting
    // beyond the terminator.
    slot->size = uint8_t(comma[1] ? atoi(comma + 2) : 0);
    return true;
}

// Without an application object the value is empty, just like an unset one, so the callers'
// fallbacks cover both.
std::string appValue(const char* section, const char* key) {
    CWinApp* app = AfxGetApp();
    return app ? std::string(app->GetProfileString(section, key, "")) : std::string();
}

void appWrite(const char* section, const char* key, const std::string& v) {
    if (CWinApp* app = AfxGetApp()) app->WriteProfileString(section, key, v.c_str());
}

const char* kToolBar = "Tool Bar";

} // namespace

// A live reference: a change shows in the getters at once, but a new font height or face takes
// effect only through optMakeFont.
dbgOptSettings& optSettings() { return g_block; }
int optGetToolBarStyle() { return g_toolBarStyle; }
void optSetToolBarStyle(int style) { g_toolBarStyle = style; }

int optGetOffsetLabel() { return g_block.display & 1; }
int optGetOffsetMnemonic() { return (g_block.display >> 1) & 1; }
int optToolBarShowsText() { return g_toolBarStyle == 0 ? 1 : 0; }
int optGetWatchSize() { return (g_block.display >> 2) & 7; }
int optGetDisplaySetting() { return (g_block.display >> 5) & 7; }
// The radix numbers follow the dialog's list: Bin, Oct, Dec, Hex, String. Dec and the values 5 to
// 7, which have no entry there, take the default branch.
int optGetDefaultDisplayFormat() {
    switch (optGetDisplaySetting()) {
    case 0: return 8;
    case 1: return 4;
    case 3: return 1;
    case 4: return 32;
    default: return 2;
    }
}
// Points into the block, so the contents change with it. Readers stop at the first empty pattern.
const optTabSlot* optGetTabTable() { return g_block.tabs; }
const char* optGetSourcePatterns() { return g_block.sourcePatterns; }
const char* optGetModulePatterns() { return g_block.modulePatterns; }
const char* optGetStartupBegin() { return g_block.startupBegin; }
const char* optGetStartupEnd() { return g_block.startupEnd; }
const char* optGetMainSymbol() { return g_block.mainSymbol; }
int optGetBringUpSource() { return (g_block.user >> 6) & 1; }
HFONT optGetFont() { return g_block.font; }
int optGetRegisterAbs() { return g_block.registers & 1; }
int optGetShowVarType() { return g_block.source & 1; }
int optGetLanguageAsm() { return (g_block.source >> 1) & 1; }
int optGetRecentCount() { return g_block.user & 0xF; }
// 0 is off, 1 is on and 2 is query.
int optGetAutoSave() { return (g_block.user >> 4) & 3; }

// Deletes the font it replaces, so a handle fetched earlier through optGetFont is dead afterwards
// and must be fetched again. Views still using the old one would draw with a deleted object.
void optMakeFont() {
    if (g_block.font && g_block.font != HFONT(GetStockObject(ANSI_FIXED_FONT).v))
        DeleteObject(g_block.font);
    LOGFONTA lf = {};
    lf.lfHeight = g_block.fontHeight;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = 0; // default quality
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    copy(lf.lfFaceName, g_block.fontFace);
    g_block.font = CreateFontIndirectA(&lf);
    // When creation fails, the stock fixed font stands in, and the comparison above keeps it from
    // being deleted next time.
    if (!g_block.font) g_block.font = HFONT(GetStockObject(ANSI_FIXED_FONT).v);
}

void optResetDefaults() {
    // The handle is carried over the wipe so that optMakeFont can still delete it. Until that call
    // the handle keeps the old face and height, although the block already names the default ones.
    const HFONT font = g_block.font;
    g_block = dbgOptSettings{};
    g_block.font = font;
    g_block.display = uint8_t(0 | 1u << 1 | 1u << 2 | 3u << 5);
    defaultTabs();
    defaultPatterns();
    defaultLabels();
    copy(g_block.mainSymbol, "_main");
    g_block.user = uint8_t(4 | 2u << 4 | 1u << 6);
    g_block.fontHeight = -13;
    copy(g_block.fontFace, appIsJapaneseUi() ? "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"
                                             : "Terminal");
    g_toolBarStyle = 1;
}

int optInitSettings() {
    // The defaults go in first because the profile is laid over them. The font is made before
    // loading, since the loader makes one only when the profile holds a usable Font entry.
    optResetDefaults();
    optMakeFont();
    return optLoadUserSettings();
}

int optLoadUserSettings() {
    const char* sec = "Debugger Option";
    std::string v = appValue(sec, "File History");
    int n = v.empty() ? 4 : atoi(v.c_str());
    // Zero to ten files are accepted; "12" falls back to 4, as an absent entry does. The range
    // also keeps the number within its four bits.
    if (n < 0 || n > 10) n = 4;
    g_block.user = uint8_t((g_block.user & ~0xFu) | unsigned(n));
    v = appValue(sec, "Auto Save");
    // Any text other than the ON and OFF resources, an absent entry included, means query.
    const int save = v == res(S_ON) ? 1 : v == res(S_OFF) ? 0 : 2;
    g_block.user = uint8_t((g_block.user & ~0x30u) | unsigned(save) << 4);
    // Compared against OFF and not ON, so an absent entry leaves the option on.
    setBit(g_block.user, 6, appValue(sec, "Bring Up Source Window When Break") != res(S_OFF));
    v = appValue(sec, "Font");
    // The entry is the face, a comma and the height, as in "Terminal,-13". Without a comma the
    // face, height and font stay as they are.
    const size_t comma = v.find(',');
    if (!v.empty() && comma != std::string::npos) {
        copy(g_block.fontFace, v.substr(0, comma));
        g_block.fontHeight = atoi(v.c_str() + comma + 1);
        optMakeFont();
    }
    v = appValue(kToolBar, "ViewStyle");
    g_toolBarStyle = v.empty() ? 1 : atoi(v.c_str());
    return 0;
}

int optSaveUserSettings() {
    const char* sec = "Debugger Option";
    appWrite(sec, "File History", std::to_string(optGetRecentCount()));
    const int save = optGetAutoSave();
    // On, off and query are stored as resource texts, and the loader compares against the same
    // resources.
    appWrite(sec, "Auto Save", res(save == 1 ? S_ON : save == 0 ? S_OFF : S_QUERY));
    appWrite(sec, "Bring Up Source Window When Break", res(optGetBringUpSource() ? S_ON : S_OFF));
    appWrite(sec, "Font", std::string(g_block.fontFace) + "," + std::to_string(g_block.fontHeight));
    appWrite(kToolBar, "ViewStyle", std::to_string(g_toolBarStyle));
    return 0;
}

int optLoadSettings(prjKeyCtx* ctx) {
    CPathList& paths = optSourcePathList();
    prjSetReadSection(ctx, S_SECTION);
    char value[PRJ_TEXT_MAX] = {};
    char folder[MAX_PATH] = {};
    utlSplitPath(ctx->path, folder, nullptr);
    // Loading takes the project file's own folder as the base, while saving and the dialog take
    // the work folder.
    paths.SetBase(folder);
    // The plain key name is built here because the read below bypasses readKey to supply a default
    // of its own.
    copy(ctx->key, sizeof ctx->key, [] {
        char k[PRJ_TEXT_MAX];
        prjKeyOfTemplate(res(S_SRCPATH).c_str(), k);
        return std::string(k);
    }());
    // The default "*" tells an absent key from an empty one: an absent key selects the older form
    // below, while an empty value just leaves the source path unchanged.
    GetPrivateProfileStringA(ctx->section, ctx->key, "*", value, sizeof value, ctx->path);
    ctx->key[0] = 0;
    int rc = 0;
    if (strcmp(value, "*") == 0) {
        // The older form: the path in a section of its own, the rest defaults.
        prjSetReadSection(ctx, S_SRCPATH_SECTION);
        const std::string old = readKey(ctx, S_SRCPATH_OLD);
        rc = optSetSourcePath(old.c_str(), 1);
        // Both offset options are off here, unlike in optResetDefaults: 0x04 + 0x60 = 0x64.
        g_block.display = uint8_t(1u << 2 | 3u << 5);
        g_block.registers &= uint8_t(~1u);
        defaultPatterns();
        defaultLabels();
        defaultTabs();
        return rc;
    }
    // A refused path does not stop the load. The other options are still read, and the answer is
    // returned at the end.
    if (value[0]) rc = optSetSourcePath(value, 1);

    std::string v = readKey(ctx, S_SYMSIZE);
    const int size = prjMatchResText(skipBlanks(v.c_str()), S_SIZE_FIRST, S_SIZE_LAST);
    // 0xFFFF stands for no match and keeps the present size. A match on 4225 gives 4225 - 4224 =
    // 1.
    if (size != 0xFFFF) setWatchSize(size - S_SIZE_FIRST);
    v = readKey(ctx, S_SYMFORMAT);
    const char* fmt = skipBlanks(v.c_str());
    const int radix = prjMatchResText(fmt, S_RADIX_FIRST, S_RADIX_LAST);
    // Matches on 4268 to 4271 give radix 0 to 3; the String text, whose id is apart, gives 4.
    // Anything else keeps the present radix.
    if (radix != 0xFFFF) setRadix(radix - S_RADIX_FIRST);
    else if (res(S_RADIX_STRING) == fmt) setRadix(4);
    v = readKey(ctx, S_REGNAME);
    // Function names are chosen by an exact match with their text; any other text selects absolute
    // names.
    setBit(g_block.registers, 0, res(S_FUNC) != skipBlanks(v.c_str()));
    setBit(g_block.display, 0, prjReadOnOff(ctx, S_OFFLABEL));
    setBit(g_block.display, 1, prjReadOnOff(ctx, S_OFFMNEMONIC));

    v = readKey(ctx, S_TABCOUNT);
    int count = atoi(v.c_str());
    // The table has one slot more than this, kept for the empty pattern that ends it.
    if (count > OPT_TAB_SLOTS) count = OPT_TAB_SLOTS;
    int used = 0;
    for (int i = 1; i <= count; ++i) {
        char k[PRJ_TEXT_MAX];
        prjKeyOfTemplate(res(S_TABSIZE).c_str(), k);
        std::string key(k);
        const size_t at = key.find("^0");
        // A template "X^0" becomes "X3" for i = 3.
        if (at != std::string::npos) key.replace(at, 2, std::to_string(i));
        if (readPlain(ctx, key, value, sizeof value)) continue;
        // The slot index advances only for a good entry, so bad ones leave no gap: if entry 2 is
        // bad, entries 1 and 3 land in slots 0 and 1.
        if (parseTab(value, &g_block.tabs[used])) ++used;
    }
    // Ends the table after the last good entry. A count of "0" therefore empties it, while a
    // missing count keeps the table already in the block.
    if (count > 0 || v.size()) memset(&g_block.tabs[used], 0, sizeof g_block.tabs[used]);

    // An empty read empties these two lists, whereas the labels and the main symbol below fall
    // back to their defaults.
    copy(g_block.sourcePatterns, readKey(ctx, S_DEFSOURCE));
    copy(g_block.modulePatterns, readKey(ctx, S_DEFMODULE));
    v = readKey(ctx, S_STARTUP_START);
    copy(g_block.startupBegin, v.empty() ? "_@cstart" : v);
    v = readKey(ctx, S_STARTUP_END);
    copy(g_block.startupEnd, v.empty() ? "_@cend" : v);
    v = readKey(ctx, S_MAINSYM);
    copy(g_block.mainSymbol, v.empty() ? "_main" : v);
    setBit(g_block.source, 0, prjReadOnOff(ctx, S_SYMTYPE));
    v = readKey(ctx, S_LANGUAGE);
    setBit(g_block.source, 1, res(S_LANG_C) != v);
    v = readKey(ctx, S_KANJI);
    const bool euc = res(S_EUC) == v;
    setBit(g_block.source, 2, euc);
    int16_t mode = euc ? 1 : 0;
    // The conversion mode is kept outside the block, so it has to be passed on whenever the option
    // changes: 1 for EUC, else 0.
    CmnSrcSjisConv(0, &mode);
    return rc;
}

int optSaveSettings(prjKeyCtx* ctx) {
    CPathList& paths = optSourcePathList();
    char work[MAX_PATH] = {};
    utlGetWorkDir(work);
    // The base must be in place before RebuildText makes the text to store.
    paths.SetBase(work);
    int rc = prjSetSection(ctx, S_SECTION);
    const std::string path = std::string("\"") + paths.RebuildText() + "\"";
    // After a failed write the later calls do nothing, so rc keeps the first failure.
    auto put = [&](int id, const std::string& v) {
        if (!rc) rc = prjWriteTmpl(ctx, id, v.c_str());
    };
    put(S_SRCPATH, path);
    const int size = optGetWatchSize();
    // There are texts for sizes 0 to 4. The field's three bits can also hold 5 to 7, which are
    // written as size 1.
    put(S_SYMSIZE, res(size <= 4 ? S_SIZE_FIRST + size : S_SIZE_FIRST + 1));
    const int radix = optGetDisplaySetting();
    // The mask keeps the index within the four consecutive texts: radix 5 would be written as 1.
    put(S_SYMFORMAT, res(radix == 4 ? S_RADIX_STRING : S_RADIX_FIRST + (radix & 3)));
    put(S_REGNAME, res(optGetRegisterAbs() ? S_ABS : S_FUNC));
    put(S_OFFLABEL, res(optGetOffsetLabel() ? S_ON : S_OFF));
    put(S_OFFMNEMONIC, res(optGetOffsetMnemonic() ? S_ON : S_OFF));
    int count = 0;
    while (count < OPT_TAB_SLOTS && g_block.tabs[count].pattern[0]) ++count;
    put(S_TABCOUNT, std::to_string(count));
    for (int i = 0; i < count && !rc; ++i) {
        const std::string v = std::string(g_block.tabs[i].pattern) + ", " +
                              std::to_string(g_block.tabs[i].size);
        // Entries are numbered from 1, as the loader's loop expects.
        rc = prjWriteTmpl2(ctx, S_TABSIZE, std::to_string(i + 1).c_str(), v.c_str());
    }
    put(S_DEFSOURCE, g_block.sourcePatterns);
    put(S_DEFMODULE, g_block.modulePatterns);
    put(S_STARTUP_START, g_block.startupBegin);
    put(S_STARTUP_END, g_block.startupEnd);
    put(S_MAINSYM, g_block.mainSymbol);
    put(S_SYMTYPE, res(optGetShowVarType() ? S_ON : S_OFF));
    put(S_LANGUAGE, res(optGetLanguageAsm() ? S_LANG_ASM : S_LANG_C));
    put(S_KANJI, res(g_block.source & 4 ? S_EUC : S_SJIS));
    // The section is ended only when all writes succeeded.
    if (!rc) rc = prjEndSection(ctx);
    return rc;
}

void optExitSettings() {
    optSaveUserSettings();
    if (g_block.font && g_block.font != HFONT(GetStockObject(ANSI_FIXED_FONT).v))
        DeleteObject(g_block.font);
    // Cleared so that a later optMakeFont does not delete the same handle again.
    g_block.font = nullptr;
}

void optSetStartupLabels() {
    for (uint32_t n = 1; n <= kPrograms; ++n) {
        char dir[4096] = {};
        // Program numbers are taken to run from 1 without gaps: the first one without a path ends
        // the loop.
        if (FioGetPpath(n, dir) != 0) break;
        kifSetStartup(n, g_block.startupBegin, g_block.startupEnd);
    }
}

void optExchange(int direction, dbgOptRecord* r) {
    dbgOptSettings& b = g_block;
    const uint32_t m = r->mask;
    // The block's value is fetched before the mask is tested, but nothing is stored unless the
    // field's bit is set. Direction 1 fills the record; any other value writes the block through
    // the setter.
    auto field = [&](uint32_t bit, int& rec, int block, auto set) {
        if (!(m & bit)) return;
        if (direction == 1)
            rec = block;
        else
            set(rec);
    };
    field(OPT_X_OFFLABEL, r->offsetLabel, optGetOffsetLabel(),
          [](int v) { setBit(g_block.display, 0, v); });
    field(OPT_X_OFFMNEMONIC, r->offsetMnemonic, optGetOffsetMnemonic(),
          [](int v) { setBit(g_block.display, 1, v); });
    field(OPT_X_TOOLBAR, r->toolBarStyle, g_toolBarStyle, [](int v) { g_toolBarStyle = v; });
    field(OPT_X_WATCHSIZE, r->watchSize, optGetWatchSize(), [](int v) { setWatchSize(v); });
    field(OPT_X_RADIX, r->radix, optGetDisplaySetting(), [](int v) { setRadix(v); });
    field(OPT_X_REGNAMES, r->registerAbs, optGetRegisterAbs(),
          [](int v) { setBit(g_block.registers, 0, v); });
    // The mask keeps an oversized count out of the auto save bits: 18 would be stored as 2.
    field(OPT_X_RECENT, r->recentCount, optGetRecentCount(),
          [](int v) { g_block.user = uint8_t((g_block.user & ~0xFu) | (unsigned(v) & 0xFu)); });
    field(OPT_X_AUTOSAVE, r->autoSave, optGetAutoSave(),
          [](int v) { g_block.user = uint8_t((g_block.user & ~0x30u) | (unsigned(v) & 3u) << 4); });
    field(OPT_X_VARTYPE, r->varTypes, optGetShowVarType(),
          [](int v) { setBit(g_block.source, 0, v); });
    field(OPT_X_LANGUAGE, r->languageAsm, optGetLanguageAsm(),
          [](int v) { setBit(g_block.source, 1, v); });
    field(OPT_X_KANJI, r->euc, (b.source >> 2) & 1, [](int v) { setBit(g_block.source, 2, v); });
    field(OPT_X_BRINGUP, r->bringUp, optGetBringUpSource(),
          [](int v) { setBit(g_block.user, 6, v); });
    // Texts going into the block are cut to the size of their array.
    auto text = [&](uint32_t bit, std::string& rec, char* block, size_t size) {
        if (!(m & bit)) return;
        if (direction == 1)
            rec = block;
        else
            copy(block, size, rec);
    };
    text(OPT_X_SRCPATTERNS, r->sourcePatterns, b.sourcePatterns, sizeof b.sourcePatterns);
    text(OPT_X_MODPATTERNS, r->modulePatterns, b.modulePatterns, sizeof b.modulePatterns);
    text(OPT_X_BEGIN, r->begin, b.startupBegin, sizeof b.startupBegin);
    text(OPT_X_END, r->end, b.startupEnd, sizeof b.startupEnd);
    text(OPT_X_MAIN, r->mainSymbol, b.mainSymbol, sizeof b.mainSymbol);
    if (m & OPT_X_TABS) {
        if (direction == 1) {
            memcpy(r->tabs, b.tabs, sizeof r->tabs);
        } else {
            // The record has ten slots and the block eleven, so the copy is sized by the record
            // and the extra slot is cleared to end a full table.
            memcpy(b.tabs, r->tabs, sizeof r->tabs);
            memset(&b.tabs[OPT_TAB_SLOTS], 0, sizeof b.tabs[OPT_TAB_SLOTS]);
            // A pattern filling all six bytes of its slot would otherwise have no terminator.
            for (optTabSlot& t : b.tabs)
                t.pattern[OPT_TAB_PATTERN] = 0;
        }
    }
    if (m & OPT_X_FONT) {
        if (direction == 1) {
            r->fontHeight = b.fontHeight;
            r->fontFace = b.fontFace;
        } else if (r->fontHeight != b.fontHeight || r->fontFace != b.fontFace) {
            // Reached only when the height or face differs, so the present handle stays valid when
            // the font is unchanged.
            b.fontHeight = r->fontHeight;
            copy(b.fontFace, r->fontFace);
            optMakeFont();
        }
    }
}
