// The copy the tool server's workers answer get_status and read_memory from, over the real built-in
// core booting AROS: its answers are the tool handler's for the machine as it stood when the copy was
// taken (the ROM file on disk for the ROM's bytes), also after the machine ran on; whatever it does
// not hold, or any argument but the plain ones, is left to the UI thread; a withdrawn copy answers
// nothing.

#include "mcp_tools/McpMachineReadCopy.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpToolHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using vsl::AmigaEmulator;
using vsl::core::McpHost;
using vsl::core::McpMachineReadCopy;
using vsl::core::McpToolHandler;
using Json = nlohmann::json;

namespace {

const std::string kEmulationDir = std::string(VSL_BINARY_DIR) + "/bin/emulation";

std::string HexOfFile(const std::string& path, size_t count)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

class McpMachineReadCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kEmulationDir + "/puae_libretro.so"))
            GTEST_SKIP() << "the built-in core is not built";
        m_emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        ASSERT_TRUE(m_emulator.LoadCore(kEmulationDir + "/puae_libretro.so"));
        ASSERT_TRUE(m_emulator.LoadADF(std::vector<uint8_t>(901120, 0), "adf"));
        // Past the ROM's start, where AROS writes its structures into chip RAM frame after frame.
        Run(200);
        McpHost host;
        host.getEmulator = [this] { return &m_emulator; };
        host.isRunning = [this] { return m_emulator.IsRunning(); };
        host.isPaused = [] { return false; };
        host.appVersion = "0.9.3";
        m_handler = std::make_unique<McpToolHandler>(std::move(host));
    }

    void Run(int frames)
    {
        for (int frame = 0; frame < frames; ++frame) m_emulator.StepOneFrame(false);
    }
    void Publish() { m_copy.Publish(m_handler->Status(&m_emulator), m_emulator.GetMemoryRegions()); }

    AmigaEmulator m_emulator;
    std::unique_ptr<McpToolHandler> m_handler;
    McpMachineReadCopy m_copy;
};

// Chip RAM from $400 (AROS's memory lists and stacks live there) and the ROM's first bytes.
const Json kChipRead{{"addr", "$400"}, {"len", 256}};
const Json kRomRead{{"addr", "$F80000"}, {"len", 64}};

}  // namespace

TEST_F(McpMachineReadCopyTest, AnswersAreTheHandlersForTheMachineAsItStoodWhenCopied)
{
    // Before any copy nothing is answered; the reads say which pages the next copy must hold.
    EXPECT_FALSE(m_copy.Answer("get_status", Json::object()));
    EXPECT_FALSE(m_copy.Answer("read_memory", kChipRead));
    EXPECT_FALSE(m_copy.Answer("read_memory", kRomRead));
    EXPECT_TRUE(m_copy.Wanted());
    Publish();
    EXPECT_EQ(m_copy.CopiedPages(), 2u);

    const Json status = m_handler->Handle("get_status", Json::object());
    const Json chip = m_handler->Handle("read_memory", kChipRead);
    EXPECT_EQ(m_copy.Answer("get_status", Json::object()), status);
    EXPECT_EQ(m_copy.Answer("get_status", Json()), status);
    EXPECT_EQ(m_copy.Answer("read_memory", kChipRead), chip);
    const std::optional<Json> rom = m_copy.Answer("read_memory", kRomRead);
    ASSERT_TRUE(rom);
    EXPECT_EQ(*rom, m_handler->Handle("read_memory", kRomRead));
    EXPECT_EQ((*rom)["hex"], HexOfFile(kEmulationDir + "/aros-amiga-m68k-rom.bin", 64));

    // The machine runs on: the copy still answers what it was, the handler what it is now.
    Run(25);
    const Json later = m_handler->Handle("get_status", Json::object());
    ASSERT_EQ(later["frameCount"], status["frameCount"].get<uint64_t>() + 25);
    EXPECT_EQ(m_copy.Answer("get_status", Json::object()), status);
    EXPECT_EQ(m_copy.Answer("read_memory", kChipRead), chip);
    // The next copy is the machine as it is then.
    Publish();
    EXPECT_EQ(m_copy.Answer("get_status", Json::object()), later);
    EXPECT_EQ(m_copy.Answer("read_memory", kChipRead), m_handler->Handle("read_memory", kChipRead));
}

TEST_F(McpMachineReadCopyTest, WhatTheCopyDoesNotHoldIsLeftToTheUiThread)
{
    // Asked once, so that every page below that a copy can hold is in it.
    const std::vector<std::pair<std::string, Json>> left = {
        {"get_registers", Json::object()},
        {"get_status", Json{{"verbose", true}}},
        {"get_status", Json::array()},
        {"read_memory", Json{{"len", 16}}},
        {"read_memory", Json{{"addr", "$F80000"}, {"len", 0}}},
        {"read_memory", Json{{"addr", "$F80000"}, {"len", "64"}}},
        {"read_memory", Json{{"addr", "$F80000"}, {"len", 16}, {"extra", 1}}},
        {"read_memory", Json{{"addr", "nowhere"}, {"len", 16}}},
        // The custom chips, the CIAs and unmapped space are read from the machine itself.
        {"read_memory", Json{{"addr", "$DFF000"}, {"len", 16}}},
        {"read_memory", Json{{"addr", "$BFE001"}, {"len", 16}}},
        {"read_memory", Json{{"addr", "$200000"}, {"len", 16}}},
        // The last bytes of the ROM and the first after it: one of them is not there.
        {"read_memory", Json{{"addr", "$FFFFF8"}, {"len", 16}}},
    };
    for (const auto& [name, args] : left) m_copy.Answer(name, args);
    Publish();
    ASSERT_TRUE(m_copy.Answer("get_status", Json::object()));
    for (const auto& [name, args] : left) {
        SCOPED_TRACE(name + " " + args.dump());
        EXPECT_FALSE(m_copy.Answer(name, args));
    }
    // A page no call read before is not in this copy; it is in the next.
    const Json slow{{"addr", "$C00000"}, {"len", 32}};
    EXPECT_FALSE(m_copy.Answer("read_memory", slow));
    Publish();
    EXPECT_EQ(m_copy.Answer("read_memory", slow), m_handler->Handle("read_memory", slow));

    // Withdrawn, nothing is answered until the next copy.
    m_copy.Withdraw();
    EXPECT_FALSE(m_copy.Answer("get_status", Json::object()));
    EXPECT_FALSE(m_copy.Answer("read_memory", slow));
    Publish();
    EXPECT_TRUE(m_copy.Answer("read_memory", slow));
}

TEST_F(McpMachineReadCopyTest, NothingIsCopiedOnceNoCallCameForAWhile)
{
    m_copy.Answer("read_memory", kChipRead);
    for (uint64_t turn = 0; turn < McpMachineReadCopy::kIdlePublishes; ++turn) {
        ASSERT_TRUE(m_copy.Wanted()) << turn;
        Publish();
    }
    EXPECT_FALSE(m_copy.Wanted());
    // The program then skips the copy, and the one it had is gone.
    m_copy.Skip();
    EXPECT_FALSE(m_copy.Answer("get_status", Json::object()));
    // A call wants copies again; its page was forgotten, and is asked for anew.
    EXPECT_TRUE(m_copy.Wanted());
    Publish();
    EXPECT_TRUE(m_copy.Answer("get_status", Json::object()));
    EXPECT_EQ(m_copy.CopiedPages(), 0u);
    EXPECT_FALSE(m_copy.Answer("read_memory", kChipRead));
    Publish();
    EXPECT_TRUE(m_copy.Answer("read_memory", kChipRead));
}
