| What a program sees of the A1200's Agnus (Alice) and Gayle, printed on the serial port, one line
| each:
|   "A <id>"     VPOSR's Agnus id (bits 8-14), two hexadecimal digits
|   "M <words>"  the chip RAM's size, by mirrors, as programs/chipid.s prints it
|   "G <id>"     Gayle's id: after a write to $DE1000, bit 7 of eight reads of it, the first read
|                the highest bit; a machine without Gayle reads what the empty bus gives
|   "Z <type>"   the type byte of the first board in the autoconfig space ($E80000), from the high
|                nibbles of its two words, when it is a Zorro II board's ($C0 in its top bits: a
|                memory board when the model has fast RAM); "Z none" otherwise (what an empty
|                space reads differs between machines)
| "END" follows the last line.
        .include "hw.i"
        .equ    GAYLEID,  0xDE1000
main:
        move.w  #372,SERPER(%a6)                | 9600 baud

        moveq   #'A',%d1
        bsr     print_char
        move.w  VPOSR(%a6),%d0
        lsr.w   #8,%d0
        and.w   #0x7F,%d0
        moveq   #1,%d2
        bsr     print_hex

        PRINT_CHIP_MIRRORS

        moveq   #'G',%d1
        bsr     print_char
        lea     GAYLEID,%a0
        clr.b   (%a0)
        moveq   #0,%d0
        moveq   #7,%d3
2:      move.b  (%a0),%d1
        add.b   %d1,%d1                         | bit 7 into X
        addx.b  %d0,%d0
        dbra    %d3,2b
        moveq   #1,%d2
        bsr     print_hex

        moveq   #'Z',%d1
        bsr     print_char
        move.b  0xE80000,%d0
        and.w   #0xF0,%d0
        move.b  0xE80002,%d1
        lsr.b   #4,%d1
        or.b    %d1,%d0
        move.b  %d0,%d1
        and.b   #0xC0,%d1
        cmp.b   #0xC0,%d1
        bne.s   4f
        moveq   #1,%d2
        bsr     print_hex
        bra.s   5f
4:      lea     none(%pc),%a0
6:      move.b  (%a0)+,%d1
        beq.s   5f
        bsr     print_char
        bra.s   6b
5:

        bsr     print_end
        bra     idle

none:   .asciz  " none\n"
        .even

        .include "serial.i"
