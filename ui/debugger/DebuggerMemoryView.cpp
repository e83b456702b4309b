/*
 * Draws a window over the emulated machine's memory: a region table, an editable hex dump,
 * allocation statistics, and dialogs for searching and for locking values. Each frame outside
 * turbo mode rebuilds the region list from the running emulator, and the drawing code then reads
 * bytes, marks and selection through m_model. Requests made elsewhere are left in members such as
 * m_scrollToRow, m_openFind, m_openSetValue and m_selectInspector, and a later drawing step
 * consumes and resets them. While drawing, tab-separated lines collect in m_drawn; the finished
 * text moves to m_lastDrawn, from which Describe answers.
 */
#include "ui/debugger/DebuggerMemoryView.h"

#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/MemRegionColor.h"
#include "ui/debugger/TurboPlaceholder.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/shell/FontRoles.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

namespace vsl::ui {

namespace {

// Text and tint colours. kBlock, kSet and kPatch serve twice in DrawHex: as the colour of a marked
// byte's digits and, with a varying alpha, as the fill behind a locked byte.
const ImVec4 kError(1.0f, 0.45f, 0.45f, 1.0f);
const ImVec4 kChanged(1.0f, 0.392157f, 0.196078f, 1.0f);
const ImVec4 kBlock(0.9f, 0.35f, 0.35f, 1.0f);
const ImVec4 kSet(0.95f, 0.72f, 0.25f, 1.0f);
const ImVec4 kPatch(0.55f, 0.75f, 0.95f, 1.0f);
const ImVec4 kFree(0.4f, 1.0f, 0.4f, 1.0f);
const ImVec4 kAllocated(1.0f, 0.5f, 0.5f, 1.0f);

// Gives the word written in the "byte" lines of m_drawn. Any mark without a case of its own comes
// out as "plain".
const char* MarkName(MemoryViewModel::ByteMark mark)
{
    switch (mark) {
    case MemoryViewModel::ByteMark::Changed: return "changed";
    case MemoryViewModel::ByteMark::Block: return "block";
    case MemoryViewModel::ByteMark::Set: return "set";
    case MemoryViewModel::ByteMark::Patch: return "patch";
    default: return "plain";
    }
}

}  // namespace

DebuggerMemoryView::DebuggerMemoryView(EmulatorView* emulatorView)
    : View({kName, kIdentity, std::string(icons::kIconMemory) + " Memory", "", icons::kIconMemory, ImVec2(660, 560)}),
      m_emulatorView(emulatorView)
{
    // The model writes to the machine only through this callback. The tests run left to right, so
    // GetEmulator is reached only with a view that is set and running; otherwise the write reports
    // false. The lambda captures this, so it is valid only as long as this object stays at its
    // address.
    m_model.SetWriter([this](uint32_t address, const uint8_t* data, uint64_t length) {
        return m_emulatorView != nullptr && m_emulatorView->IsRunning() &&
               m_emulatorView->GetEmulator().WriteMemory(address, data, length);
    });
}

// Appends a line with the kind, the name and the centre of the item ImGui drew last. It has to be
// called straight after the widget it describes: another item in between would put the wrong
// position in the line. Coordinates are cut to whole numbers.
void DebuggerMemoryView::Note(const char* kind, const std::string& name)
{
    const auto c = ItemCentre();
    m_drawn += fmt::format("{}\t{}\t{}\t{}\n", kind, name, int(c[0]), int(c[1]));
}

// Forgets the regions and the statistics together. Requesting a walk makes the Allocations tab
// compute afresh on its next draw instead of waiting for the one-second interval to run out.
void DebuggerMemoryView::Clear()
{
    m_model.SetRegions({});
    m_allocations = {};
    m_walkRequested = true;
}

// m_lockContext is an optional callback; without one, the lock calls get a default-constructed
// context.
core::LockContext DebuggerMemoryView::LockContext() const
{
    return m_lockContext ? m_lockContext() : core::LockContext{};
}

void DebuggerMemoryView::ShowAddress(uint32_t address)
{
    ShowRange(address, 1);
}

// Regions are refreshed first so that the address is looked up in the current memory map, even if
// the window has not been drawn lately. The window opens whether or not the range was found; only
// the scroll request depends on success.
void DebuggerMemoryView::ShowRange(uint32_t address, uint32_t length)
{
    RefreshRegions();
    // Turns an offset within the region into a row of the hex dump. With 16 bytes per line, offset
    // 0x123 (291) gives row 18. DrawHex does the scrolling when it next runs.
    if (m_model.GoToRange(address, length)) m_scrollToRow = int(m_model.SelectionStart() / uint32_t(m_bytesPerLine));
    Open();
}

// Same lookup as ShowRange for a single address, but it leaves the window closed if it is closed
// and tells the caller whether the address was found.
bool DebuggerMemoryView::SelectAddress(uint32_t address)
{
    RefreshRegions();
    if (!m_model.GoTo(address)) return false;
    m_scrollToRow = int(m_model.SelectionStart() / uint32_t(m_bytesPerLine));
    return true;
}

std::optional<uint32_t> DebuggerMemoryView::SelectedRegionBase() const
{
    const MemoryViewModel::Region* region = m_model.Selected();
    if (region == nullptr) return std::nullopt;
    return region->base;
}

// Hands the model a fresh list, which is empty when nothing runs. A Region pointer obtained from
// the model before this call should not be used after it; callers ask for Selected() again.
void DebuggerMemoryView::RefreshRegions()
{
    std::vector<MemoryViewModel::Region> regions;
    if (m_emulatorView != nullptr && m_emulatorView->IsRunning()) {
        // Regions with no host memory have no bytes to show. Those of size zero are dropped too,
        // as the last address is computed as base + size - 1 and would land before the start.
        for (const AmigaEmulator::MemoryRegion& r : m_emulatorView->GetEmulator().GetMemoryRegions())
            if (r.host != nullptr && r.size != 0) regions.push_back({r.host, r.base, r.size, r.name, r.writable});
    }
    m_model.SetRegions(std::move(regions));
}

// Draws one frame. The order matters: regions are refreshed before anything reads them, and the
// toolbar and tabs come before the dialogs, so a dialog requested by a click opens in the same
// frame.
void DebuggerMemoryView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    m_drawn = fmt::format("window\t{}\t{}\t{}\t{}\n", int(at.x), int(at.y), int(size.x), int(size.y));
    // In turbo mode neither the memory nor the tabs are touched. The short text is still
    // published, so Describe does not go on reporting bytes from an earlier frame.
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        m_lastDrawn = m_drawn;
        return;
    }
    RefreshRegions();
    // Height of the separator and the row of controls below the tabs. Passed as a negative child
    // height, it makes the tab contents stop that far above the bottom of the window.
    const float toolbar = ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
    if (ImGui::BeginTabBar("MemoryTabs")) {
        const bool inspectorTab =
            ImGui::BeginTabItem("Inspector", nullptr, m_selectInspector ? ImGuiTabItemFlags_SetSelected : 0);
        // The request lasts a single frame. Left set, it would force the Inspector to the front
        // each frame and the user could not change tabs.
        m_selectInspector = false;
        // Noted outside the if, so the tab's position is recorded even when another tab is
        // showing.
        Note("inspectortab", "Inspector");
        if (inspectorTab) {
            ImGui::BeginChild("##memtabcontent", ImVec2(0, -toolbar), false, ImGuiWindowFlags_NoScrollbar);
            DrawInspector();
            ImGui::EndChild();
            ImGui::EndTabItem();
        }
        const bool allocationsTab = ImGui::BeginTabItem("Allocations");
        Note("tab", "Allocations");
        if (allocationsTab) {
            ImGui::BeginChild("##memstatcontent", ImVec2(0, -toolbar), false, ImGuiWindowFlags_AlwaysVerticalScrollbar);
            DrawAllocations();
            ImGui::EndChild();
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    DrawToolbar();
    DrawSetValueDialog();
    DrawFindDialog();
    const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    // Fires on the change from unfocused to focused, not on each frame with focus. Focus in a
    // child window, such as the hex dump, counts as focus of this window.
    if (focused && !m_wasFocused && onFocused) onFocused();
    m_wasFocused = focused;
    // Published only once the frame is complete, so Describe never sees a half-built text.
    m_lastDrawn = m_drawn;
}

void DebuggerMemoryView::ShowFindDialog()
{
    Focus();
    m_openFind = true;
}

// Moves to the next or previous hit and selects it. Without a searcher it does nothing; without a
// pattern it asks for the dialog instead, so a caller can use it before anything has been searched
// for.
void DebuggerMemoryView::FindStep(bool backward)
{
    if (m_searcher == nullptr) return;
    if (m_find.Pattern().empty()) {
        ShowFindDialog();
        return;
    }
    RefreshRegions();
    std::optional<uint32_t> cursor;
    // The search starts from the cursor as an absolute address. With no region selected the cursor
    // stays empty, and Step is left to choose the starting point.
    if (const MemoryViewModel::Region* region = m_model.Selected()) cursor = region->base + m_model.Cursor();
    const std::optional<MemoryFindModel::Hit> hit = m_find.Step(*m_searcher, backward, cursor);
    if (!hit) return;
    ShowAddress(hit->address);
    // The hit's bytes selected, as far as its region reaches.
    if (const MemoryViewModel::Region* region = m_model.Selected(); region != nullptr && hit->length > 1) {
        // Offset of the hit's last byte, in 64 bits so the sum cannot wrap. For a region at
        // $C00000 and a 4-byte hit at $C00010 it is 0x13: the first click lands there and the
        // second, as if with Shift held, extends back to 0x10. The minimum keeps a hit that runs
        // past the region's end inside it.
        const uint64_t last = uint64_t(hit->address - region->base) + hit->length - 1;
        m_model.Click(uint32_t(std::min<uint64_t>(last, region->size - 1)), false);
        m_model.Click(hit->address - region->base, true);
    }
}

void DebuggerMemoryView::DrawFindDialog()
{
    // OpenPopup is called here, at the same ID level as BeginPopupModal, because ImGui derives a
    // popup's identity from the ID stack. Opening it from inside a child window or another popup
    // would not match.
    if (m_openFind) {
        m_openFind = false;
        ImGui::OpenPopup("Find in Memory##memfind");
    }
    m_findOpen = false;
    if (!ImGui::BeginPopupModal("Find in Memory##memfind", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    m_findOpen = true;
    int kind = m_find.kind == MemoryFindModel::Kind::Hex ? 1 : 0;
    if (ImGui::RadioButton("Text", &kind, 0)) m_find.kind = MemoryFindModel::Kind::Text;
    Note("find", "text");
    ImGui::SameLine();
    if (ImGui::RadioButton("Hex", &kind, 1)) m_find.kind = MemoryFindModel::Kind::Hex;
    Note("find", "hex");
    ImGui::SetNextItemWidth(260.0f);
    // Gives the keyboard to the text field that follows, on the first frame only. Done on each
    // frame, it would keep pulling the focus back from the other controls.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    const ImGuiInputTextFlags flags =
        ImGuiInputTextFlags_EnterReturnsTrue |
        (m_find.kind == MemoryFindModel::Kind::Hex ? ImGuiInputTextFlags_CharsHexadecimal : ImGuiInputTextFlags_None);
    const bool entered = ImGui::InputText("##memfindtext", m_findText, sizeof m_findText, flags);
    Note("find", "pattern");
    // With EnterReturnsTrue, InputText reports Enter and not edits, so the text is copied on each
    // frame. Otherwise the Find buttons could search for an outdated pattern.
    m_find.text = m_findText;
    ImGui::BeginDisabled(m_find.kind == MemoryFindModel::Kind::Hex);
    ImGui::Checkbox("Case sensitive", &m_find.caseSensitive);
    ImGui::EndDisabled();
    // The button has to stand first: || skips its right side when the left is true, so with
    // entered in front the button would not be drawn on the frame Enter is pressed. The Close line
    // below keeps the same order.
    const bool next = ImGui::Button("Find Next##memfind") || entered;
    Note("find", "next");
    ImGui::SameLine();
    const bool previous = ImGui::Button("Find Previous##memfind");
    Note("find", "previous");
    ImGui::SameLine();
    const bool close = ImGui::Button("Close##memfind") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
    Note("find", "close");
    if (!m_find.Status().empty()) {
        if (m_find.StatusIsError()) {
            ImGui::TextColored(kError, "%s", m_find.Status().c_str());
        } else {
            ImGui::TextDisabled("%s", m_find.Status().c_str());
        }
    }
    if (next || previous) FindStep(previous);
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void DebuggerMemoryView::DrawInspector()
{
    if (m_model.Regions().empty()) {
        // A machine that has just started may not have mapped its memory yet.
        const bool running = m_emulatorView != nullptr && m_emulatorView->IsRunning();
        ImGui::TextDisabled("%s", running ? "Loading..." : "No emulation running");
        return;
    }
    DrawRegions();
    ImGui::Separator();
    ImGui::SetNextItemWidth(160.0f);
    const bool entered = ImGui::InputTextWithHint("##memgoto", "$address or name", m_gotoText, sizeof m_gotoText,
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    Note("control", "goto");
    m_drawn += fmt::format("gototext\t{}\n", m_gotoText);
    ImGui::SameLine();
    const bool go = ImGui::Button("Go##memgoto");
    Note("control", "go");
    if (entered || go) {
        // An accepted entry only leaves a scroll request, which DrawHex below takes up in the same
        // frame.
        if (m_model.GoToText(m_gotoText)) m_scrollToRow = int(m_model.Cursor() / uint32_t(m_bytesPerLine));
    }
    if (!m_model.AddressError().empty()) {
        ImGui::SameLine();
        ImGui::TextColored(kError, "%s", m_model.AddressError().c_str());
    }
    // Written even when there is no error, so a reader of the text finds the line with an empty
    // value.
    m_drawn += fmt::format("gotoerror\t{}\n", m_model.AddressError());
    if (m_model.Selected() == nullptr) {
        ImGui::TextDisabled("Select a memory region above to view it");
        return;
    }
    DrawHex();
}

void DebuggerMemoryView::DrawRegions()
{
    const auto& regions = m_model.Regions();
    // Room for the header and up to eight regions: 3 regions give 4 lines, 20 give 9 and the rest
    // scroll under the frozen header.
    const float height = 4.0f * ImGui::GetStyle().CellPadding.y +
                         float(std::min<size_t>(regions.size() + 1, 9)) * ImGui::GetTextLineHeightWithSpacing();
    const ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                  ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_SizingFixedFit;
    if (!ImGui::BeginTable("##memregions", 6, flags, ImVec2(0, height))) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("##clr", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, 14.0f);
    ImGui::TableSetupColumn("Region", ImGuiTableColumnFlags_WidthFixed, 150.0f);
    ImGui::TableSetupColumn("Start", ImGuiTableColumnFlags_WidthFixed, 72.0f);
    ImGui::TableSetupColumn("End", ImGuiTableColumnFlags_WidthFixed, 72.0f);
    ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthFixed, 64.0f);
    ImGui::TableSetupColumn("Access", ImGuiTableColumnFlags_WidthFixed, 44.0f);
    ImGui::TableHeadersRow();
    for (size_t i = 0; i < regions.size(); ++i) {
        const MemoryViewModel::Region& r = regions[i];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        {
            // The region's colour, as the Disassembly window's bar beside its code shows it.
            const float side = 0.72f * ImGui::GetTextLineHeight();
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const float top = at.y + 0.5f * (ImGui::GetTextLineHeight() - side);
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, top), ImVec2(at.x + side, top + side),
                                                      GetMemRegionColor(int(i)), 2.0f);
            ImGui::Dummy(ImVec2(14.0f, ImGui::GetTextLineHeight()));
        }
        ImGui::TableNextColumn();
        // The index serves as the ID, so two regions of the same name remain separate rows to
        // click.
        ImGui::PushID(int(i));
        if (ImGui::Selectable(r.name.c_str(), m_model.SelectedIndex() == int(i), ImGuiSelectableFlags_SpanAllColumns))
            m_model.SelectRegion(int(i));
        Note("region", r.name);
        ImGui::PopID();
        ImGui::TableNextColumn();
        ImGui::Text("$%06X", r.base);
        ImGui::TableNextColumn();
        // The end is the last address inside the region: base $C00000 with size 0x80000 shows
        // $C7FFFF.
        ImGui::Text("$%06X", r.base + r.size - 1);
        ImGui::TableNextColumn();
        // From 1 MB upwards sizes are shown in MB, below that in KB: 0x200000 gives 2 MB and
        // 0x80000 gives 512 KB. The shifts drop any remainder.
        if (r.size > 0xFFFFF) {
            ImGui::Text("%u MB", r.size >> 20);
        } else {
            ImGui::Text("%u KB", r.size >> 10);
        }
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(r.writable ? "R/W" : "R/O");
    }
    ImGui::EndTable();
}

// Draws the bytes of the selected region and handles clicks and typing on them. It needs a
// selected region, which DrawInspector checks before calling.
void DebuggerMemoryView::DrawHex()
{
    const MemoryViewModel::Region& region = *m_model.Selected();
    const uint32_t perLine = uint32_t(m_bytesPerLine);
    // Rounds up so that a partly filled last row is counted: 100 bytes at 24 per line give 5 rows,
    // the last with 4 bytes. The sum is 64-bit because size + perLine could overflow 32 bits.
    const int rows = int((uint64_t(region.size) + perLine - 1) / perLine);
    // A bar in the region's colour beside the bytes says which region they are.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, GetMemRegionColor(m_model.SelectedIndex()));
    ImGui::BeginChild("##memhexbar", ImVec2(4.0f, 0.0f), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::SameLine(0.0f, 4.0f);
    // Pushed before the line height and cell width are measured, as both depend on the font, and
    // popped after the child has ended.
    PushFontRole(FontRole::Memory);
    ImGui::BeginChild("##memhex", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    const float line = ImGui::GetTextLineHeightWithSpacing();
    if (m_scrollToRow >= 0) {
        // Puts the wanted row 40 percent of the way down the view, so that rows before it are
        // visible too. Row 100 at 16 pixels a line in a view 400 high scrolls to 1600 - 160 =
        // 1440. Rows near the start would give a negative value and are held at 0.
        ImGui::SetScrollY(std::max(0.0f, float(m_scrollToRow) * line - ImGui::GetWindowHeight() * 0.4f));
        // -1 means no request is waiting; afterwards the user scrolls freely.
        m_scrollToRow = -1;
    }
    const float cell = ImGui::CalcTextSize("00").x + ImGui::GetStyle().ItemSpacing.x;
    // Taken once per frame, with selEnd one past the last selected byte. A click further down
    // changes the model, and the highlight follows on the next frame.
    const uint32_t selStart = m_model.SelectionStart();
    const uint32_t selEnd = selStart + m_model.SelectionLength();
    const ImU32 selectionFill = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
    ImGuiListClipper clipper;
    // Only the rows in view are drawn, which keeps large regions affordable. As a result the
    // "byte" lines in m_drawn cover just those rows as well.
    clipper.Begin(rows, line);
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const uint32_t first = uint32_t(row) * perLine;
            ImGui::TextDisabled("%06X", region.base + first);
            const float bytesX = ImGui::GetItemRectMax().x + 12.0f;
            std::string ascii;
            for (uint32_t i = 0; i < perLine && first + i < region.size; ++i) {
                const uint32_t offset = first + i;
                // SameLine wants a position relative to the window's contents while bytesX is a
                // screen position, hence the subtraction of the window position and the addition
                // of the scroll offset. Bytes from the ninth on move 6 pixels right, leaving a gap
                // after the first eight.
                ImGui::SameLine(bytesX - ImGui::GetWindowPos().x + ImGui::GetScrollX() + float(i) * cell +
                                (i >= 8 ? 6.0f : 0.0f));
                const uint8_t value = m_model.ByteAt(offset);
                const MemoryViewModel::ByteMark mark = m_model.MarkAt(offset, m_locks, m_showLocks);
                const ImVec4 colour = mark == MemoryViewModel::ByteMark::Changed ? kChanged
                                      : mark == MemoryViewModel::ByteMark::Block ? kBlock
                                      : mark == MemoryViewModel::ByteMark::Set   ? kSet
                                      : mark == MemoryViewModel::ByteMark::Patch ? kPatch
                                                                                 : ImVec4(1, 1, 1, 1);
                core::LockMode lockMode = core::LockMode::Block;
                // LockFillAlpha returns the strength of the tint and reports the kind of lock
                // through lockMode. Zero means nothing is painted behind this byte.
                if (const float fill = m_model.LockFillAlpha(offset, m_locks, m_showLocks, &lockMode); fill > 0.0f) {
                    // The lock's colour behind the byte, stronger while it is on.
                    const ImVec2 p = ImGui::GetCursorScreenPos();
                    const ImVec4 base = lockMode == core::LockMode::Set     ? kSet
                                        : lockMode == core::LockMode::Patch ? kPatch
                                                                            : kBlock;
                    const ImVec4 tint(base.x, base.y, base.z, fill);
                    ImGui::GetWindowDrawList()->AddRectFilled(
                        p, ImVec2(p.x + ImGui::CalcTextSize("00").x, p.y + ImGui::GetTextLineHeight()),
                        ImGui::GetColorU32(tint));
                }
                // ImGui paints in the order of the calls: lock tint first, selection over it,
                // digits on top. Drawing either rectangle after the text would cover the digits.
                if (offset >= selStart && offset < selEnd) {
                    const ImVec2 p = ImGui::GetCursorScreenPos();
                    ImGui::GetWindowDrawList()->AddRectFilled(
                        p, ImVec2(p.x + ImGui::CalcTextSize("00").x, p.y + ImGui::GetTextLineHeight()), selectionFill);
                }
                ImGui::TextColored(colour, "%02x", value);
                // IsItemClicked refers to the last item, so these tests must directly follow the
                // byte's text.
                if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) m_model.Click(offset, ImGui::GetIO().KeyShift);
                if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
                    // A right click inside the selection keeps it, so the menu acts on the whole
                    // range. Outside, the clicked byte becomes the selection first.
                    if (offset < selStart || offset >= selEnd) m_model.Click(offset, false);
                    ImGui::OpenPopup("##memhexmenu");
                }
                const auto c = ItemCentre();
                m_drawn += fmt::format("byte\t{:08X}\t{:02X}\t{}\t{}\t{}\n", region.base + offset, value,
                                       MarkName(mark), int(c[0]), int(c[1]));
                // Printable ASCII, 0x20 to 0x7E, is shown as it is and anything else as a dot:
                // 0x41 gives A, 0x00 gives a dot.
                ascii += (value >= 0x20 && value < 0x7F) ? char(value) : '.';
            }
            // Placed by the full line width, not by the bytes drawn, so the text column of a short
            // last row still lines up.
            ImGui::SameLine(bytesX - ImGui::GetWindowPos().x + ImGui::GetScrollX() + float(perLine) * cell + 18.0f);
            ImGui::TextDisabled("%s", ascii.c_str());
        }
    }
    // Typing hex digits while the view has the focus edits the byte at the cursor.
    if (ImGui::IsWindowFocused() && !ImGui::GetIO().WantTextInput) {
        for (ImWchar c : ImGui::GetIO().InputQueueCharacters) {
            std::string error;
            // The range test comes first because isxdigit is defined only for values that fit an
            // unsigned char, and the queue can hold any wide character.
            if (c < 128 && std::isxdigit(int(c))) m_model.TypeHexDigit(char(c), error);
        }
    }
    // Called inside the hex child because the popup was opened there; BeginPopup has to run at the
    // same ID level to find it.
    DrawContextMenu();
    ImGui::EndChild();
    PopFontRole();
}

