| Tracing: the main loop runs with the trace bit set, so the 68000 takes a trace exception after each
| of its instructions; the handler counts them at RESULTS. The vertical blank interrupt, taken between
| traced instructions, counts the frames at RESULTS+4. Every 256 rounds of its loop the program sends
| the count of traced instructions on the serial port: eight hexadecimal digits and a space, so a
| trace exception lost or taken twice shows in the text from then on.
        .include "hw.i"
main:
        lea     traced(%pc),%a0
        move.l  %a0,0x24                | the trace vector
        lea     level3(%pc),%a0
        move.l  %a0,0x6C                | level 3 autovector
        move.w  #0xC020,INTENA(%a6)     | master, vertical blank
        moveq   #1,%d0                  | the loop's LFSR
        moveq   #0,%d1
        move.w  #0xA000,%sr             | supervisor, trace on, every interrupt level open
loop:   lsr.l   #1,%d0
        bcc.s   1f
        eor.l   #0x80200003,%d0
1:      addq.b  #1,%d1
        bne.s   loop
        move.l  RESULTS,%d2
        moveq   #8,%d3                  | eight digits, then the space
2:      rol.l   #4,%d2
        move.w  %d2,%d4
        and.w   #15,%d4
        move.b  digits(%pc,%d4.w),%d4
        tst.w   %d3
        bne.s   3f
        moveq   #' ',%d4
3:      or.w    #0x100,%d4              | the stop bit
4:      btst    #13-8,SERDATR(%a6)      | transmit buffer empty
        beq.s   4b
        move.w  %d4,SERDAT(%a6)
        dbra    %d3,2b
        bra.s   loop

traced: addq.l  #1,RESULTS
        rte

level3: addq.l  #1,RESULTS+4
        move.w  #0x0020,INTREQ(%a6)
        rte

digits: .ascii  "0123456789ABCDEF"
