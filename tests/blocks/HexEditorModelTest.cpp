// The hex view's editing rules: cursor, selection, nibble editing, text typing and copy.

#include "ui/widgets/HexEditorModel.h"

#include <gtest/gtest.h>

#include <vector>

using vsl::ui::HexEditorModel;

namespace {

// The second argument of Click() selects the text column and the third extends the selection. The
// first click sets the anchor at 10; dragging to 4 and extending to 20 both keep it, giving 4 to
// 10 and then 10 to 20.
TEST(HexEditorModel, ClicksDragsAndShiftExtendTheSelection)
{
    HexEditorModel m;
    EXPECT_EQ(m.SelectionFirst(), -1);
    EXPECT_FALSE(m.IsSelected(0));
    m.Click(10, false, false);
    EXPECT_EQ(m.Cursor(), 10);
    EXPECT_EQ(m.SelectionFirst(), 10);
    m.DragTo(4);
    EXPECT_EQ(m.SelectionFirst(), 4);
    EXPECT_EQ(m.SelectionLast(), 10);
    m.Click(20, true, true);
    EXPECT_EQ(m.SelectionFirst(), 10);
    EXPECT_EQ(m.SelectionLast(), 20);
    EXPECT_TRUE(m.InTextColumn());
    m.ClearSelection();
    EXPECT_EQ(m.SelectionFirst(), 20);
    EXPECT_EQ(m.SelectionLast(), 20);
}

TEST(HexEditorModel, MovesStayInsideTheBuffer)
{
    // A start of -1 stands for no cursor: the first move then lands on 0, not on -1 + 5 = 4. A
    // move past the end goes to the last byte, so 500 + 16 gives 511.
    struct Case {
        int start;
        int delta;
        int expected;
    } cases[] = {{0, -1, 0}, {0, 16, 16}, {500, 16, 511}, {5, -16, 0}, {-1, 5, 0}, {511, 1, 511}};
    for (const auto& c : cases) {
        HexEditorModel m;
        if (c.start >= 0) m.Click(c.start, false, false);
        m.Move(c.delta, false, 512);
        EXPECT_EQ(m.Cursor(), c.expected) << c.start << " " << c.delta;
    }
    HexEditorModel m;
    m.Click(3, false, false);
    m.Move(2, true, 512);
    EXPECT_EQ(m.SelectionFirst(), 3);
    EXPECT_EQ(m.SelectionLast(), 5);
    m.SelectAll(512);
    EXPECT_EQ(m.SelectionFirst(), 0);
    EXPECT_EQ(m.SelectionLast(), 511);
    // Shrinking the buffer pulls the selection's end from 511 to 99; an empty buffer leaves no
    // cursor at all.
    m.Clamp(100);
    EXPECT_EQ(m.SelectionLast(), 99);
    m.Clamp(0);
    EXPECT_FALSE(m.HasCursor());
}

TEST(HexEditorModel, TwoHexDigitsReplaceOneByteAndMoveOn)
{
    HexEditorModel m;
    EXPECT_FALSE(m.TypeHexDigit('a', 0x12, 4));  // no cursor
    m.Click(1, false, false);
    EXPECT_FALSE(m.TypeHexDigit('g', 0x12, 4));
    auto first = m.TypeHexDigit('A', 0x12, 4);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 0xA2);
    EXPECT_EQ(m.Cursor(), 1);
    EXPECT_TRUE(m.OnLowNibble());
    // The model holds no bytes, so the caller passes the current value each time. Handing in 0xA2
    // from the first digit is what makes the result 0xA7.
    auto second = m.TypeHexDigit('7', *first, 4);
    EXPECT_EQ(*second, 0xA7);
    EXPECT_EQ(m.Cursor(), 2);
    // The last byte keeps the cursor.
    m.Click(3, false, false);
    m.TypeHexDigit('0', 0, 4);
    m.TypeHexDigit('0', 0, 4);
    EXPECT_EQ(m.Cursor(), 3);
}

TEST(HexEditorModel, TextColumnTakesPrintableCharactersOnly)
{
    HexEditorModel m;
    m.Click(0, true, false);
    EXPECT_FALSE(m.TypeText(10, 4));
    EXPECT_FALSE(m.TypeText(127, 4));
    // Characters above ASCII are refused too, like the control codes 10 and 127.
    EXPECT_FALSE(m.TypeText(0xE9, 4));
    EXPECT_EQ(m.TypeText('Z', 4), 'Z');
    EXPECT_EQ(m.Cursor(), 1);
}

TEST(HexEditorModel, CopyGivesHexOrTextOfTheSelection)
{
    const std::vector<uint8_t> bytes = {0xDE, 0xAD, 'h', 'i', 0};
    HexEditorModel m;
    EXPECT_EQ(m.CopyText(bytes.data(), 5, false), "");
    m.Click(0, false, false);
    m.DragTo(3);
    EXPECT_EQ(m.CopyText(bytes.data(), 5, false), "de ad 68 69");
    EXPECT_EQ(m.CopyText(bytes.data(), 5, true), "DE AD 68 69");
    m.Click(2, true, false);
    m.DragTo(4);
    // The column clicked last decides the form of the copy: text here, with the zero byte shown as
    // a dot.
    EXPECT_EQ(m.CopyText(bytes.data(), 5, false), "hi.");
}

}  // namespace
