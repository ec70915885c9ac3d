// Every error code the kernel returns, and the driver's answers that it
// passes on or maps, named once by family: the kernel's own table, public so
// that callers (the GUI) compare answers by name. Each has its row in the
// kernel's message table.
#pragma once
#include <drv_answers.h>

#include <cstdint>

// X(name, code) for every named code, family by family.
#define MVX_ERR_CODES(X)                                                                           \
    /* Answers of the driver that the kernel passes on or maps */                                  \
    DRV_ANSWERS(X)                                                                                 \
    /* Memory map and target settings */                                                           \
    X(kMapFail, 0x1000)                                                                            \
    X(kMapNoEntry, 0x1001)                                                                         \
    X(kMapNoIramMove, 0x1002)                                                                      \
    X(kMapBadArg, 0x1004)                                                                          \
    X(kMapBadAttr, 0x1005)                                                                         \
    X(kMapBadAddr, 0x1006)                                                                         \
    X(kMapNoMemory, 0x1008)                                                                        \
    X(kMapBuilt, 0x1009)                                                                           \
    X(kMapNotBuilt, 0x100A)                                                                        \
    X(kMapRunning, 0x100B)                                                                         \
    X(kMapBusSizeSet, 0x100C)                                                                      \
    X(kMapBusTooWide, 0x100D)                                                                      \
    X(kMapBusPartTooWide, 0x100E)                                                                  \
    X(kMapNoPower, 0x100F)                                                                         \
    X(kMapBadRange, 0x1010)                                                                        \
    X(kMapNoFeature, 0x1012)                                                                       \
    X(kMapNoTerminal, 0x1013)                                                                      \
    X(kMapNoData, 0x1014)                                                                          \
    X(kMapNotTarget, 0x1017)                                                                       \
    X(kMapNoDataFlash, 0x101E)                                                                     \
    X(kMapInternal, 0x1DBE)                                                                        \
    /* SFR access */                                                                               \
    X(kSfrBadName, 0x2000)                                                                         \
    X(kSfrBadAddr, 0x2001)                                                                         \
    X(kSfrRunning, 0x2002)                                                                         \
    X(kSfrBadNumber, 0x2003)                                                                       \
    X(kSfrBadBit, 0x2004)                                                                          \
    X(kSfrReadProtect, 0x2005)                                                                     \
    X(kSfrNoAccess, 0x2007)                                                                        \
    X(kSfrNoSuch, 0x2008)                                                                          \
    X(kSfrDamaged, 0x2009)                                                                         \
    X(kSfrBadValue, 0x200A)                                                                        \
    X(kSfrNoMemory, 0x200C)                                                                        \
    X(kSfrNoInitData, 0x200D)                                                                      \
    X(kSfrAreaDenied, 0x200E)                                                                      \
    X(kSfrBadCondition, 0x2222)                                                                    \
    /* Memory access */                                                                            \
    X(kMemNotMapped, 0x3000)                                                                       \
    X(kMemDiffers, 0x3001)                                                                         \
    X(kMemBadSource, 0x3002)                                                                       \
    X(kMemBadDest, 0x3003)                                                                         \
    X(kMemBadBoth, 0x3004)                                                                         \
    X(kMemBadCondition, 0x3005)                                                                    \
    X(kMemRunning, 0x3006)                                                                         \
    X(kMemVerify, 0x3007)                                                                          \
    X(kMemNoCondition, 0x3008)                                                                     \
    X(kMemFirstAlign, 0x300B)                                                                      \
    X(kMemSecondAlign, 0x300C)                                                                     \
    X(kMemLengthAlign, 0x300D)                                                                     \
    X(kMemFirstSizes, 0x300F)                                                                      \
    X(kMemSecondSizes, 0x3010)                                                                     \
    X(kMemSizesDiffer, 0x3011)                                                                     \
    X(kMemNoMemory, 0x3012)                                                                        \
    /* Events */                                                                                   \
    X(kEvtCantDelete, 0x4000)                                                                      \
    X(kEvtBadTableNo, 0x4001)                                                                      \
    X(kEvtBadStart, 0x4002)                                                                        \
    X(kEvtBadEnd, 0x4003)                                                                          \
    X(kEvtBadStatus, 0x4004)                                                                       \
    X(kEvtBadData, 0x4005)                                                                         \
    X(kEvtNotRegistered, 0x4008)                                                                   \
    X(kEvtBadSize, 0x4009)                                                                         \
    X(kEvtBadMode, 0x400A)                                                                         \
    X(kEvtBadSetting, 0x400B)                                                                      \
    X(kEvtLinkOnly, 0x400C)                                                                        \
    X(kEvtNumbersUsed, 0x400D)                                                                     \
    X(kEvtNotFound, 0x400E)                                                                        \
    X(kEvtBadLink, 0x400F)                                                                         \
    X(kEvtNoFunction, 0x4010)                                                                      \
    X(kEvtNoMemory, 0x4011)                                                                        \
    X(kEvtNoSwBrk, 0x4014)                                                                         \
    X(kEvtNoRange, 0x4015)                                                                         \
    X(kEvtCantChange, 0x4016)                                                                      \
    X(kEvtOddWord, 0x4017)                                                                         \
    X(kEvtNoJoinMemory, 0x4018)                                                                    \
    X(kEvtNotSupported, 0x4019)                                                                    \
    X(kEvtNoEvent, 0x401A)                                                                         \
    X(kEvtSwBrkArea, 0x401C)                                                                       \
    X(kEvtTimerSame, 0x401D)                                                                       \
    X(kEvtTooManyTraces, 0x401E)                                                                   \
    X(kEvtPassCount, 0x401F)                                                                       \
    X(kEvtOverflow, 0x4021)                                                                        \
    X(kEvtDmmOverflow, 0x4022)                                                                     \
    X(kEvtRcallOverflow, 0x4023)                                                                   \
    X(kEvtBadSnap, 0x4025)                                                                         \
    X(kEvtBankSetting, 0x4318)                                                                     \
    /* Device file and device data */                                                              \
    X(kDevBadType, 0x5000)                                                                         \
    X(kDevNoMemory, 0x5001)                                                                        \
    X(kDevRead, 0x5003)                                                                            \
    X(kDevFormat, 0x5005)                                                                          \
    X(kDevInitFail, 0x5006)                                                                        \
    X(kDevBroken, 0x5007)                                                                          \
    X(kDevOpen, 0x5008)                                                                            \
    X(kDevVersion, 0x500A)                                                                         \
    X(kDevNoIramMove, 0x500B)                                                                      \
    X(kDevNoAreaMemory, 0x500D)                                                                    \
    X(kDevNoTag, 0x500E)                                                                           \
    /* Device database */                                                                          \
    X(kDbBadType, 0x5300)                                                                          \
    X(kDbNoMemory, 0x5301)                                                                         \
    X(kDbRead, 0x5303)                                                                             \
    X(kDbFormat, 0x5305)                                                                           \
    X(kDbInitialised, 0x5306)                                                                      \
    X(kDbOpen, 0x5308)                                                                             \
    /* Execution control */                                                                        \
    X(kExcBadMode, 0x7000)                                                                         \
    X(kExcRunning, 0x7001)                                                                         \
    X(kExcNoReturn, 0x7005)                                                                        \
    X(kExcNoSource, 0x7010)                                                                        \
    X(kExcStepCanceled, 0x7801)                                                                    \
    X(kExcStepInterrupted, 0x7802)                                                                 \
    X(kExcStepAborted, 0x7F00)                                                                     \
    X(kExcStopFailed, 0x7F03)                                                                      \
    X(kExcNotMapped, 0x7F04)                                                                       \
    X(kExcNoFeature, 0x7F05)                                                                       \
    /* Call-stack texts */                                                                         \
    X(kEtcBadDepth, 0x6002)                                                                        \
    X(kEtcCut, 0x6004)                                                                             \
    /* Current position */                                                                         \
    X(kCrnNotSet, 0x8002)                                                                          \
    X(kAdrIllegal, 0x8003)                                                                         \
    /* Register access */                                                                          \
    X(kRegNoName, 0x9000)                                                                          \
    X(kRegNoId, 0x9001)                                                                            \
    X(kRegBadValue, 0x9002)                                                                        \
    X(kRegBadCondition, 0x9003)                                                                    \
    X(kRegTooWide, 0x9004)                                                                         \
    /* Source paths and file helpers */                                                            \
    X(kCmnBadExpr, 0xA001)                                                                         \
    X(kCmnRangeOrder, 0xA002)                                                                      \
    X(kCmnLongExpr, 0xA004)                                                                        \
    X(kCmnRegSymbol, 0xA021)                                                                       \
    X(kCmnNoVariable, 0xA00F)                                                                      \
    X(kCmnNoRegister, 0xA011)                                                                      \
    X(kCmnBadSrcPath, 0xA003)                                                                      \
    X(kCmnNoMemory, 0xA005)                                                                        \
    X(kCmnBadArg, 0xA006)                                                                          \
    X(kCmnBadProgram, 0xA007)                                                                      \
    X(kCmnNoSrcPath, 0xA008)                                                                       \
    X(kCmnOpen, 0xA00A)                                                                            \
    X(kCmnNotFound, 0xA009)                                                                        \
    X(kCmnNotSource, 0xA00D)                                                                       \
    X(kCmnBadLine, 0xA00E)                                                                         \
    X(kCmnSeek, 0xA013)                                                                            \
    X(kCmnBinary, 0xA014)                                                                          \
    X(kCmnBadFolder, 0xA022)                                                                       \
    X(kCmnRead, 0xA00C)                                                                            \
    X(kCmnTempCreate, 0xA016)                                                                      \
    X(kCmnTempRemove, 0xA017)                                                                      \
    /* Symbols, load-module files and banks */                                                     \
    X(kSymBadCommand, 0xB000)                                                                      \
    X(kSymNoProgram, 0xB001)                                                                       \
    X(kSymNoFile, 0xB002)                                                                          \
    X(kSymNoFunction, 0xB003)                                                                      \
    X(kSymChipDiffers, 0xB004)                                                                     \
    X(kSymNotFound, 0xB005)                                                                        \
    X(kSymBadExpr, 0xB008)                                                                         \
    X(kSymNoMemory, 0xB009)                                                                        \
    X(kSymBadSymbol, 0xB00A)                                                                       \
    X(kSymNoCurrent, 0xB00B)                                                                       \
    X(kSymNoCurrentFile, 0xB00C)                                                                   \
    X(kSymLineTooLarge, 0xB012)                                                                    \
    X(kSymRead, 0xB015)                                                                            \
    X(kSymOpen, 0xB016)                                                                            \
    X(kSymWrite, 0xB017)                                                                           \
    X(kSymSeek, 0xB019)                                                                            \
    X(kSymClose, 0xB01A)                                                                           \
    X(kSymNoAddress, 0xB01D)                                                                       \
    X(kSymNoDebugInfo, 0xB01E)                                                                     \
    X(kSymNoMember, 0xB01F)                                                                        \
    X(kSymNoValue, 0xB020)                                                                         \
    X(kSymNoSymbols, 0xB021)                                                                       \
    X(kSymBadLine, 0xB022)                                                                         \
    X(kSymTooManyDims, 0xB026)                                                                     \
    X(kSymEof, 0xB027)                                                                             \
    X(kSymNoFeature, 0xB028)                                                                       \
    X(kSymBadAddr, 0xB029)                                                                         \
    X(kSymNoLink, 0xB02A)                                                                          \
    X(kSymNoStackTrace, 0xB02B)                                                                    \
    X(kSymBadIndex, 0xB02D)                                                                        \
    X(kSymTooManyBlocks, 0xB02C)                                                                   \
    X(kSymNotInSrcPath, 0xB02E)                                                                    \
    X(kSymNotAtLine, 0xB034)                                                                       \
    X(kSymOutOfRegion, 0xB036)                                                                     \
    X(kSymTooManyLines, 0xB037)                                                                    \
    X(kSymCompilerVersion, 0xB038)                                                                 \
    X(kSymNotInit, 0xB042)                                                                         \
    X(kSymBadPortCount, 0xB32E)                                                                    \
    X(kSymBadPortName, 0xB32F)                                                                     \
    X(kSymBadPortBit, 0xB330)                                                                      \
    X(kSymBadIncrement, 0xB331)                                                                    \
    X(kSymNoBankPort, 0xB332)                                                                      \
    X(kSymBadBank, 0xB333)                                                                         \
    X(kSymNoBankArea, 0xB334)                                                                      \
    X(kSymNameTooLong, 0xB335)                                                                     \
    /* Downloads, program table and image files */                                                 \
    X(kFioOpen, 0xC001)                                                                            \
    X(kFioClose, 0xC002)                                                                           \
    X(kFioRead, 0xC003)                                                                            \
    X(kFioSeek, 0xC004)                                                                            \
    X(kFioBadType, 0xC005)                                                                         \
    X(kFioBadChip, 0xC006)                                                                         \
    X(kFioNotModule, 0xC007)                                                                       \
    X(kFioNoMemory, 0xC009)                                                                        \
    X(kFioNotMapped, 0xC00A)                                                                       \
    X(kFioNotLoaded, 0xC00B)                                                                       \
    X(kFioBadArg, 0xC00C)                                                                          \
    X(kFioRunning, 0xC00D)                                                                         \
    X(kFioShort, 0xC011)                                                                           \
    X(kFioChecksum, 0xC012)                                                                        \
    X(kFioTooWide, 0xC013)                                                                         \
    X(kFioWrite, 0xC014)                                                                           \
    X(kFioBadProgram, 0xC015)                                                                      \
    X(kFioTableFull, 0xC016)                                                                       \
    X(kFioSymsLoaded, 0xC017)                                                                      \
    X(kFioBssUnmapped, 0xC01A)                                                                     \
    X(kFioIorMismatch, 0xC01C)                                                                     \
    X(kFioChipDiffers, 0xC01D)                                                                     \
    X(kFioNoErase, 0xC01E)                                                                         \
    /* Session and driver binding */                                                               \
    X(kDbgConsumed, 0xD000)                                                                        \
    X(kDbgNoMemory, 0xD001)                                                                        \
    X(kDbgNoLibrary, 0xD004)                                                                       \
    X(kBadArgument, 0xE000)                                                                        \
    /* Coverage */                                                                                 \
    X(kCovBadStart, 0xE001)                                                                        \
    X(kCovBadEnd, 0xE002)                                                                          \
    X(kCovTooLarge, 0xE003)                                                                        \
    X(kCovOpen, 0xE004)                                                                            \
    X(kCovRead, 0xE005)                                                                            \
    X(kCovSeek, 0xE006)                                                                            \
    X(kCovWrite, 0xE007)                                                                           \
    X(kCovNoMemory, 0xE008)                                                                        \
    X(kCovVerify, 0xE00A)                                                                          \
    X(kCovNoFeature, 0xE010)

