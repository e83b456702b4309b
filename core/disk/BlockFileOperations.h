#pragma once
// Whole-block operations between a mounted image and host files, as the block maps offer them:
// save a set of blocks to a file, and write a host file over consecutive blocks. Found-hit bytes
// for the find window come from here too.
//
// Each operation completes or changes nothing: a host file is written through a temporary file and
// a rename; an insert checks room and write protection first and puts back the blocks already
// written when a later write fails. Outcomes are logged; failures also fill a sentence for the user.
//
// UI thread (the handler's thread) only.

#include "core/disk/SearchResult.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vsl::core {

class AdfHandler;

class BlockFileOperations {
public:
    BlockFileOperations() = delete;

    // The blocks in ascending order, one after the other, into the file at path.
    static bool SaveBlocks(const AdfHandler& handler, const std::set<uint32_t>& blocks, const std::string& path,
                           std::string& error);
    // The file at path over blocks startBlock, startBlock + 1, ..., the last one padded with zeros.
    // writtenBlocks: how many blocks the file took (0 on failure).
    static bool InsertBinary(AdfHandler& handler, uint32_t startBlock, const std::string& path, uint32_t& writtenBlocks,
                             std::string& error);
    static bool ClearBlock(AdfHandler& handler, uint32_t block, std::string& error);

    // A hit's bytes: a whole file for a file hit, else length bytes from its offset, running on
    // into the following blocks. False (with a sentence) when fewer bytes could be read.
    static bool CollectHitBytes(const AdfHandler& handler, const SearchResult& hit, std::vector<uint8_t>& bytes,
                                std::string& error);
    static bool SaveHit(const AdfHandler& handler, const SearchResult& hit, const std::string& path,
                        std::string& error);
};

}  // namespace vsl::core
