| A running blit held by DMACON, measured by the 68000 itself. Each case starts at line 60 with an
| A-to-D blit of 16 lines of 64 words (the blitter's interrupt request cleared first) and prints
| "P<case> <busy><request> <clocks>": after the blit's start the case switches DMA off as it says,
| waits 20 lines, samples DMACONR's BLTBUSY and INTREQR's blitter request (1 or 0 each), switches
| the DMA on again and polls INTREQR until the blit ends; clocks are the colour clocks (hexadecimal)
| from the read before the start to the read after the request. "END" follows the last case.
|   P0: nothing is switched off (the 20 lines are longer than the blit).
|   P1: the blitter's DMA (BLTEN) off, then on.
|   P2: all DMA (DMAEN) off, then on.
| The code runs from ROM: while the blitter is held the CPU's polls have the bus to themselves.
        .include "hw.i"
        .equ    SOURCE,   0x20000
        .equ    TARGET,   0x40000
main:
        move.w  #372,SERPER(%a6)        | 9600 baud
        move.w  #0xFFFF,BLTAFWM(%a6)
        move.w  #0xFFFF,BLTALWM(%a6)
        clr.w   BLTCON1(%a6)
        clr.w   BLTAMOD(%a6)
        clr.w   BLTDMOD(%a6)
        move.w  #0x8240,DMACON(%a6)     | DMA on, blitter

        moveq   #'0',%d7
        move.w  #0x0000,%d5             | no DMA switched off (a write that changes nothing)
        bsr     held
        bsr     report

        moveq   #'1',%d7
        move.w  #0x0040,%d5             | BLTEN off
        bsr     held
        bsr     report

        moveq   #'2',%d7
        move.w  #0x0200,%d5             | DMAEN off
        bsr     held
        bsr     report

        move.w  #0x7FFF,DMACON(%a6)
        bsr     print_end
        bra     idle

| One case: d5 = the DMACON bits to clear after the start (0: none). d0 = the clocks, d6 = the
| busy and request samples taken at the end of the 20 lines (bit 1 busy, bit 0 request).
held:
        move.w  #0x09F0,BLTCON0(%a6)
        move.l  #SOURCE,BLTAPT(%a6)
        move.l  #TARGET,BLTDPT(%a6)
        bsr     sync
        move.w  #0x0040,INTREQ(%a6)
        move.w  VHPOSR(%a6),%d1
        move.w  #16<<6,BLTSIZE(%a6)
        move.w  %d5,DMACON(%a6)
        | 20 lines of waiting with the DMA as the case left it.
        move.w  %d1,%d3
        lsr.w   #8,%d3
        add.w   #20,%d3
1:      move.w  VHPOSR(%a6),%d2
        lsr.w   #8,%d2
        cmp.w   %d3,%d2
        bne.s   1b
        moveq   #0,%d6
        btst    #14-8,DMACONR(%a6)      | BLTBUSY
        beq.s   2f
        bset    #1,%d6
2:      btst    #6,INTREQR+1(%a6)       | the blitter's request
        beq.s   3f
        bset    #0,%d6
3:      or.w    #0x8000,%d5
        move.w  %d5,DMACON(%a6)         | the DMA on again
4:      btst    #6,INTREQR+1(%a6)
        beq.s   4b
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
        rts

| Waits for line 60 (not 316).
sync:   btst    #0,VPOSR+1(%a6)
        bne.s   sync
        move.w  VHPOSR(%a6),%d0
        lsr.w   #8,%d0
        cmp.w   #60,%d0
        bne.s   sync
        rts

| Prints "P", the case's digit in d7, a space, the two samples of d6, a space and d0 in hexadecimal.
report:
        move.l  %d0,%d5
        moveq   #'P',%d1
        bsr     print_char
        move.b  %d7,%d1
        bsr     print_char
        moveq   #' ',%d1
        bsr     print_char
        moveq   #'0',%d1
        btst    #1,%d6
        beq.s   1f
        moveq   #'1',%d1
1:      bsr     print_char
        moveq   #'0',%d1
        btst    #0,%d6
        beq.s   2f
        moveq   #'1',%d1
2:      bsr     print_char
        moveq   #' ',%d1
        bsr     print_char
        move.l  %d5,%d0
        moveq   #7,%d2
        bsr     print_digits
        moveq   #10,%d1
        bsr     print_char
        rts
        .include "serial.i"
