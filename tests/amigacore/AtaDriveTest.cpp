// The A4000's IDE port with a drive on a real image file, driven as a PIO driver drives it: the
// task file at $DD2020 + 4n (8-bit registers on the high byte lane), the data register as 16-bit
// words, the alternate status and device control at $DD303A and the interrupt status at $DD3020.
// What the drive gives is checked against the image file as the test reads it itself (a pattern of
// its own, read back with plain file reads), and a refused write against the file's bytes before.

#include "amigacore/expansion/AtaDrive.h"
#include "amigacore/expansion/IdePort.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::builtin::AtaDrive;
using vsl::builtin::DriveSpec;
using vsl::builtin::IdePort;

constexpr uint32_t kTaskFile = 0xDD2020;
constexpr uint32_t kAltStatus = 0xDD303A;
constexpr uint32_t kIrqStatus = 0xDD3020;
constexpr uint32_t kSectors = 4096;  // 2 MiB

enum : uint8_t {
    kBsy = 0x80,
    kDrdy = 0x40,
    kDsc = 0x10,
    kDrq = 0x08,
    kErr = 0x01,
};

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The byte at `offset` of the test's own pattern: every sector different, every byte of it too.
uint8_t Pattern(size_t offset)
{
    const size_t sector = offset / 512;
    return static_cast<uint8_t>(offset * 7 + sector * 13 + (sector >> 8));
}

class AtaDriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("vsl_ata_drive_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        image_ = folder_ / "disk.hdf";
        std::vector<uint8_t> bytes(static_cast<size_t>(kSectors) * 512);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = Pattern(i);
        std::ofstream(image_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        port_.interruptRaised = [this]() { ++raised_; };
    }
    void TearDown() override { fs::remove_all(folder_); }

    void Open(bool readOnly, unsigned position = 0)
    {
        DriveSpec spec;
        spec.device = "DH0";
        spec.path = image_.string();
        spec.readOnly = readOnly;
        std::string error;
        ASSERT_TRUE(drive_.Open(spec, position, error)) << error;
        port_.Attach(position, &drive_);
    }

    // Each access comes well after the one before (a busy drive is done by then) unless a test sets
    // the clock itself.
    uint64_t Tick() { return now_ += 1000; }
    uint8_t Reg(int n) { return port_.Read8(kTaskFile + 4 * static_cast<uint32_t>(n) + 2, Tick()); }
    void SetReg(int n, uint8_t value) { port_.Write8(kTaskFile + 4 * static_cast<uint32_t>(n) + 2, value, Tick()); }
    uint8_t AltStatus() { return port_.Read8(kAltStatus, Tick()); }
    void SetControl(uint8_t value) { port_.Write8(kAltStatus, value, Tick()); }
    bool IrqBit() { return (port_.Read8(kIrqStatus, Tick()) & 0x80) != 0; }

    // LBA28 address and count, then the command.
    void Command(uint8_t command, uint32_t lba, uint8_t count, bool lbaMode = true)
    {
        SetReg(2, count);
        SetReg(3, static_cast<uint8_t>(lba));
        SetReg(4, static_cast<uint8_t>(lba >> 8));
        SetReg(5, static_cast<uint8_t>(lba >> 16));
        SetReg(6, static_cast<uint8_t>((lbaMode ? 0xE0 : 0xA0) | ((lba >> 24) & 0x0F)));
        SetReg(7, command);
    }
    // Reads a DRQ block of `words` words from the data register.
    std::vector<uint8_t> ReadWords(size_t words)
    {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < words; ++i) {
            const uint16_t w = port_.Read16(kTaskFile, Tick());
            out.push_back(static_cast<uint8_t>(w >> 8));
            out.push_back(static_cast<uint8_t>(w));
        }
        return out;
    }
    void WriteWords(const std::vector<uint8_t>& bytes)
    {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            port_.Write16(kTaskFile, static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]), Tick());
    }
    std::vector<uint8_t> FileSectors(uint32_t lba, uint32_t count)
    {
        const std::vector<uint8_t> all = ReadAll(image_);
        return std::vector<uint8_t>(all.begin() + lba * 512, all.begin() + (lba + count) * 512);
    }

    fs::path folder_, image_;
    AtaDrive drive_;
    IdePort port_;
    int raised_ = 0;
    uint64_t now_ = 0;
};

