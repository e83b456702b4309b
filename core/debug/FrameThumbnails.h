#pragma once
// Small packed-RGB pictures of recorded frames, for previews without rebuilding a machine state:
// keyframes every 17 pictures at most, deltas against the previous picture between them, and a byte
// budget that drops whole groups from the front (the last group always stays).
//
// Owned by the frame timeline. UI thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vsl::core {

struct FrameThumbnailsStats {
    uint64_t shotCount = 0;
    uint64_t keyframeCount = 0;
    uint64_t bytesUsed = 0, bytesBudget = 0, thumbBytes = 0;
    int32_t width = 0, height = 0;
    uint64_t oldestFrame = 0, newestFrame = 0;
    double compressionRatio = 0.0;
};

class FrameThumbnails {
public:
    struct Shot {
        uint64_t frame = 0;
        bool keyframe = false;
        std::vector<uint8_t> data;
    };

    bool Record(uint64_t frame, const uint8_t* pixels, int width, int height);
    bool Get(uint64_t frame, std::vector<uint8_t>& out, int& width, int& height) const;
    bool GetNearest(uint64_t frame, std::vector<uint8_t>& out, int& width, int& height, uint64_t& actualFrame) const;
    bool Range(uint64_t& first, uint64_t& last) const;
    int FindAtOrBefore(uint64_t frame) const;
    int FindBase(int index) const;
    std::vector<uint8_t> Reconstruct(int index) const;
    static size_t ShotBytes(const Shot& shot) { return sizeof(Shot) + shot.data.capacity(); }
    void TrimAfter(uint64_t frame);
    void PruneBefore(uint64_t frame);
    void SetBudgetBytes(uint64_t bytes);
    void EvictToBudget();
    void Clear();
    FrameThumbnailsStats Stats() const;

private:
    void DropFront(size_t count);

    std::deque<Shot> shots;
    std::vector<uint8_t> lastPixels;
    uint64_t bytesBudget = 25165824;
    uint64_t bytesUsed = 0;
    uint64_t thumbBytes = 0;
    int32_t width = 0, height = 0;
    int32_t deltasSinceKeyframe = 0;
};

}  // namespace vsl::core
