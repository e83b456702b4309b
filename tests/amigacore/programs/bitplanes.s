| Bitplanes: four bands of the same row data (colour column c = x / 8 on a 320-pixel lores line):
| five planes, dual playfield, extra half-brite and hold-and-modify, switched by the copper.
        .include "hw.i"
main:
        | Six planes of one 40-byte row each: bit p of byte c is bit p of c.
        lea     PLANES,%a0
        moveq   #0,%d1                  | plane
plane:  moveq   #0,%d2                  | column
col:    move.w  %d2,%d3
        btst    %d1,%d3
        sne     (%a0)+
        addq.w  #1,%d2
        cmp.w   #40,%d2
        bne.s   col
        addq.w  #1,%d1
        cmp.w   #6,%d1
        bne.s   plane
        | Palette: colour i = (i*7 & 15) << 8 | (i*3 & 15) << 4 | (i*5 & 15).
        lea     COLOR00(%a6),%a0
        moveq   #0,%d1
pal:    move.w  %d1,%d2
        mulu    #7,%d2
        and.w   #15,%d2
        lsl.w   #8,%d2
        move.w  %d1,%d3
        mulu    #3,%d3
        and.w   #15,%d3
        lsl.w   #4,%d3
        or.w    %d3,%d2
        move.w  %d1,%d3
        mulu    #5,%d3
        and.w   #15,%d3
        or.w    %d3,%d2
        move.w  %d2,(%a0)+
        addq.w  #1,%d1
        cmp.w   #32,%d1
        bne.s   pal
        move.w  #0x2C81,DIWSTRT(%a6)
        move.w  #0x2CC1,DIWSTOP(%a6)
        move.w  #0x0038,DDFSTRT(%a6)
        move.w  #0x00D0,DDFSTOP(%a6)
        move.w  #-40,BPL1MOD(%a6)       | every line shows the same row
        move.w  #-40,BPL2MOD(%a6)
        move.w  #0,BPLCON1(%a6)
        move.w  #0,BPLCON2(%a6)
        lea     coplist(%pc),%a0
        move.w  #(coplist_end-coplist)/2,%d0
        bsr     start_copper
        move.w  #0x8380,DMACON(%a6)     | DMA, bitplanes, copper
        bra     idle

        .macro  POINTERS
        .word   BPL1PT+0,0x0001, BPL1PT+2,0x0000
        .word   BPL1PT+4,0x0001, BPL1PT+6,0x0028
        .word   BPL1PT+8,0x0001, BPL1PT+10,0x0050
        .word   BPL1PT+12,0x0001, BPL1PT+14,0x0078
        .word   BPL1PT+16,0x0001, BPL1PT+18,0x00A0
        .word   BPL1PT+20,0x0001, BPL1PT+22,0x00C8
        .endm
coplist:
        .word   0x2B07,0xFFFE, BPLCON0,0x5200   | five planes
        POINTERS
        .word   0x4B07,0xFFFE, BPLCON0,0x5600   | dual playfield, five planes
        POINTERS
        .word   0x6B07,0xFFFE, BPLCON0,0x6200   | six planes: extra half-brite
        POINTERS
        .word   0x8B07,0xFFFE, BPLCON0,0x6A00   | six planes: hold-and-modify
        POINTERS
        .word   0xAB07,0xFFFE, BPLCON0,0x0200   | no planes
        .word   0xFFFF,0xFFFE
coplist_end:
