#include "zevrok/ZevrokIssue.h"

#include <algorithm>

namespace vsl::core {

bool ZevrokIssue::Blocks(const std::string& action) const
{
    return level == "block" && std::find(blocks.begin(), blocks.end(), action) != blocks.end();
}

nlohmann::json ZevrokIssue::ToJson() const
{
    nlohmann::json out = nlohmann::json::object();
    out["level"] = level;
    out["code"] = code;
    out["title"] = title;
    out["text"] = text;
    if (!at.is_null()) out["at"] = at;
    if (!subject.is_null()) out["subject"] = subject;
    if (level == "block") out["blocks"] = blocks;
    if (own) out["source"] = "vislanto";
    return out;
}

namespace {

std::string Text(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::vector<ZevrokIssue> ZevrokParseIssues(const nlohmann::json& report)
{
    std::vector<ZevrokIssue> issues;
    if (!report.is_object()) return issues;
    const auto list = report.find("issues");
    if (list == report.end() || !list->is_array()) return issues;
    for (const nlohmann::json& entry : *list) {
        if (!entry.is_object()) continue;
        ZevrokIssue issue;
        issue.level = Text(entry, "level");
        issue.code = Text(entry, "code");
        issue.title = Text(entry, "title");
        issue.text = Text(entry, "text");
        if (const auto at = entry.find("at"); at != entry.end()) issue.at = *at;
        if (const auto subject = entry.find("subject"); subject != entry.end()) issue.subject = *subject;
        if (const auto blocks = entry.find("blocks"); blocks != entry.end() && blocks->is_array()) {
            for (const nlohmann::json& action : *blocks)
                if (action.is_string()) issue.blocks.push_back(action.get<std::string>());
        }
        issues.push_back(std::move(issue));
    }
    return issues;
}

ZevrokIssue ZevrokMakeIssue(const std::string& level, const std::string& code, const std::string& title,
                            const std::string& text, std::vector<std::string> blocks)
{
    ZevrokIssue issue;
    issue.level = level;
    issue.code = code;
    issue.title = title;
    issue.text = text;
    issue.blocks = std::move(blocks);
    issue.own = true;
    return issue;
}

}  // namespace vsl::core
