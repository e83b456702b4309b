#include "app/DrawDataDigest.h"

#include <imgui.h>

#include <cstddef>
#include <cstring>

namespace vsl::core {

namespace {

// FNV-1a over bytes, eight at a time where it can.
class Hasher {
public:
    void Add(const void* bytes, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(bytes);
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
    void Mix(uint64_t word)
    {
        m_hash ^= word;
        m_hash *= 0x100000001b3ull;
        m_hash ^= m_hash >> 29;
    }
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