// Turns one row of the list into one constant, so X(kMapFail, 0x1000) becomes inline constexpr
// uint16_t kMapFail = 0x1000; with the semicolon supplied here because the rows carry none. Being
// constexpr, the names can serve as case labels and in static_assert; being inline, they may be
// defined in a header that many source files include without clashing at link time. A code has to
// fit sixteen bits: this form of initialisation does not reject a larger constant but reduces it
// modulo 0x10000, so 0x11000 would end up as 0x1000, the value of kMapFail, with at most a
// compiler warning.
#define MVX_ERR_CODE(name, code) inline constexpr uint16_t name = code;
// The expansion also runs through DRV_ANSWERS, which gets the same X, so the driver's answers
// become constants beside the kernel's own, all in the global namespace. A name used twice, even
// once in each list, stops the build as a redefinition, but two names with the same code compile,
// so check a new code against the existing ones by hand. Rows are not in strict numeric order:
// kCmnBadSrcPath, 0xA003, follows kCmnNoRegister, 0xA011. Inside the list use only block comments,
// since a // comment would swallow every row after it through the line continuations.
// MVX_ERR_CODES stays defined, so other code can expand the rows with its own X.
MVX_ERR_CODES(MVX_ERR_CODE)
#undef MVX_ERR_CODE

// -1 in sixteen bits: what the call-through answers for a function the
// driver lacks, and the answer of the calls that refuse an argument without
// a code of their own. It has no message row.
inline constexpr uint16_t kCallFailed = 0xFFFF;
