; The checker's ZJQ0 test program: 8192 bytes for flash 0x0000-0x1FFF.
; The checker enters a routine through the monitor's frame (the work block:
; AX, PC, PSW) and stops it with the debug unit's detectors; each routine
; ends in a loop at the address where the checker's break waits, so a
; detector that does not fire shows as a stop there or as a time-out.
; Bytes 2-511 are the chip's own (vectors, option and security bytes, the
; monitor): the checker keeps them.

        ORG     0000H
        DW      idle            ; reset: the idle loop

; The stack-pointer break: the limit register (0xF8DA) := SP, then a push.
        ORG     0200H
        MOVW    AX,0FF1CH
        MOVW    !0F8DAH,AX
        PUSH    AX
        DB      0,0,0,0         ; NOP
        ORG     020AH
        BR      $$

; Execution breaks at 0x0235, 0x1555 and 0x1AAA.
        ORG     0220H
        MOVW    AX,#1234H
        INCW    AX
        MOVW    BC,AX
        DECW    BC
        XCHW    AX,BC
        DB      0,0,0,0,0,0,0,0,0,0
        DB      0,0,0,0
        ORG     0235H
        BR      $$

; Reads of 0xFEAA, 0xFE55 and 0xFE00 through HL (break at 0x030F).
        ORG     0300H
        MOVW    HL,#0FEAAH
        MOV     A,[HL]
        MOVW    HL,#0FE55H
        MOV     A,[HL]
        MOVW    HL,#0FE00H
        MOV     A,[HL]
        DB      0,0,0
        ORG     030FH
        BR      $$

; Writes of A to 0xFB00, 0xFC00, 0xFD00, 0xFE00, 0xFE55 and 0xFEAA through
; HL (break at 0x032F).
        ORG     0320H
        MOVW    HL,#0FA00H
        MOV     B,#4
page:   INC     H
        MOV     [HL],A
        DBNZ    B,$page
        MOV     L,#55H
        MOV     [HL],A
        MOV     L,#0AAH
        MOV     [HL],A
        ORG     032FH
        BR      $$

; To the address in AX (the execution breaks at 0x0000-0x8000).
        ORG     0340H
        BR      AX

; A read through HL (0xFFFB, 0xFE00; break at 0x0355).
        ORG     0350H
        MOV     A,[HL]
        DB      0,0,0,0
        ORG     0355H
        BR      $$

; The work block's byte (A) written to 0xFE00 (break at 0x0365).
        ORG     0360H
        MOV     !0FE00H,A
        DB      0,0
        ORG     0365H
        BR      $$

; Every register bank and 0xFEDE-0xFEDF cleared, then the step series.
        ORG     0400H
        SEL     RB0
        MOVW    AX,#0
        MOVW    0FEE0H,AX
        MOVW    0FEE2H,AX
        MOVW    0FEE4H,AX
        MOVW    0FEE6H,AX
        MOVW    0FEE8H,AX
        MOVW    0FEEAH,AX
        MOVW    0FEECH,AX
        MOVW    0FEEEH,AX
        MOVW    0FEF0H,AX
        MOVW    0FEF2H,AX
        MOVW    0FEF4H,AX
        MOVW    0FEF6H,AX
        MOVW    BC,AX
        MOVW    DE,AX
        MOVW    HL,AX
        MOVW    0FEDEH,AX
        BR      !steps

; The 21 stops of the step test, 0x0443 to 0x047C.
        ORG     0440H
steps:  MOVW    AX,#0102H
        MOVW    BC,#0304H
        MOVW    DE,#0506H
        MOVW    HL,#0708H
        SEL     RB1
        MOVW    AX,#1112H
        MOVW    BC,#1314H
        MOVW    DE,#1516H
        MOVW    HL,#1718H
        SEL     RB2
        MOVW    AX,#2122H
        MOVW    BC,#2324H
        MOVW    DE,#2526H
        MOVW    HL,#2728H
        SEL     RB3
        MOVW    AX,#3132H
        MOVW    BC,#3334H
        MOVW    DE,#3536H
        MOVW    HL,#3738H
        MOV     0FEDEH,#40H
        MOV     0FEDFH,#80H
        NOP
        BR      $$              ; 0x047D

idle:   BR      $$

        ORG     1550H
        DB      0,0,0,0,0
        BR      $$              ; 0x1555

        ORG     1AA0H
        DB      0,0,0,0,0,0,0,0,0,0
        BR      $$              ; 0x1AAA
        END
