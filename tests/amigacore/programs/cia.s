| CIAs: CIA-A timer A runs continuously at 7093 E-clock ticks (interrupt level 2), CIA-B's TOD
| counts lines and raises its alarm every 1000 lines (level 6, the handler starts the count again),
| and keyboard bytes arriving on CIA-A's serial port are stored and answered with the handshake.
| Counters at RESULTS: +0 timer A interrupts, +2 vertical blanks, +4 TOD alarms, +6 keyboard bytes,
| +16 the keyboard bytes in order.
        .include "hw.i"
main:
        lea     level2(%pc),%a0
        move.l  %a0,0x68
        lea     level3(%pc),%a0
        move.l  %a0,0x6C
        lea     level6(%pc),%a0
        move.l  %a0,0x78
        | CIA-A: timer A continuous, interrupts for timer A and the serial port.
        move.b  #0x7F,CIAA+0xD00
        move.b  #0xB5,CIAA+0x400        | 7093 = $1BB5
        move.b  #0x1B,CIAA+0x500
        move.b  #0x11,CIAA+0xE00        | start, load, continuous, serial input
        move.b  #0x89,CIAA+0xD00
        | CIA-B: alarm at 1000 lines, TOD from 0.
        move.b  #0x7F,CIAB+0xD00
        move.b  #0x80,CIAB+0xF00        | writes go to the alarm
        move.b  #0x00,CIAB+0xA00
        move.b  #0x03,CIAB+0x900
        move.b  #0xE8,CIAB+0x800
        move.b  #0x00,CIAB+0xF00        | writes go to the clock
        move.b  #0x00,CIAB+0xA00
        move.b  #0x00,CIAB+0x900
        move.b  #0x00,CIAB+0x800
        move.b  #0x84,CIAB+0xD00
        move.w  #0x7FFF,INTREQ(%a6)
        move.w  #0xE028,INTENA(%a6)     | master, EXTER, VERTB, PORTS
        move.w  #0x2000,%sr
        bra     idle

level2: movem.l %d0-%d1/%a0,-(%sp)
        move.b  CIAA+0xD00,%d0          | reading ICR clears it
        btst    #0,%d0
        beq.s   1f
        addq.w  #1,RESULTS
1:      btst    #3,%d0
        beq.s   2f
        move.b  CIAA+0xC00,%d1          | the keyboard byte
        move.w  RESULTS+6,%d0
        cmp.w   #64,%d0
        bhs.s   3f
        lea     RESULTS+16,%a0
        move.b  %d1,(%a0,%d0.w)
        addq.w  #1,RESULTS+6
3:      or.b    #0x40,CIAA+0xE00        | handshake: drive the serial line ...
        move.w  #60,%d0
4:      dbra    %d0,4b                  | ... for more than 85 microseconds ...
        and.b   #0xBF,CIAA+0xE00        | ... and let it go
2:      move.w  #0x0008,INTREQ+CUSTOM
        movem.l (%sp)+,%d0-%d1/%a0
        rte

level3: addq.w  #1,RESULTS+2
        move.w  #0x0070,INTREQ+CUSTOM
        rte

level6: move.l  %d0,-(%sp)
        move.b  CIAB+0xD00,%d0
        btst    #2,%d0
        beq.s   1f
        addq.w  #1,RESULTS+4
        move.b  #0x00,CIAB+0xA00        | start counting again
        move.b  #0x00,CIAB+0x900
        move.b  #0x00,CIAB+0x800
1:      move.w  #0x2000,INTREQ+CUSTOM
        move.l  (%sp)+,%d0
        rte
