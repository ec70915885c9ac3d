// Exports of the kernel library mvxcore.
#pragma once
#include <cstdint>

#define MVX_API extern "C" __attribute__((visibility("default")))

typedef uint16_t ErrCode;

// ---- Error texts ----
// The message of an error code, zero-terminated, into text (at least 384
// bytes): language 0 English, 1 Japanese (UTF-8). -1 for code 0, a code
// without a message or another language.
MVX_API int CmnGetErrMsg(int16_t language, uint32_t code, uint32_t reserved, char* text);
// Clears the pending error address.
MVX_API void DbgResetErrAddr(void);

// ---- Driver environment ----
struct ExEnvInfo;
// Fills the caller's cleared record from the driver (ex_getenv): 0 or the
// driver's code; 0xFFFF when the driver lacks it.
MVX_API ErrCode CmnGetEnv(ExEnvInfo* info);

// ---- API call log ----
// Level 0 switches the log off; 1 call entries, 2 short call entries, 3 trace
// lines, 4 both. A nonzero level creates the file `name` empty in the host
// program's folder: 0, or -1 (log off) when the name is not a plain file
// name, the path does not fit or the file cannot be created.
MVX_API int LogFlag(uint8_t level, const char* name);

// ---- User interrupt ----
// Raises the flag that stops long operations (no effect while raised).
MVX_API void CmnSetInterrupt(void);
// Clears it.
MVX_API void CmnResetInterrupt(void);

// ---- Names in expressions ----
// The text with a leading "_" on every name (out: twice the text's length
// plus one), and its inverse; bracket contents and names starting with "@"
// stay as they are. 0, or 0xA001 for an unbalanced bracket or a lone "-".
MVX_API ErrCode CmnPutBar(const char* text, char* out);
MVX_API ErrCode CmnTrimBar(const char* text, char* out);

// ---- Address expressions and the number base ----
// Evaluates an address expression (numbers, operators, qualified symbols,
// lines, registers, SFRs; at most 2046 characters): 0, 0xA001, 0xA004, or
// 0xA021 for a symbol living in a register. The value is written on success.
// Leaves: the bit-address flag of the text (CmnIsBitaddr).
MVX_API ErrCode CmnChgAdr(const char* text, uint32_t* value);
// 1 when the last CmnChgAdr gave a bit address, else 0.
MVX_API int CmnIsBitaddr(void);
// Both ends evaluated, and the count end - start + 1: 0, an evaluation's
// error, 0xA002 for an end below the start, 0xA001 for a null count.
// Leaves: as CmnChgAdr.
MVX_API ErrCode CmnAdrrng(const char* startText, const char* endText, uint32_t* start,
                          uint32_t* end, uint32_t* count);
// Mode 1 reads the number-base code, mode 0 sets it (1 base 2, 2 base 8,
// 3 base 10, 4 base 16): 0, or 0xA006.
// Leaves: for mode 0, the default base of address expressions.
MVX_API ErrCode CmnSetBase(uint16_t mode, uint8_t* code);
// A signed number in the base (0: from its prefix), clamped to 32 bits:
// 0, 0xA001, or 0xA004 beyond 2047 characters.
MVX_API ErrCode CmnChgVal(const char* text, int32_t* value, uint16_t base);

// ---- Start-up range ----
// Sets a program's start-up range as two address-expression texts: 0, or
// 0xB000 for program 0 or a null text.
// Leaves: the program's start-up entry (replacing an earlier one).
MVX_API uint32_t SymSetStartup(uint32_t program, const char* start, const char* end);
// The range evaluated (a text that fails is tried once more without its
// leading underscores): 0, 0xB000 for program 0, 0xB001 when the program
// has no entry or a text does not evaluate.
// Leaves: as CmnChgAdr.
MVX_API uint32_t SymGetStartup(uint32_t program, uint32_t* start, uint32_t* end);

// ---- Source files ----
// Programs 1-20 and -1 own a list of source folders ("a;b,\"c d\"") and a
// cache of the files found through it; program 0 is the current program
// where said.
// Replaces the list (program 0: current): 0, 0xA004, 0xA006, 0xA007, 0xA022.
// Leaves: the program's list set (or none after an error), its cache empty.
MVX_API ErrCode CmnSetSrcPath(uint32_t program, const char* list);
// Entry index (1-based) of the list: 0, 0xA003, 0xA006, 0xA007, 0xA008.
MVX_API ErrCode CmnGetSrcPath(uint32_t program, int32_t index, char* out);
// Leaves: the program's list and cache empty.
MVX_API ErrCode CmnFreeSrcPath(uint32_t program);
// Leaves: the program's cache empty.
MVX_API ErrCode CmnFreeSrcLine(uint32_t program);
// One line of a source file (out: 320 bytes; program 0: current): 0, 0xA006,
// 0xA007, 0xA008, 0xA009, 0xA00A, 0xA00C, 0xA00D, 0xA00E, 0xA014.
// Leaves: the file's lines (or that it is not found) in the cache.
MVX_API ErrCode CmnGetSrcLine(uint32_t program, const char* file, uint16_t line, char* out);
// The line count of a source file: as CmnGetSrcLine.
// Leaves: as CmnGetSrcLine.
MVX_API ErrCode CmnGetSrcNum(uint32_t program, const char* file, uint16_t* count);
// Mode 1 reads, mode 0 sets (0 or 1) the EUC-JP to Shift-JIS conversion of
// the lines: 0, or 0xFFFF.
// Leaves: for mode 0, the conversion switch.
MVX_API ErrCode CmnSrcSjisConv(int16_t mode, int16_t* value);
// An installation folder (out: 260 bytes): 0 the install root, 5 the
// device files (both from the registry: 0xA003 when no key opens, empty for
// a missing value), 2 the kernel library's folder, 1/3/4 its DOC, LIB and
// HLP siblings; another kind empty. 0 or 0xA003.
MVX_API ErrCode CmnGetDbDir(int16_t kind, char* out);

// ---- Floating-point text ----
// type 1 single (4 bytes), 2 double (8 bytes). 0, or 0xA001 for a text that
// is not a number or another type.
MVX_API ErrCode CmnStrtoF(int type, const char* text, void* value);
// The text of a value (32 bytes are enough): 0, or 0xA001 for another type.
MVX_API ErrCode CmnFtoStr(int type, const void* value, char* text);

// ---- RAM-monitor switch ----
// Mode 0 sets the switch from *value, mode 1 stores it into *value: 0;
// another mode or a null value: -1.
MVX_API int32_t SymRamMonitorSW(uint8_t mode, int32_t* value);

// ---- Session: connection, initialisation, reset and exit ----
struct DbgConnArg;
struct DbgInitArg;
struct BoardInfo;
struct ExStatus;
// Loads the driver (null or empty name: the default) and makes first
// contact: 0, 0xD004 when the library cannot be loaded, or the driver's code.
MVX_API ErrCode DbgOpenConnection(const DbgConnArg* arg);
// Initialises the kernel and the driver for the chip of the device file.
// Leaves: the program and symbol tables empty.
MVX_API ErrCode DbgInit(DbgInitArg* arg);
// Back to the state after DbgInit.
// Leaves: the program and symbol tables empty.
MVX_API ErrCode DbgReset(void);
// Ends the session; the driver library stays loaded.
// Leaves: the program table and the symbols empty, the symbol part closed.
MVX_API void DbgExit(void);

// ---- Board information and CPU status ----
MVX_API ErrCode CmnBoardInfo(BoardInfo* info);
MVX_API ErrCode CmnGetStatus(ExStatus* status);

// ---- Execution control ----
// Go request, passed by value: mode 3 go, 4 go until `second`, 6 go from
// `first`, 7 from `first` until `second`, 8 return out, 16 go ignoring breaks.
struct ExcGoReq {
    uint32_t mode; // only the low byte is read
    uint32_t first;
    uint32_t second;
};
// Leaves: for a return out (8), the address of a failed stack read as the pending error address.
MVX_API ErrCode ExcSysGo(ExcGoReq req);
MVX_API ErrCode ExcSysStop(void);
// 9 CPU reset, 12 CPU reset with the register reset values, 10 DbgReset.
// Leaves: for 10, the program and symbol tables empty.
MVX_API ErrCode ExcSysReset(uint8_t kind);
MVX_API ErrCode ExcTrc(int16_t value);
MVX_API ErrCode ExcTrcSW(uint16_t value);
MVX_API ErrCode ExcTim(uint16_t value, uint16_t count, uint16_t* timers);
MVX_API ErrCode ExcTimSW(uint16_t on, uint16_t count, uint16_t* timers);
MVX_API ErrCode ExcCov(int16_t on);
MVX_API ErrCode ExcCovSW(int16_t on);
MVX_API ErrCode ExcChkSW(uint16_t* covSw, uint16_t* trcSw);
// 0 stopped, 0x7001 running, or the driver's code.
MVX_API ErrCode ExcGetCpuStatus(void);

