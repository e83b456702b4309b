/*
 * Draws the memory-lock window in one pass per frame: toolbar, table, detail pane and add dialog,
 * reading the locks from m_model and sending changes back to it. While drawing, each part appends
 * tab-separated records to m_drawn, and DrawContents copies the text to m_lastDrawn on its way
 * out, so Describe returns the last finished pass and not a half-built one. The dialog's text
 * stays in fixed char buffers here until Add copies it into the model's form, while its combos and
 * number fields write into that form directly.
 */
#include "ui/debugger/DebuggerTrainerView.h"

#include "ui/debugger/ItemCentre.h"
#include "ui/menu/FileDialog.h"
#include "ui/menu/IconsFontAwesome6.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

namespace vsl::ui {

namespace {

const ImVec4 kStatusError(0.95f, 0.45f, 0.40f, 1.0f);
const ImVec4 kStatusPlain(0.65f, 0.65f, 0.65f, 1.0f);

// Each resolution state's marker and colour, in the table and the detail pane.
struct StateLook {
    // Printed ahead of the state's name in the table; the detail pane takes only the colour.
    const char* marker;
    ImVec4 colour;
};

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// here when a state is added. A value outside the cases gets the white look without a marker.
StateLook LookOf(core::ResolveState state)
{
    switch (state) {
    case core::ResolveState::Unresolved: return {"-", ImVec4(0.65f, 0.65f, 0.65f, 1.0f)};
    case core::ResolveState::Resolved: return {icons::kIconCheck, ImVec4(0.45f, 0.90f, 0.45f, 1.0f)};
    case core::ResolveState::NotFound: return {icons::kIconXmark, ImVec4(0.95f, 0.45f, 0.40f, 1.0f)};
    case core::ResolveState::Ambiguous: return {"?", ImVec4(1.00f, 0.85f, 0.40f, 1.0f)};
    case core::ResolveState::VerifyMismatch: return {"!", ImVec4(1.00f, 0.75f, 0.30f, 1.0f)};
    case core::ResolveState::Invalid: return {icons::kIconXmark, ImVec4(0.95f, 0.45f, 0.40f, 1.0f)};
    }
    return {"", ImVec4(1.0f, 1.0f, 1.0f, 1.0f)};
}

}  // namespace

DebuggerTrainerView::DebuggerTrainerView(core::MemoryLocks* locks, std::function<core::LockContext()> context)
    : View({kName, kIdentity, std::string(icons::kIconLock) + " Trainer", "", icons::kIconLock, ImVec2(860, 640),
            ImVec2(300, 200)}),
      m_model(locks, std::move(context))
{}

// Call it straight after submitting the widget it records: ItemCentre takes no argument, so
// another widget in between would give the wrong centre. Coordinates are cut to whole numbers, so
// 120.7 is written as 120.
void DebuggerTrainerView::Note(const char* kind, const std::string& name)
{
    const auto c = ItemCentre();
    m_drawn += fmt::format("{}\t{}\t{}\t{}\n", kind, name, int(c[0]), int(c[1]));
}

void DebuggerTrainerView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    // Assigned, not appended: this starts the frame's record anew, and everything drawn below adds
    // to it.
    m_drawn = fmt::format("window\t{}\t{}\t{}\t{}\n", int(at.x), int(at.y), int(size.x), int(size.y));
    // DrawToolbar, DrawTable and DrawDetail dereference Locks(), so none of them may run without a
    // store. The window record is still published for Describe.
    if (m_model.Locks() == nullptr) {
        ImGui::TextDisabled("Lock store unavailable.");
        m_lastDrawn = m_drawn;
        return;
    }
    DrawToolbar();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Measured after the toolbar, whose height changes with the trainer line and the warnings.
    const float available = ImGui::GetContentRegionAvail().y;
    const float wanted =
        2.0f * style.WindowPadding.y + 9.0f * ImGui::GetTextLineHeightWithSpacing() + style.ItemSpacing.y;
    // The detail pane gets the height it wants, but at most 55% of the space and never so much
    // that the table falls below 80, unless the floor of 60 wins. With 500 available and 180
    // wanted the pane gets 180 and the table 320; with 100 available the minimum is 20, raised to
    // 60, which leaves the table 40.
    const float detail = std::max(60.0f, std::min({available - 80.0f, 0.55f * available, wanted}));
    ImGui::BeginChild("##locktable", ImVec2(0.0f, available - detail), true);
    DrawTable();
    ImGui::EndChild();
    // A size of zero takes what is left, so the item spacing between the two children comes out of
    // this one.
    ImGui::BeginChild("##lockdetail", ImVec2(0.0f, 0.0f), true);
    DrawDetail();
    ImGui::EndChild();
    // Submitted outside both children, at window level, so the modal does not depend on either
    // child's ID scope.
    DrawAddDialog();
    // Written last, so a status set by a button, a row or the dialog in this same frame is already
    // in the record.
    m_drawn += fmt::format("status\t{}\t{}\n", m_model.StatusIsError() ? "error" : "ok", m_model.Status());
    m_lastDrawn = m_drawn;
}

void DebuggerTrainerView::DrawToolbar()
{
    if (ImGui::Button((std::string(icons::kIconPlus) + " Add").c_str())) {
        m_model.ResetTextFields();
        // A zero first byte is enough to make each buffer an empty string. The model's reset is a
        // separate call because these buffers belong to the view.
        m_description[0] = m_address[0] = m_value[0] = m_bytes[0] = m_pattern[0] = m_verify[0] = '\0';
        // Only a request: DrawAddDialog opens the popup later in the frame, in the same ID scope
        // in which it begins it.
        m_openAdd = true;
    }
    Note("control", "add");
    ImGui::SameLine();
    if (ImGui::Button((std::string(icons::kIconFolderOpen) + " Open...").c_str())) {
        // The choice comes back as the return value, so drawing waits here until the chooser is
        // done. Any status but Chosen leaves the model as it was.
        const FileDialogResult chosen = FileDialog::Run(FileDialog::Kind::OpenTrainer);
        // The chooser had the keyboard: keys it saw released must not stay held here.
        ImGui::GetIO().ClearInputKeys();
        if (chosen.status == FileDialogResult::Status::Chosen) m_model.OpenFile(chosen.path);
    }
    Note("control", "open");
    ImGui::SameLine();
    if (ImGui::Button((std::string(icons::kIconFloppyDisk) + " Save As...").c_str())) {
        const FileDialogResult chosen = FileDialog::Run(FileDialog::Kind::SaveTrainer, nullptr, "trainer.json");
        ImGui::GetIO().ClearInputKeys();
        if (chosen.status == FileDialogResult::Status::Chosen) m_model.SaveAs(chosen.path);
    }
    Note("control", "saveas");
    ImGui::SameLine();
    ImGui::BeginDisabled(!m_model.HasContext());
    if (ImGui::Button((std::string(icons::kIconRotateRight) + " Rescan").c_str())) m_model.Rescan();
    ImGui::EndDisabled();
    // ImGui reports a disabled item as not hovered unless this flag is given, and the tooltip is
    // wanted exactly while the button is disabled.
    if (!m_model.HasContext() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Anchors resolve against the running machine.");
    Note("control", "rescan");
    ImGui::SameLine();
    ImGui::BeginDisabled(m_model.Locks()->Entries().empty());
    if (ImGui::Button((std::string(icons::kIconTrash) + " Clear").c_str())) m_model.ClearAll();
    ImGui::EndDisabled();
    Note("control", "clear");
    if (!m_model.Status().empty()) {
        ImGui::SameLine();
        // Printed through "%s" so that a percent sign in the status is shown as text and not read
        // as a format.
        ImGui::TextColored(m_model.StatusIsError() ? kStatusError : kStatusPlain, "%s", m_model.Status().c_str());
    }
    if (!m_model.TrainerPath().empty()) {
        ImGui::TextDisabled("%s  (%s)", m_model.TrainerPath().c_str(), core::ToString(m_model.TrainerMatch()));
        m_drawn += fmt::format("trainer\t{}\t{}\n", m_model.TrainerPath(), core::ToString(m_model.TrainerMatch()));
        ImGui::Separator();
    }
    // An unset callback and NoCore both leave the warning out; it appears for NoHooks alone.
    if (protectionSupport && protectionSupport() == ProtectionSupport::NoHooks) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.75f, 0.3f, 1.0f));
        ImGui::TextWrapped("This core has no protection hooks, so Block and Set locks will have no effect. "
                           "(Patches still work \xe2\x80\x94 they are written directly to memory.)");
        ImGui::PopStyleColor();
        ImGui::Separator();
    }
    if (m_model.TrainerMatch() == core::TrainerMatch::TitleGroup) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.85f, 0.4f, 1.0f));
        ImGui::TextWrapped("Matched by TOSEC title group, not an exact MD5 \xe2\x80\x94 this trainer was authored for "
                           "a different release. Check each entry resolves before trusting it.");
        ImGui::PopStyleColor();
        m_drawn += "banner\ttitle group\n";
        ImGui::Separator();
    }
}

void DebuggerTrainerView::DrawTable()
{
    const std::vector<core::LockEntry>& entries = m_model.Locks()->Entries();
    if (entries.empty()) {
        ImGui::TextDisabled("No locks.");
        return;
    }
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersV |
                                  ImGuiTableFlags_ScrollY;
    // ImGui wants EndTable only after a BeginTable that returned true, hence the plain return.
    if (!ImGui::BeginTable("##locks", 8, flags)) return;
    // Keeps the header row in view while the rows scroll; it works together with the ScrollY flag.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("On", ImGuiTableColumnFlags_WidthFixed, 30.0f);
    ImGui::TableSetupColumn("Description", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Group", ImGuiTableColumnFlags_WidthFixed, 80.0f);
    ImGui::TableSetupColumn("Mode", ImGuiTableColumnFlags_WidthFixed, 52.0f);
    ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_WidthFixed, 78.0f);
    ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthFixed, 74.0f);
    ImGui::TableSetupColumn("Anchor", ImGuiTableColumnFlags_WidthFixed, 150.0f);
    // The column of remove buttons cannot be hidden from the header's menu, unlike the others.
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoHide, 24.0f);
    ImGui::TableHeadersRow();
    // Clicks are only noted during the loop, by id; an empty string means that nothing was
    // clicked.
    std::string toggled;
    bool toggledOn = false;
    std::string removed;
    for (const core::LockEntry& entry : entries) {
        // Scopes the widget IDs by lock id. Without it the checkboxes and remove buttons of all
        // rows would share one ID, as would rows with equal descriptions.
        ImGui::PushID(entry.id.c_str());
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        // The checkbox edits a copy, so the change reaches the entry only through SetEnabled
        // below.
        bool on = entry.enabled;
        if (ImGui::Checkbox("##on", &on)) {
            toggled = entry.id;
            toggledOn = on;
        }
        // Taken now, while the checkbox is still the last item; the row record further down needs
        // this centre.
        const auto box = ItemCentre();
        ImGui::TableSetColumnIndex(1);
        // The selectable covers the whole row, so a click on any cell selects it. AllowItemOverlap
        // lets the remove button, submitted later in the same row, still take its own clicks.
        if (ImGui::Selectable(entry.desc.empty() ? "(no description)" : entry.desc.c_str(),
                              entry.id == m_model.SelectedId(),
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap))
            m_model.Select(entry.id);
        ImGui::TableSetColumnIndex(2);
        ImGui::TextUnformatted(entry.group.c_str());
        ImGui::TableSetColumnIndex(3);
        ImGui::TextUnformatted(core::ToString(entry.mode));
        ImGui::TableSetColumnIndex(4);
        // Eight hex digits, zero-filled: 0xC00000 reads $00C00000. The string is built for
        // unresolved entries too, because the row record uses it.
        const std::string address = entry.resolved ? fmt::format("${:08X}", *entry.resolved) : "-";
        if (entry.resolved) {
            ImGui::TextUnformatted(address.c_str());
        } else {
            ImGui::TextDisabled("-");
        }
        ImGui::TableSetColumnIndex(5);
        const std::string value = TrainerModel::ValueText(entry);
        ImGui::TextUnformatted(value.c_str());
        ImGui::TableSetColumnIndex(6);
        const StateLook look = LookOf(entry.state);
        ImGui::TextColored(look.colour, "%s %s", look.marker, core::ToString(entry.state));
        if (!entry.detail.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", entry.detail.c_str());
        ImGui::TableSetColumnIndex(7);
        if (ImGui::SmallButton(icons::kIconXmark)) removed = entry.id;
        Note("remove", entry.id);
        // Reports the entry as it stood before this frame's click; a toggle shows in the next
        // frame's record.
        m_drawn += fmt::format("row\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", entry.id, entry.enabled ? "on" : "off",
                               core::ToString(entry.mode), address, value, core::ToString(entry.state), entry.desc,
                               int(box[0]), int(box[1]));
        ImGui::PopID();
    }
    ImGui::EndTable();
    // Applied after the table, so the store never changes under its rows.
    if (!toggled.empty()) m_model.SetEnabled(toggled, toggledOn);
    if (!removed.empty()) m_model.Remove(removed);
}

