// The block window's logic over a real mounted image, driven as its host wires it: loading, the
// history, the definition that fits each block, typed edits, "Fix", "Undo" and refused writes.

#include "ui/disk/BlockEditorView.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/BlockAnalyzer.h"
#include "core/disk/DefinitionManager.h"
#include "tests/disk/TestImages.h"
#include "ui/disk/BlockEditorBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using nlohmann::json;
using vsl::core::AdfHandler;
using vsl::core::BlockAnalyzer;
using vsl::core::BlockDetails;
using vsl::core::DefinitionManager;
using vsl::ui::BlockEditorBase;
using vsl::ui::BlockEditorView;

namespace {

// Reads four bytes as one big-endian number, the byte order of Amiga disks: 00 00 03 70 gives 880.
// The casts come before the shifts because a byte of 0x80 or more, promoted to a signed int, would
// run into the sign bit when shifted by 24. Nothing checks the range, so at + 3 must lie inside b;
// an empty block must not be passed.
uint32_t BE32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The host's wiring, as the application installs it, over one handler.
struct Host {
    // Declared before the view, so it is destroyed after it and the view's callbacks never outlive
    // the handler they use.
    AdfHandler handler;
    DefinitionManager definitions{VSL_SOURCE_DIR};  // the repository's, wherever the build is
    BlockEditorView view;
    // Block numbers in the order the view reported them, failed loads included.
    std::vector<uint32_t> changed;
    int writes = 0;
    uint32_t lastWriteOffset = 0;

    // Call this after Mount, because the layout is read from the handler once, here. The lambdas
    // capture this, so a Host must stay at the same address once wired.
    void Wire()
    {
        view.SetDefinitionManager(&definitions);
        view.SetOnReadBlock([this](uint32_t b) { return handler.ReadBlock(b); });
        view.SetOnAnalyzeBlock([this](uint32_t b, std::span<const uint8_t> d) { return handler.AnalyzeBlock(b, d); });
        view.SetOnRestoreFile([this](uint32_t b) { return handler.RestoreDeletedFile(b); });
        view.SetIsBlockModified([this](uint32_t b) { return handler.IsBlockModified(b); });
        view.SetIsBlockCached([this](uint32_t b) { return handler.IsBlockCached(b); });
        view.SetOnReadOriginalBlock([this](uint32_t b) { return handler.ReadBlockFromDisk(b); });
        // The offset only says where the edit lies; the handler receives the whole block. Both
        // records are made before the handler answers, so a refused write is counted too.
        view.SetOnWriteBlock([this](uint32_t b, uint32_t offset, const std::vector<uint8_t>& d) {
            ++writes;
            lastWriteOffset = offset;
            return handler.WriteBlock(b, d);
        });
        view.SetOnRevertBlock([this](uint32_t b) { return handler.RevertBlock(b); });
        view.SetOnBlockChanged([this](uint32_t b) { changed.push_back(b); });
        view.SetDiskLayout(handler.GetTotalBlocks(), handler.GetRootBlockInfo().rootBlock);
        // Set by hand to match testofs.adf. A fast file system image would need true, as the flag
        // decides how blocks without a known type are shown.
        view.SetIsFFS(false);
    }
};

// GoogleTest builds a new fixture for each test, so each one edits its own copy of the image.
// Members are destroyed in reverse order, so the handler goes before the directory that holds its
// file.
class BlockWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_image = m_dir.Path() / "testofs.adf";
        fs::copy_file(vsl::test::AdfDir() / "testofs.adf", m_image);
        // The shared image is read-only; the copy is writable, as a user's image is (Save refuses read-only files).
        fs::permissions(m_image, fs::perms::owner_write, fs::perm_options::add);
        // A failure here leaves SetUp at once and GoogleTest skips the test body, so no test runs
        // on an unmounted handler.
        ASSERT_TRUE(m_host.handler.Mount(m_image.string()));
        // Images open write-protected; without this line the edits in the tests would be refused.
        m_host.handler.SetWriteProtected(false);
        m_host.Wire();
    }
    // Types one character into the hex view at a byte, as the widget's write hook receives it.
    void TypeByte(int index, uint8_t value)
    {
        auto& state = m_host.view.GetHexState();
        BlockEditorView::WriteHook(&state, index, &value, 1);
    }

    vsl::test::TempDir m_dir;
    fs::path m_image;
    Host m_host;
};

