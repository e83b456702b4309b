#pragma once
// The "Disk Validator" window: the verdict and counts of the last validation, severity filters and a
// Validate button over the list of findings; the selected finding's details on the right, with a
// button that takes the block window to the block it concerns.
//
// It shows a copy of the last result and runs nothing itself: Validate calls onValidate, and the
// application hands the result back through SetResults. UI thread only.

#include "core/validation/ValidationResult.h"
#include "ui/shell/View.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::ui {

class ValidationView : public View {
public:
    static constexpr const char* kIdentity = "Disk Validation Results";

    ValidationView();

    // Copies the result and clears the selection; filters and the open state stay.
    void SetResults(const core::ValidationResult& result);
    const core::ValidationResult& Results() const { return results; }

    void DrawContents() override;
    void DrawSummary();
    void DrawIssueList();
    void DrawIssueDetails(const core::ValidationIssue& issue);
    // The Validate button alone, at the cursor, for hosts that place it themselves.
    void DrawValidateButton();

    // What the window shows, computed without drawing.
    struct Verdict {
        std::string text;     // "Not validated yet", "Disk is healthy!", ...
        std::string counts;   // "3 checks passed, 1 info", ...
        uint32_t colour = 0;  // packed RGBA (red lowest); 0 for the plain text colour
    };
    static Verdict VerdictOf(const core::ValidationResult& result);
    // "[W] " + message, cut to 255 bytes on a character boundary.
    static std::string RowLabel(const core::ValidationIssue& issue);
    // Whether the details pane offers the "go to block" button.
    static bool HasBlockLink(const core::ValidationIssue& issue);
    // What the details pane says of a repair: for a wrong checksum of the boot block, the root, a
    // bitmap page or a file header, how the block editor's Fix mends it; empty for every other
    // finding, which nothing in the program repairs.
    static std::string RepairHint(const core::ValidationIssue& issue);
    // The severities the list shows, in the filter's order of values.
    bool Shows(core::ValidationSeverity severity) const;

    int32_t SelectedIssue() const { return selectedIssue; }
    void SelectIssue(int32_t index) { selectedIssue = index; }
    // What the details pane's block button does.
    void GoToBlock(uint32_t block) const;

    bool diskLoaded = false;  // set by the application every frame
    bool showSeverity[4] = {true, true, true, true};
    std::function<void(uint32_t block)> onGoToBlock;
    std::function<void()> onValidate;

protected:
    bool ClosesOnEscape() const override { return true; }

private:
    void PressValidate();

    core::ValidationResult results;
    int32_t selectedIssue = -1;
};

}  // namespace vsl::ui
