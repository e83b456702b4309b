#include "HostFolderFixture.h"
#include "core/disk/HostDirectoryDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;
using test::HostFolderFixture;

DocumentEntryId Id(const std::string& text)
{
    return DocumentEntryId::FromText(text);
}
std::vector<uint8_t> Bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

class HostDirectoryContainmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(document.Open(folder.Root(), false, error)) << error;
        before = folder.SnapshotOutside();
    }
    void ExpectOutsideUntouched() { EXPECT_EQ(folder.SnapshotOutside(), before); }

    HostFolderFixture folder;
    HostDirectoryDocument document;
    std::map<std::string, std::string> before;
};

// Every operation a crafted id could reach, each run against the id or folder id `target`.
using Operation = std::function<bool(HostDirectoryDocument&, const DocumentEntryId&, std::string&)>;
std::vector<std::pair<const char*, Operation>> Operations(const fs::path& base)
{
    return {
        {"read",
         [](auto& d, const auto& id, auto& e) {
             std::vector<uint8_t> b;
             return d.ReadFile(id, b, e);
         }},
        {"write", [](auto& d, const auto& id, auto& e) { return d.WriteFile(id, Bytes("pwned"), e); }},
        {"create",
         [](auto& d, const auto& id, auto& e) { return d.CreateHostFile(id, "victim.txt", Bytes("pwned"), e, true); }},
        {"mkdir", [](auto& d, const auto& id, auto& e) { return d.CreateDirectory(id, "planted", e); }},
        {"import", [base](auto& d, const auto& id, auto& e) { return d.Import(id, base / "outside/secret.txt", e); }},
        {"rename", [](auto& d, const auto& id, auto& e) { return d.Rename(id, "renamed", e); }},
        {"move-out", [](auto& d, const auto& id, auto& e) { return d.Move(id, Id("Zeta"), e); }},
        {"move-in", [](auto& d, const auto& id, auto& e) { return d.Move(Id("alpha"), id, e); }},
        {"remove", [](auto& d, const auto& id, auto& e) { return d.Remove(id, e); }},
    };
}

TEST_F(HostDirectoryContainmentTest, CraftedIdsNeverReachOutsideTheRoot)
{
    const fs::path base = folder.Base();
    const std::string absolute = (base / "data").string();
    const struct {
        std::string id;
        const char* message;
    } attacks[] = {
        {"..", "document entry is not a confined relative path"},
        {"../data", "document entry is not a confined relative path"},
        {"../data/victim.txt", "document entry is not a confined relative path"},
        {"sub/../../outside/secret.txt", "document entry is not a confined relative path"},
        {absolute, "document entry is not a confined relative path"},
        {absolute + "/victim.txt", "document entry is not a confined relative path"},
        {std::string("sub\0/../../data", 15), "document entry is not a confined relative path"},
        {"outlink", "document entry resolves outside the host directory"},
        {"caselink", "document entry resolves outside the host directory"},
        {"caselink/victim.txt", "document entry resolves outside the host directory"},
    };
    for (const auto& attack : attacks) {
        std::string error;
        EXPECT_FALSE(document.Resolve(Id(attack.id), error)) << attack.id;
        EXPECT_EQ(error, attack.message) << attack.id;
        for (const auto& [name, operation] : Operations(base)) {
            error.clear();
            EXPECT_FALSE(operation(document, Id(attack.id), error)) << name << " " << attack.id;
            EXPECT_FALSE(error.empty()) << name << " " << attack.id;
        }
    }
    ExpectOutsideUntouched();
    EXPECT_TRUE(fs::exists(folder.Root() / "alpha"));
}

TEST_F(HostDirectoryContainmentTest, ContainmentComparesNamesExactly)
{
    // "data" differs from the root "Data" only in case: on this host it is another folder.
    EXPECT_FALSE(document.IsWithinRoot(folder.Base() / "data"));
    EXPECT_FALSE(document.IsWithinRoot(folder.Base() / "DATA/x"));
    EXPECT_TRUE(document.IsWithinRoot(folder.Root()));
    EXPECT_TRUE(document.IsWithinRoot(folder.Root() / "inlink"));
    EXPECT_FALSE(document.IsWithinRoot(folder.Root() / "caselink/victim.txt"));
    std::string error;
    EXPECT_FALSE(document.ResolveForCreate(Id("caselink"), "new", error));
    EXPECT_EQ(error, "document entry resolves outside the host directory");
}