TEST_F(BlockWindowTest, WalksFromTheRootThroughAFileAndBackThroughTheHistory)
{
    auto& view = m_host.view;
    view.GoToBlock(view.RootTarget());
    EXPECT_EQ(view.GetCurrentBlock(), 880u);
    EXPECT_EQ(view.GetDefinitionName(), "definitions/rootblock.json");
    EXPECT_EQ(view.FieldNameAt(0), "type");
    EXPECT_EQ(view.FieldNameAt(24), "hash_table");
    EXPECT_GT(view.GetDefinitionRangeCount(), 20);
    EXPECT_TRUE(view.GetDetails().checksumValid);
    // A fatal check, because front() is called on this list below and is undefined on an empty
    // vector.
    ASSERT_FALSE(view.GetBitmapBlocks().empty());

    // The hash-table entry of MOON.GIF, as the details table's link gives it.
    const uint32_t header = m_host.handler.FindFile(0, "MOON.GIF");
    const auto& root = view.GetData();
    bool linked = false;
    // The table is 72 longwords from byte 24 up to, but not including, byte 312. An entry holds
    // only the first header of its hash chain, so this finds MOON.GIF only while it heads its
    // chain in the test image.
    for (size_t at = 24; at < 24 + 72 * 4; at += 4) linked |= BE32(root, at) == header;
    ASSERT_TRUE(linked);
    view.GoToBlock(header);
    EXPECT_EQ(view.GetDefinitionName(), "definitions/fileheader.json");
    // Byte 16 of a file header holds the number of its first data block. It is copied out before
    // the next load replaces the header.
    const uint32_t firstData = BE32(view.GetData(), 16);
    view.GoToBlock(firstData);
    EXPECT_EQ(view.GetDefinitionName(), "definitions/datablock_ofs.json");
    // A data block is on show at this point, so the bitmap list has to survive leaving the root
    // block.
    view.GoToBlock(view.GetBitmapBlocks().front());
    EXPECT_EQ(view.GetDefinitionName(), "definitions/bitmap.json");
    EXPECT_TRUE(view.GetDetails().checksumValid);
    view.GoToBlock(0);
    EXPECT_EQ(view.GetDefinitionName(), "definitions/bootblock.json");
    view.GoToBlock(1);
    // The boot block spans blocks 0 and 1 under one definition. Block 1 therefore starts at
    // structure byte 512, and byte 0 on screen belongs to a field of the second half.
    EXPECT_EQ(view.GetViewBaseOffset(), 512u);
    EXPECT_EQ(view.FieldNameAt(0), "boot_code_2");

    EXPECT_EQ(view.GetHistory(), (std::vector<uint32_t>{880, header, firstData, view.GetBitmapBlocks().front(), 0, 1}));
    // Moves the cursor to the second entry and loads its block, while the four entries after it
    // stay until a new block is visited.
    view.NavigateToHistoryIndex(1);
    EXPECT_EQ(view.GetCurrentBlock(), header);
    EXPECT_EQ(view.GetHistoryCursor(), 1);
    // Going to the block at the cursor reloads it without a new entry.
    const size_t before = m_host.changed.size();
    view.GoToBlock(header);
    EXPECT_EQ(view.GetHistory().size(), 6u);
    EXPECT_EQ(m_host.changed.size(), before + 1);
    // A new block drops the entries after the cursor.
    view.GoToBlock(881);
    // The four entries after the cursor at index 1 are gone, and 881 was added at index 2.
    EXPECT_EQ(view.GetHistory(), (std::vector<uint32_t>{880, header, 881}));
    // Past the end of the volume there is nothing to show.
    view.GoToBlock(5000);
    // The volume has 1760 blocks, so 5000 cannot be read. The view must end up empty rather than
    // keep the bytes of block 881.
    EXPECT_TRUE(view.GetData().empty());
    // Every load was reported first.
    EXPECT_EQ(m_host.changed.back(), 5000u);
}

TEST_F(BlockWindowTest, TypedByteAndFixAreStoredAndTheVolumeStaysSound)
{
    auto& view = m_host.view;
    const uint32_t header = m_host.handler.FindFile(0, "MOON.GIF");
    view.GoToBlock(header);
    // A byte of the comment: harmless to AmigaDOS, visible on disk.
    const int at = 330;
    TypeByte(at, 'X');
    EXPECT_EQ(m_host.writes, 1);
    // The reported offset is the index of the typed byte within the block.
    EXPECT_EQ(m_host.lastWriteOffset, static_cast<uint32_t>(at));
    EXPECT_EQ(m_host.handler.ReadBlock(header)[at], 'X');
    // Typing stores the byte but leaves the checksum alone, so the block is now stored with a
    // wrong sum until it is fixed.
    EXPECT_TRUE(view.CanFixChecksum());
    EXPECT_FALSE(view.GetDetails().checksumValid);
    EXPECT_TRUE(view.IsCurrentBlockModified());

    // The typed byte is tinted against the stored one; typing it back removes the tint.
    ImVec4 fill, text, border;
    // The result is a set of bits: the edited byte must have the lowest one set, while the
    // untouched byte 0 must give none.
    EXPECT_EQ(BlockEditorView::ByteHook(&view.GetHexState(), at, &fill, &text, &border) & 1, 1);
    EXPECT_EQ(BlockEditorView::ByteHook(&view.GetHexState(), 0, &fill, &text, &border), 0);

    view.FixChecksum();
    // A file header keeps its checksum in the longword at byte 20.
    EXPECT_EQ(m_host.lastWriteOffset, 20u);
    EXPECT_TRUE(view.GetDetails().checksumValid);
    EXPECT_FALSE(view.CanFixChecksum());
    // Reads through the handler, which shows that the fix was stored and not just displayed.
    EXPECT_TRUE(BlockAnalyzer::ValidateChecksum(m_host.handler.ReadBlock(header), 20));

    // Edits stay in the handler until Save, so the file can be compared only after this call.
    ASSERT_TRUE(m_host.handler.Save());
    const auto image = vsl::test::ReadFileBytes(m_image);
    // The image is a flat run of 512-byte blocks, so block n starts at n * 512.
    EXPECT_EQ(image[header * 512 + at], 'X');
    // An outside check that needs unadf installed; without it this part is skipped and the test
    // can still pass.
    if (vsl::test::HaveProgram("unadf")) {
        int status = -1;
        const std::string listing = vsl::test::RunProgram({"unadf", "-r", "-l", m_image.string()}, &status);
        EXPECT_EQ(status, 0);
        // Byte 328 is the comment's length and 329 its first letter, so byte 330 was the "o" of
        // "comment".
        EXPECT_NE(listing.find("MOON.GIF, cXmment of MOON.GIF"), std::string::npos) << listing;
    }
}

TEST_F(BlockWindowTest, UndoBringsBackTheStoredBlock)
{
    auto& view = m_host.view;
    view.GoToBlock(880);
    // A copy, not a reference, since the edit below changes what the view holds.
    const std::vector<uint8_t> stored = view.GetData();
    TypeByte(440, 'Q');
    EXPECT_TRUE(view.IsCurrentBlockModified());
    view.RevertCurrentBlock();
    // No GoToBlock comes between, so the revert itself has to reload the view.
    EXPECT_EQ(view.GetData(), stored);
    EXPECT_FALSE(view.IsCurrentBlockModified());
    EXPECT_TRUE(view.GetDetails().checksumValid);
}

