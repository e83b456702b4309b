#pragma once
// What a command run through the shell printed: the application tests check documents with Debian's
// unadf, cmp and friends this way.

#include <string>

namespace vsl::test {

// Standard output of the command, or empty when it could not be started.
std::string Shell(const std::string& command);

}  // namespace vsl::test
