// Find in the block window: a hex or text pattern searched over the whole disk from the last hit,
// forward or backward with wrap-around, and the hit shown in yellow.
#include "ui/disk/BlockEditorView.h"

#include "core/disk/DiskSearcher.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace vsl::ui {

namespace {

template <size_t N>
void CopyText(char (&buffer)[N], const std::string& text)
{
    const size_t length = std::min(text.size(), N - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace

void BlockEditorView::SetAsciiSearchText(const std::string& text)
{
    CopyText(asciiSearchText, text);
}

void BlockEditorView::SetHexSearchText(const std::string& text)
{
    CopyText(hexSearchText, text);
}

void BlockEditorView::SetSearchContext(const std::vector<uint8_t>& pattern, bool caseFlag, SearchType type)
{
    searchType = type;
    caseSensitive = caseFlag;
    if (type == SearchType::Ascii) {
        SetAsciiSearchText(std::string(pattern.begin(), pattern.end()));
        return;
    }
    std::string text;
    for (uint8_t byte : pattern) {
        if (!text.empty()) text.push_back(' ');
        text += fmt::format("{:02X}", byte);
    }
    SetHexSearchText(text);
}

void BlockEditorView::HighlightSearchResult(uint32_t block, uint64_t offset, uint64_t length)
{
    searchHit = {true, block, offset, length};
    GoToBlock(block);
}

void BlockEditorView::PerformSearch(bool backward)
{
    if (diskSearcher == nullptr) return;
    const std::vector<uint8_t> pattern =
        searchType == SearchType::Ascii
            ? std::vector<uint8_t>(asciiSearchText, asciiSearchText + std::strlen(asciiSearchText))
            : core::DiskSearcher::ParseHex(hexSearchText);
    if (pattern.empty()) return;

    uint32_t startBlock = currentBlock;
    uint64_t startOffset = backward ? core::DiskSearcher::kLastByte : 0;
    if (searchHit.active) {
        if (!backward) {
            startBlock = searchHit.block;
            startOffset = searchHit.offset + 1;
        } else if (searchHit.offset > 0) {
            startBlock = searchHit.block;
            startOffset = searchHit.offset - 1;
        } else {
            const uint32_t total = diskSearcher->GetTotalBlocks();
            startBlock = searchHit.block == 0 ? (total == 0 ? 0 : total - 1) : searchHit.block - 1;
            startOffset = core::DiskSearcher::kLastByte;
        }
    }
    // Hex patterns are bytes: they always compare exactly.
    const bool exact = searchType == SearchType::Hex || caseSensitive;
    uint32_t foundBlock = 0;
    uint64_t foundOffset = 0;
    if (!diskSearcher->FindNext(pattern, exact, backward, startBlock, startOffset, foundBlock, foundOffset)) return;
    searchHit = {true, foundBlock, foundOffset, pattern.size()};
    GoToBlock(foundBlock);
}

void BlockEditorView::ApplySearchHighlight()
{
    if (!searchHit.active || searchHit.block != currentBlock || data.empty()) return;
    if (searchHit.offset >= data.size()) return;
    const uint64_t last =
        std::min<uint64_t>(searchHit.offset + std::max<uint64_t>(searchHit.length, 1) - 1, data.size() - 1);
    ImGuiHexEditorHighlightRange range;
    range.From = static_cast<int>(searchHit.offset);
    range.To = static_cast<int>(last);
    range.Color = ImVec4(1, 1, 0, 80 / 255.0f);
    range.BorderColor = ImVec4(1, 1, 0, 1);
    range.Flags = ImGuiHexEditorHighlightFlags_FullSized | ImGuiHexEditorHighlightFlags_Ascii |
                  ImGuiHexEditorHighlightFlags_Border | ImGuiHexEditorHighlightFlags_OverrideBorderColor;
    hexState.HighlightRanges.push_back(range);
}

void BlockEditorView::DrawFindDialog()
{
    if (findRequested) {
        ImGui::OpenPopup("Find");
        findRequested = false;
        focusFindText = true;
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Find", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("Search for:");
    if (focusFindText) {
        ImGui::SetKeyboardFocusHere();
        focusFindText = false;
    }
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll;
    const bool enter = searchType == SearchType::Ascii
                           ? ImGui::InputText("##search_ascii", asciiSearchText, sizeof(asciiSearchText), flags)
                           : ImGui::InputText("##search_hex", hexSearchText, sizeof(hexSearchText), flags);
    int type = static_cast<int>(searchType);
    ImGui::RadioButton("ASCII", &type, 1);
    ImGui::SameLine();
    ImGui::RadioButton("Hex", &type, 0);
    searchType = static_cast<SearchType>(type);
    ImGui::BeginDisabled(searchType == SearchType::Hex);
    ImGui::Checkbox("Case Sensitive", &caseSensitive);
    ImGui::EndDisabled();
    ImGui::Separator();
    const float width = 120.0f * ImGui::GetFontSize() / 13.0f;
    if (ImGui::Button("Find Next", ImVec2(width, 0)) || enter) {
        PerformSearch(false);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Find Previous", ImVec2(width, 0))) {
        PerformSearch(true);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(width, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace vsl::ui
