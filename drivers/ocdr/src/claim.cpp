// The claim of one listed adapter against utilities and other debuggers,
// and the link to it with this driver's transfer rules.
#include "ocdr.h"

#include <ocd.h>
#include <windows.h>

#include <strings.h>

#include <cstring>
#include <string>

namespace {

// The pipe class's set-up word is 30; time-outs and reads refused at once
// leave the link standing.
constexpr OcdLinkRules kRules{30, false};

// Takes the handle by reference and nulls it, so ocdr_close_claim can run on a partly filled or
// already closed claim. The caller must therefore start with null handles.
void closeHandle(void*& h) {
    if (h) CloseHandle(h);
    h = nullptr;
}

// An empty prefix matches every string, so disc_claim tests inst for emptiness before relying on
// this.
bool startsWithNoCase(const char* s, const char* prefix) {
    return strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}

// A null out means that the caller does not want this text.
void put(char* out, size_t size, const std::string& text) {
    if (out) frame_copy_text(out, size, text.c_str());
}

// Returns 0 so that a failing path can store its code and leave in one statement; reason must not
// be null.
int fail(int* reason, int code) {
    *reason = code;
    return 0;
}

// The adapter's nickname at 0xDE00, or false when it cannot be opened.
bool readNick(const char* entry, char (&nick)[205]) {
    std::memset(nick, 0, sizeof nick);
    if (!link_open(("\\\\?\\" + std::string(entry)).c_str())) return false;
    // 51 units of 4 bytes are 204, so the last of the 205 zeroed bytes stays null and ends the
    // string for strcmp.
    const int ok = ocd_local_readmem(4, 51, 0xDE00, reinterpret_cast<uint8_t*>(nick));
    ocd_close_link();
    return ok != 0;
}

} // namespace

// utilMutex and utilMutexBase hold the same text for different uses: disc_claim creates the first
// as it stands and builds the per-adapter name from the second.
void ocdr_names(AdapterMutexNames* n, bool serial) {
    const std::string fam = serial ? "LT/PX-1" : "TAPSTICK2";
    frame_copy_text(n->commandMutex, OCDR_NAME_SIZE, "ocddrvr hCmdExecutMutexFlag");
    frame_copy_text(n->utilMutex, OCDR_NAME_SIZE, (fam + " Utilities Mutex Flag").c_str());
    frame_copy_text(n->utilMutex2, OCDR_NAME_SIZE, (fam + " Utilities Mutex Flag2").c_str());
    frame_copy_text(n->devicePrefix, OCDR_NAME_SIZE, (fam + " USB=").c_str());
    frame_copy_text(n->nickPrefix, OCDR_NAME_SIZE, (fam + " ICE=").c_str());
    frame_copy_text(n->utilMutexBase, OCDR_NAME_SIZE, (fam + " Utilities Mutex Flag").c_str());
}

void ocdr_close_claim(ClaimHandles* h) {
    closeHandle(h->nick);
    closeHandle(h->device);
    closeHandle(h->util);
    closeHandle(h->util2);
}

// On success the claim's mutexes stay in h, for the caller to give up with ocdr_close_claim.
// Failures after the first mutex release whatever was taken and leave a code in reason.
int disc_claim(const AdapterMutexNames* n, const char* nick, const char* inst, ClaimHandles* h,
               char* cmdName, char* utilName, char* path, int* reason) {
    nick = nick ? nick : "";
    inst = inst ? inst : "";
    *reason = 0;
    const char* chosen = nullptr;
    // With neither a nickname nor an instance the first listed adapter is taken without any mutex,
    // and the two names carry no adapter suffix.
    if (!*nick && !*inst) {
        chosen = ocd_device_entry(0);
        if (!*chosen) return fail(reason, 2);
        put(cmdName, OCDR_NAME_SIZE, n->commandMutex);
        put(utilName, OCDR_NAME_SIZE, n->utilMutexBase);
        put(path, OCDR_PATH_SIZE, std::string("\\\\?\\") + chosen);
        return 1;
    }
    h->util2 = CreateMutexA(nullptr, FALSE, n->utilMutex2);
    // The last error must be read here, before the next CreateMutexA replaces it.
    const bool util2New = h->util2 && GetLastError() != ERROR_ALREADY_EXISTS;
    h->util = h->util2 ? CreateMutexA(nullptr, FALSE, n->utilMutex) : nullptr;
    if (!h->util) {
        ocdr_close_claim(h);
        return fail(reason, 110);
    }
    // The last error now belongs to utilMutex. Refused is a holder of the first flag without the
    // second; one that holds both, as another run of this function does, does not stop the claim.
    if (GetLastError() == ERROR_ALREADY_EXISTS && util2New) {
        ocdr_close_claim(h);
        return fail(reason, 5);
    }
    // Declared at this level because chosen may point into it until the names are built at the
    // end.
    std::string com;
    if (*nick) {
        const std::string nickMutex = std::string(n->nickPrefix) + nick;
        // The handle only tells whether the mutex exists, so it is closed at once. Testing here
        // refuses a nickname in use before any adapter is opened.
        if (HANDLE held = OpenMutexA(SYNCHRONIZE, FALSE, nickMutex.c_str())) {
            CloseHandle(held);
            ocdr_close_claim(h);
            return fail(reason, 32);
        }
        for (int i = 0; i < OCD_MAX_DEVICES && *ocd_device_entry(i) && !chosen; ++i) {
            const char* e = ocd_device_entry(i);
            if (*inst && !startsWithNoCase(e, inst)) continue;
            bool made = false;
            // The adapter is claimed before its nickname is read, so the link of one held
            // elsewhere is not opened. A mutex that was made but not obtained only skips that
            // entry; one that could not be made ends the search.
            h->device = frame_own_mutex((std::string(n->devicePrefix) + e).c_str(), &made);
            if (!made) {
                ocdr_close_claim(h);
                return fail(reason, 110);
            }
            if (!h->device) continue;
            char read[205];
            if (readNick(e, read) && std::strcmp(read, nick) == 0)
                chosen = e;
            else
                closeHandle(h->device);
        }
        if (!chosen) {
            ocdr_close_claim(h);
            return fail(reason, 2);
        }
        bool made = false;
        HANDLE m = CreateMutexA(nullptr, FALSE, nickMutex.c_str());
        made = m != nullptr;
        // Checks again for a holder that appeared since the OpenMutexA test, while the adapters
        // were being read.
        const bool before = m && GetLastError() == ERROR_ALREADY_EXISTS;
        if (m && !before) {
            const DWORD w = WaitForSingleObject(m, 100);
            // An abandoned mutex counts as obtained, since its last owner ended without releasing
            // it.
            if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED) h->nick = m;
        }
        if (!h->nick) {
            if (m) CloseHandle(m);
            ocdr_close_claim(h);
            // 32 when the mutex exists but belongs to someone else, 110 when it could not be
            // created at all.
            return fail(reason, made ? 32 : 110);
        }
    } else {
        for (int i = 0; i < OCD_MAX_DEVICES && *ocd_device_entry(i) && !chosen; ++i)
            if (startsWithNoCase(ocd_device_entry(i), inst)) chosen = ocd_device_entry(i);
        // A COM port need not be in the device list; the caller's text then serves as the entry.
        if (!chosen && startsWithNoCase(inst, "COM")) {
            com = inst;
            chosen = com.c_str();
        }
        if (!chosen) {
            ocdr_close_claim(h);
            return fail(reason, 2);
        }
        bool made = false;
        h->device = frame_own_mutex((std::string(n->devicePrefix) + chosen).c_str(), &made);
        if (!h->device) {
            ocdr_close_claim(h);
            return fail(reason, made ? 32 : 110);
        }
        // A trial open that only proves the adapter can be reached; the link is closed again while
        // the mutex stays.
        if (!link_open(("\\\\?\\" + std::string(chosen)).c_str())) {
            ocdr_close_claim(h);
            return fail(reason, 2);
        }
        ocd_close_link();
    }
    put(cmdName, OCDR_NAME_SIZE, std::string(n->commandMutex) + " " + chosen);
    put(utilName, OCDR_NAME_SIZE, std::string(n->utilMutexBase) + " " + chosen);
    put(path, OCDR_PATH_SIZE, std::string("\\\\?\\") + chosen);
    return 1;
}

int link_open(const char* path) {
    // Set before the open so that they hold from the first transfer. kRules has static storage, so
    // the pointer stays valid afterwards.
    ocd_set_link_rules(&kRules);
    return ocd_open_link(path);
}

uint16_t link_errcount() {
    return ocd_link_errors();
}
