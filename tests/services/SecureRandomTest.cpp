#include "app/services/SecureRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

using vsl::core::SecureRandomBytes;
using vsl::core::SecureRandomHex;

TEST(SecureRandom, HexTokens)
{
    EXPECT_EQ(SecureRandomHex(0), "");
    const std::string a = SecureRandomHex(16);
    const std::string b = SecureRandomHex(16);
    ASSERT_EQ(a.size(), 32u);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    })) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(SecureRandomHex(1ull << 33), "") << "beyond one request";
}

TEST(SecureRandom, BytesCountsAndLimits)
{
    std::array<unsigned char, 4> untouched = {1, 2, 3, 4};
    EXPECT_TRUE(SecureRandomBytes(untouched.data(), 0));
    EXPECT_EQ(untouched, (std::array<unsigned char, 4>{1, 2, 3, 4}));
    EXPECT_FALSE(SecureRandomBytes(untouched.data(), 0x100000000ull));
    EXPECT_EQ(untouched, (std::array<unsigned char, 4>{1, 2, 3, 4}));

    // Larger than the kernel hands out in one call: the tail must be filled too.
    std::vector<unsigned char> big(40u << 20, 0);
    ASSERT_TRUE(SecureRandomBytes(big.data(), big.size()));
    const auto tail = big.end() - 4096;
    EXPECT_GT(std::count_if(tail, big.end(), [](unsigned char c) { return c != 0; }), 4000);
}