// IDENTIFY DEVICE: a fixed disk whose words (each sent low byte first, as the IDE port hands them
// to the 68000) give the geometry, the capacity in LBA sectors, the model text and a checksum that
// makes the block add up to 0.
TEST_F(AtaDriveTest, IdentifyGivesTheGeometryCapacityAndModel)
{
    Open(false);
    EXPECT_EQ(Reg(7), kDrdy | kDsc) << "a drive after power-on is ready";
    EXPECT_EQ(Reg(2), 1) << "the signature";
    EXPECT_EQ(Reg(3), 1);
    EXPECT_EQ(Reg(4), 0);
    EXPECT_EQ(Reg(5), 0);
    SetReg(6, 0xA0);
    SetReg(7, 0xEC);
    EXPECT_TRUE(IrqBit()) << "IDENTIFY's block raises INTRQ";
    EXPECT_EQ(raised_, 1);
    EXPECT_EQ(AltStatus(), kDrdy | kDsc | kDrq);
    EXPECT_TRUE(IrqBit()) << "the alternate status leaves the request pending";
    EXPECT_EQ(Reg(7), kDrdy | kDsc | kDrq);
    EXPECT_FALSE(IrqBit()) << "reading the status takes the request back";
    const std::vector<uint8_t> block = ReadWords(256);
    EXPECT_EQ(Reg(7), kDrdy | kDsc) << "DRQ drops after the last word";
    const auto word = [&block](size_t n) { return static_cast<uint16_t>(block[2 * n] | block[2 * n + 1] << 8); };
    uint8_t sum = 0;
    for (uint8_t b : block) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0) << "checksum";
    EXPECT_EQ(word(255) & 0xFF, 0xA5);
    EXPECT_EQ(word(0), 0x0040);
    // 4096 sectors: 4 cylinders of 16 heads of 63 sectors, the usual translation.
    EXPECT_EQ(word(1), 4);
    EXPECT_EQ(word(3), 16);
    EXPECT_EQ(word(6), 63);
    EXPECT_EQ(word(60) | word(61) << 16, static_cast<int>(kSectors));
    EXPECT_TRUE(word(49) & 0x0200) << "LBA";
    EXPECT_EQ(word(47) & 0xFF, 16) << "READ/WRITE MULTIPLE up to 16 sectors";
    std::string model;
    for (size_t n = 27; n < 47; ++n) {
        model += static_cast<char>(word(n) >> 8);
        model += static_cast<char>(word(n) & 0xFF);
    }
    EXPECT_EQ(model.substr(0, model.find_last_not_of(' ') + 1), AtaDrive::kModel);
}

// READ SECTORS by LBA and by CHS, and READ MULTIPLE, give the file's bytes; the task file then
// names the last sector read.
TEST_F(AtaDriveTest, ReadsGiveTheImagesSectors)
{
    Open(false);
    Command(0x20, 1000, 3);
    for (uint32_t s = 0; s < 3; ++s) {
        EXPECT_TRUE(IrqBit()) << "sector " << s;
        EXPECT_EQ(Reg(7), kDrdy | kDsc | kDrq);
        EXPECT_EQ(ReadWords(256), FileSectors(1000 + s, 1)) << "sector " << 1000 + s;
    }
    EXPECT_EQ(Reg(7), kDrdy | kDsc);
    EXPECT_FALSE(IrqBit()) << "no interrupt after the last block of a read";
    EXPECT_EQ(Reg(3) | Reg(4) << 8 | Reg(5) << 16, 1002);

    // CHS: cylinder 2, head 5, sector 7 of 16 heads of 63 sectors.
    const uint32_t lba = (2 * 16 + 5) * 63 + 6;
    SetReg(2, 1);
    SetReg(3, 7);
    SetReg(4, 2);
    SetReg(5, 0);
    SetReg(6, 0xA5);
    SetReg(7, 0x20);
    EXPECT_EQ(Reg(7), kDrdy | kDsc | kDrq);
    EXPECT_EQ(ReadWords(256), FileSectors(lba, 1));
    // INITIALIZE DEVICE PARAMETERS: 8 heads of 32 sectors from now on.
    SetReg(2, 32);
    SetReg(6, 0xA7);
    SetReg(7, 0x91);
    EXPECT_EQ(Reg(7), kDrdy | kDsc);
    SetReg(2, 1);
    SetReg(3, 1);
    SetReg(4, 3);
    SetReg(6, 0xA2);
    SetReg(7, 0x20);
    EXPECT_EQ(ReadWords(256), FileSectors((3 * 8 + 2) * 32, 1));
    // Sector 0 is no CHS sector.
    SetReg(3, 0);
    SetReg(7, 0x20);
    EXPECT_EQ(Reg(7), kDrdy | kDsc | kErr);
    EXPECT_EQ(Reg(1), 0x10) << "IDNF";

    // READ MULTIPLE: blocks of 4 sectors, the last one short.
    EXPECT_EQ((Command(0xC4, 10, 6), Reg(7)), kDrdy | kDsc | kErr) << "READ MULTIPLE without SET MULTIPLE MODE";
    EXPECT_EQ(Reg(1), 0x04) << "ABRT";
    EXPECT_EQ((Command(0xC6, 0, 3), Reg(7)), kDrdy | kDsc | kErr) << "3 sectors a block is refused";
    EXPECT_EQ((Command(0xC6, 0, 4), Reg(7)), kDrdy | kDsc);
    Command(0xC4, 10, 6);
    EXPECT_EQ(Reg(7), kDrdy | kDsc | kDrq);
    EXPECT_EQ(ReadWords(4 * 256), FileSectors(10, 4));
    EXPECT_TRUE(IrqBit());
    EXPECT_EQ(Reg(7), kDrdy | kDsc | kDrq);
    EXPECT_EQ(ReadWords(2 * 256), FileSectors(14, 2));
    EXPECT_EQ(Reg(7), kDrdy | kDsc);
    EXPECT_EQ(ReadWords(1), std::vector<uint8_t>(2, 0)) << "no data past the command";
}

