| Lisa's border, sprite resolution, scroll and super-hires bits, each in a band of its own (the
| window is the standard one, the border blanked by BPLCON3's BRDRBLNK but where a band says):
| - lines $2C-$6B, super-hires (BPLCON0's SHRES), two planes on black: runs of four pixels of each
|   colour, pixels alternating in pairs (3, 2, 1, 0), words of no pattern, and those words
|   scrolled by BPLCON1's quarter-pixel bits (1, 2 and 3 super-hires pixels, then one lores
|   pixel); sprite 3 over them at the resolution BPLCON3's SPRES 0 gives it there.
| - lines $70-$BD, lores, two planes of the same words (the first of each plane clear), thirteen
|   groups of six lines with the scroll values of BPLCON1's bits in turn: the original four bits
|   of each playfield, the quarter- and half-pixel bits of each, the high bits (16 and 32 pixels),
|   all of them.
| - lines $C0-$F3, one plane of 0 on black, the border not blanked: sprite 2 in the window with
|   SPRES 0-3 four lines each, positioned to a lores pixel, then with SPRxCTL's 70 ns bit, then
|   its 35 ns bit; sprite 4 across the window's left edge, shown in the border with BPLCON3's
|   BRDSPRT every other group of four lines (with BRDNTRAN in one, BRDRBLNK in another), then
|   on lines without planes, without BRDSPRT and with it.
| - lines $F4-$FB, eight planes, plane 8 set and planes 1-7 clear, under sprite 0.
| Then, on the serial port, CLXDAT's sprite 0 bits (odd planes: 1, even: 5) for a frame of each
| CLXCON and CLXCON2 pair of the table (CLXCON2's planes 7 and 8; a write of CLXCON clears it),
| one line a case ("A" on), and "END".
| Assembled with WIDE defined, the planes are fetched 64 bits at a time (FMODE 3), so that the
| scroll's high bits count; the lines without planes, the eight planes and the collisions are
| left out (fs-uae's A1200 shows a change of the planes a line late with this fetch).
        .include "hw.i"
        .equ    BPLCON3,  0x106
        .equ    BPLCON4,  0x10C
        .equ    CLXCON2,  0x10E
        .equ    FMODE,    0x1FC
        .equ    BPL7PT,   0x0F8
        .equ    BPL8PT,   0x0FC
        | One line of each plane's data, read again on every line (moduli of minus a line).
        .equ    RUNS1,    PLANES            | super-hires runs: $F0F0 and $FF00, 80 words each
        .equ    RUNS2,    PLANES+0x100
        .equ    PAIRS1,   PLANES+0x200      | alternating pairs: $AAAA and $CCCC
        .equ    PAIRS2,   PLANES+0x300
        .equ    WORDS1,   PLANES+0x400      | words of no pattern (the lores lines take the first 20)
        .equ    WORDS2,   PLANES+0x500
        .equ    ZERO,     PLANES+0x600      | 40 bytes of 0
        .equ    ONES,     PLANES+0x640      | 40 bytes of $FF
        | A lores line's bytes: 40, or the 48 that the 64-bit fetch brings from DDFSTRT $38.
        .ifdef  WIDE
        .equ    LORES,    48
        .else
        .equ    LORES,    40
        .endif

        .macro  CMOVE reg, value
        .word   \reg, \value
        .endm
        .macro  CWAIT position
        .word   \position, 0xFFFE
        .endm
        .macro  CPOINT reg, address
        .word   \reg, (\address) >> 16, \reg + 2, (\address) & 0xFFFF
        .endm

main:
        | The super-hires lines' runs and pairs: 80 words of each pattern.
        lea     RUNS1,%a0
        lea     patterns(%pc),%a1
        moveq   #3,%d2
4:      move.w  (%a1)+,%d0
        moveq   #79,%d1
5:      move.w  %d0,(%a0)+
        dbra    %d1,5b
        lea     0x100-160(%a0),%a0
        dbra    %d2,4b
        lea     ONES,%a0
        moveq   #-1,%d0
        moveq   #19,%d1
1:      move.w  %d0,(%a0)+
        dbra    %d1,1b
        | The words of no pattern: x = x * $6255 + $3619, in turn for the two planes.
        lea     WORDS1,%a0
        move.w  #0x1234,%d0
        moveq   #79,%d1
2:      mulu    #0x6255,%d0
        add.w   #0x3619,%d0
        move.w  %d0,(%a0)
        mulu    #0x6255,%d0
        add.w   #0x3619,%d0
        move.w  %d0,WORDS2-WORDS1(%a0)
        addq.l  #2,%a0
        dbra    %d1,2b
        clr.w   WORDS1                  | the first words clear, for the window's left edge
        clr.w   WORDS2

        lea     sprite_data(%pc),%a0
        lea     SPRITES,%a1
        move.w  #(sprite_end-sprite_data)/2,%d0
        bsr     copy_words
        lea     copper_list(%pc),%a0
        move.w  #(copper_end-copper_list)/2,%d0
        bsr     start_copper

        | Colours: the planes' four, the sprites' three of each pair, and register 128 (plane 8).
        lea     colours(%pc),%a0
        lea     COLOR00(%a6),%a1
        moveq   #31,%d0
3:      move.w  (%a0)+,(%a1)+
        dbra    %d0,3b
        move.w  #0x8000,BPLCON3(%a6)    | bank 4
        move.w  #0x0888,COLOR00(%a6)
        move.w  #0x0022,BPLCON3(%a6)

        | The standard window and fetch (colours 0 and 1 as the table has them).
        move.w  #0x2CC1,%d0
        moveq   #0,%d1
        move.w  #0x0234,%d2
        move.w  #0x0F00,%d3
        bsr     one_plane_display
        move.w  #0,BPLCON1(%a6)
        move.w  #0x0024,BPLCON2(%a6)    | sprites in front of both playfields
        .ifdef  WIDE
        move.w  #0x0003,FMODE(%a6)      | 64-bit plane fetch
        .else
        move.w  #0,FMODE(%a6)
        .endif
        move.w  #0x0201,BPLCON0(%a6)
        move.w  #0x83A0,DMACON(%a6)     | DMA, bitplanes, copper, sprites

        move.w  #372,SERPER(%a6)        | 9600 baud
        | A frame for each case: CLXDAT is cleared below the display, the registers set, and read
        | there a frame later.
        lea     collisions(%pc),%a2
        moveq   #'A',%d7
        bsr     below_display
        move.w  CLXDAT(%a6),%d0
case:   move.w  (%a2)+,%d0
        cmp.w   #0xFFFF,%d0
        beq.s   done
        move.w  (%a2)+,%d1
        move.w  (%a2)+,%d2
        tst.w   %d2
        bne.s   1f
        move.w  %d0,CLXCON(%a6)
        move.w  %d1,CLXCON2(%a6)
        bra.s   2f
1:      move.w  %d1,CLXCON2(%a6)        | CLXCON2, then CLXCON, which clears it
        move.w  %d0,CLXCON(%a6)
2:      move.w  CLXDAT(%a6),%d0
        bsr     below_display
        move.w  CLXDAT(%a6),%d0
        and.w   #0x0022,%d0
        move.w  %d7,%d1
        bsr     print_line
        addq.w  #1,%d7
        bra.s   case
done:   bsr     print_end
        bra     idle

| Waits for the next frame's line $130, below the display.
below_display:
1:      btst    #0,VPOSR+1(%a6)
        bne.s   1b
2:      btst    #0,VPOSR+1(%a6)
        beq.s   2b
3:      cmp.b   #0x30,VHPOSR(%a6)
        bcs.s   3b
        rts

| RUNS1, RUNS2, PAIRS1 and PAIRS2's words, 256 bytes apart.
patterns:
        .word   0xF0F0, 0xFF00, 0xAAAA, 0xCCCC

| CLXCON, CLXCON2 and whether CLXCON is written last; $FFFF ends the table.
collisions:
        .ifndef WIDE
        .word   0x0000, 0x0000, 0       | no plane takes part: both match everywhere
        .word   0x0000, 0x0041, 0       | plane 7 must be set: the odd planes do not match
        .word   0x0000, 0x0040, 0       | plane 7 must be clear: they do
        .word   0x0000, 0x0082, 0       | plane 8 must be set: the even planes match
        .word   0x0000, 0x0080, 0       | plane 8 must be clear: they do not
        .word   0x0000, 0x00C3, 1       | CLXCON written after CLXCON2 clears it: both match
        .word   0x0041, 0x0000, 0       | plane 1 must be set: the odd planes do not match
        .endif
        .word   0xFFFF

colours:
        .word   0x0234, 0x0F00, 0x00F0, 0x000F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
        .word   0, 0x0FF0, 0x00FF, 0x0F0F, 0, 0x0F80, 0x08F0, 0x008F
        .word   0, 0x0FFF, 0x0888, 0x0F88, 0, 0, 0, 0

copper_list:
        CMOVE   BPLCON3, 0x0020
        CMOVE   BPLCON0, 0x0201
        CMOVE   BPLCON1, 0x0000
        CPOINT  SPR0PT, SPRITES+sprite0-sprite_data
        CPOINT  SPR0PT+4, SPRITES+sprite_none-sprite_data
        CPOINT  SPR0PT+8, SPRITES+sprite2-sprite_data
        CPOINT  SPR0PT+12, SPRITES+sprite3-sprite_data
        CPOINT  SPR0PT+16, SPRITES+sprite4-sprite_data
        CPOINT  SPR0PT+20, SPRITES+sprite_none-sprite_data
        CPOINT  SPR0PT+24, SPRITES+sprite_none-sprite_data
        CPOINT  SPR0PT+28, SPRITES+sprite_none-sprite_data
        | Super-hires: runs, pairs, words, scrolled words.
        CWAIT   0x2B07
        CMOVE   COLOR00, 0x0000         | black beside the super-hires words
        CMOVE   BPLCON0, 0x2241
        CMOVE   BPL1MOD, -160
        CMOVE   BPL2MOD, -160
        CPOINT  BPL1PT, RUNS1
        CPOINT  BPL1PT+4, RUNS2
        CWAIT   0x3B07
        CPOINT  BPL1PT, PAIRS1
        CPOINT  BPL1PT+4, PAIRS2
        CWAIT   0x4B07
        CPOINT  BPL1PT, WORDS1
        CPOINT  BPL1PT+4, WORDS2
        CWAIT   0x5B07
        CMOVE   BPLCON1, 0x0100
        CWAIT   0x5F07
        CMOVE   BPLCON1, 0x0200
        CWAIT   0x6307
        CMOVE   BPLCON1, 0x3300
        CWAIT   0x6707
        CMOVE   BPLCON1, 0x0011
        CWAIT   0x6B07
        CMOVE   COLOR00, 0x0234
        CMOVE   BPLCON0, 0x0201
        CMOVE   BPLCON1, 0x0000
        | Lores scroll values, six lines each.
        CWAIT   0x6F07
        CMOVE   BPLCON0, 0x2201
        CMOVE   BPL1MOD, -LORES
        CMOVE   BPL2MOD, -LORES
        CPOINT  BPL1PT, WORDS1
        CPOINT  BPL1PT+4, WORDS2
        CWAIT   0x7507
        CMOVE   BPLCON1, 0x0011
        CWAIT   0x7B07
        CMOVE   BPLCON1, 0x0100
        CWAIT   0x8107
        CMOVE   BPLCON1, 0x0200
        CWAIT   0x8707
        CMOVE   BPLCON1, 0x0300
        CWAIT   0x8D07
        CMOVE   BPLCON1, 0x2251
        CWAIT   0x9307
        CMOVE   BPLCON1, 0x0400
        CWAIT   0x9907
        CMOVE   BPLCON1, 0x0800
        CWAIT   0x9F07
        CMOVE   BPLCON1, 0x8C00
        CWAIT   0xA507
        CMOVE   BPLCON1, 0x4400
        CWAIT   0xAB07
        CMOVE   BPLCON1, 0x00FF
        CWAIT   0xB107
        CMOVE   BPLCON1, 0xFFFF
        CWAIT   0xB707
        CMOVE   BPLCON1, 0x3000
        CWAIT   0xBD07
        CMOVE   BPLCON0, 0x0201
        CMOVE   BPLCON1, 0x0000
        | The sprites over one plane of 0 in black, the border not blanked: SPRES 0-3 in groups
        | of four lines, BRDSPRT every other group (with BRDNTRAN in one, BRDRBLNK in another),
        | then no planes without BRDSPRT and with it.
        CWAIT   0xBF07
        CMOVE   COLOR00, 0x0000
        CMOVE   BPLCON3, 0x0002
        CMOVE   BPLCON0, 0x1201
        CPOINT  BPL1PT, ZERO
        CWAIT   0xC307
        CMOVE   BPLCON3, 0x0040
        CWAIT   0xC707
        CMOVE   BPLCON3, 0x0082
        CWAIT   0xCB07
        CMOVE   BPLCON3, 0x00C0
        CWAIT   0xCF07
        CMOVE   BPLCON3, 0x0012
        CWAIT   0xD307
        CMOVE   BPLCON3, 0x0040
        CWAIT   0xD707
        CMOVE   BPLCON3, 0x0082
        CWAIT   0xDB07
        CMOVE   BPLCON3, 0x00C0
        CWAIT   0xDF07
        CMOVE   BPLCON3, 0x0002
        CWAIT   0xE307
        CMOVE   BPLCON3, 0x0040
        CWAIT   0xE707
        CMOVE   BPLCON3, 0x00A2
        CWAIT   0xEB07
        CMOVE   BPLCON3, 0x0000
        .ifndef WIDE
        CMOVE   BPLCON0, 0x0201
        .endif
        CWAIT   0xEF07
        CMOVE   BPLCON3, 0x0002
        | Eight planes under sprite 0 (with the 16-bit fetch only).
        CWAIT   0xF307
        CMOVE   BPLCON3, 0x0020
        .ifndef WIDE
        CMOVE   BPLCON0, 0x0211
        CPOINT  BPL1PT, ZERO
        CPOINT  BPL1PT+4, ZERO
        CPOINT  BPL1PT+8, ZERO
        CPOINT  BPL1PT+12, ZERO
        CPOINT  BPL1PT+16, ZERO
        CPOINT  BPL1PT+20, ZERO
        CPOINT  BPL7PT, ZERO
        CPOINT  BPL8PT, ONES
        .endif
        CWAIT   0xFB07
        CMOVE   COLOR00, 0x0234
        CMOVE   BPLCON0, 0x0201
        .word   0xFFFF, 0xFFFE
copper_end:

        .macro  LINES data, datb, count
        .rept   \count
        .word   \data, \datb
        .endr
        .endm
sprite_data:
sprite0:                                | lines $F4-$FB at $A0
        .word   0xF450, 0xFC00
        LINES   0xFFFF, 0x0000, 8
        .word   0, 0
sprite2:                                | lines $C0-$CF, $D2-$E1 (70 ns), $E4-$F3 (35 ns) at $A0
        .word   0xC050, 0xD000
        LINES   0xF0F0, 0xFF00, 16
        .word   0xD250, 0xE210
        LINES   0xF0F0, 0xFF00, 16
        .word   0xE450, 0xF408
        LINES   0xF0F0, 0xFF00, 16
        .word   0, 0
sprite3:                                | lines $30-$5F at $C0
        .word   0x3060, 0x6000
        LINES   0xFF00, 0xF0F0, 48
        .word   0, 0
sprite4:                                | lines $C0-$F3 at $78, across the window's left edge
        .word   0xC03C, 0xF400
        LINES   0xFFFF, 0x00FF, 52
        .word   0, 0
sprite_none:
        .word   0, 0
sprite_end:

        .include "serial.i"
