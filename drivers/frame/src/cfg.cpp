// Settings lookup: the environment, then the driver's INI file, then the
// machine-wide registry key.
#include "drvframe.h"

#include <windows.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Starts at the same 5 that cfg_montimeout falls back to, so a reader that comes before any
// configuration gets the default. It is atomic because it is read and written without a mutex.
std::atomic<uint32_t> g_monTimeOut{5};
// Guards g_modulePath. It is held just long enough to assign or copy the string, never across a
// call to the system.
std::mutex g_pathMutex;
std::string g_modulePath; // empty: the module that holds this code

// Line ends do not count as blank, so a carriage return or newline inside a text stays part of the
// token.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value at the start of `src` after blanks and tabs, up to the first
// blank, tab or ';', into dst (which may be src itself); false when it is
// empty or starts with ';'.
bool takeToken(char* dst, size_t size, const char* src) {
    // Moves only `src`; when dst is the same buffer, the token now starts behind dst and has to be
    // moved down.
    while (isBlank(*src))
        ++src;
    // A refusal leaves dst as it was, so a caller that read raw text into the buffer must clear it
    // itself. The size test also keeps the terminator below from being written into a buffer of no
    // bytes.
    if (*src == ';' || *src == 0 || size == 0) return false;
    size_t n = 0;
    // One byte is kept for the terminator, and a longer token is cut without an error: with size
    // 4, "abcdef" becomes "abc".
    while (n + 1 < size && src[n] && !isBlank(src[n]) && src[n] != ';')
        ++n;
    // The ranges may overlap when dst and src share a buffer, which rules out memcpy. " ab;c" in
    // place becomes "ab".
    std::memmove(dst, src, n);
    // Has to follow the move: in place, dst[n] can still be a byte of the token. For " ab", n is 2
    // and dst[2] holds the 'b' until it has been moved.
    dst[n] = 0;
    return true;
}

// A decimal number with nothing else after the leading blanks and tabs.
bool envNumber(const char* text, uint32_t* value) {
    // Only leading blanks are skipped. A trailing blank, a sign or a hexadecimal prefix makes the
    // whole text fail, so "10 ", "-1" and "0x10" are all refused.
    while (isBlank(*text))
        ++text;
    // A text that is empty or all blanks is no number, rather than 0, so that the search goes on
    // to the next source.
    if (!*text) return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        // Leaves *value untouched, as does the empty case above, so a caller's default survives a
        // bad text.
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + uint64_t(*p - '0');
        // Holding v at 2^32 keeps the next step, times 10 plus a digit, far from the 64-bit limit
        // however many digits follow. Once over the limit, v stays over it, and the result becomes
        // 0xFFFFFFFF: "4294967296" gives 4294967295. The loop still runs on, so a later non-digit
        // is refused even then.
        if (v > 0xFFFFFFFFu) v = 0x100000000u; // saturates below
    }
    *value = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
    return true;
}

// Returns null when the driver names no key or when the key cannot be opened. Otherwise the caller
// owns the handle and must pass it to RegCloseKey.
HKEY openKey() {
    const char* key = frame_ops()->reg_key;
    HKEY k = nullptr;
    if (!key || RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return nullptr;
    // Opened for reading only; the lookups here do not write settings back.
    return k;
}

// Decides whether the INI step takes part in a lookup: the driver must name a section and the path
// must fit. It does not check that the file exists.
bool iniFile(std::string& path) {
    if (!frame_ops()->ini_section) return false;
    char buf[MAX_PATH + 8];
    // Besides an unknown module path, a path too long for the buffer ends up here; the lookup then
    // goes on to the registry instead of using a cut path.
    if (!cfg_inipath(buf, sizeof buf)) return false;
    path = buf;
    return true;
}

} // namespace

