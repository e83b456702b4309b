| Shared by the programs whose CPU keeps the chip bus busy: included after a program's own code.

| Runs a loop in chip RAM (at $7000) for ever: it reads VPOSR and writes and reads the chip RAM
| word at $7800, so that the CPU's bus cycles share the chip bus with the DMA and run ahead of the
| chips by up to an instruction.
busy_in_chip_ram:
        lea     busy_loop(%pc),%a0
        lea     0x7000,%a1
        move.w  #(busy_loop_end-busy_loop)/2,%d0
        bsr     copy_words
        lea     0x7800,%a0
        jmp     0x7000
busy_loop:
        move.w  VPOSR(%a6),%d0
        move.l  %d0,(%a0)
        tst.w   (%a0)
        bra.s   busy_loop
busy_loop_end:
