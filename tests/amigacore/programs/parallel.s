| Parallel: prints `text` on the parallel port as a printer driver does: for each byte it waits while
| BUSY (CIA-B port A bit 0) is high, writes the byte to CIA-A's port B (the write is the strobe), and
| waits for the printer's acknowledge on CIA-A's /FLAG. Stores the status lines read before printing
| at RESULTS (a byte), counts the bytes printed at RESULTS+2 and sets RESULTS+4 when all are.
        .include "hw.i"
        .equ    PRB,    CIAA+0x100
        .equ    DDRB,   CIAA+0x300
        .equ    ICR,    CIAA+0xD00
main:
        move.b  #0xFF,DDRB              | the eight data lines are outputs
        move.b  CIAB,RESULTS
        lea     text(%pc),%a0
1:      move.b  (%a0)+,%d0
        beq.s   3f
2:      btst    #0,CIAB                 | BUSY
        bne.s   2b
        move.b  %d0,PRB
4:      btst    #4,ICR                  | FLAG: the byte was taken
        beq.s   4b
        addq.w  #1,RESULTS+2
        bra.s   1b
3:      move.w  #1,RESULTS+4
        bra     idle

text:   .asciz  "Printed on the parallel port.\n"
        .even
