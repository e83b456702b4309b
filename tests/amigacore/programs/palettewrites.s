| Each field the CPU writes COLOR00 a different number of times (one to eight, following the
| vertical-blank count at RESULTS), so the picture's record of the frame's palette writes is longer or
| shorter from one frame to the next, as under a demo that sets colours from the CPU.
        .include "hw.i"
main:
        lea     vertb(%pc),%a0
        move.l  %a0,0x6C                | level 3 autovector
        move.w  #0xC020,INTENA(%a6)     | vertical blank interrupt
        move.w  #0x2000,%sr             | interrupts on
round:  move.l  RESULTS,%d0
1:      cmp.l   RESULTS,%d0             | wait for the next field
        beq.s   1b
        move.l  RESULTS,%d1
        and.w   #7,%d1
2:      move.w  %d1,COLOR00(%a6)
        dbf     %d1,2b
        bra.s   round

vertb:  move.w  #0x0020,INTREQ(%a6)
        addq.l  #1,RESULTS
        rte
