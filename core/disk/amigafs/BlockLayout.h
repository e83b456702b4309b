#pragma once
// Block types and byte offsets of the AmigaDOS structures (512-byte blocks, 72-entry hash tables).

#include <cstdint>

namespace vsl::core::amigafs {

inline constexpr uint32_t kBlockSize = 512;
inline constexpr uint32_t kHashTableSize = 72;  // kBlockSize / 4 - 56

// Primary types (offset 0).
inline constexpr int32_t kTypeHeader = 2;
inline constexpr int32_t kTypeData = 8;
inline constexpr int32_t kTypeList = 16;
inline constexpr int32_t kTypeDirCache = 33;

// Secondary types (offset 508).
inline constexpr int32_t kSecRoot = 1;
inline constexpr int32_t kSecUserDir = 2;
inline constexpr int32_t kSecSoftLink = 3;
inline constexpr int32_t kSecLinkDir = 4;
inline constexpr int32_t kSecFile = -3;
inline constexpr int32_t kSecLinkFile = -4;

// Offsets shared by header, root, extension and OFS data blocks.
inline constexpr uint32_t kOffType = 0;
inline constexpr uint32_t kOffHeaderKey = 4;
inline constexpr uint32_t kOffHighSeq = 8;
inline constexpr uint32_t kOffDataSize = 12;   // OFS data blocks: bytes held
inline constexpr uint32_t kOffFirstData = 16;  // file headers; OFS data blocks: next data block
inline constexpr uint32_t kOffChecksum = 20;
inline constexpr uint32_t kOffTable = 24;                                        // hash table or data-block table
inline constexpr uint32_t kOffTableLast = kOffTable + (kHashTableSize - 1) * 4;  // 308

// Root block.
inline constexpr uint32_t kOffBitmapFlag = 312;
inline constexpr uint32_t kOffBitmapPages = 316;
inline constexpr uint32_t kBitmapPageCount = 25;
inline constexpr uint32_t kOffBitmapExt = 416;
inline constexpr uint32_t kOffRootAlteredDays = 472;  // last disk alteration
inline constexpr uint32_t kOffRootCreatedDays = 484;

// Header blocks (files, directories, links; most also in the root).
inline constexpr uint32_t kOffProtection = 320;
inline constexpr uint32_t kOffByteSize = 324;
inline constexpr uint32_t kOffCommentLen = 328;
inline constexpr uint32_t kOffComment = 329;
inline constexpr uint32_t kMaxCommentLen = 79;
inline constexpr uint32_t kOffDays = 420;
inline constexpr uint32_t kOffMinutes = 424;
inline constexpr uint32_t kOffTicks = 428;
inline constexpr uint32_t kOffNameLen = 432;
inline constexpr uint32_t kOffName = 433;
inline constexpr uint32_t kMaxNameLen = 30;
inline constexpr uint32_t kOffRealEntry = 468;
inline constexpr uint32_t kOffNextLink = 472;
inline constexpr uint32_t kOffHashChain = 496;
inline constexpr uint32_t kOffParent = 500;
inline constexpr uint32_t kOffExtension = 504;
inline constexpr uint32_t kOffSecType = 508;

// Old-file-system data blocks carry a 24-byte header before their payload.
inline constexpr uint32_t kOfsDataHeader = 24;
inline constexpr uint32_t kOfsDataBytes = kBlockSize - kOfsDataHeader;

// Bitmap blocks: a checksum long, then 127 longs of one bit per block (set = free).
inline constexpr uint32_t kBitmapLongsPerPage = kBlockSize / 4 - 1;
inline constexpr uint32_t kBitsPerBitmapPage = kBitmapLongsPerPage * 32;

// Boot-block flags after the letters "DOS".
inline constexpr uint8_t kDosFlagFfs = 1;
inline constexpr uint8_t kDosFlagIntl = 2;
inline constexpr uint8_t kDosFlagDirCache = 4;

}  // namespace vsl::core::amigafs
