| Copper: WAIT at line starts and in the middle of a line, SKIP taken and not taken, and a MOVE to a
| protected register that stops the list.
        .include "hw.i"
main:
        lea     coplist(%pc),%a0
        move.w  #(coplist_end-coplist)/2,%d0
        bsr     start_copper
        move.w  #0x8280,DMACON(%a6)     | DMA on, copper
        bra     idle

coplist:
        .word   0x4007,0xFFFE, COLOR00,0x0F00   | line $40: red
        .word   0x4081,0xFFFE, COLOR00,0x00F0   | line $40 from position $80: green
        .word   0x5007,0xFFFE, COLOR00,0x000F   | line $50: blue
        .word   0x5007,0xFFFF                   | SKIP: already reached, skips the next MOVE
        .word   COLOR00,0x0FFF
        .word   0x6007,0xFFFE, COLOR00,0x0FF0   | line $60: yellow
        .word   0xF007,0xFFFF                   | SKIP: not reached, the next MOVE runs
        .word   COLOR00,0x00FF                  | cyan at once
        .word   0x7007,0xFFFE, COLOR00,0x0000   | line $70: black
        .word   0x7807,0xFFFE, SERDAT,0x0041    | a register below $80 without the danger bit: stop
        .word   0x7A07,0xFFFE, COLOR00,0x0FFF   | never reached
        .word   0xFFFF,0xFFFE
coplist_end:
