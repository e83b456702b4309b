/*
 * Keeps small pictures of 3 bytes a pixel in rising frame order, each whole (a keyframe) or as a
 * delta against the shot before it. Record encodes against lastPixels, which has to match the
 * newest shot, so TrimAfter rebuilds it. Reading starts at the nearest keyframe at or before the
 * shot and applies the deltas up to it. Shots leave the front by whole keyframe groups, so the
 * first one stays a keyframe.
 */
#include "core/debug/FrameThumbnails.h"

#include "core/debug/FrameDelta.h"

#include <algorithm>

namespace vsl::core {

namespace {

// Bounds the cost of a rebuild: a keyframe and at most 16 deltas after it, so 17 shots to a group.
constexpr int kMostDeltas = 16;

}  // namespace

bool FrameThumbnails::Record(uint64_t frame, const uint8_t* pixels, int pictureWidth, int pictureHeight)
{
    if (!pixels || pictureWidth <= 0 || pictureHeight <= 0) return false;
    const size_t size = static_cast<size_t>(pictureWidth) * static_cast<size_t>(pictureHeight) * 3;
    // A picture larger than the whole budget is refused before anything changes; 160 by 120 needs
    // 57600 bytes.
    if (bytesBudget < size) return false;
    // Width, height and thumbBytes are shared by all shots, so other dimensions start afresh. As
    // this precedes the order check below, such a picture is accepted even with an earlier frame
    // number.
    if (!shots.empty() && (pictureWidth != width || pictureHeight != height)) Clear();
    width = pictureWidth;
    height = pictureHeight;
    thumbBytes = size;
    if (!shots.empty() && shots.back().frame >= frame) return false;

    Shot shot;
    shot.frame = frame;
    // The size test also catches lastPixels left empty by a failed rebuild in TrimAfter.
    shot.keyframe = shots.empty() || lastPixels.size() != size || deltasSinceKeyframe >= kMostDeltas;
    if (!shot.keyframe) {
        EncodeDelta(lastPixels.data(), pixels, size, shot.data);
        // A delta no smaller than the picture gains nothing, so the picture is stored whole, which
        // also restarts the delta count.
        if (shot.data.size() >= size) shot.keyframe = true;
    }
    if (shot.keyframe) shot.data.assign(pixels, pixels + size);
    shot.data.shrink_to_fit();
    deltasSinceKeyframe = shot.keyframe ? 0 : deltasSinceKeyframe + 1;
    bytesUsed += ShotBytes(shot);
    shots.push_back(std::move(shot));
    lastPixels.assign(pixels, pixels + size);
    EvictToBudget();
    return true;
}

int FrameThumbnails::FindAtOrBefore(uint64_t frame) const
{
    // Finds the first shot past frame and steps back one: with shots at 10, 20 and 30, frame 25
    // gives index 1 and frame 5 gives -1.
    const auto it = std::upper_bound(shots.begin(), shots.end(), frame,
                                     [](uint64_t value, const Shot& shot) { return value < shot.frame; });
    return static_cast<int>(it - shots.begin()) - 1;
}

int FrameThumbnails::FindBase(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= shots.size()) return -1;
    for (int i = index; i >= 0; --i) {
        if (shots[static_cast<size_t>(i)].keyframe) return i;
    }
    return -1;
}

std::vector<uint8_t> FrameThumbnails::Reconstruct(int index) const
{
    const int base = FindBase(index);
    if (base < 0) return {};
    const Shot& key = shots[static_cast<size_t>(base)];
    if (key.data.size() != thumbBytes) return {};
    std::vector<uint8_t> picture = key.data;
    for (int i = base + 1; i <= index; ++i) {
        const Shot& delta = shots[static_cast<size_t>(i)];
        // One failed delta spoils every later picture of the group, so nothing is returned rather
        // than a half-updated one.
        if (!DecodeDelta(delta.data.data(), delta.data.size(), picture.data(), picture.size())) return {};
    }
    return picture;
}

bool FrameThumbnails::Get(uint64_t frame, std::vector<uint8_t>& out, int& outWidth, int& outHeight) const
{
    const int index = FindAtOrBefore(frame);
    if (index < 0 || shots[static_cast<size_t>(index)].frame != frame) return false;
    std::vector<uint8_t> picture = Reconstruct(index);
    if (picture.empty()) return false;
    out = std::move(picture);
    outWidth = width;
    outHeight = height;
    return true;
}