// WRITE SECTORS and WRITE MULTIPLE put the host's words into the file at the addressed sectors and
// nowhere else; the first block is asked for without an interrupt, each written block raises one.
TEST_F(AtaDriveTest, WritesReachTheImageFile)
{
    Open(false);
    std::vector<uint8_t> expected = ReadAll(image_);
    std::vector<uint8_t> data(3 * 512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA0 ^ i ^ (i >> 9));
    Command(0x30, 77, 2);
    EXPECT_EQ(Reg(7), kDrdy | kDsc | kDrq);
    EXPECT_EQ(raised_, 0);
    WriteWords(std::vector<uint8_t>(data.begin(), data.begin() + 512));
    EXPECT_EQ(Reg(7), kDrdy | kDsc | kDrq) << "the second sector is asked for";
    EXPECT_EQ(raised_, 1);
    WriteWords(std::vector<uint8_t>(data.begin() + 512, data.begin() + 1024));
    EXPECT_EQ(Reg(7), kDrdy | kDsc);
    EXPECT_EQ(raised_, 2);
    std::copy(data.begin(), data.begin() + 1024, expected.begin() + 77 * 512);
    EXPECT_EQ(ReadAll(image_), expected);

    Command(0xC6, 0, 2);
    EXPECT_EQ(Reg(7), kDrdy | kDsc);
    Command(0xC5, 4000, 3);
    WriteWords(std::vector<uint8_t>(data.begin(), data.begin() + 1024));
    EXPECT_EQ(Reg(7), kDrdy | kDsc | kDrq);
    WriteWords(std::vector<uint8_t>(data.begin() + 1024, data.end()));
    EXPECT_EQ(Reg(7), kDrdy | kDsc);
    std::copy(data.begin(), data.end(), expected.begin() + 4000 * 512);
    EXPECT_EQ(ReadAll(image_), expected);
    // Past the end: IDNF, and nothing written.
    Command(0x30, kSectors - 1, 2);
    EXPECT_EQ(Reg(7), kDrdy | kDsc | kErr);
    EXPECT_EQ(Reg(1), 0x10);
    WriteWords(data);
    EXPECT_EQ(ReadAll(image_), expected);
}

