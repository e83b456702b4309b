| Display options: two lores planes in the standard window, every line showing one row (modulo -40):
| plane 1 all ones, plane 2 all zeros, so the window is colour 1, red ($F00), on colour 0, black.
| Colours 2 and 3 are green ($0F0) and blue ($00F). BPLCON1 delays both playfields by 3 pixels. The
| vertical-blank interrupt sets colour 1 red and points the planes at their rows each frame; the
| copper sets colour 1 to white ($FFF) at line $80 and points plane 1 at the zero row at line $A0,
| so the window is red down to line $7F, white from $80 to $9F and black from $A0 on. Every frame
| the CPU clears the word at TARGET and the blitter fills it ($FFFF, D only, minterm $FF); a second
| blit fills words 2 and 3 of plane 1's row, which the window shows on every line down to $9F.
        .include "hw.i"
        .equ    ROW,    PLANES
        .equ    ZERO,   PLANES+0x100
        .equ    TARGET, 0x5000
main:
        lea     ROW,%a0
        moveq   #9,%d0
1:      move.l  #0xFFFFFFFF,(%a0)+
        dbra    %d0,1b
        lea     ZERO,%a0
        moveq   #9,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b
        move.w  #0x0000,COLOR00(%a6)
        move.w  #0x0F00,COLOR00+2(%a6)
        move.w  #0x00F0,COLOR00+4(%a6)
        move.w  #0x000F,COLOR00+6(%a6)
        move.w  #0x2C81,DIWSTRT(%a6)
        move.w  #0x2CC1,DIWSTOP(%a6)
        move.w  #0x0038,DDFSTRT(%a6)
        move.w  #0x00D0,DDFSTOP(%a6)
        move.w  #-40,BPL1MOD(%a6)
        move.w  #-40,BPL2MOD(%a6)
        move.w  #0x2200,BPLCON0(%a6)
        move.w  #0x0033,BPLCON1(%a6)
        move.w  #0x0000,BPLCON2(%a6)
        bsr     point_planes
        lea     coplist(%pc),%a0
        move.w  #(coplist_end-coplist)/2,%d0
        bsr     start_copper
        lea     vertb(%pc),%a0
        move.l  %a0,0x6C                | level 3 autovector
        move.w  #0x83C0,DMACON(%a6)     | DMA on: bitplanes, copper, blitter
        move.w  #0xC020,INTENA(%a6)     | vertical blank interrupt
frame:  stop    #0x2000                 | wait for the next frame
        clr.w   TARGET
        move.w  #0x01FF,BLTCON0(%a6)    | D only, minterm $FF: all ones
        move.w  #0,BLTCON1(%a6)
        move.l  #TARGET,BLTDPT(%a6)
        move.w  #0,BLTDMOD(%a6)
        move.w  #(1<<6)+1,BLTSIZE(%a6)
        bsr     wait_blit
        move.l  #ROW+4,BLTDPT(%a6)      | words 2 and 3 of plane 1's row, all ones as before
        move.w  #(1<<6)+2,BLTSIZE(%a6)
        bsr     wait_blit
        bra.s   frame

point_planes:
        move.l  #ROW,BPL1PT(%a6)
        move.l  #ZERO,BPL1PT+4(%a6)
        rts

vertb:  move.w  #0x0020,INTREQ(%a6)
        bsr     point_planes
        move.w  #0x0F00,COLOR00+2(%a6)  | colour 1 red again for the frame's top
        rte

coplist:
        .word   0x8001,0xFFFE, COLOR00+2,0x0FFF         | line $80: colour 1 white
        .word   0xA001,0xFFFE, BPL1PT,ZERO>>16, BPL1PT+2,ZERO&0xFFFF   | line $A0: plane 1 at the zero row
        .word   0xFFFF,0xFFFE
coplist_end:
