// The Memory Annotations window's model without a frame: what the add row accepts, edits of one cell
// applied after the table, deletions, and the store's file as an independent reader sees it after
// each step.

#include "ui/debugger/MemoryAnnotationsModel.h"

#include "../disk/TestImages.h"
#include "tests/debug/AnnotationFileEntries.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using vsl::core::Annotation;
using vsl::core::MemoryAnnotations;
using vsl::ui::MemoryAnnotationsModel;
namespace fs = std::filesystem;

using vsl::test::AnnotationFileEntries;

TEST(MemoryAnnotationsModel, TheAddRowTakesAHexAddressAndATextOfItsKind)
{
    const struct {
        const char* text;
        std::optional<uint32_t> address;
    } addresses[] = {{"c00", 0xC00},          {" $C00\t", 0xC00},        {"0xc00", 0xC00},
                     {"0X00000C00", 0xC00},   {"100000000", 0xFFFFFFFF}, {"FFFFFFFF", 0xFFFFFFFF},
                     {"", std::nullopt},      {"  ", std::nullopt},      {"$", std::nullopt},
                     {"0x", std::nullopt},    {"12 34", std::nullopt},   {"c00g", std::nullopt},
                     {"$$c00", std::nullopt}, {"-1", std::nullopt}};
    for (const auto& a : addresses) EXPECT_EQ(MemoryAnnotationsModel::ParseAddress(a.text), a.address) << a.text;

    vsl::test::TempDir dir;
    const fs::path file = dir.Path() / "memory_annotations.json";
    MemoryAnnotations store(file.string());
    MemoryAnnotationsModel model(&store);

    // Refusals change nothing and write nothing.
    EXPECT_FALSE(model.Add(MemoryAnnotationsModel::kLabel, "zz", "Main"));
    EXPECT_FALSE(model.Add(MemoryAnnotationsModel::kLabel, "4000", ""));
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_FALSE(fs::exists(file));

    // Each kind goes to its field; a second label replaces the first and keeps the comment and block.
    ASSERT_TRUE(model.Add(MemoryAnnotationsModel::kLabel, "$4000", "Main"));
    ASSERT_TRUE(model.Add(MemoryAnnotationsModel::kComment, "4000", "entry point"));
    ASSERT_TRUE(model.Add(MemoryAnnotationsModel::kBlock, "0x4000", "first\nsecond"));
    ASSERT_TRUE(model.Add(MemoryAnnotationsModel::kLabel, "4000", "Start"));
    ASSERT_TRUE(model.Add(MemoryAnnotationsModel::kComment, "100000000", "top"));
    const std::map<uint32_t, Annotation> expected{{0x4000, {"entry point", "Start", "first\nsecond"}},
                                                  {0xFFFFFFFF, {"top", "", ""}}};
    EXPECT_EQ(store.Entries(), expected);
    EXPECT_EQ(AnnotationFileEntries(file), expected);
}

TEST(MemoryAnnotationsModel, EditsAndDeletionsWaitForTheTableAndReachTheFile)
{
    vsl::test::TempDir dir;
    const fs::path file = dir.Path() / "memory_annotations.json";
    MemoryAnnotations store(file.string());
    store.SetLabel(0x4000, "Main");
    store.SetComment(0x4000, "entry");
    store.SetComment(0x5000, "data");
    MemoryAnnotationsModel model(&store);

    // An edit starts with the cell's text and changes nothing until it is applied.
    model.BeginEdit(0x4000, MemoryAnnotationsModel::kLabel);
    EXPECT_TRUE(model.IsEditing(0x4000, MemoryAnnotationsModel::kLabel));
    EXPECT_EQ(model.Buffer(), "Main");
    model.Buffer() = "Start";
    model.CommitEdit();
    EXPECT_FALSE(model.Editing());
    EXPECT_EQ(store.GetLabel(0x4000), "Main");
    model.ApplyPending();
    EXPECT_EQ(store.GetLabel(0x4000), "Start");
    EXPECT_EQ(AnnotationFileEntries(file).at(0x4000).label, "Start");

    // Opening another cell drops the first one's typing; an empty block cell starts empty.
    model.BeginEdit(0x4000, MemoryAnnotationsModel::kComment);
    model.Buffer() = "lost";
    model.BeginEdit(0x5000, MemoryAnnotationsModel::kBlock);
    EXPECT_EQ(model.Buffer(), "");
    model.CancelEdit();
    model.ApplyPending();
    EXPECT_EQ(store.GetComment(0x4000), "entry");

    // Committing an empty comment removes it; the row goes when nothing is left.
    model.BeginEdit(0x5000, MemoryAnnotationsModel::kComment);
    model.Buffer().clear();
    model.CommitEdit();
    model.ApplyPending();
    EXPECT_EQ(store.Entries().count(0x5000), 0u);
    EXPECT_EQ(AnnotationFileEntries(file).count(0x5000), 0u);

    // A deletion removes the label, comment and block together and closes an edit of that row.
    store.SetBlock(0x4000, "notes");
    model.BeginEdit(0x4000, MemoryAnnotationsModel::kBlock);
    model.MarkDelete(0x4000);
    model.ApplyPending();
    EXPECT_FALSE(model.Editing());
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_TRUE(AnnotationFileEntries(file).empty());

    // Without a store nothing is added and nothing fails.
    MemoryAnnotationsModel none(nullptr);
    EXPECT_FALSE(none.Add(MemoryAnnotationsModel::kLabel, "4000", "Main"));
    none.BeginEdit(0x4000, MemoryAnnotationsModel::kLabel);
    none.CommitEdit();
    none.ApplyPending();
}

}  // namespace
