// The annotation store: its operations and when they write the file, the file's exact text, what a
// file read back gives, refused files, and the text the listings show.

#include "core/debug/MemoryAnnotations.h"

#include "../disk/TestImages.h"
#include "tests/debug/AnnotationFileEntries.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using vsl::core::Annotation;
using vsl::core::MemoryAnnotations;
namespace fs = std::filesystem;
using vsl::test::ReadText;

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

using vsl::test::AnnotationFileEntries;

TEST(MemoryAnnotations, ChangesKeepOneEntryPerAddressAndWriteTheFileOnlyWhenSomethingChanged)
{
    vsl::test::TempDir dir;
    const fs::path file = dir.Path() / "memory_annotations.json";
    MemoryAnnotations store(file.string());

    store.SetLabel(0x4000, "Start");
    store.SetComment(0x4000, "entry point");
    store.SetBlock(0x4000, "Line one\nLine two");
    store.SetComment(0x4010, "counter");
    EXPECT_EQ(AnnotationFileEntries(file), store.Entries());
    EXPECT_EQ(store.GetLabel(0x4000), "Start");
    EXPECT_EQ(store.GetBlock(0x4000), "Line one\nLine two");
    EXPECT_EQ(store.GetComment(0x4001), std::nullopt);
    EXPECT_EQ(store.GetLabel(0x4010), std::nullopt);  // an entry without that field
    // A label is found by its exact text; a comment's text is no label.
    EXPECT_EQ(store.FindLabel("Start"), 0x4000u);
    EXPECT_EQ(store.FindLabel("start"), std::nullopt);
    EXPECT_EQ(store.FindLabel("counter"), std::nullopt);
    EXPECT_EQ(store.FindLabel(""), std::nullopt);

    // Each of these changes nothing and must not write: the file is gone and stays gone.
    fs::remove(file);
    EXPECT_FALSE(store.RemoveComment(0x5000));
    EXPECT_FALSE(store.RemoveLabel(0x4010));
    EXPECT_FALSE(store.Remove(0x5000));
    store.SetComment(0x5000, "");  // empty text where there is no comment
    EXPECT_FALSE(fs::exists(file));

    // Setting the same text again still writes.
    store.SetComment(0x4010, "counter");
    ASSERT_TRUE(fs::exists(file));

    EXPECT_TRUE(store.RemoveBlock(0x4000));
    EXPECT_EQ(store.GetComment(0x4000), "entry point");  // the entry stays with its other fields
    store.SetComment(0x4010, "");                        // its only field: the entry goes
    EXPECT_EQ(store.Entries().count(0x4010), 0u);
    EXPECT_EQ(AnnotationFileEntries(file), store.Entries());

    store.SetBlock(0x4000, "b");
    EXPECT_TRUE(store.Remove(0x4000));  // comment, label and block together
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_EQ(ReadText(file), "[]");

    store.SetLabel(1, "x");
    store.Clear();
    EXPECT_EQ(ReadText(file), "[]");
}

TEST(MemoryAnnotations, TheFileIsWrittenAsItsExampleAndReadBackWhole)
{
    vsl::test::TempDir dir;
    const fs::path file = dir.Path() / "memory_annotations.json";
    MemoryAnnotations store(file.string());
    store.SetLabel(0x4000, "Start");
    store.SetComment(0x4010, "counter \"quoted\"");
    EXPECT_EQ(ReadText(file), "[\n"
                              "    {\n"
                              "        \"address\": 16384,\n"
                              "        \"label\": \"Start\"\n"
                              "    },\n"
                              "    {\n"
                              "        \"address\": 16400,\n"
                              "        \"comment\": \"counter \\\"quoted\\\"\"\n"
                              "    }\n"
                              "]");
    store.SetBlock(0xFFFFFFFF, "top\n\nbottom\n");
    store.SetComment(0, "zero");

    MemoryAnnotations again(file.string());
    std::string error;
    ASSERT_TRUE(again.Load(error)) << error;
    EXPECT_EQ(again.Entries(), store.Entries());
    // Loading a missing file is no error and leaves the store as it was.
    MemoryAnnotations missing((dir.Path() / "none.json").string());
    EXPECT_TRUE(missing.Load(error));
    EXPECT_TRUE(missing.Entries().empty());
}

