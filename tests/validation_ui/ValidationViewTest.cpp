// The validation window in real Dear ImGui frames (no display needed): what it says for each kind of
// result, its filters and selection, and its two buttons pressed with the mouse.

#include "ui/validation/ValidationView.h"
#include "core/validation/DiskValidator.h"
#include "tests/bootblock_ui/ItemPress.h"
#include "ui/layout/UiIntrospection.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace vsl::ui {
namespace {

using core::ValidationCategory;
using core::ValidationResult;
using core::ValidationSeverity;

// Adds the issues in a fixed order, passed, info, warnings, errors, and the tests below select
// rows by that order: Result(2, 0, 1, 1) has its warning at index 2 and its error at index 3.
// Going through AddIssue lets the counters and the issue list grow together.
ValidationResult Result(int passed, int info, int warnings, int errors)
{
    ValidationResult r;
    // Set by hand because AddIssue alone is not what marks a result as validated here; a default
    // ValidationResult is expected to read "Not validated yet".
    r.validated = true;
    for (int i = 0; i < passed; ++i)
        core::DiskValidator::AddIssue(r, ValidationSeverity::Ok, ValidationCategory::RootBlock, 880, "ok", "", false);
    for (int i = 0; i < info; ++i)
        core::DiskValidator::AddIssue(r, ValidationSeverity::Info, ValidationCategory::BootBlock, 0, "info", "", false);
    for (int i = 0; i < warnings; ++i)
        core::DiskValidator::AddIssue(r, ValidationSeverity::Warning, ValidationCategory::OrphanedBlock, 1500,
                                      "1 orphaned blocks found", "Blocks: 1500.", true);
    // The block number 900 matters: the button test looks for a button with that label and expects
    // the same number in its callback.
    for (int i = 0; i < errors; ++i)
        core::DiskValidator::AddIssue(r, ValidationSeverity::Error, ValidationCategory::CrossLinkedBlock, 900,
                                      "Block referenced by multiple files",
                                      "Block 900 is claimed by file headers: 5, 6", false);
    return r;
}

TEST(ValidationView, VerdictAndCounts)
{
    // The worst severity decides the text, so one error outranks two warnings. The counts change
    // shape with the verdict: a healthy result leaves out errors and warnings, one with warnings
    // leaves out errors, and one with errors lists all four, even at zero.
    struct Case {
        ValidationResult result;
        const char* text;
        const char* counts;
    } cases[] = {
        {ValidationResult{}, "Not validated yet", "0 passed, 0 error(s), 0 warning(s), 0 info"},
        {Result(3, 1, 0, 0), "Disk is healthy!", "3 checks passed, 1 info"},
        {Result(3, 1, 2, 0), "Disk has warnings", "3 passed, 2 warning(s), 1 info"},
        {Result(3, 1, 0, 1), "Disk has errors!", "3 passed, 1 error(s), 0 warning(s), 1 info"},
        {Result(3, 1, 2, 1), "Disk has errors!", "3 passed, 1 error(s), 2 warning(s), 1 info"},
    };
    for (const Case& c : cases) {
        const auto verdict = ValidationView::VerdictOf(c.result);
        EXPECT_EQ(verdict.text, c.text);
        EXPECT_EQ(verdict.counts, c.counts);
    }
}

TEST(ValidationView, RowsAndBlockLinks)
{
    core::ValidationIssue issue;
    issue.severity = ValidationSeverity::Warning;
    // The two accented characters take two bytes each, so the full label would be 259 bytes. The
    // expected one ends at 255, before the first of them.
    issue.message = std::string(251, 'x') + "\xC3\xA9\xC3\xA9";  // "[W] " + 251 + 4 bytes
    const std::string label = ValidationView::RowLabel(issue);
    EXPECT_EQ(label, "[W] " + std::string(251, 'x'));  // never half a character
    issue.message = "short";
    EXPECT_EQ(ValidationView::RowLabel(issue), "[W] short");

    // Block 0 is ambiguous: it is a real block for a boot block issue, but stands for "no block"
    // in other categories such as the bitmap. A nonzero block gets its link even there.
    issue.block = 0;
    issue.category = ValidationCategory::BootBlock;
    EXPECT_TRUE(ValidationView::HasBlockLink(issue));
    issue.category = ValidationCategory::Bitmap;
    EXPECT_FALSE(ValidationView::HasBlockLink(issue));
    issue.block = 17;
    EXPECT_TRUE(ValidationView::HasBlockLink(issue));

    ValidationView view;
    // The filters are indexed by the severity's value, and index 0 is Ok.
    view.showSeverity[0] = false;
    EXPECT_FALSE(view.Shows(ValidationSeverity::Ok));
    EXPECT_TRUE(view.Shows(ValidationSeverity::Error));
    // A value outside the known severities must be answered with false, not looked up among the
    // filters.
    EXPECT_FALSE(view.Shows(static_cast<ValidationSeverity>(7)));
}

TEST(ValidationView, NewResultsClearTheSelectionButKeepFilters)
{
    ValidationView view;
    view.Open();
    view.showSeverity[0] = false;
    view.SetResults(Result(2, 0, 1, 0));
    // Index 2 is the warning after the two passed checks. The next result holds a single issue, so
    // a selection that survived would point past its end.
    view.SelectIssue(2);
    view.SetResults(Result(1, 0, 0, 0));
    EXPECT_EQ(view.SelectedIssue(), -1);
    EXPECT_FALSE(view.showSeverity[0]);
    EXPECT_TRUE(view.IsOpen());
    view.Close();
    EXPECT_EQ(view.Results().passedCount, 1);  // closing keeps the results
}

using test::ClickAt;
using test::FindItem;

TEST(ValidationView, ValidateAndGoToBlockButtonsWork)
{
    test::HeadlessUi ui;
    ValidationView view;
    int validations = 0;
    std::vector<uint32_t> gone;
    // The callback replaces the results of the very view that calls it, so the checks after the
    // click see the new counts.
    view.onValidate = [&] {
        ++validations;
        view.SetResults(Result(2, 0, 1, 1));
        view.Open();
    };
    view.onGoToBlock = [&](uint32_t block) { gone.push_back(block); };
    view.Open();
    auto draw = [&] { view.Draw(); };
    // ImGui knows a window only once it has been drawn, so these frames must come before the
    // lookup.
    ui.Frames(3, draw);
    ImGuiWindow* window = FindWindowByIdentity(ValidationView::kIdentity);
    ASSERT_NE(window, nullptr);

    // Without a disk the button is disabled: it cannot be hovered as an item, nor pressed.
    ImVec2 at;
    EXPECT_FALSE(FindItem(ui, draw, window, window->GetID("Validate"), at));
    // The flag takes effect when the view is next drawn, hence the frame before the search.
    view.diskLoaded = true;
    ui.Frame(draw);
    ASSERT_TRUE(FindItem(ui, draw, window, window->GetID("Validate"), at));
    ClickAt(ui, draw, at);
    EXPECT_EQ(validations, 1);
    EXPECT_EQ(view.Results().errorCount, 1);

    // Select the cross-linked block's row (index 3), then press its block button.
    view.SelectIssue(3);
    ui.Frames(2, draw);
    // ImGui builds a child window's full name from its parent's name, the child's own and an ID,
    // so the pane is found by a part of its name.
    ImGuiWindow* details = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find("##IssueDetails") != std::string::npos) details = w;
    ASSERT_NE(details, nullptr);
    // An item's ID is hashed from its label and the window it sits in, so it has to come from the
    // details pane and not from the outer window.
    ASSERT_TRUE(FindItem(ui, draw, details, details->GetID("900"), at));
    ClickAt(ui, draw, at);
    EXPECT_EQ(gone, (std::vector<uint32_t>{900}));

