| The 68020's long multiplies and divides and the condition codes they leave (the CPU tests'
| program020/Flags020.c, compiled for the 68020 and linked after this start-up): a line each case,
| "END" after the last. For the A1200's 68EC020; on a 68000 the first MULS.L is an illegal
| instruction and nothing is printed.
        .include "hw.i"
main:
        move.w  #372,SERPER(%a6)                | 9600 baud
        pea     1                               | every case
        jsr     Flags020
        addq.l  #4,%sp
        lea     end_text(%pc),%a0
1:      move.b  (%a0)+,%d0
        beq.s   2f
        move.l  %d0,-(%sp)
        bsr     Emit
        addq.l  #4,%sp
        bra.s   1b
2:      bra     idle
end_text:
        .asciz  "END\n"
        .even

| void Emit(char c): the character to the serial port, once the transmit buffer is empty. The C code
| keeps its own registers in a6 and the others it saves, so the chips are addressed here in full.
        .globl  Emit
Emit:
3:      move.w  CUSTOM+SERDATR,%d1
        btst    #13,%d1
        beq.s   3b
        moveq   #0,%d1
        move.b  7(%sp),%d1
        or.w    #0x100,%d1                      | stop bit
        move.w  %d1,CUSTOM+SERDAT
        rts

| No executable stack: the note the C object carries too, so the linker has nothing to warn of.
        .section .note.GNU-stack,"",@progbits
