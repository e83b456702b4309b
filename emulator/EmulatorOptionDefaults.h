#pragma once
// The program's own defaults for core options ("puae_..." keys): they win over the defaults the
// core declares, and lose to anything the user or a session set.

#include <string_view>

namespace vsl::core {

// The program's default for the key; empty when it has none.
std::string_view EmulatorOptionDefault(std::string_view key);

}  // namespace vsl::core
