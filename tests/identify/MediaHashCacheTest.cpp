// Whole-disk MD5s on the task queue: asking never hashes on the asking thread, the answer comes
// once the queue has delivered it and is what md5sum says of the file, an unchanged file is never
// hashed twice, and a file that changed is hashed again.

#include "core/identify/MediaHashCache.h"
#include "tests/amigacore/CommandOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace {

using vsl::core::MediaHashCache;
using vsl::core::TaskQueue;

std::string Md5sum(const std::string& path)
{
    const std::string out = vsl::testing::CommandOutput("md5sum '" + path + "'");
    return out.substr(0, out.find(' '));
}

// Delivers the queue's results until the cache has hashed what it was asked for.
bool Settle(TaskQueue& tasks, const MediaHashCache& cache)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (cache.Hashing() && std::chrono::steady_clock::now() < deadline) {
        tasks.RunDone();
        std::this_thread::yield();
    }
    return !cache.Hashing();
}

TEST(MediaHashCache, DisksAreHashedOnTheQueueAndAgainWhenTheyChange)
{
    if (vsl::testing::CommandOutput("command -v md5sum").empty()) GTEST_SKIP() << "md5sum is not installed";
    char folder[] = "/tmp/vsl_media_hash_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/disk.hdf";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 3 << 20; ++i) out.put(char(i * 7 + (i >> 11)));
    }
    TaskQueue tasks(1);
    MediaHashCache cache(&tasks);
    EXPECT_FALSE(cache.Md5(path).has_value()) << "the first ask only starts the hashing";
    EXPECT_TRUE(cache.Hashing());
    EXPECT_FALSE(cache.Md5(path).has_value()) << "asking again does not hash on this thread";
    ASSERT_TRUE(Settle(tasks, cache));
    const std::optional<std::string> first = cache.Md5(path);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, Md5sum(path));

    // Another size (and time): the old hash is not given for the new bytes.
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << "one more sector";
    }
    EXPECT_FALSE(cache.Md5(path).has_value());
    ASSERT_TRUE(Settle(tasks, cache));
    const std::optional<std::string> second = cache.Md5(path);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, Md5sum(path));
    EXPECT_NE(*second, *first);

    // Asked for again and again (a recording, then replays), the unchanged file is not hashed again.
    for (int ask = 0; ask < 3; ++ask) EXPECT_EQ(cache.Md5Awaited(path), *second);
    EXPECT_EQ(tasks.Pending(), 0u);
    // Changed again, the waiting ask gives the new file's hash.
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << "and another";
    }
    EXPECT_EQ(cache.Md5Awaited(path), Md5sum(path));
    EXPECT_FALSE(cache.Hashing());

    // A file that is not there answers at once, with no hash.
    EXPECT_EQ(cache.Md5(std::string(folder) + "/missing.adf"), std::optional<std::string>(""));
    EXPECT_FALSE(cache.Hashing());
    std::filesystem::remove_all(folder);
}

}  // namespace
