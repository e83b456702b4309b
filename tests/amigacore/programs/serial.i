| Shared by the chip test programs that report on the serial port: included after a program's own
| code. Each routine expects a6 = CUSTOM and SERPER set; only d1 and d2 are changed.

| Prints a space, the low d2 + 1 hexadecimal digits of d0 and a line feed.
print_hex:
        moveq   #' ',%d1
        bsr     print_char
        bsr     print_digits
        moveq   #10,%d1
        bra     print_char

| Prints the low d2 + 1 hexadecimal digits of d0.
print_digits:
        movem.l %d4-%d5,-(%sp)
        move.l  %d0,%d4
        move.w  %d2,%d5
        lsl.w   #2,%d5
        addq.w  #4,%d5
        ror.l   %d5,%d4                         | the first digit in the top nibble
1:      rol.l   #4,%d4
        move.w  %d4,%d1
        and.w   #15,%d1
        move.b  serial_digits(%pc,%d1.w),%d1
        bsr     print_char
        dbra    %d2,1b
        movem.l (%sp)+,%d4-%d5
        rts
serial_digits:
        .ascii  "0123456789ABCDEF"
        .even

| Prints the letter d1, a space, the low word of d0 as four hexadecimal digits and a line feed.
print_line:
        bsr     print_char
        moveq   #3,%d2
        bra     print_hex

| Prints "END" and a line feed: the line a test waits for.
print_end:
        moveq   #'E',%d1
        bsr     print_char
        moveq   #'N',%d1
        bsr     print_char
        moveq   #'D',%d1
        bsr     print_char
        moveq   #10,%d1

| Sends the byte in d1.
print_char:
        btst    #13-8,SERDATR(%a6)              | transmit buffer empty
        beq.s   print_char
        and.w   #0xFF,%d1
        or.w    #0x100,%d1                      | stop bit
        move.w  %d1,SERDAT(%a6)
        rts
