// The DMS tabs against Debian's xdms: what "xdms v" prints about the archive's header and what
// "xdms f" prints for every track must be what the General and Track Information tabs show.

#include "ui/viewers/DmsView.h"

#include "tests/disk_import/TestImages.h"
#include "tests/shell/HeadlessImGui.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vsl::ui {
namespace {

// Runs the command in a shell and joins its standard output. fgets stops at a newline or after 511
// characters, so a longer line arrives in pieces that the appending puts back together. Error
// output is included just when the command itself ends in 2>&1. A pipe that cannot be opened gives
// an empty string, and the exit status is not looked at.
std::string RunShell(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), int(buffer.size()), pipe)) output += buffer.data();
    ::pclose(pipe);
    return output;
}

// Spaces, newlines and carriage returns go from the end, but just spaces from the front. Blank
// text must return early as an empty string, because substr with npos as its start would throw.
std::string Trim(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

TEST(DmsView, TabsShowWhatXdmsPrints)
{
    // A negative result is taken as "could not be started", so the test is skipped there instead
    // of failing.
    if (test::RunQuiet({"xdms"}) < 0) GTEST_SKIP() << "xdms is not installed";
    test::DmsOptions options;
    options.mode = 1;
    // The gap between cylinders 2 and 40 keeps the highest track apart from the number of tracks,
    // so a row that mixed up the two would show.
    options.cylinders = {0, 1, 2, 40};
    options.banner = "Cracked by nobody\n";
    options.fileId = "A test archive\n";
    const auto dms = test::MakeDms(test::LoadTestAdf(), options);
    test::ScratchDir dir;
    const auto path = dir.Path() / "test.dms";
    test::WriteFile(path, dms);

    DmsView view;
    view.SetData(path.string());
    // Everything below reads view.Info(), so the test stops here if the archive was not taken.
    ASSERT_TRUE(view.HasData());

    // "xdms v": lines of the form "Label : value" (xdms's own words), compared with our rows.
    const std::string header = RunShell("xdms v '" + path.string() + "' 2>&1");
    std::map<std::string, std::string> theirs;
    std::istringstream lines(header);
    std::string line;
    while (std::getline(lines, line)) {
        // The split is at the first colon, so a value with colons of its own, such as a time of
        // day, stays whole.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        theirs[Trim(line.substr(0, colon))] = Trim(line.substr(colon + 1));
    }
    std::map<std::string, std::string> ours;
    for (const auto& [property, value] : DmsView::GeneralRows(view.Info())) ours[property] = value;
    // Left is the label xdms prints, right the property name of our row. They are equal at
    // present, but the pairs let either side be reworded alone.
    const std::vector<std::pair<std::string, std::string>> shared = {
        {"Lowest track in archive", "Lowest track in archive"},
        {"Highest track in archive", "Highest track in archive"},
        {"Packed data size", "Packed data size"},
        {"Unpacked data size", "Unpacked data size"},
        {"Disk type of archive", "Disk type of archive"},
        {"Compression mode used", "Compression mode used"},
        {"Info Header CRC", "Info Header CRC"},
        {"Creation date", "Creation date"},
        {"General info", "General info"},
    };
    size_t compared = 0;
    for (const auto& [theirLabel, ourLabel] : shared) {
        const auto found = theirs.find(theirLabel);
        // A label that xdms does not print is passed over, and the count after the loop limits how
        // many may be.
        if (found == theirs.end()) continue;
        // Indexing the map with a property we lack yields an empty string, so a missing row shows
        // up as a mismatch against xdms's value.
        EXPECT_EQ(Trim(ours[ourLabel]), found->second) << theirLabel << "\n" << header;
        ++compared;
    }
    // Without this floor the loop could pass with nothing compared. Of the nine labels one may be
    // absent.
    EXPECT_GE(compared, 8u) << header;
    // The version line has no colon: "Created with DMS version 1.11 Evaluation".
    EXPECT_NE(header.find("Created with DMS version " + ours["Created with DMS version"]), std::string::npos) << header;

    // "xdms f": one line per track, eight columns like the Track Information tab.
    const std::string tracks = RunShell("xdms f '" + path.string() + "' 2>&1");
    std::vector<std::vector<std::string>> theirRows;
    std::istringstream trackLines(tracks);
    while (std::getline(trackLines, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        std::string word;
        while (words >> word) row.push_back(word);
        // Headings and rulers drop out because a track line needs eight words and a digit in
        // front. The size is tested first, so row[0][0] exists, and the cast is needed because
        // isdigit is undefined for negative characters.
        if (row.size() >= 8 && std::isdigit(static_cast<unsigned char>(row[0][0]))) theirRows.push_back(row);
    }
    // The counts must agree before the loop, which uses one index for both lists and so also
    // expects the same track order.
    ASSERT_EQ(theirRows.size(), view.Info().tracks.size()) << tracks;
    for (size_t i = 0; i < theirRows.size(); ++i) {
        const std::vector<std::string> ourRow = DmsView::TrackRow(view.Info().tracks[i]);
        for (size_t c = 0; c < 8; ++c) {
            EXPECT_EQ(Trim(ourRow[c]), theirRows[i][c]) << "track row " << i << " column " << c << "\n" << tracks;
        }
    }

    // The four tabs draw inside a tab bar.
    test::HeadlessImGui imgui;
    // ImGui wants EndTabBar just when BeginTabBar returned true, while End must follow Begin
    // whatever it returned.
    imgui.Frame([&] {
        ImGui::Begin("DMS");
        if (ImGui::BeginTabBar("doc")) {
            view.DrawTabItems();
            ImGui::EndTabBar();
        }
        ImGui::End();
    });
}

TEST(DmsView, TextsOfTheGeneralTab)
{
    // The text depends on single bits: 0x0080 has a bit set and still reads "None", 0x0109 has
    // three bits and gives three words, 0x0006 has two and gives two. The space at the end of
    // "Encrypted Appends " is part of the expected text.
    EXPECT_EQ(DmsView::GeneralInfoText(0x0080), "None");
    EXPECT_EQ(DmsView::GeneralInfoText(0x0000), "None");
    EXPECT_EQ(DmsView::GeneralInfoText(0x0109), "NoZero Banner FILEID.DIZ");
    EXPECT_EQ(DmsView::GeneralInfoText(0x0006), "Encrypted Appends ");
    // Numbers without a name fall back to "Unknown", here and in the track row below.
    EXPECT_EQ(DmsView::ModeName(9), "Unknown");
    EXPECT_EQ(DmsView::DiskTypeName(8), "Unknown");
    core::DmsInfo info;
    // The version is held times one hundred: 205 becomes 2 and 05, with the zero kept. Index 1
    // ties the test to the version being the second general row.
    info.creatorVersion = 205;
    EXPECT_EQ(DmsView::GeneralRows(info)[1].second, "2.05 Evaluation");
    info.creatorVersion = 111;
    info.registered = true;
    EXPECT_EQ(DmsView::GeneralRows(info)[1].second, "1.11 Registered");
    core::DmsTrackInfo track;
    track.mode = 9;
    EXPECT_EQ(DmsView::TrackRow(track)[3], "Unknown");
}

}  // namespace
}  // namespace vsl::ui
