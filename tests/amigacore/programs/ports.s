| Ports: sends "PORTS" on the serial port, then at every vertical blank stores JOY0DAT (+0), JOY1DAT
| (+2), CIA-A's port A (+4, a byte) and POTGOR (+6) at RESULTS, and counts the frames (+8).
        .include "hw.i"
        .equ    JOY0DAT, 0x00A
        .equ    JOY1DAT, 0x00C
        .equ    POTGOR,  0x016
main:
        move.w  #372,SERPER(%a6)        | 9600 baud
        lea     text(%pc),%a0
1:      move.b  (%a0)+,%d0
        beq.s   3f
2:      btst    #13-8,SERDATR(%a6)      | transmit buffer empty
        beq.s   2b
        and.w   #0xFF,%d0
        or.w    #0x100,%d0              | stop bit
        move.w  %d0,SERDAT(%a6)
        bra.s   1b
3:      move.b  #0x03,CIAA+0x200        | port A: OVL and LED out, the fire buttons in
frame:  move.w  INTREQR(%a6),%d0
        btst    #5,%d0
        beq.s   frame
        move.w  #0x0020,INTREQ(%a6)
        move.w  JOY0DAT(%a6),RESULTS
        move.w  JOY1DAT(%a6),RESULTS+2
        move.b  CIAA,RESULTS+4
        move.w  POTGOR(%a6),RESULTS+6
        addq.w  #1,RESULTS+8
        bra.s   frame

text:   .asciz  "PORTS"
        .even
