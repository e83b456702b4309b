/*
 * Paints each frame's blit spans into a pixel buffer and a matching buffer of blit ids that
 * survive from frame to frame. An update first fades everything already there, then overwrites the
 * spans' pixels at full alpha, so within a frame a later span wins over an earlier one. Composite
 * derives the dimmed copy from both buffers, so it has to run after any change to them or to the
 * isolated blit. The ids of the frame are kept sorted for lookup.
 */
#include "ui/debugger/BlitterVisOverlay.h"

#include <algorithm>

namespace vsl::ui {

namespace {

uint32_t PackVisColour(float r, float g, float b)
{
    // Adding 0.5 before the cast rounds to nearest: 0.15 gives 38.75 and so 38.
    const auto byte = [](float c) { return static_cast<uint32_t>(c * 255.0f + 0.5f); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16) | 0xFF000000u;
}

}  // namespace

// The same id gets the same colour in every frame. Id 1 hashes to 0x3779, a hue of about 0.217;
// times 6 that is sector 1 with f about 0.30, so q is about 0.745 and the bytes are red 190, green
// 255, blue 38.
uint32_t BlitterVisOverlay::BlitColour(uint32_t id)
{
    const uint32_t h = ((id * 0x9E3779B1u) >> 8) & 0xFFFFu;
    const float hue = static_cast<float>(h) / 65536.0f;
    const int sector = std::min(5, static_cast<int>(hue * 6.0f));
    const float f = hue * 6.0f - static_cast<float>(sector);
    const float p = 0.15f, q = 1.0f - 0.85f * f, t = 1.0f - 0.85f * (1.0f - f);
    switch (sector) {
    case 0: return PackVisColour(1, t, p);
    case 1: return PackVisColour(q, 1, p);
    case 2: return PackVisColour(p, 1, t);
    case 3: return PackVisColour(p, q, 1);
    case 4: return PackVisColour(t, p, 1);
    default: return PackVisColour(1, p, q);
    }
}

void BlitterVisOverlay::SetDecayFrames(int frames)
{
    m_decayFrames = std::clamp(frames, 1, 30);
}

void BlitterVisOverlay::EnsureSize(int width, int height)
{
    // Pixels are addressed by y * width + x, so old contents mean nothing at another size and are
    // dropped along with their ids.
    if (width == m_width && height == m_height && !m_pixels.empty()) return;
    m_width = width;
    m_height = height;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    m_pixels.assign(size, 0);
    m_blitIds.assign(size, 0);
    m_composite.clear();
}

bool BlitterVisOverlay::Update(const AmigaEmulator& emulator)
{
    const int width = emulator.GetFrameWidth(), height = emulator.GetFrameHeight();
    int count = 0;
    if (width >= 1 && height >= 1) {
        // The core gives a span per display line, on the first of the two picture rows the line fills.
        count = emulator.GetBlitVisSpans(nullptr, kMaxSpans);
        m_spanBuffer.resize(static_cast<size_t>(std::max(0, count)) * 2);
        if (count > 0) count = emulator.GetBlitVisSpans(m_spanBuffer.data(), count);
        // Doubles the spans in place, one copy for each picture row. Going backwards keeps unread
        // spans intact: with three spans, the last fills slots 4 and 5, then the middle one 2 and
        // 3, then the first 0 and 1.
        for (int i = count - 1; i >= 0; --i) {
            AmigaEmulator::BlitVisSpan span = m_spanBuffer[static_cast<size_t>(i)];
            m_spanBuffer[static_cast<size_t>(2 * i)] = span;
            ++span.y;
            m_spanBuffer[static_cast<size_t>(2 * i + 1)] = span;
        }
        count = std::max(0, count) * 2;
    }
    return Update(width, height, m_spanBuffer.data(), count);
}

bool BlitterVisOverlay::Update(int width, int height, const AmigaEmulator::BlitVisSpan* spans, int count)
{
    if (width < 1 || height < 1) {
        m_spanCount = 0;
        m_idsThisFrame.clear();
        return false;
    }
    EnsureSize(width, height);
    // Fade what earlier frames painted.
    const uint32_t step = 255u / static_cast<uint32_t>(std::clamp(m_decayFrames, 1, 30));
    bool changed = false;
    // At the default of 5 frames the step is 51, so a fresh pixel goes 255, 204, 153, 102, 51 and
    // is cleared by the fifth update after it was painted.
    for (size_t i = 0; i < m_pixels.size(); ++i) {
        uint32_t& pixel = m_pixels[i];
        const uint32_t alpha = pixel >> 24;
        if (alpha == 0) continue;
        if (alpha > step) {
            pixel = (pixel & 0x00FFFFFFu) | ((alpha - step) << 24);
            changed = true;
        } else {
            pixel &= 0x00FFFFFFu;
            // The id goes together with the alpha, so BlitIdAt stops reporting a blit that can no
            // longer be seen.
            m_blitIds[i] = 0;
        }
    }
    m_spanCount = std::max(0, count);
    m_idsThisFrame.clear();
    m_bounds.clear();
    if (m_spanCount == 0 || spans == nullptr) {
        // The frame in which the last pixels fade out is still uploaded; then uploads stop.
        const bool upload = changed || m_changedLastUpdate;
        if (upload) Composite();
        m_changedLastUpdate = changed;
        return upload;
    }
    for (int s = 0; s < m_spanCount; ++s) {
        const AmigaEmulator::BlitVisSpan& span = spans[s];
        if (span.blitId == 0) continue;
        // Recorded before the clipping below, so HasSpansThisFrame also holds for a blit whose
        // spans all lie outside the picture, while FrameBounds has no entry for it.
        m_idsThisFrame.push_back(span.blitId);
        if (span.y >= height || span.x0 > span.x1) continue;
        const int last = std::min<int>(span.x1, width - 1);
        if (span.x0 > last) continue;
        const uint32_t colour = BlitColour(span.blitId);
        const size_t row = static_cast<size_t>(span.y) * static_cast<size_t>(width);
        for (int x = span.x0; x <= last; ++x) {
            m_pixels[row + static_cast<size_t>(x)] = colour;
            m_blitIds[row + static_cast<size_t>(x)] = span.blitId;
        }
        auto bounds = std::find_if(m_bounds.begin(), m_bounds.end(),
                                   [&](const Bounds& b) { return b.id == static_cast<uint32_t>(span.blitId); });
        if (bounds == m_bounds.end()) {
            m_bounds.push_back({static_cast<uint32_t>(span.blitId), span.x0, span.y, last, span.y});
        } else {
            bounds->left = std::min<int>(bounds->left, span.x0);
            bounds->right = std::max(bounds->right, last);
            bounds->top = std::min<int>(bounds->top, span.y);
            bounds->bottom = std::max<int>(bounds->bottom, span.y);
        }
    }
    std::sort(m_bounds.begin(), m_bounds.end(), [](const Bounds& a, const Bounds& b) { return a.id < b.id; });
    std::sort(m_idsThisFrame.begin(), m_idsThisFrame.end());
    // std::unique drops only adjacent duplicates, hence the sort before it; HasSpansThisFrame's
    // binary search relies on that order too.
    m_idsThisFrame.erase(std::unique(m_idsThisFrame.begin(), m_idsThisFrame.end()), m_idsThisFrame.end());
    Composite();
    m_changedLastUpdate = true;
    return true;
}

void BlitterVisOverlay::Composite()
{
    if (m_isolated == 0) {
        // Swapping with an empty vector gives the memory back, which clear() would not; Image()
        // reads m_pixels while nothing is isolated.
        std::vector<uint32_t>().swap(m_composite);
        return;
    }
    m_composite = m_pixels;
    for (size_t i = 0; i < m_composite.size(); ++i) {
        uint32_t& pixel = m_composite[i];
        const uint32_t alpha = pixel >> 24;
        // Pixels that have already faded to the dimmed alpha or below keep their own, so dimming
        // never brightens one: 204 becomes 40, 30 stays 30.
        if (alpha > kDimmedAlpha && m_blitIds[i] != m_isolated) pixel = (pixel & 0x00FFFFFFu) | (kDimmedAlpha << 24);
    }
}

bool BlitterVisOverlay::SetIsolatedBlitId(uint32_t id)
{
    if (id == m_isolated) return false;
    m_isolated = id;
    // With no image yet there is nothing to upload, but the choice is kept and the next painting
    // Update applies it.
    if (m_pixels.empty()) return false;
    Composite();
    return true;
}

uint32_t BlitterVisOverlay::BlitIdAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x);
    return i < m_blitIds.size() ? m_blitIds[i] : 0;
}

bool BlitterVisOverlay::HasSpansThisFrame(uint32_t id) const
{
    return id != 0 && std::binary_search(m_idsThisFrame.begin(), m_idsThisFrame.end(), id);
}

void BlitterVisOverlay::Reset()
{
    m_width = m_height = 0;
    std::vector<uint32_t>().swap(m_pixels);
    std::vector<uint32_t>().swap(m_blitIds);
    std::vector<uint32_t>().swap(m_composite);
    std::vector<AmigaEmulator::BlitVisSpan>().swap(m_spanBuffer);
    m_idsThisFrame.clear();
    m_bounds.clear();
    m_spanCount = 0;
    m_changedLastUpdate = false;
}

}  // namespace vsl::ui
