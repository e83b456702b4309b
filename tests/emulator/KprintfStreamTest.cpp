#include "emulator/KprintfStream.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

using vsl::core::KprintfStream;
using namespace std::chrono_literals;

// A stream on a clock the test moves, and the log as the frontend would write it, each entry under
// the whole second of the clock it was written in.
struct PacedStream {
    PacedStream()
    {
        stream.SetClock([this] { return now; });
    }
    void Line(const std::string& text)
    {
        const KprintfStream::LogShare share = stream.Add(text);
        if (!share.summary.empty()) Log(share.summary);
        if (share.line) Log("KPrintF: " + text);
    }
    void Frame()
    {
        const KprintfStream::Tail tail = stream.TakeSummary();
        if (!tail.summary.empty()) Log(tail.summary);
        if (!tail.lastLine.empty()) Log("KPrintF: " + tail.lastLine);
    }
    void Log(const std::string& text)
    {
        log.push_back(text);
        ++perSecond[std::chrono::duration_cast<std::chrono::seconds>(now - start).count()];
    }
    // The lines the summaries say were held back.
    uint64_t Summarised() const
    {
        uint64_t held = 0;
        for (const std::string& entry : log) {
            unsigned long long count = 0;
            if (std::sscanf(entry.c_str(), "\xE2\x80\xA6 %llu more", &count) == 1) held += count;
        }
        return held;
    }

    KprintfStream stream;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point now = start;
    std::vector<std::string> log;
    std::map<long long, int> perSecond;
};

// The flood the README's gdb example leaves after detach: 500 lines a second for 20 s. The log takes
// the first burst whole, then a bounded number a second with one summary, and every line the log did
// not show is counted in a summary; the kept lines are the newest, whole and in order.
TEST(KprintfStreamTest, AFloodIsSummarisedInTheLogAndKeptWholeForTheConsole)
{
    PacedStream s;
    for (int i = 0; i < 10000; ++i) {
        s.Line(fmt::format("gdbtest: round {}", i));
        s.now += 2ms;
        if (i % 10 == 9) s.Frame();
    }
    s.now += 1s;
    s.Frame();
    ASSERT_GE(s.perSecond.size(), 20u);
    // The burst goes out over the first seconds, never more than it and a second's share in one; once
    // it is spent, a second's share and its summary.
    EXPECT_LE(s.perSecond.at(0) + s.perSecond.at(1),
              int(KprintfStream::kBurstLines + 2 * KprintfStream::kLinesPerSecond) + 2);
    for (const auto& [second, entries] : s.perSecond) {
        EXPECT_LE(entries, int(KprintfStream::kBurstLines + KprintfStream::kLinesPerSecond) + 1) << second;
        if (second >= 2) {
            EXPECT_LE(entries, int(KprintfStream::kLinesPerSecond) + 2) << "second " << second;
        }
    }
    EXPECT_LT(s.log.size(), 2000u);
    size_t shown = 0;
    for (const std::string& entry : s.log) shown += entry.rfind("KPrintF: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(shown + s.Summarised(), 10000u);
    EXPECT_EQ(s.stream.Summarised(), s.Summarised());
    EXPECT_NE(std::find(s.log.begin(), s.log.end(), "KPrintF: gdbtest: round 0"), s.log.end());

    EXPECT_EQ(s.stream.Total(), 10000u);
    const std::vector<std::string> kept = s.stream.Newest(KprintfStream::kKeptLines + 10);
    ASSERT_EQ(kept.size(), KprintfStream::kKeptLines);
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i], fmt::format("gdbtest: round {}", 10000 - KprintfStream::kKeptLines + i));
    EXPECT_EQ(s.stream.Newest(2), (std::vector<std::string>{"gdbtest: round 9998", "gdbtest: round 9999"}));
}

// A trace of one line a frame (50 and 60 a second) and the boot's burst stay whole in the log.
TEST(KprintfStreamTest, ALineAFrameAndABootBurstAreNeverSummarised)
{
    for (const int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        PacedStream s;
        for (int i = 0; i < 500; ++i) s.Line(fmt::format("boot {}", i));  // all at once
        for (int i = 0; i < rate * 60; ++i) {
            s.now += std::chrono::microseconds(1000000 / rate);
            s.Line(fmt::format("frame {}", i));
            s.Frame();
        }
        EXPECT_EQ(s.stream.Summarised(), 0u);
        EXPECT_EQ(s.log.size(), 500u + rate * 60u);
    }
}

// A flood that stops is summarised once its second has passed, by the frame loop's question; the
// summary names the count, in the singular for one line, and the flood's last line follows it.
TEST(KprintfStreamTest, AFloodThatStopsIsSummarisedOnceItsSecondHasPassed)
{
    PacedStream s;
    for (int i = 0; i < int(KprintfStream::kBurstLines); ++i) s.Line("x");
    s.Line("y");
    s.Line("flood done");
    s.Frame();
    EXPECT_EQ(s.log.back(), "KPrintF: x");
    s.now += 500ms;
    s.Frame();
    EXPECT_EQ(s.log.back(), "KPrintF: x") << "summarised before its second was over";
    s.now += 600ms;
    s.Frame();
    ASSERT_GE(s.log.size(), 2u);
    EXPECT_EQ(s.log[s.log.size() - 2], "\xE2\x80\xA6 1 more KPrintF line this second");
    EXPECT_EQ(s.log.back(), "KPrintF: flood done");
    s.Frame();
    EXPECT_EQ(s.log.back(), "KPrintF: flood done");
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "\xE2\x80\xA6 1 more KPrintF line this second"), 1)
        << "summarised twice";
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), s.log.back()), 1) << "the last line shown twice";
    EXPECT_EQ(s.stream.Summarised(), s.Summarised());

    // A flood whose newest line was shown (the allowance came back) ends with its summary alone.
    s.now += 100s;
    for (int i = 0; i < int(KprintfStream::kBurstLines) + 1; ++i) s.Line("z");
    s.now += 10s;
    s.Line("shown");
    s.now += 1s;
    s.Frame();
    EXPECT_EQ(s.log.back(), "KPrintF: shown");
    EXPECT_EQ(KprintfStream::SummaryText(480), "\xE2\x80\xA6 480 more KPrintF lines this second");

    s.stream.Clear();
    EXPECT_TRUE(s.stream.Newest(5).empty());
}

}  // namespace