TEST_F(BlockWindowTest, RefusedWritesNeverLeaveEditedBytesOnScreen)
{
    auto& view = m_host.view;
    const uint32_t header = m_host.handler.FindFile(0, "MOON.GIF");
    view.GoToBlock(header);
    // An edit made while writable, so the block needs a fix.
    TypeByte(330, 'Z');
    const std::vector<uint8_t> broken = view.GetData();
    ASSERT_TRUE(view.CanFixChecksum());
    // Taken after the accepted edit and before protection is switched on, so it contains the 'Z'
    // and a wrong checksum. Both refused writes are measured against it.
    const auto imageBefore = m_host.handler.GetImageContent();

    m_host.handler.SetWriteProtected(true);
    view.FixChecksum();
    // The view and the handler must agree on the bytes before the refused fix: the earlier edit
    // stays and no new checksum appears in either.
    EXPECT_EQ(view.GetData(), broken);
    EXPECT_EQ(m_host.handler.ReadBlock(header), broken);
    EXPECT_TRUE(view.CanFixChecksum());

    // A different byte from the first edit, so a refused change left on screen would show up in
    // the comparison.
    TypeByte(331, 'Y');
    EXPECT_EQ(view.GetData(), broken);
    EXPECT_EQ(m_host.handler.GetImageContent(), imageBefore);
    // The file on disk never saw either edit.
    EXPECT_EQ(vsl::test::ReadFileBytes(m_image), vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testofs.adf"));
}

// The checksum's place depends on the kind of block: byte 0 in a bitmap page, 4 in the boot block
// and 20 in a file header. A fix written at the wrong place would overwrite other data.
TEST_F(BlockWindowTest, FixWritesEachChecksumWhereItsBlockKeepsIt)
{
    auto& view = m_host.view;
    // Showing the root first fills the list of bitmap pages that front() is taken from.
    view.GoToBlock(880);
    const uint32_t bitmap = view.GetBitmapBlocks().front();
    view.GoToBlock(bitmap);
    TypeByte(100, 0x00);
    // Guards the test data: had byte 100 already been 0, the sum would still be right and there
    // would be nothing to fix.
    ASSERT_TRUE(view.CanFixChecksum());
    view.FixChecksum();
    EXPECT_EQ(m_host.lastWriteOffset, 0u);
    EXPECT_TRUE(BlockAnalyzer::ValidateChecksum(m_host.handler.ReadBlock(bitmap), 0));

    view.GoToBlock(0);
    TypeByte(100, 0x4E);
    EXPECT_TRUE(view.CanFixChecksum());
    view.FixChecksum();
    EXPECT_EQ(m_host.lastWriteOffset, 4u);
    std::vector<uint8_t> both = m_host.handler.ReadBlock(0);
    const auto second = m_host.handler.ReadBlock(1);
    // The boot checksum covers 1024 bytes, so block 1 must be appended after block 0 before the
    // sum can be checked.
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_TRUE(BlockAnalyzer::ValidateBootBlockChecksum(both));
    EXPECT_FALSE(view.CanFixChecksum());
}

TEST(BlockWindow, DefinitionChoiceFollowsTheBlockKind)
{
    BlockEditorView view;
    auto make = [](int32_t primary, int32_t secondary, bool data = false) {
        BlockDetails d;
        d.primaryType = primary;
        d.secondaryType = secondary;
        d.isDataBlock = data;
        return d;
    };
    const std::vector<uint32_t> bitmaps = {881};
    // The rows pin down which clue wins. Block 1 gets the boot definition even with the root's
    // types. A file header's types beat the bitmap list, as the second 881 row shows. Block 5
    // without types has no definition on the old file system but counts as data on the fast one,
    // whose data blocks carry no header. A known primary type with an unexpected secondary one,
    // such as 2 and 7, gives an empty name even there.
    struct Case {
        uint32_t block;
        BlockDetails details;
        bool ffs;
        const char* name;
    } cases[] = {
        {1, make(2, 1), false, "definitions/bootblock.json"},
        {880, make(2, 1), false, "definitions/rootblock.json"},
        {5, make(2, -3), false, "definitions/fileheader.json"},
        {5, make(2, 2), false, "definitions/userdirectory.json"},
        {5, make(16, -3), false, "definitions/fileextension.json"},
        {5, make(8, 0, true), false, "definitions/datablock_ofs.json"},
        {5, make(0, 0, true), true, "definitions/datablock_ffs.json"},
        {881, make(0, 0), false, "definitions/bitmap.json"},
        {881, make(2, -3), false, "definitions/fileheader.json"},
        {5, make(0, 0), false, ""},
        {5, make(0, 0), true, "definitions/datablock_ffs.json"},
        {5, make(2, 7), true, ""},
        {5, make(16, 4), false, ""},
        {5, make(33, 0), true, "definitions/dircache.json"},
    };
    for (const auto& c : cases) {
        // The flag stays on the shared view, so it is set for each row; otherwise a row would
        // inherit the previous one's.
        view.SetIsFFS(c.ffs);
        EXPECT_EQ(view.DefinitionFor(c.block, c.details, bitmaps), c.name) << c.block << " " << c.details.primaryType;
    }
}

// A label is the byte address on the disk, block * 512 + offset, in hex and split into its upper
// part and low 16 bits. Block 880 at offset 0x10 is 450560 + 16 = 0x6E010, shown as 6:e010.
TEST(BlockWindow, AddressLabelsJoinBlockAndOffset)
{
    BlockEditorView view;
    char label[32];
    struct Case {
        uint32_t block;
        int offset;
        const char* text;
    } cases[] = {{2, 0, "0:0400"}, {128, 0, "1:0000"}, {880, 0x10, "6:e010"}, {0, 511, "0:01ff"}};
    for (const auto& c : cases) {
        // No read callback is set, so the labels can depend only on the block number and the
        // offset, not on loaded data.
        view.GoToBlock(c.block);
        // Fatal, because after a failed call the label could be unset or left over from the
        // previous case.
        ASSERT_TRUE(BlockEditorView::AddressHook(&view.GetHexState(), c.offset, label, sizeof(label)));
        EXPECT_STREQ(label, c.text);
    }
}

// The base's own rules, through the smallest editor.
class PlainEditor : public BlockEditorBase {
public:
    void Draw() override {}
    std::vector<uint32_t> visits;
    // Records calls that arrive through the virtual function, which shows that history navigation
    // reaches the derived class's GoToBlock.
    void GoToBlock(uint32_t block) override
    {
        BlockEditorBase::GoToBlock(block);
        visits.push_back(block);
    }
};

TEST(BlockEditorBase, HistoryDropsTheEntriesPastTheCursor)
{
    PlainEditor editor;
    // AddToHistory only records and visits nothing. The cursor ends on 7, the last entry added.
    for (uint32_t b : {5u, 6u, 7u}) editor.AddToHistory(b);
    editor.NavigateToHistoryIndex(0);
    EXPECT_EQ(editor.visits.back(), 5u);
    editor.AddToHistory(9);
    EXPECT_EQ(editor.GetHistory(), (std::vector<uint32_t>{5, 9}));
    EXPECT_EQ(editor.GetHistoryCursor(), 1);
    // 9 is already the entry at the cursor, so it is not added again.
    editor.AddToHistory(9);
    EXPECT_EQ(editor.GetHistory(), (std::vector<uint32_t>{5, 9}));
    // With two entries only indexes 0 and 1 exist. Both calls here are ignored, so the only visit
    // stays the one to block 5.
    editor.NavigateToHistoryIndex(7);
    editor.NavigateToHistoryIndex(-1);
    EXPECT_EQ(editor.visits.size(), 1u);
    // 880 is the default target before any layout is set.
    EXPECT_EQ(editor.RootTarget(), 880u);
    editor.SetDiskLayout(3520, 1760);
    EXPECT_EQ(editor.RootTarget(), 1760u);
}

TEST(BlockEditorBase, HighlightRangesFollowTheFieldsOnShow)
{
    std::vector<ImGuiHexEditorHighlightRange> ranges;
    std::vector<BlockEditorBase::FieldInfo> infos;
    // Fields follow each other without gaps. The ulong takes bytes 0 to 3, and the struct is 2 *
    // (2 + 1) = 6 bytes, 4 to 9. A field without a type takes one byte, 10. The 489 uchars fill 11
    // to 499. The six ulongs of "tail" would reach 523 and are cut at 511, and "beyond" starts at
    // 524, so it gets no range.
    const json definition = json::parse(R"({"fields":[
        {"type":"ulong"},
        {"type":"struct","size":2,"fields":[{"type":"short"},{"type":"uchar"}]},
        {"name":"third"},
        {"type":"uchar","size":489,"color":{"background":"NoSuchColour"}},
        {"type":"ulong","size":6,"name":"tail","color":"Red"},
        {"type":"ulong","name":"beyond"}]})");
    BlockEditorBase::BuildHighlightRanges(definition, 0, true, ranges, infos);
    ASSERT_EQ(ranges.size(), 5u);
    EXPECT_EQ(ranges[0].From, 0);
    EXPECT_EQ(ranges[0].To, 3);
    EXPECT_EQ(ranges[1].From, 4);
    EXPECT_EQ(ranges[1].To, 9);
    EXPECT_EQ(ranges[2].From, 10);
    EXPECT_EQ(ranges[2].To, 10);
    EXPECT_EQ(ranges[3].Color.w, 1.0f);  // a colour the theme lacks is white
    EXPECT_EQ(ranges[4].From, 500);
    EXPECT_EQ(ranges[4].To, 511);
    // The colour of "tail" is a plain string and not an object with a background, and its fill has
    // alpha 0.
    EXPECT_EQ(ranges[4].Color.w, 0.0f);
    EXPECT_EQ(ranges[0].Flags, 62);
    // Only named fields that are on show get an entry, so five ranges give two infos.
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].name, "third");
    EXPECT_EQ(infos[0].first, 10);
    EXPECT_EQ(infos[1].name, "tail");

    // The same vectors are passed again: each call replaces their contents instead of adding to
    // them.
    BlockEditorBase::BuildHighlightRanges(definition, 0, false, ranges, infos);
    EXPECT_EQ(ranges[0].Flags, 14);

    // The second boot block: structure offset 520 is byte 8, offset 4 is not on show.
    const json boot = json::parse(R"({"fields":[{"type":"ulong"},{"type":"ulong"},{"type":"uchar","size":512},
        {"type":"ulong","name":"at 520"}]})");
    // The base of 512 is subtracted from each field and what falls before it is dropped. The two
    // ulongs end at byte 7 and vanish, while the 512 uchars cover 8 to 519 and show as 0 to 7.
    BlockEditorBase::BuildHighlightRanges(boot, 512, true, ranges, infos);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].From, 0);
    EXPECT_EQ(ranges[0].To, 7);
    EXPECT_EQ(ranges[1].From, 8);
    EXPECT_EQ(ranges[1].To, 11);

    // Objects are laid out by key; broken definitions give nothing and do not throw.
    BlockEditorBase::BuildHighlightRanges(
        json::parse(R"({"fields":{"b":{"type":"uchar","name":"b"},"a":{"type":"ulong","name":"a"}}})"), 0, true, ranges,
        infos);
    // The JSON library keeps object keys sorted, so "a" is laid out first although "b" is written
    // first; "b" then starts at byte 4.
    EXPECT_EQ(infos[0].name, "a");
    EXPECT_EQ(infos[1].first, 4);
    for (const char* broken : {"null", "[]", R"({"fields":null})", R"({"fields":5})",
                               R"({"fields":[1,"x",{"name":5,"color":{"background":3}}]})"}) {
        EXPECT_NO_THROW(BlockEditorBase::BuildHighlightRanges(json::parse(broken), 0, true, ranges, infos)) << broken;
    }
}

