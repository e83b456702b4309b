#pragma once
// A hex view for Dear ImGui: rows of bytes with an address column and a text column, a cursor and
// selection, coloured highlight ranges, the byte under the pointer, keyboard editing and copy. The
// caller keeps the state record between frames and brackets the view with BeginHexEditor and
// EndHexEditor. The editing rules live in HexEditorModel; this file only draws and reads input.
//
// UI thread only, inside an ImGui frame.

#include "ui/widgets/HexEditorModel.h"

#include <imgui.h>

#include <vector>

enum ImGuiHexEditorHighlightFlags_ {
    ImGuiHexEditorHighlightFlags_None = 0,
    // From the per-byte hook: its colours decorate the byte and the ranges are not consulted.
    ImGuiHexEditorHighlightFlags_Apply = 1 << 0,
    // Black or white text, whichever reads better on the fill.
    ImGuiHexEditorHighlightFlags_TextAutomaticContrast = 1 << 1,
    // The fill covers the spacing around the digits too, so a range reads as one band.
    ImGuiHexEditorHighlightFlags_FullSized = 1 << 2,
    ImGuiHexEditorHighlightFlags_Ascii = 1 << 3,
    ImGuiHexEditorHighlightFlags_Border = 1 << 4,
    ImGuiHexEditorHighlightFlags_OverrideBorderColor = 1 << 5,
};
using ImGuiHexEditorHighlightFlags = int;

struct ImGuiHexEditorHighlightRange {
    int From = 0;  // both inclusive
    int To = 0;
    ImVec4 Color{0, 0, 0, 0};
    ImVec4 BorderColor{1, 1, 1, 1};
    ImGuiHexEditorHighlightFlags Flags = ImGuiHexEditorHighlightFlags_None;
};

struct ImGuiHexEditorState;

// Stores length bytes at offset; returns how many were taken. Without it the view writes itself.
using ImGuiHexEditorWriteHook = int (*)(ImGuiHexEditorState* state, int offset, void* bytes, int length);
// Writes the address label of a byte into buffer; false keeps the view's own label.
using ImGuiHexEditorAddressHook = bool (*)(ImGuiHexEditorState* state, int offset, char* buffer, int size);
// Decorates one byte; textColor arrives holding the colour the view would use.
using ImGuiHexEditorByteHook = ImGuiHexEditorHighlightFlags (*)(ImGuiHexEditorState* state, int offset, ImVec4* fill,
                                                                ImVec4* textColor, ImVec4* border);

struct ImGuiHexEditorState {
    void* Bytes = nullptr;
    int MaxBytes = 0;
    int BytesPerLine = 16;
    bool ShowAddress = true;
    int AddressChars = 8;
    bool LowercaseBytes = true;
    bool RenderZeroesDisabled = true;
    // Characters outside 32..126 in the text column drawn as themselves instead of '.'.
    bool ShowPrintable = false;
    bool ShowAscii = true;
    bool ReadOnly = true;
    int Separators = 8;  // an extra gap every this many bytes; 0 for none
    bool EnableClipboard = true;
    void* UserData = nullptr;
    ImGuiHexEditorWriteHook WriteCallback = nullptr;
    ImGuiHexEditorAddressHook GetAddressNameCallback = nullptr;
    ImGuiHexEditorByteHook SingleHighlightCallback = nullptr;
    std::vector<ImGuiHexEditorHighlightRange> HighlightRanges;

    // Written by the view each frame: the byte under the pointer, -1 when none.
    int HoverIndex = -1;
    bool HadFocus = false;
    vsl::ui::HexEditorModel Model;
};

namespace ImGui {

// Opens a child region with the given id and size and draws the whole view in it; EndHexEditor
// must follow whatever this returns.
bool BeginHexEditor(const char* id, ImGuiHexEditorState* state, const ImVec2& size = ImVec2(0, 0),
                    ImGuiWindowFlags windowFlags = 0);
void EndHexEditor();

// Width the view needs for its columns at the current font (no scrollbar).
float CalcHexEditorWidth(const ImGuiHexEditorState& state);

}  // namespace ImGui
