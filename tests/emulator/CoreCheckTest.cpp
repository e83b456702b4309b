#include "emulator/AmigaEmulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string CorePath(const char* name)
{
    return std::string(VSL_TEST_CORE_DIR) + "/" + name + ".so";
}

class CoreCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("vsl_core_check_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    fs::path m_dir;
};

TEST_F(CoreCheckTest, AcceptsALibraryWithEveryRequiredNameAndLeavesErrorAlone)
{
    std::string error = "untouched";
    EXPECT_TRUE(vsl::AmigaEmulator::VerifyCore(CorePath("test_core_full"), error));
    EXPECT_EQ(error, "untouched");
}

TEST_F(CoreCheckTest, ListsExactlyTheMissingNamesInTableOrder)
{
    std::string path = CorePath("test_core_no_oneshot");
    std::string error;
    EXPECT_FALSE(vsl::AmigaEmulator::VerifyCore(path, error));
    EXPECT_EQ(error, "Emulator core '" + path +
                         "' is not the required patched PuAE fork (missing symbols: "
                         "vsl_arm_oneshot_breakpoint, vsl_cancel_oneshot_breakpoint, "
                         "vsl_get_oneshot_breakpoint_status). Rebuild the core with scripts/build_puae.");

    path = CorePath("test_core_no_version");
    EXPECT_FALSE(vsl::AmigaEmulator::VerifyCore(path, error));
    EXPECT_NE(error.find("(missing symbols: vsl_get_version). "), std::string::npos) << error;
}

TEST_F(CoreCheckTest, RefusesFilesTheLoaderCannotOpen)
{
    const std::string cases[] = {
        WriteFile("text.so", "this is not a shared library\n"),
        WriteFile("empty.so", ""),
        // An ELF magic followed by garbage must fail in the loader, not crash it.
        WriteFile("broken_elf.so", std::string("\x7f"
                                               "ELF\x02\x01\x01",
                                               7) +
                                       std::string(200, '\xff')),
        (m_dir / "does_not_exist.so").string(),
    };
    for (const std::string& path : cases) {
        std::string error;
        EXPECT_FALSE(vsl::AmigaEmulator::VerifyCore(path, error)) << path;
        EXPECT_EQ(error, "Could not open emulator core '" + path + "'");
        EXPECT_EQ(vsl::AmigaEmulator::ProbeVersion(path), "") << path;
    }
}

TEST_F(CoreCheckTest, ProbeVersionReadsTheExportOrGivesEmptyText)
{
    EXPECT_EQ(vsl::AmigaEmulator::ProbeVersion(CorePath("test_core_full")), "test core 1.2");
    EXPECT_EQ(vsl::AmigaEmulator::ProbeVersion(CorePath("test_core_no_version")), "");
}

TEST_F(CoreCheckTest, DefaultPathIsTheCoreBesideTheProgram)
{
    EXPECT_EQ(vsl::AmigaEmulator::GetDefaultCorePath(), "./emulation/puae_libretro.so");
}

// The core built with the program must pass the same check start-up applies to it.
TEST_F(CoreCheckTest, BundledCoreWhenBuiltPassesTheCheck)
{
    fs::path bundled = fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath();
    if (!fs::exists(bundled)) GTEST_SKIP() << "no core built at " << bundled;
    std::string error;
    EXPECT_TRUE(vsl::AmigaEmulator::VerifyCore(bundled.string(), error)) << error;
    EXPECT_FALSE(vsl::AmigaEmulator::ProbeVersion(bundled.string()).empty());
}

}  // namespace
