#include "ui/disk/BlockDetailsView.h"

#include "core/disk/BlockDefinition.h"
#include "core/disk/BlockFieldDecoder.h"
#include "ui/shell/ColorManager.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace vsl::ui {

namespace {

using core::BlockDefinition;
using core::BlockFieldDecoder;

constexpr ImU32 kLinkColour = IM_COL32(100, 180, 255, 255);
constexpr ImU32 kRowHoverColour = IM_COL32(255, 100, 100, 80);
// Definitions nest structs one or two deep; a broken file cannot recurse without end.
constexpr int kMaxDepth = 16;

}  // namespace

uint32_t BlockDetailsView::GetFieldSize(const nlohmann::json& field)
{
    return BlockDefinition::FieldSize(field);
}

void BlockDetailsView::ParseFormat(const std::string& text, std::string& format, int& width)
{
    BlockFieldDecoder::ParseFormat(text, format, width);
}

std::string BlockDetailsView::FormatDate(uint32_t days, uint32_t minutes, uint32_t ticks)
{
    return BlockFieldDecoder::FormatDate(days, minutes, ticks);
}

void BlockDetailsView::Draw(const nlohmann::json& newDefinition, const std::vector<uint8_t>& newData,
                            uint32_t newBaseOffset, const core::BlockDetails& newDetails)
{
    definition = &newDefinition;
    data = &newData;
    baseOffset = newBaseOffset;
    details = &newDetails;
    if (BlockDefinition::IsEmpty(newDefinition) || !newDefinition.is_object()) {
        ImGui::TextDisabled("No structure definition for this block.");
        return;
    }
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersV |
                                  ImGuiTableFlags_NoBordersInBody | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("##structure_table", 8, flags, ImVec2(0, 0))) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    // The names are the table's point: their column starts wide enough for the longest ones the
    // definitions give ("Directory Cache Block") under two levels of nesting; the rest share what is left.
    const float nameWidth = ImGui::CalcTextSize("Directory Cache Block").x + 2.0f * ImGui::GetStyle().IndentSpacing +
                            ImGui::GetTreeNodeToLabelSpacing();
    ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_NoHide | ImGuiTableColumnFlags_WidthFixed, nameWidth);
    for (const char* name : {"Raw", "Value", "Start", "Size", "Type", "Color", "Comment"})
        ImGui::TableSetupColumn(name);
    ImGui::TableHeadersRow();
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    const std::string title = BlockDefinition::Text(newDefinition, "name", "Structure");
    if (ImGui::TreeNodeEx(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_SpanFullWidth)) {
        uint32_t offset = 0;
        const auto fields = newDefinition.find("fields");
        if (fields != newDefinition.end()) {
            BlockDefinition::ForEachField(*fields, [&](const nlohmann::json& field) {
                DrawField(field, offset, 0);
                return true;
            });
        }
        ImGui::TreePop();
    }
    ImGui::EndTable();
}

void BlockDetailsView::RowHover(float top, uint32_t start, uint32_t size)
{
    const float padding = ImGui::GetStyle().CellPadding.y;
    const float mouseY = ImGui::GetIO().MousePos.y;
    if (mouseY < top - padding || mouseY >= top + padding + ImGui::GetTextLineHeight()) return;
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return;
    const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(start) - baseOffset);
    const int64_t last = std::min<int64_t>(511, static_cast<int64_t>(start) + size - baseOffset - 1);
    if (last < first || !hoverRangeCallback) return;
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, kRowHoverColour);
    hoverRangeCallback(static_cast<int>(first), static_cast<int>(last));
}

void BlockDetailsView::DrawField(const nlohmann::json& field, uint32_t& offset, int depth)
{
    if (!field.is_object() || depth > kMaxDepth) return;  // not a field: drawn as nothing
    ImGui::PushID(static_cast<int>(offset));
    const std::string name = BlockDefinition::Text(field, "name", "Unknown");
    const std::string type = BlockDefinition::Text(field, "type", "uchar");
    const std::string comment = BlockDefinition::Text(field, "comment", "");
    int64_t count = BlockDefinition::Number(field, "size", 0);
    if (count <= 0) count = 1;
    const bool unused = name == "unused";
    if (unused) ImGui::PushStyleColor(ImGuiCol_Text, ColorManager::Instance().GetColor("Unused"));
    const uint32_t elementSize = BlockDefinition::ElementSize(type);
    const bool isArray = count > 1 && type != "char" && type != "uchar" && type != "struct";
    const uint32_t start = offset;

    if (type == "struct") {
        const uint32_t size = GetFieldSize(field);
        ImGui::TableNextRow();
        const float top = ImGui::GetCursorScreenPos().y;
        ImGui::TableSetColumnIndex(0);
        const std::string structType = BlockDefinition::Text(field, "struct_type", "");
        const std::string label = (structType.empty() ? name : structType) + "###" + name;
        const bool open = ImGui::TreeNodeEx(label.c_str(), ImGuiTreeNodeFlags_SpanFullWidth);
        ImGui::TableSetColumnIndex(1);
        ImGui::TextUnformatted(name.c_str());
        ImGui::TableSetColumnIndex(2);
        if (structType == "date" && field.contains("fields")) {
            BlockFieldDecoder decoder(*definition, *data, baseOffset, details);
            const std::string date = decoder.DateText(field, start);
            if (date == "Invalid Date Struct")
                ImGui::TextDisabled("%s", date.c_str());
            else
                ImGui::TextUnformatted(date.c_str());
        } else {
            ImGui::TextDisabled("-");
        }
        DrawGroupTail(field, start, size, "struct", comment);
        RowHover(top, start, size);
        if (open) {
            // Every repetition is drawn, so the rows after an open struct keep the offsets they
            // have while it is closed.
            const auto members = field.find("fields");
            for (int64_t copy = 0; copy < std::min<int64_t>(count, 64) && members != field.end(); ++copy) {
                BlockDefinition::ForEachField(*members, [&](const nlohmann::json& member) {
                    DrawField(member, offset, depth + 1);
                    return true;
                });
            }
            offset = start + size;
            ImGui::TreePop();
        } else {
            offset += size;
        }
    } else if (isArray) {
        const uint32_t size = static_cast<uint32_t>(std::min<int64_t>(count * elementSize, 1 << 20));
        ImGui::TableNextRow();
        const float top = ImGui::GetCursorScreenPos().y;
        ImGui::TableSetColumnIndex(0);
        const bool open = ImGui::TreeNodeEx(name.c_str(), ImGuiTreeNodeFlags_SpanFullWidth);
        ImGui::TableSetColumnIndex(1);
        ImGui::TextDisabled("(Array)");
        ImGui::TableSetColumnIndex(2);
        ImGui::TextDisabled("-");
        DrawGroupTail(field, start, size, type + "[" + std::to_string(count) + "]", comment);
        RowHover(top, start, size);
        if (open) {
            const uint32_t elements = size / elementSize;
            ImGuiListClipper clipper;
            clipper.Begin(static_cast<int>(elements));
            while (clipper.Step()) {
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    const uint32_t at = start + static_cast<uint32_t>(i) * elementSize;
                    char label[24];
                    std::snprintf(label, sizeof(label), "[%u]", static_cast<unsigned>(i));
                    DrawValueRow(field, label, type, elementSize, at, nullptr);
                }
            }
            ImGui::TreePop();
        }
        offset += size;
    } else {
        const uint32_t size = static_cast<uint32_t>(std::min<int64_t>(count * elementSize, 1 << 20));
        DrawValueRow(field, name.c_str(), type, size, start, &comment);
        offset += size;
    }
    if (unused) ImGui::PopStyleColor();
    ImGui::PopID();
}

void BlockDetailsView::DrawGroupTail(const nlohmann::json& field, uint32_t start, uint32_t size,
                                     const std::string& typeText, const std::string& comment)
{
    ImGui::TableSetColumnIndex(3);
    ImGui::Text("%u", start);
    ImGui::TableSetColumnIndex(4);
    ImGui::Text("%u", size);
    ImGui::TableSetColumnIndex(5);
    ImGui::TextUnformatted(typeText.c_str());
    ImGui::TableSetColumnIndex(6);
    DrawColorPreview(field);
    ImGui::TableSetColumnIndex(7);
    ImGui::TextUnformatted(comment.c_str());
}

