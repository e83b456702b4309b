// The request checks both servers share: which Host headers name this machine, origins, tokens.

#include "servers/http/HttpGuard.h"

#include <gtest/gtest.h>

using namespace vsl::core;

// A host passes when all of it is one of the loopback names, in either case, with an optional port
// of digits. "LocalHost:80" passes; "localhost:80x" fails on its port and "127.0.0.1.nip.io"
// because the name goes on.
TEST(HttpGuard, OnlyLoopbackNamesPassAsHost)
{
    const struct {
        const char* host;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:7475", true},
        {"localhost", true},
        {"LocalHost:80", true},
        {"[::1]", true},
        {"[::1]:7474", true},
        {"", false},
        {"evil.example", false},
        {"evil.example:7475", false},
        {"localhost.evil.example", false},
        {"127.0.0.1.nip.io", false},
        {"127.0.0.2", false},
        {"localhost:", false},
        {"localhost:80x", false},
        {"[::1]x", false},
        {"[::2]:80", false},
        {"0.0.0.0", false},
    };
    // EXPECT lets the remaining rows run after a failure, and the streamed host tells which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
}

TEST(HttpGuard, TokensMatchOnlyWhole)
{
    EXPECT_TRUE(TokenMatches("0123456789abcdef", "0123456789abcdef"));
    EXPECT_FALSE(TokenMatches("0123456789abcdeF", "0123456789abcdef"));
    // One character short, then one too many: a comparison that stopped at the shorter length
    // would accept both.
    EXPECT_FALSE(TokenMatches("0123456789abcde", "0123456789abcdef"));
    EXPECT_FALSE(TokenMatches("0123456789abcdef0", "0123456789abcdef"));
    EXPECT_FALSE(TokenMatches("", "0123456789abcdef"));
    // With no token configured nothing is authorised, the empty text included.
    EXPECT_FALSE(TokenMatches("", ""));
    EXPECT_FALSE(TokenMatches("x", ""));
}

TEST(HttpGuard, OriginsAndBodySizes)
{
    const std::vector<std::string> allowed{"https://demozoo.org"};
    EXPECT_TRUE(IsAllowedOrigin("https://demozoo.org", allowed));
    // Origins are compared as exact text, so a trailing slash or a capital letter is enough to be
    // refused.
    EXPECT_FALSE(IsAllowedOrigin("https://demozoo.org/", allowed));
    EXPECT_FALSE(IsAllowedOrigin("https://Demozoo.org", allowed));
    EXPECT_FALSE(IsAllowedOrigin("", allowed));
    EXPECT_FALSE(BodyTooLarge(""));
    // The limit itself is still accepted; one byte more is not.
    EXPECT_FALSE(BodyTooLarge(std::to_string(kMaxRequestBodyBytes)));
    EXPECT_TRUE(BodyTooLarge(std::to_string(kMaxRequestBodyBytes + 1)));
    // Too many digits for a 64-bit integer: the value must not wrap round to a small size.
    EXPECT_TRUE(BodyTooLarge("99999999999999999999999999"));
    EXPECT_TRUE(BodyTooLarge("12x"));
}
