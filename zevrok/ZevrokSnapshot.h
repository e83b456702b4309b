#pragma once
// A value copy of what the tracker's status answer reads: the running demo's block as the last frame
// decoded it, the production document beside the active disk (held, so that it outlives the call),
// its load error and path, the document being read on a worker, and the session's activity record as
// JSON.
//
// Threading: taken on the interface thread; a plain value afterwards.

#include "zevrok/ZevrokBlock.h"
#include "zevrok/ZevrokPack.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace vsl::core {

struct ZevrokSnapshot {
    ZevrokBlockState block;
    std::shared_ptr<const ZevrokPack> pack;
    std::string packError;
    std::string diskPath;
    std::string reading;  // the document a worker reads now; empty when none
    nlohmann::json activity;
};

}  // namespace vsl::core