// A read-only image: every write command is refused before its data phase with ABRT and the
// write-protect bit, the words written after it go nowhere, and the file keeps every byte; reads
// still work.
TEST_F(AtaDriveTest, ReadOnlyImageRefusesWritesAndKeepsItsBytes)
{
    Open(true);
    const std::vector<uint8_t> before = ReadAll(image_);
    Command(0xC6, 0, 4);
    for (uint8_t command : {0x30, 0x31, 0xC5}) {
        Command(command, 5, 1);
        EXPECT_TRUE(IrqBit()) << std::hex << int(command);
        EXPECT_EQ(Reg(7), kDrdy | kDsc | kErr) << std::hex << int(command);
        EXPECT_EQ(Reg(1), 0x44) << "ABRT and WP";
        WriteWords(std::vector<uint8_t>(512, 0x5A));
    }
    EXPECT_EQ(ReadAll(image_), before);
    Command(0x20, 5, 1);
    EXPECT_EQ(ReadWords(256), FileSectors(5, 1));
}

// The refusals a driver meets: an unknown command (LBA48's READ SECTORS EXT, a DMA read, the packet
// commands) ends at once with ABRT; a transfer mode this drive has not (DMA) is refused by SET
// FEATURES while PIO mode 4 is taken.
TEST_F(AtaDriveTest, CommandsItHasNotAreAborted)
{
    Open(false);
    for (uint8_t command : {0x24, 0xC8, 0xA0, 0xA1, 0x00, 0x25, 0xCA}) {
        Command(command, 0, 1);
        EXPECT_EQ(Reg(7), kDrdy | kDsc | kErr) << std::hex << int(command);
        EXPECT_EQ(Reg(1), 0x04) << std::hex << int(command);
    }
    struct Case {
        uint8_t feature, mode;
        bool taken;
    };
    for (const Case& c : {Case{0x03, 0x0C, true}, Case{0x03, 0x01, true}, Case{0x03, 0x22, false},
                          Case{0x03, 0x45, false}, Case{0x02, 0, true}, Case{0x82, 0, true}, Case{0x77, 0, false}}) {
        SetReg(1, c.feature);
        SetReg(2, c.mode);
        SetReg(7, 0xEF);
        EXPECT_EQ(Reg(7), c.taken ? (kDrdy | kDsc) : (kDrdy | kDsc | kErr))
            << std::hex << int(c.feature) << " " << int(c.mode);
    }
    Command(0xE5, 0, 0);
    EXPECT_EQ(Reg(2), 0xFF) << "CHECK POWER MODE: active";
}

// The interrupt line and the soft reset: nIEN keeps INTRQ off while the request stays pending (it
// shows when nIEN is cleared again); SRST holds the drive busy and leaves the signature with
// diagnostics passed; a second drive position with no drive reads 0 in every register.
TEST_F(AtaDriveTest, InterruptEnableSoftResetAndAnEmptyPosition)
{
    Open(false);
    SetControl(0x02);     // nIEN
    Command(0xE7, 0, 0);  // FLUSH CACHE
    EXPECT_FALSE(IrqBit());
    EXPECT_EQ(raised_, 0);
    SetControl(0x00);
    EXPECT_TRUE(IrqBit()) << "the pending request shows once nIEN is clear";
    EXPECT_EQ(raised_, 1);

    Command(0x20, 100, 2);
    SetControl(0x04);  // SRST
    EXPECT_EQ(AltStatus(), kBsy);
    EXPECT_FALSE(IrqBit());
    SetReg(2, 0x55);
    SetControl(0x00);
    EXPECT_EQ(AltStatus(), kDrdy | kDsc);
    EXPECT_EQ(Reg(1), 0x01);
    EXPECT_EQ(Reg(2), 1) << "the write while busy was not taken; the signature is back";
    EXPECT_EQ(Reg(3), 1);
    EXPECT_EQ(ReadWords(1), std::vector<uint8_t>(2, 0)) << "the read in progress ended";

    SetReg(2, 0x12);
    SetReg(6, 0xB0);  // device 1: not there
    for (int n = 1; n < 8; ++n) EXPECT_EQ(Reg(n), 0) << "register " << n;
    EXPECT_EQ(AltStatus(), 0);
    SetReg(7, 0xEC);
    EXPECT_EQ(Reg(7), 0) << "the command was for device 1";
    SetReg(6, 0xA0);
    EXPECT_EQ(Reg(7), kDrdy | kDsc) << "device 0 did not take device 1's command";
    EXPECT_EQ(Reg(2), 0x12) << "but the register write";
}

