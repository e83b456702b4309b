| Boot ROM of the built-in core, mapped at $F80000 (and at 0 while the CIA-A overlay bit is set).
|
| It stands in for a Kickstart where none is installed: it turns the overlay off, finds the memory,
| fills the exception vectors, builds a minimal ExecBase with its system lists and memory list, prints a
| banner on the serial port and waits for interrupts. Everything is position independent apart from
| the reset vector, so the image is assembled and copied out without linking.

        .text
        .globl  rom_start

        .equ    ROM_BASE,       0x00F80000
        .equ    CUSTOM,         0x00DFF000
        .equ    CIAA_PRA,       0x00BFE001
        .equ    CIAA_DDRA,      0x00BFE201

        | Custom chip register offsets
        .equ    SERDATR,        0x018
        .equ    SERDAT,         0x030
        .equ    SERPER,         0x032
        .equ    DMACON,         0x096
        .equ    INTENA,         0x09A
        .equ    INTREQ,         0x09C
        .equ    COLOR00,        0x180

        | Low memory layout
        .equ    EXECBASE,       0x00000800
        .equ    LVO_SLOTS,      170             | jump table slots below ExecBase
        .equ    MEMHDR_FAST,    0x00000A80
        .equ    MEMHDR_SLOW,    0x00000AA0
        .equ    MEMHDR_CHIP,    0x00000AC0
        .equ    VBL_COUNTER,    0x00000AE0      | frames counted by the level 3 handler
        .equ    STACK_LOWER,    0x00001000
        .equ    STACK_UPPER,    0x00002000
        .equ    CHIP_FREE,      0x00002000      | first byte of chip RAM handed to the allocator

        | ExecBase offsets (struct Library, then exec's own fields)
        .equ    LN_SUCC,        0
        .equ    LN_PRED,        4
        .equ    LN_TYPE,        8
        .equ    LN_PRI,         9
        .equ    LN_NAME,        10
        .equ    LIB_NEGSIZE,    16
        .equ    LIB_POSSIZE,    18
        .equ    LIB_VERSION,    20
        .equ    LIB_REVISION,   22
        .equ    LIB_IDSTRING,   24
        .equ    LIB_OPENCNT,    32
        .equ    SOFTVER,        34
        .equ    CHKBASE,        38
        .equ    SYSSTKUPPER,    54
        .equ    SYSSTKLOWER,    58
        .equ    MAXLOCMEM,      62
        .equ    MAXEXTMEM,      78
        .equ    CHKSUM,         82
        .equ    THISTASK,       276
        .equ    ATTNFLAGS,      296
        .equ    MEMLIST,        322
        .equ    RESOURCELIST,   336
        .equ    DEVICELIST,     350
        .equ    INTRLIST,       364
        .equ    LIBLIST,        378
        .equ    PORTLIST,       392
        .equ    TASKREADY,      406
        .equ    TASKWAIT,       420
        .equ    VBLANKFREQ,     530
        .equ    POWERFREQ,      531
        .equ    SEMAPHORELIST,  532
        .equ    EXECBASE_SIZE,  632

        | MemHeader offsets
        .equ    MH_ATTRIBUTES,  14
        .equ    MH_FIRST,       16
        .equ    MH_LOWER,       20
        .equ    MH_UPPER,       24
        .equ    MH_FREE,        28

        | Node types
        .equ    NT_TASK,        1
        .equ    NT_INTERRUPT,   2
        .equ    NT_DEVICE,      3
        .equ    NT_MSGPORT,     4
        .equ    NT_RESOURCE,    8
        .equ    NT_LIBRARY,     9
        .equ    NT_MEMORY,      10
        .equ    NT_SIGNALSEM,   15

        .equ    MEMF_PUBLIC,    1
        .equ    MEMF_CHIP,      2
        .equ    MEMF_FAST,      4

        .equ    PROBE_MARK,     0x56534C21      | "VSL!"

rom_start:
        .long   STACK_UPPER                     | reset SSP
        .long   ROM_BASE + (entry - rom_start)  | reset PC
        .ascii  "VSLBOOT\0"

entry:
        move.w  #0x2700,%sr
        | The overlay hides chip RAM behind the ROM: turn it off first (power LED on as well).
        move.b  #3,CIAA_DDRA
        move.b  #0,CIAA_PRA
        lea     CUSTOM,%a4
        move.w  #0x7FFF,INTENA(%a4)
        move.w  #0x7FFF,INTREQ(%a4)
        move.w  #0x7FFF,DMACON(%a4)
        move.w  #0x0135,COLOR00(%a4)
        move.w  #368,SERPER(%a4)                | 9600 baud on a PAL machine
        lea     STACK_UPPER,%sp

        | Chip RAM: 512 KiB, 1 MiB or 2 MiB; a smaller chip RAM shows up mirrored further up.
        clr.l   0
        move.l  #0x00080000,%d7
1:      cmp.l   #0x00200000,%d7
        bcc.s   2f
        move.l  %d7,%a0
        move.l  #PROBE_MARK,(%a0)
        cmp.l   #PROBE_MARK,0
        beq.s   2f
        cmp.l   #PROBE_MARK,(%a0)
        bne.s   2f
        clr.l   (%a0)
        add.l   %d7,%d7
        bra.s   1b
2:      clr.l   0
        | Slow RAM at $C00000 (up to 1.5 MiB) and fast RAM at $200000 (up to 8 MiB), probed in 64 KiB steps.
        lea     0x00C00000,%a0
        move.l  #0x00180000,%d3
        bsr     ProbeRam
        move.l  %d1,%d6
        lea     0x00200000,%a0
        move.l  #0x00800000,%d3
        bsr     ProbeRam
        move.l  %d1,%d5

        bsr     InstallVectors
        bsr     BuildExecBase

        lea     banner(%pc),%a0
        bsr     PutString
        lea     chip_text(%pc),%a0
        move.l  %d7,%d0
        bsr     PutLabelledHex
        lea     slow_text(%pc),%a0
        move.l  %d6,%d0
        bsr     PutLabelledHex
        lea     fast_text(%pc),%a0
        move.l  %d5,%d0
        bsr     PutLabelledHex
        lea     exec_text(%pc),%a0
        move.l  4,%d0
        bsr     PutLabelledHex
        lea     ready_text(%pc),%a0
        bsr     PutString

        | Count frames with the vertical blank interrupt and sleep in between.
        clr.l   VBL_COUNTER
        move.w  #0xC020,INTENA(%a4)
idle:   stop    #0x2000
        bra.s   idle

| ProbeRam: a0 = start, d3 = largest size; returns d1 = bytes of RAM found from a0 on.
ProbeRam:
        moveq   #0,%d1
1:      cmp.l   %d3,%d1
        bcc.s   2f
        lea     0(%a0,%d1.l),%a1
        move.l  #PROBE_MARK,(%a1)
        cmp.l   #PROBE_MARK,(%a1)
        bne.s   2f
        clr.l   (%a1)
        add.l   #0x00010000,%d1
        bra.s   1b
2:      rts

| Exception vectors 2-255 point at one stub each, so the handler can tell which one fired; the
| autovectors 24-31 go to the interrupt handler.
InstallVectors:
        lea     vector_stubs(%pc),%a0
        lea     8,%a1
        moveq   #2,%d0
        addq.l  #8,%a0
1:      move.l  %a0,(%a1)+
        addq.l  #4,%a0
        addq.w  #1,%d0
        cmp.w   #256,%d0
        bne.s   1b
        lea     interrupt(%pc),%a0
        lea     24*4,%a1
        moveq   #7,%d0
2:      move.l  %a0,(%a1)+
        dbf     %d0,2b
        rts

BuildExecBase:
        lea     EXECBASE,%a6
        | Clear the structure and the jump table below it.
        lea     -LVO_SLOTS*6(%a6),%a0
        move.w  #(LVO_SLOTS*6+EXECBASE_SIZE)/2-1,%d0
1:      clr.w   (%a0)+
        dbf     %d0,1b
        | Each jump table slot raises a line-A exception that names the library vector offset it
        | belongs to, followed by a return; the core answers supported calls there.
        lea     -6(%a6),%a0
        move.w  #0xA001,%d1
        move.w  #LVO_SLOTS-1,%d0
2:      move.w  %d1,(%a0)
        move.w  #0x4E75,2(%a0)
        move.w  #0x4E71,4(%a0)
        subq.l  #6,%a0
        addq.w  #1,%d1
        dbf     %d0,2b

        move.b  #NT_LIBRARY,LN_TYPE(%a6)
        lea     exec_name(%pc),%a0
        move.l  %a0,LN_NAME(%a6)
        move.w  #LVO_SLOTS*6,LIB_NEGSIZE(%a6)
        move.w  #EXECBASE_SIZE,LIB_POSSIZE(%a6)
        move.w  #34,LIB_VERSION(%a6)
        move.w  #1,LIB_REVISION(%a6)
        lea     exec_id(%pc),%a0
        move.l  %a0,LIB_IDSTRING(%a6)
        move.w  #1,LIB_OPENCNT(%a6)
        move.w  #1,SOFTVER(%a6)
        move.l  %a6,%d0
        not.l   %d0
        move.l  %d0,CHKBASE(%a6)
        move.l  #STACK_UPPER,SYSSTKUPPER(%a6)
        move.l  #STACK_LOWER,SYSSTKLOWER(%a6)
        move.l  %d7,MAXLOCMEM(%a6)
        clr.l   MAXEXTMEM(%a6)
        tst.l   %d6
        beq.s   3f
        move.l  %d6,%d0
        add.l   #0x00C00000,%d0
        move.l  %d0,MAXEXTMEM(%a6)
3:      clr.l   THISTASK(%a6)
        clr.w   ATTNFLAGS(%a6)
        move.b  #50,VBLANKFREQ(%a6)
        move.b  #50,POWERFREQ(%a6)

        lea     list_table(%pc),%a2
4:      move.w  (%a2)+,%d0
        beq.s   5f
        lea     0(%a6,%d0.w),%a0
        move.b  (%a2)+,12(%a0)
        addq.l  #1,%a2
        bsr     NewList
        bra.s   4b
5:
        lea     LIBLIST(%a6),%a0
        move.l  %a6,%a1
        bsr     AddTail

        | Memory list, highest priority first: fast, slow, chip.
        tst.l   %d5
        beq.s   6f
        lea     MEMHDR_FAST,%a1
        lea     0x00200000,%a0
        move.l  %d5,%d0
        moveq   #MEMF_PUBLIC+MEMF_FAST,%d1
        moveq   #0,%d2
        lea     fast_name(%pc),%a3
        bsr     AddMemory
6:      tst.l   %d6
        beq.s   7f
        lea     MEMHDR_SLOW,%a1
        lea     0x00C00000,%a0
        move.l  %d6,%d0
        moveq   #MEMF_PUBLIC+MEMF_FAST,%d1
        moveq   #-5,%d2
        lea     slow_name(%pc),%a3
        bsr     AddMemory
7:      lea     MEMHDR_CHIP,%a1
        lea     CHIP_FREE,%a0
        move.l  %d7,%d0
        sub.l   #CHIP_FREE,%d0
        moveq   #MEMF_PUBLIC+MEMF_CHIP,%d1
        moveq   #-10,%d2
        lea     chip_name(%pc),%a3
        bsr     AddMemory

        | The words from SoftVer to ChkSum add up to $FFFF, as system software checks.
        lea     SOFTVER(%a6),%a0
        moveq   #0,%d0
        moveq   #(CHKSUM-SOFTVER)/2-1,%d1
8:      add.w   (%a0)+,%d0
        dbf     %d1,8b
        not.w   %d0
        move.w  %d0,CHKSUM(%a6)

        move.l  %a6,4
        rts

| AddMemory: a1 = MemHeader, a0 = first free byte, d0 = bytes, d1 = attributes, d2 = priority,
| a3 = name. The whole range becomes one free chunk.
AddMemory:
        move.b  #NT_MEMORY,LN_TYPE(%a1)
        move.b  %d2,LN_PRI(%a1)
        move.l  %a3,LN_NAME(%a1)
        move.w  %d1,MH_ATTRIBUTES(%a1)
        move.l  %a0,MH_FIRST(%a1)
        move.l  %a0,MH_LOWER(%a1)
        move.l  %a0,%d1
        add.l   %d0,%d1
        move.l  %d1,MH_UPPER(%a1)
        move.l  %d0,MH_FREE(%a1)
        clr.l   (%a0)                           | mc_Next
        move.l  %d0,4(%a0)                      | mc_Bytes
        lea     MEMLIST(%a6),%a0
        bra     AddTail

| NewList: a0 = list. Head points at the tail, the tail is null, TailPred points at the head.
NewList:
        move.l  %a0,8(%a0)
        clr.l   4(%a0)
        lea     4(%a0),%a1
        move.l  %a1,(%a0)
        rts

| AddTail: a0 = list, a1 = node.
AddTail:
        move.l  8(%a0),%d0
        move.l  %a1,8(%a0)
        lea     4(%a0),%a0
        move.l  %a0,LN_SUCC(%a1)
        move.l  %d0,LN_PRED(%a1)
        move.l  %d0,%a0
        move.l  %a1,LN_SUCC(%a0)
        rts

| PutChar: d0.b = character; waits until the transmit buffer is empty.
PutChar:
        btst    #5,CUSTOM+SERDATR
        beq.s   PutChar
        and.w   #0x00FF,%d0
        or.w    #0x0100,%d0                     | stop bit
        move.w  %d0,CUSTOM+SERDAT
        rts

| PutString: a0 = NUL-terminated text.
PutString:
        move.b  (%a0)+,%d0
        beq.s   1f
        bsr.s   PutChar
        bra.s   PutString
1:      rts

| PutLabelledHex: a0 = label, d0 = value; prints the label, "$" and eight hex digits, then CR LF.
PutLabelledHex:
        move.l  %d0,%d2
        bsr.s   PutString
        moveq   #0x24,%d0                       | "$"
        bsr.s   PutChar
        moveq   #7,%d3
1:      rol.l   #4,%d2
        move.b  %d2,%d0
        and.w   #15,%d0
        move.b  hex_digits(%pc,%d0.w),%d0
        bsr.s   PutChar
        dbf     %d3,1b
        lea     crlf(%pc),%a0
        bra.s   PutString

hex_digits:
        .ascii  "0123456789ABCDEF"

| Level 1-7 autovectors: count vertical blanks, acknowledge everything.
interrupt:
        movem.l %d0/%a0,-(%sp)
        lea     CUSTOM,%a0
        move.w  0x01E(%a0),%d0                  | INTREQR
        btst    #5,%d0
        beq.s   1f
        addq.l  #1,VBL_COUNTER
1:      move.w  #0x3FFF,INTREQ(%a0)
        movem.l (%sp)+,%d0/%a0
        rte

| An exception nothing handles: name the vector on the serial port and stop.
unexpected:
        move.l  (%sp)+,%d0
        lea     vector_stubs(%pc),%a0
        sub.l   %a0,%d0
        lsr.l   #2,%d0
        subq.l  #1,%d0
        lea     unexpected_text(%pc),%a0
        bsr     PutLabelledHex
1:      stop    #0x2700
        bra.s   1b

vector_stubs:
        .rept   256
        bsr.w   unexpected
        .endr

| List offset, node type, pad; ends with 0.
list_table:
        .word   MEMLIST
        .byte   NT_MEMORY, 0
        .word   RESOURCELIST
        .byte   NT_RESOURCE, 0
        .word   DEVICELIST
        .byte   NT_DEVICE, 0
        .word   INTRLIST
        .byte   NT_INTERRUPT, 0
        .word   LIBLIST
        .byte   NT_LIBRARY, 0
        .word   PORTLIST
        .byte   NT_MSGPORT, 0
        .word   TASKREADY
        .byte   NT_TASK, 0
        .word   TASKWAIT
        .byte   NT_TASK, 0
        .word   SEMAPHORELIST
        .byte   NT_SIGNALSEM, 0
        .word   0

banner:         .asciz  "\r\nVislanto boot ROM 0.1 (68000/OCS)\r\n"
chip_text:      .asciz  "Chip RAM: "
slow_text:      .asciz  "Slow RAM: "
fast_text:      .asciz  "Fast RAM: "
exec_text:      .asciz  "ExecBase: "
ready_text:     .asciz  "No Kickstart installed; waiting.\r\n"
unexpected_text: .asciz "Unexpected exception, vector "
crlf:           .asciz  "\r\n"
exec_name:      .asciz  "exec.library"
exec_id:        .asciz  "exec 34.1 (Vislanto boot ROM)\r\n"
chip_name:      .asciz  "chip memory"
slow_name:      .asciz  "slow memory"
fast_name:      .asciz  "fast memory"
        .even
rom_end:
