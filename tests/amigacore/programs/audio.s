| Paula: channel 0's DMA plays a block of 100 words at period 200; its interrupt (level 4) comes
| when the block starts and each time it starts again. RESULTS +0 counts them, +2 the vertical blanks.
        .include "hw.i"
        .equ    AUD0LC,  0x0A0
        .equ    AUD0LEN, 0x0A4
        .equ    AUD0PER, 0x0A6
        .equ    AUD0VOL, 0x0A8
main:
        lea     level4(%pc),%a0
        move.l  %a0,0x70
        lea     level3(%pc),%a0
        move.l  %a0,0x6C
        move.l  #PLANES,AUD0LC(%a6)
        move.w  #100,AUD0LEN(%a6)
        move.w  #200,AUD0PER(%a6)
        move.w  #64,AUD0VOL(%a6)
        move.w  #0x7FFF,INTREQ(%a6)
        move.w  #0xC0A0,INTENA(%a6)     | master, AUD0, VERTB
        move.w  #0x8201,DMACON(%a6)     | DMA on, audio channel 0
        move.w  #0x2000,%sr
        bra     idle

level4: addq.w  #1,RESULTS
        move.w  #0x0080,INTREQ+CUSTOM
        rte

level3: addq.w  #1,RESULTS+2
        move.w  #0x0070,INTREQ+CUSTOM
        rte