TEST(BlockEditorBase, HoverRangeLastsOneFrameOverTheDefinitionRanges)
{
    PlainEditor editor;
    editor.SetBlockDefinition(json::parse(R"({"fields":[{"type":"ulong"},{"type":"ulong"}]})"), "x");
    EXPECT_EQ(editor.GetDefinitionRangeCount(), 2);
    editor.SetHoverRange(4, 7);
    // The hover range is appended after the two definition ranges, which puts it at index 2.
    editor.ApplyHoverHighlight();
    ASSERT_EQ(editor.GetHexState().HighlightRanges.size(), 3u);
    EXPECT_EQ(editor.GetHexState().HighlightRanges[2].Flags, 56);
    EXPECT_EQ(editor.GetHexState().HighlightRanges[2].BorderColor.x, 1.0f);
    // No new SetHoverRange came before this call, so the highlight goes. The caller has to set the
    // range again for each frame that needs it.
    editor.ApplyHoverHighlight();
    EXPECT_EQ(editor.GetHexState().HighlightRanges.size(), 2u);
    // A definition without fields clears the ranges but still takes the given name.
    editor.SetBlockDefinition(json::object(), "kept");
    EXPECT_EQ(editor.GetDefinitionRangeCount(), 0);
    EXPECT_EQ(editor.GetDefinitionName(), "kept");
    // Without a manager a definition cannot load.
    editor.LoadDefinition("definitions/rootblock.json");
    EXPECT_TRUE(editor.GetDefinition().is_null());
    EXPECT_EQ(editor.GetDefinitionName(), "");
}

}  // namespace
