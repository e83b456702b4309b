/*
 * Draws a scrolling hex and text view of a byte buffer through ImGui's draw list and turns mouse
 * and keyboard input into calls on the state's model. BeginHexEditor measures the columns, draws
 * the rows the clipper asks for and notes the byte under the pointer as it goes. Clicks, drags and
 * keys are applied after drawing, so their effect shows in the next frame. CalcHexEditorWidth uses
 * the same column measurement, which keeps the reported width and the drawn layout in step. Edits
 * go to the write callback when one is set, otherwise straight into the buffer.
 */
#include "ui/widgets/HexEditor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Pixel layout of one row, relative to the row's left edge. It depends on the current font and
// style, so it is measured anew on each use and not kept between frames.
struct HexColumns {
    float charWidth = 0;
    float spacing = 0;
    int perLine = 16;
    int separators = 0;
    float addressWidth = 0;  // address column plus its gap
    float hexWidth = 0;      // every byte cell of one row, separator gaps included
    float cellWidth = 0;

    // The integer division counts the separator gaps already passed: with a gap every 8 bytes,
    // column 7 is shifted by none and column 8 by one.
    float ByteX(int column) const
    {
        const int gaps = separators > 0 ? column / separators : 0;
        return addressWidth + column * cellWidth + gaps * spacing;
    }
    // Text cells are packed one character apart, with neither cell spacing nor separator gaps.
    float TextX(int column) const { return addressWidth + hexWidth + spacing * 0.5f + column * charWidth; }
};

// Counts the gaps inside a row, leaving out one that would follow the last byte: 16 bytes with a
// gap every 8 give 1, 20 give 2, and 4 give 0. It must agree with ByteX, or the text column would
// not start where the hex column ends.
int SeparatorGaps(int perLine, int every)
{
    // The test of the divisor comes first because the division follows; zero or less means no
    // gaps, the same rule as in ByteX.
    if (every <= 0 || perLine / every == 0) return 0;
    return perLine % every == 0 ? perLine / every - 1 : perLine / every;
}

// The width of "0" stands for every character, so glyphs fill their cells evenly only in a
// fixed-width font. With characters 7 wide, spacing 8, 16 bytes a row, a gap every 8 and 8 address
// characters, a cell is 22, the address column 67 and the hex column 352 + 8 + 4 = 364.
HexColumns MeasureColumns(const ImGuiHexEditorState& state)
{
    HexColumns c;
    c.charWidth = ImGui::CalcTextSize("0").x;
    c.spacing = ImGui::GetStyle().ItemSpacing.x;
    // Callers divide by perLine, so zero or a negative setting becomes 16 here; use this value and
    // not BytesPerLine for row arithmetic.
    c.perLine = state.BytesPerLine > 0 ? state.BytesPerLine : 16;
    c.separators = state.Separators;
    c.cellWidth = 2 * c.charWidth + c.spacing;
    c.addressWidth = state.ShowAddress ? (state.AddressChars + 1) * c.charWidth + c.spacing * 0.5f : 0.0f;
    c.hexWidth = c.cellWidth * c.perLine + SeparatorGaps(c.perLine, state.Separators) * c.spacing + c.spacing * 0.5f;
    return c;
}

bool IsLight(const ImVec4& colour)
{
    return colour.w > 0.3f && (0.299f * colour.x + 0.587f * colour.y + 0.114f * colour.z) > 0.55f;
}

// The bytes of a range that lie on one row get one band, with edges only where the range ends.
void DrawBorderEdges(ImDrawList* draw, const ImVec2& min, const ImVec2& max, bool left, bool right, bool top,
                     bool bottom, ImU32 colour)
{
    if (top) draw->AddLine(ImVec2(min.x, min.y), ImVec2(max.x, min.y), colour);
    // The bottom and right lines lie one pixel inside max, so they stay in this cell and not on
    // the first pixels of the next.
    if (bottom) draw->AddLine(ImVec2(min.x, max.y - 1), ImVec2(max.x, max.y - 1), colour);
    if (left) draw->AddLine(ImVec2(min.x, min.y), ImVec2(min.x, max.y), colour);
    if (right) draw->AddLine(ImVec2(max.x - 1, min.y), ImVec2(max.x - 1, max.y), colour);
}

// What the per-byte hook decides for one byte, plus the text colour to start from. Highlight
// ranges are painted directly and are not merged into it.
struct ByteLook {
    ImVec4 fill{0, 0, 0, 0};
    ImVec4 border{0, 0, 0, 0};
    ImVec4 text{1, 1, 1, 1};
    int flags = 0;
    bool hasBorder = false;
    bool borderLeft = false, borderRight = false, borderTop = false, borderBottom = false;
};

// Movement runs first, then copy, then typing, so characters that arrive in the same frame as an
// arrow key go to the new position. perLine must be positive because Home and End divide by it.
void HandleKeys(ImGuiHexEditorState& state, int length, int perLine, int visibleRows)
{
    ImGuiIO& io = ImGui::GetIO();
    auto& model = state.Model;
    const bool shift = io.KeyShift;
    // IsKeyPressed also reports key repeats by default, so holding an arrow key keeps the cursor
    // moving.
    auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key)); };
    if (pressed(ImGuiKey_LeftArrow)) model.Move(-1, shift, length);
    if (pressed(ImGuiKey_RightArrow)) model.Move(1, shift, length);
    if (pressed(ImGuiKey_UpArrow)) model.Move(-perLine, shift, length);
    if (pressed(ImGuiKey_DownArrow)) model.Move(perLine, shift, length);
    // At least one row, so the page keys still move in a view lower than a single row.
    if (pressed(ImGuiKey_PageUp)) model.Move(-perLine * std::max(1, visibleRows), shift, length);
    if (pressed(ImGuiKey_PageDown)) model.Move(perLine * std::max(1, visibleRows), shift, length);
    if (pressed(ImGuiKey_Home)) {
        // A missing cursor is -1 and is treated as byte 0. With 16 bytes a row, Home from byte 37
        // goes to 37 - 5 = 32.
        const int cursor = std::max(0, model.Cursor());
        model.MoveTo(io.KeyCtrl ? 0 : cursor - cursor % perLine, shift, length);
    }
    if (pressed(ImGuiKey_End)) {
        const int cursor = std::max(0, model.Cursor());
        // From byte 37 this asks for 47; in a buffer of 40 bytes MoveTo brings it back to 39, the
        // end of the short last row.
        model.MoveTo(io.KeyCtrl ? length - 1 : cursor - cursor % perLine + perLine - 1, shift, length);
    }
    if (io.KeyCtrl && pressed(ImGuiKey_A)) model.SelectAll(length);
    // Copying comes before the read-only return below, so it works in a view that cannot be
    // edited.
    if (io.KeyCtrl && state.EnableClipboard && pressed(ImGuiKey_C) && model.HasCursor()) {
        const std::string text =
            model.CopyText(static_cast<const uint8_t*>(state.Bytes), length, !state.LowercaseBytes);
        ImGui::SetClipboardText(text.c_str());
    }
    // Characters typed with Ctrl held are shortcuts, so Ctrl+A must not also store an "a" digit.
    if (state.ReadOnly || io.KeyCtrl || !model.HasCursor()) return;
    auto* bytes = static_cast<uint8_t*>(state.Bytes);
    for (int i = 0; i < io.InputQueueCharacters.Size; ++i) {
        const unsigned int c = io.InputQueueCharacters[i];
        // Taken before the model is asked, because typing moves the cursor on and the value
        // belongs to the byte it was on. Reading it again for each character lets several
        // characters from one frame land in turn.
        const int at = model.Cursor();
        if (at < 0 || at >= length) break;
        // The current byte is read afresh so the second digit keeps the first one's nibble; with a
        // write callback this relies on the callback having updated Bytes. The limit of 128 stops
        // larger character codes from being cut down to a char that looks like a digit.
        std::optional<uint8_t> value =
            model.InTextColumn()
                ? model.TypeText(c, length)
                : (c < 128 ? model.TypeHexDigit(static_cast<char>(c), bytes[at], length) : std::nullopt);
        if (!value) continue;
        uint8_t newByte = *value;
        if (state.WriteCallback != nullptr) {
            state.WriteCallback(&state, at, &newByte, 1);
        } else {
            bytes[at] = newByte;
        }
    }
    // Empties the queue so a widget drawn later in the frame does not receive the same characters.
    io.InputQueueCharacters.resize(0);
}

}  // namespace

namespace ImGui {

// Adds up the same columns that drawing uses; the last spacing is a margin on the right.
float CalcHexEditorWidth(const ImGuiHexEditorState& state)
{
    const HexColumns c = MeasureColumns(state);
    float width = c.addressWidth + c.hexWidth;
    if (state.ShowAscii) width += c.charWidth * c.perLine + c.spacing;
    return width + c.spacing;
}

bool BeginHexEditor(const char* id, ImGuiHexEditorState* state, const ImVec2& size, ImGuiWindowFlags windowFlags)
{
    // The view reads the arrow keys itself; keyboard navigation would move the focus instead.
    const bool visible = ImGui::BeginChild(id, size, false, windowFlags | ImGuiWindowFlags_NoNavInputs);
    // Reset before the early return, so a hidden or empty view does not keep reporting last
    // frame's byte.
    state->HoverIndex = -1;
    if (!visible || state->Bytes == nullptr || state->MaxBytes <= 0) {
        // A null buffer counts as length 0, which drops the cursor; a view that is merely out of
        // sight keeps it, limited to the current size.
        state->Model.Clamp(state->Bytes == nullptr ? 0 : state->MaxBytes);
        return visible;
    }
    const int length = state->MaxBytes;
    // The buffer may have shrunk since the last frame, so the cursor is brought inside it before
    // drawing and input use it.
    state->Model.Clamp(length);
    const HexColumns cols = MeasureColumns(*state);
    const int perLine = cols.perLine;
    // Rounded up, so 33 bytes at 16 a row take 3 rows.
    const int rows = (length + perLine - 1) / perLine;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float lineHeight = ImGui::GetTextLineHeight();
    const float rowHeight = lineHeight + style.ItemSpacing.y;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
    const ImVec4 disabledColour = style.Colors[ImGuiCol_TextDisabled];
    const ImVec4 normalColour = style.Colors[ImGuiCol_Text];
    const ImU32 selectionColour = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
    const ImU32 cursorColour = ImGui::GetColorU32(ImGuiCol_NavHighlight);
    const auto* bytes = static_cast<const uint8_t*>(state->Bytes);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool hovered = ImGui::IsWindowHovered();
    const bool focused = ImGui::IsWindowFocused();
    int hoverIndex = -1;
    bool hoverInText = false;
    // Taken before the clipper moves the layout cursor. It already includes the scroll offset, so
    // a row's position is simply origin plus row times height.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    auto& model = state->Model;

    ImGuiListClipper clipper;
    clipper.Begin(rows, rowHeight);
    char label[64];
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const float y = origin.y + row * rowHeight;
            const int rowFirst = row * perLine;
            if (state->ShowAddress) {
                bool named = state->GetAddressNameCallback != nullptr &&
                             state->GetAddressNameCallback(state, rowFirst, label, sizeof(label));
                if (!named)
                    std::snprintf(label, sizeof(label), "%0*X", std::clamp(state->AddressChars, 1, 16), rowFirst);
                // A hook may fill the whole buffer without a terminator; AddText reads up to a
                // zero.
                label[sizeof(label) - 1] = 0;
                draw->AddText(ImVec2(origin.x, y), ImGui::GetColorU32(ImGuiCol_TextDisabled), label);
            }
            for (int col = 0; col < perLine; ++col) {
                const int index = rowFirst + col;
                if (index >= length) break;
                const uint8_t value = bytes[index];
                ByteLook look;
                look.text = (value == 0 && state->RenderZeroesDisabled) ? disabledColour : normalColour;
                ImVec4 hookFill{0, 0, 0, 0}, hookBorder{0, 0, 0, 0};
                int hookFlags = 0;
                if (state->SingleHighlightCallback != nullptr) {
                    // The hook writes straight into look.text, so its text colour counts even
                    // without the Apply flag. Fill and border go into temporaries that are used
                    // only with it.
                    hookFlags = state->SingleHighlightCallback(state, index, &hookFill, &look.text, &hookBorder);
                }
                // A byte lies under a handful of ranges at most; more than the array holds lose their borders.
                const ImGuiHexEditorHighlightRange* applied[16];
                int appliedCount = 0;
                if (hookFlags & ImGuiHexEditorHighlightFlags_Apply) {
                    look.fill = hookFill;
                    look.flags = hookFlags;
                    if (hookFlags & ImGuiHexEditorHighlightFlags_Border) {
                        look.hasBorder = true;
                        look.border = (hookFlags & ImGuiHexEditorHighlightFlags_OverrideBorderColor)
                                          ? hookBorder
                                          : ImGui::ColorConvertU32ToFloat4(textColour);
                        look.borderLeft = look.borderRight = look.borderTop = look.borderBottom = true;
                    }
                }
                const float x = origin.x + cols.ByteX(col);
                // Half the spacing on each side makes neighbouring cells meet, so full-sized fills
                // join into a band, broken only at separator gaps.
                const ImVec2 cellMin(x - cols.spacing * 0.5f, y);
                const ImVec2 cellMax(x + 2 * cols.charWidth + cols.spacing * 0.5f, y + rowHeight);
                const ImVec2 textMin(origin.x + cols.TextX(col), y);
                const ImVec2 textMax(textMin.x + cols.charWidth, y + rowHeight);
                // Paints one byte's fill in either column. The text column takes it only with the
                // Ascii flag; without FullSized the hex fill shrinks to the two digits and the
                // line height.
                auto paint = [&](const ImVec4& fill, int flags, bool inText) {
                    if (fill.w <= 0) return;
                    if (inText && !(flags & ImGuiHexEditorHighlightFlags_Ascii)) return;
                    ImVec2 a = inText ? textMin : cellMin;
                    ImVec2 b = inText ? textMax : cellMax;
                    if (!inText && !(flags & ImGuiHexEditorHighlightFlags_FullSized)) {
                        a.x = x;
                        b.x = x + 2 * cols.charWidth;
                        b.y = y + lineHeight;
                    }
                    draw->AddRectFilled(a, b, ImGui::ColorConvertFloat4ToU32(fill));
                };
                ImVec4 textFor = look.text;
                if (hookFlags & ImGuiHexEditorHighlightFlags_Apply) {
                    paint(look.fill, look.flags, false);
                    if (state->ShowAscii) paint(look.fill, look.flags, true);
                    if ((look.flags & ImGuiHexEditorHighlightFlags_TextAutomaticContrast) && look.fill.w > 0)
                        textFor = IsLight(look.fill) ? ImVec4(0, 0, 0, 1) : ImVec4(1, 1, 1, 1);
                } else {
                    // Ranges are painted in list order, so a later one covers an earlier one, and
                    // the last with automatic contrast and enough alpha picks the text colour.
                    for (const auto& range : state->HighlightRanges) {
                        if (index < range.From || index > range.To) continue;
                        paint(range.Color, range.Flags, false);
                        if (state->ShowAscii) paint(range.Color, range.Flags, true);
                        if ((range.Flags & ImGuiHexEditorHighlightFlags_TextAutomaticContrast) && range.Color.w > 0.3f)
                            textFor = IsLight(range.Color) ? ImVec4(0, 0, 0, 1) : ImVec4(1, 1, 1, 1);
                        // The pointers stay good because nothing changes the vector before the
                        // border loop for this same byte.
                        if (appliedCount < 16) applied[appliedCount++] = &range;
                    }
                }
                // Over the highlight fills but under the characters, which would otherwise be
                // painted over.
                if (model.IsSelected(index)) {
                    draw->AddRectFilled(cellMin, cellMax, selectionColour);
                    if (state->ShowAscii) draw->AddRectFilled(textMin, textMax, selectionColour);
                }
                const char* digits = state->LowercaseBytes ? "0123456789abcdef" : "0123456789ABCDEF";
                const char pair[2] = {digits[value >> 4], digits[value & 15]};
                // pair has no terminator, so the end pointer is required.
                draw->AddText(ImVec2(x, y), ImGui::ColorConvertFloat4ToU32(textFor), pair, pair + 2);
                if (state->ShowAscii) {
                    char shown[2] = {
                        static_cast<char>((value >= 32 && value <= 126) || state->ShowPrintable ? value : '.'), 0};
                    // With ShowPrintable a zero byte would make an empty string and leave a hole
                    // in the column.
                    if (shown[0] == 0) shown[0] = '.';
                    draw->AddText(textMin, ImGui::ColorConvertFloat4ToU32(textFor), shown);
                }
                // Borders last, so a later range's border (the hover range) lies over earlier ones.
                auto border = [&](const ImVec4& colour, bool left, bool right, bool top, bool bottom, int flags) {
                    const ImU32 c = ImGui::ColorConvertFloat4ToU32(colour);
                    DrawBorderEdges(draw, cellMin, cellMax, left, right, top, bottom, c);
                    if (state->ShowAscii && (flags & ImGuiHexEditorHighlightFlags_Ascii))
                        DrawBorderEdges(draw, textMin, textMax, left, right, top, bottom, c);
                };
                if (look.hasBorder) border(look.border, true, true, true, true, look.flags);
                // Stays empty when the hook applied its own look, so a byte gets borders either
                // from the hook or from ranges.
                for (int a = 0; a < appliedCount; ++a) {
                    const ImGuiHexEditorHighlightRange* range = applied[a];
                    if (!(range->Flags & ImGuiHexEditorHighlightFlags_Border)) continue;
                    const ImVec4 colour = (range->Flags & ImGuiHexEditorHighlightFlags_OverrideBorderColor)
                                              ? range->BorderColor
                                              : ImGui::ColorConvertU32ToFloat4(textColour);
                    // An edge is drawn where the neighbour on that side is outside the range or
                    // the row ends. For range 20 to 40 at 16 a row, byte 25 gets top (9 is before
                    // 20) and bottom (41 is past 40), while byte 36 gets only the bottom.
                    border(colour, index == range->From || col == 0, index == range->To || col == perLine - 1,
                           index - perLine<range->From, index + perLine> range->To, range->Flags);
                }
                if (index == model.Cursor()) {
                    const ImVec2 a = model.InTextColumn() ? textMin : ImVec2(x, y);
                    const ImVec2 b = model.InTextColumn() ? textMax : ImVec2(x + 2 * cols.charWidth, y + lineHeight);
                    draw->AddRect(a, b, cursorColour, 0.0f, 0, focused ? 2.0f : 1.0f);
                    // Underlines the second digit when the next hex digit typed will replace it.
                    if (!model.InTextColumn() && model.OnLowNibble())
                        draw->AddLine(ImVec2(x + cols.charWidth, y + lineHeight), ImVec2(b.x, y + lineHeight),
                                      cursorColour, 2.0f);
                }
                // Uses the full cells, half gaps included, so the pointer finds no dead strip
                // between adjoining bytes.
                if (hovered && mouse.y >= y && mouse.y < y + rowHeight) {
                    if (mouse.x >= cellMin.x && mouse.x < cellMax.x) {
                        hoverIndex = index;
                        hoverInText = false;
                    } else if (state->ShowAscii && mouse.x >= textMin.x && mouse.x < textMax.x) {
                        hoverIndex = index;
                        hoverInText = true;
                    }
                }
            }
        }
    }
    clipper.End();
    // Drawing through the draw list reserves no layout space. Going back to the origin and placing
    // a Dummy of the full size gives the child its scroll range.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(CalcHexEditorWidth(*state), rows * rowHeight));

    state->HoverIndex = hoverIndex;
    // On the frame of the press only the click applies; it sets the anchor from which later drags
    // extend the selection.
    if (hoverIndex >= 0 && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        model.Click(hoverIndex, hoverInText, ImGui::GetIO().KeyShift);
    } else if (hoverIndex >= 0 && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && model.HasCursor()) {
        model.DragTo(hoverIndex);
    }
    // Escape also hands the focus back to the parent window in the same frame, so it counts when
    // the view had the keyboard until now.
    if ((focused || state->HadFocus) && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
        model.ClearSelection();
    // Stored after the Escape test, which needs the previous frame's value.
    state->HadFocus = focused;
    if (focused) {
        const int visibleRows = static_cast<int>(ImGui::GetWindowHeight() / rowHeight);
        // Runs after the mouse handling, so keys start from a byte clicked in this frame.
        HandleKeys(*state, length, perLine, visibleRows);
    }
    return visible;
}

void EndHexEditor()
{
    ImGui::EndChild();
}

}  // namespace ImGui
