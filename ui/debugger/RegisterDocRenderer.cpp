#include "ui/debugger/RegisterDocRenderer.h"

#include "ui/debugger/RegisterDocMarkdown.h"

#include <imgui.h>

#include <sstream>

namespace vsl::ui {

namespace {

const ImVec4 kHeading(0.55f, 0.80f, 1.0f, 1.0f);
const ImVec4 kLink(0.45f, 0.70f, 1.0f, 1.0f);
constexpr ImU32 kHeaderRow = IM_COL32(60, 60, 80, 128);

}  // namespace

void RegisterDocRenderer::PrintSpans(const void* spansPointer, bool heading)
{
    const auto& spans = *static_cast<const std::vector<RegisterDocMarkdown::Span>*>(spansPointer);
    // Word by word, wrapping at the pane's right edge; a link's words are clickable.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    const float space = ImGui::CalcTextSize(" ").x;
    bool first = true;
    int index = 0;
    for (const auto& span : spans) {
        std::istringstream words(span.text);
        for (std::string word; words >> word; ++index) {
            const float width = ImGui::CalcTextSize(word.c_str()).x;
            if (!first) {
                ImGui::SameLine(0.0f, space);
                if (ImGui::GetCursorPosX() + width > right) ImGui::NewLine();
            }
            first = false;
            if (span.target.empty()) {
                if (heading)
                    ImGui::TextColored(kHeading, "%s", word.c_str());
                else
                    ImGui::TextUnformatted(word.c_str());
                continue;
            }
            ImGui::PushID(index);
            ImGui::TextColored(kLink, "%s", word.c_str());
            if (ImGui::IsItemHovered()) {
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                ImGui::SetTooltip("%s", span.target.c_str());
            }
            if (ImGui::IsItemClicked()) RegisterDocMarkdown::FollowLink(span.target, m_navigation);
            ImGui::PopID();
        }
    }
    if (first) ImGui::NewLine();
}

void RegisterDocRenderer::Print(const std::string& markdown)
{
    m_tableCounter = 0;
    const auto blocks = RegisterDocMarkdown::Parse(markdown);
    int blockIndex = 0;
    for (const auto& block : blocks) {
        ImGui::PushID(blockIndex++);
        switch (block.kind) {
        case RegisterDocMarkdown::Block::kHeading:
            PrintSpans(&block.spans, true);
            ImGui::Separator();
            break;
        case RegisterDocMarkdown::Block::kParagraph:
            PrintSpans(&block.spans, false);
            ImGui::Spacing();
            break;
        case RegisterDocMarkdown::Block::kTable: {
            ImGui::Spacing();
            size_t columns = 0;
            for (const auto& row : block.rows) columns = std::max(columns, row.size());
            if (columns == 0) columns = 3;
            const std::string id = RegisterDocMarkdown::TableId(m_prefix, m_tableCounter++);
            const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                          ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX;
            if (ImGui::BeginTable(id.c_str(), static_cast<int>(std::min<size_t>(columns, 64)), flags)) {
                bool header = true;
                for (const auto& row : block.rows) {
                    ImGui::TableNextRow();
                    if (header) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, kHeaderRow, -1);
                    for (size_t c = 0; c < std::min<size_t>(columns, 64); ++c) {
                        ImGui::TableNextColumn();
                        if (c < row.size()) ImGui::TextUnformatted(row[c].c_str());
                    }
                    header = false;
                }
                ImGui::EndTable();
            }
            ImGui::Spacing();
            break;
        }
        }
        ImGui::PopID();
    }
}

}  // namespace vsl::ui
