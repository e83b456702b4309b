| The floating-point unit's exceptions at the chip's own point, for the A4000's 68030 with its 68882
| and its 68040: FSQRT of -4 with OPERR enabled, then integer code, then an FNOP. The OPERR handler
| prints the frame the processor stacked ("P", its PC as an offset from the FSQRT; "F", its format
| and vector word) and the frame FSAVE saves ("S", its format long; from a 68882's idle frame also
| "C" the command word's long, "X", "Y" and "Z" the exceptional operand and "B" the BIU flags),
| sets EXC PEND in that frame as the MC68881/MC68882 manual's minimum handler does, restores it and
| returns. After the return "R" tells how many of the integer instructions ran, and "END" follows.
        .include "hw.i"
main:
        move.w  #372,SERPER(%a6)                | 9600 baud
        lea     operr(%pc),%a0
        move.l  %a0,52*4.w                      | OPERR's vector (VBR is 0)
        moveq   #0,%d7
        fmove.l #0x2000,%fpcr                   | OPERR enabled
        fmove.l #-4,%fp1
raise:  fsqrt.x %fp1,%fp0
        addq.l  #1,%d7
        addq.l  #1,%d7
        fnop
        moveq   #'R',%d1
        bsr     print_char
        move.l  %d7,%d0
        moveq   #3,%d2
        bsr     print_hex
        bsr     print_end
        bra     idle

operr:
        moveq   #'P',%d1
        bsr     print_char
        move.l  2(%sp),%d0
        sub.l   #raise,%d0
        moveq   #3,%d2
        bsr     print_hex
        moveq   #'F',%d1
        move.w  6(%sp),%d0
        bsr     print_line
        fsave   -(%sp)
        moveq   #'S',%d1
        move.l  (%sp),%d0
        bsr     print_long
        cmp.l   #0x1F380000,(%sp)
        bne.s   1f
        lea     idle_fields(%pc),%a1
2:      move.b  (%a1)+,%d1                      | the field's letter
        beq.s   3f
        moveq   #0,%d0
        move.b  (%a1)+,%d0                      | its offset in the frame
        move.l  (%sp,%d0.w),%d0
        bsr     print_long
        bra.s   2b
3:
        moveq   #0,%d0
        move.b  1(%sp),%d0                      | the frame's size: its BIU flags' first byte
        bset    #3,(%sp,%d0.w)                  | EXC PEND: the exception is handled
1:      frestore (%sp)+
        rte

| The 68882's idle frame's fields the handler prints: a letter and an offset each.
idle_fields:
        .byte   'C',0x24,'X',0x28,'Y',0x2C,'Z',0x30,'B',0x38,0
        .even

| Prints the letter d1, a space, the long d0 as eight hexadecimal digits and a line feed.
print_long:
        bsr     print_char
        moveq   #7,%d2
        bra     print_hex

        .include "serial.i"