// Returns 1 at the first source that yields a number. *value is written only then, so on 0 the
// caller keeps what it had. `env` may be null, which skips the environment; a variable that is set
// but does not parse counts as absent.
int cfg_getnum(const char* env, const char* key, uint32_t* value) {
    if (const char* e = env ? std::getenv(env) : nullptr)
        if (envNumber(e, value)) return 1;
    std::string ini;
    if (iniFile(ini)) {
        const char* sec = frame_ops()->ini_section;
        // The call returns its default for a missing key, so one call cannot tell a missing key
        // from a file that holds that very number. Asking twice with different defaults can: a
        // missing key gives 0x55555555 and then 0xAAAAAAAA, which differ, while a key that is
        // there gives the same number both times, even if it is 0x55555555.
        const UINT a = GetPrivateProfileIntA(sec, key, INT(0x55555555), ini.c_str());
        const UINT b = GetPrivateProfileIntA(sec, key, INT(0xAAAAAAAAu), ini.c_str());
        if (a == b) {
            *value = a;
            return 1;
        }
    }
    HKEY k = openKey();
    if (!k) return 0;
    // Zeroed so that a stored value shorter than four bytes is filled up with zeros at the top.
    // The bytes are joined with the lowest first: 2C 01 gives 0x012C, which is 300.
    uint8_t data[4] = {};
    DWORD size = sizeof data;
    // `size` goes in as the room in `data`. A value longer than four bytes makes the query fail
    // and so counts as not found.
    const bool ok = RegQueryValueExA(k, key, nullptr, nullptr, data, &size) == ERROR_SUCCESS;
    // Closed before the result is tested, so the handle is released on both paths.
    RegCloseKey(k);
    if (!ok) return 0;
    *value = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
             uint32_t(data[3]) << 24;
    return 1;
}

// Searches in the same order as cfg_getnum, but each source's text goes through takeToken, so a
// value that is blank or begins with ';' counts as absent and the next source is tried. On 0 the
// buffer holds an empty string, unless there was no buffer to write to.
int cfg_getstr(const char* env, const char* key, char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    if (const char* e = env ? std::getenv(env) : nullptr)
        if (takeToken(buf, size, e)) return 1;
    buf[0] = 0;
    std::string ini;
    if (iniFile(ini)) {
        // The size is clamped, not just cast: a plain cast of a 64-bit size above the 32-bit range
        // would keep its low half only and could announce far too little room.
        const DWORD cap = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(size);
        // The return value is the number of characters copied, so 0 means there is nothing to
        // trim. The token is then cut out in place, with buf as both source and target.
        if (GetPrivateProfileStringA(frame_ops()->ini_section, key, "", buf, cap, ini.c_str()) &&
            takeToken(buf, size, buf))
            return 1;
    }
    // The INI step may have left text that takeToken refused, such as a value that starts with
    // ';'. It must not show through when the registry has nothing either.
    buf[0] = 0;
    if (HKEY k = openKey()) {
        // One byte stays free, so that a stored text without its terminator
        // still comes back terminated.
        DWORD got = DWORD(size - 1);
        const bool ok = RegQueryValueExA(k, key, nullptr, nullptr, reinterpret_cast<BYTE*>(buf),
                                         &got) == ERROR_SUCCESS;
        RegCloseKey(k);
        // On success `got` is the number of bytes stored, including a terminator if the value has
        // one. Testing it against `size` keeps the write below inside the buffer; at most it hits
        // the byte kept free above.
        if (ok && got < size) {
            buf[got] = 0;
            if (takeToken(buf, size, buf)) return 1;
        }
    }
    // Clears whatever a failed or refused registry read left behind, so that 0 always comes with
    // an empty string.
    buf[0] = 0;
    return 0;
}

// The path is copied, so the caller may free its string afterwards. Null or an empty path returns
// to the automatic lookup in modulePath. The setting affects both the INI file's place and the
// file whose version is read, so it should be made before the first lookup that depends on it.
void cfg_set_module_path(const char* path) {
    std::lock_guard<std::mutex> guard(g_pathMutex);
    g_modulePath = path ? path : "";
}

