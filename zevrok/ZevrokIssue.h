#pragma once
// What the kit or the program tells the user about a production, a kit, the tools or the running
// demo. An issue of level "block" stops the actions it names ("push", "write", "inject"); any other
// level only informs. Issues read from a kit's report keep `own` false; the program's own are made
// by ZevrokMakeIssue.
//
// Threading: plain values; the functions keep no state.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vsl::core {

struct ZevrokIssue {
    std::string level;
    std::string code;
    std::string title;
    std::string text;
    nlohmann::json at;       // where in the song, null when nowhere
    nlohmann::json subject;  // what it is about, null when nothing
    std::vector<std::string> blocks;
    bool own = false;

    bool Blocks(const std::string& action) const;
    nlohmann::json ToJson() const;
};

// The issues of a kit report's "issues" array; entries that are not objects are skipped.
std::vector<ZevrokIssue> ZevrokParseIssues(const nlohmann::json& report);
ZevrokIssue ZevrokMakeIssue(const std::string& level, const std::string& code, const std::string& title,
                            const std::string& text, std::vector<std::string> blocks);

}  // namespace vsl::core
