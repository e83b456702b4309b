| Bus count: how often a loop running in chip RAM goes round in one frame while the DMA channels take
| bus slots from the 68000. Each case sets the display and the blitter up, lets a frame pass, counts
| three frames and prints "C<case> <count> <count> <count>" (hexadecimal) on the serial port; "END"
| follows the last case. The blitter cases start a blit of 64 x 400 words at the top of each counted
| frame (after the last one has ended), so it runs for most of the frame.
        .include "hw.i"
        .equ    BPL2MOD,  0x10A
        .equ    LOOP,     0x03000       | where the counting loop runs
        .equ    SOURCE,   0x20000       | the blits' source and destination
        .equ    TARGET,   0x40000
main:
        move.w  #372,SERPER(%a6)        | 9600 baud
        lea     count_frame(%pc),%a0
        lea     LOOP,%a1
        move.w  #(count_end-count_frame)/2,%d0
        bsr     copy_words
        move.w  #0x2C81,DIWSTRT(%a6)
        move.w  #0x2CC1,DIWSTOP(%a6)
        move.w  #0x0038,DDFSTRT(%a6)
        move.w  #0x00D0,DDFSTOP(%a6)
        clr.w   BPL1MOD(%a6)
        clr.w   BPL2MOD(%a6)
        lea     cases(%pc),%a5
        moveq   #0,%d7                  | case number
next_case:
        move.w  (%a5)+,%d4              | BPLCON0; negative after the last case
        bmi     finish
        move.w  (%a5)+,%d5              | DMA channels besides the master bit
        move.w  (%a5)+,%d6              | BLTCON0, 0 for no blits
        move.w  #0x7FFF,DMACON(%a6)
        move.w  %d4,BPLCON0(%a6)
        or.w    #0x8200,%d5
        move.w  %d5,DMACON(%a6)
        bsr     wait_frame
        bsr     wait_frame
        lea     RESULTS,%a4
        moveq   #2,%d3
1:      tst.w   %d6
        beq.s   2f
        bsr     wait_blit
        bsr     start_blit
2:      jsr     LOOP
        move.l  %d0,(%a4)+
        dbra    %d3,1b
        bsr     wait_blit
        | The line: C<n> and the three counts.
        moveq   #'C',%d1
        bsr     print_char
        moveq   #'0',%d1
        add.b   %d7,%d1
        bsr     print_char
        lea     RESULTS,%a4
        moveq   #2,%d3
3:      moveq   #' ',%d1
        bsr     print_char
        move.l  (%a4)+,%d0
        moveq   #7,%d2
        bsr     print_digits
        dbra    %d3,3b
        moveq   #10,%d1
        bsr     print_char
        addq.w  #1,%d7
        bra     next_case
finish:
        move.w  #0x7FFF,DMACON(%a6)
        bsr     print_end
        bra     idle

| BPLCON0, DMA channels, BLTCON0 of each case.
cases:
        .word   0x0200, 0x0000, 0x0000  | no DMA
        .word   0x4200, 0x0100, 0x0000  | four lores planes
        .word   0x6200, 0x0100, 0x0000  | six lores planes
        .word   0x0200, 0x0040, 0x09F0  | a blit A to D, BLTPRI clear
        .word   0x0200, 0x0440, 0x0100  | a blit clearing D, BLTPRI set
        .word   0x4200, 0x0140, 0x09F0  | four planes and a blit A to D
        .word   -1

| Waits for the vertical blank and clears its request.
wait_frame:
        btst    #5,INTREQR+1(%a6)
        beq.s   wait_frame
        move.w  #0x0020,INTREQ(%a6)
        rts

start_blit:
        move.w  #0xFFFF,BLTAFWM(%a6)
        move.w  #0xFFFF,BLTALWM(%a6)
        move.w  %d6,BLTCON0(%a6)
        clr.w   BLTCON1(%a6)
        clr.w   BLTAMOD(%a6)
        clr.w   BLTDMOD(%a6)
        move.l  #SOURCE,BLTAPT(%a6)
        move.l  #TARGET,BLTDPT(%a6)
        move.w  #(400<<6),BLTSIZE(%a6)  | 400 lines of 64 words
        rts

        .include "serial.i"

| Copied to LOOP: counts the rounds until the next vertical blank, clears its request; d0 = count.
count_frame:
        moveq   #0,%d0
1:      addq.l  #1,%d0
        btst    #5,INTREQR+1(%a6)
        beq.s   1b
        move.w  #0x0020,INTREQ(%a6)
        rts
count_end:
