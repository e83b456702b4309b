/*
 * Draws the breakpoint window with ImGui and passes the user's edits on to the breakpoint
 * registry, or to the emulator's own rules for serial debug text. DrawContents runs the sections
 * in order, and they act on their widgets while appending tab-separated lines to m_drawn that tell
 * where controls sit and what they show. The finished text becomes m_lastDrawn, which Describe
 * hands out. The add dialog keeps its values in the model's form, with character buffers beside it
 * for ImGui to edit. Toggles and removals made in table rows wait until the table has ended,
 * because the rows read the live lists.
 */
#include "ui/debugger/DebuggerBreakpointsView.h"

#include "emulator/AmigaEmulator.h"
#include "ui/debugger/AddressLink.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/shell/FontRoles.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace vsl::ui {

namespace {

const char kIconCircle[] = "\xef\x86\x92";  // U+F192
const char kIconPlus[] = "\xef\x81\xa7";    // U+F067
const char kIconMinus[] = "\xef\x81\xa8";   // U+F068
const char kIconTrash[] = "\xef\x87\xb8";   // U+F1F8
const ImVec4 kRed(1.0f, 0.4f, 0.4f, 1.0f);
const ImVec4 kGdb(0.45f, 0.7f, 1.0f, 1.0f);

// Keeps a form text and its ImGui buffer in step.
void Field(const char* id, char* buffer, size_t size, std::string& text, ImGuiInputTextFlags flags = 0)
{
    // InputText reports true only in a frame where the text was edited, so the copy goes one way,
    // from buffer to text. Code that resets the text must clear the buffer itself, as the Add
    // button in DrawList does.
    if (ImGui::InputText(id, buffer, size, flags)) text = buffer;
}

// The tooltip of the item just drawn, one line a text.
void BreakpointDialogTip(std::initializer_list<const char*> lines)
{
    // The hover test reads the item drawn last, so the call must directly follow the widget it
    // explains.
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    for (const char* line : lines) ImGui::TextUnformatted(line);
    ImGui::EndTooltip();
}

}  // namespace

// Both pointers are kept as given and may be null. DrawContents checks the registry once for the
// sections it calls, which then use it unchecked; the emulator view is tested where it is needed.
DebuggerBreakpointsView::DebuggerBreakpointsView(EmulatorView* emulatorView, core::BreakpointRegistry* registry)
    : View({kName, kIdentity, std::string(kIconCircle) + " Breakpoints", "", kIconCircle, ImVec2(520, 300)}),
      m_emulatorView(emulatorView), m_registry(registry)
{}

void DebuggerBreakpointsView::SetFilePath(const std::string& path)
{
    // The path goes through "%s", so a percent sign in it is plain text. A path longer than the
    // buffer is cut to fit and still ends in a null, which the input field in DrawFile relies on.
    std::snprintf(m_path, sizeof m_path, "%s", path.c_str());
}

// Appends the centre of the last drawn item under the given name, in whole screen pixels: a
// rectangle from (10, 20) to (110, 42) is written as 60 and 31. It must run before another item is
// drawn, or the wrong rectangle is recorded.
void DebuggerBreakpointsView::Note(const std::string& name)
{
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    m_drawn += fmt::format("control\t{}\t{}\t{}\n", name, int((min.x + max.x) / 2), int((min.y + max.y) / 2));
}

void DebuggerBreakpointsView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    // Plain assignment starts the frame's report afresh; everything later in the frame appends to
    // it.
    m_drawn = fmt::format("window\t{}\t{}\t{}\t{}\n", int(at.x), int(at.y), int(size.x), int(size.y));
    if (m_registry == nullptr) {
        ImGui::TextDisabled("No breakpoint registry");
        // The early exit publishes its report too, so Describe gives this frame's window line and
        // not the text of an older frame.
        m_lastDrawn = m_drawn;
        return;
    }
    // The result is kept in a variable so that Note can read the header's rectangle before
    // DrawList draws over the last item.
    const bool listOpen = ImGui::CollapsingHeader("Breakpoints / watchpoints", ImGuiTreeNodeFlags_DefaultOpen);
    Note("header_list");
    if (listOpen) DrawList();
    // Called whether or not the list is unfolded, so an open dialog does not depend on the
    // header's state.
    DrawAddDialog();
    DrawExceptionsAndRaster();
    DrawKprintf();
    DrawFile();
    ImGui::Separator();
    // Taken after the sections have run, so the counts and the message below already reflect a
    // click made in this frame.
    const std::string status = BreakpointsModel::StatusText(*m_registry, m_sourceLineAt);
    ImGui::TextDisabled("%s", status.c_str());
    m_drawn += "status\t" + status + "\n";
    if (!m_message.empty()) {
        if (m_messageIsError) {
            ImGui::TextColored(kRed, "%s", m_message.c_str());
        } else {
            ImGui::TextDisabled("%s", m_message.c_str());
        }
        m_drawn += fmt::format("message\t{}\t{}\n", m_messageIsError ? "error" : "ok", m_message);
    }
    // The report is published only when complete. Describe therefore never returns a half-built
    // frame, even if it is called while the window is being drawn.
    m_lastDrawn = m_drawn;
}

void DebuggerBreakpointsView::DrawList()
{
    const auto& entries = m_registry->Entries();
    if (ImGui::Button((std::string(kIconPlus) + " Add").c_str())) {
        m_model.ResetForm();
        // ResetForm resets the model's texts but not these buffers, and Field copies only on an
        // edit. Without the clearing the dialog would show the previous entry's text while the
        // form no longer held it.
        for (char* buffer : {m_address, m_length, m_maxHits, m_value, m_condValue, m_mask, m_ignore}) buffer[0] = 0;
        // The popup itself is opened in DrawAddDialog; this flag carries the click there.
        m_openAdd = true;
    }
    Note("add");
    ImGui::SameLine();
    const int selected = m_registry->SelectedIndex();
    // The selected index can be negative or past the end of the list, and ExecuteRemove must not
    // be offered for either.
    ImGui::BeginDisabled(selected < 0 || selected >= int(entries.size()));
    if (ImGui::Button((std::string(kIconMinus) + " Remove").c_str())) m_registry->ExecuteRemove(selected);
    ImGui::EndDisabled();
    Note("remove");
    ImGui::SameLine();
    ImGui::BeginDisabled(entries.empty());
    if (ImGui::Button((std::string(kIconTrash) + " Clear All").c_str())) m_registry->ClearAllByType("");
    ImGui::EndDisabled();
    Note("clear");
    ImGui::Separator();

    // Stays empty unless the machine is running, paused and gives its CPU state, and then no row
    // is marked as the current one. The tests run left to right, so the emulator is not touched
    // through a null view.
    std::string pcText;
    AmigaEmulator::CpuState cpu;
    if (m_emulatorView && m_emulatorView->IsRunning() && m_emulatorView->IsPaused() &&
        m_emulatorView->GetEmulator().GetCpuState(cpu))
        pcText = fmt::format("{:08X}", cpu.pc);
    const float row = ImGui::GetTextLineHeight() + 2.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    // At least four rows, never taller than the rows, and three lines of controls kept below it.
    const float wanted = std::max(4.0f, float(m_registry->Entries().size())) * row + ImGui::GetFrameHeight() +
                         2.0f * style.CellPadding.y;
    const float available =
        ImGui::GetContentRegionAvail().y - (3.0f * ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y);
    // With 18 pixel rows, a 22 pixel frame height and 2 pixels of padding, six entries want 6 * 18
    // + 22 + 4 = 134. Given 300 pixels the table takes 134 and leaves no blank rows; given 50 it
    // takes the floor of 4 * 18 + 22 = 94 and scrolls.
    const float height = std::min(std::max(available, 4.0f * row + ImGui::GetFrameHeight()), wanted);
    PushFontRole(FontRole::Code);
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit |
                                  ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("##bptable", 5, flags, ImVec2(0, height))) {
        // Freezes the header row, so the column names and the toggle-all circle stay in view while
        // the entries scroll.
        ImGui::TableSetupScrollFreeze(0, 1);
        // This column can be neither hidden nor moved, so the enable circles stay reachable
        // however the user arranges the others.
        ImGui::TableSetupColumn(
            "", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoHide | ImGuiTableColumnFlags_NoReorder, row);
        ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthFixed, 74.0f);
        ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_WidthFixed, 80.0f);
        ImGui::TableSetupColumn("Source", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Hits", ImGuiTableColumnFlags_WidthFixed, 60.0f);
        DrawListHeader(row);
        // Rows only record the index to act on, with -1 for none. Changing the list inside the
        // loop could leave the entry reference dangling and would shift the indexes of the rows
        // still to come.
        int toggle = -1, remove = -1;
        for (size_t i = 0; i < m_registry->Entries().size(); ++i) {
            const core::BreakpointEntry& entry = m_registry->Entries()[i];
            // The widget names inside are the same for each row; the pushed index is what keeps
            // their ImGui IDs apart.
            ImGui::PushID(int(i));
            ImGui::TableNextRow();
            // Marks the enabled PC breakpoint the machine is stopped on. The colour is packed as
            // alpha, blue, green, red, so 0x640096C8 is a translucent amber.
            if (entry.enabled && entry.IsPc() && entry.address == pcText)
                ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, 0x640096C8);
            ImGui::TableNextColumn();
            // Read before the button moves the cursor on; the circle is drawn from this corner
            // afterwards, over the invisible button. For an 18 pixel row its centre lies 9 pixels
            // in and its radius is 5.4.
            const ImVec2 cell = ImGui::GetCursorScreenPos();
            if (ImGui::InvisibleButton("##toggle", ImVec2(row, row),
                                       ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight)) {
                if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
                    remove = int(i);
                } else {
                    toggle = int(i);
                }
            }
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", entry.enabled ? "Enabled" : "Disabled");
            const ImVec2 centre(cell.x + row / 2, cell.y + row / 2);
            const float radius = 0.3f * row;
            if (entry.enabled) {
                ImGui::GetWindowDrawList()->AddCircleFilled(centre, radius, 0xFF3232D2);
            } else {
                // A disabled entry gets the same red as an outline, less opaque than the filled
                // disc of an enabled one.
                ImGui::GetWindowDrawList()->AddCircle(centre, radius, 0xB43232D2, 0, 1.5f);
            }
            ImGui::TableNextColumn();
            const std::string type = BreakpointsModel::TypeText(entry);
            // The row's selection lies under the later cells, so that the address link takes its clicks.
            if (ImGui::Selectable(type.c_str(), m_registry->SelectedIndex() == int(i),
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap))
                m_registry->Select(int(i));
            // Kept now because the cells that follow replace the last item; the row's report line
            // at the end of the loop needs this top edge.
            const ImVec2 min = ImGui::GetItemRectMin();
            // The registry's per-address calls take a number while the entry holds hexadecimal
            // text. Text without hex digits at its start gives 0.
            const uint32_t at = uint32_t(std::strtoul(entry.address.c_str(), nullptr, 16));
            // A right-click on the type cell's selectable opens the menu. The tooltip is the else
            // branch, so the two are never shown together.
            if (ImGui::BeginPopupContextItem("##bp_ctx")) {
                // Selects the row for as long as its menu is open, so the highlight shows which
                // entry the commands apply to.
                m_registry->Select(int(i));
                if (ImGui::MenuItem(entry.enabled ? "Disable" : "Enable")) toggle = int(i);
                if (ImGui::MenuItem("Remove")) remove = int(i);
                if (ImGui::MenuItem("Reset Hits")) m_registry->ResetHits(at);
                ImGui::EndPopup();
            } else if (ImGui::IsItemHovered()) {
                const std::vector<std::string> tip = BreakpointsModel::TypeTooltip(entry);
                if (!tip.empty()) {
                    ImGui::BeginTooltip();
                    for (const std::string& line : tip) {
                        // An empty string in the tooltip's lines stands for a separator.
                        if (line.empty()) {
                            ImGui::Separator();
                        } else {
                            ImGui::TextUnformatted(line.c_str());
                        }
                    }
                    ImGui::EndTooltip();
                }
            }
            ImGui::TableNextColumn();
            // A link needs both the address context and its breakpoints pointer, and text that
            // parses as hex. If one of them is lacking, the address is drawn as plain text with no
            // link line in the report.
            const std::optional<uint32_t> linked = m_addressContext != nullptr && m_addressContext->breakpoints
                                                       ? BreakpointsModel::ParseHex(entry.address)
                                                       : std::nullopt;
            if (linked) {
                // A breakpoint's code opens in the Disassembly window, a watched range in the Memory window.
                DrawAddressLink("bp", *linked, "$%06X", *m_addressContext, AddressLinkHost::DebuggerWindow,
                                entry.IsPc() ? AddressDefault::OpenDisassembly : AddressDefault::ShowInMemory);
                const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
                m_drawn +=
                    fmt::format("link\t{}\t{}\t{}\n", entry.address, int((lo.x + hi.x) / 2), int((lo.y + hi.y) / 2));
            } else {
                ImGui::TextUnformatted(entry.address.c_str());
            }
            // The register a watchpoint sits on, by the name it was set with or the one at its address.
            const std::string registerName = !entry.regName.empty() ? entry.regName
                                             : entry.IsPc()         ? std::string()
                                                                    : WatchRegisterNameAt(at);
            if (!registerName.empty()) {
                ImGui::SameLine(0.0f, 4.0f);
                ImGui::TextDisabled("%s", registerName.c_str());
                m_drawn += fmt::format("register\t{}\t{}\n", entry.address, registerName);
            }
            ImGui::TableNextColumn();
            // Only PC breakpoints are asked for an origin, so a watchpoint has an empty one and is
            // shown as "user".
            const std::string origin = entry.IsPc() ? m_registry->GetBreakpointOrigin(at) : std::string();
            if (origin.empty()) {
                ImGui::TextDisabled("user");
            } else if (origin == "GDB") {
                ImGui::TextColored(kGdb, "GDB");
            } else {
                ImGui::TextUnformatted(origin.c_str());
            }
            // The source lookup is optional and applies to code addresses only, so the callback is
            // tested before it is called.
            const std::optional<core::SourceLocation> where =
                entry.IsPc() && m_sourceLineAt ? m_sourceLineAt(at) : std::nullopt;
            if (where && !where->path.empty() && where->line != 0) {
                // Accepts both kinds of slash, as the path may come from either kind of system:
                // "src/main.c" is shown as "main.c", and a name without a slash is kept whole. The
                // tooltip has the full path.
                const size_t slash = where->path.find_last_of("/\\");
                const std::string base = slash == std::string::npos ? where->path : where->path.substr(slash + 1);
                ImGui::SameLine(0.0f, 6.0f);
                ImGui::TextDisabled("%s:%u", base.c_str(), where->line);
                if (ImGui::IsItemHovered()) {
                    ImGui::BeginTooltip();
                    ImGui::Text("%s:%u", where->path.c_str(), where->line);
                    if (origin == "GDB")
                        ImGui::TextDisabled("Set by GDB (VS Code). Removed and reinserted on every stop and resume, so "
                                            "it may vanish while halted.");
                    ImGui::EndTooltip();
                }
                m_drawn += fmt::format("source\t{}\t{}:{}\n", entry.address, base, where->line);
            }
            ImGui::TableNextColumn();
            // An entry that only logs carries its own counter; for the others the registry counts
            // by address.
            const uint64_t hits = entry.logOnly ? entry.logHits : m_registry->HitCount(at);
            if (hits == 0) {
                ImGui::TextDisabled("0");
            } else {
                ImGui::Text("%llu%s", static_cast<unsigned long long>(hits), entry.logOnly ? " logged" : "");
            }
            // Tests the text drawn just above, so the right-click has to land on the number
            // itself.
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) m_registry->ResetHits(at);
            if (hits != 0 && ImGui::IsItemHovered()) {
                ImGui::BeginTooltip();
                // Last hits are keyed by the entry's address text, not by the parsed number. An
                // entry can have a count but no record here, and then only the reset hint is
                // shown.
                const auto last = m_registry->LastHits().find(entry.address);
                if (last != m_registry->LastHits().end()) {
                    for (const std::string& line :
                         BreakpointsModel::LastHitTooltip(last->second, WatchRegisterNameAt(last->second.address)))
                        ImGui::TextUnformatted(line.c_str());
                    ImGui::Separator();
                }
                ImGui::TextDisabled("Right-click to reset");
                ImGui::EndTooltip();
            }
            // One line a row, ending with the centre of the enable circle: its column from the
            // first cell, its height from the top of the type cell.
            m_drawn += fmt::format("row\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", i, entry.address, type,
                                   entry.enabled ? "on" : "off", hits, int(centre.x), int(min.y + row / 2));
            ImGui::PopID();
        }
        ImGui::EndTable();
        // Applied once the table has ended and no entry reference is in use. The toggle goes
        // first, since a removal would move the entries behind it and make its index point at
        // another row.
        if (toggle >= 0) m_registry->ExecuteToggle(toggle);
        if (remove >= 0) m_registry->ExecuteRemove(remove);
    }
    PopFontRole();
}

// Builds the header row by hand, because its first cell holds a drawn circle that switches all
// entries. It must come after the columns are set up and before the first entry row.
void DebuggerBreakpointsView::DrawListHeader(float row)
{
    const auto& entries = m_registry->Entries();
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    ImGui::TableNextColumn();
    const ImVec2 cell = ImGui::GetCursorScreenPos();
    ImGui::TableHeader("##all");
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    if (!entries.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("Click to Enable/Disable all breakpoints");
    // The count picks one of three pictures: all of them on gives a filled disc, none a ring, and
    // some, such as 2 of 3, a ring with a half-size dot. An empty list gets a fainter ring that
    // does not react.
    const size_t enabled =
        size_t(std::count_if(entries.begin(), entries.end(), [](const core::BreakpointEntry& e) { return e.enabled; }));
    const float radius = 0.3f * row;
    const ImVec2 centre(cell.x + ImGui::GetColumnWidth() / 2, cell.y + ImGui::GetTextLineHeightWithSpacing() / 2);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (entries.empty()) {
        draw->AddCircle(centre, radius, 0x3CC8C8C8, 0, 1.0f);
    } else if (enabled == entries.size()) {
        draw->AddCircleFilled(centre, radius, 0xC8C8C8C8);
    } else {
        draw->AddCircle(centre, radius, 0xC8C8C8C8);
        if (enabled > 0) draw->AddCircleFilled(centre, radius / 2, 0xC8C8C8C8);
    }
    m_drawn += fmt::format("control\tall\t{}\t{}\n", int(centre.x), int(centre.y));
    for (const char* name : {"Type", "Address", "Source", "Hits"}) {
        ImGui::TableNextColumn();
        ImGui::TableHeader(name);
    }
    // Runs after the circle was chosen but before DrawList reads its rows, so the rows show the
    // new state in this frame and the header circle in the next.
    if (clicked && !entries.empty()) BreakpointsModel::ToggleAll(*m_registry);
}

// Draws the two lists that replace the address field: a group, then a register within it. Both
// choices are kept in the form as indexes, so they are brought back into range before each use.
void DebuggerBreakpointsView::DrawRegisterChoice(BreakpointsModel::Form& form)
{
    const std::vector<WatchRegisterGroup>& groups = WatchRegisterGroups();
    if (groups.empty()) return;
    // The cast also catches a negative index: -1 becomes the largest size_t and fails the same
    // test.
    if (size_t(form.group) >= groups.size()) form.group = 0;
    ImGui::TextUnformatted("Group:");
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo("##bp_reggroup", groups[size_t(form.group)].name.c_str())) {
        for (size_t g = 0; g < groups.size(); ++g) {
            if (ImGui::Selectable(groups[g].name.c_str(), int(g) == form.group)) {
                form.group = int(g);
                // The register index belongs to the group just left; in the new one it would name
                // an unrelated register.
                form.reg = 0;
            }
        }
        ImGui::EndCombo();
    }
    Note("register_group");
    const std::vector<WatchRegister>& registers = groups[size_t(form.group)].registers;
    if (size_t(form.reg) >= registers.size()) form.reg = 0;
    ImGui::TextUnformatted("Register:");
    ImGui::SetNextItemWidth(-1);
    // A group without registers leaves nothing to index, so the closed list shows an empty text.
    const char* shown = registers.empty() ? "" : registers[size_t(form.reg)].name.c_str();
    if (ImGui::BeginCombo("##bp_reg", shown)) {
        for (size_t r = 0; r < registers.size(); ++r) {
            // The name is padded to eight characters so that the addresses line up in a
            // fixed-width font: DMACON at 0xDFF096 reads "DMACON   $DFF096".
            const std::string row = fmt::format("{:<8} ${:06X}", registers[r].name, registers[r].address);
            ImGui::PushID(int(r));
            if (ImGui::Selectable(row.c_str(), int(r) == form.reg)) form.reg = int(r);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    Note("register");
}

void DebuggerBreakpointsView::DrawAddDialog()
{
    // The flag stays set until the dialog is closed at the end of this method. Opening here and
    // not at the button keeps OpenPopup and BeginPopupModal under the same ImGui ID, which they
    // must share.
    if (m_openAdd) ImGui::OpenPopup("Add Breakpoint##bp_add");
    // Cleared first and set again only once the popup has begun, so after the call it tells
    // whether the dialog was drawn this frame.
    m_addOpen = false;
    ImGui::SetNextWindowSize(ImVec2(480, 0));
    // EndPopup may be called only when this returns true, hence the early return.
    if (!ImGui::BeginPopupModal("Add Breakpoint##bp_add", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    m_addOpen = true;
    BreakpointsModel::Form& form = m_model.form;
    ImGui::TextUnformatted("Type:");
    ImGui::SetNextItemWidth(-1);
    // The list's rows are noted while it is open, so a checker can pick a kind as a user does.
    const ImVec2 typeAt = ImGui::GetCursorScreenPos();
    // The combo's place and width are taken before it is drawn, because the rows of its open list
    // can replace the last item that Note would read.
    const float typeWidth = ImGui::GetContentRegionAvail().x;
    if (ImGui::BeginCombo("##bp_type", BreakpointsModel::kTypes[std::clamp(form.type, 0, 4)])) {
        for (int type = 0; type < int(IM_ARRAYSIZE(BreakpointsModel::kTypes)); ++type) {
            if (ImGui::Selectable(BreakpointsModel::kTypes[type], type == form.type)) form.type = type;
            Note(std::string("type_") + BreakpointsModel::kTypeNames[type]);
        }
        ImGui::EndCombo();
    }
    if (form.type == 4)
        BreakpointDialogTip({"Fires when the CPU fetches an instruction from the watched",
                             "range \xe2\x80\x94 use it to catch the moment control enters a segment."});
    m_drawn += fmt::format("control\ttype\t{}\t{}\n", int(typeAt.x + typeWidth * 0.5f),
                           int(typeAt.y + ImGui::GetFrameHeight() * 0.5f));
    // Type 0 breaks on the PC and offers a condition, an ignore count and one-shot. The other
    // types watch memory and offer a size or a register, a source, a value filter and logging.
    if (form.type == 0) {
        ImGui::Checkbox("Condition", &form.condition);
        BreakpointDialogTip({"Break only when a CPU register compares true at this PC.",
                             "Evaluated in-core every instruction (no slowdown)."});
        if (form.condition) {
            ImGui::Indent();
            ImGui::SetNextItemWidth(60);
            ImGui::Combo("##cond_reg", &form.condReg, BreakpointsModel::kCondRegs,
                         IM_ARRAYSIZE(BreakpointsModel::kCondRegs));
            ImGui::SameLine();
            ImGui::SetNextItemWidth(48);
            ImGui::Combo("##cond_oper", &form.condOper, BreakpointsModel::kCondOpers,
                         IM_ARRAYSIZE(BreakpointsModel::kCondOpers));
            ImGui::SameLine();
            ImGui::TextUnformatted("$");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(80);
            Field("##cond_val", m_condValue, sizeof m_condValue, form.condValue, ImGuiInputTextFlags_CharsHexadecimal);
            ImGui::SameLine();
            ImGui::TextUnformatted("& $");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(80);
            Field("##cond_mask", m_mask, sizeof m_mask, form.mask, ImGuiInputTextFlags_CharsHexadecimal);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip(
                    "AND-mask applied before the compare: (reg & mask) %s value.\nLeave blank for no mask "
                    "(FFFFFFFF).",
                    BreakpointsModel::kCondOpers[std::clamp(form.condOper, 0, 5)]);
            ImGui::Unindent();
        }
        ImGui::TextUnformatted("Ignore count:");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(70);
        Field("##ignore", m_ignore, sizeof m_ignore, form.ignoreCount, ImGuiInputTextFlags_CharsDecimal);
        BreakpointDialogTip({"Skip this many hits before breaking (0 = break immediately)."});
        ImGui::Checkbox("One-shot (remove after first hit)", &form.oneShot);
    } else {
        ImGui::Checkbox("Named register", &form.namedRegister);
        BreakpointDialogTip({"Pick a Custom/CIA register by name instead of typing an address (sets address + "
                             "width automatically)."});
        Note("named_register");
        if (form.namedRegister) {
            DrawRegisterChoice(form);
        } else {
            ImGui::TextUnformatted("Size:");
            ImGui::SetNextItemWidth(-1);
            ImGui::Combo("##bp_size", &form.size, BreakpointsModel::kSizes, IM_ARRAYSIZE(BreakpointsModel::kSizes));
            // The fourth size is the one that takes a free length, so this index must follow any
            // reordering of kSizes.
            if (form.size == 3) {
                ImGui::TextUnformatted("Length:");
                ImGui::SetNextItemWidth(-1);
                Field("##bp_len", m_length, sizeof m_length, form.length, ImGuiInputTextFlags_CharsHexadecimal);
                BreakpointDialogTip({"Watched region length in bytes (hex). One slot covers",
                                     "the whole range: $300 watches 768 bytes."});
            }
        }
        ImGui::TextUnformatted("Source:");
        ImGui::SetNextItemWidth(-1);
        ImGui::Combo("##bp_source", &form.source, BreakpointsModel::kSources, IM_ARRAYSIZE(BreakpointsModel::kSources));
        BreakpointDialogTip({"Which agent's accesses trigger the watchpoint.",
                             "CPU code is the usual choice and gives a meaningful break PC.",
                             "Copper/Blitter/DMA/Any catch async hardware accesses, but the",
                             "break then stops at an unrelated CPU instruction."});
        ImGui::Checkbox("Only when value =", &form.valueFilter);
        BreakpointDialogTip({"Break only when the access value (masked to the watch width)",
                             "equals this hex value, e.g. a DMACON write that sets a bit."});
        ImGui::SameLine();
        // Unticking the filter only disables the field; its text stays and is there again when the
        // box is ticked.
        ImGui::BeginDisabled(!form.valueFilter);
        ImGui::SetNextItemWidth(90);
        Field("##bp_value", m_value, sizeof m_value, form.value, ImGuiInputTextFlags_CharsHexadecimal);
        ImGui::EndDisabled();
        ImGui::Checkbox("Log hits, don't break", &form.logHits);
        BreakpointDialogTip({"Record every access and keep running, instead of stopping.",
                             "Read the recorded hits back with the get_watchpoint_log MCP",
                             "tool. This is what makes a wide read watchpoint usable."});
        if (form.logHits) {
            ImGui::SameLine();
            ImGui::TextUnformatted("max");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(70);
            Field("##bp_maxhits", m_maxHits, sizeof m_maxHits, form.maxHits, ImGuiInputTextFlags_CharsDecimal);
            BreakpointDialogTip({"Disarm after this many recorded hits (blank = unlimited)."});
        }
    }
    // A register picked by name is the address; there is no field to type one into.
    bool enter = false;
    // A null result means no register is chosen by name, so the address has to be typed.
    if (m_model.FormRegister() == nullptr) {
        ImGui::TextUnformatted("Address (hex):");
        ImGui::SetNextItemWidth(-1);
        // Focus is set only in the frame the dialog appears; repeating it would pull the keyboard
        // back from the other fields.
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        enter = ImGui::InputText("##bp_addr", m_address, sizeof m_address, ImGuiInputTextFlags_EnterReturnsTrue);
        // With EnterReturnsTrue the call reports Enter and not edits, so Field would not fit here.
        // The text is copied each frame instead, which keeps the validity check and the range line
        // up to date while typing.
        form.address = m_address;
        Note("address");
    }
    const std::string range = m_model.RangeText();
    if (!range.empty()) ImGui::TextDisabled("%s", range.c_str());
    // This ImGui takes the back end's key code, which the key map names.
    bool close = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    ImGui::BeginDisabled(!m_model.FormValid());
    const bool add = ImGui::Button("Add", ImVec2(80, 0));
    ImGui::EndDisabled();
    Note("dialog_add");
    // Enter in the address field does not pass through the disabled button, so validity is tested
    // again here.
    if ((add || enter) && m_model.FormValid()) {
        std::string error;
        m_messageIsError = !m_model.AddToRegistry(*m_registry, error);
        // Success clears an older message. Either outcome closes the dialog, and an error is then
        // shown at the foot of the window.
        m_message = m_messageIsError ? error : std::string();
        close = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(80, 0))) close = true;
    const std::string message = m_model.FormMessage();
    if (!message.empty()) ImGui::TextColored(kRed, "%s", message.c_str());
    m_drawn += fmt::format("dialog\t{}\t{}\t{}\n", BreakpointsModel::kTypeNames[form.type], form.address,
                           m_model.FormValid() ? "valid" : "invalid");
    if (close) {
        m_openAdd = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void DebuggerBreakpointsView::DrawExceptionsAndRaster()
{
    // False for a null view as well, so the lambda below reaches the emulator only through a valid
    // pointer.
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    const bool open = ImGui::CollapsingHeader("Exceptions / Raster");
    Note("header_exceptions");
    if (!open) return;
    // Each kind needs its entry point in the core; a machine that is off says so rather than
    // sending the user to rebuild a core that has them.
    const auto unavailable = [&](const char* entryPoint) {
        if (!running) return "(the machine is not running)";
        return m_emulatorView->GetEmulator().HasCoreExport(entryPoint) ? "" : "(needs a rebuilt core)";
    };
    // An empty text means the feature can be used; any other text disables the group and is shown
    // beneath it as the reason.
    const std::string exceptionsMissing = unavailable("vsl_arm_exception");
    const std::string beamMissing = unavailable("vsl_arm_beam_break");
    ImGui::BeginDisabled(!exceptionsMissing.empty());
    ImGui::TextUnformatted("Break on CPU exception:");
    int column = 0;
    for (const BreakpointsModel::Vector& v : BreakpointsModel::kVecs) {
        // The mask holds one bit for each vector number: vector 4 is bit 4, value 0x10.
        bool on = (m_registry->ExceptionMask() >> v.vector) & 1;
        // Puts four boxes on a line: counts 0, 4 and 8 start a new one, the rest continue it.
        if (column++ % 4 != 0) ImGui::SameLine();
        if (ImGui::Checkbox(v.label, &on)) BreakpointsModel::SetExceptionBreak(*m_registry, v.vector, on);
        Note(std::string("exception_") + v.label);
    }
    ImGui::EndDisabled();
    if (!exceptionsMissing.empty()) ImGui::TextDisabled("%s", exceptionsMissing.c_str());
    ImGui::Separator();
    ImGui::BeginDisabled(!beamMissing.empty());
    // A negative line means that no beam break is set, and switching it off writes -1 for both
    // values.
    auto [line, clock] = m_registry->BeamBreak();
    bool beam = line >= 0;
    if (ImGui::Checkbox("Break at scanline", &beam)) {
        if (beam) {
            m_registry->SetBeamBreak(std::max(line, 0), clock);
        } else {
            m_registry->SetBeamBreak(-1, -1);
        }
    }
    Note("beam");
    if (beam) {
        // Read again because the checkbox may just have changed the registry; the fields below
        // must not work from the old pair.
        std::tie(line, clock) = m_registry->BeamBreak();
        int shown = std::max(line, 0);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(80);
        // Each field writes the pair back with the other value unchanged. Input out of range is
        // pulled to the nearest limit, so 700 becomes 624.
        if (ImGui::InputInt("##beamline", &shown, 1, 100)) m_registry->SetBeamBreak(std::clamp(shown, 0, 624), clock);
        Note("beamline");
        ImGui::SameLine();
        ImGui::TextUnformatted("clock");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(80);
        int shownClock = clock;
        if (ImGui::InputInt("##beamclock", &shownClock, 1, 100))
            m_registry->SetBeamBreak(std::max(line, 0), std::clamp(shownClock, -1, 227));
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Colour clock within the scanline (0-227). -1 breaks anywhere on the line.");
        ImGui::SameLine();
        ImGui::TextDisabled("(one-shot)");
    }
    ImGui::EndDisabled();
    if (!beamMissing.empty()) ImGui::TextDisabled("%s", beamMissing.c_str());
    m_drawn += fmt::format("exceptions\t{:X}\nbeam\t{}\t{}\n", m_registry->ExceptionMask(),
                           m_registry->BeamBreak().first, m_registry->BeamBreak().second);
}

void DebuggerBreakpointsView::DrawKprintf()
{
    // Tested before anything else, since the rules live in the emulator and are reached through
    // this pointer.
    if (m_emulatorView == nullptr) {
        ImGui::TextDisabled("(no emulator instance)");
        return;
    }
    const bool open = ImGui::CollapsingHeader("KPrintF text");
    Note("header_kprintf");
    if (!open) return;
    // A reference to the emulator's own rule list: edits below take effect there directly and do
    // not pass through the breakpoint registry.
    core::KprintfBreakpoints& rules = m_emulatorView->GetEmulator().GetKprintfBreakpoints();
    ImGui::TextDisabled("Break when the program's serial debug output (KPrintF) matches:");
    const char* modes[] = {"Contains", "Exact", "Starts with", "Regex"};
    ImGui::SetNextItemWidth(110);
    ImGui::Combo("##kp_mode", &m_kprintfMode, modes, 4);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 90);
    const bool enter = ImGui::InputTextWithHint("##kp_text", "text to match", m_kprintfText, sizeof m_kprintfText,
                                                ImGuiInputTextFlags_EnterReturnsTrue);
    Note("kprintf_text");
    ImGui::SameLine();
    ImGui::BeginDisabled(m_kprintfText[0] == 0);
    const bool add = ImGui::Button((std::string(kIconPlus) + " Add##kp").c_str());
    ImGui::EndDisabled();
    Note("kprintf_add");
    ImGui::Checkbox("Match case", &m_kprintfCase);
    ImGui::SameLine();
    ImGui::Checkbox("One-shot##kp", &m_kprintfOneShot);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Remove the trap once it has fired.");
    Note("kprintf_oneshot");
    m_drawn += fmt::format("kprintf_form\t{}\t{}\n", m_kprintfText, m_kprintfOneShot ? "oneshot" : "keep");
    // The button is disabled for an empty text but Enter is not, so the text is checked once more.
    if ((add || enter) && m_kprintfText[0] != 0) {
        // The list index is cast straight to the match kind, so the modes array must keep the
        // order of KprintfMatch. An id of 0 means the rule was refused.
        const int32_t id = rules.Add(m_kprintfText, core::KprintfMatch(m_kprintfMode), m_kprintfCase, m_kprintfOneShot);
        m_kprintfFailed = id == 0;
        // Only an accepted text is cleared; a refused one stays in the field to be corrected, and
        // the error stays until the next attempt.
        if (id != 0) m_kprintfText[0] = 0;
    }
    if (m_kprintfFailed)
        ImGui::TextColored(kRed, "%s",
                           m_kprintfMode == 3 ? "Duplicate rule or invalid regex" : "That rule already exists");
    // Without rules the method ends here, so the table, the clear and reset buttons and the last
    // match are left out.
    if (rules.Rules().empty()) {
        ImGui::TextDisabled("No KPrintF traps set.");
        return;
    }
    // Zero can stand for "nothing to do" because Add returns it only for a refused rule.
    int32_t toggleId = 0;
    bool toggleOn = false;
    int32_t removeId = 0;
    PushFontRole(FontRole::Code);
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit;
    if (ImGui::BeginTable("##kptable", 5, flags)) {
        ImGui::TableSetupColumn("On", ImGuiTableColumnFlags_WidthFixed, 26.0f);
        ImGui::TableSetupColumn("Match", ImGuiTableColumnFlags_WidthFixed, 74.0f);
        ImGui::TableSetupColumn("Text", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Hits", ImGuiTableColumnFlags_WidthFixed, 44.0f);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoHide, 26.0f);
        ImGui::TableHeadersRow();
        for (const core::KprintfBreakpoint& rule : rules.Rules()) {
            ImGui::PushID(rule.id);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // A copy for the checkbox to change, since the rule is read-only here; the new state
            // is applied after the table.
            bool on = rule.enabled;
            if (ImGui::Checkbox("##kp_en", &on)) {
                toggleId = rule.id;
                toggleOn = on;
            }
            ImGui::TableSetColumnIndex(1);
            const char* mode = core::KprintfBreakpoints::MatchName(rule.match);
            ImGui::TextUnformatted(mode);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s match, case %s%s", mode, rule.caseSensitive ? "sensitive" : "insensitive",
                                  rule.oneShot ? ", one-shot" : "");
            ImGui::TableSetColumnIndex(2);
            ImGui::TextUnformatted(rule.text.c_str());
            if (!rule.lastLine.empty() && ImGui::IsItemHovered())
                ImGui::SetTooltip("Last match: %s", rule.lastLine.c_str());
            ImGui::TableSetColumnIndex(3);
            if (rule.hits != 0) {
                ImGui::Text("%llu", static_cast<unsigned long long>(rule.hits));
            } else {
                ImGui::TextDisabled("0");
            }
            ImGui::TableSetColumnIndex(4);
            if (ImGui::SmallButton(icons::kIconXmark)) removeId = rule.id;
            m_drawn += fmt::format("kprintf\t{}\t{}\n", rule.text, rule.hits);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    PopFontRole();
    // One change of each kind a frame, after the table, so the rules never change under its rows.
    if (toggleId != 0) rules.SetEnabled(toggleId, toggleOn);
    if (removeId != 0) rules.Remove(removeId);
    // Also placed after the table, where no rule reference from the loop is in use any more.
    if (ImGui::Button((std::string(kIconTrash) + " Clear##kp").c_str())) rules.Clear();
    ImGui::SameLine();
    if (ImGui::Button("Reset hits##kp")) rules.ResetHits(0);
    core::KprintfHit hit;
    if (m_emulatorView->GetEmulator().GetLastKprintfHit(hit)) {
        ImGui::Separator();
        ImGui::TextColored(ImVec4(0.9f, 0.75f, 0.35f, 1.0f), "Last match: %s", hit.line.c_str());
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Matched rule: \"%s\" (%s)", hit.text.c_str(),
                              core::KprintfBreakpoints::MatchName(core::KprintfMatch(hit.mode)));
        m_drawn += "kprintf_last\t" + hit.line + "\n";
    }
}

void DebuggerBreakpointsView::DrawFile()
{
    if (!ImGui::CollapsingHeader("File")) return;
    // A negative width leaves that many pixels free at the right edge, here 160 for the two
    // buttons.
    ImGui::SetNextItemWidth(-160);
    ImGui::InputText("##bp_file", m_path, sizeof m_path);
    ImGui::SameLine();
    if (ImGui::Button("Export")) {
        std::string error;
        // Both buttons report through m_message. DrawContents draws that line after this section,
        // so the outcome appears in the same frame.
        m_messageIsError = !BreakpointsModel::ExportFile(*m_registry, m_path, error);
        m_message = m_messageIsError ? error : "Breakpoints written to " + std::string(m_path) + ".";
    }
    Note("export");
    ImGui::SameLine();
    if (ImGui::Button("Import")) {
        std::string error;
        m_messageIsError = !BreakpointsModel::ImportFile(*m_registry, m_path, error);
        m_message = m_messageIsError ? error : "Breakpoints read from " + std::string(m_path) + ".";
    }
    Note("import");
}

std::string DebuggerBreakpointsView::Describe() const
{
    // Returns the last completed frame's report, or an empty text while the window is closed, so
    // stale positions are not handed out.
    return IsOpen() ? m_lastDrawn : std::string();
}

}  // namespace vsl::ui
