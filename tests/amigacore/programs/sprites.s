| Sprites: sprite 0 and sprite 2 (16 x 16, overlapping) over a one-plane playfield block, sprites 4
| and 5 attached below it, with
| playfield priority code 1 (sprites 0-1 in front, the rest behind). CLXDAT, read each frame after the
| sprites, is gathered at RESULTS.
        .include "hw.i"
main:
        | Playfield: one plane, 40 bytes a row, rows $40-$6F filled from x = 64 to 191.
        lea     PLANES,%a0
        move.w  #256*40/4-1,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b
        lea     PLANES+(0x40-0x2C)*40+8,%a0
        moveq   #0x30-1,%d0
2:      move.l  #0xFFFFFFFF,(%a0)
        move.l  #0xFFFFFFFF,4(%a0)
        move.l  #0xFFFFFFFF,8(%a0)
        move.l  #0xFFFFFFFF,12(%a0)
        lea     40(%a0),%a0
        dbra    %d0,2b
        | Sprite lists.
        lea     sprite0(%pc),%a0
        lea     SPRITES,%a1
        move.w  #(sprite_end-sprite0)/2,%d0
        bsr     copy_words
        move.w  #0x0000,COLOR00(%a6)
        move.w  #0x0888,COLOR00+2(%a6)  | playfield grey
        move.w  #0x0F00,COLOR00+34(%a6) | sprite 0 colour 1: red
        move.w  #0x00F0,COLOR00+46(%a6) | sprite 2 colour 3: green
        move.w  #0x000F,COLOR00+50(%a6) | colour 25: blue, for the attached pair
        move.w  #0x2C81,DIWSTRT(%a6)
        move.w  #0x2CC1,DIWSTOP(%a6)
        move.w  #0x0038,DDFSTRT(%a6)
        move.w  #0x00D0,DDFSTOP(%a6)
        move.w  #0,BPL1MOD(%a6)
        move.w  #0x1200,BPLCON0(%a6)
        move.w  #0x0009,BPLCON2(%a6)    | PF1P = PF2P = 1
        move.w  #0x0041,CLXCON(%a6)     | plane 1 takes part, matching when set
        lea     coplist(%pc),%a0
        move.w  #(coplist_end-coplist)/2,%d0
        bsr     start_copper
        move.w  #0x83A0,DMACON(%a6)     | DMA, bitplanes, copper, sprites
        | Each frame: wait for line $80 and gather the collisions.
frame:  move.w  VPOSR(%a6),%d0
        move.w  VHPOSR(%a6),%d1
        lsr.w   #8,%d1
        cmp.w   #0x80,%d1
        bne.s   frame
        move.w  CLXDAT(%a6),%d0
        or.w    %d0,RESULTS
        addq.w  #1,RESULTS+2
3:      move.w  VHPOSR(%a6),%d1
        lsr.w   #8,%d1
        cmp.w   #0x80,%d1
        beq.s   3b
        bra.s   frame

coplist:
        .word   BPL1PT+0,0x0001, BPL1PT+2,0x0000
        .word   SPR0PT+0,0x0000, SPR0PT+2,SPRITES
        .word   SPR0PT+4,0x0000, SPR0PT+6,SPRITES+sprite_none-sprite0
        .word   SPR0PT+8,0x0000, SPR0PT+10,SPRITES+sprite2-sprite0
        .word   SPR0PT+12,0x0000, SPR0PT+14,SPRITES+sprite_none-sprite0
        .word   SPR0PT+16,0x0000, SPR0PT+18,SPRITES+sprite4-sprite0
        .word   SPR0PT+20,0x0000, SPR0PT+22,SPRITES+sprite5-sprite0
        .word   SPR0PT+24,0x0000, SPR0PT+26,SPRITES+sprite_none-sprite0
        .word   SPR0PT+28,0x0000, SPR0PT+30,SPRITES+sprite_none-sprite0
        .word   0xFFFF,0xFFFE
coplist_end:

sprite0:                                | lines $50-$5F at horizontal position $D0: colour 1
        .word   0x5068,0x6000
        .rept   16
        .word   0xFFFF,0x0000
        .endr
        .word   0,0
sprite2:                                | lines $58-$67 at $D8: colour 3
        .word   0x586C,0x6800
        .rept   16
        .word   0xFFFF,0xFFFF
        .endr
        .word   0,0
sprite4:                                | lines $70-$77 at $100, attached to sprite 5
        .word   0x7080,0x7801
        .rept   8
        .word   0xFFFF,0x0000
        .endr
        .word   0,0
sprite5:                                | the odd half: together they show colour 16 + 9
        .word   0x7080,0x7881
        .rept   8
        .word   0x0000,0xFFFF
        .endr
sprite_none:
        .word   0,0
sprite_end:
