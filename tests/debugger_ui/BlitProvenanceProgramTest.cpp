// The core's blit provenance on a program whose blit is known from its source (chipwindows.s: the
// Copper copies 16 rows of 4 words of the first plane onto themselves every frame, BLTDPT $010FAA).
// The pixels the core tags must be exactly the destination rectangle as the source places it on the
// picture, and the same rectangle the geometry box finds from the bitplane registers; with the
// provenance off no pixel is tagged.

#include "core/debug/BlitProfiler.h"
#include "emulator/AmigaEmulator.h"
#include "tests/debugger_ui/ChipProgramMachine.h"
#include "ui/debugger/BlitBoxOverlay.h"
#include "ui/debugger/BlitterVisOverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using vsl::AmigaEmulator;

// The Copper's register writes in chipwindows.s ("REG,0xVALUE" pairs after .word), by name.
std::map<std::string, uint32_t> ProvenanceCopperWrites()
{
    std::map<std::string, uint32_t> writes;
    std::ifstream in(std::string(VSL_SOURCE_DIR) + "/tests/amigacore/programs/chipwindows.s");
    const std::regex pair(R"(([A-Z0-9]+(?:\+\d+)?),(0x[0-9A-Fa-f]+|\d+\*64\+\d+|\d+))");
    for (std::string line; std::getline(in, line);) {
        if (line.find(".word") == std::string::npos) continue;
        for (std::sregex_iterator m(line.begin(), line.end(), pair), end; m != end; ++m) {
            const std::string value = (*m)[2];
            const size_t star = value.find("*64+");
            writes[(*m)[1]] =
                star != std::string::npos
                    ? uint32_t(std::stoul(value.substr(0, star)) * 64 + std::stoul(value.substr(star + 4)))
                    : uint32_t(std::stoul(value, nullptr, 0));
        }
    }
    return writes;
}

TEST(BlitProvenanceProgram, TheTaggedPixelsAreTheBlitsDestinationRectangle)
{
    const auto copper = ProvenanceCopperWrites();
    ASSERT_TRUE(copper.count("BLTDPT") && copper.count("BLTDPT+2") && copper.count("BLTSIZE") &&
                copper.count("BPL1PT+0") && copper.count("BPL1PT+2"))
        << "chipwindows.s was not read";
    const uint32_t destination = (copper.at("BLTDPT") << 16) | copper.at("BLTDPT+2");
    const uint32_t plane0 = (copper.at("BPL1PT+0") << 16) | copper.at("BPL1PT+2");
    const uint32_t rows = copper.at("BLTSIZE") >> 6, words = copper.at("BLTSIZE") & 63;
    EXPECT_EQ(destination, 0x010FAAu);
    // 40 bytes a row (320 pixels, no modulo): the row and the byte column the blit starts at.
    const uint32_t row = (destination - plane0) / 40, byte = (destination - plane0) % 40;

    auto emulator = vsl::test::StartChipProgram("chipwindows", 5);
    ASSERT_NE(emulator, nullptr);
    emulator->SetBlitterVisEnabled(true);
    EXPECT_TRUE(emulator->IsBlitterVisApplied());
    for (int i = 0; i < 3; ++i) emulator->StepOneFrame(true);

    vsl::ui::BlitterVisOverlay overlay;
    ASSERT_TRUE(overlay.Update(*emulator))
        << emulator->GetFrameWidth() << "x" << emulator->GetFrameHeight() << ", "
        << emulator->GetBlitVisSpans(nullptr, vsl::ui::BlitterVisOverlay::kMaxSpans) << " spans";
    ASSERT_EQ(emulator->GetFrameWidth(), 720);
    ASSERT_EQ(overlay.FrameBounds().size(), 1u) << overlay.SpanCount() << " spans";
    const auto& tagged = overlay.FrameBounds()[0];
    vsl::core::BlitProfiler blits;
    blits.Update(emulator.get());
    ASSERT_EQ(blits.Records().size(), 1u);
    EXPECT_EQ(tagged.id, blits.Records()[0].blitNumber);

    // The display window opens at DIWSTRT ($2C81: line $2C, lores $81); the picture begins at lores
    // $5C of line 26 with two columns a lores pixel and two rows a line.
    const int left = (0x81 - 0x5C) * 2 + int(byte) * 8 * 2;
    const int top = (0x2C + int(row) - 26) * 2;
    EXPECT_EQ(tagged.left, left);
    EXPECT_EQ(tagged.right, left + int(words) * 16 * 2 - 1);
    EXPECT_EQ(tagged.top, top);
    EXPECT_EQ(tagged.bottom, top + int(rows) * 2 - 1);
    // Every pixel inside is the blit's, none outside.
    for (int y = tagged.top - 1; y <= tagged.bottom + 1; ++y)
        for (int x = tagged.left - 1; x <= tagged.right + 1; ++x) {
            const bool inside = y >= tagged.top && y <= tagged.bottom && x >= tagged.left && x <= tagged.right;
            ASSERT_EQ(overlay.BlitIdAt(x, y), inside ? tagged.id : 0u) << x << "," << y;
        }

    // The geometry box from the bitplane registers lands on the same rectangle.
    vsl::core::Custom registers{};
    AmigaEmulator::DisplayGeometry g;
    ASSERT_TRUE(emulator->GetCustomRegisters(registers) && emulator->GetDisplayGeometry(g));
    int unplaced = 0;
    const auto boxes = vsl::ui::BlitBoxOverlay::PlaceAll(
        blits.Records(), vsl::ui::BlitBoxOverlay::LayoutOf(registers),
        vsl::core::PictureMapping::From(emulator->GetFrameWidth(), emulator->GetFrameHeight(), g.fullWidth,
                                        g.fullHeight, g.cropX, g.cropY, g.visibleLeftBorder, g.yAdjust),
        unplaced);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].box.left * 720.0f, float(tagged.left), 0.5f);
    EXPECT_NEAR(boxes[0].box.right * 720.0f, float(tagged.right + 1), 0.5f);
    EXPECT_NEAR(boxes[0].box.top * 576.0f, float(tagged.top), 0.5f);
    EXPECT_NEAR(boxes[0].box.bottom * 576.0f, float(tagged.bottom + 1), 0.5f);

    // Off: the core tags nothing more.
    emulator->SetBlitterVisEnabled(false);
    EXPECT_FALSE(emulator->IsBlitterVisApplied());
    emulator->StepOneFrame(true);
    emulator->StepOneFrame(true);
    EXPECT_EQ(emulator->GetBlitVisSpans(nullptr, vsl::ui::BlitterVisOverlay::kMaxSpans), 0);
}

}  // namespace