// Offers copying, and lock commands if a lock list is attached. m_menuOpen is cleared and set
// again on each call, so it follows the popup however it is closed.
void DebuggerMemoryView::DrawContextMenu()
{
    m_menuOpen = false;
    if (!ImGui::BeginPopup("##memhexmenu")) return;
    m_menuOpen = true;
    // The menu is drawn hidden on the frame it opens and placed on the next, once its size is known:
    // where its rows are is told only from then on.
    const auto noteRow = [this, placed = !ImGui::IsWindowAppearing()](const char* label) {
        if (placed) Note("menu", label);
    };
    const MemoryViewModel::Region* region = m_model.Selected();
    const uint32_t start = region ? region->base + m_model.SelectionStart() : 0;
    if (ImGui::MenuItem("Copy")) {
        std::string text;
        // Builds two uppercase digits per byte with spaces only between them, for example "4E 71
        // 00".
        for (uint32_t i = 0; i < m_model.SelectionLength(); ++i)
            text += fmt::format("{}{:02X}", i ? " " : "", m_model.ByteAt(m_model.SelectionStart() + i));
        ImGui::SetClipboardText(text.c_str());
    }
    noteRow("Copy");
    if (m_locks != nullptr) {
        ImGui::Separator();
        // Remove lock is enabled by the first byte of the selection alone: a lock covering only
        // later bytes leaves it greyed out.
        const bool covered = m_locks->FindCovering(start) != nullptr;
        if (ImGui::MenuItem((std::string(icons::kIconLock) + " Lock range (block writes)").c_str()))
            m_model.LockSelection(m_locks, LockContext());
        noteRow("Lock range (block writes)");
        if (ImGui::MenuItem((std::string(icons::kIconPen) + " Set value...").c_str())) {
            m_model.OpenSetValue();
            // Only a request: the popup has to be opened outside this menu, so DrawSetValueDialog
            // does it later in the frame.
            m_openSetValue = true;
        }
        noteRow("Set value...");
        if (ImGui::MenuItem((std::string(icons::kIconTrash) + " Remove lock").c_str(), nullptr, false, covered))
            m_model.RemoveLockAtSelection(m_locks, LockContext());
        noteRow("Remove lock");
    }
    ImGui::EndPopup();
}

