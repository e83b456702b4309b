| ROM of the core's own expansion board: the drives DH0, DH1 ... of the emulated machine.
|
| The board's autoconfig area names a DiagArea at offset $1000; expansion.library copies the whole
| area below (da_Size bytes, word wide) into RAM and calls its DiagPoint at configuration time, so
| everything here runs from that copy and is position independent. The DiagPoint
|   - adds "vslhd.device", an exec device whose requests (trackdisk commands on a hard-disk image)
|     go to the host through a register of the board and are answered at once, and
|   - asks the host for each configured drive (or partition) in turn, makes a DOS device of it with
|     MakeDosNode and adds it with AddBootNode at its boot priority. A host folder gets the handler
|     below as its segment list: a process that hands every DOS packet to the host the same way.
|     The CD drive CD0 is a block device of DOS type "CDFS": the system's own CD file system (found
|     in FileSystem.resource as a partition's is) reads the disc through vslhd.device's CD unit.
|
| A partition's DOS device gets the segment list of the file system that FileSystem.resource holds
| for its DOS type, as a hard-disk controller's own ROM does it. Without one, AROS takes every
| device that has no segment list as a whole disk: it reads the Rigid Disk Block on the unit again
| and adds all its partitions once more for each of them, so that a disk of six partitions starts
| thirty-six file-system processes and the machine runs out of memory while it boots. The resource
| is made after the board's configuration, so the ROM tag below (found in this copy and started by
| the system before it looks for a boot device) fills the devices in; the DiagPoint tries as well,
| for a system that has the resource already.
|
| Board registers (long writes of a guest address; the host acts on the low word's write):
|   $80  IORequest to perform; a read afterwards says whether to reply (1) or keep it (0)
|   $84  IORequest being opened; the host sets io_Error
|   $88  mount buffer to fill (the entry's index in MB_KIND; the host writes the entry's kind there)
|   $8C  handler request block (a DOS packet to answer)

        .text
        .equ    REG_IO,         0x80
        .equ    REG_OPEN,       0x84
        .equ    REG_MOUNT,      0x88
        .equ    REG_PACKET,     0x8C

        | Mount buffer
        .equ    MB_KIND,        96              | in: index; out: 0 none, 1 block device, 2 host folder,
                                                | 3 CD drive (a block device whose file system
                                                | wants the stack the host gives)
        .equ    MB_BOOTPRI,     100
        .equ    MB_STACK,       104
        .equ    MB_SIZE,        192

        | Handler request block
        .equ    RQ_UNIT,        0
        .equ    RQ_PACKET,      4
        .equ    RQ_PORT,        8
        .equ    RQ_AFTER,       12              | 0 nothing, 1 add the volume, 2 end the handler
        .equ    RQ_VOLUME,      16
        .equ    RQ_POOL,        20
        .equ    RQ_POOLSIZE,    24
        .equ    RQ_NAME,        28              | volume name, a C string of at most 31 bytes
        .equ    RQ_SIZE,        64
        .equ    POOL_SIZE,      49152
        .equ    MAX_NODES,      32              | partition devices the ROM tag fills in

        | exec.library
        .equ    MakeLibrary,    -84
        .equ    Forbid,         -132
        .equ    Permit,         -138
        .equ    AllocMem,       -198
        .equ    FreeMem,        -210
        .equ    FindTask,       -294
        .equ    PutMsg,         -366
        .equ    GetMsg,         -372
        .equ    ReplyMsg,       -378
        .equ    WaitPort,       -384
        .equ    CloseLibrary,   -414
        .equ    AddDevice,      -432
        .equ    OpenResource,   -498
        .equ    OpenLibrary,    -552
        | expansion.library
        .equ    AddBootNode,    -36
        .equ    MakeDosNode,    -144
        | dos.library
        .equ    AddDosEntry,    -678
        .equ    MakeDosEntry,   -696

diag_area:
        .byte   0x90                            | word wide, run at configuration time
        .byte   0
        .word   rom_end - diag_area             | da_Size
        .word   diag_point - diag_area
        .word   boot_point - diag_area
        .word   board_name - diag_area
        .word   0, 0

board_base:     .long   0

| A cold-start ROM tag; the DiagPoint fills in its addresses in this copy.
rom_tag:
        .word   0x4AFC                          | rt_MatchWord
        .long   0                               | rt_MatchTag
        .long   0                               | rt_EndSkip
        .byte   0x01                            | rt_Flags: RTF_COLDSTART
        .byte   1                               | rt_Version
        .byte   0                               | rt_Type
        .byte   0                               | rt_Pri
        .long   0                               | rt_Name
        .long   0                               | rt_IdString
        .long   0                               | rt_Init

node_count:     .long   0
node_table:     .space  4 * MAX_NODES

| DiagPoint: a0 board, a2 this DiagArea, a3 ConfigDev, a5 ExpansionBase, a6 ExecBase.
diag_point:
        movem.l %d2-%d7/%a2-%a6,-(%sp)
        lea     board_base(%pc),%a1
        move.l  %a0,(%a1)
        lea     rom_tag(%pc),%a1
        move.l  %a1,2(%a1)
        lea     rom_end(%pc),%a0
        move.l  %a0,6(%a1)
        lea     board_name(%pc),%a0
        move.l  %a0,14(%a1)
        move.l  %a0,18(%a1)
        lea     tag_init(%pc),%a0
        move.l  %a0,22(%a1)
        lea     node_count(%pc),%a1
        clr.l   (%a1)
        move.l  %a3,%d6
        bsr     add_device
        moveq   #0,%d7
1:      move.l  #MB_SIZE,%d0
        move.l  #0x10001,%d1                    | MEMF_PUBLIC | MEMF_CLEAR
        jsr     AllocMem(%a6)
        tst.l   %d0
        beq     4f
        move.l  %d0,%a4
        move.l  %d7,MB_KIND(%a4)
        move.l  board_base(%pc),%a0
        move.l  %a4,REG_MOUNT(%a0)
        tst.l   MB_KIND(%a4)
        beq     3f
        move.l  %a4,%a0
        exg     %a5,%a6
        jsr     MakeDosNode(%a6)
        exg     %a5,%a6
        tst.l   %d0
        beq     2f
        move.l  %d0,%a0
        cmpi.l  #2,MB_KIND(%a4)
        beq     6f
        bsr     remember_node
        cmpi.l  #3,MB_KIND(%a4)
        bne     5f
        move.l  MB_STACK(%a4),20(%a0)           | dn_StackSize: the CD file system's
        bra     5f
6:      lea     handler_segment(%pc),%a1
        move.l  %a1,%d0
        lsr.l   #2,%d0
        move.l  %d0,32(%a0)                     | dn_SegList
        moveq   #-1,%d0
        move.l  %d0,36(%a0)                     | dn_GlobalVec: none
        move.l  MB_STACK(%a4),20(%a0)           | dn_StackSize
5:      move.l  MB_BOOTPRI(%a4),%d0
        moveq   #0,%d1
        move.l  %d6,%a1
        exg     %a5,%a6
        jsr     AddBootNode(%a6)
        exg     %a5,%a6
2:      move.l  %a4,%a1
        move.l  #MB_SIZE,%d0
        jsr     FreeMem(%a6)
        addq.l  #1,%d7
        bra     1b
3:      move.l  %a4,%a1
        move.l  #MB_SIZE,%d0
        jsr     FreeMem(%a6)
4:      bsr     patch_nodes
        movem.l (%sp)+,%d2-%d7/%a2-%a6
        moveq   #1,%d0
        rts

| a0: a partition's DeviceNode, kept for patch_nodes (a0 stays).
remember_node:
        lea     node_count(%pc),%a1
        move.l  (%a1),%d0
        cmpi.l  #MAX_NODES,%d0
        bhs     1f
        addq.l  #1,(%a1)
        lsl.l   #2,%d0
        lea     node_table(%pc),%a1
        move.l  %a0,(%a1,%d0.l)
1:      rts

| The ROM tag's start: d0 0, a0 0, a6 ExecBase.
tag_init:
        movem.l %d2-%d7/%a2-%a6,-(%sp)
        bsr     patch_nodes
        movem.l (%sp)+,%d2-%d7/%a2-%a6
        moveq   #0,%d0
        rts

| Gives each remembered DeviceNode without a segment list the fields of the newest FileSysEntry of
| its DOS type: bit n of fse_PatchFlags copies long n from fse_Type on into dn_Type on (nine fields,
| dn_Type to dn_GlobalVec). a6 ExecBase.
patch_nodes:
        movem.l %d2-%d3/%a2-%a4,-(%sp)
        lea     fsr_name(%pc),%a1
        jsr     OpenResource(%a6)
        tst.l   %d0
        beq     9f
        move.l  %d0,%a3
        jsr     Forbid(%a6)
        move.l  node_count(%pc),%d3
        lea     node_table(%pc),%a4
1:      subq.l  #1,%d3
        bmi     8f
        move.l  (%a4)+,%a2
        tst.l   32(%a2)                         | dn_SegList
        bne     1b
        move.l  28(%a2),%d0                     | dn_Startup: the FileSysStartupMsg
        lsl.l   #2,%d0
        beq     1b
        move.l  %d0,%a0
        move.l  8(%a0),%d0                      | fssm_Environ
        lsl.l   #2,%d0
        beq     1b
        move.l  %d0,%a0
        cmpi.l  #16,(%a0)                       | de_TableSize reaches de_DosType
        blo     1b
        move.l  64(%a0),%d2
        move.l  %d6,%a1
        move.l  0x12(%a3),%a0                   | fsr_FileSysEntries.lh_Head
2:      tst.l   (%a0)                           | ln_Succ 0: the list's end
        beq     4f
        cmp.l   0x0E(%a0),%d2                   | fse_DosType
        bne     3f
        move.l  %a1,%d0
        beq     21f
        move.l  0x12(%a0),%d0                   | fse_Version
        cmp.l   0x12(%a1),%d0
        bls     3f
21:     move.l  %a0,%a1
3:      move.l  (%a0),%a0
        bra     2b
4:      move.l  %a1,%d0
        beq     1b
        move.l  0x16(%a1),%d0                   | fse_PatchFlags
        andi.l  #0x1FF,%d0
        lea     0x1A(%a1),%a0                   | fse_Type
        lea     4(%a2),%a1                      | dn_Type
5:      tst.l   %d0
        beq     1b
        lsr.l   #1,%d0
        bcc     6f
        move.l  (%a0),(%a1)
6:      addq.l  #4,%a0
        addq.l  #4,%a1
        bra     5b
8:      jsr     Permit(%a6)
9:      movem.l (%sp)+,%d2-%d3/%a2-%a4
        rts

boot_point:
        moveq   #0,%d0
        rts

add_device:
        movem.l %a2,-(%sp)
        lea     device_vectors(%pc),%a0
        move.l  %d6,%a1
        sub.l   %a2,%a2
        moveq   #40,%d0
        moveq   #0,%d1
        jsr     MakeLibrary(%a6)
        tst.l   %d0
        beq     1f
        move.l  %d0,%a1
        move.b  #3,8(%a1)                       | NT_DEVICE
        lea     device_name(%pc),%a0
        move.l  %a0,10(%a1)
        move.l  %a0,24(%a1)                     | lib_IdString
        move.w  #1,20(%a1)                      | lib_Version
        jsr     AddDevice(%a6)
1:      movem.l (%sp)+,%a2
        rts

device_vectors:
        .word   -1
        .word   device_open - device_vectors
        .word   device_close - device_vectors
        .word   device_nothing - device_vectors
        .word   device_nothing - device_vectors
        .word   device_begin_io - device_vectors
        .word   device_nothing - device_vectors
        .word   -1

| Open: a1 IORequest, d0 unit, d1 flags, a6 device.
device_open:
        move.l  %d0,24(%a1)                     | io_Unit: the unit's number
        move.l  %a6,20(%a1)                     | io_Device
        move.l  board_base(%pc),%a0
        move.l  %a1,REG_OPEN(%a0)
        tst.b   31(%a1)
        bne     1f
        addq.w  #1,32(%a6)                      | lib_OpenCnt
        move.b  #7,8(%a1)                       | NT_REPLYMSG
1:      rts

device_close:
        subq.w  #1,32(%a6)
        moveq   #0,%d0
        rts

device_nothing:
        moveq   #0,%d0
        rts

| BeginIO: a1 IORequest, a6 device. The host performs the request before the write returns.
device_begin_io:
        move.b  #5,8(%a1)                       | NT_MESSAGE
        move.l  board_base(%pc),%a0
        move.l  %a1,REG_IO(%a0)
        tst.l   REG_IO(%a0)
        beq     1f                              | kept (a disk-change interrupt)
        btst    #0,30(%a1)                      | IOF_QUICK: the caller takes it back itself
        bne     1f
        move.l  %a6,-(%sp)
        move.l  4.w,%a6
        jsr     ReplyMsg(%a6)
        move.l  (%sp)+,%a6
1:      rts

| The handler of a host folder, started by DOS as a process from this segment list.
        .balign 4
handler_segment:
        .long   0
        move.l  4.w,%a6
        move.l  %d6,%a1
        jsr     FindTask(%a6)
        move.l  %d0,%a2
        lea     92(%a2),%a3                     | pr_MsgPort
        lea     -RQ_SIZE(%sp),%sp
        move.l  %sp,%a5
        move.l  %a5,%a0
        moveq   #RQ_SIZE/4-1,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b
        moveq   #-1,%d0
        move.l  %d0,RQ_UNIT(%a5)
        move.l  %a3,RQ_PORT(%a5)
        move.l  #POOL_SIZE,%d0
        move.l  #0x10001,%d1
        jsr     AllocMem(%a6)
        move.l  %d0,RQ_POOL(%a5)
        beq     2f
        move.l  #POOL_SIZE,RQ_POOLSIZE(%a5)
2:      move.l  %a3,%a0
        jsr     WaitPort(%a6)
3:      move.l  %a3,%a0
        jsr     GetMsg(%a6)
        tst.l   %d0
        beq     2b
        move.l  %d0,%a1
        move.l  10(%a1),%a4                     | ln_Name: the packet
        move.l  %a4,RQ_PACKET(%a5)
        clr.l   RQ_AFTER(%a5)
        move.l  board_base(%pc),%a0
        move.l  %a5,REG_PACKET(%a0)
        move.l  4(%a4),%a0                      | dp_Port: where the answer goes
        move.l  %a3,4(%a4)
        move.l  (%a4),%a1                       | dp_Link
        jsr     PutMsg(%a6)
        cmpi.l  #1,RQ_AFTER(%a5)
        bne     3b
        bsr     add_volume
        bra     3b

add_volume:
        lea     dos_name(%pc),%a1
        moveq   #0,%d0
        jsr     OpenLibrary(%a6)
        tst.l   %d0
        beq     2f
        move.l  %d0,%a6
        lea     RQ_NAME(%a5),%a0
        move.l  %a0,%d1
        moveq   #2,%d2                          | DLT_VOLUME
        jsr     MakeDosEntry(%a6)
        tst.l   %d0
        beq     1f
        move.l  %d0,%a0
        move.l  %a3,8(%a0)                      | dol_Task
        move.l  #0x444F5300,32(%a0)             | dol_DiskType: DOS\0
        move.l  %d0,-(%sp)
        move.l  %d0,%d1
        jsr     AddDosEntry(%a6)
        move.l  (%sp)+,%d0
        lsr.l   #2,%d0
        move.l  %d0,RQ_VOLUME(%a5)
1:      move.l  %a6,%a1
        move.l  4.w,%a6
        jsr     CloseLibrary(%a6)
2:      rts

board_name:     .asciz  "Vislanto drives"
device_name:    .asciz  "vslhd.device"
dos_name:       .asciz  "dos.library"
fsr_name:       .asciz  "FileSystem.resource"
        .balign 4
rom_end:

        .section .note.GNU-stack,"",@progbits
