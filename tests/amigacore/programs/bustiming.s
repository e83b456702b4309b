| Bus timing: how long a blit and a copper list of known length take, measured by the 68000 itself.
| Each case starts at line 60: the CPU reads VHPOSR, writes two registers (the strobes that start the
| case, or the no-op register), polls INTREQR until the blitter's or the copper's request ends the
| case, and reads VHPOSR again. It prints "T<case> <clocks>" (hexadecimal colour clocks from one read
| to the other) on the serial port; "END" follows the last case. The code runs from ROM, so the
| CPU's only chip bus cycles are its register accesses: one read each round of the poll (thirteen
| colour clocks), which a blit lets it have after it has waited three slots.
        .include "hw.i"
        .equ    NOOP,     0x1FE
        .equ    COPBIG,   0x30000       | the long copper lists
        .equ    SOURCE,   0x20000       | the blits' sources and destination
        .equ    TARGET,   0x40000
main:
        move.w  #372,SERPER(%a6)        | 9600 baud
        move.w  #0xFFFF,BLTAFWM(%a6)
        move.w  #0xFFFF,BLTALWM(%a6)
        clr.w   BLTCON1(%a6)
        clr.w   BLTAMOD(%a6)
        clr.w   BLTBMOD(%a6)
        clr.w   BLTCMOD(%a6)
        clr.w   BLTDMOD(%a6)
        move.w  #0x8240,DMACON(%a6)     | DMA on, blitter

        | T0: a blit A to D of 16 lines of 64 words.
        moveq   #'0',%d7
        move.w  #0x09F0,%d0
        bsr     blit_setup
        move.w  #NOOP,%a0
        move.w  #BLTSIZE,%a1
        move.w  #16<<6,%d6
        moveq   #6,%d4
        bsr     timed
        bsr     report

        | T1: the same with 32 lines: 1024 words more.
        moveq   #'1',%d7
        move.w  #0x09F0,%d0
        bsr     blit_setup
        move.w  #NOOP,%a0
        move.w  #BLTSIZE,%a1
        move.w  #32<<6,%d6
        moveq   #6,%d4
        bsr     timed
        bsr     report

        | T2: a blit A B C to D of 16 lines of 64 words.
        moveq   #'2',%d7
        move.w  #0x0FF0,%d0
        bsr     blit_setup
        move.w  #NOOP,%a0
        move.w  #BLTSIZE,%a1
        move.w  #16<<6,%d6
        moveq   #6,%d4
        bsr     timed
        bsr     report

        | T3: a copper list of 100 MOVEs and the MOVE that requests the copper interrupt.
        moveq   #'3',%d7
        move.w  #100,%d0
        moveq   #1,%d1
        bsr     make_list
        move.w  #COPJMP1,%a0
        move.w  #NOOP,%a1
        moveq   #4,%d4
        bsr     timed
        bsr     report

        | T4: the same with 200 MOVEs.
        moveq   #'4',%d7
        move.w  #200,%d0
        moveq   #1,%d1
        bsr     make_list
        move.w  #COPJMP1,%a0
        move.w  #NOOP,%a1
        moveq   #4,%d4
        bsr     timed
        bsr     report

        | T5: T0's blit while the copper runs 1200 MOVEs (longer than the blit).
        moveq   #'5',%d7
        move.w  #1200,%d0
        moveq   #0,%d1
        bsr     make_list
        move.w  #0x09F0,%d0
        bsr     blit_setup
        move.w  #COPJMP1,%a0
        move.w  #BLTSIZE,%a1
        move.w  #16<<6,%d6
        moveq   #6,%d4
        bsr     timed
        bsr     report

        | T6: T4's list while a blit A to D of 32 lines runs (started first).
        moveq   #'6',%d7
        move.w  #200,%d0
        moveq   #1,%d1
        bsr     make_list
        move.w  #0x09F0,%d0
        bsr     blit_setup
        move.w  #BLTSIZE,%a0
        move.w  #32<<6,%d5
        move.w  #COPJMP1,%a1
        moveq   #4,%d4
        bsr     timed
        bsr     report

        | T7: T4's list under a display of six lores planes.
        moveq   #'7',%d7
        move.w  #200,%d0
        moveq   #1,%d1
        bsr     make_list
        move.w  #0x2C81,DIWSTRT(%a6)
        move.w  #0x2CC1,DIWSTOP(%a6)
        move.w  #0x0038,DDFSTRT(%a6)
        move.w  #0x00D0,DDFSTOP(%a6)
        clr.w   BPL1MOD(%a6)
        clr.w   BPL2MOD(%a6)
        move.w  #0x6200,BPLCON0(%a6)
        move.w  #0x8100,DMACON(%a6)     | bitplanes on
        move.w  #COPJMP1,%a0
        move.w  #NOOP,%a1
        moveq   #4,%d4
        bsr     timed
        move.w  #0x0100,DMACON(%a6)
        move.w  #0x0200,BPLCON0(%a6)
        bsr     report

        move.w  #0x7FFF,DMACON(%a6)
        bsr     print_end
        bra     idle

| Sets the blitter's pointers up for a blit with BLTCON0 d0.
blit_setup:
        move.w  %d0,BLTCON0(%a6)
        move.l  #SOURCE,BLTAPT(%a6)
        move.l  #SOURCE,BLTBPT(%a6)
        move.l  #SOURCE,BLTCPT(%a6)
        move.l  #TARGET,BLTDPT(%a6)
        rts

| Builds a copper list of d0 MOVEs to the no-op register at COPBIG, with the copper interrupt's
| request after them when d1 is not 0, and a WAIT that never ends; COP1LC points there and the
| copper is on.
make_list:
        lea     COPBIG,%a0
        subq.w  #1,%d0
1:      move.l  #(NOOP<<16),(%a0)+
        dbra    %d0,1b
        tst.w   %d1
        beq.s   2f
        move.l  #0x009C8010,(%a0)+
2:      move.l  #0xFFFFFFFE,(%a0)+
        move.l  #COPBIG,COP1LC(%a6)
        move.w  #0x8280,DMACON(%a6)
        rts

| One case: at line 60, reads VHPOSR, writes d5 to the register at offset a0 and d6 to the one at
| a1, and waits for INTREQR's bit d4 (6 the blitter, 4 the copper). d0 = the colour clocks from the
| read to the read after the request. The copper is off afterwards and the blitter has finished.
timed:
        bsr     sync
        move.w  #0x7FFF,INTREQ(%a6)
        move.w  VHPOSR(%a6),%d1
        move.w  %d5,0(%a6,%a0.w)
        move.w  %d6,0(%a6,%a1.w)
1:      btst    %d4,INTREQR+1(%a6)
        beq.s   1b
        move.w  VHPOSR(%a6),%d2
        move.w  %d2,%d0
        lsr.w   #8,%d0
        move.w  %d1,%d3
        lsr.w   #8,%d3
        sub.w   %d3,%d0
        mulu    #227,%d0
        moveq   #0,%d3
        move.b  %d2,%d3
        add.l   %d3,%d0
        move.b  %d1,%d3
        sub.l   %d3,%d0
        move.w  #0x0080,DMACON(%a6)
        bsr     wait_blit
        rts

| Waits for line 60 (not 316).
sync:   btst    #0,VPOSR+1(%a6)
        bne.s   sync
        move.w  VHPOSR(%a6),%d0
        lsr.w   #8,%d0
        cmp.w   #60,%d0
        bne.s   sync
        rts

| Prints "T", the case's digit in d7, a space and d0 in hexadecimal.
report:
        move.l  %d0,%d5
        moveq   #'T',%d1
        bsr     print_char
        move.b  %d7,%d1
        bsr     print_char
        moveq   #' ',%d1
        bsr     print_char
        move.l  %d5,%d0
        moveq   #7,%d2
        bsr     print_digits
        moveq   #10,%d1
        bsr     print_char
        moveq   #0,%d5
        moveq   #0,%d6
        rts
        .include "serial.i"
