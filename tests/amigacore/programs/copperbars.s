| Copper timing inside the display window: one plane of all ones, and the copper changes colour 1 at
| line starts and in the middle of lines (WAITs at several horizontal positions, MOVEs in a row).
        .include "hw.i"
main:
        lea     PLANES,%a0
        moveq   #9,%d0
1:      move.l  #0xFFFFFFFF,(%a0)+
        dbra    %d0,1b
        move.w  #0x2CC1,%d0
        moveq   #-40,%d1                | every line shows the same row
        moveq   #0,%d2
        move.w  #0x0444,%d3
        bsr     one_plane_display
        lea     coplist(%pc),%a0
        move.w  #(coplist_end-coplist)/2,%d0
        bsr     start_copper
        move.w  #0x8380,DMACON(%a6)     | DMA, bitplanes, copper
        bra     idle

coplist:
        .word   BPL1PT+0,0x0001, BPL1PT+2,0x0000
        .word   0x4007,0xFFFE, COLOR00+2,0x0F00
        .word   0x4061,0xFFFE, COLOR00+2,0x00F0
        .word   0x40A1,0xFFFE, COLOR00+2,0x000F
        .word   0x4107,0xFFFE, COLOR00+2,0x0FF0
        .word   0x5041,0xFFFE                   | line $50 from position $40: eight MOVEs in a row
        .word   COLOR00+2,0x0F00, COLOR00+2,0x0F0F, COLOR00+2,0x00FF, COLOR00+2,0x0FFF
        .word   COLOR00+2,0x0800, COLOR00+2,0x0080, COLOR00+2,0x0008, COLOR00+2,0x0888
        .word   0x5107,0xFFFE, COLOR00+2,0x0444
        .word   0x6069,0xFFFE, COLOR00+2,0x0F80
        .word   0x60C9,0xFFFE, COLOR00+2,0x08F0
        .word   0x6107,0xFFFE, COLOR00+2,0x0444
        .word   0xFFFF,0xFFFE
coplist_end:
