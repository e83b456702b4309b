/*
 * Draws a disassembly pane with ImGui and reports what it drew as text. Each frame DrawContents
 * copies the machine's state into the model, draws the mode buttons and switches, then the live
 * table or the trace, and below them an optional documentation pane with a draggable splitter.
 * Clicks inside the table mostly leave a flag or a target behind, and DrawLiveMode acts on it once
 * the table has ended, because rows and cache entries are tied together by index while drawing.
 * Positions of the drawn rows, links and controls are recorded along the way, and Describe turns
 * them into tab-separated lines.
 */
#include "ui/debugger/DebuggerDisassemblyView.h"

#include "emulator/MachineConfigDecoding.h"
#include "ui/debugger/AddressLink.h"
#include "ui/debugger/DisassemblyDocRenderer.h"
#include "ui/debugger/KeyCodes.h"
#include "ui/debugger/MemRegionColor.h"
#include "ui/debugger/OperandLinks.h"
#include "ui/debugger/TurboPlaceholder.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>

namespace vsl::ui {

namespace {

// Packed colours in ImGui's default order, alpha in the high byte and red in the low one:
// 0xFF3232D2 is opaque with red 0xD2, green 0x32 and blue 0x32.
constexpr ImU32 kSelectedRow = 0xC86E371E;
constexpr ImU32 kPcRow = 0x500078B4;
constexpr ImU32 kBreakpointOn = 0xFF3232D2;
constexpr ImU32 kBreakpointOff = 0xB43232D2;
const ImVec4 kOperandLink(0.45f, 0.78f, 1.0f, 1.0f);
const ImVec4 kLabelColour(0.95f, 0.85f, 0.45f, 1.0f);
const ImVec4 kSeparatorText(0.50f, 0.62f, 0.50f, 1.0f);
constexpr ImU32 kSeparator = 0x9980A080;
constexpr ImU32 kNoRegion = 0xB43C3C3C;
// Least height in pixels of the upper and the lower pane. The splitter ignores a drag that would
// take either one below it.
constexpr float kMinPane = 50.0f;

// One per process, made when the pane first draws a text.
DisassemblyDocRenderer& DocRenderer()
{
    // A function-local static, so construction waits for the first call and later calls get the
    // same object.
    static DisassemblyDocRenderer renderer;
    return renderer;
}

ImVec4 TokenColour(core::AsmTokenType type)
{
    switch (type) {
    case core::AsmTokenType::Opcode: return ImVec4(0.86f, 0.86f, 0.60f, 1.0f);
    case core::AsmTokenType::Size: return ImVec4(0.70f, 0.70f, 0.50f, 1.0f);
    case core::AsmTokenType::Register: return ImVec4(0.60f, 0.85f, 0.90f, 1.0f);
    case core::AsmTokenType::Immediate: return ImVec4(0.80f, 0.65f, 0.95f, 1.0f);
    case core::AsmTokenType::Address: return ImVec4(0.95f, 0.75f, 0.55f, 1.0f);
    case core::AsmTokenType::Number: return ImVec4(0.75f, 0.90f, 0.65f, 1.0f);
    case core::AsmTokenType::Punctuation: return ImVec4(0.70f, 0.70f, 0.70f, 1.0f);
    // Token types without a colour of their own take the style's text colour and so follow the
    // theme.
    default: return ImGui::GetStyleColorVec4(ImGuiCol_Text);
    }
}

// The returned function keeps the raw pointer, so the view must outlive every holder of that
// function. A null view is allowed: each call then answers false.
core::Disassembler::Source SourceOver(EmulatorView* view)
{
    return [view](uint32_t address, char* text, int textCapacity, char* bytes, int bytesCapacity, uint32_t& next) {
        // Tested on each call and not when the source is made, because the machine may start or
        // stop during the pane's life.
        if (view == nullptr || !view->IsRunning()) return false;
        return view->GetEmulator().Disassemble(address, text, textCapacity, bytes, bytesCapacity, next);
    };
}

}  // namespace

DebuggerDisassemblyView::DebuggerDisassemblyView(EmulatorView* emulatorView, core::BreakpointRegistry* breakpoints)
    : View({kName, kIdentity, std::string(icons::kIconCode) + " Disassembly", "", icons::kIconCode, ImVec2(700, 400)}),
      m_emulatorView(emulatorView), m_model(SourceOver(emulatorView), breakpoints), m_breakpoints(breakpoints)
{}

void DebuggerDisassemblyView::NavigateToAddress(uint32_t address)
{
    // Brought forward: the link clicked may lie in a window over this one.
    Focus();
    m_model.Cache().NavigateToAddress(address, true);
}

// Goes back to an address. On a paused machine the cache is first told where the program counter
// is; the navigation comes last so that the restored address, not the counter, decides what is
// shown. The tests run left to right, so the emulator is reached only through a view that exists
// and runs.
void DebuggerDisassemblyView::RestoreAddress(uint32_t address)
{
    core::DisassemblyCache& cache = m_model.Cache();
    AmigaEmulator::CpuState cpu;
    if (m_emulatorView != nullptr && m_emulatorView->IsRunning() && m_emulatorView->IsPaused() &&
        m_emulatorView->GetEmulator().GetCpuState(cpu))
        cache.FollowPaused(cpu.pc, false);
    cache.NavigateToAddress(address, true);
}

// A navigated address wins over the followed one. With neither there is no address to give, which
// the empty optional keeps apart from address 0.
std::optional<uint32_t> DebuggerDisassemblyView::ShownAddress() const
{
    const core::DisassemblyCache& cache = m_model.Cache();
    if (cache.NavActive()) return cache.NavAddress();
    if (cache.FollowAddress() != core::DisassemblyCache::kNone) return cache.FollowAddress();
    return std::nullopt;
}

void DebuggerDisassemblyView::DrawContents()
{
    // The records are emptied before any return below, so that Describe never reports rows from an
    // earlier frame when this one draws none.
    m_drawn.clear();
    m_sourceControls.clear();
    m_acrossDrawn.clear();
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    m_window[0] = at.x;
    m_window[1] = at.y;
    m_window[2] = size.x;
    m_window[3] = size.y;
    // -1 marks a control that has not been drawn this frame.
    m_goto[0] = m_goto[1] = -1.0f;
    m_docsBox[0] = m_docsBox[1] = -1.0f;
    // In turbo the model is not updated either, so it keeps its state from the last frame that got
    // past this point.
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    DisassemblyModel::Machine machine;
    if (m_emulatorView != nullptr && m_emulatorView->IsRunning()) {
        machine.running = true;
        machine.paused = m_emulatorView->IsPaused();
        machine.stepInFlight = m_emulatorView->IsSteppingOver();
        // The counter is copied from m_cpu whether or not the read succeeded, and m_cpu may still
        // hold an older frame's registers. cpuRead has to be consulted along with it.
        machine.cpuRead = m_emulatorView->GetEmulator().GetCpuState(m_cpu);
        machine.pc = m_cpu.pc;
    }
    m_cpuRead = machine.cpuRead;
    // Fetched anew each frame and left empty when the processor could not be read. The region bar
    // and the library call lookup both work from this copy.
    m_regions.clear();
    // 24 address bits unless the machine's configuration says 32.
    m_addressMask = 0xFFFFFF;
    if (m_cpuRead) {
        // The view is used without a null test: this relies on cpuRead being set only in the
        // branch above that made the test.
        m_regions = m_emulatorView->GetEmulator().GetMemoryRegions();
        if (core::AddressBits(m_emulatorView->GetEmulator().GetMachineConfig()) == 32) m_addressMask = 0xFFFFFFFF;
    }
    if (!machine.running) m_model.Clear();
    m_model.Update(machine);

    // Live follows the machine; Trace walks the last traced frame.
    const bool haveTrace = m_profile != nullptr && !m_profile->Trace().empty();
    // Without a trace the pane falls back to Live, and the Trace button is disabled below, so mode
    // 1 implies that a trace exists.
    if (!haveTrace) m_mode = 0;
    for (int mode = 0; mode < 2; ++mode) {
        if (mode == 1) ImGui::SameLine();
        // Kept in a local because a click on the button changes m_mode between the push and the
        // pop. Testing m_mode again for the pop would leave ImGui's colour stack unbalanced.
        const bool active = m_mode == mode;
        if (active) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        ImGui::BeginDisabled(mode == 1 && !haveTrace);
        if (ImGui::Button(mode == 0 ? "Live" : "Trace")) m_mode = mode;
        ImGui::EndDisabled();
        if (active) ImGui::PopStyleColor();
        if (mode == 0) {
            m_liveButton[0] = (ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f;
            m_liveButton[1] = (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f;
        }
        if (mode == 1) {
            m_traceButton[0] = (ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f;
            m_traceButton[1] = (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f;
            // A disabled item normally does not count as hovered; the flag lets the tooltip say
            // why the button cannot be used.
            if (!haveTrace && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                ImGui::SetTooltip("Enable \"CPU Trace\" and run the emulator to capture trace data");
        }
    }
    DrawTraceStepControls();
    ImGui::Separator();
    // Key indices are the window back end's (GLFW) codes; ImGui 1.86 names no F1 of its own.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && ImGui::IsKeyPressed(kGlfwKeyF1, false))
        m_showDocs = !m_showDocs;
    ImGui::Checkbox("Show Documentation", &m_showDocs);
    // The item's rectangle includes the label, so its centre would lie in the text. Half a frame
    // height from the left edge is the middle of the square itself.
    m_docsBox[0] = ImGui::GetItemRectMin().x + ImGui::GetFrameHeight() * 0.5f;
    m_docsBox[1] = (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f;
    ImGui::SameLine(0.0f, 16.0f);
    ImGui::Checkbox("Library calls", &m_libraryCalls);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Annotate JSR/JMP (aN,-$xxx) library calls with the\nresolved function name (e.g. "
                          "exec/DoIO()).\nDisable if the per-line memory lookup is too costly.");
    DrawSourceSwitches();
    ImGui::Spacing();

    // The height left for the panes, less the item spacing the splitter and the lower pane add.
    const float spacing = m_showDocs ? 2.0f * ImGui::GetStyle().ItemSpacing.y : 0.0f;
    const float available = std::max(0.0f, ImGui::GetContentRegionAvail().y - spacing);
    // With 500 pixels available and a split of 0.6 the upper pane gets 300, and the lower one 500
    // - 300 - 4 = 196 after the splitter. In a very low window the minimum wins for both panes,
    // and together they may be higher than the space.
    const float upper = m_showDocs ? std::max(kMinPane, m_docSplit * available) : available;
    if (ImGui::BeginChild("##DisasmTop", ImVec2(0.0f, upper))) {
        if (m_mode == 1)
            DrawTraceMode();
        else
            DrawLiveMode(machine.running);
    }
    // ImGui wants EndChild after every BeginChild, even one that returned false. Tables and popups
    // differ: they are ended only when their begin call returned true.
    ImGui::EndChild();
    if (!m_showDocs) return;
    const float lower = std::max(kMinPane, available - upper - 4.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.3f, 0.3f, 0.3f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.5f, 0.5f, 0.5f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.6f, 0.6f, 0.6f, 1.0f));
    // The splitter is a plain button 4 pixels high. While it is held down, it stays the active
    // item even if the mouse leaves it, so a fast drag is not lost.
    ImGui::Button("##DisasmSplitter", ImVec2(-1.0f, 4.0f));
    ImGui::PopStyleColor(3);
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    if (ImGui::IsItemActive() && available > 0.0f) {
        const float dy = ImGui::GetIO().MouseDelta.y;
        // The split is stored as a share of the height and not in pixels, so the panes keep their
        // proportion when the window is resized. With upper 300, available 500 and a drag of 10 it
        // becomes 310 / 500 = 0.62.
        if (dy != 0.0f && upper + dy >= kMinPane && lower - dy >= kMinPane) m_docSplit = (upper + dy) / available;
    }
    if (ImGui::BeginChild("##DisasmBottom", ImVec2(0.0f, lower), false, ImGuiWindowFlags_HorizontalScrollbar))
        DrawDocPanel();
    ImGui::EndChild();
}

// Draws the live view in a fixed order: toolbar, region bar, table, then what the table's clicks
// asked for. Menus and editor popups come after the font and the disabled state are restored, so
// they get the normal font and stay usable.
void DebuggerDisassemblyView::DrawLiveMode(bool running)
{
    DrawToolbar();
    ImGui::Separator();
    if (m_cpuRead) DrawRegionBar();
    ImGui::BeginDisabled(!running);
    PushFontRole(FontRole::Code);
    DrawTable();
    PopFontRole();
    ImGui::EndDisabled();
    // A click on an operand link is carried out here, after the table. Navigating in the middle of
    // it could change the cache entries that the remaining rows still look up by index.
    if (m_pendingNavigate) {
        m_pendingNavigate = false;
        m_model.Cache().NavigateToAddress(m_pendingNavigateAddress, true);
    }
    DrawContextMenu();
    DrawSourceContextMenu();
    DrawAnnotationEditorPopup(m_annotEditor, "##disasm_annot", "##an", 280.0f, 8);
    DrawAnnotationEditorPopup(m_blockEditor, "##disasm_block", "##blk", 420.0f, 8);
    DrawAnnotationEditorPopup(m_labelEditor, "##disasm_add_label", "##lbl", 220.0f, 8);
}

void DebuggerDisassemblyView::DrawRegionBar()
{
    // The colour of the memory region the shown program counter lies in.
    int region = -1;
    const uint32_t pc = m_model.ShownPc();
    for (size_t i = 0; i < m_regions.size() && region < 0; ++i) {
        // The offset is compared, not the end address: for a region of 0x80000 bytes at
        // 0xFFF80000, base + size is 0x100000000 and does not fit in 32 bits, while the offset of
        // 0xFFF80010 is simply 0x10. The loop ends at the first region that matches.
        if (pc >= m_regions[i].base && pc - m_regions[i].base < m_regions[i].size) region = int(i);
    }
    const ImU32 colour = region >= 0 ? GetMemRegionColor(region) : kNoRegion;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    if (ImGui::BeginChild("##disasmbar", ImVec2(4.0f, 0.0f), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        const ImVec2 at = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), colour);
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
    // Keeps the cursor on the same line, so that the table drawn next stands to the right of the
    // bar.
    ImGui::SameLine(0.0f, 4.0f);
}

void DebuggerDisassemblyView::DrawContextMenu()
{
    // Rows only raise a flag. ImGui derives a popup's id from the current window and id stack, so
    // opening it from within a row would give an id that the BeginPopup below does not match.
    if (m_openContextMenu) {
        m_openContextMenu = false;
        ImGui::OpenPopup("##disasm_ctx");
    }
    if (!ImGui::BeginPopup("##disasm_ctx")) return;
    // Looked up again on each frame the menu is open, because an address can change its index or
    // drop out of the cache meanwhile. A negative index means that it is not cached, and the menu
    // then gets no bytes.
    const int32_t index = m_model.Cache().IndexOf(m_menuTarget.lineAddress);
    m_menuTarget.bytesCached = index >= 0;
    m_menuTarget.bytes = index >= 0 ? m_model.Cache().Entries()[size_t(index)].bytes : std::string();
    DrawMenuItems(DisassemblyMenuItems(
        m_menuTarget, m_addressContext, [this](uint32_t address) { m_model.Cache().NavigateToAddress(address, true); },
        m_annotEditor, m_blockEditor, [](const std::string& text) { ImGui::SetClipboardText(text.c_str()); }));
    ImGui::EndPopup();
}

// Makes the instruction's documentation the one shown below. The key changes only if a text exists
// for it, so choosing an instruction without documentation leaves the previous text in place.
void DebuggerDisassemblyView::SelectInstructionDocFromDisasm(const std::string& text)
{
    m_docs.LoadOnce();
    const std::string key = core::InstructionDocs::KeyFromDisasm(text);
    if (!key.empty() && m_docs.Find(key) != nullptr) m_docKey = key;
}

// Shows one of three things: a centred prompt while no instruction has been chosen, a message for
// a key without a text, or the rendered text.
void DebuggerDisassemblyView::DrawDocPanel()
{
    m_docs.LoadOnce();
    if (m_docKey.empty()) {
        const char* prompt = "Select an instruction above to view documentation";
        const ImVec2 size = ImGui::CalcTextSize(prompt);
        const ImVec2 free = ImGui::GetContentRegionAvail();
        // Half the free space goes before the prompt: 300 pixels for a text of 200 gives an offset
        // of 50. The lower bound of 0 keeps the start of the text visible in a pane too small for
        // it.
        ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + std::max(0.0f, (free.x - size.x) * 0.5f),
                                   ImGui::GetCursorPosY() + std::max(0.0f, (free.y - size.y) * 0.5f)));
        ImGui::TextDisabled("%s", prompt);
        return;
    }
    const std::string* text = m_docs.Find(m_docKey);
    if (text == nullptr) {
        ImGui::TextDisabled("No documentation found for '%s'", m_docKey.c_str());
        return;
    }
    DocRenderer().Render(*text);
    // Blank space below the text, so that its last line can be scrolled clear of the pane's edge.
    ImGui::Dummy(ImVec2(0.0f, 20.0f));
}

void DebuggerDisassemblyView::ApplyGoto()
{
    m_model.GoTo(m_gotoText);
}

void DebuggerDisassemblyView::DrawToolbar()
{
    const bool running = m_model.Enabled();
    ImGui::BeginDisabled(!m_model.CanGoBack());
    // ImGui shows the icon alone; the part from ## on only feeds the button's id and keeps it
    // distinct.
    if (ImGui::Button((std::string(icons::kIconChevronLeft) + "##navback").c_str())) m_model.Back();
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Back");
    ImGui::SameLine();
    ImGui::BeginDisabled(!m_model.CanGoForward());
    if (ImGui::Button((std::string(icons::kIconChevronRight) + "##navfwd").c_str())) m_model.Forward();
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Forward");
    ImGui::SameLine();
    ImGui::BeginDisabled(!running);
    if (ImGui::Button("Go to PC")) m_model.GoToPc();
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (m_model.ShowsRunning()) {
        ImGui::TextColored(ImVec4(1.0f, 0.7f, 0.2f, 1.0f), "%s Running...", icons::kIconPlay);
    } else {
        ImGui::TextDisabled("%s", m_model.StatusText().c_str());
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!running);
    ImGui::SetNextItemWidth(90.0f);
    // The filter accepts hexadecimal digits only, so the $ in the hint is not typed. Enter makes
    // the call return true and does the same as the Go button.
    if (ImGui::InputTextWithHint("##gotoaddr", "goto $addr", m_gotoText, sizeof m_gotoText,
                                 ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_EnterReturnsTrue))
        ApplyGoto();
    // Must directly follow the input box, since GetItemRect describes the last item drawn.
    m_goto[0] = (ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f;
    m_goto[1] = (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f;
    ImGui::SameLine();
    if (ImGui::Button("Go##gotoaddr")) ApplyGoto();
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Disassemble from a typed hex address");
}

// Draws the cached instructions as a table, one row each with note and source lines in rows of
// their own above it. Within the one pass it also collects each row's height on the screen for the
// arcs, the instruction texts above for the library calls, and the separator lines. After the loop
// it draws arcs and separators, corrects the scroll, and extends the cache if the user has reached
// an end.
void DebuggerDisassemblyView::DrawTable()
{
    const float rowHeight = ImGui::GetTextLineHeight() + 2.0f;
    const core::DisassemblyCache::ScrollRequest request = m_model.Cache().TakeScrollRequest();
    // A copy, so that a click handled by the model during the loop cannot alter the list being
    // walked.
    const std::vector<DisassemblyModel::Row> rows = m_model.Rows();
    const int32_t maxLane = m_model.Cache().MaxLane();
    // 5 pixels a lane plus 9 for the arrow: a highest lane of 2 gives 3 * 5 + 9 = 24. From lane 14
    // on the limit of 80 applies. A negative lane means there are no arcs.
    const float arcWidth = maxLane < 0 ? 9.0f : std::min(float(maxLane + 1) * 5.0f + 9.0f, 80.0f);
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("##disasm_table", 5, flags, ImGui::GetContentRegionAvail())) return;
    // No frozen column and one frozen row, so the header stays while the list scrolls.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("##gutter", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoHide, rowHeight);
    ImGui::TableSetupColumn("##arcs", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, arcWidth);
    ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_WidthFixed, 90.0f);
    ImGui::TableSetupColumn("Bytes", ImGuiTableColumnFlags_WidthFixed, 130.0f);
    ImGui::TableSetupColumn("Instruction", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    m_rowsTop = ImGui::GetItemRectMax().y;  // the header's bottom: where the rows begin
    // Rows decoded above the list since the last frame: the row that was first keeps its place on the
    // screen from the next frame on. Its new offset is measured, as a row's height takes the source
    // and note lines drawn with it. This frame still draws the rows where the old scroll puts them, so
    // it records none of them.
    const bool settling = request.pendingRows > 0 && m_firstRowContentY >= 0.0f;
    // Positions within the scrolled content; -1 means that the row has not been met.
    float firstRowContentY = -1.0f, keptRowContentY = -1.0f;

    // A table with vertical scrolling has an inner window of its own. From here to EndTable the
    // window position, height and scroll are those of the list, not of the pane.
    const float windowTop = ImGui::GetWindowPos().y;
    const float windowHeight = ImGui::GetWindowHeight();
    const float bodyTop = ImGui::GetCursorScreenPos().y;
    // Indexed by row.index, which must therefore be below the number of rows. -1 marks a row whose
    // place is not known.
    std::vector<float> rowY(rows.size(), -1.0f);
    float arcRight = 0.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    core::MemoryAnnotations* notes = Annotations();
    std::vector<float> separators;
    bool previousEndedSection = false;
    std::vector<std::string> above;
    RemapSource(rows);
    // The program counter's row, or a navigated row, scrolled into place (centreY: its centre on the
    // screen).
    const auto follow = [&](const DisassemblyModel::Row& row, float centreY) {
        const float local = centreY - windowTop;
        if (row.address == m_model.ShownPc() && (request.toAnchor || request.ensureVisible)) {
            // Two rows at either edge count as outside: with rows of 18 pixels in a window of 400,
            // a centre between 36 and 364 stays where it is. ensureVisible scrolls only a row
            // outside that range, while toAnchor scrolls in any case.
            const bool outside = local < 2.0f * rowHeight || local > windowHeight - 2.0f * rowHeight;
            if (request.toAnchor || outside) {
                // The last argument is the share of the height at which the row ends up: 0.4 when
                // centring, otherwise three quarters down after a forward move and one quarter
                // down after another.
                ImGui::SetScrollFromPosY(local, request.center ? 0.4f : request.movedForward ? 0.75f : 0.25f);
            }
        }
        // Fills the documentation pane from the program counter only until a first text has been
        // chosen. After that, stepping does not replace it.
        if (row.address == m_model.ShownPc() && m_model.Enabled() && m_docKey.empty())
            SelectInstructionDocFromDisasm(row.text);
        if (row.index == request.targetIndex) ImGui::SetScrollFromPosY(local, 0.4f);
    };
    // Shared by the drawn and the skipped path, as both have to close the row's id. The section
    // end comes after that, since it pushes an id of its own.
    const auto finish = [&](const DisassemblyModel::Row& row) {
        ImGui::PopID();
        previousEndedSection = row.sectionEnd;
        if (row.sectionEnd) DrawSectionEnd(row, rowHeight, separators);
    };
    for (size_t rowNumber = 0; rowNumber < rows.size(); ++rowNumber) {
        const DisassemblyModel::Row& row = rows[rowNumber];
        ImGui::PushID(row.index);
        if (notes != nullptr) DrawAnnotationRows(row, rowHeight, separators, previousEndedSection);
        DrawnRow sourceDrawn;
        DrawSourceRows(rowNumber, row.address, rowHeight, sourceDrawn);
        ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
        // Selection wins over the program counter's colour when both fall on one row. The second
        // background layer lies over the table's alternating stripes.
        if (row.selected) {
            ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, kSelectedRow);
        } else if (row.isPc) {
            ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, kPcRow);
        }

        ImGui::TableSetColumnIndex(0);
        const ImVec2 cell = ImGui::GetCursorScreenPos();
        const float cellWidth = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        const ImVec2 centre(cell.x + cellWidth * 0.5f, cell.y + rowHeight * 0.5f);
        rowY[size_t(row.index)] = centre.y;
        // Adding the scroll makes the position independent of it: a cell at 150 in a list starting
        // at 100 and scrolled by 200 lies at 250 in the content.
        const float contentY = cell.y - windowTop + ImGui::GetScrollY();
        if (rowNumber == 0) firstRowContentY = contentY;
        // pendingRows is how many rows came in above, and so also the new index of the row that
        // used to be first: after 64 new rows, old row 0 is row 64.
        if (row.index == request.pendingRows) keptRowContentY = contentY;
        // A row wholly outside the pane is not drawn: it keeps its height, its place among the rows
        // the library calls are read from, and the scroll to it. A paused program's cache holds many
        // more rows than a pane shows.
        if (cell.y + rowHeight < windowTop || cell.y > windowTop + windowHeight) {
            ImGui::Dummy(ImVec2(cellWidth, rowHeight));  // the gutter's button's size: the row's height
            // The same bookkeeping as for a drawn row. Without it the first visible rows would
            // have no instructions above them to find a library base in.
            if (notes != nullptr && !notes->ShownLabel(row.address).value_or(std::string()).empty()) above.clear();
            above.push_back(row.text);
            follow(row, centre.y);
            finish(row);
            continue;
        }
        // Accepts both buttons for the hover and the press. The clicks are read with
        // IsMouseClicked below, so they act when the button goes down, not when it is released.
        ImGui::InvisibleButton("##bp_toggle", ImVec2(cellWidth, rowHeight),
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
        const bool hovered = ImGui::IsItemHovered();
        if (row.breakpoint) {
            if (hovered) ImGui::SetTooltip("%s", row.breakpointEnabled ? "Enabled" : "Disabled");
            if (row.breakpointEnabled) {
                draw->AddCircleFilled(centre, rowHeight * 0.3f, kBreakpointOn);
            } else {
                draw->AddCircle(centre, rowHeight * 0.3f, kBreakpointOff, 0, 1.5f);
            }
        }
        if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) m_model.ClickGutter(row.address);
        if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) m_model.RightClickGutter(row.address);

        ImGui::TableSetColumnIndex(1);
        // The right edge of the arc column, taken from the first row that is really drawn. It
        // stays 0 if none is, and then no arcs are drawn.
        if (arcRight == 0.0f) arcRight = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;

        ImGui::TableSetColumnIndex(2);
        char label[40];
        // For address 0x00C00000 at index 5 this is "$00C00000##disasm5"; the part from ## on is
        // not displayed.
        std::snprintf(label, sizeof label, "$%08X##disasm%d", row.address, row.index);
        // Covers the whole row, so a click in any column selects it, and allows overlap so that
        // items drawn over it afterwards can still react to the mouse. It is passed as unselected
        // because the row's background already shows the selection.
        if (ImGui::Selectable(label, false,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap)) {
            SelectInstructionDocFromDisasm(row.text);
            m_model.ClickRow(row.address);
        }
        if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
            // Reset first, so that no operand is left from an earlier menu. If the click was on an
            // operand link, DrawInstruction runs later in the same row and replaces this target
            // with one that has the operand.
            m_menuTarget = DisassemblyMenuTarget{};
            m_menuTarget.lineAddress = row.address;
            m_openContextMenu = true;
        }
        ImGui::TableSetColumnIndex(3);
        ImGui::TextDisabled("%s", row.bytes.c_str());
        ImGui::TableSetColumnIndex(4);
        if (InterleavesSource()) DrawLanguageRail(rowHeight, false);
        // Initialised by position, so the order must match DrawnRow's fields. The source lists are
        // moved out of sourceDrawn, which is not used again.
        DrawnRow drawn{row.address,
                       centre.x,
                       centre.y,
                       row.isPc,
                       row.breakpoint,
                       row.breakpointEnabled,
                       row.text,
                       {},
                       {},
                       {},
                       std::move(sourceDrawn.source),
                       std::move(sourceDrawn.sourceAt)};
        DrawInstruction(row, drawn);
        // Puts a note directly behind the instruction and adds the same text to the record, so
        // that Describe reports what is on the screen.
        const auto suffix = [&drawn](const std::string& text, const ImVec4& colour) {
            if (text.empty()) return;
            ImGui::SameLine(0.0f, 0.0f);
            ImGui::TextColored(colour, "%s", text.c_str());
            drawn.suffix += text;
        };
        if (notes != nullptr) drawn.label = notes->ShownLabel(row.address).value_or(std::string());
        // A labelled row is a branch target: what the rows above loaded need not hold there.
        if (!drawn.label.empty()) above.clear();
        suffix(LibraryCallSuffix(row.text, row.isPc, above), ImVec4(0.55f, 0.70f, 0.95f, 1.0f));
        // Added after the lookup, so that a row is not counted among the rows above itself.
        above.push_back(row.text);
        if (notes != nullptr) {
            suffix(notes->BuildBranchLabelSuffix(row.address, row.text), kLabelColour);
            suffix(notes->BuildAnnotationSuffix(row.address, row.text), ImVec4(0.45f, 0.75f, 0.45f, 1.0f));
        }

        follow(row, centre.y);
        // Only rows whose centre lies in the visible body are recorded, so the reported positions
        // can be pointed at. The record is moved away here and must not be used after this.
        if (!settling && centre.y > bodyTop && centre.y < windowTop + windowHeight - rowHeight * 0.5f)
            m_drawn.push_back(std::move(drawn));
        finish(row);
    }
    // Drawn after the rows because a line crosses all columns, while drawing within a cell is
    // clipped to its column. The clip set here spans the window's width but stays below the
    // header.
    if (!separators.empty()) {
        const float left = ImGui::GetWindowPos().x;
        const float right = left + ImGui::GetWindowWidth();
        draw->PushClipRect(ImVec2(left, bodyTop), ImVec2(right, windowTop + windowHeight), false);
        for (const float y : separators) draw->AddLine(ImVec2(left, y), ImVec2(right, y), kSeparator, 1.0f);
        draw->PopClipRect();
    }
    if (maxLane >= 0 && arcRight > 0.0f) DrawArcs(rowY, arcRight, bodyTop, windowTop + windowHeight);

    // Set directly rather than as a scroll target: a wheel notch in the next frame then scrolls on from
    // the kept place instead of replacing it.
    if (settling && keptRowContentY >= 0.0f) {
        ImGuiWindow* pane = ImGui::GetCurrentWindow();
        // Moves the scroll by as much as the kept row moved. If it lay at 20 and, after 64 rows of
        // 18 pixels above it, lies at 1172, a scroll of 30 becomes 1182 and the row appears at its
        // old place.
        pane->Scroll.y = std::max(0.0f, pane->Scroll.y + keptRowContentY - m_firstRowContentY);
    }
    m_firstRowContentY = firstRowContentY;

    // Scrolling to an end of the cache decodes more rows there (only on a frame the user scrolled; the
    // frame that keeps the view in place after rows came in above is not one).
    const float scroll = ImGui::GetScrollY();
    const float scrollMax = ImGui::GetScrollMaxY();
    const bool paused = m_model.Enabled() && !m_model.ShowsRunning();
    if (paused && !rows.empty()) {
        const bool requested = request.toAnchor || request.ensureVisible || request.targetIndex >= 0;
        // Counts as scrolling by the user only if an earlier paused frame left a position, the
        // move is over half a pixel, and no request or settling is involved. The last condition
        // needs a list with more than three rows of scroll range; in a shorter one the top and
        // bottom zones would cover everything.
        if (m_lastScrollY >= 0.0f && std::fabs(scroll - m_lastScrollY) > 0.5f && !requested && !settling &&
            scrollMax > 3.0f * rowHeight) {
            if (scroll <= 3.0f * rowHeight) {
                m_model.Cache().ExtendCacheUp(core::DisassemblyCache::kExtendRows);
            } else if (scroll >= scrollMax - 3.0f * rowHeight) {
                m_model.Cache().ExtendCacheDown(core::DisassemblyCache::kExtendRows);
            }
        }
        // scroll was read after the correction for new rows, so the next frame does not take that
        // correction for a movement by the user.
        m_lastScrollY = scroll;
    } else {
        // Forgets the position while the machine runs, so the first frame after a pause has
        // nothing to compare with and cannot extend the cache.
        m_lastScrollY = -1.0f;
    }
    ImGui::EndTable();
}

// Draws an arc from each cached branch to its target. rowY holds screen positions by entry index;
// for entries without one the position is estimated from the known rows, so that an arc leaving
// the view still runs in the right direction.
void DebuggerDisassemblyView::DrawArcs(const std::vector<float>& rowY, float arcRight, float top, float bottom) const
{
    const auto& entries = m_model.Cache().Entries();
    int first = -1, last = -1;
    for (size_t i = 0; i < rowY.size(); ++i) {
        // Rows above the top edge of the screen have a negative position too and are treated like
        // unknown ones.
        if (rowY[i] < 0.0f) continue;
        if (first < 0) first = int(i);
        last = int(i);
    }
    if (first < 0) return;
    // The mean distance between the outermost known rows, which takes in the note and source lines
    // between them. With row 4 at 100 and row 14 at 300 it is 20, so row 2 is put at 60.
    const float pitch = last > first ? (rowY[size_t(last)] - rowY[size_t(first)]) / float(last - first)
                                     : ImGui::GetTextLineHeight() + 2.0f;
    const auto yOf = [&](int index) {
        const float y = rowY[size_t(index)];
        return y >= 0.0f ? y : rowY[size_t(first)] + float(index - first) * pitch;
    };
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(ImVec2(arcRight - 200.0f, top), ImVec2(arcRight + 1.0f, bottom), true);
    const uint32_t selected = m_model.SelectedAddress();
    for (size_t i = 0; i < entries.size(); ++i) {
        const core::DisassemblyCache::Instruction& entry = entries[i];
        // A target outside the cache has no index, and its branch gets no arc.
        if (!entry.isBranch || entry.targetIndex < 0) continue;
        const auto& target = entries[size_t(entry.targetIndex)];
        const float q = yOf(int(i));
        const float r = yOf(entry.targetIndex);
        const float x = arcRight - 2.0f;
        // Each lane lies 5 pixels further left, so that arcs sharing rows stay apart. With
        // arcRight at 300, x is 298 and lane 2 runs at 298 - 4 - 10 = 284.
        const float xl = x - 4.0f - float(entry.lane) * 5.0f;
        ImU32 colour = 0xD2E6A05F;
        float thickness = 1.0f;
        // The first match decides the look: an arc that starts or ends at the selected row, then
        // the branch at the program counter, then a conditional branch. The rest keep the default
        // colour.
        if (selected != DisassemblyModel::kNone && (selected == entry.address || selected == target.address)) {
            colour = 0xFFFFC882;
            thickness = 2.0f;
        } else if (m_model.Enabled() && entry.address == m_model.ShownPc()) {
            colour = 0xFF5AD2FF;
            thickness = 2.0f;
        } else if (entry.conditional) {
            colour = 0xBE4696CD;
        }
        draw->AddLine(ImVec2(xl, q), ImVec2(xl, r), colour, thickness);
        draw->AddLine(ImVec2(xl, q), ImVec2(x, q), colour, thickness);
        // Stops 3 pixels short of the edge, inside the arrowhead, so that the line does not blunt
        // its tip.
        draw->AddLine(ImVec2(xl, r), ImVec2(x - 3.0f, r), colour, thickness);
        draw->AddTriangleFilled(ImVec2(x, r), ImVec2(x - 5.0f, r - 3.0f), ImVec2(x - 5.0f, r + 3.0f), colour);
    }
    draw->PopClipRect();
}

// Null without an address context or when the context has no notes, so callers have to test the
// result.
core::MemoryAnnotations* DebuggerDisassemblyView::Annotations() const
{
    return m_addressContext != nullptr ? m_addressContext->annotations : nullptr;
}

// Text drawn from the address column to the window's right edge, over the columns between.
void DebuggerDisassemblyView::DrawAcrossColumns(const std::string& text, const ImVec4& colour, float rowHeight,
                                                uint32_t address)
{
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Gives the row its height. The text itself goes straight to the draw list, takes no room in
    // the layout and so cannot widen the column.
    ImGui::Dummy(ImVec2(1.0f, ImGui::GetTextLineHeight()));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float right = AcrossColumnsRight();
    // Across the columns, but only over the list's rows: the clip the table gives this cell bounds
    // the rows (below the header, above the window's edge), and its width is the window's. A row
    // scrolled under the header or out of the list is not drawn over whatever lies there.
    const ImVec2 rowsMin = draw->GetClipRectMin(), rowsMax = draw->GetClipRectMax();
    const ImVec2 clipMin(at.x, std::max(at.y, rowsMin.y));
    const ImVec2 clipMax(right, std::min(at.y + rowHeight, rowsMax.y));
    if (clipMax.y > clipMin.y && clipMax.x > clipMin.x) {
        draw->PushClipRect(clipMin, clipMax, false);
        draw->AddText(at, ImGui::GetColorU32(colour), text.c_str());
        draw->PopClipRect();
    }
    // Lines further than one row above the list, or below it, are not recorded. Those just hidden
    // at an edge are, together with the clip that hides them.
    if (at.y + rowHeight < m_rowsTop - rowHeight || at.y > rowsMax.y) return;
    char line[96];
    // The fields are address, x, y, text width, right edge, top of the rows, and top and bottom of
    // the clip. The final max gives a fully hidden line a height of 0 rather than a negative one.
    std::snprintf(line, sizeof line, "across\t%08X\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t", address, int(std::lround(at.x)),
                  int(std::lround(at.y)), int(std::lround(ImGui::CalcTextSize(text.c_str()).x)),
                  int(std::lround(right)), int(std::lround(m_rowsTop)), int(std::lround(clipMin.y)),
                  int(std::lround(std::max(clipMin.y, clipMax.y))));
    m_acrossDrawn += line + text + "\n";
}

float DebuggerDisassemblyView::AcrossColumnsRight()
{
    // The nearer of the content's edge and the visible edge. It depends on the current window, so
    // it must be called while the table is open.
    return std::min(ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x,
                    ImGui::GetCurrentWindow()->InnerClipRect.Max.x);
}

int DebuggerDisassemblyView::AcrossColumnsCharacters()
{
    // The rule is ';' and as many '=' as fit from the cursor to the edge.
    // The glyph's own advance: CalcTextSize rounds a width up to whole pixels.
    const float cell = std::max(1.0f, ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, "=").x);
    // With 700 pixels left and a glyph 7 wide, 100 characters fit and one is taken off for the
    // ';', leaving 99. The result is at least 1 even when no room is left.
    return std::max(1, int((AcrossColumnsRight() - ImGui::GetCursorScreenPos().x) / cell) - 1);
}

// Adds the rows that stand above an instruction: first its comment block, a table row for each
// line, then its label. The caller must have checked that there are notes, since they are
// dereferenced without a test.
void DebuggerDisassemblyView::DrawAnnotationRows(const DisassemblyModel::Row& row, float rowHeight,
                                                 std::vector<float>& separators, bool previousEndedSection)
{
    core::MemoryAnnotations& notes = *Annotations();
    const std::optional<std::string> block = notes.GetBlock(row.address);
    if (block) {
        // The rows' width is known once the first row's cell is: the rule fits the space it spans.
        std::vector<std::string> lines;
        // The first pass has to run while lines is still empty, because the text is laid out only
        // once the cell is there to be measured.
        for (size_t line = 0; line == 0 || line < lines.size(); ++line) {
            ImGui::PushID(int(line));
            ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
            ImGui::TableSetColumnIndex(2);
            if (line == 0) {
                lines = core::MemoryAnnotations::BuildCommentBlockLines(*block, AcrossColumnsCharacters());
                if (lines.empty()) {
                    // Leaving the loop skips the PopID at its end, so the id is closed here.
                    ImGui::PopID();
                    break;
                }
            }
            // An empty selectable over the whole row takes the mouse, since text painted into the
            // draw list cannot. A double click edits the block, and a right click opens the same
            // menu as on the instruction.
            ImGui::Selectable("##blockrow", false,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                                  ImGuiSelectableFlags_AllowDoubleClick);
            if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                m_blockEditor.Begin(AnnotationEditor::Kind::Block, row.address, &notes);
            if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
                m_menuTarget = DisassemblyMenuTarget{};
                m_menuTarget.lineAddress = row.address;
                m_openContextMenu = true;
            }
            ImGui::SameLine(0.0f, 0.0f);
            DrawAcrossColumns(lines[line], kSeparatorText, rowHeight, row.address);
            ImGui::PopID();
        }
    }
    const std::optional<std::string> label = notes.ShownLabel(row.address);
    if (!label) return;
    ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
    ImGui::TableSetColumnIndex(2);
    // A line above the label sets it off. It is left out when a comment block already stands
    // there, or when the previous row ended a section and drew its own line.
    if (!block && !(row.index > 0 && previousEndedSection)) separators.push_back(ImGui::GetCursorScreenPos().y - 1.0f);
    DrawAcrossColumns(*label + ":", kLabelColour, rowHeight, row.address);
}