// ---- Stop synchronisation and stepping ----
// Every EX_WM_BRKSTAT of the frame window (the words' low 32 bits count):
// copies the cached status into the ExStatus record (null: none); 0xD000
// when the kernel's stepping consumed the notification, else 0.
// Leaves: the status cache and current position refreshed at a stop; the step
// under way continued or given its outcome; a plain stop posted to the frame
// window after a temporary break of the stepping.
MVX_API ErrCode DbgSyncCpuStat(uintptr_t wParam, uintptr_t lParam, void* status);
// Unit 1 source lines, 2 instructions; count 0 is 1. Single steps into
// calls, next steps over them; both return when the step has ended, pumping
// the caller's messages meanwhile: 0, 0x7000, 0x7001, 0x7801, 0x7802,
// 0x7F00, 0x7F03 or the driver's code.
// Leaves: the user-interrupt flag cleared; the re-step count 0.
MVX_API ErrCode ExcSingleStep(uint8_t unit, uint16_t count);
// Leaves: as ExcSingleStep.
MVX_API ErrCode ExcNextStep(uint8_t unit, uint16_t count);

// ---- Current position ----
MVX_API ErrCode CrnSetCrnt(uint32_t program, uint32_t addr);
// file and func need 2049 and 2048 bytes.
MVX_API ErrCode CrnGetCrnt(uint32_t* program, char* file, char* func, uint16_t* line,
                           uint32_t* addr);
MVX_API void CrnResetCrnt(void);
MVX_API ErrCode CrnSetLine(uint32_t value, const char* file, uint16_t line);
MVX_API ErrCode CrnGetLine(uint32_t* value, char* file, uint16_t* line);
MVX_API void CrnResetLine(void);
MVX_API ErrCode CrnSetDisAdr(uint32_t value, uint32_t addr);
MVX_API ErrCode CrnGetDisAdr(uint32_t* value, uint32_t* addr);
MVX_API void CrnResetDisAdr(void);
MVX_API ErrCode CrnSetMemAdr(uint32_t value, uint32_t addr);
MVX_API ErrCode CrnGetMemAdr(uint32_t* value, uint32_t* addr);
MVX_API void CrnResetMemAdr(void);
MVX_API ErrCode CrnSetAsm(uint32_t value, uint32_t addr);
MVX_API ErrCode CrnGetAsm(uint32_t* value, uint32_t* addr);
MVX_API void CrnResetAsm(void);
MVX_API ErrCode CrnSetCovAdr(uint32_t value, uint32_t addr);
MVX_API ErrCode CrnGetCovAdr(uint32_t* value, uint32_t* addr);
MVX_API void CrnResetCovAdr(void);
MVX_API ErrCode CrnSetVerify(int16_t flag);
MVX_API ErrCode CrnGetVerify(uint16_t* flag);
MVX_API void CrnReset(void);
MVX_API void CrnInit(void);

// ---- Device file, device data queries, device database, version record ----
// In-memory forms of the device-file sections. A field that holds an
// address in memory is 8 bytes wide; everything else keeps the file layout.
#pragma pack(push, 1)
// A bit-table entry of an SFR, widened from the file's two u16 values.
struct DevBitEntry {
    uint32_t mask;
    uint32_t match;
};
// SFR record of the SN and ES sections.
struct DevSecSN {
    char name[16]; // NUL-terminated only when shorter than 16
    uint8_t bitNo;
    uint8_t flags; // 0x01/0x02 access classes, 0x04 read-protect, 0x08 hidden,
                   // 0x20 covered by SC, 0x40 marked in the file
    uint8_t group;
    uint8_t reserved;
    uint16_t size; // 1 bit, 2 4 bits, 4 8 bits, 8 16 bits, 16 32 bits
    uint16_t addr;
    uint16_t bitCount;
    uint16_t access;
    uint32_t accData1;
    uint32_t accData2;
    // SN with bitCount > 0: the loaded bit table. Otherwise (and in ES)
    // the file's offset, never to be followed.
    union {
        DevBitEntry* bits;
        uint64_t fileOffset;
    };
};
static_assert(sizeof(DevSecSN) == 44);
typedef DevSecSN DevSecES;
struct DevSecMI {
    uint32_t first;
    uint32_t last;
    uint16_t kind; // bit 15: relocatable internal RAM
    uint8_t reserved[6];
};
static_assert(sizeof(DevSecMI) == 16);
struct DevSecVN {
    char name[16];
    uint16_t addr;
    uint8_t kind; // 0 NMI, 1 maskable, 2 software, 128 security ID, 129 option
    uint8_t reserved[5];
};
static_assert(sizeof(DevSecVN) == 24);
struct DevSecV2 {
    char name[16];
    uint16_t addr;
    uint8_t kind;
    uint8_t reserved[21];
};
static_assert(sizeof(DevSecV2) == 40);
struct DevSecSC {
    char name[16];
    uint32_t value;
    uint8_t reserved[4];
};
static_assert(sizeof(DevSecSC) == 24);
struct DevSecZT {
    char name[32];
    uint16_t kind; // 1 mask-option terminal, 2 emulation-option terminal
    uint16_t count;
    uint8_t reserved[8];
};
static_assert(sizeof(DevSecZT) == 44);
// MK and MT records: the file's 20 bytes (byte 16 the sub-record count)
// and the loaded sub-records (24 bytes each for MK, 28 for MT).
struct DevSecMK {
    uint8_t head[20];
    uint8_t* sub;
};
static_assert(sizeof(DevSecMK) == 28);
typedef DevSecMK DevSecMT;
// MemAreaRec of the area list (DevGetDevData kind 5).
struct MemAreaRec {
    uint32_t first;
    uint32_t last;
    uint16_t attr; // bit 15: relocatable internal RAM
    uint8_t unit;
    uint8_t zero;
    uint8_t unused;
};
static_assert(sizeof(MemAreaRec) == 13);
// Built-in register table row (DevGetDevData kind 3).
struct DevRegRow {
    char name[8];
    uint16_t id;
    uint8_t zero1[7];
    uint8_t size;
    uint8_t zero2;
    uint8_t group; // 4 bank registers, 5 named registers, 2 control registers
    uint8_t position;
    uint8_t zero3;
    uint16_t tail;
};
static_assert(sizeof(DevRegRow) == 24);
// Built-in compiler work-area row (DevGetDevData kind 4).
struct DevWorkRow {
    char name[9];
    uint8_t zero1;
    uint16_t id;
    uint16_t addr;
    uint16_t zero2;
};
static_assert(sizeof(DevWorkRow) == 16);

// Device database: the RG head (DBGetData kind 2) and its register records.
struct DBRegRec {
    char name[16];
    uint16_t number;
    uint16_t parent; // 0xFFFF: sent under its own number
    uint32_t width;  // bits
    uint16_t bitCount;
    uint16_t reserved1;
    uint32_t reserved2[2];
    uint32_t kinds;
    uint32_t reserved3;
    uint32_t fieldMask;
    uint8_t fieldShift;
    uint8_t reserved4[3];
    uint16_t reserved5;
    uint16_t reserved6;
    uint16_t* bits; // bitCount entries of two u16, null when none
};
static_assert(sizeof(DBRegRec) == 64);
struct DBRegHead {
    uint32_t count;
    uint32_t reserved1;
    uint16_t reserved2[4];
    uint32_t reserved3;
    DBRegRec* recs;
};
static_assert(sizeof(DBRegHead) == 28);
struct DBMsRec {
    uint32_t v0, v1;
    uint16_t v2;
    uint8_t pad[2];
    uint32_t v3, v4, v5, v6;
};
static_assert(sizeof(DBMsRec) == 28);

// Version record of DbgGetVer.
struct DbgVerInfo {
    char devfile[48];
    char monitor[48];
    char executor[48];
    char packet[48];
    char micro[48];
    char debugger[48];
    char assembler[48];
    const char* devPath; // input: the device file read while no record is held
    char hardware[48];
    char control[48];
    char io[48];
    char option[3][48];
};
static_assert(sizeof(DbgVerInfo) == 632);
#pragma pack(pop)

MVX_API ErrCode DevInitData(const char* path);
MVX_API void DevResetData(void);
// Kinds: 1 header, 2 SN, 3 register table, 4 work-area table, 5 area list,
// 12 MI, 13 PT, 14 MK, 15 MT, 16 SC, 22 EV, 23 VN, 24 V2, 25 ZT, 26 ES.
MVX_API ErrCode DevGetDevData(uint16_t kind, uint16_t* count, void** data);
MVX_API ErrCode DevGetRomRamSize(const char* path, uint32_t* rom, uint32_t* ram, uint32_t* bankRom,
                                 uint32_t* xram);
