| What a program sees of the chips the model has, printed on the serial port, one line each:
|   "A <id>"     VPOSR's Agnus id (bits 8-14), two hexadecimal digits
|   "D <word>"   DENISEID as read
|   "M <words>"  the chip RAM's size, by mirrors: a word written at $7000 + n * $80000 for n = 0..3
|                (the highest first), then the four read back; 512 KiB shows the last one four
|                times, 1 MiB two words twice, 2 MiB all four
|   "B <words>"  the blitter's larger sizes: a D-only blit of 3 lines of 100 words set up with
|                BLTCON0 (minterm 0), BLTCON0L (minterm $FF), BLTSIZV and BLTSIZH over cleared
|                words; the words it set ($12C) or none when the blitter has no such registers
|   "L <words>"  a BLTSIZE blit of 2 lines of 64 words (width 0) after it: $80 words set
| "END" follows the last line.
        .include "hw.i"
        .equ    BLTCON0L, 0x05A
        .equ    BLTSIZV,  0x05C
        .equ    BLTSIZH,  0x05E
        .equ    DENISEID, 0x07C
        .equ    TARGET,   0x30000
        .equ    AREA,     1024                  | words cleared and counted
main:
        move.w  #372,SERPER(%a6)                | 9600 baud
        move.w  #0x8240,DMACON(%a6)             | DMA on, blitter

        moveq   #'A',%d1
        bsr     print_char
        move.w  VPOSR(%a6),%d0
        lsr.w   #8,%d0
        and.w   #0x7F,%d0
        moveq   #1,%d2
        bsr     print_hex

        moveq   #'D',%d1
        bsr     print_char
        move.w  DENISEID(%a6),%d0
        moveq   #3,%d2
        bsr     print_hex

        PRINT_CHIP_MIRRORS

        moveq   #'B',%d1
        bsr     print_char
        bsr     clear_area
        move.w  #0xFFFF,BLTAFWM(%a6)
        move.w  #0xFFFF,BLTALWM(%a6)
        clr.w   BLTCON1(%a6)
        clr.w   BLTDMOD(%a6)
        move.l  #TARGET,BLTDPT(%a6)
        move.w  #0x0100,BLTCON0(%a6)            | D only, minterm 0
        move.w  #0x00FF,BLTCON0L(%a6)           | minterm $FF: every bit set
        move.w  #3,BLTSIZV(%a6)
        move.w  #100,BLTSIZH(%a6)
        bsr     wait_blit
        bsr     count_area
        moveq   #3,%d2
        bsr     print_hex

        moveq   #'L',%d1
        bsr     print_char
        bsr     clear_area
        move.l  #TARGET,BLTDPT(%a6)
        move.w  #0x01FF,BLTCON0(%a6)
        move.w  #2*64,BLTSIZE(%a6)               | width 0: 64 words
        bsr     wait_blit
        bsr     count_area
        moveq   #3,%d2
        bsr     print_hex

        move.w  #0x7FFF,DMACON(%a6)
        bsr     print_end
        bra     idle

clear_area:
        lea     TARGET,%a0
        move.w  #AREA-1,%d0
1:      clr.w   (%a0)+
        dbra    %d0,1b
        rts

| d0 = the words of the area that are not 0.
count_area:
        lea     TARGET,%a0
        move.w  #AREA-1,%d1
        moveq   #0,%d0
1:      tst.w   (%a0)+
        beq.s   2f
        addq.w  #1,%d0
2:      dbra    %d1,1b
        rts

        .include "serial.i"
