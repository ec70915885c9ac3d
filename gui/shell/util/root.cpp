// The root block and its slots.
#include "root.h"

#include "hist.h"
#include "hmem.h"
#include "wreg.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Zeroed on creation, so a field of 0 means no block. Handles are kept as their 32-bit values.
struct RootBlock {
    uint32_t spare;
    uint32_t wreg;
    uint32_t hist;
    uint32_t slots[ROOT_SLOTS];
};

HGLOBAL g_root;
std::string g_tempFile;

HGLOBAL handleOf(uint32_t v) {
    return HGLOBAL(v);
}

// Runs FN on the locked root block; DFLT without one.
template <class R, class F> R withRoot(R dflt, F fn) {
    auto* r = static_cast<RootBlock*>(hmemLock(g_root));
    if (!r) return dflt;
    // The reference FN gets is good only while the block is locked, so FN must not keep it.
    R out = fn(*r);
    hmemUnlock(g_root);
    return out;
}

uint32_t* typedField(RootBlock& r, int type) {
    switch (type) {
    case ROOT_TYPE_WREG: return &r.wreg;
    case ROOT_TYPE_SPARE: return &r.spare;
    case ROOT_TYPE_HIST: return &r.hist;
    default: return nullptr;
    }
}

void noteHandle() {
    char dir[MAX_PATH] = {}, name[MAX_PATH] = {};
    GetTempPathA(sizeof dir, dir);
    if (!GetTempFileNameA(dir, "GUI", 0, name)) return;
    // Remembered before the open, so that checkHandleNote removes the file even when nothing could
    // be written to it.
    g_tempFile = name;
    const int fd = open(name, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return;
    const uint32_t v = g_root.v;
    if (write(fd, &v, sizeof v) != ssize_t(sizeof v)) { /* checked again at exit */ }
    close(fd);
}

void checkHandleNote() {
    if (g_tempFile.empty()) return;
    const int fd = open(g_tempFile.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        uint32_t v = 0;
        if (pread(fd, &v, sizeof v, 0) != ssize_t(sizeof v) || v != g_root.v) {
            static const char kText[] = "RootMemory fial\n";
            if (write(fd, kText, sizeof kText - 1) < 0) { /* the file goes anyway */ }
        }
        close(fd);
    }
    unlink(g_tempFile.c_str());
    g_tempFile.clear();
}

} // namespace

HGLOBAL rootHandle() {
    return g_root;
}

int rootInit() {
    if (g_root) return 0;
    g_root = hmemAlloc(GHND, sizeof(RootBlock));
    if (!g_root) return -1;
    noteHandle();
    if (wregCreate() != 0) {
        // Undoes the steps so far, so that a later rootInit starts afresh instead of taking the
        // early return.
        rootExit();
        return -1;
    }
    return 0;
}

// The root block goes last: the slots are reached through it, and checkHandleNote compares the
// noted value with g_root, which hmemRelease clears.
void rootExit() {
    if (!g_root) return;
    rootFreeSlots();
    wregDestroy();
    histDestroy();
    checkHandleNote();
    hmemRelease(&g_root);
}

void rootFreeSlots() {
    for (int n = 0; n < ROOT_SLOTS; ++n) {
        HGLOBAL h = rootGetSlot(n);
        if (h) {
            hmemRelease(&h);
            // hmemRelease cleared only the local copy, so the slot itself is zeroed here.
            withRoot(0, [&](RootBlock& r) { return int(r.slots[n] = 0); });
        }
    }
}

HGLOBAL rootGetSlot(int32_t n) {
    if (n < 0 || n >= ROOT_SLOTS) return HGLOBAL();
    return withRoot(HGLOBAL(), [&](RootBlock& r) { return handleOf(r.slots[n]); });
}

// A nonzero SIZE makes a new zeroed block and MEM is ignored; otherwise MEM goes into the slot,
// which then owns it, and a null MEM empties it. Returns 1 when the old block cannot be freed: the
// slot keeps it and the new block is dropped.
int rootSetSlot(int32_t n, uint32_t size, HGLOBAL mem) {
    if (n < 0 || n >= ROOT_SLOTS || !g_root) return -1;
    HGLOBAL made;
    if (size) {
        made = hmemAlloc(GHND, size);
        if (!made) return -1;
        mem = made;
    }
    return withRoot(-1, [&](RootBlock& r) {
        if (r.slots[n] && hmemFree(handleOf(r.slots[n])) != 0) {
            if (made) hmemFree(made);
            return 1;
        }
        r.slots[n] = mem.v;
        return 0;
    });
}

HGLOBAL rootGetTyped(int type) {
    return withRoot(HGLOBAL(), [&](RootBlock& r) {
        const uint32_t* f = typedField(r, type);
        return f ? handleOf(*f) : HGLOBAL();
    });
}

// Unlike rootSetSlot, this overwrites the field without freeing the block it named.
int rootSetTyped(int type, HGLOBAL mem) {
    return withRoot(-1, [&](RootBlock& r) {
        uint32_t* f = typedField(r, type);
        if (!f) return -1;
        *f = mem.v;
        return 0;
    });
}
