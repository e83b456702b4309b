| Shared by the AGA display programs, included after their code (and serial.i's printing): the
| copper MOVEs that load Lisa's 24-bit colours. The program defines rgb (register d5's colour in
| d6 as $RRGGBB; d7 may be used).

| Draws d0 lines of d1 pixels, the first line at a0 (plane 1), the lines a3 bytes apart and the
| planes a2, whose bits are clear: the routine at a4 gives pixel d3 of line d2 in d4 (it may use
| d5-d7; d5 is not kept from one pixel to the next).
draw:   moveq   #0,%d2                  | line
1:      moveq   #0,%d3                  | pixel
2:      jsr     (%a4)
        bsr     plot
        addq.w  #1,%d3
        cmp.w   %d1,%d3
        bne.s   2b
        add.l   %a3,%a0
        addq.w  #1,%d2
        cmp.w   %d0,%d2
        bne.s   1b
        rts

| Sets pixel d3 of the line at a0 to colour d4 (d4, d5 and a1 are used).
plot:   move.w  %d3,%d5
        lsr.w   #3,%d5
        lea     (%a0,%d5.w),%a1
        move.w  %d3,%d5
        not.w   %d5
        and.w   #7,%d5
1:      lsr.b   #1,%d4
        bcc.s   2f
        bset    %d5,(%a1)
2:      add.l   %a2,%a1
        tst.b   %d4
        bne.s   1b
        rts

| The MOVEs at (a1) that load all 256 registers with rgb's colours, a bank of 32 at a time through
| BPLCON3's bank bits (PF2OF 3 and BRDRBLNK beside them): the high nibbles, then with LOCT the low
| ones. d0-d3 and d5-d7 are used.
palette_moves:
        moveq   #0,%d1                  | bank
1:      move.w  %d1,%d2
        ror.w   #3,%d2                  | bank << 13
        or.w    #0x0C20,%d2             | PF2OF 3, BRDRBLNK
        move.w  #BPLCON3,(%a1)+
        move.w  %d2,(%a1)+
        moveq   #4,%d0                  | high nibbles
        bsr     bank_moves
        or.w    #0x0200,%d2             | LOCT
        move.w  #BPLCON3,(%a1)+
        move.w  %d2,(%a1)+
        moveq   #0,%d0                  | low nibbles
        bsr     bank_moves
        addq.w  #1,%d1
        cmp.w   #8,%d1
        bne.s   1b
        rts

| The MOVEs at (a1) that set COLOR00 to d6 ($RRGGBB) in bank 0: the high nibbles, then with LOCT
| the low ones (d7 is used).
colour00_moves:
        move.l  %d6,-(%sp)
        COP     BPLCON3,0x0C20
        lsr.l   #4,%d6
        and.l   #0x0F0F0F,%d6
        bsr     pack
        move.w  #COLOR00,(%a1)+
        move.w  %d6,(%a1)+
        COP     BPLCON3,0x0E20
        move.l  (%sp)+,%d6
        and.l   #0x0F0F0F,%d6
        bsr     pack
        move.w  #COLOR00,(%a1)+
        move.w  %d6,(%a1)+
        rts

| The 32 MOVEs of bank d1's colour registers at (a1): their high nibbles (d0 = 4) or low ones (d0 = 0).
bank_moves:
        moveq   #0,%d3                  | register
1:      move.w  %d3,%d5
        add.w   %d5,%d5
        add.w   #COLOR00,%d5
        move.w  %d5,(%a1)+
        move.w  %d1,%d5
        lsl.w   #5,%d5
        add.w   %d3,%d5                 | i
        bsr     rgb
        lsr.l   %d0,%d6
        and.l   #0x0F0F0F,%d6
        bsr     pack
        move.w  %d6,(%a1)+
        addq.w  #1,%d3
        cmp.w   #32,%d3
        bne.s   1b
        rts

| d6 = $0R0G0B becomes the word $0RGB (d7 is used).
pack:   move.l  %d6,-(%sp)
        move.l  %d6,%d7
        lsr.l   #8,%d7
        and.w   #0x0F00,%d7
        lsr.l   #4,%d6
        and.w   #0x00F0,%d6
        or.w    %d6,%d7
        move.l  (%sp)+,%d6
        and.w   #0x000F,%d6
        or.w    %d7,%d6
        rts

| MOVEs at (a1) pointing d1 planes at d0, d0 + d3, ...; from plane (d2 - BPL1PT) / 4 + 1 at
| plane_moves_from.
plane_moves:
        move.w  #BPL1PT,%d2
plane_moves_from:
1:      move.w  %d2,(%a1)+
        swap    %d0
        move.w  %d0,(%a1)+
        swap    %d0
        addq.w  #2,%d2
        move.w  %d2,(%a1)+
        move.w  %d0,(%a1)+
        addq.w  #2,%d2
        add.l   %d3,%d0
        subq.w  #1,%d1
        bne.s   1b
        rts

| MOVEs at (a1) pointing sprite 0 at SPRITES, sprite 1 at d0 and sprites 2-7 at d1 (addresses in the
| first 64 KiB; d2 is used).
sprite_moves:
        COP     SPR0PT,0
        COP     SPR0PT+2,SPRITES
        COP     SPR0PT+4,0
        move.w  #SPR0PT+6,(%a1)+
        move.w  %d0,(%a1)+
        move.w  #SPR0PT+8,%d2
1:      move.w  %d2,(%a1)+
        clr.w   (%a1)+
        addq.w  #2,%d2
        move.w  %d2,(%a1)+
        move.w  %d1,(%a1)+
        addq.w  #2,%d2
        cmp.w   #SPR0PT+32,%d2
        bne.s   1b
        rts
