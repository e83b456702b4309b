#pragma once
// What one run of the FFmpeg program says about itself: whether it runs, its version and the
// encoders it lists, and why a codec that needs it cannot be chosen.
//
// Probe runs the tool twice (encoders, version), each run cancelled with its process tree when it
// outlives the time limit, so a wrong or hanging program blocks nothing for long. Run it on a
// worker thread; the result is a plain value.

#include "core/capture/VideoCaptureCodec.h"

#include <set>
#include <string>

namespace vsl::core {

struct FfmpegTools {
    bool found = false;
    std::string path;  // the program run: the given path, or "ffmpeg" from the search path
    std::string version;
    std::string error;  // why the tool cannot be used; empty when found
    std::set<std::string> encoders;

    static FfmpegTools Probe(const std::string& path, int timeoutMs);
    // Empty when the codec can be used.
    std::string UnavailableReason(VideoCaptureCodec codec) const;
};

}  // namespace vsl::core
