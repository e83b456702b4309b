| Shared by the chip test programs: register offsets and the start-up every program runs. Each
| program is linked at $F80000 and booted by the core as its Kickstart; it ends in `idle`, and the
| test reads the picture, chip RAM and the serial port.

        .equ    CUSTOM,   0xDFF000
        .equ    CIAA,     0xBFE001
        .equ    CIAB,     0xBFD000
        .equ    DMACONR,  0x002
        .equ    VPOSR,    0x004
        .equ    VHPOSR,   0x006
        .equ    CLXDAT,   0x00E
        .equ    SERDATR,  0x018
        .equ    INTENAR,  0x01C
        .equ    INTREQR,  0x01E
        .equ    COPCON,   0x02E
        .equ    SERDAT,   0x030
        .equ    SERPER,   0x032
        .equ    BLTCON0,  0x040
        .equ    BLTCON1,  0x042
        .equ    BLTAFWM,  0x044
        .equ    BLTALWM,  0x046
        .equ    BLTCPT,   0x048
        .equ    BLTBPT,   0x04C
        .equ    BLTAPT,   0x050
        .equ    BLTAPTL,  0x052
        .equ    BLTDPT,   0x054
        .equ    BLTSIZE,  0x058
        .equ    BLTCMOD,  0x060
        .equ    BLTBMOD,  0x062
        .equ    BLTAMOD,  0x064
        .equ    BLTDMOD,  0x066
        .equ    BLTCDAT,  0x070
        .equ    BLTBDAT,  0x072
        .equ    BLTADAT,  0x074
        .equ    COP1LC,   0x080
        .equ    COPJMP1,  0x088
        .equ    DIWSTRT,  0x08E
        .equ    DIWSTOP,  0x090
        .equ    DDFSTRT,  0x092
        .equ    DDFSTOP,  0x094
        .equ    DMACON,   0x096
        .equ    CLXCON,   0x098
        .equ    INTENA,   0x09A
        .equ    INTREQ,   0x09C
        .equ    BPL1PT,   0x0E0
        .equ    BPLCON0,  0x100
        .equ    BPLCON1,  0x102
        .equ    BPLCON2,  0x104
        .equ    BPL1MOD,  0x108
        .equ    BPL2MOD,  0x10A
        .equ    SPR0PT,   0x120
        .equ    COLOR00,  0x180

        | Where the programs keep things in chip RAM.
        .equ    RESULTS,  0x00400       | words and longs the tests read
        .equ    COPLIST,  0x01000       | copper list
        .equ    SPRITES,  0x02000       | sprite data
        .equ    PLANES,   0x10000       | bitplanes

        .text
        .globl  _start
rom_header:
        .long   0x00080000              | initial SSP
        .long   _start                  | initial PC
_start:
        move.b  #3,CIAA+0x200           | DDRA: OVL and LED are outputs
        move.b  #2,CIAA                 | overlay off: chip RAM at 0
        lea     0x80000,%sp
        lea     CUSTOM,%a6
        move.w  #0x7FFF,INTENA(%a6)
        move.w  #0x7FFF,INTREQ(%a6)
        move.w  #0x7FFF,DMACON(%a6)
        lea     RESULTS,%a0
        move.w  #255,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b
        bra     main

| Copies d0 words from (a0) to (a1).
copy_words:
        subq.w  #1,%d0
1:      move.w  (%a0)+,(%a1)+
        dbra    %d0,1b
        rts

| Copies the copper list of d0 words at (a0) to COPLIST and starts the copper there.
start_copper:
        lea     COPLIST,%a1
        bsr     copy_words
        move.l  #COPLIST,COP1LC(%a6)
        move.w  %d0,COPJMP1(%a6)
        rts

| A lores display of one plane, 320 pixels from the standard window's left edge: d0 = DIWSTOP,
| d1 = BPL1MOD, d2 and d3 = colours 0 and 1.
one_plane_display:
        move.w  %d2,COLOR00(%a6)
        move.w  %d3,COLOR00+2(%a6)
        move.w  #0x2C81,DIWSTRT(%a6)
        move.w  %d0,DIWSTOP(%a6)
        move.w  #0x0038,DDFSTRT(%a6)
        move.w  #0x00D0,DDFSTOP(%a6)
        move.w  %d1,BPL1MOD(%a6)
        move.w  #0x1200,BPLCON0(%a6)
        rts

| Waits for the blitter to finish.
wait_blit:
        btst    #6,DMACONR(%a6)
1:      btst    #6,DMACONR(%a6)
        bne.s   1b
        rts

idle:   stop    #0x2000
        bra.s   idle

| The "M" line of the chip-reading programs, the chip RAM's size by mirrors: a word written at
| $7000 + n * $80000 for n = 3 down to 0, then the four read back from n = 0 on (with serial.i's
| routines; d0-d3 and a0 are changed).
        .macro  PRINT_CHIP_MIRRORS
        moveq   #'M',%d1
        bsr     print_char
        move.w  #0x4444,0x187000
        move.w  #0x3333,0x107000
        move.w  #0x2222,0x087000
        move.w  #0x1111,0x007000
        lea     0x007000,%a0
        moveq   #3,%d3
1:      moveq   #' ',%d1
        bsr     print_char
        move.w  (%a0),%d0
        moveq   #3,%d2
        bsr     print_digits
        add.l   #0x80000,%a0
        dbra    %d3,1b
        moveq   #10,%d1
        bsr     print_char
        .endm
