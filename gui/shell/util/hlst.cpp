/*
 * Keeps singly linked lists whose nodes are movable local-memory blocks chained by handle, not by
 * pointer. The list functions lock a node just long enough to read or change it; hlstLockData is
 * the exception and leaves the node locked until hlstUnlock. New nodes go to the tail through
 * hlstAppendNew, so a list stays in order of insertion until hlstSort relinks it. Finding,
 * counting and removing walk from the head.
 */
#include "hlst.h"

#include "lmem.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

hlstNode* lockNode(HLST h) { return h ? static_cast<hlstNode*>(guiLocalLock(h)) : nullptr; }

void setNext(HLST h, uint32_t next) {
    if (hlstNode* n = lockNode(h)) {
        n->next = next;
        guiLocalUnlock(h);
    }
}

} // namespace

// SIZE counts the whole node, header included, and is raised to 8 when smaller. Returns 16 with
// the list unchanged when no block can be had; equal keys are not checked here.
uint16_t hlstAppendNew(HLST* list, uint16_t size, int32_t key, HLST* node) {
    *node = 0;
    LMEMH h = guiLocalAlloc(std::max<uint32_t>(size, sizeof(hlstNode)));
    hlstNode* n = h ? lockNode(h) : nullptr;
    if (!n) {
        if (h) guiLocalFree(h);
        return 16;
    }
    n->next = 0;
    n->key = key;
    guiLocalUnlock(h);
    if (!*list) {
        *list = h;
    } else {
        HLST last = *list;
        for (HLST next; (next = hlstNext(last)) != 0;)
            last = next;
        setNext(last, h);
    }
    *node = h;
    return 0;
}

uint16_t hlstAdd(HLST* list, uint16_t size, int32_t key, HLST* node) {
    if (hlstFind(*list, key)) {
        *node = 0;
        return 1;
    }
    return hlstAppendNew(list, size, key, node);
}

// A node that exists keeps its data, and SIZE matters only when a new one is made.
uint16_t hlstGetOrAdd(HLST* list, uint16_t size, int32_t key, HLST* node) {
    HLST h = hlstFind(*list, key);
    if (!h) return hlstAppendNew(list, size, key, node);
    hlstNode* n = lockNode(h);
    if (!n) {
        *node = 0;
        return 16;
    }
    n->key = key;
    guiLocalUnlock(h);
    *node = h;
    return 0;
}

HLST hlstFind(HLST first, int32_t key) {
    for (HLST h = first; h; h = hlstNext(h))
        if (hlstGetKey(h) == key) return h;
    return 0;
}

HLST hlstNext(HLST node) {
    hlstNode* n = lockNode(node);
    if (!n) return 0;
    HLST next = n->next;
    guiLocalUnlock(node);
    return next;
}

HLST hlstNth(HLST first, int32_t n) {
    HLST h = first;
    for (int32_t i = 0; h && i < n; ++i)
        h = hlstNext(h);
    // A negative N skips the loop, so it is turned into 0 here instead of giving the first node.
    return n < 0 ? 0 : h;
}

int32_t hlstGetKey(HLST node) {
    hlstNode* n = lockNode(node);
    if (!n) return 0;
    int32_t key = n->key;
    guiLocalUnlock(node);
    return key;
}

int32_t hlstCount(HLST first) {
    int32_t count = 0;
    for (HLST h = first; h; h = hlstNext(h))
        ++count;
    return count;
}

uint16_t hlstRemove(HLST* list, int32_t key) {
    HLST prev = 0;
    for (HLST h = *list; h; prev = h, h = hlstNext(h)) {
        if (hlstGetKey(h) != key) continue;
        // The successor is read before the block is freed, because the link lives inside it.
        HLST next = hlstNext(h);
        if (prev)
            setNext(prev, next);
        else
            *list = next;
        guiLocalFree(h);
        return 0;
    }
    return 32;
}

void hlstFreeAll(HLST* list) {
    for (HLST h = *list; h;) {
        HLST next = hlstNext(h);
        guiLocalFree(h);
        h = next;
    }
    *list = 0;
}

// SIZE must not exceed what the source nodes were made with, since that many bytes less the header
// are copied from each. A failure frees the partial copy and gives 0, as an empty list does.
HLST hlstCopy(HLST first, uint16_t size) {
    HLST copy = 0;
    for (HLST h = first; h; h = hlstNext(h)) {
        HLST node = 0;
        hlstNode* src = lockNode(h);
        if (!src || hlstAppendNew(&copy, size, src->key, &node) != 0) {
            if (src) guiLocalUnlock(h);
            hlstFreeAll(&copy);
            return 0;
        }
        if (hlstNode* dst = lockNode(node)) {
            if (size > sizeof(hlstNode))
                std::memcpy(dst + 1, src + 1, size - sizeof(hlstNode));
            guiLocalUnlock(node);
        }
        guiLocalUnlock(h);
    }
    return copy;
}

// Orders a vector of handles, then rewrites the links, so handles held elsewhere stay valid. Equal
// nodes keep their order; without CMP, key -1 compares as 4294967295 and lands after 1.
uint16_t hlstSort(HLST* list, int (*cmp)(const HLST* a, const HLST* b)) {
    int32_t count = hlstCount(*list);
    if (count < 2) return 0;
    std::vector<HLST> nodes;
    nodes.reserve(size_t(count));
    for (HLST h = *list; h; h = hlstNext(h))
        nodes.push_back(h);
    if (cmp)
        std::stable_sort(nodes.begin(), nodes.end(),
                         [cmp](HLST a, HLST b) { return cmp(&a, &b) < 0; });
    else
        std::stable_sort(nodes.begin(), nodes.end(), [](HLST a, HLST b) {
            return uint32_t(hlstGetKey(a)) < uint32_t(hlstGetKey(b));
        });
    for (size_t i = 0; i < nodes.size(); ++i)
        setNext(nodes[i], i + 1 < nodes.size() ? nodes[i + 1] : 0);
    *list = nodes.front();
    return 0;
}

void* hlstLockData(HLST node) {
    hlstNode* n = lockNode(node);
    return n ? n + 1 : nullptr;
}

void hlstUnlock(HLST node) { guiLocalUnlock(node); }
