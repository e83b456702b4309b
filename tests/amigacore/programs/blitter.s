| Blitter: area blits with eight minterms (shifts and first/last word masks), a descending blit,
| inclusive and exclusive fill, and lines in several octants, shown at the end. The test recomputes
| every result from the sources in chip RAM.
        .include "hw.i"
        .equ    SRC_A,  0x3000
        .equ    SRC_B,  0x3100
        .equ    SRC_C,  0x3200
        .equ    DEST,   0x4000          | eight results, 0x40 bytes apart
        .equ    DESC_D, 0x4400
        .equ    FILL_S, 0x4800
        .equ    FILL_I, 0x4900
        .equ    FILL_E, 0x4A00
        .equ    LINES,  0x5000          | 40 bytes a row, 64 rows
main:
        lea     sources(%pc),%a0
        lea     SRC_A,%a1
        moveq   #16,%d0
        bsr     copy_words
        lea     SRC_B,%a1
        moveq   #16,%d0
        bsr     copy_words
        lea     SRC_C,%a1
        moveq   #16,%d0
        bsr     copy_words
        lea     FILL_S,%a1
        moveq   #16,%d0
        bsr     copy_words
        move.w  #0x8240,DMACON(%a6)     | DMA on, blitter

        lea     minterms(%pc),%a2
        lea     DEST,%a3
        moveq   #7,%d7
area:   bsr     wait_blit
        move.w  (%a2)+,%d0
        or.w    #0x4F00,%d0             | ASH 4, A B C D
        move.w  %d0,BLTCON0(%a6)
        move.w  #0x7000,BLTCON1(%a6)    | BSH 7
        move.w  #0x0FFF,BLTAFWM(%a6)
        move.w  #0xFFF0,BLTALWM(%a6)
        move.l  #SRC_A,BLTAPT(%a6)
        move.l  #SRC_B,BLTBPT(%a6)
        move.l  #SRC_C,BLTCPT(%a6)
        move.l  %a3,BLTDPT(%a6)
        move.w  #2,BLTAMOD(%a6)
        move.w  #2,BLTBMOD(%a6)
        move.w  #2,BLTCMOD(%a6)
        move.w  #0,BLTDMOD(%a6)
        move.w  #(4<<6)+3,BLTSIZE(%a6)
        lea     0x40(%a3),%a3
        dbra    %d7,area

        bsr     wait_blit               | descending: A shifted left by 3, D = A
        move.w  #0x39F0,BLTCON0(%a6)
        move.w  #0x0002,BLTCON1(%a6)
        move.w  #0xFFFF,BLTAFWM(%a6)
        move.w  #0xFFFF,BLTALWM(%a6)
        move.l  #SRC_A+30,BLTAPT(%a6)
        move.l  #DESC_D+30,BLTDPT(%a6)
        move.w  #0,BLTAMOD(%a6)
        move.w  #0,BLTDMOD(%a6)
        move.w  #(4<<6)+4,BLTSIZE(%a6)

        bsr     wait_blit               | inclusive fill
        move.w  #0x09F0,BLTCON0(%a6)
        move.w  #0x000A,BLTCON1(%a6)
        move.l  #FILL_S+30,BLTAPT(%a6)
        move.l  #FILL_I+30,BLTDPT(%a6)
        move.w  #(8<<6)+2,BLTSIZE(%a6)
        bsr     wait_blit               | exclusive fill with the fill carry set
        move.w  #0x09F0,BLTCON0(%a6)
        move.w  #0x0016,BLTCON1(%a6)
        move.l  #FILL_S+30,BLTAPT(%a6)
        move.l  #FILL_E+30,BLTDPT(%a6)
        move.w  #(8<<6)+2,BLTSIZE(%a6)

        lea     lines(%pc),%a2
        moveq   #5,%d7
line:   movem.w (%a2)+,%d0-%d3
        bsr     draw_line
        dbra    %d7,line
        bsr     wait_blit
        move.w  #1,RESULTS              | done
        | Show the lines: one lores plane of 320 x 64 at the top of the display.
        move.w  #0x6CC1,%d0
        moveq   #0,%d1
        moveq   #0,%d2
        move.w  #0x0FFF,%d3
        bsr     one_plane_display
        lea     coplist(%pc),%a0
        move.w  #(coplist_end-coplist)/2,%d0
        bsr     start_copper
        move.w  #0x8380,DMACON(%a6)     | DMA, bitplanes, copper
        bra     idle

