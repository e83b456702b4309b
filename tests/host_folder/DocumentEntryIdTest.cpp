/*
 * Pins how entry ids turn into text and which relative paths are accepted. Tables of literal
 * inputs run through the id factory, and the refused ones also go through the document's own path
 * check, so the two must agree.
 */
#include "core/disk/DocumentEntryId.h"
#include "core/disk/HostDirectoryDocument.h"

#include <gtest/gtest.h>

namespace vsl::core {
namespace {

TEST(DocumentEntryIdTest, AdfBlockTextCoversTheWholeRange)
{
    EXPECT_EQ(DocumentEntryId::AdfBlock(0).Text(), "adf:0");
    EXPECT_EQ(DocumentEntryId::AdfBlock(880).Text(), "adf:880");
    // This is the largest 32-bit unsigned value; passing through a signed int would print -1
    // instead.
    EXPECT_EQ(DocumentEntryId::AdfBlock(4294967295u).Text(), "adf:4294967295");
}

TEST(DocumentEntryIdTest, RelativePathNormalisesConfinedPaths)
{
    const struct {
        const char* in;
        const char* text;
    } cases[] = {{"", ""},
                 {".", "."},
                 {"./a", "a"},
                 {"a/./b", "a/b"},
                 {"a//b", "a/b"},
                 {"Devs/Keymaps/gb", "Devs/Keymaps/gb"},
                 {"caf\xC3\xA9", "caf\xC3\xA9"},
                 {"raw\xFF", "raw\xFF"}};
    for (const auto& c : cases) {
        // Starts non-empty so that the last check proves a successful call clears the error.
        std::string error = "stale";
        const auto id = DocumentEntryId::RelativePath(c.in, error);
        ASSERT_TRUE(id) << c.in;
        EXPECT_EQ(id->Text(), c.text) << c.in;
        EXPECT_TRUE(error.empty()) << c.in;
    }
}

TEST(DocumentEntryIdTest, RelativePathRefusesEverythingThatCouldLeave)
{
    // "a/.." would end at the root itself and is still refused: a ".." part is enough, wherever
    // the path ends up.
    for (const char* in : {"/etc", "/", "..", "a/..", "a/../b", "../x", "sub/../../x"}) {
        std::string error;
        EXPECT_FALSE(DocumentEntryId::RelativePath(in, error)) << in;
        EXPECT_EQ(error, "document entry path must be a confined relative path") << in;
        EXPECT_FALSE(HostDirectoryDocument::IsSafeRelativePath(in)) << in;
    }
    // On this host a backslash and a drive letter are ordinary name characters.
    EXPECT_TRUE(HostDirectoryDocument::IsSafeRelativePath("C:x"));
    EXPECT_TRUE(HostDirectoryDocument::IsSafeRelativePath("a\\b"));
}

}  // namespace
}  // namespace vsl::core
