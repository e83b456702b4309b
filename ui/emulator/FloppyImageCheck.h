#pragma once
// Whether a drive can take an image: a plain floppy image (.adf) is its sectors and nothing else, so
// its length tells whether it is whole. The machine would leave the drive empty without a word for
// anything else; the window says why instead.

#include <cstddef>
#include <string>

namespace vsl::ui {

// extension: the image's format ("adf", "ipf" ...); other formats carry their own geometry and are
// left to the machine. False with a sentence in error for an image the drive cannot take.
bool CheckFloppyImage(size_t length, const std::string& extension, std::string& error);

}  // namespace vsl::ui
