// The hex view and the block windows in real ImGui frames without a screen: pointer hover and
// clicks, typed digits and characters, keys, copy, and whole block-window frames over a real image.

#include "core/disk/AdfHandler.h"
#include "core/disk/DefinitionManager.h"
#include "tests/disk/TestImages.h"
#include "tests/shell/HeadlessImGui.h"
#include "ui/disk/BlockDetailsView.h"
#include "ui/disk/BlockEditorView.h"
#include "ui/widgets/HexEditor.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <numeric>
#include <string>
#include <vector>

using vsl::test::HeadlessImGui;

namespace {

// Collects what the write hook receives, in call order: the offset and the new value of the byte.
// The tests read it to tell how many edits got through and what they wrote.
struct WriteLog {
    std::vector<std::pair<int, uint8_t>> writes;
};

// Installed as the editor's WriteCallback, with the log passed through UserData. It stores the
// byte into the buffer itself, because the second digit builds on the first: 'B' has to meet the
// 0xA3 that 'a' left behind to give 0xAB. Just the first byte at bytes is taken, whatever the
// length, so the hook fits edits of one byte.
int RecordWrite(ImGuiHexEditorState* state, int offset, void* bytes, int length)
{
    auto* log = static_cast<WriteLog*>(state->UserData);
    const uint8_t value = *static_cast<uint8_t*>(bytes);
    log->writes.emplace_back(offset, value);
    static_cast<uint8_t*>(state->Bytes)[offset] = value;
    return length;
}

// Hosts the hex editor over 512 bytes, 32 rows of 16, and turns byte indexes into pointer
// positions. The geometry is measured while a frame is drawn, so a test must run Frame() once
// before it calls ByteCentre() or Click().
class HexViewFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bytes.resize(512);
        // Each byte holds the low eight bits of its offset: 0x13 sits at 0x13 and again at 0x113.
        // Expected values can thus be read straight from the offsets.
        std::iota(m_bytes.begin(), m_bytes.end(), 0);
        // The state keeps raw pointers to m_bytes and m_log, so the vector must not be resized
        // after this line.
        m_state.Bytes = m_bytes.data();
        m_state.MaxBytes = static_cast<int>(m_bytes.size());
        m_state.ReadOnly = false;
        m_state.UserData = &m_log;
        m_state.WriteCallback = &RecordWrite;
    }
    void Body()
    {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 700));
        ImGui::Begin("hex host");
        ImGui::BeginHexEditor("##hex", &m_state, ImVec2(0, 0));
        // GetItemRectMin() reports the last submitted item, so it has to directly follow
        // BeginHexEditor(). The font and style are also read in here because text can be measured
        // only within a frame.
        m_origin = ImGui::GetItemRectMin();
        m_charWidth = ImGui::CalcTextSize("0").x;
        m_spacing = ImGui::GetStyle().ItemSpacing.x;
        m_rowHeight = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
        ImGui::EndHexEditor();
        ImGui::End();
    }
    void Frame()
    {
        m_imgui.Frame([this] { Body(); });
    }
    // The centre of a byte's hex digits.
    ImVec2 ByteCentre(int index) const
    {
        // Repeats the widget's layout: nine characters before the first byte, half a spacing, then
        // two digits and a spacing per byte, with one more spacing from column 8 on. For 0x13,
        // column 3 of row 1, x is the origin plus 16 characters and 3.5 spacings. The height aims
        // a little above the middle of the row, since a row includes the spacing below its text.
        const int col = index % 16, row = index / 16;
        const float x = m_origin.x + 9 * m_charWidth + m_spacing * 0.5f + col * (2 * m_charWidth + m_spacing) +
                        (col / 8) * m_spacing + m_charWidth;
        return ImVec2(x, m_origin.y + row * m_rowHeight + m_rowHeight * 0.4f);
    }
    // Hover, press and release get a frame each, because ImGui finds clicks by comparing the
    // button with the frame before. A press and release within one frame would go unseen.
    void Click(int index)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ByteCentre(index);
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }
    void Type(const char* text)
    {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Frame();
    }

    HeadlessImGui m_imgui;
    std::vector<uint8_t> m_bytes;
    ImGuiHexEditorState m_state;
    WriteLog m_log;
    // Filled in by Body(); zero until the first frame has been drawn.
    ImVec2 m_origin;
    float m_charWidth = 0, m_spacing = 0, m_rowHeight = 0;
};

