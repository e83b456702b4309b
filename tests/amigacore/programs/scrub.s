| Frame scrubber: a frame of known timing. The copper list waits for lines 60, 120 and 200 and writes
| COLOR00 after each wait; after the line-120 wait it also raises the copper interrupt. The CPU waits
| in STOP (an idle marker) until that interrupt, starts one blit (A to D, set up beforehand, so only
| BLTSIZE is written after the wait), calls work_outer, which calls work_inner four times, counts
| the frame at RESULTS+4 and stops again until the next frame's copper interrupt. The level 3
| handler leaves INTREQR at RESULTS. A3 holds the blit's destination, A4 the address of work_outer and
| A5 that of frame throughout, for the debugger's address menus.
        .include "hw.i"
        .equ    BLIT_SRC, 0x20000
        .equ    BLIT_DST, 0x30000
        .equ    BLIT_ROWS, 32
        .equ    BLIT_WORDS, 8
main:
        lea     BLIT_DST,%a3
        lea     work_outer(%pc),%a4
        lea     frame(%pc),%a5
        lea     level3(%pc),%a0
        move.l  %a0,0x6C
        lea     coplist(%pc),%a0
        move.w  #(coplist_end-coplist)/2,%d0
        bsr     start_copper
        move.w  #0x82C0,DMACON(%a6)     | DMA on, copper, blitter
        move.w  #0xC030,INTENA(%a6)     | master, copper, vertical blank
frame:
        bsr     setup_blit
wait_copper:
        stop    #0x2000                 | idle until an interrupt
        btst    #4,RESULTS+1            | the copper's (bit 4 of INTREQR)?
        beq.s   wait_copper
        clr.w   RESULTS
        move.w  #(BLIT_ROWS<<6)+BLIT_WORDS,BLTSIZE(%a6)
        bsr     work_outer
        addq.l  #1,RESULTS+4
        bra.s   frame

level3:
        move.w  INTREQR(%a6),RESULTS
        move.w  #0x0030,INTREQ(%a6)
        rte

setup_blit:
        bsr     wait_blit
        move.w  #0x09F0,BLTCON0(%a6)    | A and D, D = A
        move.w  #0,BLTCON1(%a6)
        move.l  #0xFFFFFFFF,BLTAFWM(%a6)
        move.l  #BLIT_SRC,BLTAPT(%a6)
        move.l  #BLIT_DST,BLTDPT(%a6)
        move.w  #0,BLTAMOD(%a6)
        move.w  #0,BLTDMOD(%a6)
        rts

work_outer:
        moveq   #3,%d7
1:      bsr     work_inner
        dbra    %d7,1b
        rts

work_inner:
        move.w  #200,%d0
1:      add.l   %d0,%d1
        dbra    %d0,1b
        rts

coplist:
        .word   0x3C01,0xFFFE, COLOR00,0x0F00   | line 60: red
        .word   0x7801,0xFFFE, COLOR00,0x00F0   | line 120: green
        .word   INTREQ,0x8010                   | and the copper interrupt
        .word   0xC801,0xFFFE, COLOR00,0x000F   | line 200: blue
        .word   0xFFFF,0xFFFE
coplist_end:
