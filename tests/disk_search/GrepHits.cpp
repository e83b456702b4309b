#include "tests/disk_search/GrepHits.h"

#include "tests/disk/TestImages.h"

#include <sstream>

namespace vsl::test {

std::vector<uint64_t> GrepOffsets(const std::filesystem::path& file, const std::string& text, bool ignoreCase)
{
    const std::string out =
        RunProgram({"env", "LC_ALL=C", "grep", ignoreCase ? "-boaiF" : "-boaF", "--", text, file.string()});
    std::vector<uint64_t> offsets;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) offsets.push_back(std::stoull(line.substr(0, line.find(':'))));
    return offsets;
}

}  // namespace vsl::test
