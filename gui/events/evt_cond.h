// Event conditions: the record the GUI fills for the kernel, its checks
// and positions, its entry under a name, its detail text and the code
// tables of its fields.
#pragma once
#include <mvxcore.h>
#include <windows.h>

#include <cstdint>

// The condition record is the kernel's: kind is the position mode
// (BR_M_SRC, BR_M_INS), DataStart/DataEnd the data values A and B,
// MatchMode the comparisons.
typedef BrkEvent evtCond;

#pragma pack(push, 1)
// The block a bit condition's node carries.
struct evtCondExt {
    char start[513];
    char end[513];
    char data[513];
    uint32_t bit; // 1 for a bit condition (0x1000.3)
};
#pragma pack(pop)
static_assert(sizeof(evtCondExt) == 1543);

int evtCondInit(evtCond* c);
int dbEvtSetCond(evtCond* c, const char* name, int isNew);
int evtCondResolvePos(evtCond* c, uint32_t* start);
// The bit number of a ".0" to ".7" suffix, cut off; else -1.
int evtCondSplitBit(char* text);
// The text of the start (0) or end (1) position.
void evtCondPosText(const evtCond* c, int which, char* out);
void evtCondStoreExt(uint16_t number, int isNew, const evtCondExt* ext);
// The bit number of condition NUMBER when its block marks a bit condition
// (the one clear bit of DATAMASK's byte); else -1.
int evtCondBitNumber(uint16_t number, uint32_t dataMask);
bool evtCondIsArray(const char* text);
void dbEvtCondFormatDetail(uint16_t number, char* out);

UINT evtStatusStrId(uint16_t sts);
UINT evtSizeStrId(uint16_t size);
UINT evtAdrCmpStrId(uint16_t cmp);
UINT evtDataCmpStrId(uint16_t cmp);
uint16_t evtStatusFromText(const char* text);
uint16_t evtSizeFromText(const char* text);
uint16_t evtAdrCmpFromText(const char* text);
uint16_t evtDataCmpFromText(const char* text);
uint16_t evtStatusFromPrjText(const char* text);
uint32_t evtSizeMask(uint16_t size);
void evtRegCondText(uint16_t regCond, char* reg, char* bank);
// An address text through adrParseExpr; 0xFFFFFFFF when it does not evaluate.
uint32_t evtParseAddr(const char* text);
// 1 for the statuses of data-access conditions.
int evtIsAccessStatus(uint16_t sts);
