| Start-up and system-call glue for the C test programs that run from a disk under the Amiga's
| operating system. The loader jumps to the first byte of the first code hunk, so _start must be the
| first thing linked. Library calls take their arguments from the C stack (the compiler's calling
| convention) and load them into the registers the library entry expects; d0-d1/a0-a1 are scratch
| for both, everything else is preserved.
| _start's call-frame information (in .debug_frame, beside the C code's) leaves its return address
| undefined: it is the outermost frame, and a debugger's backtrace ends there, as at a hosted
| program's entry.
        .cfi_sections .debug_frame
        .text
        .globl  _start
_start:
        .cfi_startproc
        .cfi_undefined %pc
        movem.l %d2-%d7/%a2-%a6,-(%sp)
        .cfi_adjust_cfa_offset 44
        move.l  4.w,%a6
        move.l  %a6,SysBase
        jsr     main
        movem.l (%sp)+,%d2-%d7/%a2-%a6
        .cfi_adjust_cfa_offset -44
        rts
        .cfi_endproc

| CALL base, offset: calls the library whose base is in the variable `base` at `offset`, a6 saved.
| The compiler takes a returned pointer from a0 and a number from d0: the result goes to both.
        .macro  CALL base, offset
        move.l  %a6,-(%sp)
        move.l  \base,%a6
        jsr     \offset(%a6)
        move.l  %d0,%a0
        move.l  (%sp)+,%a6
        .endm

| Arguments sit at 4(%sp), 8(%sp), ... on entry.

        .globl  OpenLibrary             | (name, version)
OpenLibrary:
        move.l  4(%sp),%a1
        move.l  8(%sp),%d0
        CALL    SysBase, -552
        rts

        .globl  AllocMem                | (size, requirements)
AllocMem:
        move.l  4(%sp),%d0
        move.l  8(%sp),%d1
        CALL    SysBase, -198
        rts

        .globl  FindTask                | (name)
FindTask:
        move.l  4(%sp),%a1
        CALL    SysBase, -294
        rts

        .globl  CreateMsgPort
CreateMsgPort:
        CALL    SysBase, -666
        rts

        .globl  CreateIORequest         | (port, size)
CreateIORequest:
        move.l  4(%sp),%a0
        move.l  8(%sp),%d0
        CALL    SysBase, -654
        rts

        .globl  OpenDevice              | (name, unit, request, flags)
OpenDevice:
        move.l  4(%sp),%a0
        move.l  8(%sp),%d0
        move.l  12(%sp),%a1
        move.l  16(%sp),%d1
        CALL    SysBase, -444
        rts

        .globl  DoIO                    | (request)
DoIO:
        move.l  4(%sp),%a1
        CALL    SysBase, -456
        rts

        .globl  Wait                    | (signals)
Wait:
        move.l  4(%sp),%d0
        CALL    SysBase, -318
        rts

        .globl  Disable
Disable:
        CALL    SysBase, -120
        rts

        .globl  Enable
Enable:
        CALL    SysBase, -126
        rts

| The debug-output convention: RawDoFmt formats into RawPutChar, which sends each character to the
| serial port.
        .globl  KPrintF                 | (format, arguments...)
KPrintF:
        movem.l %a2-%a3,-(%sp)
        move.l  12(%sp),%a0
        lea     16(%sp),%a1
        lea     PutDebugChar,%a2
        sub.l   %a3,%a3
        CALL    SysBase, -522
        movem.l (%sp)+,%a2-%a3
        rts
PutDebugChar:
        CALL    SysBase, -516
        rts

        .globl  Open                    | (name, mode)
Open:
        movem.l %d2,-(%sp)
        move.l  8(%sp),%d1
        move.l  12(%sp),%d2
        CALL    DOSBase, -30
        movem.l (%sp)+,%d2
        rts

        .globl  Close                   | (file)
Close:
        move.l  4(%sp),%d1
        CALL    DOSBase, -36
        rts

        .globl  Write                   | (file, buffer, length)
Write:
        movem.l %d2-%d3,-(%sp)
        move.l  12(%sp),%d1
        move.l  16(%sp),%d2
        move.l  20(%sp),%d3
        CALL    DOSBase, -48
        movem.l (%sp)+,%d2-%d3
        rts

        .globl  ReadFile                | (file, buffer, length)