MVX_API ErrCode DevGetRomRamAddr(const char* path, uint32_t* romFirst, uint32_t* romLast,
                                 uint32_t* ramFirst, uint32_t* ramLast, uint32_t* bankFirst,
                                 uint32_t* bankLast, uint32_t* xramFirst, uint32_t* xramLast);
MVX_API ErrCode DevExtMemRangeNum(const char* path, uint32_t* count);
MVX_API ErrCode DevGetExtMemRange(uint32_t* first, uint32_t* last);
MVX_API ErrCode DevIsRelocateIram(const char* path);
MVX_API ErrCode DevGetCN(const char* path, uint16_t* cn);
MVX_API ErrCode DevGetSR(const char* path, uint16_t* sr);
MVX_API ErrCode DevGetEV(const char* path, uint8_t* ev);
MVX_API ErrCode DevGetFL(void);
// "zCXvk" and the CPU name suffix of the loaded chip (at least 14 bytes).
MVX_API void CfgGetCpuName(char* text);
MVX_API ErrCode DBinit(const char* path);
// Kinds: 1 MS records, 2 the RG head (count 1), 4 RO values, 8 RA values.
MVX_API ErrCode DBGetData(uint8_t kind, uint16_t* count, void** data);
MVX_API ErrCode DBResetData(void);
MVX_API ErrCode DbgGetVer(DbgVerInfo* info);

// ---- Loaded programs and symbol tables ----
// Records of the loaded-program table, read in place by the GUI through
// FioGetPmap. Pointers are 8 bytes wide.
#pragma pack(push, 1)
struct FioBlock {
    uint32_t addr; // the section's bank bits ORed in
    uint32_t kept;
    uint32_t size;
};
static_assert(sizeof(FioBlock) == 12);
struct FioSection {
    char* name; // null for the single section of a record-stream program
    uint32_t addr; // bank number in bits 16-19
    uint32_t addr2;
    uint32_t size;
    uint32_t field20;
    uint32_t blockOffset;
    uint32_t rawOffset; // 0: no contents in the file
    uint32_t field32;
    uint32_t field36;
    uint16_t blockCount;
    uint16_t field42;
    uint16_t field44;
    uint32_t flags; // flags & 0xE0 == 0x20: code
    uint16_t field50;
    FioBlock* blocks;
};
static_assert(sizeof(FioSection) == 60);
struct FioProgEntry {
    char* dir;  // up to the last separator; ends with one only for the root
    char* name; // the part after it
    uint32_t progValue;
    uint16_t flags; // bit 0 registered, bit 1 code written to the target
    uint16_t sectionCount;
    FioSection* sections;
    uint8_t* info; // the module's 48-byte information record
    uint32_t loadOffset;
    void* reserved1[2];
    uint32_t reservedCount;
    uint32_t reserved2;
    uint32_t word2c;
    uint32_t word30;
};
static_assert(sizeof(FioProgEntry) == 76);
#pragma pack(pop)

// Leaves: the program table empty.
MVX_API ErrCode FioInit(void);
// count -1: every program; otherwise the count numbers listed (0xC015 for a
// number of 0 or above 20, before anything is dropped).
// Leaves: the programs dropped from the program table, with their symbols.
MVX_API ErrCode FioReset(int16_t count, const uint32_t* numbers);
// Leaves: the program table empty, the symbols dropped.
MVX_API ErrCode FioExit(void);
MVX_API ErrCode FioGetPpath(uint32_t program, char* dir);
MVX_API ErrCode FioGetPentry(uint32_t program, uint32_t* value);
MVX_API ErrCode FioGetPmap(uint32_t program, const FioProgEntry** entry);
MVX_API ErrCode FioGetCap(uint32_t program, uint16_t* value);
MVX_API ErrCode FioGetCc(uint32_t program, uint16_t* value);
MVX_API ErrCode FioGetRlc(uint32_t program, uint32_t* value);
MVX_API ErrCode FioChkText(uint32_t program, uint32_t addr, int32_t* flag);
MVX_API ErrCode FioGetAddr2Prog(uint32_t addr, uint32_t* program);
MVX_API ErrCode FioGetLM2Prog(const char* path, uint32_t* program);
MVX_API ErrCode FioPname2Pno(const char* name, uint32_t* number);
MVX_API ErrCode FioPno2Pname(uint32_t number, char* name);

// Symbol part. Results are the code ORed with the user-interrupt flag
// unless noted.
// Leaves: the module's symbols entered for the program, in place of its earlier ones. Pumps
// messages between symbol entries.
MVX_API uint32_t SymLoadLd(uint32_t number, const char* path, uint32_t reserved);
// Leaves: the symbols of the programs dropped (count -1: all).
MVX_API uint32_t SymReset(int16_t count, const uint32_t* numbers);
// Leaves: the symbol tables empty.
MVX_API uint32_t SymInit(void);
MVX_API uint32_t SymExit(void);
// Always 0xB028.
MVX_API uint32_t SymClose(void);
MVX_API uint32_t SymReopen(void);
// Sizes the callers' buffers must have: SymInspect's name (the longest name
// a program keeps, 2047 characters, and the terminator) and SymGetPath's
// directory (a source path of up to 260 characters, a separator and the
// terminator). Nothing longer is copied.
#define SYM_NAME_MAX 2048
#define SYM_PATH_MAX 262
// Index 0: the size of the program's address list; index i: entry i's name
// (one leading '_' dropped) is offered to match; a match copies it and the
// address out. The result is match's.
typedef int (*SymMatchFn)(const char* name, const char* pattern, int32_t flag);
MVX_API uint32_t SymInspect(uint32_t number, uint32_t index, SymMatchFn match,
                            const char* pattern, int32_t flag, char* name, uint32_t* addr);
// Not ORed with the flag.
MVX_API uint32_t SymFile2Prog(const char* file, uint32_t* number);
MVX_API uint32_t SymGetPath(uint32_t number, const char* file, char* dir);

// Line and address queries. File "." is the current file (with program 0
// only where a query refuses it otherwise); name outputs take up to
// SYM_NAME_MAX bytes.
// Leaves: the user-interrupt flag cleared; the line cache holding the file's lines.
MVX_API uint32_t SymGetLine(uint32_t program, uint32_t addr, char* file, char* func,
                            uint16_t* line);
// A line without code gives the start of the nearest earlier line with code.
// Leaves: the line cache holding the file's lines.
MVX_API uint32_t SymGetAddr(uint32_t program, const char* file, uint32_t line, uint32_t* addr);
// 0xB022 (outputs set as found) for a line without code of its own.
// Leaves: the line cache holding the file's lines.
MVX_API uint32_t SymGetLRange(uint32_t program, const char* file, uint32_t line, uint32_t* start,
                              uint32_t* end);
// Leaves: the line cache holding the file's lines.
MVX_API uint32_t SymGetLineType(uint32_t program, const char* file, uint32_t line,
                                uint16_t* kind);
MVX_API uint32_t SymGetFileType(uint32_t program, const char* file, uint32_t* kind);
// 1 when the program has the source file, else 0.
MVX_API uint32_t IsSrcFile(uint32_t program, const char* file);
MVX_API uint32_t SymGetMacroinfo(uint32_t program, const char* file, const char* name,
                                 uint16_t* value1, uint16_t* value2, char* defFile);
// Index counts from 1 over the 32 buckets in order.
MVX_API uint32_t SymGetFilename(uint32_t program, uint32_t index, char* name);
MVX_API uint32_t SymGetFuncname(uint32_t program, uint32_t index, char* file, char* func);
// The nearest symbol at or below an address (labels give 0xB005).
MVX_API uint32_t SymGetOffset(uint32_t program, uint32_t addr, char* symbol, uint32_t* offset);
MVX_API uint32_t SymGetBitSymbol(uint32_t program, uint32_t byteAddr, uint32_t bit,
                                 char* symbol);

// Symbol resolution. Scope: program (0 current), file ("." current, "-"
// none), function ("." current, "-" none), frame (0 none, n the n-th caller).
// Expressions are a name with members (".", "->"), elements ("[i]"), "*",
// "(...)" and, for SymGetAdvinfo, a bit slice "(i:j)"; at most 2047
// characters.
// Leaves: the frame registers, frame depth and complement text of the
// resolution; the record pending for SymRetAdvinfo (also with 0xB036).
MVX_API uint32_t SymGetAdvinfo(uint32_t program, const char* file, const char* func,
                               const char* expr, uint16_t frame);
// Leaves: no record pending.
MVX_API uint32_t SymRetAdvinfo(char* name, uint32_t* addr, uint32_t* type, uint8_t* sclass,
                               uint32_t* size, uint32_t* bit, uint16_t* dims);
// Leaves: the frame registers and complement text of the resolution.
MVX_API uint32_t SymGetType(uint32_t program, const char* file, const char* func,
                            const char* name, uint16_t frame, uint32_t* type, uint8_t* sclass,
                            uint32_t* size, char* tag);
// Leaves: as SymGetType.
MVX_API uint32_t SymGetEnummem(uint32_t program, const char* file, const char* func,
                               const char* name, uint16_t frame, int32_t value, char* member);
// Leaves: as SymGetType.
MVX_API uint32_t SymGetEnumval(uint32_t program, const char* file, const char* func,
                               const char* name, uint16_t frame, const char* member,
                               int32_t* value);
// Not ORed with the flag.
MVX_API uint32_t SymSno2Func(uint32_t frame, char* file, char* func, uint8_t* sclass);
// The text in a block of malloc that the caller frees.
// Leaves: as SymGetType.
MVX_API uint32_t SymGetComplement(uint32_t program, const char* file, const char* func,
                                  const char* name, char** text);
// Argument pointer (register 513) and frame pointer (513 or 259 by the
// compiler option word).
MVX_API uint32_t SymGetVap(uint32_t program, uint32_t ignored, uint32_t* value);
MVX_API uint32_t SymGetVfp(uint32_t program, uint32_t ignored, uint32_t* value);
// Stack frames by the frame convention code of the function: the return
// address of the current function (0xB02B in its prologue or after its body;
// nothing stored for codes 0-6), and the caller's registers of a frame
// (0xB029 for an unreadable stack word or code 7, not ORed).
MVX_API uint32_t SymGetRetaddr(uint32_t* addr);
MVX_API uint32_t SymGetStack(uint32_t program, uint32_t sp, uint32_t fp, uint32_t pc,
                             uint32_t* oldSp, uint32_t* oldFp, uint32_t* oldPc);
// The entry text "file#func(args)" of the function at a call depth ("1" the
// innermost) into text (at least 513 bytes): 0, 0x6002 for a bad depth
// text, 0x6004 when cut to 512 characters (ending in ".....)").
// Leaves: the function's arguments fetched (none pending for SymRetArg).
MVX_API uint32_t EtcGetStackFunc(uint32_t program, const char* depth, char* text);
// The call stack, one line a frame, in a block of malloc that the caller
// frees (at most 256 frames; the walk stops where the stack does not grow).
// Leaves: as EtcGetStackFunc; the user-interrupt flag cleared at the start.
MVX_API uint32_t EtcStackTrace(char** text);
// Function queries; SymGetFuncinfo's result is not ORed with the flag.
MVX_API uint32_t SymGetFuncinfo(uint32_t program, const char* file, const char* func,
                                uint32_t* start, uint32_t* size);
MVX_API uint32_t SymGetFBody(uint32_t program, const char* file, const char* func,
                             uint32_t* body);
MVX_API uint32_t SymGetFuncType(uint32_t program, const char* file, const char* func,
                                uint32_t* type, uint8_t* sclass, uint32_t* size);
// Leaves: the function's arguments pending for SymRetArg.
MVX_API uint32_t SymGetArg(uint32_t program, const char* file, const char* func);
// Leaves: one argument fewer pending.
MVX_API uint32_t SymRetArg(char* name, uint32_t* value, uint32_t* type, uint8_t* sclass,
                           uint32_t* size, char* tag);
// Listings: a preparing call replaces the pending list of its kind; each
// fetching call hands out one item until it answers 0xB005. Names and tag
// names ("-": none or anonymous) are cut to SYM_NAME_MAX - 1 characters.
// Leaves: the function's arguments and then its locals pending for SymRetLocal.
MVX_API uint32_t SymGetLocal(uint32_t program, const char* file, const char* func);
// Automatic variables and arguments get their offset plus the frame pointer.
// Leaves: one item fewer pending (none when the frame pointer cannot be read).
MVX_API uint32_t SymRetLocal(char* name, uint32_t* value, uint32_t* type, uint8_t* sclass,
                             uint32_t* size, char* tag, uint16_t* dims);
// Leaves: the members (enumerators: type 11, class 16, size 2) of the
// expression's tag pending for SymRetMember.
MVX_API uint32_t SymGetMember(uint32_t program, const char* file, const char* func,
                              const char* expr, uint16_t frame);
// Leaves: one member fewer pending.
MVX_API uint32_t SymRetMember(char* name, uint32_t* type, uint8_t* sclass, uint32_t* size,
                              char* tag);
// Leaves: the members of the structure in the target pending for
// SymRetStruct, named by the expression ("p->a", "s.a").
MVX_API uint32_t SymGetStruct(uint32_t program, const char* file, const char* func,
                              const char* expr, uint16_t frame);
// Leaves: one member fewer pending.
MVX_API uint32_t SymRetStruct(char* name, uint32_t* addr, uint32_t* type, uint8_t* sclass,
                              uint32_t* size, uint32_t* bit, uint16_t* dims, char* tag);
// Leaves: the elements of the array's first dimension pending for SymRetArray.
MVX_API uint32_t SymGetArray(uint32_t program, const char* file, const char* func,
                             const char* expr, uint16_t frame);
// 0xB00A for an array whose size or first dimension is 0.
// Leaves: one element fewer pending (none after 0xB00A).
MVX_API uint32_t SymRetArray(char* name, uint32_t* addr, uint32_t* type, uint8_t* sclass,
                             uint32_t* size, uint32_t* bit);
// Every scalar of the expression (a bit slice allowed, not of a structure)
// with its address; 0xB009 beyond 1,048,576 items, 0xB00A for a zero
// dimension or tags nested deeper than 16 levels.
// Leaves: the items pending for SymRetAdrinfo (none on failure).
MVX_API uint32_t SymGetAdrinfo(uint32_t program, const char* file, const char* func,
                               const char* expr, uint16_t frame);
// Leaves: one item fewer pending; none after the last or an interrupt.
MVX_API uint32_t SymRetAdrinfo(char* name, uint32_t* addr, uint32_t* type, uint8_t* sclass,
                               uint32_t* size, uint32_t* bit);
// Leaves: no address-info items pending.
MVX_API void SymFreeAdrinfo(void);
// Index 0: the count of functions and code ranges; kind out 2 global, 3
// static, 121 code range, 0 none.
MVX_API uint32_t SymGetFunclist(uint32_t program, uint32_t index, char* name, char* file,
                                uint32_t* addr, uint32_t* size, uint32_t* kind);
// A watch expression converted (leading "&" noted, names given their "_",
// name out: twice the text's length plus one) and typed.
MVX_API ErrCode CmnChgCexp(uint32_t program, const char* file, const char* func, uint16_t frame,
                           const char* text, char* name, int32_t* addrOf, uint32_t* type,
                           uint8_t* sclass, uint32_t* size);
// A typed variable's value: bit symbols one byte, bit fields and slices
// (at most 64 bits from the bit) shifted down, registers by their number.
MVX_API ErrCode CmnReadVal(uint32_t addr, uint32_t type, uint8_t sclass, uint32_t size,
                           uint32_t bit, void* out);
// The write counterpart: a bit symbol's bit or a field's bits set among the
// others, registers by their number (size 8: two registers): 0, 0xA00F,
// 0xA011 for a register of another size, 0xA001 for a field beyond 64 bits.
MVX_API ErrCode CmnWriteVal(uint32_t addr, uint32_t type, uint8_t sclass, uint32_t size,
                            uint32_t bit, const void* value);
// Splits file#function!variable (separators in the text become NUL; file
// "." and function "." or "-" when absent): 0, or 0xA001 for an empty part.
MVX_API ErrCode CmnDecCexp(char* text, char* file, char* func, char* var);
// Splits program$file#function#variable, file#line, #line and line (at most
// 2047 characters; program and file may be null, "." or "-" for absent
// parts, line 0 without one): 0, 0xA001, or 0xA004 for a longer text.
MVX_API ErrCode CmnSepCexp(const char* text, char* program, char* file, char* func, char* var,
                           uint16_t* line);

// ---- Memory map, target settings, RAM-monitor areas and bus sizes ----
#pragma pack(push, 1)
// One entry of the memory map (CfgGetMap).
struct MapEntry {
    uint32_t first;
    uint32_t last;
    uint16_t memType;  // 1 internal ROM, 2 internal RAM kind, 4 external, 0x800 relocatable RAM
    uint16_t memClass; // 0x0001 IROM ... 0x0010 Target, 0x0100 IRAM, 0x0400 SFR; 0 NonMap
    uint16_t chipSel;
    uint16_t mapFlags; // 0x01 RRM, 0x02 Stack, 0x04 Protect, 0x08 Port, 0x20 ExtSFR
    uint16_t accSize;
    uint16_t subAttr;
};
static_assert(sizeof(MapEntry) == 20);
// Bus-size report record (state 0xFF: no entry).
struct CfgBszReport {
    uint8_t state; // 4 enabled, 5 registered only
    uint16_t number;
    uint8_t code;
    uint32_t first;
    uint32_t last;
};
static_assert(sizeof(CfgBszReport) == 12);
#pragma pack(pop)

MVX_API ErrCode CfgInitMapList(void);
MVX_API ErrCode CfgExitMapList(void);
// Entry numbers count from 1.
MVX_API ErrCode CfgGetMap(uint16_t number, MapEntry* entry);
// Low byte 1 internal ROM, 2 internal RAM, 3 external memory, 4 whole space;
// high byte 1 the first address, else the last. 0 when unknown.
MVX_API uint32_t CfgGetAvailAdr(uint16_t sel);
// Attribute bit 15 removes; first and last come back clipped.
MVX_API ErrCode CfgSetUserArea(uint32_t* first, uint32_t* last, uint16_t attr, uint16_t cs);
MVX_API ErrCode CfgSetAccSize(uint8_t size, uint32_t first, uint32_t last);
// Mode 0 set, 2 the default area.
MVX_API ErrCode CfgSetStackArea(uint8_t mode, uint32_t first, uint32_t last);
MVX_API ErrCode CfgGetStackArea(uint32_t* first, uint32_t* last);
// Mode 0 set, 2 clear.
MVX_API ErrCode CfgSetPrtctArea(uint8_t mode, uint32_t first, uint32_t last);

// Mode 0 set from the selections, else read them.
MVX_API ErrCode CfgClock(uint16_t mode, uint16_t* main, uint16_t* sub);
MVX_API ErrCode CfgSetExtClock(void);
MVX_API ErrCode CfgSetIntClock(void);
MVX_API ErrCode CfgSetMulExtClock(void);
// The clock type, or 0xFFFF.
MVX_API uint16_t CfgGetClock(void);
MVX_API ErrCode CfgSetSysClock(uint32_t mainKhz, uint32_t subHz);
MVX_API ErrCode CfgGetSysClock(uint32_t* mainKhz, uint32_t* subHz);
MVX_API ErrCode CfgSetImem(uint32_t rom, uint32_t ram, uint32_t bank, uint32_t xram);
MVX_API ErrCode CfgGetImem(uint32_t* rom, uint32_t* ram, uint32_t* bank, uint32_t* xram);
MVX_API ErrCode CfgRelocateIram(uint32_t* segment);
MVX_API ErrCode CfgGetRelocateIram(uint32_t* segment);
// Always 0x1012.
MVX_API ErrCode CfgRelocateIOR(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
MVX_API ErrCode FlashSelfSet(uint32_t sw);
// Mode 0 set, 1 read; the size word and record go to the driver unchanged.
MVX_API ErrCode CfgSocUnitInfo2(uint16_t mode, uint16_t item, uint16_t* size, void* rec);
// Mask and emulation options of the emulator (0x1013 for every failure):
// terminal and option names of at most 31 characters, outputs of 32 bytes.
MVX_API ErrCode CfgMoGetTermName(int32_t index, char* out);
MVX_API ErrCode CfgMoGetOptName(const char* terminal, int32_t option, char* out);
MVX_API ErrCode CfgMoSetMaskOpts(int32_t count, const char* const* terminals,
                                 const char* const* options);
MVX_API ErrCode CfgMoGetStatus(int32_t index, char* terminal, char* option);
MVX_API ErrCode CfgEmulateGetTermName(int32_t index, char* out);
MVX_API ErrCode CfgEmulateGetOptName(const char* terminal, int32_t unused, char* out);
MVX_API ErrCode CfgSetEmulate(int32_t count, const char* terminal, const char* option);
// Mode 0 sends the 10-byte code, 1 reads the state; result 1: accepted.
MVX_API ErrCode CfgRsuReadEnable(uint16_t mode, const uint8_t* code, uint16_t* result);
MVX_API ErrCode CfgPowerOffResetSW(uint16_t mode, uint32_t* value);
MVX_API ErrCode CfgFailSafeSW(uint8_t mode, uint16_t* value);
// Always 0x1012.
MVX_API ErrCode CfgTrcSize(uint32_t a, uint32_t b, uint32_t c);
MVX_API ErrCode CfgTrcSw(uint16_t sw);
MVX_API ErrCode CfgIEpincont(uint16_t func, uint32_t* mask, uint32_t* sel);

// Mode 0 set, 1 read, 2 a window over the internal RAM; areas are
// {u32 first, u32 size} pairs, at most 8.
MVX_API ErrCode CfgRRM(uint16_t mode, uint32_t* areas, uint16_t* count);
MVX_API ErrCode CfgRRMAtrClear(uint16_t mode, const uint32_t* areas, uint16_t count);
MVX_API ErrCode CfgSetRIRM(uint32_t first, uint32_t last);
MVX_API ErrCode CfgGetRIRM(uint32_t* first, uint32_t* last);
MVX_API ErrCode CfgGetRPRM(uint32_t* a, uint32_t* b);
// Mode 1 add or replace, 2 delete, 3 delete all, 4 enable, 5 disable, else
// disable all.
MVX_API ErrCode CfgBusSize(uint8_t mode, uint16_t number, uint8_t code, uint32_t first,
                           uint32_t last);
// Mode -2 all entries, else the enabled ones; n records.
MVX_API void CfgRefBusSize(int8_t mode, uint16_t n, CfgBszReport* out);
MVX_API ErrCode CfgRefBusSizeByNum(uint16_t number, CfgBszReport* out);
MVX_API uint8_t CfgIsBusSize(uint32_t addr);
MVX_API uint16_t CfgGetBszFreeNum(void);
MVX_API uint16_t CfgGetBusSizeNum(void);
MVX_API uint16_t CfgGetBszEnaMax(void);

// ---- SFR access ----
// Access mode: 0 checked (read-protect, readable, writable), 1 only
// writability checked, 0xFE nothing checked. Bit 255: the whole SFR.
MVX_API ErrCode SfrGetValue(const char* name, uint8_t bit, uint8_t access, uint32_t* value);
MVX_API ErrCode SfrSetValue(const char* name, uint8_t bit, uint8_t access, uint32_t value);
// The bit output is 0xFF for an SFR that is not a bit SFR and has bit 0.
MVX_API ErrCode SfrGetAdr(const char* name, uint32_t* address, uint8_t* bit);
// Size code 1, 2, 4, 8, 16, or 31 for any width but a bit; the name comes
// back with at most 16 characters and a NUL.
MVX_API ErrCode SfrGetSym(uint32_t address, uint8_t bit, uint16_t size, char* name);
MVX_API ErrCode SfrGetSize(const char* name, uint16_t* size);
MVX_API ErrCode SfrGetPerm(const char* name, uint8_t* flags);
MVX_API ErrCode SfrGetAccType(const char* name, uint16_t* accType);
MVX_API ErrCode SfrGetAccTypeBit(const char* name, uint32_t* first, uint32_t* second);
MVX_API ErrCode SfrGetProtectPtn(void* a, void* b, void* c);

// ---- Memory banks ----
// Bank ports: count 1-8, the port names and their bit numbers (0-7).
struct SymBkPortRec {
    int32_t count;
    char* names[8];
    uint8_t bits[8];
};
// 0 when addr is a banked address of the target, else -1.
MVX_API int32_t SymIsInBkArea(uint32_t addr);
MVX_API ErrCode SymAddr2BK(uint32_t addr, uint32_t bank, uint32_t* linear);
MVX_API ErrCode SymBK2Addr(uint32_t linear, uint16_t* addr, uint16_t* bank);
MVX_API ErrCode SymGetBkArea(uint32_t* first, uint32_t* last, uint32_t* distance, uint8_t* lastBank,
                             uint32_t* lastEnd);
MVX_API ErrCode SymSetBkArea(uint32_t first, uint32_t last, uint32_t increment);
MVX_API ErrCode SymGetBkNo(uint16_t* bank);
MVX_API ErrCode SymGetBkNoFromIE(uint16_t* bank);
MVX_API ErrCode SymSetBkNo(int16_t bank);
MVX_API ErrCode SymSetBkPt(const SymBkPortRec* ports);
// The names point to the kernel's upper-cased copies until the next
// SymSetBkPt or SymBkReset.
MVX_API ErrCode SymGetBkPt(SymBkPortRec* ports);
MVX_API uint32_t SymGetBKbitnum(void);
MVX_API void SymBkReset(void);

// ---- Target memory access ----
// Reads last - first + 1 bytes (mode is accepted and not used).
// Leaves: unread bytes zero-filled; the first failure's address as the pending error address.
MVX_API ErrCode MemGetValue(uint32_t first, uint32_t last, uint16_t mode, uint8_t* buffer);
// Leaves: as MemGetValue.
MVX_API ErrCode MemGetValue2(uint32_t first, uint32_t last, uint8_t* buffer);
// Writes the hexadecimal numbers of a text, one element of size 1, 2 or 4 each.
// Leaves: as MemSetValueBin.
MVX_API ErrCode MemSetValue(uint32_t address, uint16_t size, const char* text);
// Leaves: the address of a refused or failed write as the pending error address.
MVX_API ErrCode MemSetValueBin(uint32_t address, uint16_t size, uint16_t count, void* data);
// One map-information code and one access code (0 readable, 0x10 through the
// RAM monitor, 1 not readable) per byte.
MVX_API ErrCode MemGetMapInfo(uint32_t first, uint32_t last, uint8_t* out);
MVX_API ErrCode MemGetRwInfo(uint32_t first, uint32_t last, uint8_t* out);
MVX_API ErrCode MemGetRRM(uint16_t mode, uint32_t address, uint32_t count, uintptr_t data,
                          uintptr_t state);
MVX_API ErrCode MemGetCCM(uint16_t mode, uint32_t a, uint32_t b, uintptr_t data, uintptr_t state);
// Sets the DMM write pointer (writes while running use mode 2 while it is
// set) and returns it.
MVX_API void* MemDMMWrite(void* pointer);

// ---- SFR lists and user-defined SFR names ----
// Size mask (1, 2, 4, 8, 16), access mask and selector (0: flags exactly 1,
// else flags sharing a bit); the count, or 0x2009 without SFR data.
MVX_API ErrCode SfrGetNum(uint32_t sizeMask, uint32_t accessMask, uint8_t selector);
// The name (at most 16 characters and a NUL) of SFR number n, from 1.
MVX_API ErrCode SfrNumToSym(uint32_t sizeMask, uint32_t accessMask, uint8_t selector,
                            uint16_t number, char* name);
MVX_API ErrCode SfrGetDefaultValue(const char* name, uint32_t* value, uint32_t* second);
#pragma pack(push, 1)
// The extended description of SfrNumToStrucPlusPsfr.
struct SfrPsfrInfo {
    char name[16]; // NUL-terminated when shorter
    uint8_t bitNo;
    uint8_t flags;
    uint8_t group;
    uint16_t size;
    uint32_t addr; // a user-defined name: its full address
    uint16_t bitCount;
    uint16_t access;
    uint32_t accData1;
    uint32_t accData2;
    uint32_t bits; // the bit table's address when it fits 32 bits, else 0
    uint8_t hasInit;
    uint32_t init;
    uint32_t init2;
};
static_assert(sizeof(SfrPsfrInfo) == 50);
#pragma pack(pop)
// The description record of SFR number n: a user-defined name (either road)
// or an SFR of the SFR table.
MVX_API ErrCode SfrNumToStruc(uint32_t sizeMask, uint32_t accessMask, uint8_t selector,
                              uint16_t number, DevSecSN* record);
// Source 1 or 2: the user-defined names of that road; 4: the SFR table.
MVX_API ErrCode SfrNumToStrucPlus(uint32_t sizeMask, uint32_t accessMask, uint8_t selector,
                                  uint16_t number, DevSecSN* record, uint8_t source);
// Source 1, 2, 4 as above, 8 the user-defined names then both SFR tables;
// an SFR of the SFR table with its initial value.
MVX_API ErrCode SfrNumToStrucPlusPsfr(uint32_t sizeMask, uint32_t accessMask, uint8_t selector,
                                      uint16_t number, SfrPsfrInfo* info, uint8_t source);
#pragma pack(push, 1)
// One SFR of SfrGetValueEx with the value read.
struct SfrProperty {
    char name[16];
    int16_t bit;
    int16_t flags;
    uint16_t cls;
    uint16_t sizeCls;
    uint32_t addr;
    uint16_t access;
    uint32_t accData2;
    uint32_t accData1;
    uint32_t value;
};
static_assert(sizeof(SfrProperty) == 42);
// The filter of SfrGetValueEx: -1 in bit or addr for any.
struct SfrFilter {
    uint8_t unused[16];
    int16_t bit;
    uint16_t flagsMask;
    uint16_t clsMask;
    uint16_t sizeClsMask;
    int32_t addr;
    uint16_t accessMask;
    uint8_t unused2[14];
};
static_assert(sizeof(SfrFilter) == 44);
#pragma pack(pop)
typedef ErrCode (*SfrValueFn)(uint16_t read, SfrProperty* results, uint32_t user, uint16_t count,
                              char** names, SfrFilter* filter, int32_t last);
// Reads the SFRs that match the names (upper-cased in place; "X*" a prefix)
// and the filter (null: the readable SFRs), 71 per driver call; the
// callback's answer, or 0 with the results in the caller's array.
MVX_API ErrCode SfrGetValueEx(uint16_t count, char** names, const SfrFilter* filter,
                              SfrProperty* results, SfrValueFn callback, uint32_t user);
// A name of 1-15 characters; road 1 the driver's SFR functions, 2 memory.
MVX_API ErrCode SfrAddUDefName(const char* name, uint8_t road, uint8_t bit, uint8_t flags,
                               uint8_t group, uint16_t size, uint32_t address, uint16_t access,
                               uint32_t accData1, uint32_t accData2);
MVX_API ErrCode SfrDelUDefName(const char* name);

// ---- Memory fill, copy, search and compare ----
#pragma pack(push, 1)
// One difference of MemCmprPlus.
struct MemDiffRec {
    uint32_t addr;
    uint8_t value;
    uint32_t addr2;
    uint8_t value2;
};
static_assert(sizeof(MemDiffRec) == 10);
#pragma pack(pop)

// Fills first..last with a pattern of 1-64 bytes repeated from first.
MVX_API ErrCode MemFill(uint32_t first, uint32_t last, uint16_t length, const uint8_t* pattern);
MVX_API ErrCode MemCopy(uint32_t first, uint32_t last, uint32_t destination);
// 0x3001 when found: the address in *first (upwards) or *last (direction 2,
// downwards); 0 when not found.
MVX_API ErrCode MemSrch(uint32_t* first, uint32_t* last, uint16_t direction, uint16_t length,
                        const uint8_t* pattern);
// 0x3001 at the first difference: both addresses and bytes; 0 when equal.
MVX_API ErrCode MemCmpr(uint32_t* first, uint32_t last, uint32_t* second, uint8_t* byte1,
                        uint8_t* byte2);
// Lists up to *count differences; 0x3001 with the addresses at the first one
// that found no room.
MVX_API ErrCode MemCmprPlus(uint32_t* first, uint32_t last, uint32_t* second, uint32_t* count,
                            MemDiffRec* records);

// ---- Register access ----
// Ids: bits 0-9 the register number (0x3FF all registers of a bank), bit 10
// the BANK register 1024, bits 11-15 the register bank.
MVX_API ErrCode RegGetData(int16_t mode, uint16_t number, const uint16_t* ids, uint32_t* values);
MVX_API ErrCode RegSetData(int16_t mode, uint16_t number, const uint16_t* ids,
                           const uint32_t* values);
// A negative bank asks for the current one; "all" gives bank * 2048 + 0x3FF.
MVX_API ErrCode RegGetRegID(int16_t bank, const char* name, uint16_t* id);
// Upper-case names (at least 16 bytes).
MVX_API ErrCode RegGetRegSym(uint16_t id, char* name);
MVX_API ErrCode RegGetRegSymPlus(uint16_t id, uint32_t kinds, char* name);
MVX_API ErrCode RegGetSymData(int16_t mode, int16_t bank, const char* name, uint32_t* value);
MVX_API ErrCode RegGetCrnBankno(uint16_t* bank);
MVX_API ErrCode RegGetRegSize(uint16_t id, uint8_t* size);
MVX_API ErrCode CmnGetReg(int16_t mode, const char* name, uint32_t* value, uint32_t* size);
MVX_API ErrCode CmnGetRegByNum(int16_t mode, uint16_t number, uint32_t* value, uint32_t* size);
MVX_API ErrCode CmnSetRegByNum(int32_t ignored, uint16_t number, const uint32_t* value);

// ---- Coverage ----
struct ExCovReq;
struct ExCovSearch;
// 0xE010 for every call while the driver offers no coverage.
// kind 0 flags and counts, 1 flags, 2 counts; mode 0 addresses, 1 blocks of
// 64, 2 blocks of 1024. Kinds 0 and 1 write one byte (four flag bits) per
// unit into rec->data, at most 2048 units.
MVX_API ErrCode CovRead(uint16_t kind, uint16_t mode, ExCovReq* rec);
// kind 0 all coverage, 1 first..last, 16 the code-coverage memory.
MVX_API ErrCode CovClear(uint16_t kind, uint32_t first, uint32_t last);
// Writes the coverage of first..last (0 and 0xFFFF or more: the 64 KB space
// and every bank) to a file.
// Leaves: the segments written before an error in the file.
MVX_API ErrCode CovSave(const char* path, uint32_t first, uint32_t last);
// Writes a coverage file's flags back and verifies them against its counts;
// 0xFFFF when the user interrupt or a quit message ended it.
// Leaves: the segments before an error written into the coverage memory. Pumps messages after each
// piece it writes.
MVX_API ErrCode CovLoad(const char* path);
// function 0 moves the coverage window to the 1 MB block of *a; 1 reads it.
MVX_API ErrCode CovMap(uint16_t function, uint32_t* a, uint32_t* b);
MVX_API ErrCode CovSearch(uint16_t function, ExCovSearch* rec);
// ExcCovSW(0).
MVX_API ErrCode CovInit(void);
// CovClear(0, 0, 0).
MVX_API ErrCode CovReset(void);

// ---- Download and save of object files ----
// type: 0 detect, 1 S-records, 2 Intel HEX, 3 Tektronix HEX, 4 COFF load
// module, 6 binary, 7 record stream, 8 detect in flat-ROM mode, 9-12 kinds
// 1, 2, 3, 6 in flat-ROM mode. flags: 0x01 write, 0x02 load symbols, 0x04
// whole flash ROM / erase it, 0x08 second flash area, 0x10 no effect.
// 0, a warning, an error, or -1 after an interruption.
// Leaves: a load module registered as the current program (an earlier program of the same file
// dropped with its symbols), with its symbols for flag 0x02 (every function and global variable
// of the program read); the address of a failed write as the pending error address. Pumps
// messages after each block it writes.
MVX_API int32_t FioDownLoadFile(const char* path, uint8_t type, uint8_t flags, uint32_t offset);
// The download with flags 0x01; the program number, or -1 for image files.
// Leaves: as FioDownLoadFile.
MVX_API ErrCode FioLoadObjFile(const char* path, uint8_t type, uint32_t offset,
                               uint32_t* program);
// The last flat ROM address of a banked target.
MVX_API ErrCode FioGetRomEnd(uint32_t* end);
// Writes start..end of target memory as S-records (1, 9), Intel HEX (2, 10),
// Tektronix HEX (3, 11) or a binary image (6, 12).
// Leaves: start as the pending error address when start > end.
MVX_API ErrCode FioSaveObjFile(const char* path, uint8_t type, uint32_t start, uint32_t end);

// ---- Break and event conditions ----
// Nine condition tables by type code: 1 event conditions, 2 event links,
// 3 breakpoints, 4 trace conditions, 5 timers, 6 snapshots, 7 RCall entries,
// 8 software breaks, 10 DMM entries; any other type answers 0x400B. Set with
// number 0 creates an entry with the next free number and writes it back;
// Get mode 0 copies every entry, 1 the one whose number the record holds,
// 2 the used ones (0x4008 for an empty table); Del and Disable with 0 take
// every entry.
#pragma pack(push, 1)
// A program position: source (file, function, line) or an address expression.
struct BrkPoint {
    char program[256];  // loaded program; not found: the current one
    char szFile[256];   // "" or "-": none
    char szFunc[2049];  // "" or "-": none
    char szPointAdr[2049];
    uint16_t usLine;    // 0: none
    uint32_t address;   // the address of the last conversion
};
static_assert(sizeof(BrkPoint) == 4616);
#define BR_M_SRC 7
#define BR_M_INS 8
struct BrkEvent {
    uint16_t event_no;
    uint8_t kind; // BR_M_SRC or BR_M_INS
    BrkPoint StartAdr;
    BrkPoint EndAdr;
    uint32_t AdresMask;
    uint16_t BusSts;
    uint32_t DataStart;
    uint32_t DataEnd;
    char Data[2049]; // data expression: evaluated, not kept
    uint32_t DataMask;
    uint16_t DataSize; // 0, 8, 16 or 32 bits
    uint16_t ExtStart;
    uint16_t ExtEnd;
    uint16_t ExtData; // not kept
    uint16_t ExtMask;
    uint16_t PassCnt;
    uint16_t MatchMode;
    uint16_t usRegCond;
};
static_assert(sizeof(BrkEvent) == 11318);
// A breakpoint on an event condition, or on an event link (bit 15 set).
struct BrkTbl {
    uint16_t BrkNo;
    uint16_t EvnNo;
};
static_assert(sizeof(BrkTbl) == 4);
// An event link: four phases and a disable list of event numbers, each
// ended by 0 (at most 18).
struct BrkELink {
    uint16_t link_no; // 0x8000-0xFFFF
    uint16_t phase[5][19];
    uint16_t pass_count;
};
static_assert(sizeof(BrkELink) == 194);
// One write of a DMM entry: the target address expression, then the
// kernel's evaluated address, the value and the size (0 byte, 1 word).
struct BrkDmmItem {
    BrkPoint point;
    uint32_t address;
    uint32_t data;
    uint32_t size;
};
static_assert(sizeof(BrkDmmItem) == 4628);
struct BrkDmm {
    uint16_t dmm_no;
    uint16_t* events; // 0-terminated event and link numbers
    uint16_t data_cnt; // at most 100
    BrkDmmItem* items;
};
static_assert(sizeof(BrkDmm) == 20);
// One line of a condition map; flags 0x01 breakpoint, 0x02 trace, 0x04
// timer, 0x08 snapshot, 0x10 RCall, 0x20 software break, 0x100-0x1000 the
// link list (phase 1-4, disable), 0x2000 the highest phase (line maps).
struct BrkMapItem {
    uint32_t address;
    uint16_t line;
    uint16_t kind;
    uint16_t flags;
};
static_assert(sizeof(BrkMapItem) == 10);
// A software break: the driver replaces the instruction at the position.
struct BrkSwBrk {
    uint16_t sw_no;
    uint8_t kind; // BR_M_SRC or BR_M_INS
    BrkPoint point;
};
static_assert(sizeof(BrkSwBrk) == 4619);
// An RCall entry: the emulator calls the stub when one of the events fires.
struct BrkRCall {
    uint16_t rcall_no;
    uint16_t* events; // 0-terminated event and link numbers
    uint8_t kind;     // BR_M_SRC or BR_M_INS
    BrkPoint stub;
};
static_assert(sizeof(BrkRCall) == 4627);
// A snapshot: memory areas (ended by two empty texts; width 8, 16, 32 or 64
// bits), registers and SFRs (ended by an empty name) that the tracer records.
struct BrkSnapArea {
    char start[2049];
    char end[2049];
    uint8_t width;
};
struct BrkSnapReg {
    char name[11];
    uint16_t bank;
};
struct BrkSnap {
    uint16_t snap_no;
    uint16_t* events; // 0-terminated event and link numbers
    BrkSnapArea areas[17];
    BrkSnapReg regs[17];
    char sfrs[17][11];
};
static_assert(sizeof(BrkSnap) == 70101);
#pragma pack(pop)
struct BrkEntry;
struct ExIdList;

MVX_API ErrCode BrkGetTblCnt(uint8_t type, int16_t* count, int16_t* used);
// The entry (read only for the caller): 0, 0x400E or 0x400B.
MVX_API ErrCode BrkSrchTblNo(uint8_t type, uint16_t number, const BrkEntry** entry);
// Mode 1 reads the kernel's break mode, 0 sets the driver's (0 or 1).
// Leaves: for mode 0, the kernel's break mode.
MVX_API ErrCode BrkModeSW(uint8_t mode, uint8_t* value);
// Leaves: for mode 0, the kernel's pre-execution event switch.
MVX_API ErrCode BrkPevModeSW(uint8_t mode, uint8_t* value);
// Empties every table. Leaves: the tables empty, software breaks switched on.
MVX_API ErrCode BrkTblReset(void);

// Event conditions: 0, the warning 0x4318 (stored), or an error.
// Leaves: for number 0, the new number in the record.
MVX_API ErrCode BrkSetEvent(BrkEvent* event);
MVX_API ErrCode BrkGetEvent(uint8_t mode, BrkEvent* events);
// 0x4000 for an event something refers to (it stays; 0 goes on).
MVX_API ErrCode BrkDelEvent(uint16_t number);
// The set count of an event, or of a link for bit 15.
MVX_API ErrCode BrkRefEvent(uint16_t number, int16_t* count);
// Leaves: the pass count (0 stores 1).
MVX_API ErrCode BrkPassCountSet(uint16_t count);
MVX_API ErrCode BrkPassCountSend(void);
// The mode stored. Leaves: the external trigger mode.
MVX_API int32_t BrkSetExtMode(int32_t mode);
MVX_API int32_t BrkGetExtMode(void);
// The address of a position. Leaves: it in the position's address field.
MVX_API ErrCode BrkChgSrcToAdr(BrkPoint* point, uint32_t* address);

// Breakpoints. Leaves: for number 0, the new number in the record.
MVX_API ErrCode BrkSetBrk(BrkTbl* brk);
MVX_API ErrCode BrkGetBrk(uint8_t mode, BrkTbl* brks);
MVX_API ErrCode BrkDelBrk(uint16_t number);
MVX_API ErrCode BrkEnableBrk(uint16_t number);
MVX_API ErrCode BrkDisableBrk(uint16_t number);
// The events of the last break into the list's array (flag 0).
MVX_API ErrCode BrkGetBrkCondNo(int16_t flag, ExIdList* list);
// Condition maps: an array of malloc that the caller frees; 0x401A when empty.
MVX_API ErrCode BrkGetAdrsList(uint32_t first, uint32_t last, uint16_t* count,
                               BrkMapItem** items);
// Leaves: the line cache holding the file's lines.
MVX_API ErrCode BrkGetLineList(uint32_t program, const char* file, uint16_t* count,
                               BrkMapItem** items);
// Leaves: as BrkGetLineList.
MVX_API ErrCode BrkGetLineListPlus(uint32_t program, const char* file, uint32_t firstLine,
                                   uint32_t lastLine, uint16_t* count, BrkMapItem** items);

// Event links. Leaves: for number 0, the new number in the record.
MVX_API ErrCode BrkSetELink(BrkELink* link);
MVX_API ErrCode BrkGetELink(uint8_t mode, BrkELink* links);
MVX_API ErrCode BrkDelELink(uint16_t number);
MVX_API ErrCode BrkRefELink(uint16_t number, int16_t* count);

// DMM entries (0x4019 without DMM in the driver). Get hands out the kernel's
// items (read only) and copies the events into the record's buffer.
// Leaves: for number 0, the new number in the record.
MVX_API ErrCode BrkSetDmm(BrkDmm* dmm);
MVX_API ErrCode BrkGetDmm(uint8_t mode, BrkDmm* dmms);
MVX_API ErrCode BrkDelDmm(uint16_t number);
MVX_API ErrCode BrkEnableDmm(uint16_t number);
MVX_API ErrCode BrkDisableDmm(uint16_t number);

// Software breaks: the patterns; enabling needs the switch on (0x4014).
// Leaves: for number 0, the new number in the record.
MVX_API ErrCode BrkSetSwBrk(BrkSwBrk* brk);
MVX_API ErrCode BrkGetSwBrk(uint8_t mode, BrkSwBrk* brks);
MVX_API ErrCode BrkDelSwBrk(uint16_t number);
MVX_API ErrCode BrkEnableSwBrk(uint16_t number);
MVX_API ErrCode BrkDisableSwBrk(uint16_t number);
// Mode 1 reads the switch (0 on, 1 off; the vector only while on), mode 0
// sets it (the target stopped; switching off disables every break).
// Leaves: for mode 0, the switch and its vector.
MVX_API ErrCode BrkSwBrkSW(uint8_t mode, int16_t* state, uint32_t* vectorAddr,
                           uint32_t* vectorData);

// RCall entries (the emulator's stubs); Get copies the events into the
// record's buffer. Leaves: for number 0, the new number in the record.
MVX_API ErrCode BrkSetRCall(BrkRCall* rcall);
MVX_API ErrCode BrkGetRCall(uint8_t mode, BrkRCall* rcalls);
MVX_API ErrCode BrkDelRCall(uint16_t number);
MVX_API ErrCode BrkEnableRCall(uint16_t number);
MVX_API ErrCode BrkDisableRCall(uint16_t number);

// Snapshots (the emulator's tracer); Get copies the events into the
// record's buffer. Leaves: for number 0, the new number in the record.
MVX_API ErrCode BrkSetSnap(BrkSnap* snap);
MVX_API ErrCode BrkGetSnap(uint8_t mode, BrkSnap* snaps);
MVX_API ErrCode BrkDelSnap(uint16_t number);
MVX_API ErrCode BrkEnableSnap(uint16_t number);
MVX_API ErrCode BrkDisableSnap(uint16_t number);

// Timer measurements (the emulator's timers): the time between a start and
// an end event, each a single event or link, or a 0-terminated list when the
// single number is 0. Get reports the mode as 1 (stored 0), 2 (1) or 3 and
// copies the lists into the record's buffers of the sides that use them.
#pragma pack(push, 1)
struct BrkTim {
    uint16_t tim_no;
    uint16_t mode; // bit 1: an overflowed maximum reports setting2
    uint16_t start_evn;
    uint16_t end_evn;
    uint16_t* start_list;
    uint16_t* end_list;
    uint64_t setting1;
    uint64_t setting2;
};
static_assert(sizeof(BrkTim) == 40);
// A timer's results (unit code 3; mode: the driver's overflow bits).
struct BrkTimResult {
    uint64_t count;
    uint64_t total;
    uint32_t clock_unit;
    uint16_t unit;
    uint16_t mode;
    uint64_t max;
    uint64_t min;
    uint64_t average;
    uint16_t tim_no;
};
static_assert(sizeof(BrkTimResult) == 50);
#pragma pack(pop)
// Leaves: for number 0, the new number in the record.
MVX_API ErrCode BrkSetTim(BrkTim* tim);
MVX_API ErrCode BrkGetTim(uint8_t mode, BrkTim* tims);
MVX_API ErrCode BrkDelTim(uint16_t number);
MVX_API ErrCode BrkEnableTim(uint16_t number);
MVX_API ErrCode BrkDisableTim(uint16_t number);
// Clears one timer's results, or (0) every timer's.
MVX_API ErrCode BrkTimClear(uint16_t number);
// Mode 1 reads the timer named by the first result, 0 every enabled timer
// into consecutive results; 0x0308 for a timer that counted nothing.
MVX_API ErrCode BrkTimRead(uint8_t mode, BrkTimResult* results);
// The run-to-break time: count 1, the average the total.
MVX_API ErrCode BrkGoBrkTimRead(BrkTimResult* result);
MVX_API ErrCode BrkTimeCond(int16_t type, uint32_t value);
MVX_API ErrCode BrkTimeRate(uint16_t rate, uint32_t value);
// A (0 set, 1 get) for timer B: C, D and E point at the flags, the rate index and the clock source.
MVX_API ErrCode ExcTimMode(uint16_t a, uint16_t b, uintptr_t c, uintptr_t d, uintptr_t e);

// Trace conditions (the emulator's tracer): a trace kind (1 and 4 qualify
// or trigger the delay, 2/3, 12/13, 14/15, 16/17 start and end sections 1-4)
// over a single event or link, or a 0-terminated list when the single
// number is 0. Get copies the list into the record's buffer for entries
// that use one.
#pragma pack(push, 1)
struct BrkTrc {
    uint16_t trc_no;
    uint16_t kind;
    uint16_t evn;
    uint16_t* list;
};
static_assert(sizeof(BrkTrc) == 14);
#pragma pack(pop)
// Leaves: for number 0, the new number in the record.
MVX_API ErrCode BrkSetTrc(BrkTrc* trc);
MVX_API ErrCode BrkGetTrc(uint8_t mode, BrkTrc* trcs);
MVX_API ErrCode BrkDelTrc(uint16_t number);
MVX_API ErrCode BrkEnableTrc(uint16_t number);
MVX_API ErrCode BrkDisableTrc(uint16_t number);
// Trace modes: mode 0 writes, any other mode (BrkTraceMode, BrkTrcTimeSw:
// 1) reads. BrkAllTrc: 0 traces everything, 5 by the conditions.
// BrkTrcMode: the full-stop mode (0, 1, 3 or 4). BrkTraceMode: the fields
// whose pointers are given.
MVX_API ErrCode BrkAllTrc(uint8_t mode, uint16_t* value);
MVX_API ErrCode BrkTrcMode(uint8_t mode, uint16_t* value);
MVX_API ErrCode BrkTraceMode(uint8_t mode, int16_t* tcycle, int16_t* tmode, int16_t* tmode2,
                             int16_t* fullstop, uint32_t* delay);
MVX_API ErrCode BrkTrcTimeSw(uint16_t mode, uint16_t* value);
// Pass-throughs to the driver's trace delay, data selection and data count
// (the record: two u32 values, then the area the driver fills).
MVX_API ErrCode BrkTrcDelay(uint16_t func, uint32_t* delay);
MVX_API ErrCode BrkSelTrcData(uint16_t selector, uint32_t value);
MVX_API ErrCode BrkGetTrcCount(uint16_t selector, uint32_t* record);

// Trace memory: the driver's frames, searched and positioned; the position
// is a frame number that the driver reads and updates.
struct ExTrcReq;
struct ExTrcSeek;
struct ExTrcSearch;
MVX_API ErrCode BrkTrcRead(ExTrcReq* req, uint32_t* position);
MVX_API ErrCode BrkTrcSearch(uint16_t selector, ExTrcSearch* search);
MVX_API ErrCode BrkTrcSeek(ExTrcSeek* seek, uint32_t* position);
// Puts the read position on frame *wanted from `current`. Leaves: the frame
// reached in *wanted.
MVX_API ErrCode BrkTrcPointSet(uint32_t current, uint32_t* wanted);
MVX_API ErrCode BrkTrcRate(uint16_t selector, uint32_t* rate);
MVX_API ErrCode BrkTrcClear(void);
MVX_API ErrCode BrkExtRead(uint32_t arg);
