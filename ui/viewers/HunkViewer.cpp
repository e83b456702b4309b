/*
 * Draws a parsed hunk file as a summary above two side-by-side panes, a coloured block list and
 * the details of the chosen block. SetData stores a parse result and clears the selection; on each
 * draw DrawContents reads that result and either prints the parser's error or runs DrawSummary,
 * DrawHunkList and, for a selection in range, DrawHunkDetails. The list and the details share
 * selectedIndex, a position in result.hunks and not the block's own index field, so a click in the
 * list shows in the details pane within the same frame.
 */
#include "ui/viewers/HunkViewer.h"

#include "ui/shell/FontRoles.h"

#include <imgui.h>

#include <atomic>
#include <cstdio>

namespace vsl::ui {

namespace {

// The list and the closing sentence of the details both take their colour from here, so a block
// looks the same in both panes. The three relocation widths share one colour, as do symbols and
// debug data; a type without a case is drawn white.
ImVec4 TypeColour(core::HunkType type)
{
    switch (type) {
    case core::HunkType::Code: return {0.4f, 1.0f, 0.4f, 1.0f};
    case core::HunkType::Data: return {0.4f, 0.8f, 1.0f, 1.0f};
    case core::HunkType::Bss: return {1.0f, 0.8f, 0.4f, 1.0f};
    case core::HunkType::Reloc32:
    case core::HunkType::Reloc16:
    case core::HunkType::Reloc8: return {0.8f, 0.6f, 1.0f, 1.0f};
    case core::HunkType::Symbol:
    case core::HunkType::Debug: return {0.6f, 0.6f, 0.6f, 1.0f};
    default: return {1.0f, 1.0f, 1.0f, 1.0f};
    }
}

// Gives each viewer its own string even when titles match. The counter is incremented before use,
// so the first result is "HunkViewer1"; being atomic, it never hands the same number to two
// callers.
std::string NextIdentity()
{
    static std::atomic<unsigned> counter{0};
    return "HunkViewer" + std::to_string(++counter);
}

}  // namespace

HunkViewer::HunkViewer(const std::string& title)
    : View(Info{title, NextIdentity(), title, "Viewers", "", ImVec2(550.0f, 450.0f)})
{}

// Keeps its own copy of the result, so the caller may drop or change theirs afterwards. The
// selection is reset because an index into the old block list could point at an unrelated block in
// the new one.
void HunkViewer::SetData(const core::HunkParseResult& parsed, const std::string& name)
{
    result = parsed;
    fileName = name;
    selectedIndex = -1;
}

// Picks the largest unit that gives at least 1 and keeps one decimal for KB and MB: 1023 gives
// "1023 B", 1536 gives "1.5 KB" and 1048576 gives "1.0 MB". Both limits belong to the larger unit.
std::string HunkViewer::FormatSize(uint32_t bytes)
{
    char text[32];
    if (bytes >= 1048576u) {
        std::snprintf(text, sizeof(text), "%.1f MB", double(float(bytes) / 1048576.0f));
    } else if (bytes >= 1024u) {
        std::snprintf(text, sizeof(text), "%.1f KB", double(float(bytes) / 1024.0f));
    } else {
        std::snprintf(text, sizeof(text), "%u B", bytes);
    }
    return text;
}

void HunkViewer::DrawContents()
{
    // This early return comes before PushFontRole, so the push and pop below stay balanced. A new
    // early exit further down would have to pop the font itself.
    if (!result.valid) {
        ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "Parse Error:");
        ImGui::TextWrapped("%s", result.error.c_str());
        return;
    }
    PushFontRole(FontRole::Code);
    DrawSummary();
    ImGui::Separator();
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // The list takes 45% of the width left under the summary, and a height of 0 means the rest of
    // the window. EndChild must follow BeginChild whatever that returns, unlike EndTable, which is
    // called only after BeginTable returned true.
    ImGui::BeginChild("##HunkList", ImVec2(available.x * 0.45f, 0), true);
    DrawHunkList();
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##HunkDetails", ImVec2(0, 0), true);
    // Select stores any number unchecked, so the range is tested here, at the point of use. -1
    // means nothing is selected and leads to the hint, as does an index past the end.
    if (selectedIndex >= 0 && size_t(selectedIndex) < result.hunks.size()) {
        DrawHunkDetails(result.hunks[size_t(selectedIndex)]);
    } else {
        ImGui::TextDisabled("Select a hunk to view details");
    }
    ImGui::EndChild();
    PopFontRole();
}

std::string HunkViewer::HunkCountText(const core::HunkParseResult& parsed)
{
    return "Hunks: " + std::to_string(parsed.hunkCount);
}

void HunkViewer::DrawSummary()
{
    ImGui::Text("File: %s", fileName.c_str());
    ImGui::SameLine();
    // Grey stays for any fileType other than 1, 2 or 3. The colour depends on the number, while
    // the text in brackets comes from fileTypeName.
    ImVec4 kindColour(0.6f, 0.6f, 0.6f, 1.0f);
    if (result.fileType == 1) kindColour = {0.4f, 0.8f, 0.4f, 1.0f};
    if (result.fileType == 2) kindColour = {1.0f, 0.8f, 0.4f, 1.0f};
    if (result.fileType == 3) kindColour = {0.4f, 0.6f, 1.0f, 1.0f};
    ImGui::TextColored(kindColour, "[%s]", result.fileTypeName.c_str());
    if (ImGui::BeginTable("##Stats", 4, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(HunkCountText(result).c_str());
        ImGui::TableNextColumn();
        ImGui::Text("Code: %s", FormatSize(result.totalCodeSize).c_str());
        ImGui::TableNextColumn();
        ImGui::Text("Data: %s", FormatSize(result.totalDataSize).c_str());
        ImGui::TableNextColumn();
        ImGui::Text("BSS: %s", FormatSize(result.totalBssSize).c_str());
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // The two flags combine to "CHIP FAST", "CHIP" or "FAST". The last needs no test of its
        // own, because this condition has already ruled out both being false. With neither set,
        // the file asks for no particular memory and "ANY" is shown.
        if (result.hasChipHunks || result.hasFastHunks) {
            const char* memory = result.hasChipHunks && result.hasFastHunks ? "CHIP FAST"
                                 : result.hasChipHunks                      ? "CHIP"
                                                                            : "FAST";
            ImGui::TextColored(ImVec4(1.0f, 1.0f, 0.4f, 1.0f), "Mem: %s", memory);
        } else {
            ImGui::TextDisabled("Mem: ANY");
        }
        ImGui::TableNextColumn();
        ImGui::Text("Relocs: %u", result.totalRelocations);
        ImGui::TableNextColumn();
        ImGui::Text("Symbols: %u", result.totalSymbols);
        ImGui::EndTable();
    }
}

void HunkViewer::DrawHunkList()
{
    ImGui::Text("Hunks (%zu)", result.hunks.size());
    ImGui::Separator();
    for (size_t i = 0; i < result.hunks.size(); ++i) {
        const core::HunkInfo& hunk = result.hunks[i];
        // The position serves as the ImGui ID, so two rows with identical labels still react to
        // clicks separately.
        ImGui::PushID(int(i));
        char label[64];
        // A long type name is cut to fit the 64 bytes, and snprintf still ends the text with a
        // zero.
        std::snprintf(label, sizeof(label), "%2d: %s", hunk.index, hunk.typeName.c_str());
        ImGui::PushStyleColor(ImGuiCol_Text, TypeColour(hunk.type));
        if (ImGui::Selectable(label, selectedIndex == int(i))) selectedIndex = int(i);
        ImGui::PopStyleColor();
        if (hunk.fileSize != 0) {
            // The size starts a fixed distance from the right edge, so sizes line up whatever the
            // label length. The 60 pixels are meant for a 16-pixel font and grow with it: a
            // 32-pixel font gives 120.
            ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 60.0f * ImGui::GetFontSize() / 16.0f);
            ImGui::TextDisabled("%s", FormatSize(hunk.fileSize).c_str());
        }
        ImGui::PopID();
    }
}

