#include "ui/debugger/DebuggerCallStackView.h"

#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/TurboPlaceholder.h"
#include "ui/shell/FontRoles.h"

#include <fmt/format.h>

namespace vsl::ui {

DebuggerCallStackView::DebuggerCallStackView()
    : View({kName, kIdentity, "Call Stack", "", "\xef\x97\xbd", ImVec2(420, 280)})
{}

void DebuggerCallStackView::DrawContents()
{
    m_described.clear();
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    const bool showLive = ShowLive();
    int mode = static_cast<int>(m_mode);
    ImGui::SetNextItemWidth(90.0f);
    if (ImGui::Combo("##mode", &mode, "Auto\0Live\0Trace\0")) m_mode = static_cast<Mode>(mode);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Live  - unwind the halted CPU's stack (DWARF call-frame info, else return addresses)\n"
                          "Trace - the calls of the last traced frame at the trace position\n"
                          "Auto  - Live while paused, Trace while running");
    ImGui::SameLine();
    if (showLive)
        ImGui::TextDisabled("Live  at halted PC");
    else
        ImGui::TextDisabled("Trace  at L%07X", tracePosition);
    m_described += showLive ? "stackmode\tLive\n" : "stackmode\tTrace\n";
    ImGui::Separator();
    PushFontRole(FontRole::Code);
    if (showLive)
        DrawLive();
    else
        DrawTrace();
    PopFontRole();
}

void DebuggerCallStackView::DrawLive()
{
    if (!liveAvailable) {
        ImGui::TextWrapped("The machine is running. Pause, step, or hit a breakpoint to unwind the live stack.");
        m_described += "stop\trunning\n";
        return;
    }
    const std::string stop = core::DescribeUnwindStop(live, stopRegion);
    if (live.frames.empty()) {
        ImGui::TextWrapped("%s", stop.c_str());
        m_described += "stop\t" + stop + "\n";
        return;
    }
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY;
    const float height = ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing() * 1.5f;
    if (ImGui::BeginTable("##livestack", 4, flags, ImVec2(0.0f, height))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed, 26.0f);
        ImGui::TableSetupColumn("Function", ImGuiTableColumnFlags_WidthStretch, 0.5f);
        ImGui::TableSetupColumn("Source", ImGuiTableColumnFlags_WidthStretch, 0.35f);
        ImGui::TableSetupColumn("PC", ImGuiTableColumnFlags_WidthFixed, 76.0f);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < live.frames.size(); ++i) {
            const core::UnwoundFrame& frame = live.frames[i];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextDisabled("%d", static_cast<int>(i));
            ImGui::TableNextColumn();
            const std::string name = frame.function.empty() ? std::string(core::kUnresolvedFunction) : frame.function;
            if (i > 0) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            const bool clicked =
                ImGui::Selectable(fmt::format("{}##f{}", name, i).c_str(), false,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                                      ImGuiSelectableFlags_AllowDoubleClick);
            if (i > 0) ImGui::PopStyleColor();
            const auto centre = ItemCentre();
            if (frame.inlined) {
                ImGui::SameLine();
                ImGui::TextDisabled("(inlined)");
            }
            if (frame.interrupted) {
                ImGui::SameLine();
                ImGui::TextDisabled("(%s)", core::DescribeInterruption(frame).c_str());
            }
            if (ImGui::IsItemHovered()) {
                ImGui::BeginTooltip();
                ImGui::TextUnformatted(name.c_str());
                if (!frame.file.empty()) {
                    ImGui::Text("%s:%u", frame.file.c_str(), frame.line);
                    ImGui::TextDisabled("double-click to open in editor");
                }
                ImGui::Separator();
                ImGui::Text("pc  $%08X", frame.pc);
                if (frame.inlined) {
                    ImGui::TextDisabled("inlined - shares its caller's frame");
                } else {
                    ImGui::Text("sp  $%08X", frame.sp);
                    ImGui::Text("cfa $%08X", frame.cfa);
                }
                ImGui::TextDisabled(frame.callFrameInfo ? "found by the ELF's call-frame information"
                                                        : "found by scanning the stack for return addresses");
                ImGui::EndTooltip();
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && onOpenSource && !frame.file.empty() &&
                    frame.line != 0)
                    onOpenSource(frame.file, frame.line);
            }
            if (clicked && onGoToAddress) onGoToAddress(frame.pc);
            ImGui::TableNextColumn();
            std::string source = "-";
            if (!frame.file.empty()) {
                const size_t slash = frame.file.find_last_of("/\\");
                source = fmt::format("{}:{}", slash == std::string::npos ? frame.file : frame.file.substr(slash + 1),
                                     frame.line);
            }
            ImGui::TextDisabled("%s", source.c_str());
            ImGui::TableNextColumn();
            ImGui::TextDisabled("$%08X", frame.pc);
            m_described += fmt::format("frame\t{}\t{}\t{:08X}\t{}\t{}\t{}\t{}\t{}\n", i, name, frame.pc, centre[0],
                                       centre[1], source,
                                       frame.inlined       ? "inlined"
                                       : frame.interrupted ? "interrupted"
                                                           : "-",
                                       frame.callFrameInfo ? "cfi" : "scan");
        }
        ImGui::EndTable();
    }
    ImGui::Separator();
    ImGui::TextDisabled("%s", stop.c_str());
    m_described += "stop\t" + stop + "\n";
}

void DebuggerCallStackView::DrawTrace()
{
    if (traceStatus != TraceStatus::Ok || traceFrames.empty()) {
        const char* text = "";
        switch (traceStatus) {
        case TraceStatus::Ok:
            text = "Nothing traced at this position -- the playhead is over ROM, a library\n"
                   "call or an untraced gap. Scrub the Frame Scrubber timeline.";
            break;
        case TraceStatus::NoSymbols: text = "No debug symbols. Load a program with a sibling .elf."; break;
        case TraceStatus::TracingOff:
            text = "CPU tracing is off, so no frame has been reconstructed.\n"
                   "Enable it in the Disassembly window (Trace/Profile) or the CPU window.";
            break;
        }
        ImGui::TextWrapped("%s", text);
        m_described += fmt::format("stop\t{}\n", text);
        return;
    }
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("##callstack", 2, flags)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed, 34.0f);
    ImGui::TableSetupColumn("Function", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    for (size_t k = traceFrames.size(); k-- > 0;) {
        const core::CallFrame& frame = traceFrames[k];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextDisabled("%u", frame.depth);
        ImGui::TableNextColumn();
        const std::string name = frame.name.empty() ? fmt::format("${:08X}", frame.address) : frame.name;
        if (k + 1 == traceFrames.size())
            ImGui::TextUnformatted(name.c_str());
        else
            ImGui::TextDisabled("%s", name.c_str());
        m_described += fmt::format("frame\t{}\t{}\t{:08X}\n", frame.depth, name, frame.address);
    }
    ImGui::EndTable();
}

}  // namespace vsl::ui
