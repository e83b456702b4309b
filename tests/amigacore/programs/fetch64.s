| Alice's wider bitplane fetches (FMODE), four planes with colours of the original range: word k of
| every plane holds colour (k mod 15) + 1 across its sixteen pixels, so the colour a column shows
| names the word fetched there. Sixteen lores bands and three hires ones of four lines, each set up
| by the copper on the line before it (no planes shown there): the fetch width (FMODE's BPL32 and
| BPAGEM: 16, 32 or 64 bits), DDFSTRT and DDFSTOP, the planes' first address and the moduli. The
| plane pointers go on from line to line, so each line starts where the one before it ended (plus
| the modulo): the words a line fetched show in the colour the next line starts with. On a machine
| without FMODE every band is a 16-bit fetch.
| Assembled with STARTS defined, the bands are three lines each and their DDFSTRT values lie off
| the fetch units (bit 1 or 2 set, or between two units), with every fetch width in lores and
| hires: where the first word shows and how many words a line fetches.
        .include "hw.i"
        .equ    FMODE,    0x1FC
main:
        | Four planes of $1000 words each, $2000 bytes apart.
        lea     PLANES,%a0
        moveq   #0,%d1
plane:  moveq   #0,%d2
        moveq   #0,%d5
col:    move.w  %d5,%d3
        addq.w  #1,%d3
        btst    %d1,%d3
        sne     %d4
        ext.w   %d4
        move.w  %d4,(%a0)+
        addq.w  #1,%d5
        cmp.w   #15,%d5
        bne.s   1f
        moveq   #0,%d5
1:      addq.w  #1,%d2
        cmp.w   #0x1000,%d2
        bne.s   col
        addq.w  #1,%d1
        cmp.w   #4,%d1
        bne.s   plane
        lea     COLOR00(%a6),%a0
        lea     palette(%pc),%a1
        moveq   #15,%d0
2:      move.w  (%a1)+,(%a0)+
        dbra    %d0,2b
        move.w  #0x2C81,DIWSTRT(%a6)
        move.w  #0x2CC1,DIWSTOP(%a6)
        move.w  #0,BPL1MOD(%a6)
        move.w  #0,BPL2MOD(%a6)
        move.w  #0,BPLCON1(%a6)
        move.w  #0,BPLCON2(%a6)
        lea     coplist(%pc),%a0
        move.w  #(coplist_end-coplist)/2,%d0
        bsr     start_copper
        move.w  #0x8380,DMACON(%a6)
        bra     idle
palette:
        .word   0x000,0xF00,0x0F0,0x00F,0xFF0,0x0FF,0xF0F,0xFFF,0x800,0x080,0x008,0x880,0x088,0x808,0x888,0xF80

| A band from `line`: FMODE, DDFSTRT, DDFSTOP, BPLCON0, the byte offset of the planes' first word
| and the moduli.
        .macro  BAND line, fmode, start, stop, con0, off, mod
        .word   ((\line-1)<<8)+0x07,0xFFFE
        .word   BPL1PT+0,0x0001, BPL1PT+2,0x0000+\off
        .word   BPL1PT+4,0x0001, BPL1PT+6,0x2000+\off
        .word   BPL1PT+8,0x0001, BPL1PT+10,0x4000+\off
        .word   BPL1PT+12,0x0001, BPL1PT+14,0x6000+\off
        .word   FMODE,\fmode, DDFSTRT,\start, DDFSTOP,\stop, BPL1MOD,\mod, BPL2MOD,\mod
        .word   (\line<<8)+0x07,0xFFFE, BPLCON0,\con0
        .ifdef  STARTS
        .word   ((\line+3)<<8)+0x07,0xFFFE, BPLCON0,0x0200
        .else
        .word   ((\line+4)<<8)+0x07,0xFFFE, BPLCON0,0x0200
        .endif
        .endm
| Bands five lines apart from line $50, one for each DDFSTRT in `starts`, to DDFSTOP $A0.
        .set    band_line, 0x50
        .macro  STARTS_BANDS fmode, con0, starts:vararg
        .irp    start, \starts
        BAND    band_line, \fmode, \start, 0xA0, \con0, 0, 0
        .set    band_line, band_line+5
        .endr
        .endm
coplist:
        .ifdef  STARTS
        STARTS_BANDS 3, 0xC200, 0x38,0x3A,0x3C,0x3E,0x40,0x42,0x44,0x46,0x4C,0x34,0x30
        STARTS_BANDS 3, 0x4200, 0x38,0x3C,0x40,0x44,0x48,0x4C,0x50,0x54
        STARTS_BANDS 1, 0x4200, 0x3C
        STARTS_BANDS 2, 0x4200, 0x3C,0x44,0x4C
        STARTS_BANDS 2, 0xC200, 0x3A,0x3C,0x3E
        STARTS_BANDS 1, 0xC200, 0x3A,0x3E
        STARTS_BANDS 0, 0x4200, 0x3A,0x3C,0x3E
        STARTS_BANDS 0, 0xC200, 0x3A,0x3E
        .else
        BAND    0x30, 0, 0x38, 0xD0, 0x4200, 0, 0
        BAND    0x3A, 3, 0x38, 0xD0, 0x4200, 0, 0
        BAND    0x44, 3, 0x38, 0xA0, 0x4200, 0, 0
        BAND    0x4E, 3, 0x38, 0xB8, 0x4200, 0, 0
        BAND    0x58, 3, 0x30, 0xA0, 0x4200, 0, 0
        BAND    0x62, 3, 0x40, 0xA0, 0x4200, 0, 0
        BAND    0x6C, 1, 0x38, 0xC0, 0x4200, 0, 0
        BAND    0x76, 3, 0x38, 0xA0, 0x4200, 2, 0
        BAND    0x80, 3, 0x38, 0xA0, 0x4200, 0, 2
        BAND    0x8A, 3, 0x38, 0xA0, 0x4200, 0, 8
        BAND    0xA8, 3, 0x20, 0xA0, 0x4200, 0, 0
        BAND    0xB2, 3, 0x48, 0xA0, 0x4200, 0, 0
        BAND    0xBC, 3, 0x38, 0x98, 0x4200, 0, 0
        BAND    0xC6, 3, 0x38, 0xA8, 0x4200, 0, 0
        BAND    0xD0, 2, 0x38, 0xC0, 0x4200, 0, 0
        BAND    0xDA, 1, 0x38, 0xC8, 0x4200, 0, 0
        BAND    0xE4, 3, 0x38, 0xB0, 0xC200, 0, 0
        BAND    0xEE, 1, 0x3C, 0xD4, 0xC200, 0, 0
        BAND    0xF8, 3, 0x48, 0xD0, 0xC200, 0, 0
        .endif
        .word   0xFFFF,0xFFFE
coplist_end:
