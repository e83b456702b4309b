// The A4000s (the A4030's 68030 with its 68882, the A4040's 68040) on our core headless with the AROS
// ROM pair: a floppy of ours (our file-system library's, its startup-sequence running the disk test
// program compute020) boots, and the program prints over the serial port what the same computation
// built for Linux prints under qemu-m68k -cpu m68030 / -cpu m68040, line for line; then what AROS
// found the machine to be: exec's AttnFlags name the processor and its FPU (AROS's own probe of the
// CPU), VPOSR's Alice and LISAID's Lisa.
//
// Bounded: AROS boots the floppy and the program ends well inside 60 emulated seconds (3000 frames).

#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/HeadlessCore.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::testing::HeadlessCore;

const std::string kCorePath = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
const std::string kPrograms = VSL_DISK_PROGRAMS;
constexpr int kFrameLimit = 3000;

// The lines after `marker` in the serial output, without the marker and line ends.
std::vector<std::string> MarkedLines(const std::string& serial, const std::string& marker)
{
    std::vector<std::string> lines;
    for (size_t at = serial.find(marker); at != std::string::npos; at = serial.find(marker, at + 1)) {
        const size_t start = at + marker.size();
        const size_t end = serial.find_first_of("\r\n", start);
        lines.push_back(serial.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return lines;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(A4000Boot, AFloppyRunsTheComputationAsQemuDoesAndAmigaOsFindsTheProcessor)
{
#if !defined(VSL_COMPUTE020_LINUX) || !defined(VSL_QEMU_M68K)
    GTEST_SKIP() << "m68k-linux-gnu-gcc, the m68k C library or qemu-m68k is not installed";
#else
    if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"compute020"}); !missing.empty())
        GTEST_SKIP() << missing;
    const fs::path folder = fs::temp_directory_path() / ("vsl_a4000_boot_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(kPrograms, "compute020", error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path disk = folder / "compute020.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(disk.string(), image));
    struct Case {
        const char* model;
        const char* qemuCpu;
        // exec's AttnFlags: 68010, 68020 and 68030 (and the 68882 with its 68881 bit) on the A4030;
        // 68010 to 68040 and the 68040's FPU on the A4040, as AROS's probe sets them.
        uint16_t cpuBits;
    };
    for (const Case& c : {Case{"A4030", "m68030", 0x0007}, Case{"A4040", "m68040", 0x000F}}) {
        SCOPED_TRACE(c.model);
        const std::string qemu =
            vsl::testing::CommandOutput(std::string(VSL_QEMU_M68K) + " -cpu " + c.qemuCpu + " " + VSL_COMPUTE020_LINUX);
        const std::vector<std::string> expected = Lines(qemu);
        ASSERT_GT(expected.size(), 10u) << "qemu-m68k printed too little: " << qemu;
        HeadlessCore core(kCorePath);
        ASSERT_TRUE(core.Loaded());
        core.Variables()["puae_model"] = c.model;
        ASSERT_TRUE(core.Start(disk.string()));
        std::string serial;
        for (int frame = 0; frame < kFrameLimit && serial.find("machine020: end") == std::string::npos; ++frame) {
            core.RunFrames(1);
            serial += core.DrainSerial();
        }
        ASSERT_NE(serial.find("machine020: end"), std::string::npos)
            << "the program did not end in " << kFrameLimit << " frames; the serial port showed:\n"
            << serial;
        EXPECT_EQ(MarkedLines(serial, "compute020: "), expected);
        const std::vector<std::string> machine = MarkedLines(serial, "machine020: ");
        ASSERT_EQ(machine.size(), 4u) << serial;
        std::printf("%s: %zu lines as qemu's; %s, %s, %s\n", c.model, expected.size(), machine[0].c_str(),
                    machine[1].c_str(), machine[2].c_str());
        ASSERT_EQ(machine[0].rfind("attnflags ", 0), 0u) << machine[0];
        const unsigned long attn = std::stoul(machine[0].substr(10), nullptr, 16);
        EXPECT_EQ(attn & 0x000F, c.cpuBits) << machine[0];
        // An FPU: the 68881 and 68882 bits on the A4030, the 68040's FPU bit on the A4040.
        EXPECT_EQ(attn & 0x0070, c.cpuBits == 0x000F ? 0x0040u : 0x0030u) << machine[0];
        EXPECT_EQ(machine[1], "agnus 23");
        EXPECT_EQ(machine[2], "lisaid 00F8");
    }
    if (!std::getenv("VSL_KEEP_PICTURES")) fs::remove_all(folder);
#endif
}

}  // namespace
