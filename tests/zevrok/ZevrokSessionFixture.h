#pragma once
// A tracker session's surroundings for the tests: the per-frame update run until a condition holds,
// and a machine of the test's own (a tracker block and a stretch of RAM in a vector).

#include "core/settings/ProfilePath.h"
#include "tests/zevrok/ZevrokLiveFixture.h"
#include "zevrok/ZevrokSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vsl::testing {

using core::ZevrokBlockState;
using core::ZevrokSession;

// Runs the session's per-frame update until the condition holds; false at the deadline.
inline bool UpdateUntil(ZevrokSession& session, const std::function<bool()>& condition, int seconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        session.Update();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A machine of 64 KiB of RAM at $10000 with a tracker block at $10000 and its arena at $10100.
struct FakeMachine {
    static constexpr uint32_t kBase = 0x10000;
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0xEE);
    ZevrokBlockState block;
    int writes = 0;
    bool paused = true;
    uint32_t ramEnd = kBase + 0x10000;

    FakeMachine()
    {
        block.found = true;
        block.address = kBase;
        block.manifest = 0x1234ABCD;
        block.generation = 65535;
        block.arenaAddress = kBase + 0x100;
        block.arenaBytes = 224;
        block.arenaValid = true;
        block.arenaSongDigest = 0x0BADF00D;
    }
    bool IsRam(uint32_t address, uint64_t count) const
    {
        return address >= kBase && uint64_t(address) + count <= ramEnd;
    }
    void Attach(ZevrokSession& session)
    {
        session.hooks.getBlock = [this] { return &block; };
        session.hooks.isPaused = [this] { return paused; };
        session.hooks.isRam = [this](uint32_t a, uint64_t n) { return IsRam(a, n); };
        session.hooks.writeMemory = [this](uint32_t a, const uint8_t* bytes, uint64_t n) {
            if (!IsRam(a, n)) return false;
            ++writes;
            std::copy(bytes, bytes + n, ram.begin() + (a - kBase));
            return true;
        };
    }
};

// A session of a production whose trust store is the list; the tools are probed before it is handed back.
inline std::unique_ptr<ZevrokSession> OpenDemoSession(const std::shared_ptr<core::ZevrokPack>& pack,
                                                      const std::string& disk, std::vector<std::string>& trusted)
{
    auto session = std::make_unique<ZevrokSession>();
    session->SetTrustStore(
        [&trusted](const std::string& hash) { return std::count(trusted.begin(), trusted.end(), hash) > 0; },
        [&trusted](const std::string& hash) { trusted.push_back(hash); });
    session->SetTools({"python3", ""});
    session->SetPack(pack, "", disk);
    EXPECT_TRUE(UpdateUntil(*session, [&] { return session->ToolsProbed(); })) << "the tools were never probed";
    return session;
}

// The test demo's production in a private folder (the kit, the document, and a disk image of made-up
// bytes beside them), with the activity file in the test's own profile folder, never the working one.
class DemoProductionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder / "profile");
        core::SetProfileFolder(folder / "profile");
        pack = MakeDemoProduction(folder.Path());
        ASSERT_TRUE(pack);
        disk = folder / "zevdemo.adf";
        std::string image(901120, '\0');
        for (size_t i = 0; i < image.size(); ++i) image[i] = char(uint8_t(i * 7));
        test::WriteText(disk, image);
    }
    void TearDown() override { core::SetProfileFolder({}); }

    test::TempFolder folder;
    std::shared_ptr<core::ZevrokPack> pack;
    std::filesystem::path disk;
    std::vector<std::string> trusted;
};

}  // namespace vsl::testing
