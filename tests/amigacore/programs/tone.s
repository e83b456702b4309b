| Paula: two square waves of 16 samples (eight at +100, eight at -100). Channel 0 (left) plays them
| at period 200, channel 1 (right) at period 400 and half the volume: 3546895 / 200 / 16 = 1108.4 Hz
| on the left and half that, 554.2 Hz, on the right.
| With LOUD defined, Paula at its loudest: all four channels play squares of +-127 at volume 64,
| channels 0 (period 200) and 3 (period 267) on the left, 1 (period 400) and 2 (period 301) on the
| right: each side peaks at two full channels' height, and its two channels' edges meet now and then.
        .include "hw.i"
        .equ    AUD0LC,  0x0A0
        .equ    AUD0LEN, 0x0A4
        .equ    AUD0PER, 0x0A6
        .equ    AUD0VOL, 0x0A8
        .equ    AUD1LC,  0x0B0
        .equ    AUD1LEN, 0x0B4
        .equ    AUD1PER, 0x0B6
        .equ    AUD1VOL, 0x0B8
        .equ    AUD2LC,  0x0C0
        .equ    AUD2LEN, 0x0C4
        .equ    AUD2PER, 0x0C6
        .equ    AUD2VOL, 0x0C8
        .equ    AUD3LC,  0x0D0
        .equ    AUD3LEN, 0x0D4
        .equ    AUD3PER, 0x0D6
        .equ    AUD3VOL, 0x0D8

main:
        lea     PLANES,%a0
.ifdef LOUD
        move.l  #0x7F7F7F7F,(%a0)+
        move.l  #0x7F7F7F7F,(%a0)+
        move.l  #0x81818181,(%a0)+
        move.l  #0x81818181,(%a0)+
        lea     AUD0LC(%a6),%a1
        lea     periods,%a2
        moveq   #3,%d0
voice:  move.l  #PLANES,(%a1)
        move.w  #8,4(%a1)
        move.w  (%a2)+,6(%a1)
        move.w  #64,8(%a1)
        lea     0x10(%a1),%a1
        dbra    %d0,voice
        move.w  #0x820F,DMACON(%a6)     | DMA on, audio channels 0 to 3
        bra     idle
periods:
        .word   200,400,301,267
.else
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
.endif
