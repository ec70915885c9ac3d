; A line the assembler refuses.
        ORG     0
        MOVW    AX,#1
        FROB    A
