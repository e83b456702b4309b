#pragma once
// The caption shown over a workspace switch while the pictures blend and the new one is held: the
// target workspace's name as the title, the transition's name (and author) as the subtitle, fading
// out over the last part of the hold.

#include <string>
#include <string_view>

namespace vsl::ui {

// Punctuation becomes a blank, then everything is upper case ("my-layout!" -> "MY LAYOUT ").
std::string CaptionText(std::string_view text);

// "<name> BY <author>", or just the name when there is no author; both put through CaptionText.
std::string CaptionSubtitle(std::string_view name, std::string_view author);

// Opacity 0..1 after `elapsed` seconds of blend and hold, for a blend of `duration` seconds: fully
// opaque for the first 60 % of twice the duration, then falling to nothing at 100 % (quadratic in the
// colour's alpha byte, see CaptionAlphaByte). A duration of 0 or less counts as finished.
float CaptionOpacity(float elapsed, float duration);

// The alpha byte the caption's colours carry: opacity squared, times 255, truncated.
unsigned CaptionAlphaByte(float elapsed, float duration);

// Where the two lines go on a display of width x height, given their measured sizes: bottom right,
// 40 pixels in from the edges, the title 10 pixels above the subtitle.
struct CaptionPlacement {
    float titleX = 0.0f;
    float titleY = 0.0f;
    float subtitleX = 0.0f;
    float subtitleY = 0.0f;
};
CaptionPlacement PlaceCaption(float width, float height, float titleWidth, float titleHeight, float subtitleWidth,
                              float subtitleHeight);

}  // namespace vsl::ui
