| Profile and call stack: each frame waits in wait_line for line $30, runs hot_loop for about 190
| lines with the beam position (VPOSR as a long) read before it at RESULTS and after it at
| RESULTS+4, counts the frame at RESULTS+8, and calls outer, which calls middle (JSR), which calls
| inner (BSR); inner counts its calls at RESULTS+12. All DMA is off, so the 68000 runs undisturbed.
        .include "hw.i"
        .equ    START_LINE, 0x30
main:
        moveq   #START_LINE,%d0
        bsr     wait_line
        move.l  VPOSR(%a6),RESULTS
        move.w  #3300,%d0
        bsr     hot_loop
        move.l  VPOSR(%a6),RESULTS+4
        addq.l  #1,RESULTS+8
        bsr     outer
        bra     main

| Waits until the beam is on line d0.
wait_line:
1:      move.l  VPOSR(%a6),%d1
        lsr.l   #8,%d1
        and.w   #0x1FF,%d1
        cmp.w   %d0,%d1
        bne.s   1b
        rts

| d0 + 1 rounds of 13 colour clocks.
hot_loop:
        moveq   #0,%d2
1:      add.l   %d0,%d2
        eor.l   %d2,%d3
        dbra    %d0,1b
        rts

outer:
        move.l  %d2,-(%sp)
        moveq   #1,%d2
        jsr     middle
        move.l  (%sp)+,%d2
        rts

middle:
        lea     -8(%sp),%sp
        move.l  %d2,(%sp)
        bsr     inner
        lea     8(%sp),%sp
        rts

inner:
        moveq   #5,%d1
        addq.l  #1,RESULTS+12
        rts
