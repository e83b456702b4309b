| Event logs: a copper list of WAITs and MOVEs (one of them to a bitplane pointer), and every frame,
| after the vertical blank interrupt wakes the CPU from STOP, three blits of different sizes and
| channels, a CPU write to a bitplane pointer and one to a sprite pointer; then the CPU waits in STOP
| for the next frame.
        .include "hw.i"
        .equ    SRC,    0x3000
        .equ    DEST,   0x4000
        .equ    CLEAR,  0x5000
main:
        lea     vertb(%pc),%a0
        move.l  %a0,0x6C                | level 3 autovector
        lea     SRC,%a1
        move.w  #63,%d0
1:      move.w  %d0,(%a1)+
        dbra    %d0,1b
        lea     coplist(%pc),%a0
        move.w  #(coplist_end-coplist)/2,%d0
        bsr     start_copper
        move.w  #0x82C0,DMACON(%a6)     | DMA on, copper and blitter
        move.w  #0xC020,INTENA(%a6)     | vertical blank interrupt
frame:  stop    #0x2000                 | wait for the next frame
        move.w  #0x09F0,BLTCON0(%a6)    | A to D: 4 rows of 3 words
        move.w  #0,BLTCON1(%a6)
        move.w  #0xFFFF,BLTAFWM(%a6)
        move.w  #0xFFFF,BLTALWM(%a6)
        move.l  #SRC,BLTAPT(%a6)
        move.l  #DEST,BLTDPT(%a6)
        move.w  #0,BLTAMOD(%a6)
        move.w  #0,BLTDMOD(%a6)
        move.w  #(4<<6)+3,BLTSIZE(%a6)
        bsr     wait_blit
        move.w  #0x0FCA,BLTCON0(%a6)    | A, B, C to D: 8 rows of 2 words
        move.l  #SRC,BLTAPT(%a6)
        move.l  #SRC+0x20,BLTBPT(%a6)
        move.l  #SRC+0x40,BLTCPT(%a6)
        move.l  #DEST+0x40,BLTDPT(%a6)
        move.w  #(8<<6)+2,BLTSIZE(%a6)
        bsr     wait_blit
        move.w  #0x0100,BLTCON0(%a6)    | D only: 16 rows of 4 words cleared
        move.l  #CLEAR,BLTDPT(%a6)
        move.w  #(16<<6)+4,BLTSIZE(%a6)
        bsr     wait_blit
        move.l  #PLANES,BPL1PT+4(%a6)   | bitplane 2's pointer
        move.l  #SPRITES,SPR0PT+8(%a6)  | sprite 2's pointer
        bra     frame

vertb:  move.w  #0x0020,INTREQ(%a6)
        rte

coplist:
        .word   COLOR00,0x0000
        .word   BPL1PT,0x0001,BPL1PT+2,0x2000   | bitplane 1 at $12000
        .word   0x4007,0xFFFE, COLOR00,0x0F00   | line $40 from position 6
        .word   0x6051,0xFFFE, COLOR00,0x00F0   | line $60 from position $50
        .word   0x8007,0xFFFE, COLOR00,0x000F   | line $80
        .word   0xFFFF,0xFFFE
coplist_end:
