// The load-file list: one movable block per file that was downloaded, in
// download order.
#include "run.h"
#include "util/hmem.h"
#include "util/utl.h"

#include <cstring>
#include <vector>

namespace {

// Keeps a record of each downloaded file in a block of its own. The vector holds only the handles
// and owns the blocks until utlClearLoadFiles; callers of utlGetLoadFile lock and unlock a block
// but do not free it. An index is the place in download order, starting at 0.
std::vector<HGLOBAL> g_files;

// FOLDER and NAME of PATH into the record; false when either does not fit.
bool splitInto(const char* path, utlLoadFileRec* r) {
    const int dir = utlDirPartLen(path);
    const int nameAt = utlLastBackslash(path);
    // Both tests leave room for the closing zero: a folder of exactly the field's size is refused.
    if (dir >= int(sizeof r->folder) || strlen(path + nameAt) >= sizeof r->name) return false;
    memcpy(r->folder, path, size_t(dir));
    r->folder[dir] = 0;
    strcpy(r->name, path + nameAt);
    return true;
}

} // namespace

int utlAddLoadFile(const char* path, const dnlRequest* req) {
    // The record is built on the stack, so a path that does not fit fails before a block is
    // allocated.
    utlLoadFileRec rec{};
    if (!path || !splitInto(path, &rec)) return UTL_NAME_TOO_LONG;
    strcpy(rec.offsetText, "0x0");
    if (req) {
        rec.kind = req->kind;
        utlSetLoadFileOptions(&rec, *req);
    }
    HGLOBAL mem = hmemAlloc(GMEM_MOVEABLE, sizeof rec);
    void* p = hmemLock(mem);
    if (!p) {
        hmemFree(mem);
        return -1; // out of memory
    }
    memcpy(p, &rec, sizeof rec);
    hmemUnlock(mem);
    // From here on the list owns the block.
    g_files.push_back(mem);
    return 0;
}

void utlSetLoadFileOptions(utlLoadFileRec* rec, const dnlRequest& req) {
    strcpy(rec->offsetText, "0x0");
    rec->offset = req.offset;
    rec->object = req.loadObject;
    rec->symbols = req.loadSymbols;
    rec->erase = req.eraseFlash;
    rec->resetSymbols = req.resetSymbols;
    rec->resetCpu = req.resetCpu;
    rec->bank = req.bank;
}

int utlAddLoadFileRec(const utlLoadRequest* req) {
    if (!req) return -1;
    return utlAddLoadFile(req->path, req->options);
}

int utlGetLoadFile(int index, HGLOBAL* mem) {
    if (index < 0 || size_t(index) >= g_files.size()) {
        *mem = HGLOBAL();
        return -1;
    }
    *mem = g_files[size_t(index)];
    return 0;
}

int utlFindLoadFile(int* index, const char* path) {
    *index = 0;
    // Searches from the newest entry back, so of two equal paths the later index is found.
    for (size_t i = g_files.size(); i-- > 0;) {
        const auto* r = static_cast<const utlLoadFileRec*>(hmemLock(g_files[i]));
        if (!r) continue;
        const CString full = utlMakeFullPathStr(CString(r->folder), r->name);
        hmemUnlock(g_files[i]);
        // The match is exact, case included.
        if (strcmp(full, path) == 0) {
            *index = int(i);
            return 0;
        }
    }
    // The index is 0 here too, so only the return value tells a miss from the first entry.
    return 1;
}

int utlCountLoadFiles() {
    return int(g_files.size());
}

void utlClearLoadFiles() {
    // The blocks must be released before the handles are dropped.
    for (HGLOBAL& mem : g_files)
        hmemRelease(&mem);
    g_files.clear();
}
