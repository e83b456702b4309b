| Stack at the top of the 512 KiB the test maps; run the computation, then stop with interrupts masked.
        .section .text.start,"ax"
        .globl  _start
_start:
        move.l  #0x80000,%sp
        jsr     BareEntry
        stop    #0x2700
        bra.s   _start
        .section .note.GNU-stack,"",@progbits
