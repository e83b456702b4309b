/*
 * Matches the owner tags of memory map entries with the tracker block's tag table. An owner that
 * finds no tag there keeps the default grey, an empty program name and listed false.
 */
#include "zevrok/ZevrokMemoryOwner.h"

namespace vsl::core {

namespace {

ZevrokMemoryOwner FromTag(const ZevrokBlockTag& tag)
{
    ZevrokMemoryOwner owner;
    owner.id = tag.tag.substr(0, 1);
    owner.program = tag.name;
    owner.listed = true;
    // A tag shorter than four bytes gives 0 for each missing colour.
    const auto byte = [&tag](size_t i) { return i < tag.tag.size() ? uint8_t(tag.tag[i]) : uint8_t(0); };
    owner.red = byte(1), owner.green = byte(2), owner.blue = byte(3);
    return owner;
}

}  // namespace

ZevrokMemoryOwner ZevrokMemoryOwner::Of(const ZevrokMemoryState& state, uint16_t owner)
{
    // Owner 65 becomes "A"; 32, the space, stays "32" and is not looked up.
    const bool letter = owner > 0x20 && owner < 0x7F;
    const std::string id = letter ? std::string(1, char(owner)) : std::to_string(owner);
    if (letter)
        for (const ZevrokBlockTag& tag : state.tags)
            if (!tag.tag.empty() && tag.tag[0] == char(owner)) return FromTag(tag);
    ZevrokMemoryOwner unknown;
    unknown.id = id;
    return unknown;
}

std::vector<ZevrokMemoryOwner> ZevrokMemoryOwner::Listed(const ZevrokMemoryState& state)
{
    std::vector<ZevrokMemoryOwner> owners;
    for (const ZevrokBlockTag& tag : state.tags)
        if (!tag.tag.empty()) owners.push_back(FromTag(tag));
    return owners;
}

}  // namespace vsl::core
