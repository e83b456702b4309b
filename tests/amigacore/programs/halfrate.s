| A main loop that goes round once every two fields: each round waits through one whole field
| without stopping (a busy wait on the vertical-blank counter the interrupt keeps at RESULTS), then
| stops the CPU until the next vertical blank. So the program draws 25 frames a second on PAL and
| the CPU waits in STOP for about half of the time. RESULTS counts the vertical blanks and RESULTS+4
| the rounds of the main loop.
        .include "hw.i"
main:
        lea     vertb(%pc),%a0
        move.l  %a0,0x6C                | level 3 autovector
        move.w  #0xC020,INTENA(%a6)     | vertical blank interrupt
        move.w  #0x2000,%sr             | interrupts on
round:  move.l  RESULTS,%d0
1:      cmp.l   RESULTS,%d0             | busy through one field
        beq.s   1b
        stop    #0x2000                 | idle until the next vertical blank
        addq.l  #1,RESULTS+4
        bra.s   round

vertb:  move.w  #0x0020,INTREQ(%a6)
        addq.l  #1,RESULTS
        rte
