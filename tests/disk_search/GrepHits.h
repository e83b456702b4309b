#pragma once
// Where grep finds a fixed string in a file, as byte offsets: the independent check of disk searches.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vsl::test {

// grep -boaF in the C locale (only ASCII letters fold when ignoreCase is set).
std::vector<uint64_t> GrepOffsets(const std::filesystem::path& file, const std::string& text, bool ignoreCase = false);

}  // namespace vsl::test
