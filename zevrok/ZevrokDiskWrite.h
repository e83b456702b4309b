#pragma once
// Replaces a demo's disk image with the one its kit rebuilt. The image before the first rebuild is
// kept beside it as the same name with ".bak" (a later write keeps that first backup rather than
// replacing it by an image that was itself rebuilt); the new image goes in by the program's safe
// write, so a failure leaves the old one. Never writes through a link or over anything but a file.
//
// Threading: a plain function; the interface thread calls it when a write job finishes.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class ZevrokPack;

bool ZevrokReplaceDisk(const std::string& path, const std::vector<uint8_t>& image, std::string& error);

// Why a rebuilt image may not replace the one at path, as a sentence; empty when it may. With a disk
// map in the document it must be a disk of the map's size that the map reads; without one, a floppy
// of the size of the image it replaces whose root block our file system reads.
std::string ZevrokRebuiltDiskFault(const ZevrokPack* pack, const std::string& path, const std::vector<uint8_t>& image);

}  // namespace vsl::core
