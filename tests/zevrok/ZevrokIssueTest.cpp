// Issues: what blocks what, their JSON form, the kit report's issue list, and a kit result's success.

#include "zevrok/ZevrokIssue.h"
#include "zevrok/ZevrokKitResult.h"

#include <gtest/gtest.h>

namespace {

using namespace vsl::core;
using nlohmann::json;

TEST(ZevrokIssueTest, BlocksAndJson)
{
    const ZevrokIssue own = ZevrokMakeIssue("block", "push.refused", "The arena could not be written",
                                            "The block's memory is not writable RAM.", {"push"});
    EXPECT_TRUE(own.Blocks("push"));
    EXPECT_FALSE(own.Blocks("Push"));
    EXPECT_FALSE(own.Blocks("write"));
    EXPECT_EQ(own.ToJson(),
              json::parse(R"({"level":"block","code":"push.refused","title":"The arena could not be written",
        "text":"The block's memory is not writable RAM.","blocks":["push"],"source":"vislanto"})"));
    ZevrokIssue capital = own;
    capital.level = "Block";
    EXPECT_FALSE(capital.Blocks("push"));
    EXPECT_FALSE(capital.ToJson().contains("blocks"));
    const ZevrokIssue none =
        ZevrokMakeIssue("block", "kit.cancelled", "The kit's work was stopped", "Vislanto is closing.", {});
    EXPECT_EQ(none.ToJson()["blocks"], json::array());

    const json report = json::parse(R"({"issues": [
        {"level": "warn", "code": "zevrok.a", "blocks": ["push"], "at": null, "subject": {"track": "zoom"}},
        "text", 7,
        {"level": 5},
        {"level": "block", "blocks": ["write", 3, "inject"], "at": {"song": 0}}]})");
    const std::vector<ZevrokIssue> issues = ZevrokParseIssues(report);
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_FALSE(issues[0].Blocks("push"));
    EXPECT_EQ(issues[0].ToJson(), json::parse(R"({"level":"warn","code":"zevrok.a","title":"","text":"",
        "subject":{"track":"zoom"}})"));
    EXPECT_FALSE(issues[0].own);
    EXPECT_EQ(issues[1].level, "");
    EXPECT_EQ(issues[1].title, "");
    EXPECT_EQ(issues[2].blocks, (std::vector<std::string>{"write", "inject"}));
    EXPECT_EQ(issues[2].ToJson()["at"], json::parse(R"({"song":0})"));
    EXPECT_TRUE(ZevrokParseIssues(json::parse(R"({"issues": {"level": "block"}})")).empty());
    EXPECT_TRUE(ZevrokParseIssues(json::array()).empty());
}

TEST(ZevrokIssueTest, KitResultSuccess)
{
    auto result = [](bool ran, bool timedOut, int exit, std::vector<ZevrokIssue> issues) {
        ZevrokKitResult r;
        r.ran = ran;
        r.timedOut = timedOut;
        r.exitCode = exit;
        r.issues = std::move(issues);
        return r;
    };
    const ZevrokIssue warn = ZevrokMakeIssue("warn", "a", "", "", {});
    const ZevrokIssue block = ZevrokMakeIssue("block", "zevrok.b", "", "", {});
    const ZevrokIssue blocks = ZevrokMakeIssue("blocks", "c", "", "", {"push"});
    EXPECT_TRUE(result(true, false, 0, {warn, blocks}).Ok());
    EXPECT_FALSE(result(true, false, 0, {warn, block}).Ok());
    EXPECT_FALSE(result(false, false, 0, {}).Ok());
    EXPECT_FALSE(result(true, true, 0, {}).Ok());
    EXPECT_FALSE(result(true, false, 1, {}).Ok());
    EXPECT_EQ(ZevrokKitResult().exitCode, -1);
}

}  // namespace