// The drive is busy (BSY, DRQ clear, no data, its task file closed to writes) from a command until
// its step's time has passed in emulated colour clocks; then the block and the interrupt come. The
// end falls due at a line (Advance) with no access in between too.
TEST_F(AtaDriveTest, ACommandKeepsTheDriveBusyForItsTime)
{
    Open(false);
    Command(0x20, 42, 1);
    const uint64_t start = now_;
    EXPECT_EQ(port_.Read8(kAltStatus, start + 1), kBsy);
    EXPECT_EQ(port_.Read16(kTaskFile, start + 2), 0) << "no data while busy";
    port_.Write8(kTaskFile + 4 * 2 + 2, 0x77, start + 3);
    EXPECT_EQ(port_.Read8(kIrqStatus, start + IdePort::kBusyClocks - 1), 0);
    EXPECT_EQ(raised_, 0);
    EXPECT_EQ(port_.Due(), start + IdePort::kBusyClocks);
    port_.Advance(start + IdePort::kBusyClocks);
    EXPECT_EQ(raised_, 1);
    EXPECT_EQ(port_.Due(), IdePort::kNever);
    EXPECT_EQ(Reg(2), 0) << "the write while busy was not taken; one sector read";
    EXPECT_EQ(Reg(7), kDrdy | kDsc | kDrq);
    EXPECT_EQ(ReadWords(256), FileSectors(42, 1));
}

// Gayle's port (the A1200's): the task file at $DA0000 + 4n, the alternate status at $DA1018, and the
// interrupt latched in $DA9000 when the drive's line rises, reaching INT2 only while enabled in
// $DAA000, and held until the host writes a 0 to its bit; $DA8000 shows the line itself.
TEST_F(AtaDriveTest, GaylesPortLatchesTheInterruptUntilItIsCleared)
{
    IdePort gayle;
    gayle.SetLayout(IdePort::Layout::Gayle);
    int raised = 0;
    gayle.interruptRaised = [&raised]() { ++raised; };
    DriveSpec spec;
    spec.device = "DH0";
    spec.path = image_.string();
    std::string error;
    ASSERT_TRUE(drive_.Open(spec, 0, error)) << error;
    gayle.Attach(0, &drive_);
    EXPECT_FALSE(gayle.Claims(kTaskFile));
    EXPECT_TRUE(gayle.Claims(0xDA0000));
    const auto reg = [&](int n) { return gayle.Read8(0xDA0000 + 4 * static_cast<uint32_t>(n), Tick()); };
    const auto set = [&](uint32_t address, uint8_t value) { gayle.Write8(address, value, Tick()); };
    EXPECT_EQ(reg(7), kDrdy | kDsc);
    set(0xDA0000 + 4 * 6, 0xE0);
    set(0xDA0000 + 4 * 7, 0xE7);  // FLUSH CACHE, interrupt not enabled
    EXPECT_EQ(gayle.Read8(0xDA1018, Tick()), kDrdy | kDsc);
    EXPECT_EQ(gayle.Read8(0xDA8000, Tick()), 0x80) << "the line";
    EXPECT_EQ(gayle.Read8(0xDA9000, Tick()) & 0x80, 0x80) << "the latch";
    EXPECT_FALSE(gayle.InterruptActive());
    EXPECT_EQ(raised, 0);
    set(0xDAA000, 0x80);
    EXPECT_TRUE(gayle.InterruptActive());
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(reg(7), kDrdy | kDsc);
    EXPECT_EQ(gayle.Read8(0xDA8000, Tick()), 0) << "the status read took the line back";
    EXPECT_TRUE(gayle.InterruptActive()) << "the latch holds";
    set(0xDA9000, 0x7C);
    EXPECT_FALSE(gayle.InterruptActive());
    EXPECT_EQ(gayle.Read8(0xDA9000, Tick()) & 0x80, 0);
    set(0xDA0000 + 4 * 7, 0xE7);
    EXPECT_EQ(reg(1), 0) << "the next command";
    EXPECT_TRUE(gayle.InterruptActive());
    EXPECT_EQ(raised, 2);
    for (uint32_t at : {0xDD2020u + 4 * 7, 0xDD303Au, 0xDD3020u}) EXPECT_FALSE(gayle.Claims(at));
}

