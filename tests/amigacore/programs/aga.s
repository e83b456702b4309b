| AGA display: eight lores planes showing a grid of all 256 colour registers (16 cells across of
| 16 pixels, then the next 16 registers, 8 lines a row), loaded by the copper with 24-bit colours a
| bank of 32 at a time through BPLCON3's bank bits, high nibbles first and then the low ones with
| LOCT (register i: red 23i, green 71i + 40, blue 7i xor $5A). Below the grid: HAM8 (planes 1 and 2
| choose which gun the six bits of planes 3-8 modify), six planes of extra half-brite, and the grid again
| with BPLCON4's BPLAM xor. Beside the grid COLOR00 is a copper gradient of one 24-bit step a line;
| the border is blanked (BPLCON3's BRDRBLNK with ECSENA), so it stays black. FMODE 0.
| Over the grid, sprites 0 and 1 (16 x 32, in front of the planes) take their colours from the
| banks BPLCON4 gives them: even sprites registers 32-47 (ESPRM 2), odd ones 48-63 (OSPRM 3).
| Assembled with WIDE defined, the sprites are 64 pixels wide (FMODE's SPR32 and SPAGEM): their
| control words and lines are fetched four words at a time; and the six planes show 64 colours
| (BPLCON2's KILLEHB), the last part two playfields of four planes, the second in front with its
| colours four registers on (BPLCON3's PF2OF 2).
| Then, on the serial port: LISAID ("I"), register 37's colour read back with BPLCON2's RDRAM, its
| high nibbles ("H") and with LOCT its low ones ("L"), and "END".
        .include "hw.i"
        .include "lisa.i"
        | Each plane holds the display's 256 lines one after the other, so that the copper only
        | switches modes: 128 lines of the grid, 64 of HAM8, then the grid's first 64 lines again.
        .equ    GRID,     PLANES
        .equ    PLANE,    40*256
        .equ    HAM,      PLANES+40*128
        .equ    COPY,     PLANES+40*192
        .equ    COPPER,   0x30000

main:
        | The grid: byte c of grid line y shows register (y / 8) * 16 + c / 2 in all its pixels
        | (the HAM8 lines are cleared here and drawn below).
        lea     GRID,%a0
        moveq   #0,%d1                  | plane
gplane: moveq   #0,%d2                  | line
gline:  moveq   #0,%d3                  | byte
gbyte:  move.w  %d2,%d4
        cmp.w   #128,%d4
        bcs.s   1f
        sub.w   #192,%d4
        bcc.s   1f
        clr.b   (%a0)+                  | a HAM8 line
        bra.s   2f
1:      lsr.w   #3,%d4
        lsl.w   #4,%d4
        move.w  %d3,%d5
        lsr.w   #1,%d5
        add.w   %d5,%d4
        btst    %d1,%d4
        sne     (%a0)+
2:      addq.w  #1,%d3
        cmp.w   #40,%d3
        bne.s   gbyte
        addq.w  #1,%d2
        cmp.w   #256,%d2
        bne.s   gline
        addq.w  #1,%d1
        cmp.w   #8,%d1
        bne.s   gplane

        | HAM8: pixel 0 of line y takes register y & 63; pixel x > 0 modifies blue, red and green
        | in turn (k = (x - 1) mod 3) with ((x - 1) / 3 + y * (k + 1)) & 63.
        lea     HAM,%a0
        move.l  #PLANE,%a2
        move.l  #40,%a3
        lea     ham_pixel(%pc),%a4
        moveq   #64,%d0
        move.w  #320,%d1
        bsr     draw

        | The sprites: 0 and 1 side by side, the others empty.
        lea     sprite_data(%pc),%a0
        lea     SPRITES,%a1
        move.w  #(sprite_end-sprite_data)/2,%d0
        bsr     copy_words

        | The copper list: the 256 registers, then the display's four parts.
        lea     COPPER,%a1
        bsr     palette_moves

        COP     BPLCON3,0x0C20
        move.w  #SPRITES+sprite1-sprite_data,%d0
        move.w  #SPRITES+sprite_none-sprite_data,%d1
        bsr     sprite_moves
        CWAIT   0x2B07
        COP     BPLCON0,0x0211          | eight planes, ECSENA
        COP     BPLCON2,0x0024          | sprites in front of both playfields
        COP     BPLCON4,0x0023          | sprite banks 2 (even) and 3 (odd)
        move.l  #GRID,%d0
        move.l  #PLANE,%d3
        moveq   #8,%d1
        bsr     plane_moves
        | COLOR00 a line at a time, beside the grid: red 2n, green $40, blue 255 - 2n.
        move.w  #0x2C07,%d1
        moveq   #0,%d4                  | n
cgrad:  move.w  %d1,(%a1)+
        move.w  #0xFFFE,(%a1)+
        move.w  %d4,%d6
        add.w   %d6,%d6                 | red
        swap    %d6
        clr.w   %d6
        move.w  #0x40FF,%d5
        move.w  %d4,%d7
        add.w   %d7,%d7
        sub.b   %d7,%d5                 | green $40, blue 255 - 2n
        or.w    %d5,%d6
        bsr     colour00_moves
        add.w   #0x0100,%d1
        addq.w  #1,%d4
        cmp.w   #128,%d4
        bne.s   cgrad
        COP     BPLCON3,0x0C20
        | HAM8 from line $AC, six planes of extra half-brite from line $EC (the grid's first lines
        | again), and eight planes with BPLAM $5A from line $100, where planes 7 and 8, which the
        | half-brite lines did not fetch, go on from the 20 lines that the others fetched.
        CWAIT   0xAC07
        COP     BPLCON0,0x0A11
        COP     BPLCON4,0x0011
        CWAIT   0xEC07
        COP     BPLCON0,0x6201
        .ifdef  WIDE
        COP     BPLCON2,0x0224          | KILLEHB
        .endif
        CWAIT   0xFFDF
        CWAIT   0x0007
        .ifdef  WIDE
        COP     BPLCON0,0x0611          | two playfields
        COP     BPLCON2,0x0064          | the second in front
        COP     BPLCON3,0x0820          | its colours from register 4
        .else
        COP     BPLCON0,0x0211
        .endif
        COP     BPLCON4,0x5A11
        move.l  #COPY+6*PLANE+20*40,%d0
        move.l  #PLANE,%d3
        moveq   #2,%d1
        move.w  #BPL1PT+24,%d2
        bsr     plane_moves_from
        CWAIT   0x2C07
        COP     BPLCON4,0x0011
        COP     BPLCON3,0x0C20
        move.l  #0xFFFFFFFE,(%a1)+

        move.w  #0x2C81,DIWSTRT(%a6)
        move.w  #0x2CC1,DIWSTOP(%a6)
        move.w  #0x0038,DDFSTRT(%a6)
        move.w  #0x00D0,DDFSTOP(%a6)
        move.w  #0,BPL1MOD(%a6)
        move.w  #0,BPL2MOD(%a6)
        move.w  #0,BPLCON1(%a6)
        .ifdef  WIDE
        move.w  #0x000C,FMODE(%a6)      | 64-pixel sprites, 16-bit plane fetch
        .else
        move.w  #0,FMODE(%a6)
        .endif
        move.w  #0x0200,BPLCON0(%a6)
        move.l  #COPPER,COP1LC(%a6)
        move.w  %d0,COPJMP1(%a6)
        move.w  #0x83A0,DMACON(%a6)     | DMA, bitplanes, copper, sprites

        move.w  #372,SERPER(%a6)        | 9600 baud
        moveq   #'I',%d1
        move.w  LISAID(%a6),%d0
        bsr     print_line
        | Below the display, where the copper writes nothing: line $130.
1:      btst    #0,VPOSR+1(%a6)
        beq.s   1b
2:      cmp.b   #0x30,VHPOSR(%a6)
        bcs.s   2b
        move.w  #0x0100,BPLCON2(%a6)    | RDRAM
        move.w  #0x2C20,BPLCON3(%a6)    | bank 1
        move.w  COLOR00+10(%a6),%d4
        move.w  #0x2E20,BPLCON3(%a6)    | bank 1, LOCT
        move.w  COLOR00+10(%a6),%d5
        move.w  #0x0C20,BPLCON3(%a6)
        move.w  #0x0000,BPLCON2(%a6)
        moveq   #'H',%d1
        move.w  %d4,%d0
        bsr     print_line
        moveq   #'L',%d1
        move.w  %d5,%d0
        bsr     print_line
        bsr     print_end
        bra     idle

        .ifdef  WIDE
        | A control word and three more; a line's four data words, then its four datb words.
        .macro  SPRITE_CONTROL pos, ctl
        .word   \pos, 0, 0, 0, \ctl, 0, 0, 0
        .endm
        .macro  SPRITE_LINES data, datb, count
        .rept   \count
        .word   \data, 0xF0F0, 0xCCCC, 0xAAAA, \datb, 0xFF00, 0x3C3C, 0x5555
        .endr
        .endm
        .else
        .macro  SPRITE_CONTROL pos, ctl
        .word   \pos, \ctl
        .endm
        .macro  SPRITE_LINES data, datb, count
        .rept   \count
        .word   \data, \datb
        .endr
        .endm
        .endif
sprite_data:                            | lines $40-$5F at horizontal position $A0
        SPRITE_CONTROL 0x4050, 0x6000
        SPRITE_LINES 0xFF00, 0x0FF0, 16
        SPRITE_LINES 0xF0F0, 0xCCCC, 16
        SPRITE_CONTROL 0, 0
sprite1:                                | the same lines at $F0
        SPRITE_CONTROL 0x4078, 0x6000
        SPRITE_LINES 0x0FF0, 0xFF00, 16
        SPRITE_LINES 0xAAAA, 0x6666, 16
        SPRITE_CONTROL 0, 0
sprite_none:
        SPRITE_CONTROL 0, 0
sprite_end:

| The HAM8 lines' pixel d3 of line d2 in d4 (d6 is k, d7 (x - 1) / 3).
ham_pixel:
        tst.w   %d3
        bne.s   1f
        moveq   #0,%d6
        moveq   #0,%d7
        move.w  %d2,%d4
        and.w   #63,%d4
        lsl.w   #2,%d4
        rts
1:      move.w  %d6,%d5
        addq.w  #1,%d5
        move.w  %d2,%d4
        mulu    %d5,%d4
        add.w   %d7,%d4
        and.w   #63,%d4
        lsl.w   #2,%d4
        or.w    %d5,%d4
        addq.w  #1,%d6
        cmp.w   #3,%d6
        bne.s   2f
        moveq   #0,%d6
        addq.w  #1,%d7
2:      rts

| Register d5's colour in d6 ($RRGGBB): red 23i, green 71i + 40, blue 7i xor $5A (each mod 256).
rgb:    moveq   #0,%d6
        move.w  %d5,%d7
        mulu    #23,%d7
        move.b  %d7,%d6
        lsl.l   #8,%d6
        move.w  %d5,%d7
        mulu    #71,%d7
        add.w   #40,%d7
        move.b  %d7,%d6
        lsl.l   #8,%d6
        move.w  %d5,%d7
        mulu    #7,%d7
        eor.b   #0x5A,%d7
        move.b  %d7,%d6
        rts

        .include "serial.i"
        .include "lisamoves.i"
