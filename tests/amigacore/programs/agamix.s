| One AGA screen of eight lores planes fetched 64 bits at a time (FMODE 3), in two parts that the
| copper switches between on the line that separates them (no planes there: BPLCON0, the plane
| pointers and the moduli change). All 256 colour registers hold a gradient of 24-bit colours
| that the copper loads a bank of 32 at a time, high nibbles first and then the low ones with
| LOCT; from one register to the next every gun's low nibble changes (register i: red 19i, green
| 255 - i, blue i). COLOR00 is a gradient of its own, one 24-bit step a line written by the copper
| at the start of each line: it shows in the 64 columns at the right (colour 0) and on the
| separating line. The border is blanked (BPLCON3's BRDRBLNK with ECSENA).
| The upper part (128 lines, planes one after the other, moduli 0): pixel x of line y shows
| register (x + y) & 255 in its first 256 columns.
| The lower part (127 lines, HAM8, the planes interleaved line by line: moduli 280): every
| sixteenth pixel takes base register ((x / 16) * 4 + y) & 63, and the others modify blue, red and
| green in turn (k = x mod 3) with ((x / 2) + y * (k + 1)) & 63, keeping the two low bits of the
| colour before.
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

        lea     UPPER,%a0               | the line in plane 1
        move.l  #UPLANE,%a2             | from one plane to the next
        moveq   #0,%d2                  | y
uline:  moveq   #0,%d3                  | x
upixel: move.w  %d3,%d4
        add.w   %d2,%d4
        and.w   #255,%d4
        bsr     plot
        addq.w  #1,%d3
        cmp.w   #256,%d3
        bne.s   upixel
        lea     40(%a0),%a0
        addq.w  #1,%d2
        cmp.w   #128,%d2
        bne.s   uline

        lea     LOWER,%a0
        move.l  #40,%a2
        moveq   #0,%d2                  | y
lline:  moveq   #0,%d3                  | x
        moveq   #0,%d6                  | k
lpixel: move.w  %d3,%d4
        and.w   #15,%d4
        bne.s   1f
        move.w  %d3,%d4                 | a base register
        lsr.w   #2,%d4
        add.w   %d2,%d4
        and.w   #63,%d4
        lsl.w   #2,%d4
        bra.s   2f
1:      move.w  %d6,%d5                 | a change of gun k
        addq.w  #1,%d5
        move.w  %d2,%d4
        mulu    %d5,%d4
        move.w  %d3,%d7
        lsr.w   #1,%d7
        add.w   %d7,%d4
        and.w   #63,%d4
        lsl.w   #2,%d4
        or.w    %d5,%d4
2:      bsr     plot
        addq.w  #1,%d6
        cmp.w   #3,%d6
        bne.s   3f
        moveq   #0,%d6
3:      addq.w  #1,%d3
        cmp.w   #256,%d3
        bne.s   lpixel
        lea     LOWLINE(%a0),%a0
        addq.w  #1,%d2
        cmp.w   #LOWLINES,%d2
        bne.s   lline

        | The copper list: the 256 registers, the upper part's planes, then a line at a time.
        lea     COPPER,%a1
        bsr     palette_moves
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
        | COLOR00: red 255 - n, green $30 + n / 2, blue n.
1:      moveq   #0,%d6
        move.b  #255,%d6
        sub.b   %d4,%d6
        lsl.l   #8,%d6
        move.w  %d4,%d7
        lsr.w   #1,%d7
        add.w   #0x30,%d7
        move.b  %d7,%d6
        lsl.l   #8,%d6
        move.b  %d4,%d6
        bsr     colour00_moves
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
        move.w  #0x8380,DMACON(%a6)     | DMA, bitplanes, copper

        move.w  #372,SERPER(%a6)        | 9600 baud
        lea     end_text(%pc),%a0
1:      move.b  (%a0)+,%d1
        beq     idle
        bsr     print_char
        bra.s   1b
end_text:
        .asciz  "END\n"
        .even

| Sets pixel x (d3) of the line at a0 (plane 1) to colour d4 in the planes a2 bytes apart, whose
| bits are clear (d1, d5 and a1 are used).
plot:   move.w  %d3,%d5
        lsr.w   #3,%d5
        lea     (%a0,%d5.w),%a1
        move.w  %d3,%d5
        not.w   %d5
        and.w   #7,%d5
        moveq   #0,%d1                  | plane
1:      btst    %d1,%d4
        beq.s   2f
        bset    %d5,(%a1)
2:      add.l   %a2,%a1
        addq.w  #1,%d1
        cmp.w   #8,%d1
        bne.s   1b
        rts

| Register d5's colour in d6 ($RRGGBB): red 19i (mod 256), green 255 - i, blue i.
rgb:    moveq   #0,%d6
        move.w  %d5,%d7
        mulu    #19,%d7
        move.b  %d7,%d6
        lsl.l   #8,%d6
        move.b  #255,%d6
        sub.b   %d5,%d6
        lsl.l   #8,%d6
        move.b  %d5,%d6
        rts

        .include "lisamoves.i"