ReadFile:
        movem.l %d2-%d3,-(%sp)
        move.l  12(%sp),%d1
        move.l  16(%sp),%d2
        move.l  20(%sp),%d3
        CALL    DOSBase, -42
        movem.l (%sp)+,%d2-%d3
        rts

        .globl  Delay                   | (ticks)
Delay:
        move.l  4(%sp),%d1
        CALL    DOSBase, -198
        rts

        .globl  Lock                    | (name, mode)
Lock:
        movem.l %d2,-(%sp)
        move.l  8(%sp),%d1
        move.l  12(%sp),%d2
        CALL    DOSBase, -84
        movem.l (%sp)+,%d2
        rts

        .globl  UnLock                  | (lock)
UnLock:
        move.l  4(%sp),%d1
        CALL    DOSBase, -90
        rts

        .globl  Examine                 | (lock, fib)
Examine:
        movem.l %d2,-(%sp)
        move.l  8(%sp),%d1
        move.l  12(%sp),%d2
        CALL    DOSBase, -102
        movem.l (%sp)+,%d2
        rts

        .globl  ExNext                  | (lock, fib)
ExNext:
        movem.l %d2,-(%sp)
        move.l  8(%sp),%d1
        move.l  12(%sp),%d2
        CALL    DOSBase, -108
        movem.l (%sp)+,%d2
        rts

        .globl  Info                    | (lock, infoData)
Info:
        movem.l %d2,-(%sp)
        move.l  8(%sp),%d1
        move.l  12(%sp),%d2
        CALL    DOSBase, -114
        movem.l (%sp)+,%d2
        rts

        .globl  LockDosList             | (flags)
LockDosList:
        move.l  4(%sp),%d1
        CALL    DOSBase, -654
        rts

        .globl  UnLockDosList           | (flags)
UnLockDosList:
        move.l  4(%sp),%d1
        CALL    DOSBase, -660
        rts

        .globl  NextDosEntry            | (entry, flags)
NextDosEntry:
        movem.l %d2,-(%sp)
        move.l  8(%sp),%d1
        move.l  12(%sp),%d2
        CALL    DOSBase, -690
        movem.l (%sp)+,%d2
        rts

        .globl  IoErr
IoErr:
        CALL    DOSBase, -132
        rts

        .globl  LockPubScreen           | (name)
LockPubScreen:
        move.l  4(%sp),%a0
        CALL    IntuitionBase, -510
        rts

        .globl  SetRGB4                 | (viewPort, index, red, green, blue)
SetRGB4:
        movem.l %d2-%d3,-(%sp)
        move.l  12(%sp),%a0
        move.l  16(%sp),%d0
        move.l  20(%sp),%d1
        move.l  24(%sp),%d2
        move.l  28(%sp),%d3
        CALL    GfxBase, -288
        movem.l (%sp)+,%d2-%d3
        rts

        .globl  SetAPen                 | (rastPort, pen)
SetAPen:
        move.l  4(%sp),%a1
        move.l  8(%sp),%d0
        CALL    GfxBase, -342
        rts

        .globl  RectFill                | (rastPort, left, top, right, bottom)
RectFill:
        movem.l %d2-%d3,-(%sp)
        move.l  12(%sp),%a1
        move.l  16(%sp),%d0
        move.l  20(%sp),%d1
        move.l  24(%sp),%d2
        move.l  28(%sp),%d3
        CALL    GfxBase, -306
        movem.l (%sp)+,%d2-%d3
        rts

| Markers for the debugger tests: Checkpoint holds its arguments in d0 and d1 at CheckpointReached,
| Select its argument in d0 at its second instruction.
        .globl  Checkpoint              | (round, value)
Checkpoint:
        move.l  4(%sp),%d0
        move.l  8(%sp),%d1
        .globl  CheckpointReached
CheckpointReached:
        nop
        rts

        .globl  Select                  | (selector)
Select:
        move.l  4(%sp),%d0
        .globl  Selected
Selected:
        rts

        .bss
        .globl  SysBase, DOSBase, GfxBase, IntuitionBase
        .align  2
SysBase:        .space  4
DOSBase:        .space  4
GfxBase:        .space  4
IntuitionBase:  .space  4

        .section .note.GNU-stack,"",@progbits
