#include "core/documents/KeptDocuments.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using vsl::core::KeptCopy;
using vsl::core::KeptDocuments;

// The names the keeping gives are read back as the document and the local time it was kept; other
// names (the user's own files, a name that only looks alike) are not copies.
TEST(KeptDocumentsTest, NamesGivenAtKeepingAreReadBackAndOthersAreNot)
{
    struct Case {
        const char* name;
        const char* document;  // null: not a copy
        const char* keptAt;
    } cases[] = {
        {"Untitled-20270103-041233.adf", "Untitled", "2027-01-03 04:12:33"},
        {"work-disk-20270103-041233-2.adf", "work-disk", "2027-01-03 04:12:33"},
        {"keys-20261231-235959.zvk", "keys", "2026-12-31 23:59:59"},
        {"work.adf", nullptr, nullptr},
        {"-20270103-041233.adf", nullptr, nullptr},
        {"work-2027010-041233.adf", nullptr, nullptr},
        {"work-20270103_041233.adf", nullptr, nullptr},
        {"work-20270103-04123x.adf", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<KeptCopy> copy = KeptDocuments::Parse(fs::path("/p/unsaved") / c.name);
        if (c.document == nullptr) {
            EXPECT_FALSE(copy) << c.name;
            continue;
        }
        ASSERT_TRUE(copy) << c.name;
        EXPECT_EQ(copy->document, c.document);
        EXPECT_EQ(copy->keptAt, c.keptAt);
    }
    // A name FreeName gives reads back as its document, numbered when the first is taken.
    vsl::test::TempDir dir;
    const KeptDocuments kept(dir.Path());
    const fs::path name = kept.FreeName("my:disk", ".adf");
    ASSERT_TRUE(KeptDocuments::Parse(name)) << name;
    EXPECT_EQ(KeptDocuments::Parse(name)->document, "my_disk");
    std::ofstream(name) << "x";
    const fs::path second = kept.FreeName("my:disk", ".adf");
    EXPECT_NE(second, name);
    ASSERT_TRUE(KeptDocuments::Parse(second)) << second;
    EXPECT_EQ(KeptDocuments::Parse(second)->document, "my_disk");
    // A kept copy kept again carries one stamp, the new one, after the document's own name.
    for (const char* earlier : {"mydisk-20000103-105918", "mydisk-20000103-105918-2"}) {
        const fs::path again = kept.FreeName(earlier, ".adf");
        const std::optional<KeptCopy> read = KeptDocuments::Parse(again);
        ASSERT_TRUE(read) << again;
        EXPECT_EQ(read->document, "mydisk") << again;
        // The earlier stamp is gone (a bare "2000" may well be in the new one: 20:00 or 12:20:00).
        EXPECT_EQ(again.filename().string().find("20000103"), std::string::npos) << again;
        EXPECT_EQ(again.filename().string().size(), std::string("mydisk-20270103-105918.adf").size()) << again;
    }
}

// The list holds the folder's copies, oldest first, and nothing else; a discard removes a listed copy
// and refuses anything else, which stays where it is.
TEST(KeptDocumentsTest, TheListHoldsOnlyCopiesAndADiscardRemovesOnlyAListedOne)
{
    vsl::test::TempDir dir;
    const fs::path folder = dir.Path() / "unsaved";
    EXPECT_TRUE(KeptDocuments(folder).List().empty()) << "no folder, no copies";
    fs::create_directories(folder / "inner-20270101-000000.adf");  // a folder with a copy's name
    for (const char* name : {"b-20270103-041233.adf", "a-20270102-120000.adf", "notes.txt"})
        std::ofstream(folder / name) << name;
    std::ofstream(dir.Path() / "outside-20270101-000000.adf") << "mine";
    fs::create_symlink(dir.Path() / "outside-20270101-000000.adf", folder / "link-20270101-000000.adf");
    const KeptDocuments kept(folder);
    const std::vector<KeptCopy> copies = kept.List();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].document, "a");
    EXPECT_EQ(copies[1].document, "b");

    std::string error;
    for (const fs::path& refused :
         {folder / "notes.txt", dir.Path() / "outside-20270101-000000.adf", folder / "link-20270101-000000.adf",
          folder / "inner-20270101-000000.adf", folder / "gone-20270101-000000.adf"}) {
        error.clear();
        EXPECT_FALSE(kept.Discard(refused, error)) << refused;
        EXPECT_NE(error.find("is not a copy the program kept"), std::string::npos) << error;
    }
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(dir.Path() / "outside-20270101-000000.adf"));
    EXPECT_TRUE(fs::is_symlink(folder / "link-20270101-000000.adf"));
    EXPECT_TRUE(fs::is_directory(folder / "inner-20270101-000000.adf"));

    ASSERT_TRUE(kept.Discard(copies[0].path, error)) << error;
    EXPECT_FALSE(fs::exists(copies[0].path));
    ASSERT_EQ(kept.List().size(), 1u);
    EXPECT_EQ(kept.List()[0].document, "b");
}

}  // namespace
