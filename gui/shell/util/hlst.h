// Lists of movable local-memory nodes: each node starts with the next
// node's handle and its key; the owner's data follows. A list variable
// holds the first node's handle (0 = empty).
#pragma once
#include <cstdint>

typedef uint32_t HLST;

#pragma pack(push, 1)
struct hlstNode {
    uint32_t next;
    int32_t key;
};
#pragma pack(pop)

uint16_t hlstAppendNew(HLST* list, uint16_t size, int32_t key, HLST* node);
// 1 when a node with KEY exists.
uint16_t hlstAdd(HLST* list, uint16_t size, int32_t key, HLST* node);
uint16_t hlstGetOrAdd(HLST* list, uint16_t size, int32_t key, HLST* node);
HLST hlstFind(HLST first, int32_t key);
HLST hlstNext(HLST node);
HLST hlstNth(HLST first, int32_t n);
int32_t hlstGetKey(HLST node);
int32_t hlstCount(HLST first);
// 32 when no node has KEY.
uint16_t hlstRemove(HLST* list, int32_t key);
void hlstFreeAll(HLST* list);
HLST hlstCopy(HLST first, uint16_t size);
// CMP gets pointers to two node handles; null sorts by unsigned key.
uint16_t hlstSort(HLST* list, int (*cmp)(const HLST* a, const HLST* b));
// The node's data (after its header), locked; null when it cannot be.
void* hlstLockData(HLST node);
void hlstUnlock(HLST node);
