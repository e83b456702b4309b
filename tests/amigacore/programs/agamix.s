| One AGA screen of eight lores planes fetched 64 bits at a time (FMODE 3), in two parts that the
| copper switches between on the line that separates them (no planes there: BPLCON0, the plane
| pointers and the moduli change). All 256 colour registers hold a gradient of 24-bit colours
| that the copper loads a bank of 32 at a time, high nibbles first and then the low ones with
| LOCT; from one register to the next every gun's low nibble changes (register i: red 19i, green
| 255 - i, blue i). COLOR00 is a gradient of its own, written by the copper at the start of each
| line n of the display: register n's colour inverted. It shows in the 64 columns at the right
| (colour 0); the separating line fetches no planes, so it is border, which is blanked (BPLCON3's
| BRDRBLNK with ECSENA) and black.
| The upper part (128 lines, planes one after the other, moduli 0): pixel x of line y shows
| register (x + y) & 255 in its first 256 columns.
| The lower part (127 lines, HAM8, the planes interleaved line by line: moduli 280): every
| sixteenth pixel takes base register ((x / 16) * 4 + y) & 63, and the others modify blue, red and
| green in turn (k = x mod 3) with ((x / 2) + y * (k + 1)) & 63, keeping the two low bits of the
| colour before.
| With MIDLINE the copper also writes BPLCON4 in mid-line on lines 64-95: at the start of line n
| BPLAM is (n * 37) & 255, after WAIT $91 it is n ^ $E3, with the sprites' banks ESPRM n & 15 and
| OSPRM 15 - (n & 15); from line 96 on it is $0011 again. Sprites 0 and 1 (16 pixels, in front of
| the planes) cover those lines across the column where the second value comes. On lines 80-95, after WAIT $B1, BPLCON3's bank 7
| with and without LOCT reaches register 255 (bank 7's COLOR31): red 19n + 255, green n, blue
| 127 - n, from there on until the next frame loads the palette again.
| Then "END" on the serial port.
        .include "hw.i"
        .include "lisa.i"
        .equ    UPPER,    PLANES
        .equ    UPLANE,   40*128        | a plane of the upper part
        .equ    LOWER,    PLANES+8*UPLANE
        .equ    LOWLINE,  8*40          | a line of the lower part's eight planes
        .equ    LOWLINES, 127
        .equ    COPPER,   0x30000

main:
        | Both parts' planes cleared, then the pixels that are not 0 drawn.
        lea     UPPER,%a0
        move.w  #(8*UPLANE+LOWLINES*LOWLINE)/4-1,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b

        lea     UPPER,%a0
        move.l  #UPLANE,%a2
        move.l  #40,%a3
        lea     upper_pixel(%pc),%a4
        move.w  #128,%d0
        move.w  #256,%d1
        bsr     draw
        lea     LOWER,%a0
        move.l  #40,%a2
        move.l  #LOWLINE,%a3
        lea     lower_pixel(%pc),%a4
        moveq   #LOWLINES,%d0
        bsr     draw

        | The copper list: the 256 registers, the upper part's planes, then a line at a time.
        lea     COPPER,%a1
        bsr     palette_moves
.ifdef MIDLINE
        lea     sprite_data(%pc),%a0
        move.l  %a1,-(%sp)
        lea     SPRITES,%a1
        move.w  #(sprite_end-sprite_data)/2,%d0
        bsr     copy_words
        move.l  (%sp)+,%a1
        COP     BPLCON2,0x0024          | sprites in front of the planes
        move.w  #SPRITES+sprite1-sprite_data,%d0
        move.w  #SPRITES+sprite_none-sprite_data,%d1
        bsr     sprite_moves
.endif
        COP     BPLCON3,0x0C20
        COP     FMODE,3
        COP     BPLCON0,0x0211          | eight planes, ECSENA
        COP     BPL1MOD,0
        COP     BPL2MOD,0
        move.l  #UPPER,%d0
        move.l  #UPLANE,%d3
        moveq   #8,%d1
        bsr     plane_moves
        moveq   #0,%d4                  | n, the display's line
        move.w  #0x2C07,%d1             | its WAIT
cline:  cmp.w   #0x0007,%d1
        bne.s   1f
        CWAIT   0xFFDF                  | line $100
1:      move.w  %d1,(%a1)+
        move.w  #0xFFFE,(%a1)+
        cmp.w   #128,%d4
        bne.s   1f
        COP     BPLCON0,0x0201          | the separating line: no planes
1:      cmp.w   #129,%d4
        bne.s   1f
        COP     BPLCON0,0x0A11          | eight planes of HAM8
        | COLOR00: register n's colour inverted (red 255 - 19n, green n, blue 255 - n).
1:      move.w  %d4,%d5
        bsr     rgb
        not.l   %d6
        bsr     colour00_moves
.ifdef MIDLINE
        bsr     midline_moves
.endif
        cmp.w   #128,%d4
        bne.s   1f
        | The lower part's planes, set while the separating line fetches none.
        COP     FMODE,3
        COP     BPL1MOD,LOWLINE-40
        COP     BPL2MOD,LOWLINE-40
        move.l  #LOWER,%d0
        move.l  #40,%d3
        moveq   #8,%d1
        bsr     plane_moves
        move.w  #0xAC07,%d1             | plane_moves used it: the separating line's WAIT
1:      add.w   #0x0100,%d1
        addq.w  #1,%d4
        cmp.w   #256,%d4
        bne     cline
        COP     BPLCON3,0x0C20
        move.l  #0xFFFFFFFE,(%a1)+

        move.w  #0x2C81,DIWSTRT(%a6)
        move.w  #0x2CC1,DIWSTOP(%a6)
        move.w  #0x0038,DDFSTRT(%a6)
        move.w  #0x00B8,DDFSTOP(%a6)    | five 64-bit units: 320 pixels
        move.w  #0,BPLCON1(%a6)
        move.w  #0,BPLCON2(%a6)
        move.w  #0x0200,BPLCON0(%a6)
        move.l  #COPPER,COP1LC(%a6)
        move.w  %d0,COPJMP1(%a6)
.ifdef MIDLINE
        move.w  #0x83A0,DMACON(%a6)     | DMA, bitplanes, copper, sprites
.else
        move.w  #0x8380,DMACON(%a6)     | DMA, bitplanes, copper
.endif

        move.w  #372,SERPER(%a6)        | 9600 baud
        bsr     print_end
        bra     idle

| The upper part's pixel d3 of line d2 in d4.
upper_pixel:
        move.w  %d3,%d4
        add.w   %d2,%d4
        and.w   #255,%d4
        rts

| The lower part's pixel d3 of line d2 in d4 (d5 and d7 are used).
lower_pixel:
        move.w  %d3,%d4
        and.w   #15,%d4
        bne.s   1f
        move.w  %d3,%d4                 | a base register
        lsr.w   #2,%d4
        add.w   %d2,%d4
        and.w   #63,%d4
        lsl.w   #2,%d4
        rts
1:      moveq   #0,%d5                  | a change of gun k = x mod 3
        move.w  %d3,%d5
        divu    #3,%d5
        swap    %d5
        addq.w  #1,%d5
        move.w  %d2,%d4
        mulu    %d5,%d4
        move.w  %d3,%d7
        lsr.w   #1,%d7
        add.w   %d7,%d4
        and.w   #63,%d4
        lsl.w   #2,%d4
        or.w    %d5,%d4
        rts

| Register d5's colour in d6 ($RRGGBB): red 19i (mod 256), green 255 - i, blue i.
rgb:    move.w  %d5,%d6
        mulu    #19,%d6                 | red, in the low byte
        lsl.w   #8,%d6
        move.b  %d5,%d6
        not.b   %d6                     | green
        lsl.l   #8,%d6
        move.b  %d5,%d6                 | blue
        and.l   #0xFFFFFF,%d6
        rts

.ifdef MIDLINE
| Line d4's mid-line MOVEs (d1 is its WAIT; d5-d7 are used).
midline_moves:
        cmp.w   #96,%d4
        bne.s   1f
        COP     BPLCON4,0x0011          | as before from line 96 on
1:      cmp.w   #64,%d4
        blo     9f
        cmp.w   #96,%d4
        bhs     9f
        move.w  %d4,%d5                 | BPLAM at the line's start
        mulu    #37,%d5
        lsl.w   #8,%d5
        move.b  #0x11,%d5
        move.w  #BPLCON4,(%a1)+
        move.w  %d5,(%a1)+
        move.w  %d1,%d5                 | WAIT $91 of this line
        move.b  #0x91,%d5
        move.w  %d5,(%a1)+
        move.w  #0xFFFE,(%a1)+
        move.w  %d4,%d5
        eor.w   #0xE3,%d5
        lsl.w   #8,%d5
        move.w  %d4,%d6
        and.w   #15,%d6
        lsl.w   #4,%d6                  | ESPRM
        or.w    %d6,%d5
        lsr.w   #4,%d6
        eor.w   #15,%d6                 | OSPRM
        or.w    %d6,%d5
        move.w  #BPLCON4,(%a1)+
        move.w  %d5,(%a1)+
        cmp.w   #80,%d4
        blo     9f
        move.w  %d1,%d5                 | WAIT $B1 of this line
        move.b  #0xB1,%d5
        move.w  %d5,(%a1)+
        move.w  #0xFFFE,(%a1)+
        move.w  %d4,%d6                 | register 255's new colour
        mulu    #19,%d6
        add.w   #255,%d6
        lsl.w   #8,%d6
        move.b  %d4,%d6
        lsl.l   #8,%d6
        moveq   #127,%d5
        sub.w   %d4,%d5
        move.b  %d5,%d6
        and.l   #0xFFFFFF,%d6
        move.l  %d6,-(%sp)
        COP     BPLCON3,0xEC20          | bank 7, the high nibbles
        lsr.l   #4,%d6
        and.l   #0x0F0F0F,%d6
        bsr     pack
        move.w  #COLOR00+62,(%a1)+
        move.w  %d6,(%a1)+
        COP     BPLCON3,0xEE20          | bank 7, LOCT: the low nibbles
        move.l  (%sp)+,%d6
        and.l   #0x0F0F0F,%d6
        bsr     pack
        move.w  #COLOR00+62,(%a1)+
        move.w  %d6,(%a1)+
        COP     BPLCON3,0x0C20
9:      rts

sprite_data:                            | lines $6C-$8B from horizontal position $88
        .word   0x6C88, 0x8C00
        .rept   32
        .word   0xFFFF, 0x0FF0
        .endr
        .word   0, 0
sprite1:                                | the same lines from $8E
        .word   0x6C8E, 0x8C00
        .rept   32
        .word   0xF0F0, 0xFF00
        .endr
        .word   0, 0
sprite_none:
        .word   0, 0
sprite_end:
.endif

        .include "serial.i"
        .include "lisamoves.i"
