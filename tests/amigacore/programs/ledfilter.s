| The LED filter: channel 0 (left) plays a two-sample wave (+100, -100) at period 124, 14.3 kHz;
| channel 1 (right) the 16-sample square wave at period 400, 554.2 Hz. The power LED (CIA-A port A
| bit 1, low = on) stays off for the first 50 frames and is then switched on, which switches the
| low-pass filter on. RESULTS +0 counts the frames.
        .include "hw.i"
        .equ    AUD0LC,  0x0A0
        .equ    AUD0LEN, 0x0A4
        .equ    AUD0PER, 0x0A6
        .equ    AUD0VOL, 0x0A8
        .equ    HIGH,    PLANES+16
main:
        lea     PLANES,%a0
        move.l  #0x64646464,(%a0)+
        move.l  #0x64646464,(%a0)+
        move.l  #0x9C9C9C9C,(%a0)+
        move.l  #0x9C9C9C9C,(%a0)+
        move.w  #0x649C,(%a0)+          | HIGH
        lea     AUD0LC(%a6),%a1
        move.l  #HIGH,(%a1)
        move.w  #1,4(%a1)
        move.w  #124,6(%a1)
        move.w  #64,8(%a1)
        move.l  #PLANES,16(%a1)
        move.w  #8,20(%a1)
        move.w  #400,22(%a1)
        move.w  #64,24(%a1)
        lea     level3(%pc),%a0
        move.l  %a0,0x6C
        move.w  #0x7FFF,INTREQ(%a6)
        move.w  #0xC020,INTENA(%a6)     | master, VERTB
        move.w  #0x8203,DMACON(%a6)     | DMA on, audio channels 0 and 1
        move.w  #0x2000,%sr
        bra     idle

level3: addq.w  #1,RESULTS
        cmp.w   #50,RESULTS
        bne.s   1f
        bclr    #1,CIAA                 | LED on: the filter too
1:      move.w  #0x0070,INTREQ+CUSTOM
        rte