TEST_F(HexViewFrames, HoverClickAndTypedDigitsGoThroughTheWriteHook)
{
    Frame();
    ImGui::GetIO().MousePos = ByteCentre(0x13);
    Frame();
    EXPECT_EQ(m_state.HoverIndex, 0x13);
    Click(0x13);
    EXPECT_EQ(m_state.Model.Cursor(), 0x13);
    Type("a");
    Type("B");
    ASSERT_EQ(m_log.writes.size(), 2u);
    // The byte starts as 0x13. 'a' replaces the high nibble and gives 0xA3, then 'B' replaces the
    // low one and gives 0xAB. Both writes go to the same offset, and the cursor moves on after the
    // second.
    EXPECT_EQ(m_log.writes[0], std::make_pair(0x13, uint8_t{0xA3}));
    EXPECT_EQ(m_log.writes[1], std::make_pair(0x13, uint8_t{0xAB}));
    EXPECT_EQ(m_state.Model.Cursor(), 0x14);
    Type("z");
    EXPECT_EQ(m_log.writes.size(), 2u);

    // These are valid digits, unlike the 'z' above, so the unchanged count shows that ReadOnly
    // itself holds the writes back.
    m_state.ReadOnly = true;
    Type("12");
    EXPECT_EQ(m_log.writes.size(), 2u);
}

TEST_F(HexViewFrames, KeysMoveSelectAndCopy)
{
    Frame();
    Click(0x20);
    ImGuiIO& io = ImGui::GetIO();
    m_imgui.PressKey(HeadlessImGui::kRight, [this] { Body(); });
    EXPECT_EQ(m_state.Model.Cursor(), 0x21);
    // Up goes back one row of 16 bytes, from 0x21 to 0x11. That byte becomes the fixed end of the
    // selection which the two shifted presses stretch to 0x13.
    m_imgui.PressKey(265 /* up */, [this] { Body(); });
    EXPECT_EQ(m_state.Model.Cursor(), 0x11);
    io.KeyShift = true;
    m_imgui.PressKey(HeadlessImGui::kRight, [this] { Body(); });
    m_imgui.PressKey(HeadlessImGui::kRight, [this] { Body(); });
    io.KeyShift = false;
    EXPECT_EQ(m_state.Model.SelectionFirst(), 0x11);
    EXPECT_EQ(m_state.Model.SelectionLast(), 0x13);
    io.KeyCtrl = true;
    m_imgui.PressKey(67 /* C */, [this] { Body(); });
    io.KeyCtrl = false;
    ASSERT_NE(ImGui::GetClipboardText(), nullptr);
    EXPECT_STREQ(ImGui::GetClipboardText(), "11 12 13");
    m_imgui.PressKey(HeadlessImGui::kEscape, [this] { Body(); });
    // Escape collapses the selection onto the cursor at 0x13, not onto its start at 0x11.
    EXPECT_EQ(m_state.Model.SelectionFirst(), 0x13);
}

TEST(BlockWindowFrames, DrawsEveryKindOfBlockAndTheEmptyState)
{
    vsl::test::TempDir dir;
    const auto image = dir.Path() / "testofs.adf";
    // The handler works on a private copy, so the shared image stays out of reach of this test.
    std::filesystem::copy_file(vsl::test::AdfDir() / "testofs.adf", image);
    vsl::core::AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image.string()));
    vsl::core::DefinitionManager definitions{VSL_SOURCE_DIR};  // the repository's, wherever the build is
    vsl::ui::BlockEditorView view;
    view.SetDefinitionManager(&definitions);
    view.SetOnReadBlock([&](uint32_t b) { return handler.ReadBlock(b); });
    view.SetOnAnalyzeBlock([&](uint32_t b, std::span<const uint8_t> d) { return handler.AnalyzeBlock(b, d); });
    view.SetOnReadOriginalBlock([&](uint32_t b) { return handler.ReadBlockFromDisk(b); });
    std::vector<std::pair<int, int>> hovers;
    view.SetOnHoverRange([&](int32_t first, int32_t last) { hovers.emplace_back(first, last); });

    HeadlessImGui imgui;
    ImGuiIO& ioRef = ImGui::GetIO();
    const uint32_t header = handler.FindFile(0, "MOON.GIF");
    // Block 880 is the root of a double-density disk with 1760 blocks, so 5000 lies past the end
    // and the windows have to cope with a block that cannot be read.
    for (uint32_t block : {0u, 1u, 880u, 881u, header, header + 1, 1000u, 5000u}) {
        view.GoToBlock(block);
        // ImGui settles window and table sizes over several frames, so a single frame per block
        // would leave later layout passes untested.
        for (int i = 0; i < 3; ++i) imgui.Frame([&] { view.Draw(); });
    }
    // The pointer over the details table highlights the row's bytes in the hex view.
    view.GoToBlock(880);
    // ImGui knows a window by name only once it has been drawn, so this lookup depends on the
    // frames above.
    ImGuiWindow* details = ImGui::FindWindowByName(vsl::ui::BlockEditorView::kDetailsTitle);
    ASSERT_NE(details, nullptr);
    ioRef.MousePos = ImVec2(details->Pos.x + 40, details->Pos.y + details->TitleBarHeight() + 60);
    for (int i = 0; i < 3; ++i) imgui.Frame([&] { view.Draw(); });
    EXPECT_FALSE(hovers.empty());
    view.SetData({});
    imgui.Frame([&] { view.Draw(); });
}

TEST(BlockWindowFrames, BrokenDefinitionsNeitherThrowNorStopTheTable)
{
    // Each text is valid JSON of the wrong shape: numbers where lists or names belong, entries
    // that are no objects, lookups without values, a struct far larger than the block, and a list
    // at the top level.
    const char* broken[] = {
        R"({"fields": 5})",
        R"({"name": 7, "fields": [1, "x", null, {"name": 5, "type": 3, "size": "x", "comment": []}]})",
        R"({"fields": [{"type": "ulong", "lookup": "t"}], "lookups": 4})",
        R"({"fields": [{"type": "ulong", "lookup": "t"}], "lookups": {"t": {"type": "bitfield"}}})",
        R"({"fields": [{"type": "ulong", "lookup": "t"}], "lookups": {"t": {"type": "bitfield", "values": {"x": 1, "2": []}}}})",
        R"({"fields": [{"type": "ulong", "lookup": "t"}], "lookups": {"t": {"type": "flag_string", "values": [1, {"mask": "a", "char": 5, "inverted": "yes"}]}}})",
        R"({"fields": [{"type": "struct", "struct_type": "date", "fields": {"a": 1}}, {"type": "struct", "size": 100000, "fields": [{"type": "ulong"}]}]})",
        R"({"fields": [{"type": "ulong", "color": {"background": 3, "foreground": []}}, {"type": "ulong", "color": "Red"}]})",
        R"({"fields": [{"type": "ulong", "checksumType": 1, "blocktarget": "true", "format": 5}]})",
        R"([{"type": "ulong"}])",
    };
    const std::vector<uint8_t> data(512, 0xA5);
    vsl::core::BlockDetails details;
    vsl::ui::BlockDetailsView table;
    // With a hover callback set and the pointer resting inside the window, drawing can reach the
    // hover code as well as the plain rows.
    table.SetOnHoverRange([](int, int) {});
    HeadlessImGui imgui;
    ImGui::GetIO().MousePos = ImVec2(60, 80);
    for (const char* text : broken) {
        // Parsed outside the check below, so a typing mistake in a test text is not mistaken for a
        // failure of the table.
        const nlohmann::json definition = nlohmann::json::parse(text);
        EXPECT_NO_THROW(imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 700));
            ImGui::Begin("details");
            table.Draw(definition, data, 0, details);
            ImGui::End();
        })) << text;
    }
}

// In a window as narrow as a docked Block Details, the Name column still holds a whole field name
// ("hash_table_size") beside its seven other columns.
TEST(BlockDetailsTable, TheNameColumnHoldsWholeNamesInANarrowWindow)
{
    const nlohmann::json definition = nlohmann::json::parse(R"j({"name": "Root Block", "fields": [
        {"name": "hash_table_size", "type": "ulong", "size": 1},
        {"name": "Directory Cache Block", "type": "ulong", "size": 1}]})j");
    const std::vector<uint8_t> data(512, 0);
    vsl::core::BlockDetails details;
    vsl::ui::BlockDetailsView table;
    HeadlessImGui imgui;
    float nameColumn = 0, needed = 0;
    // Column widths depend on earlier frames, so the value kept is that of the third.
    for (int frame = 0; frame < 3; ++frame) {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(420, 300));
            ImGui::Begin("details");
            table.Draw(definition, data, 0, details);
            ImGui::End();
            needed = ImGui::CalcTextSize("hash_table_size").x;
            // The table is recognised by its eight columns. If that count changes, nameColumn
            // stays 0 and the check at the end fails, so the number here must follow the table.
            for (ImGuiTable& t : ImGui::GetCurrentContext()->Tables.Buf)
                if (t.ColumnsCount == 8) nameColumn = t.Columns[0].WidthGiven;
        });
    }
    // The name shares its column with one level of tree indent, which is why that is added to the
    // text width. The longer second name is in the table but is not required to fit.
    EXPECT_GE(nameColumn, needed + ImGui::GetStyle().IndentSpacing) << "the Name column is cut";
}

}  // namespace