// A drive at position 1 alone answers only with DEV set.
TEST_F(AtaDriveTest, ADriveAtPositionOneAnswersWithDevSet)
{
    Open(false, 1);
    SetReg(6, 0xA0);
    EXPECT_EQ(Reg(7), 0);
    SetReg(6, 0xF0);
    EXPECT_EQ(Reg(7), kDrdy | kDsc);
    Command(0x20, 3, 1);
    EXPECT_EQ(Reg(7), 0) << "Command() selected device 0";
    SetReg(6, 0xF0);
    SetReg(7, 0x20);
    EXPECT_EQ(ReadWords(256), FileSectors(3, 1));
}

// The drive's part of a save state, as IdePort::SaveState writes it for a port with a drive at
// position 0 only: where its registers begin, eight little-endian bytes each in the drive's own
// order, and their length.
struct SavedPort {
    std::vector<uint8_t> bytes;
    static constexpr size_t kFieldsLength = 1 + 8 + 8;
    static constexpr size_t kFields = kFieldsLength + 4;
    static constexpr size_t kBlockBytes = 16, kDataAt = 17;  // the registers' places in the list
    void SetField(size_t index, uint64_t value)
    {
        for (int i = 0; i < 8; ++i) bytes[kFields + 8 * index + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    void SetU32(size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
    size_t BlockLength() const
    {
        size_t fields = 0;
        for (int i = 0; i < 4; ++i) fields = fields << 8 | bytes[kFieldsLength + i];
        return kFields + fields;
    }
};

// A save state's drive part comes from a file: one whose data phase lies outside the drive's block,
// or whose lengths claim more bytes than the part holds, is refused as damaged, with the drive and
// the port left as they were (the IDENTIFY block in progress reads on as before), never taken over.
TEST_F(AtaDriveTest, ASaveStatesDrivePartWithADataPhaseOutsideItsBlockIsRefused)
{
    Open(false);
    SetReg(6, 0xA0);
    SetReg(7, 0xEC);
    ASSERT_EQ(Reg(7), kDrdy | kDsc | kDrq);
    const std::vector<uint8_t> firstWords = ReadWords(10);
    SavedPort saved;
    {
        vsl::builtin::ChunkWriter writer(saved.bytes);
        port_.SaveState(writer);
    }
    {
        IdePort::Restore restore;
        std::string error;
        ASSERT_TRUE(port_.Prepare(vsl::builtin::ChunkReader(saved.bytes.data(), saved.bytes.size()), restore, error))
            << error;
    }
    struct Case {
        const char* what;
        size_t field;
        uint64_t value;
    };
    const Case cases[] = {
        {"a block longer than the drive's", SavedPort::kBlockBytes, 0x7FFFFFFF},
        {"a block a word longer than the drive's", SavedPort::kBlockBytes, AtaDrive::kMaxMultiple * 512 + 2},
        {"the next byte half way into a word", SavedPort::kDataAt, 511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SavedPort damaged = saved;
        damaged.SetField(c.field, c.value);
        IdePort::Restore restore;
        std::string error;
        EXPECT_FALSE(
            port_.Prepare(vsl::builtin::ChunkReader(damaged.bytes.data(), damaged.bytes.size()), restore, error));
        EXPECT_EQ(error, "The save state's IDE part is damaged.");
    }
    for (const size_t at : {SavedPort::kFieldsLength, saved.BlockLength()}) {
        SCOPED_TRACE(at == SavedPort::kFieldsLength ? "the registers' length" : "the block's length");
        SavedPort damaged = saved;
        damaged.SetU32(at, 0xFFFFFFF0u);
        IdePort::Restore restore;
        std::string error;
        EXPECT_FALSE(
            port_.Prepare(vsl::builtin::ChunkReader(damaged.bytes.data(), damaged.bytes.size()), restore, error));
        EXPECT_EQ(error, "The save state's IDE part is damaged.");
        EXPECT_LE(restore.fields[0].capacity() + restore.blocks[0].capacity(), damaged.bytes.size())
            << "the claimed length was taken before it was checked against the part";
    }
    // Nothing was taken over: the IDENTIFY block goes on from its eleventh word.
    EXPECT_EQ(Reg(7), kDrdy | kDsc | kDrq);
    std::vector<uint8_t> words = firstWords;
    const std::vector<uint8_t> more = ReadWords(246);
    words.insert(words.end(), more.begin(), more.end());
    EXPECT_EQ(words[2 * 255], 0xA5) << "the integrity signature closes the block read";
    uint8_t sum = 0;
    for (uint8_t b : words) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(Reg(7), kDrdy | kDsc);
}

}  // namespace
