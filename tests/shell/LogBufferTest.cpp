// The log window's memory: the 10,000-entry cap, the snapshot tools read, the filtered rows.

#include "ui/shell/LogBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using vsl::core::LogLevel;
using vsl::ui::LogBuffer;

std::vector<std::string> Messages(const vsl::core::UiLogSnapshot& snapshot)
{
    std::vector<std::string> out;
    for (const auto& e : snapshot.entries) out.push_back(e.message);
    return out;
}

TEST(LogBufferTest, HoldsTheNewestTenThousandMessages)
{
    LogBuffer buffer;
    for (int i = 1; i <= 10001; ++i) buffer.AddEntry(LogLevel::Info, "m" + std::to_string(i));
    EXPECT_EQ(buffer.Size(), 10000u);
    const auto all = buffer.Snapshot(0, "");
    ASSERT_EQ(all.entries.size(), 10000u);
    EXPECT_EQ(all.entries.front().message, "m2");
    EXPECT_EQ(all.entries.back().message, "m10001");
    EXPECT_EQ(buffer.Generation(), 10001u);
}

class LogSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 12 errors, 3 warnings, 2 infos and a debug line, interleaved.
        for (int i = 0; i < 12; ++i) {
            buffer.AddEntry(LogLevel::Error, "e" + std::to_string(i));
            if (i % 4 == 0) buffer.AddEntry(LogLevel::Warning, "w" + std::to_string(i));
            if (i % 6 == 0) buffer.AddEntry(LogLevel::Info, "i" + std::to_string(i));
        }
        buffer.AddEntry(LogLevel::Debug, "d");
    }
    LogBuffer buffer;
};

TEST_F(LogSnapshotTest, FiltersByExactLevelNameAndKeepsTheNewest)
{
    struct Case {
        int count;
        const char* level;
        int total;
        bool truncated;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {5, "Error", 12, true, {"e7", "e8", "e9", "e10", "e11"}},
        {-1, "Warning", 3, false, {"w0", "w4", "w8"}},
        {0, "Info", 2, false, {"i0", "i6"}},
        {3, "Warning", 3, false, {"w0", "w4", "w8"}},
        {1, "Debug", 1, false, {"d"}},
        {0, "error", 0, false, {}},
        {0, "Warn", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " " + std::to_string(c.count));
        const auto snapshot = buffer.Snapshot(c.count, c.level);
        EXPECT_TRUE(snapshot.available);
        EXPECT_EQ(snapshot.total, c.total);
        EXPECT_EQ(snapshot.truncated, c.truncated);
        EXPECT_EQ(Messages(snapshot), c.messages);
    }
}

TEST_F(LogSnapshotTest, EmptyLevelReturnsEverythingWithLevelNames)
{
    const auto snapshot = buffer.Snapshot(0, "");
    EXPECT_EQ(snapshot.total, 18);
    EXPECT_FALSE(snapshot.truncated);
    EXPECT_EQ(snapshot.entries.front().level, "Error");
    EXPECT_EQ(snapshot.entries[1].level, "Warning");
    EXPECT_EQ(snapshot.entries[2].level, "Info");
    EXPECT_EQ(snapshot.entries.back().level, "Debug");
}

TEST_F(LogSnapshotTest, ClearEmptiesUntilNewMessagesArrive)
{
    buffer.Clear();
    EXPECT_EQ(buffer.Snapshot(0, "").total, 0);
    buffer.AddEntry(LogLevel::Warning, "after");
    EXPECT_EQ(Messages(buffer.Snapshot(0, "")), std::vector<std::string>{"after"});
}

TEST(LogBufferTest, UnknownLevelIsNamedInfoAndAlwaysVisible)
{
    LogBuffer buffer;
    buffer.AddEntry(static_cast<LogLevel>(9), "odd");
    EXPECT_EQ(buffer.Snapshot(0, "Info").total, 1);
    std::vector<int> rows;
    buffer.WithVisibleRows(0, [&](const auto&, const std::vector<int>& visible) { rows = visible; });
    EXPECT_EQ(rows, std::vector<int>{0});
}

TEST(LogBufferTest, VisibleRowsFollowFiltersAndAreRebuiltOnlyOnChange)
{
    LogBuffer buffer;
    buffer.AddEntry(LogLevel::Info, "a");
    buffer.AddEntry(LogLevel::Debug, "b");
    std::vector<int> rows;
    auto take = [&](const auto&, const std::vector<int>& visible) { rows = visible; };

    const int noDebug = LogBuffer::kAllLevels & ~LogBuffer::kDebugBit;
    buffer.WithVisibleRows(noDebug, take);
    EXPECT_EQ(rows, std::vector<int>{0});
    buffer.AddEntry(LogLevel::Debug, "c");  // added while debug rows are hidden
    buffer.WithVisibleRows(noDebug, take);
    EXPECT_EQ(rows, std::vector<int>{0});
    buffer.WithVisibleRows(LogBuffer::kAllLevels, take);
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2}));

    const auto rebuilds = buffer.RebuildCount();
    buffer.WithVisibleRows(LogBuffer::kAllLevels, take);
    EXPECT_EQ(buffer.RebuildCount(), rebuilds);
}

TEST(LogBufferTest, TakesMessagesFromManyThreads)
{
    LogBuffer buffer;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&buffer, t] {
            for (int i = 0; i < 3000; ++i) buffer.AddEntry(LogLevel::Info, std::to_string(t));
        });
    }
    for (int frame = 0; frame < 50; ++frame) {
        buffer.WithVisibleRows(LogBuffer::kAllLevels, [](const auto& entries, const std::vector<int>& rows) {
            ASSERT_LE(rows.size(), entries.size());
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(buffer.Size(), 10000u);
    EXPECT_EQ(buffer.Generation(), 12000u);
}

}  // namespace
