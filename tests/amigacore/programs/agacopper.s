| Copper MOVEs beside Alice's bitplane fetch: five bands of 40 lines, each line a MOVE of COLOR00
| (red) after a WAIT two colour clocks later than the line before, over planes that are all 0, so
| the picture shows where each MOVE lands. The bands: eight lores planes with the 64-bit fetch
| (WAITs from $51), with the 32-bit fetch (from $51), with the 16-bit fetch (from $91), six lores
| planes with the 16-bit fetch (from $3D) and eight hires planes with the 64-bit fetch (from $3D),
| all from DDFSTRT $38 and the same cleared words. Each line starts grey ($444, written at $07); the border is blanked.
| Then "END" on the serial port.
        .include "hw.i"
        .include "lisa.i"
        .equ    COPPER,   0x30000
        .equ    LINES,    40

main:
        lea     PLANES,%a0
        move.w  #32768/4-1,%d0          | more than all lines fetch
1:      clr.l   (%a0)+
        dbra    %d0,1b

        lea     COPPER,%a1              | the display window, the same each frame
        COP     DIWSTRT,0x2C81
        COP     DIWSTOP,0x2CC1
        COP     DDFSTRT,0x0038
        COP     BPLCON1,0
        COP     BPLCON2,0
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
        move.w  #0x3007,%d1             | the line's first WAIT
band:   move.w  (%a2)+,%d4              | FMODE
        bmi.s   done
        move.w  (%a2)+,%d5              | BPLCON0
        move.w  (%a2)+,%d6              | DDFSTOP
        move.w  (%a2)+,%d3              | the first line's WAIT position
        moveq   #LINES-1,%d7
line:   move.w  %d1,(%a1)+
        move.w  #0xFFFE,(%a1)+
        COP     COLOR00,0x0444
        move.w  #FMODE,(%a1)+
        move.w  %d4,(%a1)+
        move.w  #BPLCON0,(%a1)+
        move.w  %d5,(%a1)+
        move.w  #DDFSTOP,(%a1)+
        move.w  %d6,(%a1)+
        move.b  %d3,%d1                 | WAIT for this line's position
        move.w  %d1,(%a1)+
        move.w  #0xFFFE,(%a1)+
        COP     COLOR00,0x0F00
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

        move.l  #COPPER,COP1LC(%a6)
        move.w  %d0,COPJMP1(%a6)
        move.w  #0x8380,DMACON(%a6)     | DMA, bitplanes, copper

        move.w  #372,SERPER(%a6)        | 9600 baud
        bsr     print_end
        bra     idle

| FMODE, BPLCON0 (ECSENA), DDFSTOP and the first WAIT position of each band; 0 ends the table.
bands:  .word   3, 0x0211, 0x00B8, 0x51
        .word   1, 0x0211, 0x00C8, 0x51
        .word   0, 0x0211, 0x00D0, 0x91
        .word   0, 0x6201, 0x00D0, 0x3D
        .word   3, 0x8211, 0x00B8, 0x3D
        .word   -1
        .include "serial.i"