void DebuggerMemoryView::DrawSetValueDialog()
{
    if (m_openSetValue) {
        m_openSetValue = false;
        const MemoryViewModel::SetValueDialog& d = m_model.Dialog();
        // Shows the value padded to the full width of its size, two digits per byte: size 2 with
        // value 0x1F gives "001F".
        std::snprintf(m_valueText, sizeof m_valueText, "%0*X", 2 * d.size, d.value);
        ImGui::OpenPopup("Set value##memlock");
    }
    m_setValueOpen = false;
    if (!ImGui::BeginPopupModal("Set value##memlock", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    m_setValueOpen = true;
    // A reference into the model, so changes to the size and the value take effect there at once,
    // before Lock is pressed. Cancel only closes the popup.
    MemoryViewModel::SetValueDialog& d = m_model.Dialog();
    ImGui::Text("Force a value at $%08X", d.address);
    ImGui::Separator();
    const char* sizes[] = {"8-bit", "16-bit", "32-bit"};
    // Converts bytes to a list index and, after a choice, back again: 4 is index 2, 2 is index 1,
    // anything else index 0. A new size leaves the typed text as it is.
    int item = d.size == 4 ? 2 : d.size == 2 ? 1 : 0;
    ImGui::SetNextItemWidth(100.0f);
    if (ImGui::Combo("Size", &item, sizes, 3)) d.size = item == 2 ? 4 : item == 1 ? 2 : 1;
    ImGui::SetNextItemWidth(100.0f);
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    if (ImGui::InputText("Value (hex)", m_valueText, sizeof m_valueText,
                         ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_AutoSelectAll))
        d.value = MemoryViewModel::ParseHexValue(m_valueText);
    Note("control", "value");
    // Worked out again each frame after the edits above, so a change of size or value counts
    // immediately. While the message is not empty, Lock is disabled.
    const std::string range = m_model.DialogRangeError();
    if (!range.empty()) ImGui::TextColored(kError, "%s", range.c_str());
    ImGui::Separator();
    ImGui::BeginDisabled(!range.empty());
    if (ImGui::Button("Lock", ImVec2(90, 0))) {
        m_model.ConfirmSetValue(m_locks, LockContext());
        ImGui::CloseCurrentPopup();
    }
    Note("control", "lock");
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(90, 0))) ImGui::CloseCurrentPopup();
    m_drawn += fmt::format("dialog\t{:08X}\t{}\t{}\n", d.address, d.size, m_valueText);
    ImGui::EndPopup();
}

void DebuggerMemoryView::DrawToolbar()
{
    ImGui::Separator();
    ImGui::SetNextItemWidth(120.0f);
    const std::string preview = fmt::format("{} bytes", m_bytesPerLine);
    if (ImGui::BeginCombo("Bytes per line", preview.c_str())) {
        // m_bytesPerLine is the divisor wherever an offset becomes a row, so it must never be
        // zero; the choices here are all positive.
        for (int n : {16, 24, 32})
            if (ImGui::Selectable(fmt::format("{} bytes", n).c_str(), n == m_bytesPerLine)) m_bytesPerLine = n;
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    // The click focused the window already; asking for the focus again would close the dialog the
    // next frame, as a focused window closes the popups above it.
    if (ImGui::Button((std::string(icons::kIconMagnifyingGlass) + " Find").c_str())) m_openFind = true;
    Note("control", "find");
    // Without a lock list there is nothing to show or hide, so the checkbox is left out, as the
    // lock commands are in the context menu.
    if (m_locks != nullptr) {
        ImGui::SameLine();
        ImGui::Checkbox((std::string(icons::kIconLock) + " Locks").c_str(), &m_showLocks);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Outline locked ranges: red blocks writes, amber forces a value.\n"
                              "Right-click a selection to add or remove one.");
    }
    if (!m_model.Status().empty()) {
        ImGui::SameLine();
        if (m_model.StatusIsError()) {
            ImGui::TextColored(kError, "%s", m_model.Status().c_str());
        } else {
            ImGui::TextDisabled("%s", m_model.Status().c_str());
        }
    }
}

