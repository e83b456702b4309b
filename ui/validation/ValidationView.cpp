/*
 * Turns a stored validation result into a verdict, a filtered list of findings and a details pane.
 * Severity values 0 to 3 index the colours, the tags and the filter flags alike, and SeverityIndex
 * guards that indexing. The selection is a position in the full issue list, so changing the
 * filters does not move it, while SetResults clears it. Button presses leave through onValidate
 * and onGoToBlock, and do nothing when those are unset.
 */
#include "ui/validation/ValidationView.h"

#include "core/bootblock/Utf8Text.h"
#include "core/validation/DiskValidator.h"

#include <imgui.h>

namespace vsl::ui {
namespace {

using core::ValidationSeverity;

// IM_COL32 drops the fraction, so the added 0.5 rounds to the nearest step: 0.4 gives 102.5,
// stored as 102, and 1.0 gives 255.5, stored as 255.
constexpr ImU32 Pack(float r, float g, float b)
{
    return IM_COL32(r * 255.0f + 0.5f, g * 255.0f + 0.5f, b * 255.0f + 0.5f, 255);
}

// Indexed by severity value; kTags and showSeverity must keep the same order.
const ImVec4 kColours[4] = {
    ImVec4(0.4f, 1.0f, 0.4f, 1.0f),  // OK
    ImVec4(0.6f, 0.8f, 1.0f, 1.0f),  // Info
    ImVec4(1.0f, 0.8f, 0.4f, 1.0f),  // Warning
    ImVec4(1.0f, 0.4f, 0.4f, 1.0f),  // Error
};
const char* const kTags[4] = {"[OK]", "[I]", "[W]", "[E]"};

// Answers -1 for a value outside 0 to 3, which callers must test before using it as an index.
int SeverityIndex(ValidationSeverity severity)
{
    const auto value = static_cast<int32_t>(severity);
    return value >= 0 && value <= 3 ? value : -1;
}

const ImVec4& ColourOf(ValidationSeverity severity)
{
    const int index = SeverityIndex(severity);
    // An unknown severity borrows the Info colour.
    return kColours[index < 0 ? 1 : index];
}

}  // namespace

ValidationView::ValidationView()
    : View(
          {"Validation", kIdentity, "\xef\x95\xa0 Disk Validator", "Disk", "\xef\x95\xa0", ImVec2(700, 500)})  // U+F560
{}

void ValidationView::SetResults(const core::ValidationResult& result)
{
    results = result;
    // The old index would point at an unrelated finding of the new result.
    selectedIssue = -1;
}

// The worst finding decides, so the order of the tests matters: 5 passed, 1 error and 2 warnings
// read "Disk has errors!" even though warnings exist too. Before a validation the counts are fixed
// zeros, whatever the result holds.
ValidationView::Verdict ValidationView::VerdictOf(const core::ValidationResult& r)
{
    if (!r.validated) return {"Not validated yet", "0 passed, 0 error(s), 0 warning(s), 0 info", 0};
    if (r.errorCount > 0)
        return {"Disk has errors!",
                std::to_string(r.passedCount) + " passed, " + std::to_string(r.errorCount) + " error(s), " +
                    std::to_string(r.warningCount) + " warning(s), " + std::to_string(r.infoCount) + " info",
                Pack(1.0f, 0.4f, 0.4f)};
    if (r.warningCount != 0)
        return {"Disk has warnings",
                std::to_string(r.passedCount) + " passed, " + std::to_string(r.warningCount) + " warning(s), " +
                    std::to_string(r.infoCount) + " info",
                Pack(1.0f, 0.8f, 0.4f)};
    return {"Disk is healthy!",
            std::to_string(r.passedCount) + " checks passed, " + std::to_string(r.infoCount) + " info",
            Pack(0.4f, 1.0f, 0.4f)};
}

std::string ValidationView::RowLabel(const core::ValidationIssue& issue)
{
    const int index = SeverityIndex(issue.severity);
    return core::CutUtf8(std::string(index < 0 ? "[?]" : kTags[index]) + " " + issue.message, 255);
}

bool ValidationView::HasBlockLink(const core::ValidationIssue& issue)
{
    // Block 0 stands for "no block" except in a boot block finding, where it is the real place.
    return issue.block != 0 || issue.category == core::ValidationCategory::BootBlock;
}

bool ValidationView::Shows(ValidationSeverity severity) const
{
    const int index = SeverityIndex(severity);
    // An unknown severity is hidden whatever the filters say.
    return index >= 0 && showSeverity[index];
}

void ValidationView::GoToBlock(uint32_t block) const
{
    if (onGoToBlock) onGoToBlock(block);
}

void ValidationView::PressValidate()
{
    if (onValidate) onValidate();
}

void ValidationView::DrawContents()
{
    DrawSummary();
    ImGui::Separator();
    // Opened only after DrawSummary, which has a disabled scope of its own, so the Validate button
    // stays usable before the first validation.
    ImGui::BeginDisabled(!results.validated);
    DrawIssueList();
    ImGui::EndDisabled();
}

void ValidationView::DrawSummary()
{
    ImGui::BeginDisabled(!results.validated);
    const Verdict verdict = VerdictOf(results);
    if (verdict.colour == 0)
        ImGui::TextUnformatted(verdict.text.c_str());
    else
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(verdict.colour), "%s", verdict.text.c_str());
    ImGui::TextUnformatted(verdict.counts.c_str());
    ImGui::Spacing();
    ImGui::TextUnformatted("Show:");
    ImGui::SameLine();
    // The boxes stand in reading order, not index order: Errors is 3, Warnings 2 and Info 1.
    ImGui::Checkbox("OK", &showSeverity[0]);
    ImGui::SameLine();
    ImGui::Checkbox("Errors", &showSeverity[3]);
    ImGui::SameLine();
    ImGui::Checkbox("Warnings", &showSeverity[2]);
    ImGui::SameLine();
    ImGui::Checkbox("Info", &showSeverity[1]);
    ImGui::EndDisabled();

    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttonWidth = ImGui::CalcTextSize("Validate").x + style.FramePadding.x * 2.0f;
    // Right-aligns the button by its computed width: in a 700 pixel window with 8 pixels of
    // padding, a 60 pixel button starts at 632.
    ImGui::SameLine(ImGui::GetWindowWidth() - buttonWidth - style.WindowPadding.x);
    DrawValidateButton();
}