// Adds a row after an instruction that ends a section, with a separator and, if there are notes, a
// button that starts a label at the address that follows.
void DebuggerDisassemblyView::DrawSectionEnd(const DisassemblyModel::Row& row, float rowHeight,
                                             std::vector<float>& separators)
{
    // The offset keeps this id apart from those of the rows, which are their plain indices, as
    // long as there are fewer than 0x100000 rows.
    ImGui::PushID(row.index + 0x100000);
    ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
    ImGui::TableSetColumnIndex(0);
    separators.push_back(ImGui::GetCursorScreenPos().y - 1.0f);
    if (core::MemoryAnnotations* notes = Annotations()) {
        const uint32_t next = m_model.Cache().Entries()[size_t(row.index)].nextAddress;
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3.0f, 1.0f));
        if (ImGui::Button("+##addlbl")) m_labelEditor.Begin(AnnotationEditor::Kind::Label, next, notes);
        ImGui::PopStyleVar();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Add label at $%08X", next);
    }
    ImGui::PopID();
}

// Draws the instruction as coloured pieces without gaps, the linked operands as clickable text.
// Each link's centre and target go into the row's record, whether or not the mouse is over it.
void DebuggerDisassemblyView::DrawInstruction(const DisassemblyModel::Row& row, DrawnRow& drawn)
{
    const auto& entry = m_model.Cache().Entries()[size_t(row.index)];
    bool first = true;
    for (const OperandPiece& piece : OperandPieces(row.text, entry.isBranch, entry.branchTarget)) {
        if (!first) ImGui::SameLine(0.0f, 0.0f);
        first = false;
        const std::string part = row.text.substr(piece.token.start, piece.token.length);
        if (!piece.link) {
            ImGui::TextColored(TokenColour(piece.token.type), "%s", part.c_str());
            continue;
        }
        ImGui::TextColored(kOperandLink, "%s", part.c_str());
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        drawn.links.push_back({(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, piece.address, piece.navigates});
        if (!ImGui::IsItemHovered()) continue;
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y - 1.0f), ImVec2(max.x, max.y - 1.0f),
                                            ImGui::GetColorU32(kOperandLink), 1.0f);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            if (piece.navigates) {
                // Only noted here; DrawLiveMode navigates after the table. A link that does not
                // navigate opens its address in the memory view at once, as that leaves the cache
                // alone.
                m_pendingNavigate = true;
                m_pendingNavigateAddress = piece.address;
            } else if (m_addressContext != nullptr && m_addressContext->showInMemory) {
                m_addressContext->showInMemory(piece.address, 1);
            }
        }
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
            // Replaces the target the row may have set for this same click, so the menu gets the
            // operand as well as the line.
            m_menuTarget = DisassemblyMenuTarget{};
            m_menuTarget.lineAddress = row.address;
            m_menuTarget.onOperand = true;
            m_menuTarget.operand = piece.address;
            m_openContextMenu = true;
        }
    }
}

// Names the library function a call goes to, or gives an empty string if the switch is off, the
// tables could not be loaded or nothing was recognised. The caller passes the instructions above,
// cleared at each label.
std::string DebuggerDisassemblyView::LibraryCallSuffix(const std::string& text, bool atPc,
                                                       const std::vector<std::string>& above)
{
    if (!m_libraryCalls) return {};
    if (!m_libTablesTried) {
        // Loaded once, on first use; a file that cannot be read is not looked for again.
        m_libTablesTried = true;
        m_libAnnotator.LoadTables("assets/amiga_lvos.json");
    }
    if (!m_libAnnotator.HasTables()) return {};
    core::LibraryCallAnnotator::Context context;
    // Register and memory access are offered only if the processor was read this frame; otherwise
    // the context stays as constructed.
    if (m_cpuRead) {
        context.addressRegister = [this](int index, uint32_t& value) {
            if (index < 0 || index > 7) return false;
            value = m_cpu.a[size_t(index)];
            return true;
        };
        context.byte = [this](uint32_t address, uint8_t& value) {
            for (const AmigaEmulator::MemoryRegion& region : m_regions) {
                // Reads through the region's host pointer and passes over regions without one.
                // Comparing the offset avoids an end address that does not fit in 32 bits; an
                // address in no region makes the read fail.
                if (region.host == nullptr || address < region.base || address - region.base >= region.size) continue;
                value = region.host[address - region.base];
                return true;
            }
            return false;
        };
        context.addressMask = m_addressMask;
    }
    return m_libAnnotator.AnnotateRow(text, atPc, above, context).value_or(std::string());
}

// Writes the last frame's state as lines of tab-separated fields, most of them starting with a
// word for their kind. Numbers go through a fixed buffer of 96 characters, while texts of unknown
// length are appended as strings so that they are not cut off.
std::string DebuggerDisassemblyView::Describe() const
{
    char line[96];
    std::snprintf(line, sizeof line, "window\t%d\t%d\t%d\t%d\ngoto\t%d\t%d\t", int(m_window[0]), int(m_window[1]),
                  int(m_window[2]), int(m_window[3]), int(m_goto[0]), int(m_goto[1]));
    std::string text = line;
    text += std::string(m_gotoText) + "\n";
    text += "status\t" + m_model.StatusText() + "\n";
    text += std::string("docs\t") + (m_showDocs ? "1" : "0") + "\t" + m_docKey + "\n";
    text +=
        std::string("source\t") + (m_source.HasLines() ? "1" : "0") + "\t" + (m_sourceSettings.on ? "1" : "0") + "\n";
    std::snprintf(line, sizeof line, "docsbox\t%d\t%d\n", int(m_docsBox[0]), int(m_docsBox[1]));
    text += line;
    text += m_sourceControls;
    text += m_acrossDrawn;
    if (m_model.Cache().NavActive()) {
        std::snprintf(line, sizeof line, "nav\t%08X\n", m_model.Cache().NavAddress());
        text += line;
    } else {
        // A dash stands for no address, so the line is present in both cases and 0 remains a valid
        // address.
        text += "nav\t-\n";
    }
    if (m_model.SelectedAddress() != DisassemblyModel::kNone) {
        std::snprintf(line, sizeof line, "selected\t%08X\n", m_model.SelectedAddress());
        text += line;
    } else {
        text += "selected\t-\n";
    }
    // For each row its source lines come first, then the row itself, then its label, suffix and
    // links. The row's own line starts with the address instead of a word, as in 00C00000, x, y,
    // pc or -, on, off or -, and the instruction.
    for (const DrawnRow& row : m_drawn) {
        for (const std::string& source : row.source) {
            std::snprintf(line, sizeof line, "src\t%08X\t", row.address);
            text += line + source + "\n";
        }
        for (const DrawnRow::SourceAt& at : row.sourceAt) {
            std::snprintf(line, sizeof line, "srcat\t%08X\t%u\t%d\t%d\n", row.address, at.line, int(std::lround(at.x)),
                          int(std::lround(at.y)));
            text += line;
        }
        std::snprintf(line, sizeof line, "%08X\t%d\t%d\t%s\t%s\t", row.address, int(std::lround(row.x)),
                      int(std::lround(row.y)), row.isPc ? "pc" : "-",
                      !row.breakpoint ? "-"
                      : row.enabled   ? "on"
                                      : "off");
        text += line + row.text + "\n";
        if (!row.label.empty()) {
            std::snprintf(line, sizeof line, "label\t%08X\t", row.address);
            text += line + row.label + "\n";
        }
        if (!row.suffix.empty()) {
            std::snprintf(line, sizeof line, "suffix\t%08X\t", row.address);
            text += line + row.suffix + "\n";
        }
        // The last field tells what a click does: nav moves this pane to the target, mem shows it
        // in the memory view.
        for (const DrawnLink& link : row.links) {
            std::snprintf(line, sizeof line, "link\t%d\t%d\t%08X\t%s\n", int(std::lround(link.x)),
                          int(std::lround(link.y)), link.target, link.navigates ? "nav" : "mem");
            text += line;
        }
    }
    return text;
}

}  // namespace vsl::ui
