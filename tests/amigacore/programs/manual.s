| Paula without DMA: channel 0 plays the words the CPU writes to AUD0DAT, period 400, full volume.
| Each word taken raises the level 4 interrupt; the handler answers with the next word, alternately
| $6464 and $9C9C (a square wave of four samples: 3546895 / 400 / 4 = 2216.8 Hz), 4000 words in all
| (0.902 s). At the last word it leaves the request unanswered, so the channel stops when that word
| ends. RESULTS +0 counts the interrupts, +2 holds the word last written.
        .include "hw.i"
        .equ    AUD0PER, 0x0A6
        .equ    AUD0VOL, 0x0A8
        .equ    AUD0DAT, 0x0AA
main:
        lea     level4(%pc),%a0
        move.l  %a0,0x70
        move.w  #0x6464,RESULTS+2       | the word last written
        move.w  #400,AUD0PER(%a6)
        move.w  #64,AUD0VOL(%a6)
        move.w  #0x7FFF,INTREQ(%a6)
        move.w  #0xC080,INTENA(%a6)     | master, AUD0
        move.w  #0x2000,%sr
        move.w  #0x6464,AUD0DAT(%a6)    | the first word starts the channel
        bra     idle

level4: addq.w  #1,RESULTS
        cmp.w   #4000,RESULTS
        bcc.s   1f
        eor.w   #0xF8F8,RESULTS+2       | $6464 <-> $9C9C
        move.w  RESULTS+2,AUD0DAT+CUSTOM
        move.w  #0x0080,INTREQ+CUSTOM
        rte
1:      move.w  #0x0080,INTENA+CUSTOM   | the last word: no answer
        rte

