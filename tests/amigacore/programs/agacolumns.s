| Copper writes under eight lores planes fetched 64 bits at a time (BPLCON0 $0210, BPLCON4 $0011,
| DIWSTRT $2C81, DIWSTOP $2CC1, DDFSTRT $38, DDFSTOP $D0, moduli -8, FMODE 3, sprites off) while the
| CPU is busy in chip RAM. Lines $2C-$2F show plane 1's pixel 0 of every 16 in white (the marker
| the test counts columns from), the other lines the planes' colour 0. On lines $31-$58: WAIT $61,
| then COLOR00-COLOR03 (COLOR00 red); WAIT $B1, the four back to grey (high nibbles), BPLCON3 with
| LOCT, the four low nibbles, BPLCON3 $0000. On lines $59-$80: WAIT $07, BPLCON4 $3C11 (BPLAM $3C);
| WAIT $91, BPLCON4 $y311 (y the line's low nibble). All 256 registers hold distinct colours. After
| "END" on the serial port the CPU loops in chip RAM reading a custom register and writing and
| reading chip RAM, so that its bus cycles run ahead of the copper's wakes.
        .include "hw.i"
        .include "lisa.i"
        .equ    COPPER,   0x30000
        .equ    MARKER,   PLANES+0x8000 | plane 1 of lines $2C-$2F
        .equ    COLOR01,  0x182
        .equ    COLOR02,  0x184
        .equ    COLOR03,  0x186

        | MOVEs of COLOR00-COLOR03, written at (a1).
        .macro  COLOURS value0, value1, value2, value3
        COP     COLOR00,\value0
        COP     COLOR01,\value1
        COP     COLOR02,\value2
        COP     COLOR03,\value3
        .endm

main:
        lea     PLANES,%a0
        move.w  #65536/4-1,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b
        lea     MARKER,%a0              | four lines of 48 bytes fetched, 40 apart
        move.w  #4*48/2-1,%d0
1:      move.w  #0x8000,(%a0)+
        dbra    %d0,1b

        lea     COPPER,%a1
        bsr     palette_moves
        COP     BPLCON3,0x0000
        COP     BPLCON4,0x0011
        COP     DIWSTRT,0x2C81
        COP     DIWSTOP,0x2CC1
        COP     DDFSTRT,0x0038
        COP     DDFSTOP,0x00D0
        COP     BPLCON1,0
        COP     BPLCON2,0
        COP     BPL1MOD,0xFFF8
        COP     BPL2MOD,0xFFF8
        COP     FMODE,3
        COP     BPLCON0,0x0210
        COP     COLOR00,0x0444
        COP     COLOR01,0x0FFF
        move.l  #PLANES,%d0             | planes 2-8 on the cleared words
        moveq   #0,%d3
        moveq   #7,%d1
        move.w  #BPL1PT+4,%d2
        bsr     plane_moves_from
        COP     BPL1PT,MARKER>>16
        COP     BPL1PT+2,MARKER&0xFFFF
        CWAIT   0x3007                  | plane 1 on the cleared words from line $30
        COP     BPL1PT,PLANES>>16
        COP     BPL1PT+2,PLANES&0xFFFF
        COP     COLOR01,0x0444

        move.w  #0x3100,%d1
        moveq   #39,%d7
colour: move.b  #0x61,%d1
        move.w  %d1,(%a1)+
        move.w  #0xFFFE,(%a1)+
        COLOURS 0x0F00, 0x00F0, 0x000F, 0x0FF0
        move.b  #0xB1,%d1
        move.w  %d1,(%a1)+
        move.w  #0xFFFE,(%a1)+
        COLOURS 0x0444, 0x0444, 0x0444, 0x0444
        COP     BPLCON3,0x0200          | LOCT
        COLOURS 0x0444, 0x0444, 0x0444, 0x0444
        COP     BPLCON3,0x0000
        add.w   #0x0100,%d1
        dbra    %d7,colour
        moveq   #39,%d7
xor:    move.b  #0x07,%d1
        move.w  %d1,(%a1)+
        move.w  #0xFFFE,(%a1)+
        COP     BPLCON4,0x3C11
        move.b  #0x91,%d1
        move.w  %d1,(%a1)+
        move.w  #0xFFFE,(%a1)+
        move.w  #BPLCON4,(%a1)+
        move.w  %d1,%d0                 | $y311, y the line's low nibble
        lsr.w   #4,%d0
        and.w   #0x00F0,%d0
        or.w    #0x0003,%d0
        lsl.w   #8,%d0
        or.w    #0x0011,%d0
        move.w  %d0,(%a1)+
        add.w   #0x0100,%d1
        dbra    %d7,xor
        move.b  #0x07,%d1
        move.w  %d1,(%a1)+
        move.w  #0xFFFE,(%a1)+
        COP     BPLCON4,0x0011
        move.l  #0xFFFFFFFE,(%a1)+

        move.w  #0x0200,BPLCON0(%a6)
        move.l  #COPPER,COP1LC(%a6)
        move.w  %d0,COPJMP1(%a6)
        move.w  #0x8380,DMACON(%a6)     | DMA, bitplanes, copper

        move.w  #372,SERPER(%a6)        | 9600 baud
        bsr     print_end
        bra     busy_in_chip_ram

| Register d5's colour in d6 ($RRGGBB): red 19i, green 255 - i, blue i.
rgb:    move.w  %d5,%d6
        mulu    #19,%d6
        lsl.w   #8,%d6
        move.b  %d5,%d6
        not.b   %d6
        lsl.l   #8,%d6
        move.b  %d5,%d6
        and.l   #0xFFFFFF,%d6
        rts

        .include "serial.i"
        .include "lisamoves.i"
        .include "busy.i"
