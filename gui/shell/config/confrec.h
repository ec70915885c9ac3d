// The connection record handed to the kernel at DbgInit.
#pragma once
#include "confmap.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct confConnectRec {
    char chip[257];
    uint8_t useBank;
    uint8_t monitorClock;
    uint8_t targetAtConnect;
    uint8_t periBreak;
    char second[257]; // left empty
    uint16_t zero;
    uint32_t targetUsed;
    char devFile[256];
    uint8_t targetConnected;
    uint8_t powerOff;
    uint16_t failSafeMask;
    uint16_t portIndex;
};
#pragma pack(pop)
static_assert(sizeof(confConnectRec) == 786);
static_assert(offsetof(confConnectRec, useBank) == 257);
static_assert(offsetof(confConnectRec, monitorClock) == 258);
static_assert(offsetof(confConnectRec, targetAtConnect) == 259);
static_assert(offsetof(confConnectRec, periBreak) == 260);
static_assert(offsetof(confConnectRec, second) == 261);
static_assert(offsetof(confConnectRec, zero) == 518);
static_assert(offsetof(confConnectRec, targetUsed) == 520);
static_assert(offsetof(confConnectRec, devFile) == 524);
static_assert(offsetof(confConnectRec, targetConnected) == 780);
static_assert(offsetof(confConnectRec, powerOff) == 781);
static_assert(offsetof(confConnectRec, failSafeMask) == 782);
static_assert(offsetof(confConnectRec, portIndex) == 784);

// The configuration's fields the connection record takes.
struct confConnectSource {
    const char* chip;
    const char* devFile;
    uint8_t useBank, monitorClock, targetAtConnect, periBreak;
    uint16_t mainSource, subSource; // 1 External
    uint8_t targetConnected, powerOff;
    uint16_t failSafeMask, portIndex;
    const confMapArea* areas;
    int areaCount;
};

// 1 when a clock source is External, the target is connected at
// connection, or an area is target memory.
uint32_t confTargetUsed(const confConnectSource& src);
void confFillConnectRec(const confConnectSource& src, confConnectRec* rec);
