| Paula: two square waves of 16 samples (eight at +100, eight at -100). Channel 0 (left) plays them
| at period 200, channel 1 (right) at period 400 and half the volume: 3546895 / 200 / 16 = 1108.4 Hz
| on the left and half that, 554.2 Hz, on the right.
        .include "hw.i"
        .equ    AUD0LC,  0x0A0
        .equ    AUD0LEN, 0x0A4
        .equ    AUD0PER, 0x0A6
        .equ    AUD0VOL, 0x0A8
        .equ    AUD1LC,  0x0B0
        .equ    AUD1LEN, 0x0B4
        .equ    AUD1PER, 0x0B6
        .equ    AUD1VOL, 0x0B8

main:
        lea     PLANES,%a0
        move.l  #0x64646464,(%a0)+
        move.l  #0x64646464,(%a0)+
        move.l  #0x9C9C9C9C,(%a0)+
        move.l  #0x9C9C9C9C,(%a0)+
        move.l  #PLANES,AUD0LC(%a6)
        move.w  #8,AUD0LEN(%a6)
        move.w  #200,AUD0PER(%a6)
        move.w  #64,AUD0VOL(%a6)
        move.l  #PLANES,AUD1LC(%a6)
        move.w  #8,AUD1LEN(%a6)
        move.w  #400,AUD1PER(%a6)
        move.w  #32,AUD1VOL(%a6)
        move.w  #0x8203,DMACON(%a6)     | DMA on, audio channels 0 and 1
        bra     idle
