#include "console/ARConsoleView.h"

#include "core/debug/EmulatorMemoryAccess.h"
#include "emulator/AmigaEmulator.h"
#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/AddressLink.h"
#include "ui/debugger/AddressMenu.h"
#include "ui/emulator/EmulatorView.h"

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <exception>

namespace vsl::ui {

namespace {

constexpr const char* kIconTerminal = "\xef\x84\xa0";
constexpr const char* kIconPause = "\xef\x81\x8c";
constexpr const char* kIconEraser = "\xef\x84\xad";

}  // namespace

ARConsoleView::ARConsoleView(EmulatorView* emulatorView, core::BreakpointRegistry* breakpoints,
                             const std::string& assetsFolder)
    : View({kName, kIdentity, std::string(kIconTerminal) + " Debugger Console", "", kIconTerminal, ImVec2(760, 400)}),
      m_emulatorView(emulatorView), m_breakpoints(breakpoints),
      m_disassembler([emulatorView](uint32_t address, char* text, int textCapacity, char* bytes, int bytesCapacity,
                                    uint32_t& next) {
          if (emulatorView == nullptr) return false;
          return emulatorView->GetEmulator().Disassemble(address, text, textCapacity, bytes, bytesCapacity, next);
      })
{
    m_tables.Load(assetsFolder);
    BuildInterpreter();
    m_terminal.onReturn = [this](int row, const std::string& text) { HandleReturn(row, text); };
    m_terminal.onEscape = [this] {
        const bool active = m_interpreter->State() != core::ArCommandInterpreter::None;
        m_interpreter->CancelInteractive();
        if (active) m_terminal.CursorToClearedLine(m_terminal.WritePos());
    };
    m_terminal.onLinkClick = [this](uint32_t offset) {
        if (onShowCustomRegister) onShowCustomRegister(offset);
    };
    // An address in the output: a left click runs the default action (show it in the Memory window),
    // a right click (or Alt and a click) opens the address menu, as the links in the windows do.
    m_terminal.onAddressClick = [this](uint32_t address) {
        if (addressContext != nullptr && addressContext->breakpoints != nullptr)
            RunAddressDefaultAction(address, *addressContext, AddressLinkHost::Console, AddressDefault::ShowInMemory);
    };
    m_terminal.onAddressMenu = [this](uint32_t address) {
        m_addressMenuRequested = true;
        m_addressMenuAddress = address;
    };
    PrintBanner();
}

ARConsoleView::~ARConsoleView() = default;

void ARConsoleView::ConnectInterpreter()
{
    m_interpreter->OnOutput = [this](const core::ArLine& line) {
        ++m_outputLineCount;
        if (m_capture != nullptr) {
            if (!m_capture->empty()) *m_capture += '\n';
            *m_capture += line.text;
        }
        m_terminal.PutLine(line);
    };
    m_interpreter->OnClear = [this] {
        m_terminal.Clear();
        PrintBanner();
    };
}

void ARConsoleView::SetMemoryAnnotations(core::MemoryAnnotations* annotations)
{
    m_annotations = annotations;
    BuildInterpreter();
}

void ARConsoleView::SetStateStore(core::EmulatorStateStore* store)
{
    m_stateStore = store;
    BuildInterpreter();
}

void ARConsoleView::SetMemoryLocks(core::MemoryLocks* locks)
{
    m_memoryLocks = locks;
    BuildInterpreter();
}

void ARConsoleView::SetFrameHarvest(core::DebugFrameHarvest* harvest)
{
    m_frameHarvest = harvest;
    BuildInterpreter();
}

void ARConsoleView::SetFrameTimeline(core::FrameTimeline* timeline)
{
    m_frameTimeline = timeline;
    BuildInterpreter();
}

void ARConsoleView::SetHardDriveSetup(HardDriveSetup* drives)
{
    m_hardDrives = drives;
    BuildInterpreter();
}

void ARConsoleView::RefreshMemoryRegions()
{
    const AmigaEmulator* emulator =
        m_emulatorView != nullptr && m_emulatorView->IsRunning() ? &m_emulatorView->GetEmulator() : nullptr;
    BuildEmulatorMemoryAccess(m_memory, emulator);
}

void ARConsoleView::HandleReturn(int row, const std::string& text)
{
    RefreshMemoryRegions();
    m_terminal.SetWritePos(row + 1);
    m_interpreter->OnRewriteCurrent = [this, row](const core::ArLine& line) { m_terminal.WriteLineAt(row, line); };
    const uint64_t before = m_outputLineCount;
    try {
        m_interpreter->ExecuteLine(text);
    } catch (const std::exception& error) {
        m_interpreter->Error(std::string("Error: ") + error.what());
    }
    m_interpreter->OnRewriteCurrent = nullptr;
    const bool printed = m_outputLineCount != before;
    // Assemble mode waits on its prompt row, and an edited row on the row after it, where the next
    // edit is typed over. A listing a command (or Return on an empty row) printed ends with the cursor
    // on a fresh row, so the next command does not overwrite its last row (Return on the empty row
    // still continues the listing).
    using Interpreter = core::ArCommandInterpreter;
    const int kind = Interpreter::ClassifyLine(text);
    const bool edited = kind == Interpreter::kHexRow || kind == Interpreter::kAsciiRow ||
                        kind == Interpreter::kBinRow || kind == Interpreter::kRegisterRow ||
                        kind == Interpreter::kCustomRegRow;
    const int column = m_interpreter->PreferredCursorColumn();
    if (column >= 0 && printed && (edited || m_interpreter->State() == Interpreter::Assemble))
        m_terminal.SetCursor(m_terminal.WritePos() - 1, column);
    else if (printed)
        m_terminal.CursorToClearedLine(m_terminal.WritePos());
    else if (row >= m_terminal.LineCount())
        return;  // the row ran CLEAR: the fresh screen placed the cursor itself
    else if (row < m_terminal.LineCount() - 1)
        m_terminal.SetCursor(row + 1, 0);
    else
        m_terminal.MoveCursorToNewLine(true);
}

void ARConsoleView::ExecuteCommandLine(const std::string& line)
{
    RefreshMemoryRegions();
    m_terminal.SetWritePosToEnd();
    m_terminal.PutLine(line);
    HandleReturn(m_terminal.WritePos() - 1, line);
}

std::string ARConsoleView::RunCommandCapture(const std::string& line)
{
    std::string captured;
    m_capture = &captured;
    ExecuteCommandLine(line);
    m_capture = nullptr;
    return captured;
}

std::string ARConsoleView::RunToolCommandCapture(const std::string& line, core::ToolOutputFolders* folders)
{
    core::ToolOutputFolders none(std::filesystem::path("/nonexistent"));
    m_interpreter->SetToolFolders(folders != nullptr ? folders : &none);
    std::string captured = RunCommandCapture(line);
    m_interpreter->SetToolFolders(nullptr);
    return captured;
}

void ARConsoleView::OnDebugBreak()
{
    RefreshMemoryRegions();
    m_terminal.SetWritePosToEnd();
    m_interpreter->OnDebugBreak();
    m_terminal.MoveCursorToNewLine(false);
}

void ARConsoleView::AddOutputLine(const std::string& text, core::ArColor color)
{
    m_terminal.SetWritePosToEnd();
    // As wide as the console shows: a message the user reads whole needs no sideways scroll. A break
    // within the last quarter of a row goes after its blank; a longer word is split.
    const size_t width = size_t(std::clamp(m_terminal.VisibleColumns(), 20, ARConsoleTerminal::kColumns));
    const size_t leastRow = width * 3 / 4;
    size_t from = 0;
    do {
        size_t length = std::min(width, text.size() - from);
        if (from + length < text.size()) {
            const size_t blank = text.rfind(' ', from + length - 1);
            if (blank != std::string::npos && blank >= from + leastRow) length = blank + 1 - from;
        }
        const std::string row = text.substr(from, length);
        if (color == core::ArColor::Default)
            m_terminal.PutLine(row);
        else
            m_terminal.PutLine(core::ArLine(row, color));
        from += length;
    } while (from < text.size());
    m_terminal.MoveCursorToNewLine(false);
}

bool ARConsoleView::ReadMemoryLong(uint32_t address, uint32_t& value)
{
    RefreshMemoryRegions();
    bool ok = false;
    value = m_memory.ReadLong(address, &ok);
    return ok;
}

void ARConsoleView::Clear()
{
    m_terminal.Clear();
    PrintBanner();
}

void ARConsoleView::PrintBanner()
{
    // The product name in box-drawing letters; the third row is also the top edge of the box below.
    using core::ArColor;
    m_terminal.PutLine(core::ArLine("     \u2577    \u2577         \u2577    ", ArColor::Heading));
    m_terminal.PutLine(core::ArLine(" \u2577 \u2577 \u2577 \u250c\u2500\u2574\u2502  "
                                    "\u2576\u2500\u2510\u250c\u2500\u2510\u2576\u253c\u2574\u250c\u2500\u2510",
                                    ArColor::Heading));
    m_terminal.PutLine(core::ArLine("\u250c\u2514\u252c\u2518\u2500\u2534\u2500\u2500\u2500\u2518\u2514\u2500\u2500"
                                    "\u2514\u2500\u2524\u2534\u2500\u2534\u2500\u2514\u2500\u2514\u2500\u2518\u2510",
                                    ArColor::Heading));
    m_terminal.PutLine(core::ArLine("\u2502 assembly monitor v.0.1 \u2502", ArColor::Info));
    m_terminal.PutLine(core::ArLine("\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                                    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518",
                                    ArColor::Info));
    m_terminal.PutLine(std::string());
    m_terminal.PutLine(std::string());
    m_terminal.MoveCursorToNewLine(false);
}

void ARConsoleView::BreakAndReport()
{
    m_emulatorView->TogglePause();
    OnDebugBreak();
}

void ARConsoleView::DrawContents()
{
    const int state = m_interpreter->State();
    if (state == core::ArCommandInterpreter::HexScroll || state == core::ArCommandInterpreter::AsciiScroll) {
        RefreshMemoryRegions();
        m_interpreter->Tick();
        m_terminal.CursorToClearedLine(m_terminal.WritePos());
    }
    const bool running = m_emulatorView != nullptr && m_emulatorView->IsRunning();
    const bool paused = m_emulatorView != nullptr && m_emulatorView->IsPaused();

    ImGui::BeginDisabled(!running || paused);
    if (ImGui::Button((std::string(kIconPause) + " Break").c_str())) BreakAndReport();
    m_breakButtonX = (ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2;
    m_breakButtonY = (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2;
    ImGui::EndDisabled();
    if ((!running || paused) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", !running ? "Emulator must be running" : "Emulator is already paused");
    ImGui::SameLine();
    if (ImGui::Button((std::string(kIconEraser) + " Clear").c_str())) Clear();
    ImGui::SameLine();

    const ImVec2 stateSize(ImGui::CalcTextSize("RUNNING").x, ImGui::GetTextLineHeight());
    const ImVec2 stateAt = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("##runstate", stateSize)) {
        if (paused || running) {
            const bool wasRunning = !paused;
            m_emulatorView->TogglePause();
            if (wasRunning) OnDebugBreak();
        } else if (onStartEmulator) {
            onStartEmulator();
        }
    }
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", paused ? "Click to resume" : running ? "Click to break" : "Click to run");
    }
    const ImU32 disabledText = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    ImGui::GetWindowDrawList()->AddText(stateAt, paused ? IM_COL32(255, 178, 77, 255) : disabledText,
                                        paused    ? "PAUSED"
                                        : running ? "RUNNING"
                                                  : "OFF");
    ImGui::SameLine();
    const ImVec2 modeSize(std::max(ImGui::CalcTextSize("OVR").x, ImGui::CalcTextSize("INS").x),
                          ImGui::GetTextLineHeight());
    const ImVec2 modeAt = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("##editmode", modeSize)) m_terminal.insertMode = !m_terminal.insertMode;
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("Editing mode (click or Insert key toggles): OVR = type over, INS = insert");
    }
    ImGui::GetWindowDrawList()->AddText(modeAt, disabledText, m_terminal.insertMode ? "INS" : "OVR");

