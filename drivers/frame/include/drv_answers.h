// The drivers' answers, named once: the drivers' constants (drvframe.h) and
// the kernel's driver family of error codes both come from this table.
#pragma once

// X(name, code).
#define DRV_ANSWERS(X)                                                                             \
    X(kDrvNotSupported, 0x0002)   /* accepted, not supported by this driver */                     \
    X(kDrvNoLink, 0x0100)         /* before the session, no adapter, or the ID not accepted */     \
    X(kDrvTimeout, 0x0103)        /* lock wait limit passed, or cancelled */                       \
    X(kDrvBadFile, 0x0105)        /* the device file cannot be read */                             \
    X(kDrvLinkLost, 0x0109)       /* link to the adapter lost */                                   \
    X(kDrvUtilityRunning, 0x010A) /* a utility holds the adapter */                                \
    X(kDrvNoCpuAnswer, 0x01A0)    /* no answer from the CPU or the monitor */                      \
    X(kDrvExecRunning, 0x01A6)    /* a second session open */                                      \
    X(kDrvOldFirmware, 0x01B2)                                                                     \
    X(kDrvNoRadioSetup, 0x01B3) /* the wireless link is not set up */                              \
    X(kDrvVerify, 0x0200)                                                                          \
    X(kDrvNoForcedBreak, 0x02A2)                                                                   \
    X(kDrvInReset, 0x02A3)                                                                         \
    X(kDrvRunning, 0x0300)                                                                         \
    X(kDrvBreaking, 0x0301) /* the program is stopped already */                                   \
    X(kDrvTracing, 0x0302)                                                                         \
    X(kDrvNotTraced, 0x0303)                                                                       \
    X(kDrvNoTraceMemory, 0x0304) /* the trace switch is off */                                     \
    X(kDrvNoTraceBlock, 0x0306)                                                                    \
    X(kDrvNoEventHeld, 0x0307)                                                                     \
    X(kDrvNoTimerResult, 0x0308)                                                                   \
    X(kDrvNoTriggerFrame, 0x0309)                                                                  \
    X(kDrvTracerStopped, 0x030A) /* the tracer does not record */                                  \
    X(kDrvSnapNotSet, 0x030B)                                                                      \
    X(kDrvStubNotSet, 0x030C)                                                                      \
    X(kDrvTimerMeasuring, 0x030D)                                                                  \
    X(kDrvCopyOverlap, 0x030E)                                                                     \
    X(kDrvTraceSet, 0x030F)                                                                        \
    X(kDrvEventNotSet, 0x0310)                                                                     \
    X(kDrvTooManyTimers, 0x0311)                                                                   \
    X(kDrvTimerNotSet, 0x0312)                                                                     \
    X(kDrvBadMapRange, 0x0313)                                                                     \
    X(kDrvMapOverflow, 0x0316)                                                                     \
    X(kDrvNoPower, 0x03A0) /* the target is off, or no monitor runs */                             \
    X(kDrvTimerRunning, 0x03A2)                                                                    \
    X(kDrvBadCondition, 0x0400) /* an argument or a state refused */                               \
    X(kDrvTimerOverflow, 0x0401)                                                                   \
    X(kDrvTooManyPathEvents, 0x0402)                                                               \
    X(kDrvTooManyEvents, 0x0404)                                                                   \
    X(kDrvTooManySnaps, 0x0405)                                                                    \
    X(kDrvTooManyStubs, 0x0406)                                                                    \
    X(kDrvTooManyInitData, 0x0407)                                                                 \
    X(kDrvSearchTooLarge, 0x0408) /* search data beyond its limit */                               \
    X(kDrvSearchBeyond, 0x0409)                                                                    \
    X(kDrvTooManyLinks, 0x040A)                                                                    \
    X(kDrvSwBrkFull, 0x04A0)                                                                       \
    X(kDrvNoMemory, 0x0600)                                                                        \
    X(kDrvPowerMode, 0x0B04) /* the target's power mode does not match */                          \
    X(kDrvBadEventNumber, 0x0B20)                                                                  \
    X(kDrvBreakWithSwBreaks, 0x0B66)                                                               \
    X(kDrvMonitorFile, 0x0C00)                                                                     \
    X(kDrvGuarded, 0x0C20)                                                                         \
    X(kDrvFlashMacroStep, 0x0C25)                                                                  \
    X(kDrvFlashModePin, 0x0C26)                                                                    \
    X(kDrvFlashSecurity, 0x0C27)                                                                   \
    X(kDrvFlashNotBlank, 0x0C29)                                                                   \
    X(kDrvFlashErase, 0x0C2A)                                                                      \
    X(kDrvFlashWrite, 0x0C2B)                                                                      \
    X(kDrvFlashVerify, 0x0C2C)                                                                     \
    X(kDrvFlashNoStatus, 0x0C2E)                                                                   \
    X(kDrvFlashBadStatus, 0x0C2F)                                                                  \
    X(kDrvOcdOff, 0x0C33)                                                                          \
    X(kDrvOcdReserved, 0x0C34)                                                                     \
    X(kDrvRomSize, 0x0C36)                                                                         \
    X(kDrvLowVoltage, 0x0C37)                                                                      \
    X(kDrvExtMonNotBlank, 0x0C38)                                                                  \
    X(kDrvRealTimeRam, 0x0C39)                                                                     \
    X(kDrvOcdValue, 0x0C3F)                                                                        \
    X(kDrvNoIce, 0x0C43)                                                                           \
    X(kDrvInternal, 0x0CA0)      /* internal failure */                                            \
    X(kDrvNoDebugInfo, 0x0CA2)                                                                     \
    X(kDrvBadDebugInfo, 0x0CA3)