    // An issue of block 0 outside the boot block has no button.
    view.SelectIssue(0);
    ui.Frames(2, draw);
    // Here the selection is cleared after frames have been drawn with it, and must stay cleared in
    // the frames that follow.
    view.SetResults(Result(1, 0, 0, 0));
    ui.Frames(2, draw);
    EXPECT_EQ(view.SelectedIssue(), -1);

    view.Close();
    // ImGui copies Active to WasActive at the start of a frame, so the first frame after closing
    // still reports the window as active; the second one clears it.
    ui.Frames(2, draw);
    // The window's record outlives its last drawing, so the lookup still finds it after closing.
    EXPECT_FALSE(FindWindowByIdentity(ValidationView::kIdentity)->WasActive);
}

}  // namespace
}  // namespace vsl::ui

namespace vsl::ui {
namespace {

// The details pane speaks of a repair only where the program has one: the block editor's Fix
// writes the checksum of the boot block, the root, a bitmap page or a file header. Other findings
// marked repairable (orphans, wasted blocks, a stale bitmap) get no promise.
TEST(ValidationView, OnlyAChecksumTheBlockEditorCanFixIsCalledRepairable)
{
    struct Case {
        ValidationCategory category;
        int32_t block;
        const char* message;
        bool repairable;
        bool hint;
    };
    // The two file header rows differ only in the repairable flag, so the flag is required. The
    // row for block 1500 shows that flag, category and block number are not enough without a
    // checksum message, and the last row that a bitmap checksum message needs a block number.
    // Block 0 still counts for the boot block.
    const Case cases[] = {
        {ValidationCategory::BootBlock, 0, "Boot block checksum mismatch", true, true},
        {ValidationCategory::RootBlock, 880, "Root block checksum invalid", true, true},
        {ValidationCategory::Bitmap, 881, "Bitmap block 881 has a wrong checksum", true, true},
        {ValidationCategory::FileHeader, 883, "File header checksum invalid", true, true},
        {ValidationCategory::FileHeader, 883, "File header checksum invalid", false, false},
        {ValidationCategory::OrphanedBlock, 0, "3 orphaned blocks found", true, false},
        {ValidationCategory::Bitmap, 1500, "2 blocks allocated but zero-filled", true, false},
        {ValidationCategory::Bitmap, 0, "Bitmap checksum mismatch", true, false},  // no block to open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        core::ValidationIssue issue;
        issue.severity = ValidationSeverity::Error;
        issue.category = c.category;
        issue.block = c.block;
        issue.message = c.message;
        issue.repairable = c.repairable;
        const std::string hint = ValidationView::RepairHint(issue);
        EXPECT_EQ(!hint.empty(), c.hint) << hint;
        if (c.hint) {
            // Searching backwards from position 0 can match only at the start, so this checks the
            // prefix.
            EXPECT_EQ(hint.rfind("This issue may be repairable", 0), 0u);
        }
        if (c.hint) {
            EXPECT_NE(hint.find("Fix in the block editor"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace vsl::ui
