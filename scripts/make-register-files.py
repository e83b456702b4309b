#!/usr/bin/env python3
"""Writes the five chipset register description files in assets/ from the tables below.

The tables are the one place where the custom-chip and CIA registers are described; edit them here and
run this script (python3 scripts/make-register-files.py) instead of editing the JSON files by hand, so
that the register file, the documentation (with its "Bit" tables) and the bit-field layouts agree.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.join(HERE, "..", "assets")

# ---------------------------------------------------------------------------------------------------
# Bit-field layouts: (hi, lo, name, description), highest bit first.
SETCLR = (15, 15, "SET/CLR", "1: the other bits written as 1 are set; 0: they are cleared. Bits written as 0 stay.")

DMACON_FIELDS = [
    SETCLR,
    (14, 14, "BBUSY", "Read only: the blitter is busy with an operation."),
    (13, 13, "BZERO", "Read only: every word the last blit produced was zero."),
    (10, 10, "BLTPRI", "Blitter priority: the blitter takes bus cycles the CPU wanted (\"nasty\" mode)."),
    (9, 9, "DMAEN", "Master switch for every DMA channel below."),
    (8, 8, "BPLEN", "Bitplane DMA."),
    (7, 7, "COPEN", "Copper DMA."),
    (6, 6, "BLTEN", "Blitter DMA."),
    (5, 5, "SPREN", "Sprite DMA."),
    (4, 4, "DSKEN", "Disk DMA."),
    (3, 3, "AUD3EN", "Audio channel 3 DMA."),
    (2, 2, "AUD2EN", "Audio channel 2 DMA."),
    (1, 1, "AUD1EN", "Audio channel 1 DMA."),
    (0, 0, "AUD0EN", "Audio channel 0 DMA."),
]

def interrupt_fields(master):
    fields = [SETCLR]
    if master:
        fields.append((14, 14, "INTEN", "Master enable: no interrupt reaches the CPU while it is clear."))
    fields += [
        (13, 13, "EXTER", "Level 6: CIA-B or an expansion card (external)."),
        (12, 12, "DSKSYN", "Level 5: the disk read found the DSKSYNC word."),
        (11, 11, "RBF", "Level 5: the serial port's receive buffer is full."),
        (10, 10, "AUD3", "Level 4: audio channel 3 finished a block."),
        (9, 9, "AUD2", "Level 4: audio channel 2 finished a block."),
        (8, 8, "AUD1", "Level 4: audio channel 1 finished a block."),
        (7, 7, "AUD0", "Level 4: audio channel 0 finished a block."),
        (6, 6, "BLIT", "Level 3: the blitter finished."),
        (5, 5, "VERTB", "Level 3: start of the vertical blank."),
        (4, 4, "COPER", "Level 3: raised by the copper (a MOVE to INTREQ)."),
        (3, 3, "PORTS", "Level 2: CIA-A or an expansion card (I/O ports)."),
        (2, 2, "SOFT", "Level 1: software interrupt."),
        (1, 1, "DSKBLK", "Level 1: a disk DMA block finished."),
        (0, 0, "TBE", "Level 1: the serial port's transmit buffer is empty."),
    ]
    return fields

ADKCON_FIELDS = [
    SETCLR,
    (14, 13, "PRECOMP", "Disk write precompensation: 0 none, 1 140 ns, 2 280 ns, 3 560 ns."),
    (12, 12, "MFMPREC", "1: MFM precompensation; 0: GCR."),
    (11, 11, "UARTBRK", "Holds the serial output low (break)."),
    (10, 10, "WORDSYNC", "Disk reads start after the DSKSYNC word."),
    (9, 9, "MSBSYNC", "GCR-style synchronisation on the most significant bit."),
    (8, 8, "FAST", "Disk data rate: 1 MFM (2 us per bit), 0 GCR (4 us per bit)."),
    (7, 7, "USE3PN", "Channel 3 modulates nothing (its output is muted)."),
    (6, 6, "USE2P3", "Channel 2 modulates the period of channel 3."),
    (5, 5, "USE1P2", "Channel 1 modulates the period of channel 2."),
    (4, 4, "USE0P1", "Channel 0 modulates the period of channel 1."),
    (3, 3, "USE3VN", "Channel 3 modulates nothing (its output is muted)."),
    (2, 2, "USE2V3", "Channel 2 modulates the volume of channel 3."),
    (1, 1, "USE1V2", "Channel 1 modulates the volume of channel 2."),
    (0, 0, "USE0V1", "Channel 0 modulates the volume of channel 1."),
]

BPLCON0_FIELDS = [
    (15, 15, "HIRES", "High resolution (640 pixels across): 70 ns pixels."),
    (14, 12, "BPU", "Number of bitplanes in use, 0-6 (7 and 8 need BPU3 on AGA)."),
    (11, 11, "HAM", "Hold-and-modify colour mode."),
    (10, 10, "DPF", "Dual playfield: odd and even planes form two playfields."),
    (9, 9, "COLOR", "Colour burst on the composite output."),
    (8, 8, "GAUD", "Genlock audio enable."),
    (7, 7, "UHRES", "Ultra high resolution (ECS)."),
    (6, 6, "SHRES", "Super high resolution, 35 ns pixels (ECS)."),
    (5, 5, "BYPASS", "Bitplanes bypass the colour table (AGA)."),
    (4, 4, "BPU3", "Fourth bit of the plane count (AGA)."),
    (3, 3, "LPEN", "Light pen input enable."),
    (2, 2, "LACE", "Interlace: alternate long and short frames."),
    (1, 1, "ERSY", "External resync: the beam follows the genlock's sync."),
    (0, 0, "ECSENA", "Enables BPLCON3's ECS features."),
]

BPLCON1_FIELDS = [
    (7, 4, "PF2H", "Scroll delay of playfield 2 (even planes), in low-resolution pixels."),
    (3, 0, "PF1H", "Scroll delay of playfield 1 (odd planes), in low-resolution pixels."),
]

BPLCON2_FIELDS = [
    (6, 6, "PF2PRI", "Playfield 2 is in front of playfield 1."),
    (5, 3, "PF2P", "Priority of playfield 2 among the sprite pairs (0 in front of all, 4 behind all)."),
    (2, 0, "PF1P", "Priority of playfield 1 among the sprite pairs."),
]

BPLCON3_FIELDS = [
    (15, 13, "BANK", "Which bank of 32 colour registers COLOR00-COLOR31 reach (AGA)."),
    (12, 10, "PF2OF", "Colour offset of playfield 2 in dual playfield mode (AGA)."),
    (9, 9, "LOCT", "Writes go to the low four bits of each colour component (AGA)."),
    (7, 6, "SPRES", "Sprite resolution: 0 as the display, 1 low, 2 high, 3 super high."),
    (5, 5, "BRDRBLNK", "The border is black (blanked)."),
    (4, 4, "BRDNTRAN", "The border is opaque to a genlock."),
    (2, 2, "ZDCLKEN", "The genlock pin carries a clock."),
    (1, 1, "BRDSPRT", "Sprites are shown in the border (AGA)."),
    (0, 0, "EXTBLKEN", "Blank signal goes out on the external pin."),
]

BPLCON4_FIELDS = [
    (15, 8, "BPLAM", "Exclusive-OR mask applied to the bitplane colour number (AGA)."),
    (7, 4, "ESPRM", "Colour bank of the even sprites (AGA)."),
    (3, 0, "OSPRM", "Colour bank of the odd sprites (AGA)."),
]

DIWSTRT_FIELDS = [
    (15, 8, "VSTART", "First visible line (V7-V0; V8 is zero)."),
    (7, 0, "HSTART", "First visible low-resolution pixel position (H7-H0; H8 is zero)."),
]
DIWSTOP_FIELDS = [
    (15, 8, "VSTOP", "Line after the last visible one (V7-V0; V8 is the inverse of V7)."),
    (7, 0, "HSTOP", "Pixel position after the last visible one (H7-H0; H8 is one)."),
]
DDF_FIELDS = [
    (7, 0, "H", "Horizontal position of the data fetch, in colour clocks. The lowest bits are ignored: "
     "low resolution steps by 8, high resolution by 4."),
]

BLTCON0_AREA = [
    (15, 12, "ASH", "Shift of source A to the right, 0-15 bits."),
    (11, 11, "USEA", "Source A is fetched."),
    (10, 10, "USEB", "Source B is fetched."),
    (9, 9, "USEC", "Source C is fetched."),
    (8, 8, "USED", "Destination D is written."),
    (7, 0, "LF", "Minterm: the logic function of A, B and C written to D ($F0 copies A, $CA cookie-cut)."),
]
BLTCON0_LINE = [
    (15, 12, "START", "Bit position of the line's first pixel within its word."),
    (11, 8, "USE", "Channels in use; a line draw sets A, C and D ($B)."),
    (7, 0, "LF", "Minterm; $CA draws the line, $4A draws it with exclusive-or."),
]
BLTCON1_AREA = [
    (15, 12, "BSH", "Shift of source B to the right, 0-15 bits."),
    (4, 4, "EFE", "Exclusive fill."),
    (3, 3, "IFE", "Inclusive fill."),
    (2, 2, "FCI", "Fill carry in: the fill state at the right edge of each line."),
    (1, 1, "DESC", "Descending mode: addresses count down (for overlapping copies)."),
    (0, 0, "LINE", "Line mode (clear for area mode)."),
]
BLTCON1_LINE = [
    (15, 12, "TEXTURE", "Start position in the line pattern held in BLTBDAT."),
    (6, 6, "SIGN", "Sign of the initial error term (BLTAPTL)."),
    (4, 4, "SUD", "Octant bit: sometimes up or down."),
    (3, 3, "SUL", "Octant bit: sometimes up or left."),
    (2, 2, "AUL", "Octant bit: always up or left."),
    (1, 1, "SING", "Single bit per horizontal line (for filled shapes)."),
    (0, 0, "LINE", "Line mode (set)."),
]
BLTSIZE_FIELDS = [
    (15, 6, "H", "Height in lines, 1-1024 (0 means 1024)."),
    (5, 0, "W", "Width in words, 1-64 (0 means 64). Writing this register starts the blit."),
]
BLTSIZV_FIELDS = [(14, 0, "H", "Height in lines for the big blit (ECS), 1-32768.")]
BLTSIZH_FIELDS = [(10, 0, "W", "Width in words for the big blit (ECS), 1-2048. Writing it starts the blit.")]

DSKLEN_FIELDS = [
    (15, 15, "DMAEN", "Disk DMA enable; the length must be written twice with this bit set to start."),
    (14, 14, "WRITE", "Write to the disk (clear: read)."),
    (13, 0, "LEN", "Number of words to move."),
]
DSKBYTR_FIELDS = [
    (15, 15, "DSKBYT", "A new byte is in DATA (cleared by reading)."),
    (14, 14, "DMAON", "Disk DMA is running (DSKLEN and DMACON both enable it)."),
    (13, 13, "DSKWRITE", "The disk DMA writes."),
    (12, 12, "WORDEQUAL", "The disk data equals the DSKSYNC word right now."),
    (7, 0, "DATA", "The last byte read from the disk."),
]
SERDATR_FIELDS = [
    (15, 15, "OVRUN", "Receive overrun: a word arrived before the last was read."),
    (14, 14, "RBF", "Receive buffer full."),
    (13, 13, "TBE", "Transmit buffer empty."),
    (12, 12, "TSRE", "Transmit shift register empty: the last bit has left."),
    (11, 11, "RXD", "The level of the RXD pin right now."),
    (9, 9, "STP", "Stop bit."),
    (8, 8, "DB8", "Ninth data bit, or the stop bit in 8-bit mode."),
    (7, 0, "DB", "The received data byte."),
]
SERDAT_FIELDS = [
    (9, 0, "DATA", "Data bits followed by one or two 1 stop bits; the word is sent from bit 0 on."),
]
SERPER_FIELDS = [
    (15, 15, "LONG", "Nine-bit words."),
    (14, 0, "RATE", "Bit time in colour clocks minus one (PAL: 3546895 / baud - 1)."),
]
POTGO_FIELDS = [
    (15, 15, "OUTRY", "Port 1 pin 9 (right button) is an output."),
    (14, 14, "DATRY", "Level of port 1 pin 9."),
    (13, 13, "OUTRX", "Port 1 pin 5 (middle button) is an output."),
    (12, 12, "DATRX", "Level of port 1 pin 5."),
    (11, 11, "OUTLY", "Port 0 pin 9 (right mouse button) is an output."),
    (10, 10, "DATLY", "Level of port 0 pin 9; reads 0 while the right mouse button is held."),
    (9, 9, "OUTLX", "Port 0 pin 5 (middle mouse button) is an output."),
    (8, 8, "DATLX", "Level of port 0 pin 5."),
    (0, 0, "START", "Discharges the pot capacitors and starts a new count."),
]
POTINP_FIELDS = [
    (14, 14, "DATRY", "Level of port 1 pin 9."),
    (12, 12, "DATRX", "Level of port 1 pin 5."),
    (10, 10, "DATLY", "Level of port 0 pin 9; 0 while the right mouse button is held."),
    (8, 8, "DATLX", "Level of port 0 pin 5."),
]
POTDAT_FIELDS = [
    (15, 8, "Y", "Count of the pin 9 pot counter."),
    (7, 0, "X", "Count of the pin 5 pot counter."),
]
JOYDAT_VARIANTS = [
    ("Mouse", [
        (15, 8, "Y", "Vertical mouse counter, counts up when the mouse moves down."),
        (7, 0, "X", "Horizontal mouse counter, counts up when the mouse moves right."),
    ]),
    ("Joystick", [
        (9, 9, "Y1", "Set while the stick points left."),
        (8, 8, "Y0", "Y1 exclusive-or Y0 is set while the stick points up."),
        (1, 1, "X1", "Set while the stick points right."),
        (0, 0, "X0", "X1 exclusive-or X0 is set while the stick points down."),
    ]),
]
JOYTEST_FIELDS = [
    (15, 10, "Y", "Written to bits 7-2 of the vertical counters of both ports."),
    (7, 2, "X", "Written to bits 7-2 of the horizontal counters of both ports."),
]
CLXDAT_FIELDS = [
    (14, 14, "S4-S6", "Sprite 4 (or 5) met sprite 6 (or 7)."),
    (13, 13, "S2-S6", "Sprite 2 (or 3) met sprite 6 (or 7)."),
    (12, 12, "S2-S4", "Sprite 2 (or 3) met sprite 4 (or 5)."),
    (11, 11, "S0-S6", "Sprite 0 (or 1) met sprite 6 (or 7)."),
    (10, 10, "S0-S4", "Sprite 0 (or 1) met sprite 4 (or 5)."),
    (9, 9, "S0-S2", "Sprite 0 (or 1) met sprite 2 (or 3)."),
    (8, 8, "EP-S6", "The even planes met sprite 6 (or 7)."),
    (7, 7, "EP-S4", "The even planes met sprite 4 (or 5)."),
    (6, 6, "EP-S2", "The even planes met sprite 2 (or 3)."),
    (5, 5, "EP-S0", "The even planes met sprite 0 (or 1)."),
    (4, 4, "OP-S6", "The odd planes met sprite 6 (or 7)."),
    (3, 3, "OP-S4", "The odd planes met sprite 4 (or 5)."),
    (2, 2, "OP-S2", "The odd planes met sprite 2 (or 3)."),
    (1, 1, "OP-S0", "The odd planes met sprite 0 (or 1)."),
    (0, 0, "EP-OP", "The even planes met the odd planes."),
]
CLXCON_FIELDS = [
    (15, 15, "ENSP7", "Sprite 7 takes part in sprite 6's collisions."),
    (14, 14, "ENSP5", "Sprite 5 takes part in sprite 4's collisions."),
    (13, 13, "ENSP3", "Sprite 3 takes part in sprite 2's collisions."),
    (12, 12, "ENSP1", "Sprite 1 takes part in sprite 0's collisions."),
    (11, 6, "ENBP", "Planes 6-1 that take part in collisions (bit 6 is plane 1)."),
    (5, 0, "MVBP", "The value each enabled plane must have to collide (bit 0 is plane 1)."),
]
COPCON_FIELDS = [(1, 1, "CDANG", "The copper may write the blitter registers ($040 and up).")]
VPOSR_FIELDS = [
    (15, 15, "LOF", "Long frame (interlace): this frame has the extra line."),
    (14, 8, "ID", "Agnus chip identification ($00 or $10 OCS, $20 or $30 ECS, $22 or $23 AGA)."),
    (0, 0, "V8", "Bit 8 of the beam's line number."),
]
VHPOSR_FIELDS = [
    (15, 8, "V", "Bits 7-0 of the beam's line number."),
    (7, 0, "H", "Horizontal beam position in colour clocks (two low-resolution pixels each)."),
]
SPRPOS_FIELDS = [
    (15, 8, "SV", "Bits 7-0 of the first line of the sprite."),
    (7, 0, "SH", "Bits 8-1 of the horizontal start in low-resolution pixels."),
]
SPRCTL_FIELDS = [
    (15, 8, "EV", "Bits 7-0 of the line after the sprite's last."),
    (7, 7, "ATT", "Attach this odd sprite to the even one before it (16 colours)."),
    (2, 2, "SV8", "Bit 8 of the first line."),
    (1, 1, "EV8", "Bit 8 of the line after the last."),
    (0, 0, "SH0", "Bit 0 of the horizontal start."),
]
COLOR_FIELDS = [
    (11, 8, "R", "Red, 0-15."),
    (7, 4, "G", "Green, 0-15."),
    (3, 0, "B", "Blue, 0-15."),
]
AUDVOL_FIELDS = [(6, 0, "VOL", "Volume 0-64 (64 is full volume)."), ]
AUDPER_FIELDS = [(15, 0, "PER", "Colour clocks per sample; values below 124 are not met by DMA.")]
AUDLEN_FIELDS = [(15, 0, "LEN", "Length of the sample in words.")]
BEAMCON0_FIELDS = [
    (14, 14, "HARDDIS", "Lifts the hard-wired blanking and display limits."),
    (13, 13, "LPENDIS", "Light pen latch disabled."),
    (12, 12, "VARVBEN", "VBSTRT and VBSTOP set the vertical blank."),
    (11, 11, "LOLDIS", "No long-line/short-line toggling."),
    (10, 10, "CSCBEN", "Composite sync and blank on the composite pin."),
    (9, 9, "VARVSYEN", "VSSTRT and VSSTOP set the vertical sync."),
    (8, 8, "VARHSYEN", "HSSTRT and HSSTOP set the horizontal sync."),
    (7, 7, "VARBEAMEN", "HTOTAL and VTOTAL set the beam counters' lengths."),
    (6, 6, "DUAL", "Dual beam counters (special mode)."),
    (5, 5, "PAL", "PAL timing (clear: NTSC)."),
    (4, 4, "VARCSYEN", "Programmable composite sync."),
    (3, 3, "BLANKEN", "Blank output replaces composite sync (AGA)."),
    (2, 2, "CSYTRUE", "Composite sync is active high."),
    (1, 1, "VSYTRUE", "Vertical sync is active high."),
    (0, 0, "HSYTRUE", "Horizontal sync is active high."),
]
DIWHIGH_FIELDS = [
    (13, 13, "HSTOP8", "Bit 8 of the display window's horizontal stop."),
    (10, 8, "VSTOP", "Bits 10-8 of the display window's vertical stop."),
    (5, 5, "HSTART8", "Bit 8 of the display window's horizontal start."),
    (2, 0, "VSTART", "Bits 10-8 of the display window's vertical start."),
]
FMODE_FIELDS = [
    (15, 15, "SSCAN2", "Sprites are scan-doubled."),
    (14, 14, "BSCAN2", "Bitplanes are scan-doubled."),
    (3, 2, "SPRFMODE", "Sprite fetch width: 0 16 bits, 1 and 2 32 bits, 3 64 bits."),
    (1, 0, "BPLFMODE", "Bitplane fetch width: 0 16 bits, 1 and 2 32 bits, 3 64 bits."),
]
DENISEID_FIELDS = [(7, 0, "ID", "Denise identity: $FC ECS Denise, $F8 Lisa (AGA); OCS Denise leaves it floating.")]

# ---------------------------------------------------------------------------------------------------
# Custom registers: offset -> (name, rw, chipset, description, doc name, flags)
# rw texts: R read, W write, S strobe (writing any value triggers), ER early read (DMA only), DMA.
REGS = {}

def reg(offset, name, rw, chipset, description, doc=None, color=False, address=False):
    assert offset not in REGS, hex(offset)
    REGS[offset] = dict(name=name, rw=rw, chipset=chipset, description=description,
                        doc=doc if doc is not None else name.lower(), color=color, address=address)

def pointer(offset, base, rw, chipset, what, doc):
    reg(offset, base + "H", rw, chipset, "High bits of the pointer to " + what + ".", doc, address=True)
    reg(offset + 2, base + "L", rw, chipset, "Low word of the pointer to " + what + ".", doc, address=True)

reg(0x000, "BLTDDAT", "ER", "OCS", "Blitter destination data (internal, DMA only).", "bltdat")
reg(0x002, "DMACONR", "R", "OCS", "DMA control and blitter status, read side.", "dmacon")
reg(0x004, "VPOSR", "R", "OCS", "Beam line bit 8, long frame flag and Agnus identity.", "vposr")
reg(0x006, "VHPOSR", "R", "OCS", "Beam line bits 7-0 and horizontal position.", "vhposr")
reg(0x008, "DSKDATR", "ER", "OCS", "Disk data read (DMA only).", "dskdat")
reg(0x00A, "JOY0DAT", "R", "OCS", "Mouse counters or joystick directions of port 0.", "joydat")
reg(0x00C, "JOY1DAT", "R", "OCS", "Mouse counters or joystick directions of port 1.", "joydat")
reg(0x00E, "CLXDAT", "R", "OCS", "Collision flags; reading clears them.", "clxdat")
reg(0x010, "ADKCONR", "R", "OCS", "Audio, disk and serial control, read side.", "adkcon")
reg(0x012, "POT0DAT", "R", "OCS", "Pot counters of port 0.", "potdat")
reg(0x014, "POT1DAT", "R", "OCS", "Pot counters of port 1.", "potdat")
reg(0x016, "POTINP", "R", "OCS", "Levels of the pot pins (right and middle buttons).", "potgo")
reg(0x018, "SERDATR", "R", "OCS", "Serial port received data and status.", "serdatr")
reg(0x01A, "DSKBYTR", "R", "OCS", "Disk data byte and disk status.", "dskbytr")
reg(0x01C, "INTENAR", "R", "OCS", "Interrupt enable bits, read side.", "intena")
reg(0x01E, "INTREQR", "R", "OCS", "Interrupt request bits, read side.", "intreq")
pointer(0x020, "DSKPT", "W", "OCS", "the disk DMA buffer", "dskpt")
reg(0x024, "DSKLEN", "W", "OCS", "Disk DMA length, direction and enable.", "dsklen")
reg(0x026, "DSKDAT", "W", "OCS", "Disk data write (DMA only).", "dskdat")
reg(0x028, "REFPTR", "W", "OCS", "Memory refresh counter (for chip tests only).", "refptr")
reg(0x02A, "VPOSW", "W", "OCS", "Writes beam line bit 8 and the long frame flag.", "vposr")
reg(0x02C, "VHPOSW", "W", "OCS", "Writes the beam position.", "vhposr")
reg(0x02E, "COPCON", "W", "OCS", "Copper control: lets the copper write the blitter.", "copcon")
reg(0x030, "SERDAT", "W", "OCS", "Serial port data and stop bits to send.", "serdat")
reg(0x032, "SERPER", "W", "OCS", "Serial port bit rate and word length.", "serper")
reg(0x034, "POTGO", "W", "OCS", "Pot pin directions and levels; starts pot counting.", "potgo")
reg(0x036, "JOYTEST", "W", "OCS", "Writes all four mouse counters at once.", "joytest")
reg(0x038, "STREQU", "S", "OCS", "Strobe: horizontal sync with vertical blank and equalisation.", "strobe")
reg(0x03A, "STRVBL", "S", "OCS", "Strobe: horizontal sync with vertical blank.", "strobe")
reg(0x03C, "STRHOR", "S", "OCS", "Strobe: horizontal sync.", "strobe")
reg(0x03E, "STRLONG", "S", "OCS", "Strobe: this line is a long line.", "strobe")
reg(0x040, "BLTCON0", "W", "OCS", "Blitter control 0: shift of A, channels in use, minterm.", "bltcon0")
reg(0x042, "BLTCON1", "W", "OCS", "Blitter control 1: shift of B, fill, direction, line mode.", "bltcon1")
reg(0x044, "BLTAFWM", "W", "OCS", "Mask of the first word of each line of source A.", "bltamask")
reg(0x046, "BLTALWM", "W", "OCS", "Mask of the last word of each line of source A.", "bltamask")
pointer(0x048, "BLTCPT", "W", "OCS", "blitter source C", "bltpt")
pointer(0x04C, "BLTBPT", "W", "OCS", "blitter source B", "bltpt")
pointer(0x050, "BLTAPT", "W", "OCS", "blitter source A", "bltpt")
pointer(0x054, "BLTDPT", "W", "OCS", "the blitter destination D", "bltpt")
reg(0x058, "BLTSIZE", "W", "OCS", "Blit height and width; writing it starts the blitter.", "bltsize")
reg(0x05A, "BLTCON0L", "W", "ECS", "Low byte of BLTCON0 (the minterm) alone.", "bltcon0")
reg(0x05C, "BLTSIZV", "W", "ECS", "Height of a big blit.", "bltsizv")
reg(0x05E, "BLTSIZH", "W", "ECS", "Width of a big blit; writing it starts the blitter.", "bltsizv")
reg(0x060, "BLTCMOD", "W", "OCS", "Modulo of source C: bytes added at the end of each line.", "bltmod")
reg(0x062, "BLTBMOD", "W", "OCS", "Modulo of source B.", "bltmod")
reg(0x064, "BLTAMOD", "W", "OCS", "Modulo of source A.", "bltmod")
reg(0x066, "BLTDMOD", "W", "OCS", "Modulo of destination D.", "bltmod")
reg(0x070, "BLTCDAT", "W", "OCS", "Source C data register.", "bltdat")
reg(0x072, "BLTBDAT", "W", "OCS", "Source B data register (the pattern in line mode).", "bltdat")
reg(0x074, "BLTADAT", "W", "OCS", "Source A data register.", "bltdat")
reg(0x07C, "DENISEID", "R", "ECS", "Denise or Lisa chip revision.", "deniseid")
reg(0x07E, "DSKSYNC", "W", "OCS", "Disk synchronisation word ($4489 for standard tracks).", "dsksync")
pointer(0x080, "COP1LC", "W", "OCS", "the first copper list", "coplc")
pointer(0x084, "COP2LC", "W", "OCS", "the second copper list", "coplc")
reg(0x088, "COPJMP1", "S", "OCS", "Strobe: the copper restarts at COP1LC.", "copjmp")
reg(0x08A, "COPJMP2", "S", "OCS", "Strobe: the copper restarts at COP2LC.", "copjmp")
reg(0x08C, "COPINS", "W", "OCS", "Copper instruction fetch register (internal).", "copins")
reg(0x08E, "DIWSTRT", "W", "OCS", "Display window start: first line and pixel.", "diwstrt")
reg(0x090, "DIWSTOP", "W", "OCS", "Display window stop: line and pixel after the last.", "diwstop")
reg(0x092, "DDFSTRT", "W", "OCS", "Display data fetch start (horizontal).", "ddfstrt")
reg(0x094, "DDFSTOP", "W", "OCS", "Display data fetch stop (horizontal).", "ddfstrt")
reg(0x096, "DMACON", "W", "OCS", "DMA control: switches each DMA channel on or off.", "dmacon")
reg(0x098, "CLXCON", "W", "OCS", "Collision control: which planes and sprites collide.", "clxcon")
reg(0x09A, "INTENA", "W", "OCS", "Interrupt enable bits (set/clear).", "intena")
reg(0x09C, "INTREQ", "W", "OCS", "Interrupt request bits (set/clear).", "intreq")
reg(0x09E, "ADKCON", "W", "OCS", "Audio, disk and serial control (set/clear).", "adkcon")
for n in range(4):
    base = 0x0A0 + 16 * n
    pointer(base, "AUD%dLC" % n, "W", "OCS", "the sample of audio channel %d" % n, "audlc")
    reg(base + 4, "AUD%dLEN" % n, "W", "OCS", "Sample length of audio channel %d, in words." % n, "audlen")
    reg(base + 6, "AUD%dPER" % n, "W", "OCS", "Period of audio channel %d." % n, "audper")
    reg(base + 8, "AUD%dVOL" % n, "W", "OCS", "Volume of audio channel %d." % n, "audvol")
    reg(base + 10, "AUD%dDAT" % n, "W", "OCS", "Next two samples of audio channel %d." % n, "auddat")
for n in range(1, 9):
    pointer(0x0E0 + 4 * (n - 1), "BPL%dPT" % n, "W", "OCS" if n <= 6 else "AGA", "bitplane %d" % n, "bplpt")
reg(0x100, "BPLCON0", "W", "OCS", "Bitplane control: resolution, plane count, colour modes.", "bplcon0")
reg(0x102, "BPLCON1", "W", "OCS", "Horizontal scroll of the two playfields.", "bplcon1")
reg(0x104, "BPLCON2", "W", "OCS", "Priorities of playfields and sprites.", "bplcon2")
reg(0x106, "BPLCON3", "W", "ECS", "Colour bank, sprite resolution, border (ECS and AGA).", "bplcon3")
reg(0x108, "BPL1MOD", "W", "OCS", "Modulo of the odd bitplanes.", "bplmod")
reg(0x10A, "BPL2MOD", "W", "OCS", "Modulo of the even bitplanes.", "bplmod")
reg(0x10C, "BPLCON4", "W", "AGA", "Bitplane and sprite colour masks (AGA).", "bplcon4")
reg(0x10E, "CLXCON2", "W", "AGA", "Collision control of planes 7 and 8 (AGA).", "clxcon2")
for n in range(1, 9):
    reg(0x110 + 2 * (n - 1), "BPL%dDAT" % n, "W", "OCS" if n <= 6 else "AGA",
        "Data of bitplane %d (written by DMA)." % n, "bpldat")
for n in range(8):
    pointer(0x120 + 4 * n, "SPR%dPT" % n, "W", "OCS", "the data of sprite %d" % n, "sprpt")
for n in range(8):
    base = 0x140 + 8 * n
    reg(base, "SPR%dPOS" % n, "W", "OCS", "Vertical and horizontal start of sprite %d." % n, "sprpos")
    reg(base + 2, "SPR%dCTL" % n, "W", "OCS", "Vertical stop and attach bit of sprite %d." % n, "sprctl")
    reg(base + 4, "SPR%dDATA" % n, "W", "OCS", "Image data A (low colour bit) of sprite %d." % n, "sprdat")
    reg(base + 6, "SPR%dDATB" % n, "W", "OCS", "Image data B (high colour bit) of sprite %d." % n, "sprdat")
for n in range(32):
    reg(0x180 + 2 * n, "COLOR%02d" % n, "W", "OCS", "Colour register %d." % n, "color", color=True)
reg(0x1C0, "HTOTAL", "W", "ECS", "Colour clocks per line (programmable beam).", "beamtiming")
reg(0x1C2, "HSSTOP", "W", "ECS", "Horizontal sync stop.", "beamtiming")
reg(0x1C4, "HBSTRT", "W", "ECS", "Horizontal blank start.", "beamtiming")
reg(0x1C6, "HBSTOP", "W", "ECS", "Horizontal blank stop.", "beamtiming")
reg(0x1C8, "VTOTAL", "W", "ECS", "Lines per frame (programmable beam).", "beamtiming")
reg(0x1CA, "VSSTOP", "W", "ECS", "Vertical sync stop.", "beamtiming")
reg(0x1CC, "VBSTRT", "W", "ECS", "Vertical blank start.", "beamtiming")
reg(0x1CE, "VBSTOP", "W", "ECS", "Vertical blank stop.", "beamtiming")
reg(0x1D0, "SPRHSTRT", "W", "ECS", "Line where UHRES sprite fetching starts.", "uhres")
reg(0x1D2, "SPRHSTOP", "W", "ECS", "Line where UHRES sprite fetching stops.", "uhres")
reg(0x1D4, "BPLHSTRT", "W", "ECS", "Line where UHRES bitplane fetching starts.", "uhres")
reg(0x1D6, "BPLHSTOP", "W", "ECS", "Line where UHRES bitplane fetching stops.", "uhres")
reg(0x1D8, "HHPOSW", "W", "ECS", "Writes the dual-mode horizontal counter.", "uhres")
reg(0x1DA, "HHPOSR", "R", "ECS", "Reads the dual-mode horizontal counter.", "uhres")
reg(0x1DC, "BEAMCON0", "W", "ECS", "Beam control: PAL or NTSC, programmable sync and blank.", "beamcon0")
reg(0x1DE, "HSSTRT", "W", "ECS", "Horizontal sync start.", "beamtiming")
reg(0x1E0, "VSSTRT", "W", "ECS", "Vertical sync start.", "beamtiming")
reg(0x1E2, "HCENTER", "W", "ECS", "Horizontal position of the second vertical sync edge in interlace.", "beamtiming")
reg(0x1E4, "DIWHIGH", "W", "ECS", "High bits of the display window start and stop.", "diwhigh")
reg(0x1FC, "FMODE", "W", "AGA", "Fetch width of bitplanes and sprites, scan doubling (AGA).", "fmode")
reg(0x1FE, "NO-OP", "W", "OCS", "No operation: copper lists write here to wait a slot.", "noop")

# Layouts keyed by documentation name (shared by every register with it) or by register name.
FIELDS_BY_DOC = {
    "dmacon": DMACON_FIELDS, "adkcon": ADKCON_FIELDS, "bplcon0": BPLCON0_FIELDS,
    "bplcon1": BPLCON1_FIELDS, "bplcon2": BPLCON2_FIELDS, "bplcon3": BPLCON3_FIELDS,
    "bplcon4": BPLCON4_FIELDS, "diwstrt": DIWSTRT_FIELDS, "diwstop": DIWSTOP_FIELDS,
    "ddfstrt": DDF_FIELDS, "bltsize": BLTSIZE_FIELDS, "dsklen": DSKLEN_FIELDS, "dskbytr": DSKBYTR_FIELDS,
    "serdatr": SERDATR_FIELDS, "serdat": SERDAT_FIELDS, "serper": SERPER_FIELDS, "potgo": POTGO_FIELDS,
    "potdat": POTDAT_FIELDS, "joytest": JOYTEST_FIELDS, "clxdat": CLXDAT_FIELDS, "clxcon": CLXCON_FIELDS,
    "copcon": COPCON_FIELDS, "vposr": VPOSR_FIELDS, "vhposr": VHPOSR_FIELDS, "sprpos": SPRPOS_FIELDS,
    "sprctl": SPRCTL_FIELDS, "color": COLOR_FIELDS, "audvol": AUDVOL_FIELDS, "audper": AUDPER_FIELDS,
    "audlen": AUDLEN_FIELDS, "beamcon0": BEAMCON0_FIELDS, "diwhigh": DIWHIGH_FIELDS, "fmode": FMODE_FIELDS,
    "deniseid": DENISEID_FIELDS,
}
FIELDS_BY_NAME = {
    "INTENA": interrupt_fields(True), "INTENAR": interrupt_fields(True),
    "INTREQ": interrupt_fields(False), "INTREQR": interrupt_fields(False),
    "POTINP": POTINP_FIELDS, "BLTSIZV": BLTSIZV_FIELDS, "BLTSIZH": BLTSIZH_FIELDS,
    "BLTCON0L": [(7, 0, "LF", "Minterm: the logic function of A, B and C written to D.")],
}
VARIANTS_BY_DOC = {
    "joydat": JOYDAT_VARIANTS,
    "bltcon0": [("Area", BLTCON0_AREA), ("Line", BLTCON0_LINE)],
    "bltcon1": [("Area", BLTCON1_AREA), ("Line", BLTCON1_LINE)],
}

# Documentation: doc name -> (title, prose). Field tables are appended from the layouts.
DOCS = {
    "bltdat": ("Blitter data registers", "BLTADAT, BLTBDAT and BLTCDAT hold the word the blitter works on from each source. "
               "DMA fills them while a channel is enabled; with a channel off, the CPU or the copper writes a constant into it. "
               "In line mode BLTBDAT holds the line pattern and BLTADAT must be $8000. BLTDDAT is the destination's internal "
               "holding register and cannot be read by the CPU."),
    "dmacon": ("DMA control", "DMACON switches the DMA channels. Writing it with bit 15 set sets every other bit written as 1; "
               "with bit 15 clear it clears them. DMACONR reads the same bits plus the blitter's busy and zero flags. "
               "No channel runs unless DMAEN is set too. Related: [INTENA](#intena), [BLTCON0](#bltcon0)."),
    "vposr": ("Beam line (high part)", "VPOSR gives bit 8 of the beam's line, the long-frame flag of interlace and, in bits 14-8, "
              "the Agnus identity. VPOSW writes the same bits; programs use it to force a long or short frame. "
              "See also [VHPOSR](#vhposr)."),
    "vhposr": ("Beam position", "VHPOSR gives bits 7-0 of the line the beam is on and its horizontal position in colour clocks. "
               "A PAL line has 227 colour clocks and a frame 312 or 313 lines. VHPOSW writes the counters. "
               "See also [VPOSR](#vposr)."),
    "dskdat": ("Disk data", "DSKDATR and DSKDAT are the disk DMA's data registers; only the DMA uses them."),
    "joydat": ("Port counters", "JOY0DAT and JOY1DAT hold two 8-bit counters per port. A mouse moves them: bits 15-8 count "
               "vertical movement, bits 7-0 horizontal, and both wrap around. A joystick drives the low two bits of each "
               "byte instead: right is X1, left is Y1, down is X1 exclusive-or X0, up is Y1 exclusive-or Y0. The fire button "
               "is read from CIA-A port A (see the CIA window). [JOYTEST](#joytest) writes all counters."),
    "clxdat": ("Collision data", "Each bit records that two of the objects enabled by [CLXCON](#clxcon) overlapped on a "
               "pixel since the register was last read. Reading clears it."),
    "adkcon": ("Audio, disk and serial control", "ADKCON is a set/clear register like DMACON: bit 15 says whether the "
               "bits written as 1 are set or cleared. It chooses audio modulation between channel pairs, the disk's "
               "precompensation, data rate and synchronisation, and the serial port's break. ADKCONR reads it."),
    "potdat": ("Pot counters", "POT0DAT and POT1DAT count how long the pot capacitors of each port took to charge since "
               "the last START in [POTGO](#potgo): one byte per pin."),
    "potgo": ("Pot port pins", "POTGO makes each of the four pot pins an input or an output and sets the outputs; bit 0 "
              "starts a pot count. POTINP reads the pins' levels; the right mouse button of port 0 is DATLY (bit 10), "
              "which reads 0 while it is held."),
    "serdatr": ("Serial receive", "SERDATR holds the last word the serial port received and the port's status flags. "
                "The receive-buffer-full flag is also the RBF interrupt request in [INTREQ](#intreq)."),
    "dskbytr": ("Disk byte and status", "DSKBYTR lets the CPU read the disk data stream byte by byte, and tells whether "
                "the disk DMA runs and whether the sync word is being seen."),
    "intena": ("Interrupt enable", "INTENA is a set/clear register: bit 15 says whether the bits written as 1 are set or "
               "cleared. Bit 14 is the master enable. An interrupt reaches the CPU when its bit is set both here and in "
               "[INTREQ](#intreq). INTENAR reads the bits."),
    "intreq": ("Interrupt request", "INTREQ holds the pending interrupt requests, set/clear like [INTENA](#intena). The "
               "chips set their bits; a handler clears its bit by writing it with bit 15 clear (twice is the safe "
               "habit on fast CPUs). INTREQR reads the bits."),
    "dskpt": ("Disk pointer", "DSKPTH and DSKPTL hold the chip memory address of the disk DMA buffer; the DMA advances it."),
    "dsklen": ("Disk length", "DSKLEN starts disk DMA: write the length with DMAEN set twice in a row. Writing it with "
               "DMAEN clear stops a transfer."),
    "refptr": ("Refresh pointer", "REFPTR is the DRAM refresh counter. Only chip tests write it."),
    "copcon": ("Copper control", "COPCON's CDANG bit lets the copper write the blitter registers at $040 and above. "
               "Without it a MOVE there stops the copper."),
    "serdat": ("Serial transmit", "SERDAT takes the next word to send: the data bits with one or two stop bits (1) above them."),
    "serper": ("Serial period", "SERPER sets the bit time in colour clocks minus one and whether words have nine bits."),
    "joytest": ("Counter test", "JOYTEST writes bits 7-2 of the four mouse counters (both ports) at once."),
    "strobe": ("Strobe registers", "STREQU, STRVBL, STRHOR and STRLONG are strobes the chips use among themselves to "
               "pass the beam's sync and long-line signals. A program never writes them."),
    "bltcon0": ("Blitter control 0", "BLTCON0 sets the shift of source A, the channels in use and the minterm, the logic "
                "function that combines A, B and C into D. In line mode the upper four bits give the first pixel's "
                "position instead. BLTCON0L (ECS) writes the minterm alone. See also [BLTCON1](#bltcon1)."),
    "bltcon1": ("Blitter control 1", "BLTCON1 sets the shift of source B, area fill, descending mode and line mode. "
                "In line mode its bits choose the octant and the texture start. See also [BLTCON0](#bltcon0)."),
    "bltamask": ("Source A masks", "BLTAFWM and BLTALWM are ANDed with the first and last word of each line of source A; "
                 "a one-word blit uses both."),
    "bltpt": ("Blitter pointers", "BLTAPT, BLTBPT, BLTCPT and BLTDPT hold the chip memory addresses of the three sources "
              "and the destination. The blitter advances them as it works; each is a pair of a high and a low word."),
    "bltsize": ("Blit size", "BLTSIZE gives the height and width of the blit and starts it. The blitter reads its other "
                "registers when it starts, so they must be set first."),
    "bltsizv": ("Big blit size", "On ECS, BLTSIZV sets a height up to 32768 lines and BLTSIZH a width up to 2048 words; "
                "writing BLTSIZH starts the blit."),
    "bltmod": ("Blitter modulos", "Each modulo is added to its channel's pointer at the end of every line, so a blit "
               "can work on a rectangle inside a wider picture. Modulos are signed and even."),
    "deniseid": ("Denise identity", "DENISEID tells ECS Denise and Lisa apart; the original Denise does not drive it."),
    "dsksync": ("Disk sync word", "DSKSYNC holds the word the disk read waits for when WORDSYNC is set in [ADKCON](#adkcon)."),
    "coplc": ("Copper list pointers", "COP1LC and COP2LC hold the addresses of two copper lists. At the start of each "
              "frame the copper restarts at COP1LC. A strobe of [COPJMP1 or COPJMP2](#copjmp) jumps at once."),
    "copjmp": ("Copper jumps", "Writing any value to COPJMP1 or COPJMP2 makes the copper continue at [COP1LC or COP2LC](#coplc)."),
    "copins": ("Copper instruction register", "COPINS is the copper's own fetch register."),
    "diwstrt": ("Display window start", "DIWSTRT sets where the visible picture begins: the line in bits 15-8 and the "
                "low-resolution pixel position in bits 7-0. Typical PAL value: $2C81. See also [DIWSTOP](#diwstop)."),
    "diwstop": ("Display window stop", "DIWSTOP sets where the visible picture ends. The line's bit 8 is the inverse of "
                "bit 7, so the values reach lines 128-383; the horizontal position has bit 8 set. Typical value: $2CC1."),
    "ddfstrt": ("Data fetch start and stop", "DDFSTRT and DDFSTOP set the horizontal positions where bitplane DMA "
                "begins and ends on each line. Typical low-resolution values: $0038 and $00D0."),
    "clxcon": ("Collision control", "CLXCON chooses which bitplanes and odd sprites take part in collision detection, "
               "and the plane values that count as a hit. Results appear in [CLXDAT](#clxdat)."),
    "audlc": ("Audio location", "AUDxLC holds the chip memory address of a channel's sample; the DMA reloads it after "
              "each block."),
    "audlen": ("Audio length", "AUDxLEN holds the length of a channel's sample in words."),
    "audper": ("Audio period", "AUDxPER holds the number of colour clocks each sample lasts; a smaller value plays higher."),
    "audvol": ("Audio volume", "AUDxVOL holds a channel's volume from 0 to 64."),
    "auddat": ("Audio data", "AUDxDAT holds the next two 8-bit signed samples of a channel; the CPU writes it when the "
               "channel's DMA is off."),
    "bplpt": ("Bitplane pointers", "BPLxPT hold the chip memory addresses of the bitplanes' next data. The copper "
              "usually rewrites them at the top of each frame, since the DMA advances them as it reads."),
    "bplcon0": ("Bitplane control 0", "BPLCON0 sets the resolution, the number of bitplanes, hold-and-modify and dual "
                "playfield, interlace and the genlock and light pen options. See also [BPLCON1](#bplcon1), "
                "[BPLCON2](#bplcon2)."),
    "bplcon1": ("Bitplane control 1", "BPLCON1 delays the odd and even bitplanes by 0-15 low-resolution pixels each: "
                "smooth horizontal scrolling."),
    "bplcon2": ("Bitplane control 2", "BPLCON2 sets the order in which the playfields and the sprite pairs are drawn "
                "over each other."),
    "bplcon3": ("Bitplane control 3", "BPLCON3 (ECS and AGA) selects the colour bank, the sprite resolution and the "
                "border's blanking."),
    "bplmod": ("Bitplane modulos", "BPL1MOD (odd planes) and BPL2MOD (even planes) are added to the plane pointers at "
               "the end of each line's fetch. A picture wider than the screen, or interlace, uses them."),
    "bplcon4": ("Bitplane control 4", "BPLCON4 (AGA) holds a colour mask for bitplanes and the colour banks of sprites."),
    "clxcon2": ("Collision control 2", "CLXCON2 (AGA) adds bitplanes 7 and 8 to collision detection."),
    "bpldat": ("Bitplane data", "BPLxDAT hold the bitplane words being shifted out; the DMA writes them. Writing "
               "BPL1DAT starts the display of the words loaded."),
    "sprpt": ("Sprite pointers", "SPRxPT hold the addresses of the sprites' data lists; the copper sets them each frame."),
    "sprpos": ("Sprite position", "SPRxPOS holds the first line and the horizontal start of a sprite. Bit 8 of the line "
               "and bit 0 of the horizontal start are in [SPRxCTL](#sprctl)."),
    "sprctl": ("Sprite control", "SPRxCTL holds the line after the sprite's last, the attach bit and the high and low "
               "position bits. Writing it disarms the sprite until its DATA register is written. See [SPRxPOS](#sprpos)."),
    "sprdat": ("Sprite data", "SPRxDATA and SPRxDATB hold the two bitplanes of a sprite's current line; writing DATA "
               "arms the sprite."),
    "color": ("Colour registers", "COLOR00-COLOR31 hold the 32 colours of the palette as $0RGB, four bits per component. "
              "COLOR00 is the background and the border; COLOR16-COLOR31 are also the sprites' colours."),
    "beamtiming": ("Programmable beam timing", "On ECS, these registers set the lengths of lines and frames and the "
                   "positions of sync and blank, when [BEAMCON0](#beamcon0) enables them."),
    "uhres": ("Ultra high resolution", "These ECS registers control the dual-beam and ultra high resolution modes "
              "used by special monitors."),
    "beamcon0": ("Beam control", "BEAMCON0 (ECS) chooses PAL or NTSC and lets the programmable timing registers take "
                 "over sync and blank."),
    "diwhigh": ("Display window high bits", "DIWHIGH (ECS) holds the high bits of the display window's start and stop, "
                "so the window can lie anywhere."),
    "fmode": ("Fetch mode", "FMODE (AGA) sets how wide the bitplane and sprite fetches are, and scan doubling."),
    "noop": ("No operation", "Writing $1FE does nothing. Copper lists use a MOVE to it as a delay or a filler."),
}

def field_objects(fields):
    return [{"hi": hi, "lo": lo, "name": name, "desc": desc} for hi, lo, name, desc in fields]

def bit_table(fields):
    lines = ["| Bit | Name | Description |", "|---|---|---|"]
    for hi, lo, name, desc in fields:
        bits = str(hi) if hi == lo else "%d-%d" % (hi, lo)
        lines.append("| %s | %s | %s |" % (bits, name, desc))
    return "\n".join(lines)

def custom_files():
    registers = {}
    for offset in sorted(REGS):
        entry = REGS[offset]
        obj = {
            "name": entry["name"],
            "address": "$DFF%03X" % offset,
            "rw": entry["rw"],
            "chipset": entry["chipset"],
            "description": entry["description"],
            "doc_name": entry["doc"],
        }
        if entry["color"]:
            obj["is_color"] = True
        if entry["address"]:
            obj["is_address"] = True
        registers["%03X" % offset] = obj

    bitfields = {}
    for doc, fields in FIELDS_BY_DOC.items():
        bitfields[doc] = {"fields": field_objects(fields)}
    for doc, variants in VARIANTS_BY_DOC.items():
        bitfields[doc] = {"variants": [{"mode": m, "fields": field_objects(f)} for m, f in variants]}
    for name, fields in FIELDS_BY_NAME.items():
        bitfields[name] = {"fields": field_objects(fields)}

    docs = {}
    used = {e["doc"] for e in REGS.values()}
    for doc in sorted(used):
        title, prose = DOCS[doc]
        members = sorted((o, e["name"]) for o, e in REGS.items() if e["doc"] == doc)
        names = ", ".join("%s ($DFF%03X)" % (n, o) for o, n in members)
        text = "## %s\n\n%s\n\nRegisters: %s.\n" % (title, prose, names)
        if doc in FIELDS_BY_DOC:
            text += "\n" + bit_table(FIELDS_BY_DOC[doc]) + "\n"
        elif doc in VARIANTS_BY_DOC:
            for mode, fields in VARIANTS_BY_DOC[doc]:
                text += "\n### %s\n\n%s\n" % (mode, bit_table(fields))
        else:
            own = [n for _, n in members if n in FIELDS_BY_NAME]
            for name in own:
                if len(own) > 1:
                    text += "\n### %s\n" % name
                text += "\n" + bit_table(FIELDS_BY_NAME[name]) + "\n"
        docs[doc] = text
    return registers, docs, bitfields

# ---------------------------------------------------------------------------------------------------
# CIAs. Register n of CIA-A sits at $BFE001 + n * $100, of CIA-B at $BFD000 + n * $100.
CIA_REGS = [
    ("PRA", "R/W", "Port A data"), ("PRB", "R/W", "Port B data"),
    ("DDRA", "R/W", "Port A data direction (1 = output)"), ("DDRB", "R/W", "Port B data direction (1 = output)"),
    ("TALO", "R/W", "Timer A low byte"), ("TAHI", "R/W", "Timer A high byte"),
    ("TBLO", "R/W", "Timer B low byte"), ("TBHI", "R/W", "Timer B high byte"),
    ("TODLO", "R/W", "Event counter bits 7-0"), ("TODMID", "R/W", "Event counter bits 15-8"),
    ("TODHI", "R/W", "Event counter bits 23-16"), ("UNUSED", "-", "Not connected"),
    ("SDR", "R/W", "Serial data register"), ("ICR", "R/W", "Interrupt control (flags on read, mask on write)"),
    ("CRA", "R/W", "Control register A (timer A, serial port direction)"),
    ("CRB", "R/W", "Control register B (timer B, alarm)"),
]
CIAA_PRA = [
    (7, 7, "/FIR1", "Fire button of port 1 (joystick port); 0 while pressed."),
    (6, 6, "/FIR0", "Fire button of port 0 (mouse port, left mouse button); 0 while pressed."),
    (5, 5, "/RDY", "The selected drive is ready (motor up to speed); active low."),
    (4, 4, "/TK0", "The selected drive's head is on track 0; active low."),
    (3, 3, "/WPRO", "The disk in the selected drive is write protected; active low."),
    (2, 2, "/CHNG", "A disk was removed (low until the head steps with a disk in); active low."),
    (1, 1, "/LED", "Power light dimmed and audio filter off when set."),
    (0, 0, "OVL", "Memory overlay: the ROM also appears at address 0 while set (after reset)."),
]
CIAB_PRA = [
    (7, 7, "/DTR", "Serial port data terminal ready; active low."),
    (6, 6, "/RTS", "Serial port request to send; active low."),
    (5, 5, "/CD", "Serial port carrier detect; active low."),
    (4, 4, "/CTS", "Serial port clear to send; active low."),
    (3, 3, "/DSR", "Serial port data set ready; active low."),
    (2, 2, "SEL", "Parallel port select line."),
    (1, 1, "POUT", "Parallel port paper out."),
    (0, 0, "BUSY", "Parallel port busy."),
]
CIAB_PRB = [
    (7, 7, "/MTR", "Motor state latched into the drives selected next; active low."),
    (6, 6, "/SEL3", "Selects drive 3; active low."),
    (5, 5, "/SEL2", "Selects drive 2; active low."),
    (4, 4, "/SEL1", "Selects drive 1; active low."),
    (3, 3, "/SEL0", "Selects drive 0 (the internal drive); active low."),
    (2, 2, "/SIDE", "Head select: 0 upper head (side 1), 1 lower head (side 0)."),
    (1, 1, "DIR", "Step direction: 0 inwards (towards higher tracks), 1 outwards."),
    (0, 0, "/STEP", "A pulse low steps the heads of the selected drives."),
]
CIA_ICR = [
    (7, 7, "IR / SET-CLR", "Read: some enabled interrupt is pending. Write: 1 sets, 0 clears the mask bits written as 1."),
    (4, 4, "FLG", "The FLAG pin went low (CIA-A: parallel acknowledge; CIA-B: disk index)."),
    (3, 3, "SP", "The serial register finished a byte (CIA-A: a keyboard byte arrived)."),
    (2, 2, "ALRM", "The event counter reached the alarm value."),
    (1, 1, "TB", "Timer B ran out."),
    (0, 0, "TA", "Timer A ran out."),
]
CIA_CRA = [
    (6, 6, "SPMODE", "Serial port direction: 1 output (clocked by timer A), 0 input."),
    (5, 5, "INMODE", "Timer A counts: 0 clock pulses, 1 CNT pin pulses."),
    (4, 4, "LOAD", "Strobe: load the latch into timer A now (reads 0)."),
    (3, 3, "RUNMODE", "1 one-shot (stops after running out), 0 continuous."),
    (2, 2, "OUTMODE", "Port B output: 1 toggle, 0 pulse."),
    (1, 1, "PBON", "Timer A's underflow appears on port B bit 6."),
    (0, 0, "START", "Timer A runs."),
]
CIA_CRB = [
    (7, 7, "ALARM", "Writes to the event counter set the alarm instead of the counter."),
    (6, 5, "INMODE", "Timer B counts: 0 clock, 1 CNT pulses, 2 timer A underflows, 3 underflows while CNT is high."),
    (4, 4, "LOAD", "Strobe: load the latch into timer B now (reads 0)."),
    (3, 3, "RUNMODE", "1 one-shot, 0 continuous."),
    (2, 2, "OUTMODE", "Port B output: 1 toggle, 0 pulse."),
    (1, 1, "PBON", "Timer B's underflow appears on port B bit 7."),
    (0, 0, "START", "Timer B runs."),
]

CIA_DOCS = {
    "ciaa-pra": ("CIA-A port A", "CIA-A's port A carries the fire buttons, the floppy drive's status lines, the power "
                 "light (which also switches the audio filter) and the memory overlay bit. The system sets bits 1 and "
                 "0 as outputs in [DDRA](#cia-ddr).", CIAA_PRA),
    "ciaa-prb": ("CIA-A port B", "CIA-A's port B is the parallel port's eight data lines. Its direction follows "
                 "[DDRB](#cia-ddr).", None),
    "ciab-pra": ("CIA-B port A", "CIA-B's port A carries the serial port's control lines and three parallel port "
                 "status lines.", CIAB_PRA),
    "ciab-prb": ("CIA-B port B", "CIA-B's port B drives the floppy drives: motor, drive selects, side, direction and "
                 "step. All its lines are outputs.", CIAB_PRB),
    "cia-ddr": ("Data direction", "DDRA and DDRB set each line of a port as an input (0) or an output (1).", None),
    "cia-timer": ("Timers", "Each CIA has two 16-bit timers that count down at the E clock (about 709 kHz on PAL). "
                  "Writing the high byte of a stopped timer loads its latch into it. An underflow sets TA or TB in "
                  "[ICR](#cia-icr). CIA-A's timers serve the keyboard handshake and the system's timer device; "
                  "CIA-B's serve the system's timers and the sound of many programs.", None),
    "cia-tod": ("Event counter", "TODLO, TODMID and TODHI form a 24-bit counter: CIA-A's counts vertical blanks (50 a "
                "second on PAL), CIA-B's counts horizontal syncs. Reading TODHI latches the counter until TODLO is "
                "read; writing TODLO lets it count again. With ALARM set in [CRB](#cia-crb) writes set the alarm.", None),
    "cia-unused": ("Unused register", "Register 11 of each CIA is not connected.", None),
    "ciaa-sdr": ("CIA-A serial data", "The keyboard sends its key codes into CIA-A's serial register, one byte at a "
                 "time, each raising SP in [ICR](#cia-icr). The code is sent inverted and rotated one bit left.", None),
    "ciab-sdr": ("CIA-B serial data", "CIA-B's serial register is not connected to anything in the machine.", None),
    "cia-icr": ("Interrupt control", "Reading ICR returns the pending interrupt flags and clears them. Writing it "
                "changes the mask: bit 7 chooses whether the bits written as 1 are set or cleared. CIA-A interrupts at "
                "level 2 (PORTS), CIA-B at level 6 (EXTER).", CIA_ICR),
    "cia-cra": ("Control register A", "CRA controls timer A and the serial port's direction.", CIA_CRA),
    "cia-crb": ("Control register B", "CRB controls timer B and whether event counter writes set the alarm.", CIA_CRB),
}

def cia_doc_name(chip, index):
    name = CIA_REGS[index][0]
    if name in ("PRA", "PRB", "SDR"):
        return "%s-%s" % (chip, name.lower())
    if name in ("DDRA", "DDRB"):
        return "cia-ddr"
    if name.startswith("T") and name[1] in "AB":
        return "cia-timer"
    if name.startswith("TOD"):
        return "cia-tod"
    if name == "UNUSED":
        return "cia-unused"
    return "cia-" + name.lower()

def cia_files():
    registers = {}
    for chip, base, step_base in (("ciaa", 0xBFE001, "CIA-A"), ("ciab", 0xBFD000, "CIA-B")):
        for index, (name, rw, description) in enumerate(CIA_REGS):
            address = base + index * 0x100
            registers["%06X" % address] = {
                "name": name,
                "address": "$%06X" % address,
                "chip": chip,
                "rw": rw,
                "description": "%s %s." % (step_base, description),
                "doc_name": cia_doc_name(chip, index),
            }
    docs = {}
    for doc, (title, prose, fields) in CIA_DOCS.items():
        text = "## %s\n\n%s\n" % (title, prose)
        if fields:
            text += "\n" + bit_table(fields) + "\n"
        docs[doc] = text
    return dict(sorted(registers.items())), docs

def write(name, value):
    path = os.path.join(ASSETS, name)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(value, out, indent=2, ensure_ascii=False)
        out.write("\n")

def main():
    registers, docs, bitfields = custom_files()
    cia_registers, cia_docs = cia_files()
    write("custom_registers.json", registers)
    write("custom_registers_docs.json", docs)
    write("custom_registers_bitfields.json", bitfields)
    write("cia_registers.json", cia_registers)
    write("cia_registers_docs.json", cia_docs)
    return 0

if __name__ == "__main__":
    sys.exit(main())
