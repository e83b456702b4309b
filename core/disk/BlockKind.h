#pragma once

#include <cstdint>

namespace vsl::core {

// What the block-type map says of one block, a byte each; BlockAnalyzer::BlockKindLabel names it.
enum class BlockKind : uint8_t {
    Free,
    Unread,
    Boot,
    Bitmap,
    Root,
    UserDir,
    SoftLink,
    LinkDir,
    LinkFile,
    File,
    Header,
    Data,
    List,
    DirCache,
    Unknown,
};

}  // namespace vsl::core