coplist:
        .word   BPL1PT+0,0x0000, BPL1PT+2,LINES
        .word   0xFFFF,0xFFFE
coplist_end:

| Draws a line from (d0,d1) to (d2,d3) into LINES.
draw_line:
        bsr     wait_blit
        move.w  %d1,%d4
        mulu    #40,%d4
        move.w  %d0,%d5
        lsr.w   #3,%d5
        and.w   #0xFFFE,%d5
        add.w   %d5,%d4
        add.l   #LINES,%d4              | start word
        moveq   #0,%d6                  | octant bits
        sub.w   %d0,%d2                 | dx
        bpl.s   1f
        neg.w   %d2
        bset    #1,%d6                  | going left
1:      sub.w   %d1,%d3                 | dy
        bpl.s   2f
        neg.w   %d3
        bset    #0,%d6                  | going up
2:      cmp.w   %d3,%d2
        bge.s   xmajor
        | y major: AUL when going up, SUL when going left
        exg     %d2,%d3                 | d2 = major, d3 = minor
        moveq   #0,%d5
        btst    #0,%d6
        beq.s   3f
        or.w    #0x04,%d5
3:      btst    #1,%d6
        beq.s   octant
        or.w    #0x08,%d5
        bra.s   octant
xmajor: moveq   #0x10,%d5               | SUD: the minor axis is vertical
        btst    #1,%d6
        beq.s   4f
        or.w    #0x04,%d5
4:      btst    #0,%d6
        beq.s   octant
        or.w    #0x08,%d5
octant: | d2 = dmax, d3 = dmin
        move.w  %d3,%d6
        lsl.w   #2,%d6                  | 4 dmin
        move.w  %d6,BLTBMOD(%a6)
        move.w  %d6,%d1
        sub.w   %d2,%d1
        sub.w   %d2,%d1                 | 4 dmin - 2 dmax
        bpl.s   5f
        or.w    #0x40,%d5               | SIGN
5:      move.w  %d1,BLTAPTL(%a6)
        move.w  %d3,%d1
        sub.w   %d2,%d1
        lsl.w   #2,%d1                  | 4 (dmin - dmax)
        move.w  %d1,BLTAMOD(%a6)
        or.w    #0x0001,%d5             | LINE
        move.w  %d5,BLTCON1(%a6)
        and.w   #15,%d0
        ror.w   #4,%d0
        or.w    #0x0BCA,%d0
        move.w  %d0,BLTCON0(%a6)
        move.w  #0x8000,BLTADAT(%a6)
        move.w  #0xFFFF,BLTBDAT(%a6)
        move.w  #0xFFFF,BLTAFWM(%a6)
        move.w  #0xFFFF,BLTALWM(%a6)
        move.w  #40,BLTCMOD(%a6)
        move.w  #40,BLTDMOD(%a6)
        move.l  %d4,BLTCPT(%a6)
        move.l  %d4,BLTDPT(%a6)
        addq.w  #1,%d2
        lsl.w   #6,%d2
        or.w    #2,%d2
        move.w  %d2,BLTSIZE(%a6)
        rts

minterms:
        .word   0xF0,0xCC,0xAA,0xCA,0x96,0x80,0x3C,0x1E
sources:
        .word   0x1234,0x5678,0x9ABC,0xDEF0, 0xFFFF,0x0000,0xAAAA,0x5555
        .word   0x8001,0x7FFE,0x0F0F,0xF0F0, 0x1357,0x2468,0xACE0,0xBDF1
        .word   0xF00F,0x0FF0,0x3C3C,0xC3C3, 0x0001,0x8000,0x00FF,0xFF00
        .word   0x5A5A,0xA5A5,0x1111,0x8888, 0xCAFE,0xBABE,0xDEAD,0xBEEF
        .word   0x0F0F,0x3333,0x5555,0x00FF, 0xFFFF,0x1248,0x8421,0x0000
        .word   0x7777,0x0000,0xEEEE,0x1010, 0x0101,0xA0A0,0x0A0A,0x6666
        | fill source: 2 words a row, 8 rows of edges
        .word   0x8001,0x0000, 0x0000,0x8001, 0x8000,0x0001, 0x1008,0x0810
        .word   0x0000,0x0000, 0x8888,0x8888, 0xC000,0x0003, 0x0001,0x8000
lines:
        .word   5,5,100,30
        .word   100,60,10,2
        .word   200,10,210,60
        .word   300,50,250,5
        .word   20,40,60,40
        .word   150,20,150,50