TEST(MemoryAnnotations, ElementsAreReadWhenTheyHoldAnAddressAndSomeText)
{
    const struct {
        const char* element;
        bool loaded;
        uint32_t address;
        Annotation entry;
    } cases[] = {
        {R"({"address": 4096, "remark": "old", "comment": "new"})", true, 4096, {"new", "", ""}},
        {R"({"address": 4096, "remark": "old"})", true, 4096, {"old", "", ""}},
        {R"({"address": 4096, "label": "L", "block": "B", "comment": 7})", true, 4096, {"", "L", "B"}},
        {R"({"address": 4294967295, "label": "top"})", true, 0xFFFFFFFF, {"", "top", ""}},
        {R"({"address": 4294967312, "label": "wraps"})", false, 0, {}},
        {R"({"address": 18446744073709551615, "label": "wraps"})", false, 0, {}},
        {R"({"address": 1234567890123456789012345678901234567890, "label": "L"})", false, 0, {}},
        {R"({"address": 1e3, "label": "L"})", false, 0, {}},
        {R"({"address": "4096", "label": "L"})", false, 0, {}},
        {R"({"address": "0x1000", "label": "L"})", false, 0, {}},
        {R"({"address": -1, "label": "L"})", false, 0, {}},
        {R"({"address": 4096.5, "label": "L"})", false, 0, {}},
        {R"({"label": "L"})", false, 0, {}},
        {R"({"address": 4096, "label": "", "comment": "", "block": ""})", false, 0, {}},
        {R"([4096, "L"])", false, 0, {}},
    };
    for (const auto& c : cases) {
        std::map<uint32_t, Annotation> entries;
        std::string error;
        ASSERT_TRUE(MemoryAnnotations::ParseDocument(std::string("[") + c.element + "]", entries, error)) << c.element;
        EXPECT_EQ(entries.size(), c.loaded ? 1u : 0u) << c.element;
        if (c.loaded && entries.size() == 1) {
            EXPECT_EQ(entries.begin()->first, c.address) << c.element;
            EXPECT_EQ(entries.begin()->second, c.entry) << c.element;
        }
    }
    // A later element for the same address replaces the earlier one entirely.
    std::map<uint32_t, Annotation> entries;
    std::string error;
    ASSERT_TRUE(MemoryAnnotations::ParseDocument(
        R"([{"address": 4096, "label": "A", "comment": "c"}, {"address": 4096, "block": "B"}])", entries, error));
    EXPECT_EQ(entries.at(4096), (Annotation{"", "", "B"}));
}

TEST(MemoryAnnotations, AFileThatCannotBeReadIsRefusedAndKeptAndTheStoreStaysAsItWas)
{
    const char* faulty[] = {"[{\"address\": 4096, \"label\": \"Start\"", "{\"address\": 4096, \"label\": \"Start\"}",
                            "", "\xff\xfe garbage"};
    for (const char* text : faulty) {
        vsl::test::TempDir dir;
        const fs::path file = dir.Path() / "memory_annotations.json";
        WriteText(file, text);
        MemoryAnnotations store(file.string());
        std::string error;
        EXPECT_FALSE(store.Load(error)) << text;
        EXPECT_NE(error.find("was not loaded because"), std::string::npos) << error;
        EXPECT_NE(error.find(".bad"), std::string::npos) << error;
        EXPECT_TRUE(store.Entries().empty());
        EXPECT_EQ(ReadText(file), text);  // untouched by the refusal
        EXPECT_EQ(ReadText(file.string() + ".bad"), text);
        // The next change writes a sound file; the user's old text stays in the copy.
        store.SetLabel(0x10, "L");
        EXPECT_EQ(AnnotationFileEntries(file), store.Entries());
        EXPECT_EQ(ReadText(file.string() + ".bad"), text);
    }

    // A store that held entries keeps them when a refused file is read into it.
    vsl::test::TempDir dir;
    const fs::path file = dir.Path() / "a.json";
    MemoryAnnotations store(file.string());
    store.SetComment(8, "kept");
    WriteText(file, "not json");
    std::string error;
    EXPECT_FALSE(store.Load(error));
    EXPECT_EQ(store.GetComment(8), "kept");

    // A file that cannot be written: the change stays in memory and the store says why.
    MemoryAnnotations unwritable((dir.Path() / "no_such_folder" / "x.json").string());
    unwritable.SetLabel(4, "L");
    EXPECT_EQ(unwritable.GetLabel(4), "L");
    EXPECT_NE(unwritable.LastSaveError().find("could not be saved"), std::string::npos);
    EXPECT_FALSE(unwritable.Save(&error));
}