bool FrameThumbnails::GetNearest(uint64_t frame, std::vector<uint8_t>& out, int& outWidth, int& outHeight,
                                 uint64_t& actualFrame) const
{
    if (shots.empty()) return false;
    // A frame before the first shot gets the first. Otherwise the shot at or before it is taken
    // even when a later one is closer: with shots at 10 and 20, frame 19 gives 10.
    const int index = std::max(FindAtOrBefore(frame), 0);
    std::vector<uint8_t> picture = Reconstruct(index);
    if (picture.empty()) return false;
    out = std::move(picture);
    outWidth = width;
    outHeight = height;
    actualFrame = shots[static_cast<size_t>(index)].frame;
    return true;
}

bool FrameThumbnails::Range(uint64_t& first, uint64_t& last) const
{
    if (shots.empty()) return false;
    first = shots.front().frame;
    last = shots.back().frame;
    return true;
}

// The shot at count must be a keyframe, or the deltas left at the front would have no base.
void FrameThumbnails::DropFront(size_t count)
{
    for (size_t i = 0; i < count; ++i) bytesUsed -= ShotBytes(shots[i]);
    shots.erase(shots.begin(), shots.begin() + static_cast<std::ptrdiff_t>(count));
}

void FrameThumbnails::TrimAfter(uint64_t frame)
{
    while (!shots.empty() && shots.back().frame > frame) {
        bytesUsed -= ShotBytes(shots.back());
        shots.pop_back();
    }
    if (shots.empty()) {
        lastPixels = std::vector<uint8_t>();
        deltasSinceKeyframe = 0;
        return;
    }
    // The next delta is taken against the shot now newest, not against one just removed.
    lastPixels = Reconstruct(static_cast<int>(shots.size()) - 1);
    // Recounts the deltas at the end, so that the limit on a group's length still holds after the
    // trim.
    int count = 0;
    for (auto it = shots.rbegin(); it != shots.rend() && !it->keyframe; ++it) ++count;
    deltasSinceKeyframe = count;
}

void FrameThumbnails::PruneBefore(uint64_t frame)
{
    while (shots.size() >= 2) {
        size_t next = 1;
        while (next < shots.size() && !shots[next].keyframe) ++next;
        // A group goes only when the next keyframe is at or before frame, which keeps frame's own
        // base. With keyframes at 10, 40 and 70, pruning before 50 drops the group at 10 and keeps
        // the one at 40.
        if (next == shots.size() || shots[next].frame > frame) return;
        DropFront(next);
    }
}

void FrameThumbnails::SetBudgetBytes(uint64_t bytes)
{
    bytesBudget = bytes;
    EvictToBudget();
}

void FrameThumbnails::EvictToBudget()
{
    while (bytesBudget < bytesUsed && shots.size() >= 2) {
        size_t next = 1;
        while (next < shots.size() && !shots[next].keyframe) ++next;
        // The last group is kept even over budget, since its deltas need its keyframe; bytesUsed
        // can therefore stay above bytesBudget.
        if (next == shots.size()) return;
        DropFront(next);
    }
}

void FrameThumbnails::Clear()
{
    // Assigning new containers gives their memory back; the budget stays as set.
    shots = std::deque<Shot>();
    lastPixels = std::vector<uint8_t>();
    bytesUsed = 0;
    thumbBytes = 0;
    width = height = 0;
    deltasSinceKeyframe = 0;
}

FrameThumbnailsStats FrameThumbnails::Stats() const
{
    FrameThumbnailsStats stats;
    stats.shotCount = shots.size();
    for (const Shot& shot : shots) stats.keyframeCount += shot.keyframe ? 1 : 0;
    stats.bytesUsed = bytesUsed;
    stats.bytesBudget = bytesBudget;
    stats.thumbBytes = thumbBytes;
    stats.width = width;
    stats.height = height;
    Range(stats.oldestFrame, stats.newestFrame);
    const double whole = static_cast<double>(thumbBytes) * static_cast<double>(stats.shotCount);
    // Stored bytes over the same shots held whole: ten shots of 57600 bytes kept in 144000 give
    // 0.25.
    stats.compressionRatio = whole > 0.0 ? static_cast<double>(bytesUsed) / whole : 0.0;
    return stats;
}

}  // namespace vsl::core