    const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    if (focused && ImGui::IsKeyPressed(GLFW_KEY_PAUSE, false) && running && !paused) BreakAndReport();
    ImGui::Separator();
    m_terminal.Draw(focused);
    if (m_addressMenuRequested) {
        m_addressMenuRequested = false;
        ImGui::OpenPopup("##ar_addr_ctx");
    }
    m_addressMenuOpen = ImGui::BeginPopup("##ar_addr_ctx");
    if (m_addressMenuOpen) {
        if (addressContext != nullptr && addressContext->breakpoints != nullptr)
            DrawAddressMenuBody(m_addressMenuAddress, *addressContext, AddressLinkHost::Console,
                                AddressDefault::ShowInMemory);
        ImGui::EndPopup();
    }
}

std::string ARConsoleView::Describe() const
{
    std::string text = "grid\t" + m_terminal.DescribeGrid() + "\ncursor\t" + std::to_string(m_terminal.CursorRow()) +
                       '\t' + std::to_string(m_terminal.CursorCol()) + '\n';
    int selectedRows = 0;
    for (int row = 0; row < m_terminal.LineCount(); ++row) {
        text += "row\t" + std::to_string(row) + '\t' + m_terminal.GetLineText(row) + '\n';
        int first = 0, last = 0;
        if (m_terminal.SelectionActive() && m_terminal.SelectionRange(row, first, last)) ++selectedRows;
    }
    text += "selection\t" + std::to_string(selectedRows) + '\n';
    text += "shown\t" + m_terminal.DescribeShownRows() + '\n';
    if (m_addressMenuOpen) text += fmt::format("addressmenu\t{:08X}\n", m_addressMenuAddress);
    text += fmt::format("button\tBreak\t{:.0f}\t{:.0f}\n", m_breakButtonX, m_breakButtonY);
    return text;
}

}  // namespace vsl::ui
