| The floating-point unit's exceptions at the chip's own point, for the A4000's 68030 with its 68882
| and its 68040, in three parts, each printing where it went on ("R", "Q", "T": how many of its
| integer instructions ran) and "END" after the last:
| 1. FSQRT of -4 with OPERR enabled, then integer code, then an FNOP, which takes the exception.
| 2. FBGT (a signalling predicate) on a NaN with BSUN enabled: the FBGT takes BSUN itself.
| 3. FMOVE.W of 1000000 to memory with OPERR enabled: out of range, an operand error.
| The handlers print the frame the processor stacked ("P", its PC as an offset from the part's
| exceptional instruction; "F", its format and vector word; "E", a format 3 frame's effective
| address as an offset from the destination) and the OPERR handler the frame FSAVE saves ("S", its
| format long; from a 68882's idle frame also "C" the command word's long, "X", "Y" and "Z" the
| exceptional operand and "B" the BIU flags); it sets EXC PEND in that frame as the MC68881/MC68882
| manual's minimum handler does, restores it and returns. The BSUN handler disables BSUN and returns.
        .include "hw.i"
main:
        move.w  #372,SERPER(%a6)                | 9600 baud
        lea     operr(%pc),%a0
        move.l  %a0,52*4.w                      | OPERR's vector (VBR is 0)
        lea     bsun(%pc),%a0
        move.l  %a0,48*4.w                      | BSUN's

        lea     raise(%pc),%a5                  | 1: FSQRT of -4
        moveq   #0,%d7
        fmove.l #0x2000,%fpcr                   | OPERR enabled
        fmove.l #-4,%fp1
raise:  fsqrt.x %fp1,%fp0
        addq.l  #1,%d7
        addq.l  #1,%d7
        fnop
        moveq   #'R',%d1
        bsr     print_count

        lea     unordered(%pc),%a5              | 2: FBGT on a NaN
        moveq   #0,%d7
        fmove.l #0x8000,%fpcr                   | BSUN enabled
        fmove.s #0x7FC00000,%fp2                | a NaN: FPSR's NAN set
unordered:
        fbgt    1f
        addq.l  #1,%d7
1:      addq.l  #1,%d7
        moveq   #'Q',%d1
        bsr     print_count

        lea     moved(%pc),%a5                  | 3: FMOVE out of range
        lea     RESULTS,%a4
        moveq   #0,%d7
        fmove.l #0x2000,%fpcr
        fmove.l #1000000,%fp0
moved:  fmove.w %fp0,(%a4)
        addq.l  #1,%d7
        fnop
        addq.l  #1,%d7
        moveq   #'T',%d1
        bsr     print_count
        bsr     print_end
        bra     idle

| Prints the letter d1 and d7 as four hexadecimal digits.
print_count:
        move.l  %d7,%d0
        bra     print_line

| Prints the stacked frame's PC (as an offset from a5), format and vector word and, for format 3,
| its effective address (as an offset from a4); the frame lies 4 bytes up the stack.
print_frame:
        moveq   #'P',%d1
        bsr     print_char
        move.l  4+2(%sp),%d0
        sub.l   %a5,%d0
        moveq   #3,%d2
        bsr     print_hex
        moveq   #'F',%d1
        move.w  4+6(%sp),%d0
        bsr     print_line
        move.w  4+6(%sp),%d0
        and.w   #0xF000,%d0
        cmp.w   #0x3000,%d0
        bne.s   1f
        moveq   #'E',%d1
        move.l  4+8(%sp),%d0
        sub.l   %a4,%d0
        bsr     print_line
1:      rts

operr:
        bsr     print_frame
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

bsun:
        bsr     print_frame
        fmove.l #0,%fpcr                        | BSUN off: the FBGT runs when it is taken again
        rte

| The 68882's idle frame's fields the OPERR handler prints: a letter and an offset each.
idle_fields:
        .byte   'C',0x24,'X',0x28,'Y',0x2C,'Z',0x30,'B',0x38,0
        .even

| Prints the letter d1, a space, the long d0 as eight hexadecimal digits and a line feed.
print_long:
        bsr     print_char
        moveq   #7,%d2
        bra     print_hex

        .include "serial.i"
