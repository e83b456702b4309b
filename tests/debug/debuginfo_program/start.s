| Entry of the fixture, marked as a function with its size so that the symbol table names it as
| the compiler's functions are named.
    .text
    .globl _start
    .type _start, @function
_start:
    jsr     main
    rts
    .size _start, . - _start
    .section .note.GNU-stack,"",%progbits