void DebuggerMemoryView::DrawAllocations()
{
    const auto now = std::chrono::steady_clock::now();
    // Walking the machine's memory lists is limited to about once a second, or to an explicit
    // request; frames in between redraw the stored result. The steady clock keeps the interval
    // independent of changes to the system time.
    if (m_walkRequested || now - m_lastWalk > std::chrono::milliseconds(1000)) {
        core::ArMemoryAccess memory;
        std::vector<core::ArMemoryAccess::Region> regions;
        for (const MemoryViewModel::Region& r : m_model.Regions())
            regions.push_back({r.host, r.base, r.size, r.name, r.writable});
        memory.SetRegions(std::move(regions));
        m_allocations = core::MemoryAllocationStats::Walk(memory);
        m_walkRequested = false;
        m_lastWalk = now;
    }
    if (m_model.Regions().empty()) {
        ImGui::TextDisabled("No emulation running");
        return;
    }
    // Zero stands for no ExecBase found, so there are no lists to show yet. The walk repeats while
    // the tab is drawn, and the statistics appear by themselves once one succeeds.
    if (m_allocations.execBase == 0) {
        ImGui::TextDisabled("ExecBase not initialized (Wait for Amiga OS to boot)");
        return;
    }
    ImGui::Text("ExecBase: 0x%06X        MemList: 0x%06X", m_allocations.execBase, m_allocations.memList);
    ImGui::Separator();
    const std::vector<core::MemoryAllocationStats::Group> groups = m_allocations.Groups();
    for (const auto& group : groups) {
        ImGui::Separator();
        ImGui::TextUnformatted(group.name.c_str());
        // The test avoids dividing by zero for an empty group. 131072 used of 524288 gives 25.0%.
        const double percent = group.total ? 100.0 * group.used / group.total : 0.0;
        ImGui::BeginGroup();
        ImGui::TextDisabled("Total:");
        ImGui::TextUnformatted(core::MemoryAllocationStats::SizeText(group.total).c_str());
        ImGui::EndGroup();
        ImGui::SameLine(100.0f);
        ImGui::BeginGroup();
        ImGui::TextDisabled("Free:");
        ImGui::TextUnformatted(core::MemoryAllocationStats::SizeText(group.free).c_str());
        ImGui::EndGroup();
        ImGui::SameLine(200.0f);
        ImGui::BeginGroup();
        ImGui::TextDisabled("Used:");
        ImGui::Text("%s (%.1f%%)", core::MemoryAllocationStats::SizeText(group.used).c_str(), percent);
        ImGui::EndGroup();
        m_drawn += fmt::format("group\t{}\t{}\t{}\t{}\t{}\n", group.name, group.total, group.free, group.used,
                               group.blocks.size());
    }
    for (const auto& group : groups) {
        ImGui::Separator();
        ImGui::TextUnformatted(group.name.c_str());
        const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_Resizable |
                                      ImGuiTableFlags_SizingStretchProp;
        // When BeginTable returns false, ImGui requires that EndTable is not called, so the loop
        // moves on to the next group.
        if (!ImGui::BeginTable(("##Table_" + group.name).c_str(), 4, flags)) continue;
        ImGui::TableSetupColumn("Address");
        ImGui::TableSetupColumn("Size");
        ImGui::TableSetupColumn("Segment");
        ImGui::TableSetupColumn("Status");
        ImGui::TableHeadersRow();
        ImGuiListClipper clipper;
        clipper.Begin(int(group.blocks.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const auto& block = group.blocks[size_t(i)];
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::PushID(i);
                if (ImGui::Selectable(fmt::format("0x{:06X}", block.address).c_str(), false,
                                      ImGuiSelectableFlags_SpanAllColumns)) {
                    // The block, whole, in the bytes of the Inspector.
                    ShowRange(block.address, block.size);
                    // The Inspector tab has already been handled this frame, so the switch happens
                    // on the next one, where DrawHex also uses the row that ShowRange requested.
                    m_selectInspector = true;
                }
                ImGui::PopID();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(core::MemoryAllocationStats::SizeText(block.size).c_str());
                ImGui::TableNextColumn();
                ImGui::TextUnformatted("-");
                ImGui::TableNextColumn();
                ImGui::TextColored(block.free ? kFree : kAllocated, "%s", block.free ? "Free" : "Allocated");
            }
        }
        ImGui::EndTable();
    }
}

// Returns the window's state as tab-separated lines, or an empty string while it is closed. The
// drawn part comes from the last finished frame, but selection, status and locks are read at the
// time of the call and can be newer than it.
std::string DebuggerMemoryView::Describe() const
{
    if (!IsOpen()) return {};
    std::string text = m_lastDrawn;
    if (const MemoryViewModel::Region* region = m_model.Selected()) {
        text += fmt::format("selected\t{}\t{:08X}\n", region->name, region->base);
        text += fmt::format("cursor\t{:08X}\t{}\n", region->base + m_model.Cursor(), m_model.SelectionLength());
    }
    text += fmt::format("status\t{}\t{}\n", m_model.StatusIsError() ? "error" : "ok", m_model.Status());
    text += fmt::format("findstatus\t{}\t{}\t{}\n", m_findOpen ? "open" : "closed",
                        m_find.StatusIsError() ? "error" : "ok", m_find.Status());
    if (m_locks != nullptr) {
        for (const core::LockEntry& lock : m_locks->Entries())
            text += fmt::format("lock\t{}\t{}\t{}\t{}\n", lock.id, core::ToString(lock.mode),
                                lock.enabled ? "on" : "off", lock.desc);
    }
    return text;
}

}  // namespace vsl::ui
