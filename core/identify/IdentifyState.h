#pragma once
// Where a disk identifier's job stands. 1 to 4: a job runs; 0, 5 and 6: none does.

#include <cstdint>

namespace vsl::core {

enum class IdentifyState : int32_t {
    Idle = 0,
    Hashing = 1,
    SearchingHash = 2,
    SearchingName = 3,
    SearchingPouet = 4,
    Complete = 5,
    Failed = 6,
};

}  // namespace vsl::core
