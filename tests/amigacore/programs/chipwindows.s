| What the chipset windows look at: a lores picture of four planes (320 x 256, each plane 40 bytes a
| row, filled with a scrambled pattern so every plane differs), sprite 0 on lines $50-$5F at horizontal
| position $90 and sprite 3 on lines $80-$8F at $C0, and a 554 Hz square wave on audio channel 2. The
| copper list also writes colour 31 on line $A0 and then starts a blit that copies 4 words by 16 rows of
| plane 1 (from row 100, byte 10) onto themselves, every frame, leaving the picture as it is.
| When the machine has the debugger's gate at $F0FF60, the picture and its palette are registered.
| Assembled with FILM defined (film.rom), the copper also paints the background in three bands:
| COLOR00 $000 from the frame's top, $00A from line $90 and $0A0 from line $C0; and instead of idling
| the program runs DF0's motor, steps its head out to cylinder 0 and reads 400 words from side 0 into
| DISKBUF after the sync word $4489, again each time the last read ends.
        .include "hw.i"
        .equ    AUD2LC,  0x0C0
        .equ    AUD2LEN, 0x0C4
        .equ    AUD2PER, 0x0C6
        .equ    AUD2VOL, 0x0C8
        .equ    PLANE_BYTES, 40*256
        .equ    WAVE, 0x3000
        .ifdef  FILM
        .equ    DSKPT,   0x020
        .equ    DSKLEN,  0x024
        .equ    ADKCON,  0x09E
        .equ    DSKSYNC, 0x07E
        .equ    DISKBUF, 0x20000
        .equ    DISK_WORDS, 400
        .endif
main:
        | The four planes, one after the other from PLANES.
        lea     PLANES,%a0
        move.l  #0x12345678,%d1
        move.w  #4*PLANE_BYTES/4-1,%d0
1:      move.l  %d1,(%a0)+
        rol.l   #7,%d1
        eor.l   #0x5A3C96E1,%d1
        add.l   #0x0F1E2D3B,%d1
        dbra    %d0,1b
        | Sprite lists and the wave.
        lea     sprite0(%pc),%a0
        lea     SPRITES,%a1
        move.w  #(sprite_end-sprite0)/2,%d0
        bsr     copy_words
        lea     WAVE,%a0
        move.l  #0x64646464,(%a0)+
        move.l  #0x64646464,(%a0)+
        move.l  #0x9C9C9C9C,(%a0)+
        move.l  #0x9C9C9C9C,(%a0)+
        | Sixteen playfield colours, then the sprites' colours.
        lea     palette(%pc),%a0
        lea     CUSTOM+COLOR00,%a1
        moveq   #16,%d0
        bsr     copy_words
        move.w  #0x0F00,COLOR00+34(%a6) | colour 17: sprite 0's colour 1
        move.w  #0x00F0,COLOR00+42(%a6) | colour 21: sprite 3's colour 1
        move.w  #0x2C81,DIWSTRT(%a6)
        move.w  #0x2CC1,DIWSTOP(%a6)
        move.w  #0x0038,DDFSTRT(%a6)
        move.w  #0x00D0,DDFSTOP(%a6)
        move.w  #0,BPL1MOD(%a6)
        move.w  #0,BPL2MOD(%a6)
        move.w  #0x4200,BPLCON0(%a6)
        move.w  #0x0024,BPLCON2(%a6)    | sprites in front of both playfields
        move.w  #2,COPCON(%a6)          | the copper may write the blitter's registers
        lea     coplist(%pc),%a0
        move.w  #(coplist_end-coplist)/2,%d0
        bsr     start_copper
        move.l  #WAVE,AUD2LC(%a6)
        move.w  #8,AUD2LEN(%a6)
        move.w  #400,AUD2PER(%a6)
        move.w  #64,AUD2VOL(%a6)
        move.w  #0x83E4,DMACON(%a6)     | DMA, bitplanes, copper, blitter, sprites, audio channel 2
        cmp.w   #0xA00E,0xF0FF60
        bne.s   9f
        moveq   #1,%d0
        lea     picture_record(%pc),%a0
        jsr     0xF0FF60
        moveq   #1,%d0
        lea     palette_record(%pc),%a0
        jsr     0xF0FF60
