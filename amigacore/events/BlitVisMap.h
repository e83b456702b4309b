#pragma once
// Which blit wrote each pixel: every chip RAM word the blitter's D channel writes is tagged with the
// blit's number in the frame's log (from 1), and as the display fetches a word tagged by a blit of
// this frame or the one before (a blit that wrote after the fetch shows in the next frame), the pixels
// the word covers on its picture row become a span of that blit; an older tag carries no span. Spans of one
// row and blit that touch are merged; at most kMaxSpans a frame are kept.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsl::builtin {

struct BlitVisSpanRecord {
    uint16_t x0;  // first picture column
    uint16_t y;   // picture row
    uint16_t x1;  // last picture column, inclusive
    uint16_t reserved;
    int32_t blitId;  // the blit's number in the frame's blitter log
};
static_assert(sizeof(BlitVisSpanRecord) == 12);

class BlitVisMap {
public:
    static constexpr size_t kMaxSpans = 65536;

    // Off frees the map; on (again) starts an empty one for chipBytes of chip RAM.
    void Enable(bool on, size_t chipBytes);
    bool On() const { return !tags_.empty(); }
    void BlitStarted() { ++blitNumber_; }
    void Written(uint32_t chipOffset);
    void Fetched(int row, int x0, int x1, uint32_t chipOffset);
    // The frame ended: its spans become the completed frame's, numbering starts again.
    void FrameDone();

    const std::vector<BlitVisSpanRecord>& Completed() const { return completed_; }
    int CompletedTaggedWords() const { return completedWords_; }
    int CompletedBlits() const { return completedBlits_; }

private:
    std::vector<uint32_t> tags_;  // per chip word: frame serial (high 16 bits) and blit number
    std::vector<BlitVisSpanRecord> building_, completed_;
    uint16_t serial_ = 1;
    uint16_t blitNumber_ = 0;
    int words_ = 0, completedWords_ = 0, completedBlits_ = 0;
};

}  // namespace vsl::builtin