void BlockDetailsView::DrawValueRow(const nlohmann::json& field, const char* label, const std::string& type,
                                    uint32_t size, uint32_t start, const std::string* comment)
{
    ImGui::TableNextRow();
    const float top = ImGui::GetCursorScreenPos().y;
    ImGui::TableSetColumnIndex(0);
    ImGui::Indent();
    ImGui::TextUnformatted(label);
    ImGui::Unindent();
    // A structure over two blocks (the boot block) has fields in the block not shown: they are named
    // as such, not read past the shown block's end.
    const uint64_t shownEnd = uint64_t{baseOffset} + data->size();
    const char* elsewhere = start >= shownEnd                      ? "(in the next block)"
                            : uint64_t{start} + size <= baseOffset ? "(in the previous block)"
                                                                   : nullptr;
    ImGui::TableSetColumnIndex(1);
    if (elsewhere != nullptr)
        ImGui::TextDisabled("%s", elsewhere);
    else
        DrawRawValue(field, type, size, start);
    ImGui::TableSetColumnIndex(2);
    if (elsewhere != nullptr)
        ImGui::TextDisabled("-");
    else
        DrawProcessedValue(field, type, size, start);
    ImGui::TableSetColumnIndex(3);
    ImGui::Text("%u", start);
    ImGui::TableSetColumnIndex(4);
    ImGui::Text("%u", size);
    ImGui::TableSetColumnIndex(5);
    ImGui::TextUnformatted(type.c_str());
    if (comment != nullptr) {
        ImGui::TableSetColumnIndex(6);
        DrawColorPreview(field);
        ImGui::TableSetColumnIndex(7);
        ImGui::TextUnformatted(comment->c_str());
    } else {
        ImGui::TableSetColumnIndex(7);
        ImGui::TextDisabled("-");
    }
    RowHover(top, start, size);
}

void BlockDetailsView::DrawOutOfBounds()
{
    ImGui::TextDisabled("OOB");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Out of bounds: the field's bytes are not all inside the block shown.");
}

void BlockDetailsView::DrawRawValue(const nlohmann::json& field, const std::string& type, uint32_t size,
                                    uint32_t offset)
{
    BlockFieldDecoder decoder(*definition, *data, baseOffset, details);
    const auto text = decoder.RawText(field, type, size, offset);
    if (!text) {
        DrawOutOfBounds();
        return;
    }
    ImGui::TextUnformatted(text->c_str());
}

void BlockDetailsView::DrawProcessedValue(const nlohmann::json& field, const std::string& type, uint32_t size,
                                          uint32_t offset)
{
    BlockFieldDecoder decoder(*definition, *data, baseOffset, details);
    const auto decoded = decoder.Decode(field, type, size, offset);
    if (!decoded) {
        DrawOutOfBounds();
        return;
    }
    switch (decoded->kind) {
    case BlockFieldDecoder::ValueKind::Link: RenderBlockLink(decoded->block); break;
    case BlockFieldDecoder::ValueKind::Text: ImGui::TextUnformatted(decoded->text.c_str()); break;
    case BlockFieldDecoder::ValueKind::ChecksumOk: ImGui::TextColored(ImVec4(0.4f, 1.0f, 0.4f, 1.0f), "[OK]"); break;
    case BlockFieldDecoder::ValueKind::ChecksumError:
        ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "[ERROR]");
        break;
    case BlockFieldDecoder::ValueKind::Empty: break;
    }
}

void BlockDetailsView::RenderBlockLink(uint32_t block)
{
    if (block == 0) {
        ImGui::TextDisabled("None");
        return;
    }
    ImGui::PushStyleColor(ImGuiCol_Text, kLinkColour);
    ImGui::Text("%u", block);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("Click to go to block %u", block);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && navigateCallback) navigateCallback(block);
    }
}

void BlockDetailsView::DrawColorPreview(const nlohmann::json& field)
{
    const auto colour = field.find("color");
    if (colour == field.end()) return;
    if (!colour->is_object()) {
        ImGui::TextColored(ImVec4(1, 1, 1, 1), "Text");
        return;
    }
    const std::string background = BlockDefinition::Text(*colour, "background", "");
    const std::string foreground = BlockDefinition::Text(*colour, "foreground", "");
    const ImU32 fill = colour->contains("background") ? ColorManager::Instance().GetColor(background) : 0;
    const ImU32 text = colour->contains("foreground") ? ColorManager::Instance().GetColor(foreground) : 0xFFFFFFFF;
    if ((fill >> 24) != 0) ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, fill);
    ImGui::PushStyleColor(ImGuiCol_Text, text);
    ImGui::TextUnformatted("Text");
    ImGui::PopStyleColor();
}

}  // namespace vsl::ui
