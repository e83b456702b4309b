#pragma once
// Relates a new listing of a host folder to the listing installed before it, so that the file list
// can be changed in place instead of built anew: an entry that stays keeps its number, a new entry
// gets a number never used before in this document, and what was added, removed or changed is
// recorded. Data types found for a file are carried over while its size and time stay the same;
// the others are read through the caller's reader.
//
// Runs on the scanning worker (and on the UI thread when a listing must be related again); it
// touches nothing but its arguments.

#include "core/disk/HostDirectoryScan.h"

#include <functional>
#include <string>

namespace vsl::core {

class HostListingDiff {
public:
    // Reads what the entry's first bytes are; false when they could not be read.
    using DataTypeReader = std::function<bool(const HostDirectoryEntry& entry, std::string& name, std::string& group)>;

    // Numbers `next` against `previous` (null: nothing was listed before). New entries are numbered
    // depth first, a folder before its contents, each folder's contents in listing order, so a first
    // listing numbers its entries 1, 2, 3, ... in tree order. An entry that turned from a file into a
    // folder (or back) counts as removed and added. Types a worker already read stay.
    static void Relate(const HostDirectoryScan* previous, HostDirectoryScan& next, const DataTypeReader& read);
};

}  // namespace vsl::core