void DebuggerTrainerView::DrawDetail()
{
    ImGui::TextDisabled("Details");
    ImGui::Separator();
    // The selection is kept as an id and looked up each frame, so a lock removed meanwhile gives
    // null and not a stale pointer. This also covers a removal DrawTable has just made.
    const core::LockEntry* entry = m_model.SelectedId().empty() ? nullptr : m_model.Locks()->Find(m_model.SelectedId());
    if (entry == nullptr) return;
    ImGui::TextUnformatted(entry->desc.c_str());
    ImGui::Spacing();
    const StateLook look = LookOf(entry->state);
    for (const std::string& line : TrainerModel::DetailLines(*entry)) {
        // rfind with position 0 matches only at the start of the line, so this is a prefix test.
        // The State line takes its state's colour, and lines indented by nine spaces are wrapped
        // to the pane's width.
        if (line.rfind("State", 0) == 0) {
            ImGui::TextColored(look.colour, "%s", line.c_str());
        } else if (line.rfind("         ", 0) == 0) {
            ImGui::TextWrapped("%s", line.c_str());
        } else {
            ImGui::TextUnformatted(line.c_str());
        }
        m_drawn += "detail\t" + line + "\n";
    }
}

void DebuggerTrainerView::DrawAddDialog()
{
    constexpr const char* kPopup = "Add lock##trainer";
    // Taken once per press of the toolbar's Add, since OpenPopup must be called once and not in
    // every frame.
    if (m_openAdd) {
        m_openAdd = false;
        m_addOpen = true;
        ImGui::OpenPopup(kPopup);
        ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f));
    }
    // False means the modal is not showing, and then EndPopup must not be called. The title bar's
    // close button clears m_addOpen.
    if (!ImGui::BeginPopupModal(kPopup, &m_addOpen, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (!m_addOpen) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    TrainerModel::AddForm& form = m_model.form;
    // Pairs each text field with its Note, so the centre recorded is that of the field just drawn.
    const auto field = [&](const char* label, const char* name, char* buffer, size_t size, ImGuiInputTextFlags flags) {
        ImGui::InputText(label, buffer, size, flags);
        Note("control", name);
    };
    field("Description", "description", m_description, sizeof m_description, 0);
    // The order matters: the index the combo stores is what the mode switch below tests, with
    // Patch bytes (2) falling to its default case. The anchor names work the same way, with
    // Operand (3) as the default.
    static const char* const kModes[] = {"Block writes", "Force value", "Patch bytes"};
    static const char* const kAnchors[] = {"Absolute", "Seglist", "Signature", "Operand"};
    ImGui::Combo("Mode", &form.mode, kModes, 3);
    Note("control", "mode");
    ImGui::Combo("Anchor", &form.anchor, kAnchors, 4);
    Note("control", "anchor");
    ImGui::Separator();
    // Only the chosen anchor's fields are drawn. Text typed for another anchor stays in its buffer
    // and comes back when that anchor is chosen again.
    switch (form.anchor) {
    case 0:
        // The flag accepts hex digits only, so a "$" or "0x" prefix cannot be typed.
        field("Address (hex)", "address", m_address, sizeof m_address, ImGuiInputTextFlags_CharsHexadecimal);
        ImGui::TextDisabled("Fixed address. Fine for a game that takes over the machine;");
        ImGui::TextDisabled("breaks on a different release or memory configuration.");
        break;
    case 1:
        ImGui::InputInt("Segment", &form.segment, 1, 100);
        ImGui::InputInt("Offset", &form.offset, 1, 100);
        ImGui::TextDisabled("Survives relocation \xe2\x80\x94 use for AmigaDOS-loaded programs.");
        break;
    case 2:
        // No hex filter here, because a pattern also needs "?" and spaces.
        field("Pattern", "pattern", m_pattern, sizeof m_pattern, 0);
        ImGui::InputInt("Target offset", &form.targetOffset);
        ImGui::TextDisabled("e.g. 4EB9 ?? ?? ?? ?? 6600   (?? = any byte)");
        break;
    default:
        // Shares its buffer with the Signature anchor, so a pattern survives a switch between the
        // two.
        field("Pattern", "pattern", m_pattern, sizeof m_pattern, 0);
        ImGui::InputInt("Operand at", &form.operandAt);
        ImGui::InputInt("Operand size", &form.operandSize);
        ImGui::TextDisabled("Matches the instruction that writes the variable, then takes");
        ImGui::TextDisabled("the variable's address from its operand. e.g. 5339 ?? ?? ?? ??");
        break;
    }
    ImGui::Separator();
    switch (form.mode) {
    case 0: ImGui::InputInt("Length (bytes)", &form.length); break;
    case 1: {
        static const char* const kWidths[] = {"8-bit", "16-bit", "32-bit"};
        ImGui::Combo("Width", &form.width, kWidths, 3);
        Note("control", "width");
        field("Value (hex)", "value", m_value, sizeof m_value, ImGuiInputTextFlags_CharsHexadecimal);
        break;
    }
    default: field("Bytes (hex)", "bytes", m_bytes, sizeof m_bytes, ImGuiInputTextFlags_CharsHexadecimal); break;
    }
    field("Verify (hex, optional)", "verify", m_verify, sizeof m_verify, 0);
    ImGui::TextDisabled("Guard bytes expected at the anchor. Without them nothing checks that");
    ImGui::TextDisabled("this address still means what it did when the trainer was written.");
    // Repeated inside the dialog because the toolbar's status lies behind the modal.
    if (m_model.StatusIsError()) ImGui::TextColored(kStatusError, "%s", m_model.Status().c_str());
    ImGui::Separator();
    // Both results are kept until both buttons are drawn and noted, so the record is complete
    // whichever is pressed.
    const bool add = ImGui::Button("Add", ImVec2(120.0f, 0.0f));
    Note("control", "dialog_add");
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", ImVec2(120.0f, 0.0f));
    Note("control", "dialog_cancel");
    m_drawn += fmt::format("dialog\t{}\t{}\t{}\t{}\t{}\n", form.mode, form.anchor, m_description, m_address, m_value);
    if (add) {
        form.description = m_description;
        form.address = m_address;
        form.value = m_value;
        form.bytes = m_bytes;
        form.pattern = m_pattern;
        form.verify = m_verify;
        // A form the model refuses leaves the dialog open with its text intact, so it can be
        // corrected and sent again.
        if (m_model.AddFromForm()) m_addOpen = false;
    }
    if (cancel) m_addOpen = false;
    // Reached after a successful Add or a Cancel; the call must come before EndPopup, while this
    // popup is the current one.
    if (!m_addOpen) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

std::string DebuggerTrainerView::Describe() const
{
    // m_lastDrawn still holds the last pass after the window closes, so a closed window answers
    // with nothing.
    if (!IsOpen()) return {};
    return m_lastDrawn;
}

}  // namespace vsl::ui
