// A track column's header in the composed frame's grid, measured in a font of ten pixels a character:
// which names keep one line, and where a long name splits into two.

#include "zevrok/views/ZevrokVideoGridHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsl::ui::ZevrokVideoGridHeader;

TEST(ZevrokVideoGridHeaderTest, ANameTooWideForItsColumnSplitsAtAnUnderscoreOfWhatFits)
{
    const auto measure = [](const std::string& text) { return 10.0f * static_cast<float>(text.size()); };
    const struct {
        const char* name;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        // Fits: one line, without the part up to the first dot.
        {"g0.level", 60, {"level"}},
        {"level", 50, {"level"}},
        // Seven characters fit: the last underscore among them splits it.
        {"fx.drift_speed_scale", 70, {"drift", "speed_scale"}},
        {"fx.a_b_c_long_tail", 70, {"a_b_c", "long_tail"}},
        // No underscore among those that fit: the first one after them.
        {"averylongname_tail", 50, {"averylongname", "tail"}},
        // An underscore at the very front never splits; no other: one line, shrunk when drawn.
        {"_leading", 30, {"_leading"}},
        {"nounderscores", 50, {"nounderscores"}},
        // Not even one character fits: still split where it can.
        {"ab_cd", 5, {"ab", "cd"}},
        // A second dot stays in the name.
        {"a.b.c_d", 20, {"b.c", "d"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZevrokVideoGridHeader::Lines(c.name, c.width, measure), c.lines) << c.name << " in " << c.width;
}

}  // namespace