// Replaces the folder "sub" with a link to the sibling "data" (and back).
void SwapSubForLink(const fs::path& root, bool toLink)
{
    std::error_code ec;
    if (toLink) {
        fs::rename(root / "sub", root / "sub.real", ec);
        fs::create_symlink("../data", root / "sub", ec);
    } else {
        fs::remove(root / "sub", ec);
        fs::rename(root / "sub.real", root / "sub", ec);
    }
}

TEST_F(HostDirectoryContainmentTest, LinkSwappedInAfterTheCheckIsNotFollowed)
{
    const fs::path base = folder.Base();
    for (const auto& [name, operation] : Operations(base)) {
        // Each operation is aimed at an entry inside "sub" (or at "sub" itself as a folder); the check
        // passes, then "sub" becomes a link to the sibling folder before the host is touched.
        const bool targetsFolder = std::string(name) == "create" || std::string(name) == "mkdir" ||
                                   std::string(name) == "import" || std::string(name) == "move-in";
        document.SetOnBeforeHostAccess([&] { SwapSubForLink(folder.Root(), true); });
        std::string error;
        EXPECT_FALSE(operation(document, Id(targetsFolder ? "sub" : "sub/victim.txt"), error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        document.SetOnBeforeHostAccess({});
        SwapSubForLink(folder.Root(), false);
        ExpectOutsideUntouched();
    }
    EXPECT_EQ(HostFolderFixture::ReadText(folder.Root() / "sub/victim.txt"), "inside victim");
}

// A second thread swaps "sub" for a link and back while the document writes into it. After each
// swap back it waits for the next attempt to start, then swaps again at once: every attempt races a
// swap, and some meet the real folder however the threads are scheduled on a busy machine.
TEST_F(HostDirectoryContainmentTest, RacingSwapperNeverGetsAWriteOutside)
{
    std::atomic<bool> stop{false};
    std::atomic<int> attempts{0};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        int seen = attempts.load();
        while (!stop.load()) {
            SwapSubForLink(folder.Root(), true);
            SwapSubForLink(folder.Root(), false);
            ++swaps;
            while (!stop.load() && attempts.load() == seen) std::this_thread::yield();
            seen = attempts.load();
        }
    });
    int succeeded = 0;
    int rounds = 0;
    auto attempt = [&](const std::function<bool()>& operation) {
        ++attempts;
        return operation();
    };
    // 400 rounds, and more (for two minutes at most) while none has met the real folder.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (; rounds < 400 || (succeeded == 0 && std::chrono::steady_clock::now() < deadline); ++rounds) {
        std::string error;
        succeeded += attempt([&] { return document.WriteFile(Id("sub/victim.txt"), Bytes("pwned"), error); });
        succeeded +=
            attempt([&] { return document.CreateHostFile(Id("sub"), "victim.txt", Bytes("pwned"), error, true); });
        succeeded += attempt([&] { return document.CreateDirectory(Id("sub"), "planted", error); });
        attempt([&] { return document.Remove(Id("sub/planted"), error); });
        std::vector<uint8_t> bytes;
        if (attempt([&] { return document.ReadFile(Id("sub/victim.txt"), bytes, error); })) {
            EXPECT_NE(std::string(bytes.begin(), bytes.end()), "outside victim");
        }
        if (rounds % 50 == 0) document.ApplyPendingRefresh();
    }
    stop = true;
    swapper.join();
    ExpectOutsideUntouched();
    EXPECT_FALSE(fs::exists(folder.Base() / "data/planted"));
    // Some attempts met the real folder, so the race was real in both directions.
    EXPECT_GT(succeeded, 0) << rounds << " rounds, " << swaps.load() << " swaps";
    EXPECT_GT(swaps.load(), 0);
}

}  // namespace
}  // namespace vsl::core
