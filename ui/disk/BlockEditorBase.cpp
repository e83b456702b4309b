#include "ui/disk/BlockEditorBase.h"

#include "core/disk/BlockDefinition.h"
#include "core/disk/DefinitionManager.h"
#include "ui/shell/ColorManager.h"
#include "ui/shell/FontRoles.h"

#include <algorithm>
#include <cinttypes>

namespace vsl::ui {

namespace {

// Font Awesome glyphs of the toolbar.
constexpr char kIconFirst[] = "\xef\x84\x80";     // U+F100 angles-left
constexpr char kIconPrevious[] = "\xef\x84\x84";  // U+F104 angle-left
constexpr char kIconMinus[] = "\xef\x81\xa8";     // U+F068 minus
constexpr char kIconPlus[] = "\xef\x81\xa7";      // U+F067 plus
constexpr char kIconNext[] = "\xef\x84\x85";      // U+F105 angle-right
constexpr char kIconLast[] = "\xef\x84\x81";      // U+F101 angles-right
constexpr char kIconRefresh[] = "\xef\x80\x9e";   // U+F01E rotate-right

ImVec4 Unpack(uint32_t packed)
{
    return ImVec4((packed & 0xFF) / 255.0f, ((packed >> 8) & 0xFF) / 255.0f, ((packed >> 16) & 0xFF) / 255.0f,
                  ((packed >> 24) & 0xFF) / 255.0f);
}

constexpr int kRangeFlags = ImGuiHexEditorHighlightFlags_TextAutomaticContrast |
                            ImGuiHexEditorHighlightFlags_FullSized | ImGuiHexEditorHighlightFlags_Ascii;
constexpr int kBorderFlags = ImGuiHexEditorHighlightFlags_Border | ImGuiHexEditorHighlightFlags_OverrideBorderColor;

bool ToolbarButton(const char* label, bool disabled)
{
    ImGui::BeginDisabled(disabled);
    const bool pressed = ImGui::Button(label);
    ImGui::EndDisabled();
    return pressed;
}

void ToolbarTooltip(const char* text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

}  // namespace

BlockEditorBase::BlockEditorBase()
{
    hexState.ShowAddress = true;
    hexState.RenderZeroesDisabled = true;
    hexState.ShowPrintable = false;
    hexState.ShowAscii = true;
    hexState.Separators = 8;
    hexState.EnableClipboard = true;
    InitHexState();
}

BlockEditorBase::~BlockEditorBase() = default;

void BlockEditorBase::InitHexState()
{
    hexState.BytesPerLine = 16;
    hexState.AddressChars = 8;
    hexState.LowercaseBytes = true;
    hexState.ReadOnly = true;
    hexState.UserData = this;
}

void BlockEditorBase::GoToBlock(uint32_t block)
{
    currentBlock = block;
}

void BlockEditorBase::OnNavigate(uint32_t)
{}

bool BlockEditorBase::ShowsBootBlock() const
{
    return currentBlock == 0 || currentBlock == 1;
}

bool BlockEditorBase::DrawsFieldBorders() const
{
    return true;
}

void BlockEditorBase::SetData(const std::vector<uint8_t>& bytes)
{
    data = bytes;
    hexState.Bytes = data.empty() ? nullptr : data.data();
    hexState.MaxBytes = static_cast<int>(data.size());
}

void BlockEditorBase::LoadDefinition(const std::string& name)
{
    definition = definitionManager != nullptr ? definitionManager->GetDefinition(name) : nlohmann::json();
    if (core::BlockDefinition::IsEmpty(definition)) {
        definitionName.clear();
        ClearHighlights();
        fieldInfos.clear();
        return;
    }
    definitionName = name;
    ApplyHighlights();
}

void BlockEditorBase::SetBlockDefinition(const nlohmann::json& newDefinition, const std::string& name)
{
    definition = newDefinition;
    definitionName = name;
    if (core::BlockDefinition::IsEmpty(definition)) {
        ClearHighlights();
        fieldInfos.clear();
    } else {
        ApplyHighlights();
    }
}

void BlockEditorBase::ApplyHighlights()
{
    hexState.HighlightRanges.clear();
    BuildHighlightRanges(definition, GetViewBaseOffset(), DrawsFieldBorders(), hexState.HighlightRanges, fieldInfos);
    definitionRangeCount = static_cast<int32_t>(hexState.HighlightRanges.size());
}

uint32_t BlockEditorBase::GetFieldSize(const nlohmann::json& field)
{
    return core::BlockDefinition::FieldSize(field);
}

void BlockEditorBase::BuildHighlightRanges(const nlohmann::json& definition, uint32_t baseOffset, bool borders,
                                           std::vector<ImGuiHexEditorHighlightRange>& ranges,
                                           std::vector<FieldInfo>& fieldInfos)
{
    ranges.clear();
    fieldInfos.clear();
    if (!definition.is_object()) return;
    const auto fields = definition.find("fields");
    if (fields == definition.end() || fields->is_null()) return;
    const int flags = borders ? kRangeFlags | kBorderFlags : kRangeFlags;
    int64_t offset = 0;
    core::BlockDefinition::ForEachField(*fields, [&](const nlohmann::json& field) {
        const int64_t size = GetFieldSize(field);
        const int64_t first = std::max<int64_t>(0, offset - baseOffset);
        const int64_t last = std::min<int64_t>(offset + size - 1 - baseOffset, 511);
        if (first <= last) {
            ImGuiHexEditorHighlightRange range;
            range.From = static_cast<int>(first);
            range.To = static_cast<int>(last);
            range.BorderColor = ImVec4(1, 1, 1, 1);
            range.Flags = flags;
            const auto colour = field.is_object() ? field.find("color") : field.end();
            if (field.is_object() && colour != field.end() && colour->is_object()) {
                const auto background = colour->find("background");
                if (background != colour->end()) {
                    // A name that is not text is no theme colour: the theme answers those with white.
                    const std::string name = background->is_string() ? background->get<std::string>() : std::string();
                    range.Color = Unpack(ColorManager::Instance().GetColor(name));
                }
            }
            ranges.push_back(range);
            const auto name = field.is_object() ? field.find("name") : field.end();
            if (field.is_object() && name != field.end() && name->is_string()) {
                fieldInfos.push_back({range.From, range.To, name->get<std::string>()});
            }
        }
        offset += size;
        return true;
    });
}

uint32_t BlockEditorBase::GetViewBaseOffset() const
{
    return definitionName == "definitions/bootblock.json" && currentBlock == 1 ? 512 : 0;
}

void BlockEditorBase::SetHoverRange(int32_t first, int32_t last)
{
    hoverFirst = first;
    hoverLast = last;
    hoverPending = true;
}

void BlockEditorBase::ApplyHoverHighlight()
{
    if (static_cast<int32_t>(hexState.HighlightRanges.size()) > definitionRangeCount)
        hexState.HighlightRanges.resize(static_cast<size_t>(std::max(0, definitionRangeCount)));
    if (!hoverPending) return;
    ImGuiHexEditorHighlightRange range;
    range.From = hoverFirst;
    range.To = hoverLast;
    range.Color = ImVec4(0, 0, 0, 0);
    range.BorderColor = ImVec4(1, 0, 0, 1);
    range.Flags = ImGuiHexEditorHighlightFlags_Ascii | kBorderFlags;
    hexState.HighlightRanges.push_back(range);
    hoverPending = false;
}

void BlockEditorBase::ClearHighlights()
{
    hexState.HighlightRanges.clear();
    definitionRangeCount = 0;
}

std::string BlockEditorBase::FieldNameAt(int32_t index) const
{
    for (const auto& info : fieldInfos) {
        if (index >= info.first && index <= info.last) return info.name;
    }
    return {};
}

void BlockEditorBase::AddToHistory(uint32_t block)
{
    if (historyCursor >= 0 && historyCursor + 1 < static_cast<int32_t>(history.size()))
        history.resize(static_cast<size_t>(historyCursor) + 1);
    if (history.empty()) {
        history.push_back(block);
        historyCursor = 0;
        return;
    }
    if (history.back() == block) return;
    history.push_back(block);
    historyCursor = static_cast<int32_t>(history.size()) - 1;
}

void BlockEditorBase::NavigateToHistoryIndex(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(history.size())) return;
    historyCursor = index;
    GoToBlock(history[static_cast<size_t>(index)]);
}

void BlockEditorBase::SubmitBlockInput()
{
    if (blockInput >= 0) GoToBlock(static_cast<uint32_t>(blockInput));
    blockInputEditing = false;
}

void BlockEditorBase::DrawToolbar()
{
    const bool noData = data.empty();
    const int32_t size = static_cast<int32_t>(history.size());
    char tip[64];

    if (ToolbarButton(kIconFirst, historyCursor < 1) && !history.empty()) {
        historyCursor = 0;
        GoToBlock(history[0]);
    }
    std::snprintf(tip, sizeof(tip), "First (Block %" PRIu32 ")", history.empty() ? 0u : history.front());
    ToolbarTooltip(tip);

    ImGui::SameLine();
    if (ToolbarButton(kIconPrevious, historyCursor < 1) && historyCursor >= 1) {
        --historyCursor;
        GoToBlock(history[static_cast<size_t>(historyCursor)]);
    }
    if (historyCursor >= 1) {
        std::snprintf(tip, sizeof(tip), "Previous (Block %" PRIu32 ")",
                      history[static_cast<size_t>(historyCursor - 1)]);
        ToolbarTooltip(tip);
    } else {
        ToolbarTooltip("No previous block (History)");
    }

    ImGui::SameLine();
    if (ToolbarButton(kIconMinus, noData) && currentBlock != 0) GoToBlock(currentBlock - 1);

    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Block #");
    ImGui::SameLine();
    if (!blockInputEditing) blockInput = static_cast<int32_t>(std::min<uint32_t>(currentBlock, INT32_MAX));
    ImGui::BeginDisabled(noData);
    ImGui::SetNextItemWidth(80.0f * ImGui::GetFontSize() / 13.0f);
    const bool entered = ImGui::InputInt("##block_input", &blockInput, 0, 0, ImGuiInputTextFlags_EnterReturnsTrue);
    if (entered) {
        SubmitBlockInput();
    } else if (ImGui::IsItemActive()) {
        blockInputEditing = true;
    } else if (ImGui::IsItemDeactivatedAfterEdit()) {
        SubmitBlockInput();
    } else {
        blockInputEditing = false;
    }
    ImGui::EndDisabled();

    ImGui::SameLine();
    if (ToolbarButton(kIconPlus, noData)) GoToBlock(currentBlock + 1);

    ImGui::SameLine();
    const bool atEnd = historyCursor >= size - 1;
    if (ToolbarButton(kIconNext, atEnd) && !atEnd) {
        ++historyCursor;
        GoToBlock(history[static_cast<size_t>(historyCursor)]);
    }
    if (!atEnd) {
        std::snprintf(tip, sizeof(tip), "Next (Block %" PRIu32 ")", history[static_cast<size_t>(historyCursor + 1)]);
        ToolbarTooltip(tip);
    } else {
        ToolbarTooltip("No next block (History)");
    }

    ImGui::SameLine();
    if (ToolbarButton(kIconLast, atEnd) && !atEnd) {
        historyCursor = size - 1;
        GoToBlock(history.back());
    }
    std::snprintf(tip, sizeof(tip), "Last (Block %" PRIu32 ")", history.empty() ? 0u : history.back());
    ToolbarTooltip(tip);

    ImGui::SameLine();
    if (ToolbarButton(kIconRefresh, noData)) GoToBlock(currentBlock);
    ToolbarTooltip("Refresh Current Block");

    ImGui::SameLine();
    ImGui::TextUnformatted("|");
    ImGui::SameLine();
    if (ToolbarButton("Boot", noData)) GoToBlock(0);
    ImGui::SameLine();
    if (ToolbarButton("Root", noData)) GoToBlock(RootTarget());
}

void BlockEditorBase::DrawHexEditor(const ImVec2& size, const char* id, int32_t windowFlags)
{
    normalTextColor = ImGui::GetColorU32(ImGuiCol_Text);
    ImGui::PushStyleColor(ImGuiCol_Text, ColorManager::Instance().GetColor("MintGreen"));
    PushFontRole(FontRole::Memory);
    ImGui::BeginHexEditor(id, &hexState, size, windowFlags);
    ImGui::EndHexEditor();
    PopFontRole();
    ImGui::PopStyleColor();
    DrawAddDialog();
    if (hexState.HoverIndex >= 0) {
        const std::string name = FieldNameAt(hexState.HoverIndex);
        if (!name.empty()) ImGui::SetTooltip("%s", name.c_str());
    }
}

}  // namespace vsl::ui
