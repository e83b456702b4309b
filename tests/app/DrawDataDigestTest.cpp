// The digest that lets an idle refresh frame stay undrawn: equal for frames that draw the same, and
// different for any change a user could see (text, place, colour, clipping, window size).

#include "app/DrawDataDigest.h"
#include "tests/layout/HeadlessUi.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using vsl::core::DrawDataDigest;

uint64_t DigestOf(vsl::test::HeadlessUi& ui, const std::function<void()>& body)
{
    ui.Frame([&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Digest");
        body();
        ImGui::End();
    });
    return DrawDataDigest::Of(ImGui::GetDrawData());
}

TEST(DrawDataDigestTest, SameFramesMatchAndEveryVisibleChangeDiffers)
{
    vsl::test::HeadlessUi ui;
    const auto text = [](const char* s) { return [s] { ImGui::TextUnformatted(s); }; };
    // The first frames create the window; from then on the same body draws the same.
    DigestOf(ui, text("disk.adf"));
    const uint64_t same = DigestOf(ui, text("disk.adf"));
    EXPECT_NE(same, 0u);
    EXPECT_EQ(DigestOf(ui, text("disk.adf")), same);

    std::set<uint64_t> seen{same};
    const std::function<void()> changes[] = {
        text("disk.adg"),
        [] {
            ImGui::SetCursorPosX(40);
            ImGui::TextUnformatted("disk.adf");
        },
        [] { ImGui::TextColored(ImVec4(1, 0, 0, 1), "disk.adf"); },
        [] {
            ImGui::PushClipRect(ImVec2(0, 0), ImVec2(50, 50), true);
            ImGui::TextUnformatted("disk.adf");
            ImGui::PopClipRect();
        },
    };
    for (const auto& change : changes) EXPECT_TRUE(seen.insert(DigestOf(ui, change)).second);
    ImGui::GetIO().DisplaySize = ImVec2(1000, 700);
    EXPECT_TRUE(seen.insert(DigestOf(ui, text("disk.adf"))).second);

    // A callback draws on its own: such a frame has no digest and is always drawn.
    const uint64_t withCallback = DigestOf(ui, [] {
        ImGui::TextUnformatted("disk.adf");
        ImGui::GetWindowDrawList()->AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, nullptr);
    });
    EXPECT_EQ(withCallback, 0u);
    EXPECT_EQ(DrawDataDigest::Of(nullptr), 0u);
}

}  // namespace
