/*
 * Computes the caption's wording, fade and position from plain values, with no drawing and no
 * stored state.
 */
#include "ui/gfx/TransitionCaption.h"

#include <algorithm>
#include <cctype>

namespace vsl::ui {

std::string CaptionText(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        // The character functions are undefined for negative values, which a plain char can hold.
        const auto byte = static_cast<unsigned char>(c);
        const int shown = std::ispunct(byte) != 0 ? ' ' : std::toupper(byte);
        result.push_back(static_cast<char>(shown));
    }
    return result;
}

std::string CaptionSubtitle(std::string_view name, std::string_view author)
{
    std::string subtitle = CaptionText(name);
    if (!author.empty()) subtitle += " BY " + CaptionText(author);
    return subtitle;
}

float CaptionOpacity(float elapsed, float duration)
{
    float p = 1.0f;
    if (duration > 0.0f) p = std::clamp(elapsed / (2.0f * duration), 0.0f, 1.0f);
    if (p <= 0.6f) return 1.0f;
    // With a duration of 1, elapsed 1.6 gives p = 0.8 and opacity 0.5, which CaptionAlphaByte
    // turns into 63.
    return 1.0f - (p - 0.6f) / 0.4f;
}

unsigned CaptionAlphaByte(float elapsed, float duration)
{
    const float a = CaptionOpacity(elapsed, duration);
    return static_cast<unsigned>(std::clamp(a * a * 255.0f, 0.0f, 255.0f));
}

CaptionPlacement PlaceCaption(float width, float height, float titleWidth, float titleHeight, float subtitleWidth,
                              float subtitleHeight)
{
    constexpr float kMargin = 40.0f;
    constexpr float kGap = 10.0f;
    CaptionPlacement placement;
    placement.subtitleX = width - subtitleWidth - kMargin;
    placement.subtitleY = height - subtitleHeight - kMargin;
    placement.titleX = width - titleWidth - kMargin;
    // For height 1080, title height 30 and subtitle height 20, the title starts at 980 and ends at
    // 1010, with the subtitle at 1020.
    placement.titleY = height - titleHeight - subtitleHeight - kMargin - kGap;
    return placement;
}

}  // namespace vsl::ui