void ValidationView::DrawValidateButton()
{
    ImGui::BeginDisabled(!diskLoaded);
    if (ImGui::Button("Validate")) PressValidate();
    ImGui::EndDisabled();
    // A disabled item does not count as hovered without this flag, and the hint is needed just
    // while the button is disabled.
    if (!diskLoaded && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Load a disk image to validate it.");
}

void ValidationView::DrawIssueList()
{
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    if (ImGui::BeginChild("##IssueList", ImVec2(avail.x * 0.5f, 0), true)) {
        // Counts all findings, including those the filters hide.
        ImGui::Text("Issues (%zu)", results.issues.size());
        ImGui::Separator();
        bool any = false;
        for (size_t i = 0; i < results.issues.size(); ++i) {
            const core::ValidationIssue& issue = results.issues[i];
            if (!Shows(issue.severity)) continue;
            any = true;
            // Two findings may have the same label; the index keeps their ImGui ids apart.
            ImGui::PushID(static_cast<int>(i));
            ImGui::PushStyleColor(ImGuiCol_Text, ColourOf(issue.severity));
            const std::string label = RowLabel(issue);
            if (ImGui::Selectable(label.c_str(), selectedIssue == static_cast<int32_t>(i)))
                selectedIssue = static_cast<int32_t>(i);
            ImGui::PopStyleColor();
            ImGui::PopID();
        }
        if (!any) ImGui::TextDisabled("No issues match the current filter.");
    }
    // EndChild is due even when BeginChild returns false, so it stands outside the if.
    ImGui::EndChild();
    ImGui::SameLine();
    if (ImGui::BeginChild("##IssueDetails", ImVec2(0, 0), true)) {
        // SelectIssue takes any index, so the range is checked here. The sign test comes first
        // because -1 cast to size_t would be a huge number. A selected finding keeps its details
        // when a filter hides its row.
        if (selectedIssue >= 0 && static_cast<size_t>(selectedIssue) < results.issues.size())
            DrawIssueDetails(results.issues[static_cast<size_t>(selectedIssue)]);
        else
            ImGui::TextDisabled("Select an issue to view details");
    }
    ImGui::EndChild();
}

void ValidationView::DrawIssueDetails(const core::ValidationIssue& issue)
{
    // GetSeverityName is asked only about values in range.
    const bool known = SeverityIndex(issue.severity) >= 0;
    ImGui::TextColored(ColourOf(issue.severity), "%s",
                       known ? core::DiskValidator::GetSeverityName(issue.severity).c_str() : "Unknown");
    ImGui::SameLine();
    ImGui::TextDisabled("| %s", core::DiskValidator::GetCategoryName(issue.category).c_str());
    ImGui::Separator();
    ImGui::TextUnformatted("Issue:");
    // Passed as an argument to "%s", so a percent sign in the message is shown and not read as a
    // format.
    ImGui::TextWrapped("%s", issue.message.c_str());
    ImGui::Spacing();
    if (HasBlockLink(issue)) {
        ImGui::TextUnformatted("Block:");
        ImGui::SameLine();
        const std::string label = std::to_string(issue.block);
        if (ImGui::SmallButton(label.c_str())) GoToBlock(issue.block);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Click to navigate to this block in the Hex Editor");
    }
    ImGui::Spacing();
    if (!issue.details.empty()) {
        ImGui::TextUnformatted("Details:");
        ImGui::TextWrapped("%s", issue.details.c_str());
    }
    ImGui::Spacing();
    const std::string repair = RepairHint(issue);
    if (!repair.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.4f, 0.8f, 1.0f, 1.0f));
        ImGui::TextWrapped("%s", repair.c_str());
        ImGui::PopStyleColor();
    }
}

std::string ValidationView::RepairHint(const core::ValidationIssue& issue)
{
    // The block editor's Fix writes the checksum of the boot block, the root, a bitmap page or a file
    // header; nothing else in the program mends a finding.
    using Cat = core::ValidationCategory;
    const bool fixable = issue.category == Cat::BootBlock || issue.category == Cat::RootBlock ||
                         issue.category == Cat::Bitmap || issue.category == Cat::FileHeader;
    // All four conditions must hold. The link is needed because the hint speaks of "the button
    // above", so a root block finding with block 0 gets no hint. The search is case-sensitive and
    // ties the hint to the validator's wording: a message with "Checksum" alone would not match.
    if (!issue.repairable || !fixable || !HasBlockLink(issue) || issue.message.find("checksum") == std::string::npos)
        return {};
    return "This issue may be repairable: open its block with the button above and press Fix in the block editor, "
           "which writes the checksum the block's contents need.";
}

}  // namespace vsl::ui
