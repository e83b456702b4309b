#pragma once
// The program's own defaults for core options ("puae_..." keys): they win over the defaults the
// core declares, and lose to anything the user or a session set.

#include <string_view>

namespace vsl::core {

// The option table's default for the key, "auto" for the Kickstart; empty when the program has none.
std::string_view ProgramOptionDefault(std::string_view key);

}  // namespace vsl::core
