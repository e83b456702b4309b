#include "app/services/JsonRead.h"
#include "app/services/FontPrefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using nlohmann::json;
using vsl::core::jsonread::ReadIf;

namespace {

const json kObject = json::parse(R"({
    "text": "hello", "empty": "", "null": null, "flag": true, "one": 1, "three": 3,
    "minus": -5, "half": 2.5, "two": 2.0, "big": 3000000000, "intMax": 2147483647,
    "intMin": -2147483648, "belowMin": -2147483649, "digits": "12", "list": [1], "obj": {}
})");

// Reads key as T starting from a sentinel and returns (assigned, value).
template <typename T>
std::pair<bool, T> Read(const json& object, const char* key, T sentinel)
{
    T out = sentinel;
    const bool assigned = ReadIf(object, key, out);
    if (!assigned) {
        EXPECT_EQ(out, sentinel) << key << ": a refused read must not touch the value";
    }
    return {assigned, out};
}

}  // namespace

TEST(JsonRead, IntAcceptsOnlyIntegersInRange)
{
    struct Case {
        const char* key;
        bool assigned;
        int value;
    };
    const Case cases[] = {
        {"three", true, 3},           {"minus", true, -5},
        {"intMax", true, 2147483647}, {"intMin", true, std::numeric_limits<int>::min()},
        {"big", false, 77},           {"belowMin", false, 77},
        {"half", false, 77},          {"two", false, 77},
        {"digits", false, 77},        {"flag", false, 77},
        {"null", false, 77},          {"missing", false, 77},
        {"list", false, 77},
    };
    for (const Case& c : cases) {
        const auto [assigned, value] = Read<int>(kObject, c.key, 77);
        EXPECT_EQ(assigned, c.assigned) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
}

TEST(JsonRead, FloatAcceptsEveryNumberKind)
{
    EXPECT_EQ(Read<float>(kObject, "three", 9.f), std::make_pair(true, 3.0f));
    EXPECT_EQ(Read<float>(kObject, "minus", 9.f), std::make_pair(true, -5.0f));
    EXPECT_EQ(Read<float>(kObject, "half", 9.f), std::make_pair(true, 2.5f));
    EXPECT_EQ(Read<float>(kObject, "big", 9.f), std::make_pair(true, 3e9f));
    for (const char* key : {"digits", "flag", "null", "obj", "missing"})
        EXPECT_FALSE(Read<float>(kObject, key, 9.f).first) << key;
}

TEST(JsonRead, BoolAndStringNeedTheirOwnType)
{
    EXPECT_EQ(Read<bool>(kObject, "flag", false), std::make_pair(true, true));
    EXPECT_FALSE(Read<bool>(kObject, "one", false).first);
    EXPECT_FALSE(Read<bool>(kObject, "text", false).first);
    EXPECT_EQ(Read<std::string>(kObject, "text", "x"), std::make_pair(true, std::string("hello")));
    EXPECT_EQ(Read<std::string>(kObject, "empty", "x"), std::make_pair(true, std::string()));
    EXPECT_FALSE(Read<std::string>(kObject, "null", "x").first);
    EXPECT_FALSE(Read<std::string>(kObject, "three", "x").first);
    EXPECT_FALSE(Read<std::string>(kObject, "Text", "x").first) << "member names are case-sensitive";
}

TEST(JsonRead, NonObjectsAreNeverRead)
{
    for (const json& notObject : {json::array({1, 2}), json("text"), json(), json(5)}) {
        EXPECT_FALSE(Read<int>(notObject, "0", 7).first);
        EXPECT_FALSE(Read<std::string>(notObject, "text", "x").first);
    }
}

TEST(JsonRead, FloatReaderBindsTheObject)
{
    const json filters = json::parse(R"({"gamma": 1.5, "warmth": "hot"})");
    const vsl::core::jsonread::FloatReader read(filters);
    float gamma = 1.0f;
    float warmth = 0.25f;
    EXPECT_TRUE(read("gamma", gamma));
    EXPECT_FALSE(read("warmth", warmth));
    EXPECT_EQ(gamma, 1.5f);
    EXPECT_EQ(warmth, 0.25f);
}

TEST(FontPrefs, DefaultsAndRanges)
{
    vsl::core::FontPrefs prefs;
    EXPECT_EQ(prefs.uiScale, 1.0f);
    for (const auto& role : prefs.roles) {
        EXPECT_TRUE(role.face.empty());
        EXPECT_EQ(role.scale, 1.0f);
    }
    prefs.uiScale = 5.0f;
    prefs.roles[0].scale = 1.7f;
    prefs.roles[1] = {"", 1.3f};
    prefs.roles[2].scale = 0.1f;
    prefs.roles[3].scale = std::nanf("");
    prefs.Clamp();
    EXPECT_EQ(prefs.uiScale, 2.0f);
    EXPECT_EQ(prefs.roles[0].scale, 1.0f);
    EXPECT_EQ(prefs.roles[1].scale, 1.3f);
    EXPECT_TRUE(prefs.roles[1].face.empty());
    EXPECT_EQ(prefs.roles[2].scale, 0.6f);
    EXPECT_EQ(prefs.roles[3].scale, 1.0f);
    prefs.uiScale = 0.1f;
    prefs.Clamp();
    EXPECT_EQ(prefs.uiScale, 0.75f);
}
