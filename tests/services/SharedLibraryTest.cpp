#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using vsl::platform::SharedLibrary;

namespace {

const std::string kModule = VSL_TEST_MODULE_PATH;

std::filesystem::path TempFile(const char* name, const char* content)
{
    auto dir = std::filesystem::temp_directory_path() / ("vsl-shlib-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / name;
    std::ofstream(path) << content;
    return path;
}

}  // namespace

TEST(SharedLibrary, LoadsModuleAndFindsSymbols)
{
    SharedLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.Open(kModule, error)) << error;
    EXPECT_TRUE(lib.IsOpen());
    EXPECT_EQ(lib.Path(), kModule);
    auto add = lib.Function<int (*)(int, int)>("vsl_test_add");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    auto* value = static_cast<int*>(lib.Symbol("vsl_test_value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 42);
    EXPECT_FALSE(lib.HasSymbol("vsl_test_missing"));
    EXPECT_EQ(lib.Symbol(nullptr), nullptr);
}

TEST(SharedLibrary, FailuresAreWholeSentencesNamingThePath)
{
    const auto text = TempFile("not-a-library.so", "this is not ELF\n");
    const std::string missing = "/nonexistent/vsl/none.so";
    for (const std::string& path : {text.string(), missing}) {
        SharedLibrary lib;
        std::string error;
        EXPECT_FALSE(lib.Open(path, error));
        EXPECT_FALSE(lib.IsOpen());
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(error.rfind("Cannot load the library ", 0), 0u) << error;
        EXPECT_EQ(error.back(), '.');
        EXPECT_EQ(error.find("..", error.size() - 2), std::string::npos) << error;
        EXPECT_EQ(lib.Symbol("vsl_test_add"), nullptr);
    }
    SharedLibrary lib;
    std::string error;
    EXPECT_FALSE(lib.Open("", error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(text.parent_path());
}

TEST(SharedLibrary, MoveTransfersOwnershipAndFailedOpenClosesOld)
{
    SharedLibrary a;
    std::string error;
    ASSERT_TRUE(a.Open(kModule, error)) << error;
    SharedLibrary b(std::move(a));
    EXPECT_FALSE(a.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from state is specified
    EXPECT_TRUE(a.Path().empty());
    ASSERT_TRUE(b.IsOpen());
    SharedLibrary c;
    c = std::move(b);
    EXPECT_FALSE(b.IsOpen());  // NOLINT(bugprone-use-after-move)
    ASSERT_NE(c.Function<int (*)(int, int)>("vsl_test_add"), nullptr);
    EXPECT_EQ(c.Function<int (*)(int, int)>("vsl_test_add")(20, 22), 42);

    EXPECT_FALSE(c.Open("/nonexistent/vsl/none.so", error));
    EXPECT_FALSE(c.IsOpen());
    EXPECT_TRUE(c.Path().empty());
}
