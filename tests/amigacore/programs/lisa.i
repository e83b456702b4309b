| Shared by the AGA display programs (after hw.i): Lisa's and Alice's registers and the macros
| that write copper lists at (a1). Their routines are in lisamoves.i.

        .equ    BPLCON3,  0x106
        .equ    BPLCON4,  0x10C
        .equ    FMODE,    0x1FC
        .equ    LISAID,   0x07C

        | One copper MOVE of a constant, written at (a1).
        .macro  COP reg, value
        move.w  #\reg,(%a1)+
        move.w  #\value,(%a1)+
        .endm
        | One copper WAIT for a beam position, written at (a1).
        .macro  CWAIT position
        move.w  #\position,(%a1)+
        move.w  #0xFFFE,(%a1)+
        .endm
