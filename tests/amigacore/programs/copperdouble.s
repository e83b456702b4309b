| Double-buffered copper lists: two lists that paint a band at lines $40-$5F, red in list A and green
| in list B. The CPU points COP1LC at the other list at line $F0 of every frame, so the copper runs
| A and B on alternate frames (it restarts at COP1LC at each vertical blank).
        .include "hw.i"
        .equ    LIST_A, COPLIST
        .equ    LIST_B, COPLIST+0x100
main:
        lea     list_a(%pc),%a0
        lea     LIST_A,%a1
        move.w  #(list_a_end-list_a)/2,%d0
        bsr     copy_words
        lea     list_b(%pc),%a0
        lea     LIST_B,%a1
        move.w  #(list_b_end-list_b)/2,%d0
        bsr     copy_words
        move.l  #LIST_A,COP1LC(%a6)
        move.w  %d0,COPJMP1(%a6)
        move.w  #0x8280,DMACON(%a6)     | DMA on, copper
        move.l  #LIST_B,%d6             | the list the next frame runs
1:      move.w  VHPOSR(%a6),%d0         | wait for line $F0
        lsr.w   #8,%d0
        cmp.b   #0xF0,%d0
        bne.s   1b
        move.l  %d6,COP1LC(%a6)
        eor.l   #(LIST_A^LIST_B),%d6
2:      move.w  VHPOSR(%a6),%d0         | wait until the line has passed
        lsr.w   #8,%d0
        cmp.b   #0xF0,%d0
        beq.s   2b
        bra.s   1b

list_a:
        .word   0x4007,0xFFFE, COLOR00,0x0F00   | $1000, $1004: line $40 red
        .word   0x6007,0xFFFE, COLOR00,0x0000   | $1008, $100C: line $60 black
        .word   0xFFFF,0xFFFE                   | $1010
list_a_end:
list_b:
        .word   0x4007,0xFFFE, COLOR00,0x00F0   | $1100, $1104: line $40 green
        .word   0x6007,0xFFFE, COLOR00,0x0000
        .word   0xFFFF,0xFFFE
list_b_end:
