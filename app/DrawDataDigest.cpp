#include "app/DrawDataDigest.h"

#include <imgui.h>

#include <cstddef>
#include <cstring>

namespace vsl::core {

namespace {

// FNV-1a-like mixing over bytes, eight at a time where it can; long runs (a list's vertices) go
// through four independent lanes, so the multiplications do not wait on each other.
class Hasher {
public:
    void Add(const void* bytes, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(bytes);
        if (size >= 64) {
            uint64_t lanes[4] = {m_hash, m_hash ^ 0x9e3779b97f4a7c15ull, m_hash ^ 0xc2b2ae3d27d4eb4full,
                                 m_hash ^ 0x165667b19e3779f9ull};
            while (size >= 32) {
                for (uint64_t& lane : lanes) {
                    uint64_t word = 0;
                    std::memcpy(&word, p, 8);
                    lane = Mixed(lane, word);
                    p += 8;
                }
                size -= 32;
            }
            for (const uint64_t lane : lanes) Mix(lane);
        }
        while (size >= 8) {
            uint64_t word = 0;
            std::memcpy(&word, p, 8);
            Mix(word);
            p += 8;
            size -= 8;
        }
        uint64_t tail = size;
        for (size_t i = 0; i < size; ++i) tail = (tail << 8) | p[i];
        Mix(tail);
    }
    template <class T>
    void Add(const T& value)
    {
        Add(&value, sizeof value);
    }
    uint64_t Value() const { return m_hash; }

private:
    static uint64_t Mixed(uint64_t hash, uint64_t word)
    {
        hash ^= word;
        hash *= 0x100000001b3ull;
        return hash ^ (hash >> 29);
    }
    void Mix(uint64_t word) { m_hash = Mixed(m_hash, word); }
    uint64_t m_hash = 0xcbf29ce484222325ull;
};

// Adds one list's vertices, indices and commands; false when a command draws through a callback.
bool AddList(Hasher& hash, const ImDrawList* list)
{
    hash.Add(list->VtxBuffer.Data, static_cast<size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    hash.Add(list->IdxBuffer.Data, static_cast<size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        hash.Add(cmd.ClipRect);
        hash.Add(cmd.TextureId);
        hash.Add(cmd.VtxOffset);
        hash.Add(cmd.IdxOffset);
        hash.Add(cmd.ElemCount);
        // A callback draws something of its own, which no digest can follow.
        if (cmd.UserCallback != nullptr) return false;
    }
    return true;
}

}  // namespace

uint64_t DrawDataDigest::Of(const ImDrawData* data)
{
    if (data == nullptr || !data->Valid) return 0;
    Hasher hash;
    hash.Add(data->DisplayPos);
    hash.Add(data->DisplaySize);
    hash.Add(data->FramebufferScale);
    hash.Add(data->CmdListsCount);
    for (int i = 0; i < data->CmdListsCount; ++i) {
        if (!AddList(hash, data->CmdLists[i])) return 0;
    }
    return hash.Value();
}

uint64_t DrawDataDigest::OfList(const ImDrawList* list)
{
    if (list == nullptr) return 0;
    Hasher hash;
    if (!AddList(hash, list)) return 0;
    return hash.Value();
}

}  // namespace vsl::core