namespace {

// The driver library's own file; false when it is not known.
bool modulePath(std::string& path) {
    {
        // Copies under the lock and lets go of it at the end of the block, so that a concurrent
        // cfg_set_module_path cannot change the string while it is read.
        std::lock_guard<std::mutex> guard(g_pathMutex);
        path = g_modulePath;
    }
    if (!path.empty()) return true;
    Dl_info info{};
    // Uses this function's own address to ask the dynamic loader which file it was loaded from.
    // The function has internal linkage, so the address cannot resolve to a function of the same
    // name in another library.
    if (!dladdr(reinterpret_cast<void*>(&modulePath), &info) || !info.dli_fname) return false;
    path = info.dli_fname;
    return true;
}

} // namespace

// Puts ".ini" in place of the module's last extension, in the same directory. On 0, because the
// module is unknown or the result does not fit, buf is left unwritten.
int cfg_inipath(char* buf, size_t size) {
    std::string path;
    if (!modulePath(path)) return 0;
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot counts as an extension only behind the last slash. "/opt/a/drv.so" becomes
    // "/opt/a/drv.ini", but "/opt/a.1/drv" has its dot in the directory name and becomes
    // "/opt/a.1/drv.ini". Only the last extension goes: "drv.so.2" gives "drv.so.ini".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    path += ".ini";
    // The extra 1 is for the terminator, which the copy below takes along.
    if (path.size() + 1 > size) return 0;
    std::memcpy(buf, path.c_str(), path.size() + 1);
    return 1;
}

// Fills in the fallback text first, so each return of 0 below leaves that text in place and
// callers can use buf without looking at the result. `max` limits the text from the file, not the
// fallback.
int cfg_version_comments(char* buf, size_t size, size_t max) {
    frame_copy_text(buf, size, "E0.00?");
    std::string path;
    if (!modulePath(path)) return 0;
    DWORD handle = 0;
    const DWORD n = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (!n) return 0;
    // Serves as a plain byte buffer of the size the system asked for. VerQueryValueA hands back a
    // pointer into it, so `block` has to outlive the copy of `text`.
    std::string block(n, '\0');
    if (!GetFileVersionInfoA(path.c_str(), handle, n, block.data())) return 0;
    char* text = nullptr;
    UINT len = 0;
    // The path names one fixed language and code page pair; comments stored under another pair are
    // not found and the fallback stays.
    if (!VerQueryValueA(block.data(), "\\StringFileInfo\\04090000\\Comments",
                        reinterpret_cast<LPVOID*>(&text), &len) ||
        !text || !*text)
        return 0;
    // Passes the smaller of the buffer size and max + 1: with size 80 and max 6 the limit is 7,
    // with size 5 it is 5.
    frame_copy_text(buf, max + 1 < size ? max + 1 : size, text);
    return 1;
}

// Reloads the timeout from the settings and overwrites whatever cfg_set_montimeout stored before,
// so a value set by hand has to be set after this call. A driver without a prefix uses the bare
// variable name; with a prefix "ABC_" it would be ABC_MONTIMEOUT.
void cfg_montimeout() {
    const std::string env =
        std::string(frame_ops()->env_prefix ? frame_ops()->env_prefix : "") + "MONTIMEOUT";
    uint32_t v = 5;
    // When no source has a number the default comes back, not the value that was in force before.
    if (!cfg_getnum(env.c_str(), "MonTimeOut", &v)) v = 5;
    g_monTimeOut = v;
}

// Reads the stored value only; a changed setting shows up after the next cfg_montimeout.
uint32_t cfg_montimeout_value() {
    return g_monTimeOut;
}

// Takes the value as it is, with no range check and without writing it to any settings source; it
// lasts until the next store.
void cfg_set_montimeout(uint32_t seconds) {
    g_monTimeOut = seconds;
}