// The running program's function names are labels the listings show where the user has none, and
// names the console takes; the store never saves them.
TEST(MemoryAnnotations, TheProgramsFunctionsAreShownAndTakenAsLabelsButNeverSaved)
{
    vsl::test::TempDir dir;
    const std::string path = (dir.Path() / "a.json").string();
    MemoryAnnotations store(path);
    store.SetProgramNames({[](uint32_t address) -> std::optional<std::string> {
        if (address == 0xC4F988) return "Leaf";
        if (address == 0x1010) return "loop_body";
        return std::nullopt;
    }});
    EXPECT_EQ(store.BuildBranchLabelSuffix(0x1000, "JSR $00C4F988"), "  <Leaf>");
    EXPECT_EQ(store.BuildBranchLabelSuffix(0xC4F988, "BRA.B #$FE == $00C4F988"), "");  // its own address
    EXPECT_EQ(store.ShownLabel(0xC4F988), "Leaf");
    EXPECT_EQ(store.GetLabel(0xC4F988), std::nullopt);
    EXPECT_EQ(store.ShownLabel(0xC4F98A), std::nullopt);
    store.SetLabel(0x1010, "Loop");
    EXPECT_EQ(store.ShownLabel(0x1010), "Loop");
    EXPECT_EQ(store.BuildBranchLabelSuffix(0x1002, "BRA.B #$0C == $00001010"), "  <Loop>");
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("Loop"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("Leaf"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("loop_body"), std::string::npos) << text.str();
}

// The program's variables name the operands that address them, a code name or the user's label first;
// a branch target is code and is never named by a variable, nor is a row's own address.
TEST(MemoryAnnotations, TheProgramsVariablesNameTheOperandsThatAddressThem)
{
    vsl::test::TempDir dir;
    MemoryAnnotations store((dir.Path() / "a.json").string());
    store.SetProgramNames({[](uint32_t address) -> std::optional<std::string> {
                               if (address == 0xC4F988) return "Leaf";
                               return std::nullopt;
                           },
                           [](uint32_t address) -> std::string {
                               if (address >= 0xC60588 && address < 0xC6058C)
                                   return address == 0xC60588 ? "g_score"
                                                              : "g_score+" + std::to_string(address - 0xC60588);
                               if (address == 0xC4F988 || address == 0x1010 || address == 0x2000) return "shadowed";
                               return {};
                           }});
    const struct {
        uint32_t at;
        const char* text;
        const char* suffix;
    } kCases[] = {
        {0x1000, "MOVE.L $00C60588,D4", "  <g_score>"},
        {0x1000, "MOVE.W D0,$00C6058A", "  <g_score+2>"},
        {0x1000, "MOVE.L $00C60588,$00C6058A", "  <g_score>  <g_score+2>"},
        {0x1000, "MOVE.L #$00C60588,D0", ""},     // an immediate is no address
        {0x1000, "JSR $00C4F988", "  <Leaf>"},    // the code name first
        {0x1002, "BRA.B #$0C == $00001010", ""},  // a branch goes to code
        {0x2000, "MOVE.L $00002000,D0", ""},      // the row's own address
        {0x1000, "MOVE.L $00C70000,D0", ""},      // no variable there
    };
    for (const auto& c : kCases) EXPECT_EQ(store.BuildBranchLabelSuffix(c.at, c.text), c.suffix) << c.text;
    store.SetLabel(0xC60588, "score");
    EXPECT_EQ(store.BuildBranchLabelSuffix(0x1000, "MOVE.L $00C60588,D4"), "  <score>") << "the user's label first";
}

TEST(MemoryAnnotations, ListingsShowCommentsLabelsAndBlocksOfTheAddressesAnInstructionNames)
{
    const struct {
        const char* text;
        std::vector<uint32_t> addresses;
    } operands[] = {
        {"MOVE.W #$0200,$00DFF096", {0x00DFF096}},
        {"MOVE.L $10(A0),D1", {}},
        {"MOVE.L (A0,$10),D1", {}},
        {"MOVE.L $00001000,$00002000", {0x1000, 0x2000}},
        {"MOVE.L $1000,$1000", {0x1000, 0x1000}},
        {"JMP $", {}},
        {"JMP $123456789", {}},
        {"JMP $000000001234", {0x1234}},
        {"LEA ($4,PC),A0) $20", {0x20}},
    };
    for (const auto& o : operands) EXPECT_EQ(MemoryAnnotations::ExtractOperandAddresses(o.text), o.addresses) << o.text;

    vsl::test::TempDir dir;
    MemoryAnnotations store((dir.Path() / "a.json").string());
    EXPECT_EQ(store.BuildAnnotationSuffix(0x1000, "BRA.B #$0E == $00001010"), "");
    EXPECT_EQ(store.BuildBranchLabelSuffix(0x1000, "BRA.B #$0E == $00001010"), "");
    store.SetComment(0x1000, "own");
    store.SetLabel(0x1000, "Here");
    store.SetComment(0xDFF096, "DMACON");
    store.SetLabel(0xDFF096, "dmacon");
    store.SetLabel(0x1010, "Loop");
    store.SetLabel(0x1020, "Data");
    const struct {
        uint32_t address;
        const char* text;
        const char* comments;
        const char* labels;
    } lines[] = {
        {0x1000, "MOVE.W #$0200,$00DFF096", "  ; own  ; DMACON", "  <dmacon>"},
        {0x1000, "MOVE.W #$00DFF096,D0", "  ; own", ""},  // an immediate names nothing
        {0x1002, "BRA.B #$0C == $00001010", "", "  <Loop>"},
        {0x1002, "BNE.W #$000C == $00001010 $00001010", "", "  <Loop>"},  // named once
        {0x1000, "BRA.B #$FE == $00001000", "  ; own", ""},               // a branch to itself
        {0x1004, "MOVE.L $00001020,$00DFF096", "  ; DMACON", "  <Data>  <dmacon>"},
        {0x1004, "MOVE.L $10(A0),D0", "", ""},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(store.BuildAnnotationSuffix(l.address, l.text), l.comments) << l.text;
        EXPECT_EQ(store.BuildBranchLabelSuffix(l.address, l.text), l.labels) << l.text;
    }

    using Lines = std::vector<std::string>;
    EXPECT_EQ(MemoryAnnotations::BuildCommentBlockLines("", 10), Lines{});
    EXPECT_EQ(MemoryAnnotations::BuildCommentBlockLines("one", 4), (Lines{";====", "; one", ";===="}));
    EXPECT_EQ(MemoryAnnotations::BuildCommentBlockLines("a\n\nb\n", 0), (Lines{";=", "; a", "; ", "; b", "; ", ";="}));
    EXPECT_EQ(MemoryAnnotations::BuildCommentBlockLines("longer than the rule", -3).front(), ";=");
}

}  // namespace