9:
        .ifdef  FILM
        move.b  #0xFF,CIAB+0x100        | no drive selected, motor line high...
        move.b  #0xFF,CIAB+0x300        | ...before port B drives the drive lines
        move.b  #0x7F,CIAB+0x100        | motor on...
        move.b  #0x77,CIAB+0x100        | ...latched by selecting DF0; side 0, head at cylinder 0
        | Out to cylinder 0: a step pulse at a time until the drive says track 0 (CIA-A's /TRK0).
seek:   btst    #4,CIAA
        beq.s   2f
        bclr    #0,CIAB+0x100
        bset    #0,CIAB+0x100
        move.w  #4000,%d0
3:      dbra    %d0,3b
        bra.s   seek
2:      move.w  #0x4489,DSKSYNC(%a6)
        move.w  #0x7F00,ADKCON(%a6)
        move.w  #0x9500,ADKCON(%a6)     | MFM, word sync
        move.w  #0x8210,DMACON(%a6)     | disk DMA
disk:   move.l  #DISKBUF,DSKPT(%a6)
        move.w  #0x4000,DSKLEN(%a6)
        move.w  #0x8000+DISK_WORDS,DSKLEN(%a6)
        move.w  #0x8000+DISK_WORDS,DSKLEN(%a6)
1:      btst    #1,INTREQR+1(%a6)       | DSKBLK: the read is done
        beq.s   1b
        move.w  #0x0002,INTREQ(%a6)
        bra.s   disk
        .else
        bra     idle
        .endif

| Debug-resource records: address, size, name (32 bytes), type, flags, width, height, planes,
| palette entries, 4 reserved bytes.
picture_record:
        .long   PLANES, 4*PLANE_BYTES
        .ascii  "picture"
        .space  25
        .word   0, 0, 320, 256, 4, 0
        .long   0
palette_record:
        .long   palette, 32
        .ascii  "colours"
        .space  25
        .word   1, 0, 0, 0, 0, 16
        .long   0

palette:
        .word   0x0000,0x0FFF,0x0F00,0x00F0,0x000F,0x0FF0,0x0F0F,0x00FF
        .word   0x0888,0x0444,0x0800,0x0080,0x0008,0x0880,0x0808,0x0088

coplist:
        .ifdef  FILM
        .word   COLOR00,0x0000
        .endif
        .word   BPL1PT+0,0x0001, BPL1PT+2,0x0000
        .word   BPL1PT+4,0x0001, BPL1PT+6,0x2800
        .word   BPL1PT+8,0x0001, BPL1PT+10,0x5000
        .word   BPL1PT+12,0x0001, BPL1PT+14,0x7800
        .word   SPR0PT+0,0x0000, SPR0PT+2,SPRITES
        .word   SPR0PT+4,0x0000, SPR0PT+6,SPRITES+sprite_none-sprite0
        .word   SPR0PT+8,0x0000, SPR0PT+10,SPRITES+sprite_none-sprite0
        .word   SPR0PT+12,0x0000, SPR0PT+14,SPRITES+sprite3-sprite0
        .word   SPR0PT+16,0x0000, SPR0PT+18,SPRITES+sprite_none-sprite0
        .word   SPR0PT+20,0x0000, SPR0PT+22,SPRITES+sprite_none-sprite0
        .word   SPR0PT+24,0x0000, SPR0PT+26,SPRITES+sprite_none-sprite0
        .word   SPR0PT+28,0x0000, SPR0PT+30,SPRITES+sprite_none-sprite0
        .ifdef  FILM
        .word   0x9001,0xFFFE, COLOR00,0x000A
        .endif
        | On line $A0, left of the display window, four writes to colour 31, which nothing shows: a row
        | of copper cells for the raster overlay to mark.
        .word   0xA035,0xFFFE
        .word   COLOR00+62,0x0000, COLOR00+62,0x0000, COLOR00+62,0x0000, COLOR00+62,0x0000
        .word   BLTCON0,0x09F0, BLTCON1,0x0000, BLTAFWM,0xFFFF, BLTALWM,0xFFFF
        .word   BLTAPT,0x0001, BLTAPTL,0x0FAA, BLTDPT,0x0001, BLTDPT+2,0x0FAA
        .word   BLTAMOD,32, BLTDMOD,32
        .word   BLTSIZE,16*64+4         | 16 rows of 4 words
        .ifdef  FILM
        .word   0xC001,0xFFFE, COLOR00,0x00A0
        .endif
        .word   0xFFFF,0xFFFE
coplist_end:

sprite0:                                | lines $50-$5F at horizontal position $90: colour 1
        .word   0x5048,0x6000
        .rept   16
        .word   0xFFFF,0x0000
        .endr
        .word   0,0
sprite3:                                | lines $80-$8F at $C0: colour 1
        .word   0x8060,0x9000
        .rept   16
        .word   0xF0F0,0x0000
        .endr
sprite_none:
        .word   0,0
sprite_end:
