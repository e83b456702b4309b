| A main loop that goes round twice a field: the vertical blank and a copper interrupt at line $9C
| (half-way down the field) each wake the CPU from STOP, and every wake is one round. So the loop
| runs 100 rounds a second on PAL, and the CPU waits in STOP for nearly all of the time. RESULTS
| counts the vertical blanks and RESULTS+4 the rounds.
        .include "hw.i"
main:
        lea     level3(%pc),%a0
        move.l  %a0,0x6C                | level 3 autovector
        lea     coplist(%pc),%a0
        move.w  #(coplist_end-coplist)/2,%d0
        bsr     start_copper
        move.w  #0x8280,DMACON(%a6)     | DMA on: copper
        move.w  #0xC030,INTENA(%a6)     | master, copper, vertical blank
round:  stop    #0x2000                 | idle until either interrupt
        addq.l  #1,RESULTS+4
        bra.s   round

level3: btst    #5,INTREQR+1(%a6)       | the vertical blank?
        beq.s   1f
        addq.l  #1,RESULTS
1:      move.w  #0x0030,INTREQ(%a6)
        rte

coplist:
        .word   0x9C01,0xFFFE, INTREQ,0x8010    | line $9C: the copper interrupt
        .word   0xFFFF,0xFFFE
coplist_end:
