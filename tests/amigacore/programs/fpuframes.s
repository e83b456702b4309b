| The floating-point unit's exceptions at the chip's own point, for the A4000's 68030 with its 68882
| and its 68040, in four parts, each printing where it went on ("R", "Q", "T", "V": how many of its
| integer instructions ran) and "END" after the last:
| 1. FSQRT of -4 with OPERR enabled, then integer code, then an FNOP, which takes the exception.
| 2. FBGT (a signalling predicate) on a NaN with BSUN enabled: the FBGT takes BSUN itself.
| 3. FMOVE.W of 1000000 to memory with OPERR enabled: out of range, an operand error.
| 4. FSQRT of -9 into FP2 with OPERR enabled, then FSAVE, which takes no exception, prints the frame
|    and FRESTORE puts it back; "W" and the vertical blanks waited for (integer code), then an FNOP,
|    which takes the exception the frame kept waiting.
| The handlers print the frame the processor stacked ("P", its PC as an offset from the part's
| exceptional instruction; "F", its format and vector word; "E", a format 3 frame's effective
| address as an offset from the destination) and the OPERR handler the frame FSAVE saves ("S", its
| format long; from a 68882's idle frame also "C" the command word's long, "X", "Y" and "Z" the
| exceptional operand and "B" the BIU flags; from a 68040's busy frame "C" the long of CMDREG1B,
| "B" that of the byte with E1 and E3, "X", "Y" and "Z" ETEMP, the exceptional operand). It marks the
| exception handled as the manuals' handlers do (the MC68881/MC68882 minimum handler sets EXC PEND,
| Motorola's MC68040 handlers clear E1 and E3), restores the frame and returns. The BSUN handler
| disables BSUN and returns.
        .include "hw.i"
        .equ    WAITS,4                         | the vertical blanks part 4 waits for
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

        lea     again(%pc),%a5                  | 4: through FSAVE and FRESTORE
        moveq   #0,%d7
        fmove.l #0x2000,%fpcr
        fmove.l #-9,%fp1
        fsqrt.x %fp1,%fp2
        fsave   -(%sp)                          | no handler between: the frame goes back as it is
        move.l  %sp,%a2
        bsr     print_state
        frestore (%sp)+
        moveq   #'W',%d1
        moveq   #WAITS,%d0
        bsr     print_line
        moveq   #WAITS-1,%d3
1:      move.w  #0x0020,INTREQ(%a6)             | VERTB
2:      btst    #5,INTREQR+1(%a6)
        beq.s   2b
        dbra    %d3,1b
        addq.l  #1,%d7
again:  fnop
        addq.l  #1,%d7
        moveq   #'V',%d1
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
        move.l  %sp,%a2
        bsr     print_state
        cmp.l   #0x1F380000,(%a2)
        bne.s   1f
        bset    #3,0x38(%a2)                    | EXC PEND, in the BIU flags' first byte: handled
1:      cmp.l   #0x41600000,(%a2)
        bne.s   2f
        and.b   #0xF9,0x48(%a2)                 | E1 (bit 2) and E3 (bit 1) clear: handled
2:      frestore (%sp)+
        rte

| Prints the FPU's state frame at a2: "S" and its format long, then the fields of a 68882's idle
| frame or a 68040's busy frame.
print_state:
        moveq   #'S',%d1
        move.l  (%a2),%d0
        bsr     print_long
        lea     idle_fields(%pc),%a1
        cmp.l   #0x1F380000,(%a2)
        beq.s   1f
        lea     busy_fields(%pc),%a1
        cmp.l   #0x41600000,(%a2)
        bne.s   2f
1:      move.b  (%a1)+,%d1                      | the field's letter
        beq.s   2f
        moveq   #0,%d0
        move.b  (%a1)+,%d0                      | its offset in the frame
        move.l  (%a2,%d0.w),%d0
        bsr     print_long
        bra.s   1b
2:      rts

bsun:
        bsr     print_frame
        fmove.l #0,%fpcr                        | BSUN off: the FBGT runs when it is taken again
        rte

| The fields of the frames print_state prints: a letter and an offset each. The 68882's idle frame,
| and the 68040's busy frame (CMDREG1B at $40, E1 and E3 in the byte at $48, ETEMP at $58).
idle_fields:
        .byte   'C',0x24,'X',0x28,'Y',0x2C,'Z',0x30,'B',0x38,0
busy_fields:
        .byte   'C',0x40,'B',0x48,'X',0x58,'Y',0x5C,'Z',0x60,0
        .even

| Prints the letter d1, a space, the long d0 as eight hexadecimal digits and a line feed.
print_long:
        bsr     print_char
        moveq   #7,%d2
        bra     print_hex

        .include "serial.i"
