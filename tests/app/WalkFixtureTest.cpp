// The walks' own helpers that need no window: the cells of a line the program writes for checking,
// and the HTTP API port a walk's program is given.

#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace walk_fixture_test {
namespace {

using vsl::test::WalkFixture;

// A line as read from the file, with its end or without: the last cell never holds the line's end.
TEST(WalkFixtureTest, TheCellsOfALineLeaveItsEndOut)
{
    struct Case {
        std::string line;
        std::vector<std::string> cells;
    };
    const Case cases[] = {
        {"pointer\t10\t20\t1\t3\n", {"pointer", "10", "20", "1", "3"}},
        {"pointer\t10\t20\t1\t3\r\n", {"pointer", "10", "20", "1", "3"}},
        {"pointer\tnone\t0\t0\tnone", {"pointer", "none", "0", "0", "none"}},
        {"keys\t12\t\n", {"keys", "12", ""}},
        {"alone\n", {"alone"}},
        {"\n", {""}},
        {"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(WalkFixture::Cells(c.line), c.cells) << c.line;
}

// Arguments that name no HTTP API port get one nobody listens on, a different one each time the
// port is taken; arguments that name one keep it.
TEST(WalkFixtureTest, AProgramStartedWithoutAnHttpPortGetsAFreeOneOfItsOwn)
{
    int port = -1;
    const std::vector<std::string> given = WalkFixture::WithOwnHttpPort({"vislanto", "--mute"}, &port);
    ASSERT_EQ(given.size(), 4u);
    EXPECT_EQ(given[2], "--http-port");
    EXPECT_EQ(given[3], std::to_string(port));
    EXPECT_GT(port, 0);
    EXPECT_NE(port, 7474);

    const std::vector<std::string> own = {"vislanto", "--http-port", "7000", "--mute"};
    EXPECT_EQ(WalkFixture::WithOwnHttpPort(own, &port), own);
    EXPECT_EQ(port, 0);
}

}  // namespace
}  // namespace walk_fixture_test
