| Shared by the chip test programs that print on the serial port (SERPER set by the program):
| included at the end of a program, after hw.i's start-up and the program's own code.

| Prints "END" and a line feed, where the tests stop reading, and idles.
print_end:
        moveq   #'E',%d1
        bsr     print_char
        moveq   #'N',%d1
        bsr     print_char
        moveq   #'D',%d1
        bsr     print_char
        moveq   #10,%d1
        bsr     print_char
        bra     idle

| Prints the letter d1, a space, d0 as four hex digits and a line feed.
print_line:
        bsr     print_char
        moveq   #' ',%d1
        bsr     print_char
        moveq   #3,%d2
1:      rol.w   #4,%d0
        move.w  %d0,%d1
        and.w   #15,%d1
        move.b  hex(%pc,%d1.w),%d1
        bsr     print_char
        dbra    %d2,1b
        moveq   #10,%d1
        bra     print_char
hex:    .ascii  "0123456789ABCDEF"
        .even

| Prints the character d1 once the transmit buffer is empty.
print_char:
        btst    #13-8,SERDATR(%a6)      | transmit buffer empty
        beq.s   print_char
        and.w   #0xFF,%d1
        or.w    #0x100,%d1              | stop bit
        move.w  %d1,SERDAT(%a6)
        rts
