#pragma once
// Which played rows of one song the demo was seen playing, and per group of tracks on which of them the
// group was enabled. A record belongs to one song digest and one row count and starts over when either
// changes; its JSON form lists runs of rows as [first, last] spans.
//
// Threading: the interface thread owns it.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vsl::core {

class ZevrokActivity {
public:
    enum State { NotSeen = 0, Enabled = 1, NotEnabled = 2 };
    using Span = std::pair<int, int>;

    void SetSong(uint32_t digest, int count);
    void Clear();
    void Mark(int row, uint32_t groups, const std::vector<std::string>& names);
    State At(const std::string& group, int row) const;
    bool Seen(int row) const;
    int ActiveRows(const std::string& group) const;
    std::vector<Span> ActiveSpans(const std::string& group) const;
    std::vector<Span> SeenSpans() const;
    std::vector<std::string> GroupNames() const;
    nlohmann::json ToJson() const;
    // Replaces the record by the entry when it belongs to digest and count; false leaves it as it was.
    bool FromJson(const nlohmann::json& entry, uint32_t digest, int count);

    static std::vector<Span> SpansOf(const std::vector<uint8_t>& flags);

    uint32_t song = 0;
    int rows = 0;
    std::vector<uint8_t> seen;
    int seenCount = 0;
    std::map<std::string, std::vector<uint8_t>> groupRows;
    std::map<std::string, int> groupCounts;
    uint64_t revision = 0;
};

}  // namespace vsl::core
