// The test program that talks to the CD drive's unit itself, as a CD player or a disc tool does: it
// opens vslhd.device unit 64 (CD0's unit) and sends SCSI commands through HD_SCSICMD, printing what
// each answers ("scsi: <command> status <s> ...", the sense key and code of a CHECK CONDITION, the
// CRC-32 of data read), then a trackdisk write ("scsi: cmd_write error <e>") and "scsi: done".

#include "amiga.h"

#define HD_SCSICMD 28
#define CMD_WRITE 3
#define SCSIF_READ 1
#define SCSIF_AUTOSENSE 2
#define IO_COMMAND(io) (*(u16*)((u8*)(io) + 28))
#define IO_ERROR(io) (*(signed char*)((u8*)(io) + 31))
#define IO_ACTUAL(io) (*(u32*)((u8*)(io) + 32))
#define IO_LENGTH(io) (*(u32*)((u8*)(io) + 36))
#define IO_DATA(io) (*(void**)((u8*)(io) + 40))
#define IO_OFFSET(io) (*(u32*)((u8*)(io) + 44))

struct ScsiCmd {
    u8* data;
    u32 length;
    u32 actual;
    u8* command;
    u16 commandLength;
    u16 commandActual;
    u8 flags;
    u8 status;
    u8* sense;
    u16 senseLength;
    u16 senseActual;
} __attribute__((packed));

static void* io;
static struct ScsiCmd cmd;
static u8 cdb[12];
static u8 sense[18];
static u8 data[4 * 2048] __attribute__((aligned(4)));

static u32 Crc(const u8* bytes, u32 length)
{
    u32 crc = 0xFFFFFFFFul;
    for (u32 i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320ul ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFul;
}

static u32 Be32(const u8* at)
{
    return ((u32)at[0] << 24) | ((u32)at[1] << 16) | ((u32)at[2] << 8) | at[3];
}

// Sends the command in cdb (length bytes) with room for `room` bytes of data; prints its name, the
// status and, for a CHECK CONDITION, the sense key and code.
static int Send(const char* name, int length, u32 room)
{
    for (int i = 0; i < 18; ++i) sense[i] = 0;
    cmd.data = data;
    cmd.length = room;
    cmd.actual = 0;
    cmd.command = cdb;
    cmd.commandLength = (u16)length;
    cmd.flags = SCSIF_READ | SCSIF_AUTOSENSE;
    cmd.status = 0xFF;
    cmd.sense = sense;
    cmd.senseLength = sizeof sense;
    IO_COMMAND(io) = HD_SCSICMD;
    IO_DATA(io) = &cmd;
    IO_LENGTH(io) = sizeof cmd;
    IO_OFFSET(io) = 0;
    DoIO(io);
    if (cmd.status == 2)
        KPrintF("scsi: %s status 2 sense %lx/%lx\n", name, (u32)(sense[2] & 15), (u32)sense[12]);
    else
        KPrintF("scsi: %s status %ld\n", name, (u32)cmd.status);
    for (int i = 0; i < 12; ++i) cdb[i] = 0;
    return cmd.status;
}

int main(void)
{
    DOSBase = OpenLibrary("dos.library", 0);
    void* port = CreateMsgPort();
    io = port ? CreateIORequest(port, 48) : 0;
    if (!io || OpenDevice("vslhd.device", 64, io, 0) != 0) {
        KPrintF("scsi: no unit\n");
        return 20;
    }
    Send("tur", 6, 0);  // the disc came in: UNIT ATTENTION once
    Send("tur", 6, 0);
    cdb[0] = 0x12;
    cdb[4] = 36;
    if (Send("inquiry", 6, 36) == 0) {
        data[36] = 0;
        KPrintF("scsi: inquiry type %ld removable %ld id %s\n", (u32)(data[0] & 31), (u32)(data[1] >> 7),
                (const char*)data + 8);
    }
    cdb[0] = 0x25;
    if (Send("capacity", 10, 8) == 0) KPrintF("scsi: capacity last %ld block %ld\n", Be32(data), Be32(data + 4));
    cdb[0] = 0x28;
    cdb[5] = 16;
    cdb[8] = 4;
    if (Send("read10", 10, 4 * 2048) == 0) KPrintF("scsi: read10 %ld %08lx\n", cmd.actual, Crc(data, 4 * 2048));
    cdb[0] = 0x08;
    cdb[3] = 17;
    cdb[4] = 1;
    if (Send("read6", 6, 2048) == 0) KPrintF("scsi: read6 %ld %08lx\n", cmd.actual, Crc(data, 2048));
    for (int msf = 0; msf <= 1; ++msf) {
        cdb[0] = 0x43;
        cdb[1] = msf ? 2 : 0;
        cdb[8] = 100;
        if (Send(msf ? "toc-msf" : "toc", 10, 100) == 0) {
            const u32 length = ((u32)data[0] << 8) | data[1];
            KPrintF("scsi: toc first %ld last %ld\n", (u32)data[2], (u32)data[3]);
            for (u32 at = 4; at + 8 <= length + 2; at += 8) {
                KPrintF("scsi: toc track %ld control %lx address %08lx\n", (u32)data[at + 2], (u32)(data[at + 1] & 15),
                        Be32(data + at + 4));
            }
        }
    }
    cdb[0] = 0x1A;
    cdb[4] = 12;
    if (Send("modesense", 6, 12) == 0)
        KPrintF("scsi: modesense protected %ld block %ld\n", (u32)(data[2] >> 7),
                ((u32)data[9] << 16) | ((u32)data[10] << 8) | data[11]);
    cdb[0] = 0x1E;
    cdb[4] = 1;
    Send("prevent", 6, 0);
    cdb[0] = 0x1B;
    cdb[4] = 1;
    Send("startstop", 6, 0);
    cdb[0] = 0x2A;
    cdb[5] = 16;
    cdb[8] = 1;
    Send("write10", 10, 2048);
    cdb[0] = 0x28;
    cdb[2] = 0x7F;
    cdb[8] = 1;
    Send("read-past-end", 10, 2048);
    cdb[0] = 0x03;
    cdb[4] = 18;
    Send("sense", 6, 18);
    IO_COMMAND(io) = CMD_WRITE;
    IO_DATA(io) = data;
    IO_LENGTH(io) = 2048;
    IO_OFFSET(io) = 16 * 2048;
    DoIO(io);
    KPrintF("scsi: cmd_write error %ld\n", (long)IO_ERROR(io));
    KPrintF("scsi: done\n");
    return 0;
}
