| Entry of the test executable: the Amiga starts a load file at its first code byte.
    .text
    .globl _start
_start:
    jsr     main
    rts
    .section .note.GNU-stack,"",%progbits
