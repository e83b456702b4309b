#include "core/disk/amigafs/Entry.h"

#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"

#include <algorithm>

namespace vsl::core::amigafs {

std::string Entry::NameField(const uint8_t* data)
{
    return std::string(NameView(data));
}

std::string_view Entry::NameView(const uint8_t* data)
{
    const uint32_t len = std::min<uint32_t>(data[kOffNameLen], kMaxNameLen);
    return {reinterpret_cast<const char*>(data + kOffName), len};
}

std::string Entry::CommentField(const uint8_t* data)
{
    const uint32_t len = std::min<uint32_t>(data[kOffCommentLen], kMaxCommentLen);
    return std::string(reinterpret_cast<const char*>(data + kOffComment), len);
}

bool Entry::Decode(const uint8_t* data, uint32_t block, Entry& out)
{
    out.block = block;
    out.primaryType = GetBE32Signed(data + kOffType);
    out.secondaryType = GetBE32Signed(data + kOffSecType);
    out.headerKey = GetBE32(data + kOffHeaderKey);
    out.highSeq = GetBE32(data + kOffHighSeq);
    out.firstData = GetBE32(data + kOffFirstData);
    out.name = NameField(data);
    out.comment = CommentField(data);
    out.protection = GetBE32(data + kOffProtection);
    out.byteSize = GetBE32(data + kOffByteSize);
    out.date = {GetBE32(data + kOffDays), GetBE32(data + kOffMinutes), GetBE32(data + kOffTicks)};
    out.realEntry = GetBE32(data + kOffRealEntry);
    out.nextLink = GetBE32(data + kOffNextLink);
    out.hashChain = GetBE32(data + kOffHashChain);
    out.parent = GetBE32(data + kOffParent);
    out.extension = GetBE32(data + kOffExtension);
    return out.primaryType == kTypeHeader;
}

}  // namespace vsl::core::amigafs
