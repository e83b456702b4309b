#include "core/launch/DiscImage.h"

#include "core/launch/CcdDiscImage.h"
#include "core/launch/CueDiscImage.h"
#include "core/launch/IsoDiscImage.h"
#include "core/launch/MdsDiscImage.h"
#include "core/launch/NrgDiscImage.h"
#include "core/launch/PathText.h"

#include <fmt/format.h>

namespace vsl::core {

std::unique_ptr<DiscImage> DiscImage::Open(const std::filesystem::path& image, std::string& error)
{
    const std::string extension = pathtext::LowerExtension(image);
    if (extension == ".iso") return IsoDiscImage::Open(image, error);
    if (extension == ".cue") return CueDiscImage::Open(image, error);
    if (extension == ".ccd") return CcdDiscImage::Open(image, error);
    if (extension == ".mds") return MdsDiscImage::Open(image, error);
    if (extension == ".nrg") return NrgDiscImage::Open(image, error);
    error = fmt::format("{} is not a disc image the built-in core reads (.iso, .cue, .ccd, .mds, .nrg, .chd)",
                        pathtext::Utf8(image.filename()));
    return nullptr;
}

}  // namespace vsl::core
