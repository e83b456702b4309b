| Copper MOVEs beside Alice's bitplane fetch: bands of lines, each line a WAIT two colour clocks
| later than the line before and MOVEs of COLOR00 in a row after it (red first, then other colours),
| over planes that are all 0, so the picture shows where each MOVE lands. The bands, all from the
| same cleared words: eight lores planes with the 64-bit fetch (WAITs from $51), with the 32-bit
| fetch (from $51), with the 16-bit fetch (from $91), six lores planes with the 16-bit fetch (from
| $3D) and eight hires planes with the 64-bit fetch (from $3D), a MOVE after each WAIT, from DDFSTRT
| $38.
| With RUNS, runs of eight MOVEs after WAITs from $3D on 42 lines a band while the CPU loops in chip
| RAM (its bus cycles running ahead of the copper's wakes): eight lores planes fetched 64 bits at a
| time to DDFSTOP $D0 and to $B8, four and six lores planes with the 64-bit fetch, eight with the
| 32-bit one; with RUNS and ALT eight lores planes with FMODE 1, eight and four hires planes with
| the 64-bit fetch.
| Each line starts grey ($444, written at $07 with FMODE, BPLCON0, DDFSTRT and DDFSTOP); the border
| is blanked. Then "END" on the serial port.
        .include "hw.i"
        .include "lisa.i"
        .equ    COPPER,   0x30000

main:
        lea     PLANES,%a0
        move.w  #32768/4-1,%d0          | more than all lines fetch
1:      clr.l   (%a0)+
        dbra    %d0,1b

        lea     COPPER,%a1
        COP     BPLCON3,0x0C20          | BRDRBLNK
        COP     COLOR00,0x0444
        COP     BPL1MOD,0
        COP     BPL2MOD,0
        move.w  #BPL1PT,%d2             | all eight planes from the same cleared words
2:      move.w  %d2,(%a1)+
        move.w  #PLANES>>16,(%a1)+
        addq.w  #2,%d2
        move.w  %d2,(%a1)+
        move.w  #PLANES&0xFFFF,(%a1)+
        addq.w  #2,%d2
        cmp.w   #BPL1PT+32,%d2
        bne.s   2b
        lea     bands(%pc),%a2
.ifdef RUNS
        move.w  #0x2C07,%d1             | the line's first WAIT (the bands end before line $100)
.else
        move.w  #0x3007,%d1
.endif
band:   move.w  (%a2)+,%d4              | FMODE
        bmi.s   done
        move.w  (%a2)+,%d5              | BPLCON0
        move.w  (%a2)+,%a5              | DDFSTRT
        move.w  (%a2)+,%d6              | DDFSTOP
        move.w  (%a2)+,%d3              | the first line's WAIT position
        move.w  (%a2)+,%d7              | lines
        move.w  (%a2)+,%a3              | MOVEs after each WAIT
        subq.w  #1,%d7
line:   move.w  %d1,(%a1)+
        move.w  #0xFFFE,(%a1)+
        COP     COLOR00,0x0444
        move.w  #FMODE,(%a1)+
        move.w  %d4,(%a1)+
        move.w  #BPLCON0,(%a1)+
        move.w  %d5,(%a1)+
        move.w  #DDFSTRT,(%a1)+
        move.w  %a5,(%a1)+
        move.w  #DDFSTOP,(%a1)+
        move.w  %d6,(%a1)+
        move.b  %d3,%d1                 | WAIT for this line's position
        move.w  %d1,(%a1)+
        move.w  #0xFFFE,(%a1)+
        lea     colours(%pc),%a4
        move.w  %a3,%d0
        subq.w  #1,%d0
3:      move.w  #COLOR00,(%a1)+
        move.w  (%a4)+,(%a1)+
        dbra    %d0,3b
        move.b  #0x07,%d1
        add.w   #0x0100,%d1
        addq.w  #2,%d3
        dbra    %d7,line
        bra.s   band
done:   move.w  %d1,(%a1)+
        move.w  #0xFFFE,(%a1)+
        COP     COLOR00,0x0444
        COP     BPLCON0,0x0201
        move.l  #0xFFFFFFFE,(%a1)+

        move.w  #0x2C81,DIWSTRT(%a6)
        move.w  #0x2CC1,DIWSTOP(%a6)
        move.w  #0x0038,DDFSTRT(%a6)
        move.w  #0x00B8,DDFSTOP(%a6)
        move.w  #0,BPLCON1(%a6)
        move.w  #0,BPLCON2(%a6)
        move.w  #0x0200,BPLCON0(%a6)
        move.l  #COPPER,COP1LC(%a6)
        move.w  %d0,COPJMP1(%a6)
        move.w  #0x8380,DMACON(%a6)     | DMA, bitplanes, copper

        move.w  #372,SERPER(%a6)        | 9600 baud
        bsr     print_end
.ifdef RUNS
        bra     busy_in_chip_ram
.else
        bra     idle
.endif

| The colours of the MOVEs after a WAIT, in order.
colours: .word  0x0F00, 0x00F0, 0x000F, 0x0FF0, 0x00FF, 0x0F0F, 0x0FFF, 0x0F80

| FMODE, BPLCON0 (ECSENA), DDFSTRT, DDFSTOP, the first WAIT position, the lines and the MOVEs after
| each WAIT of each band; -1 ends the table.
bands:
.ifndef RUNS
        .word   3, 0x0211, 0x38, 0xB8, 0x51, 40, 1
        .word   1, 0x0211, 0x38, 0xC8, 0x51, 40, 1
        .word   0, 0x0211, 0x38, 0xD0, 0x91, 40, 1
        .word   0, 0x6201, 0x38, 0xD0, 0x3D, 40, 1
        .word   3, 0x8211, 0x38, 0xB8, 0x3D, 40, 1
.else
.ifndef ALT
        .word   3, 0x0211, 0x38, 0xD0, 0x3D, 42, 8
        .word   3, 0x0211, 0x38, 0xB8, 0x3D, 42, 8
        .word   3, 0x4201, 0x38, 0xD0, 0x3D, 42, 8
        .word   3, 0x6201, 0x38, 0xD0, 0x3D, 42, 8
        .word   2, 0x0211, 0x38, 0xD0, 0x3D, 42, 8
.else
        .word   1, 0x0211, 0x38, 0xD0, 0x3D, 42, 8
        .word   3, 0x8211, 0x38, 0xD0, 0x3D, 42, 8
        .word   3, 0xC201, 0x38, 0xD0, 0x3D, 42, 8
.endif
.endif
        .word   -1
        .include "serial.i"
        .include "busy.i"