void HunkViewer::DrawHunkDetails(const core::HunkInfo& hunk)
{
    ImGui::Text("Hunk #%d: %s", hunk.index, hunk.typeName.c_str());
    ImGui::Separator();
    if (ImGui::BeginTable("##HunkInfo", 2)) {
        ImGui::TableSetupColumn("Label", ImGuiTableColumnFlags_WidthFixed, 100.0f * ImGui::GetFontSize() / 16.0f);
        ImGui::TableSetupColumn("Value");
        // Starts a new table row, writes the label and leaves the cursor in the value column, so
        // the next item drawn after a call becomes the value. Each call therefore needs its value
        // drawn straight after it.
        auto row = [](const char* label) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextDisabled("%s", label);
            ImGui::TableNextColumn();
        };
        row("Type:");
        ImGui::TextUnformatted(hunk.typeName.c_str());
        if (hunk.fileSize != 0) {
            row("Size:");
            ImGui::Text("%s (%u bytes)", FormatSize(hunk.fileSize).c_str(), hunk.fileSize);
        }
        // Shown only when it adds something to the size row. A block with 0 bytes in the file and
        // 1024 allocated gets this row and no "Size:" row; one with 1024 for both gets only
        // "Size:".
        if (hunk.allocSize != 0 && hunk.allocSize != hunk.fileSize) {
            row("Alloc Size:");
            ImGui::Text("%s (%u bytes)", FormatSize(hunk.allocSize).c_str(), hunk.allocSize);
        }
        row("File Offset:");
        ImGui::Text("0x%08X", hunk.fileOffset);
        if (hunk.memoryFlags != 0) {
            row("Memory:");
            ImGui::TextColored(ImVec4(1.0f, 1.0f, 0.4f, 1.0f), "%s",
                               core::HunkParser::GetMemoryFlagsString(hunk.memoryFlags).c_str());
        }
        if (hunk.memoryAttributes != 0) {
            row("Attributes:");
            ImGui::Text("0x%08X", hunk.memoryAttributes);
        }
        ImGui::EndTable();
    }
    // Pixel sizes are written for a 16-pixel font and multiplied by this, so the child areas keep
    // room for about as many lines at other font sizes.
    const float scale = ImGui::GetFontSize() / 16.0f;
    if (!hunk.symbols.empty()) {
        ImGui::Spacing();
        if (ImGui::CollapsingHeader("Symbols", ImGuiTreeNodeFlags_DefaultOpen)) {
            ImGui::BeginChild("##Symbols", ImVec2(0, 100 * scale), true);
            for (const std::string& name : hunk.symbols) ImGui::BulletText("%s", name.c_str());
            ImGui::EndChild();
        }
    }
    if (!hunk.relocations.empty()) {
        ImGui::Spacing();
        if (ImGui::CollapsingHeader("Relocations")) {
            ImGui::Text("%zu relocation(s)", hunk.relocations.size());
            ImGui::BeginChild("##Relocs", ImVec2(0, 80 * scale), true);
            // Only the first 20 offsets are listed, which bounds the text drawn per frame for
            // large tables. With 23 relocations, 20 lines are followed by "... and 3 more"; with
            // 20 or fewer that last line is left out.
            const size_t shown = std::min<size_t>(hunk.relocations.size(), 20);
            for (size_t i = 0; i < shown; ++i) ImGui::Text("  0x%08X", hunk.relocations[i]);
            if (hunk.relocations.size() > shown)
                ImGui::TextDisabled("  ... and %zu more", hunk.relocations.size() - shown);
            ImGui::EndChild();
        }
    }
    ImGui::Spacing();
    // Ends the details with a plain sentence about the block's type in its list colour. Types
    // without a case here add nothing.
    switch (hunk.type) {
    case core::HunkType::Code: ImGui::TextColored(TypeColour(hunk.type), "Executable code segment"); break;
    case core::HunkType::Data: ImGui::TextColored(TypeColour(hunk.type), "Initialized data segment"); break;
    case core::HunkType::Bss: ImGui::TextColored(TypeColour(hunk.type), "Uninitialized data (zeroed at load)"); break;
    case core::HunkType::Reloc32: ImGui::TextColored(TypeColour(hunk.type), "32-bit relocation table"); break;
    case core::HunkType::Symbol: ImGui::TextColored(TypeColour(hunk.type), "Symbol table for debugging"); break;
    case core::HunkType::Debug: ImGui::TextColored(TypeColour(hunk.type), "Debug information"); break;
    default: break;
    }
}

}  // namespace vsl::ui
