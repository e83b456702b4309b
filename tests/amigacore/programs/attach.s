| Paula's attached channels (ADKCON USE0V1 and USE2P3). Channel 0 modulates channel 1's volume and
| channel 2 modulates channel 3's period: each plays a block of two words, one per 35469 colour
| clocks (10 ms), and is not heard itself. Channels 1 (right) and 3 (left) play the 16-sample square
| wave of the tone program (+100 x 8, -100 x 8). So the right side alternates 10 ms at volume 64 and
| 10 ms at volume 16 (period 200), the left side 10 ms at period 200 (1108.4 Hz) and 10 ms at period
| 400 (554.2 Hz), full volume.
        .include "hw.i"
        .equ    AUD0LC,  0x0A0
        .equ    AUD0LEN, 0x0A4
        .equ    AUD0PER, 0x0A6
        .equ    AUD0VOL, 0x0A8
        .equ    ADKCON,  0x09E
        .equ    WAVE,    PLANES
        .equ    VOLUMES, PLANES+16
        .equ    PERIODS, PLANES+20
main:
        lea     WAVE,%a0
        move.l  #0x64646464,(%a0)+
        move.l  #0x64646464,(%a0)+
        move.l  #0x9C9C9C9C,(%a0)+
        move.l  #0x9C9C9C9C,(%a0)+
        move.l  #0x00400010,(%a0)+      | VOLUMES: 64, 16
        move.l  #0x00C80190,(%a0)+      | PERIODS: 200, 400
        lea     AUD0LC(%a6),%a1
        | channel 0: the volumes for channel 1
        move.l  #VOLUMES,(%a1)
        move.w  #2,4(%a1)
        move.w  #35469,6(%a1)
        | channel 1: the wave, period 200
        move.l  #WAVE,16(%a1)
        move.w  #8,20(%a1)
        move.w  #200,22(%a1)
        move.w  #64,24(%a1)
        | channel 2: the periods for channel 3
        move.l  #PERIODS,32(%a1)
        move.w  #2,36(%a1)
        move.w  #35469,38(%a1)
        | channel 3: the wave, full volume
        move.l  #WAVE,48(%a1)
        move.w  #8,52(%a1)
        move.w  #200,54(%a1)
        move.w  #64,56(%a1)
        move.w  #0x8041,ADKCON(%a6)     | USE0V1, USE2P3
        move.w  #0x820F,DMACON(%a6)     | DMA on, all four channels
        bra     idle
