/*
 * Draws the Emulator Preferences window with Dear ImGui, frame by frame, and turns clicks and
 * typing into calls on a model that holds the values and stores them. Open and its two variants
 * just set flags; the next Draw loads the model before any control reads it, and later frames pick
 * up changes made elsewhere. Core options are described by static rows of label and key, drawn
 * mostly through DrawControls, and their edits wait in the model's working copy for Apply. The
 * General, disk identification and MIDI settings do not wait for it, and the serial and parallel
 * ports have apply buttons of their own.
 */
#include "ui/prefs/PreferencesView.h"
#include "ui/shell/EscapeClose.h"
#include "ui/shell/RootWindow.h"

#include "app/services/Logger.h"
#include "core/launch/EmulatorOptions.h"
#include "core/launch/HostPortsStatus.h"
#include "core/launch/MidiDevices.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>

namespace vsl::ui {
namespace fs = std::filesystem;

namespace {

// Used for the restart glyph and for the warnings about a serial port other machines can reach;
// errors and the missing rom.key use the red below.
const ImVec4 kOrange(1.0f, 0.6f, 0.0f, 1.0f);
const ImVec4 kLightRed(1.0f, 0.4f, 0.4f, 1.0f);
constexpr const char* kRestartGlyph = "\xe2\x86\xba";  // ↺

// The factor for widths written for a 16-pixel font. At a 24-pixel font it is 1.5, so a button
// given as 80 becomes 120 pixels wide and its label still fits.
float Scale()
{
    return ImGui::GetFontSize() / 16.0f;
}

// Adds a "(?)" to the right of the item drawn just before it, so it has to be called straight
// after that item. The tooltip hangs on the "(?)" and not on the control itself.
void HelpMarker(const char* text)
{
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        // Wraps at 35 font sizes, 560 pixels at a 16-pixel font; without it a long help text would
        // become one very wide line.
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
        // Unformatted because the help texts hold percent signs, such as "0% = default", which a
        // printf-style call would take for format codes.
        ImGui::TextUnformatted(text);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// Puts the restart glyph after the item just drawn. DrawRomChoice passes a file path as the
// tooltip, so the text goes through "%s": a percent sign in a path is then printed as it is.
void ResetMarker(const char* tooltip = "Requires emulator restart to take effect.")
{
    ImGui::SameLine();
    ImGui::TextColored(kOrange, "%s", kRestartGlyph);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
}

void Section(const char* title)
{
    ImGui::Spacing();
    ImGui::TextUnformatted(title);
    ImGui::Separator();
}

void Footer(const char* text)
{
    ImGui::Spacing();
    ImGui::TextDisabled("%s", text);
}

// Edits a std::string through ImGui's fixed-size character buffer. The text is copied in on each
// call and copied back just when ImGui reports an edit, so the result is true in frames where the
// user changed something and false while the field merely has the focus.
bool TextField(const char* id, std::string& text, size_t capacity, const char* hint = nullptr,
               ImGuiInputTextFlags flags = 0)
{
    std::string buffer = text;
    // Pads the copy with zero bytes to the size ImGui is told. That size includes the terminator,
    // so a capacity of 1024 takes at most 1023 bytes of UTF-8, which can be fewer characters.
    buffer.resize(capacity);
    const bool changed = hint ? ImGui::InputTextWithHint(id, hint, buffer.data(), capacity, flags)
                              : ImGui::InputText(id, buffer.data(), capacity, flags);
    // Going through c_str() stops at the first zero byte. Assigning the buffer itself would make
    // the string a full capacity long, with the padding inside it, and comparisons with paths or
    // host names would fail.
    if (changed) text = buffer.c_str();
    return changed;
}

}  // namespace

// The finder asks for the folder when it needs it and so sees later edits of the ROM directory.
// The lambda holds this, so the view must stay at the same address for as long as the finder can
// call it.
PreferencesView::PreferencesView()
{
    finder.romFolder = [this] { return fs::path(model.romFolder); };
}

// Does no loading itself: Draw does it in its next frame, before the controls are drawn. Calling
// this while the window is already open asks for a fresh load too, and hides a token that was
// revealed.
void PreferencesView::Open()
{
    m_open = true;
    m_loadPending = true;
    m_tokenRevealed = false;
}

// Opens the window and leaves a request that Draw uses up when it reaches the tab bar. ImGui finds
// the window to focus by its title, so the string here must stay equal to the one Draw passes to
// BeginRootWindow.
void PreferencesView::OpenSystemFiles()
{
    Open();
    m_selectSystemFiles = true;
    ImGui::SetWindowFocus("Emulator Preferences");
}

// Works as OpenSystemFiles does, with a request of its own for the Appearance tab; the title
// string is under the same rule.
void PreferencesView::OpenAppearance()
{
    Open();
    m_selectAppearance = true;
    ImGui::SetWindowFocus("Emulator Preferences");
}

// Draws a drop-down for one core option, with labels from the option table and the choice from the
// model's working copy. Returns true in the frame a pick was stored; the emulator hears of it at
// Apply.
bool PreferencesView::Combo(const char* label, const char* key)
{
    const core::EmulatorOptionInfo* row = core::FindEmulatorOption(key);
    // ChoiceIndex answers 0 for a value it does not know, and entry 0 is then read for the
    // preview. A row without choices has no such entry, so it is turned away here, and the text
    // names the key that failed.
    if (row == nullptr || row->choices == nullptr || row->choiceCount == 0) {
        ImGui::TextDisabled("%s: unknown option %s", label, key);
        return false;
    }
    // A working value that matches no choice shows the first label, but this does not overwrite
    // it: the value stays as it is until the user picks an entry.
    const int selected = model.ChoiceIndex(key);
    bool changed = false;
    if (ImGui::BeginCombo(label, row->choices[selected].label)) {
        for (size_t i = 0; i < row->choiceCount; ++i) {
            const bool isSelected = static_cast<int>(i) == selected;
            if (ImGui::Selectable(row->choices[i].label, isSelected))
                changed = model.PickChoice(key, static_cast<int>(i));
            // Gives the current entry the focus when the list opens, so keyboard navigation starts
            // there and a long list scrolls to it.
            if (isSelected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    return changed;
}

// Ticked for exactly the text "enabled"; another value, an empty one included, shows as unticked.
// The working copy is written just on a click, so drawing the box does not turn an unusual value
// into "disabled".
bool PreferencesView::Checkbox(const char* label, const char* key)
{
    bool on = model.IsEnabled(key);
    if (!ImGui::Checkbox(label, &on)) return false;
    model.SetEnabled(key, on);
    return true;
}

// Draws the rows from first up to, but not including, last. A null section leaves the heading out,
// which lets a caller continue a section it began by hand. The results of Combo and Checkbox are
// dropped because both have already stored the edit in the working copy.
void PreferencesView::DrawControls(const char* section, const Control* first, const Control* last)
{
    if (section) Section(section);
    for (const Control* control = first; control != last; ++control) {
        if (control->checkbox) {
            Checkbox(control->label, control->key);
        } else {
            Combo(control->label, control->key);
        }
        // Both markers attach themselves to the item before them with SameLine, so the order here
        // is what puts them on screen as control, "(?)", restart glyph.
        HelpMarker(control->help);
        if (control->restart) ResetMarker();
    }
}

// Draws one frame of the window: first the values are brought up to date, then the tabs in a
// scrolling child, then the fixed row of buttons. Returns at once while the window is closed, so
// nothing is loaded or compared then.
void PreferencesView::Draw()
{
    if (!m_open) return;
    // A frame either loads or compares. Load takes the snapshot that SyncExternalChanges measures
    // against, so it has to come first after opening and after a reset; the comparison then runs
    // in each further frame the window is open.
    if (m_loadPending) {
        model.Load();
        online.Load();
        m_loadPending = false;
        core::Logger::Log(core::LogLevel::Info, "Preferences: opened");
    } else {
        model.SyncExternalChanges();
    }
    const float font = ImGui::GetFontSize();
    // At first use 47.5 by 42.5 lines (room for every tab's whole label), kept inside the main window
    // so the buttons at its foot show.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // At a 16-pixel font the wanted height is 680. In a work area 600 high, min(680, max(580,
    // 160)) gives 580, which leaves 10 pixels above and below. The floor of ten font sizes keeps
    // the height positive when the work area is tiny.
    const float height = std::min(font * 680.0f / 16.0f, std::max(viewport->WorkSize.y - 20.0f, font * 10.0f));
    // FirstUseEver applies this position and size just when ImGui has none saved for the window;
    // after that the user's own placement wins.
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + 60.0f, viewport->WorkPos.y + 10.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(std::min(font * 760.0f / 16.0f, viewport->WorkSize.x - 80.0f), height),
                             ImGuiCond_FirstUseEver);
    if (!ui::BeginRootWindow("Emulator Preferences", &m_open)) {
        // End is needed on this path as well: ImGui pairs it with Begin whatever Begin returned.
        // Tab requests have not been used up yet and wait for a frame in which the tab bar is
        // drawn.
        ImGui::End();
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    // The height kept free under the scrolling part: one button row, the gaps around the
    // separator, its one pixel and the window's padding. With a 22-pixel frame, 4 of spacing and 8
    // of padding this is 22 + 8 + 1 + 8 = 39. Another row at the foot has to be added here, or the
    // window itself begins to scroll.
    const float buttons = ImGui::GetFrameHeight() + 2 * style.ItemSpacing.y + 1 + style.WindowPadding.y;
    // A negative height means "all that is left except this much", so the buttons stay in place
    // while the tabs scroll.
    if (ImGui::BeginChild("##prefs_scroll", ImVec2(0, -buttons))) {
        ImGui::TextColored(kOrange, "%s", kRestartGlyph);
        ImGui::SameLine();
        ImGui::TextDisabled("= requires emulator restart");
        ImGui::Spacing();
        // A narrower window scrolls the tabs (with a list of them all) rather than cutting their labels.
        if (ImGui::BeginTabBar("PrefsTabBar",
                               ImGuiTabBarFlags_FittingPolicyScroll | ImGuiTabBarFlags_TabListPopupButton)) {
            if (ImGui::BeginTabItem("General")) {
                DrawGeneralTab();
                ImGui::EndTabItem();
            }
            // The request is copied and cleared before the tab is drawn, so SetSelected is passed
            // for one frame. If it stayed set, the window would jump back to this tab in each
            // frame and the user could not leave it.
            const bool selectAppearance = m_selectAppearance;
            m_selectAppearance = false;
            if (ImGui::BeginTabItem("Appearance", nullptr, selectAppearance ? ImGuiTabItemFlags_SetSelected : 0)) {
                // The settings may be given to the model after the view was built, so the
                // Appearance tab takes them when it is first shown, unless it was given some of
                // its own.
                if (appearance.preferences == nullptr) appearance.preferences = model.preferences;
                appearance.Draw();
                ImGui::EndTabItem();
            }
            const bool selectFiles = m_selectSystemFiles;
            m_selectSystemFiles = false;
            if (ImGui::BeginTabItem("System Files", nullptr, selectFiles ? ImGuiTabItemFlags_SetSelected : 0)) {
                DrawSystemFilesTab();
                ImGui::EndTabItem();
            }
            struct Tab {
                const char* name;
                void (PreferencesView::*draw)();
            };
            // The order of the rows is the order of the tabs. BeginTabItem is true for the
            // selected tab alone, so a draw function, with any work it does, does not run while
            // its tab is in the background.
            static constexpr Tab kMachineTabs[] = {
                {"CPU & Chipset", &PreferencesView::DrawCpuChipsetTab},
                {"RAM", &PreferencesView::DrawRamTab},
                {"Video", &PreferencesView::DrawVideoTab},
                {"Audio", &PreferencesView::DrawAudioTab},
                {"Floppy", &PreferencesView::DrawFloppyTab},
            };
            for (const Tab& tab : kMachineTabs) {
                if (ImGui::BeginTabItem(tab.name)) {
                    (this->*tab.draw)();
                    ImGui::EndTabItem();
                }
            }
            if (ImGui::BeginTabItem("Ports")) {
                DrawPortsTab();
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Hard Drives")) {
                // The content of this tab comes from a callback set by the owner of the view;
                // without one the tab is there but empty.
                if (drawHardDrives) drawHardDrives();
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    // EndChild is called whatever BeginChild returned, whereas EndTabBar and EndTabItem above
    // belong inside their if blocks. ImGui asserts when these pairs do not match.
    ImGui::EndChild();
    ImGui::Separator();
    ImGui::Spacing();
    // Hands over the whole working copy, edits made on other tabs included, and leaves the window
    // open.
    if (ImGui::Button("Apply", ImVec2(90 * Scale(), 0))) {
        model.Apply();
        core::Logger::Log(core::LogLevel::Info, "Preferences: applied {} options", model.working.size());
    }
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults")) {
        model.ResetToDefaults();
        // The tabs of this frame are already drawn with the old values; the load at the start of
        // the next Draw fills the controls with the defaults.
        m_loadPending = true;
    }
    ImGui::SameLine();
    const float closeWidth = 70 * Scale();
    // Pushes Close to the right edge: in a window 900 wide, with a button of 70 and padding of 8,
    // it starts at 822. In a window too narrow for that, the larger value is the cursor's own
    // position, so the button follows Reset to Defaults and does not cover it.
    ImGui::SetCursorPosX(
        std::max(ImGui::GetWindowWidth() - closeWidth - style.WindowPadding.x, ImGui::GetCursorPosX()));
    // The button and the Escape key take the same path. Nothing is applied and the working copy is
    // not cleared, so an edit left behind can still be in the model when the window opens again.
    if (ImGui::Button("Close", ImVec2(closeWidth, 0)) || EscapeClosesWindow()) {
        m_open = false;
        core::Logger::Log(core::LogLevel::Info, "Preferences: closed");
    }
    ImGui::End();
}

// --- General ---------------------------------------------------------------------------------------

void PreferencesView::DrawGeneralTab()
{
    // This tab shows stored settings, not the working copy, so without settings there is nothing
    // to draw. The values are read anew in each frame and a change goes straight to a setter of
    // the model; Apply plays no part.
    core::UserPreferences* preferences = model.preferences;
    if (!preferences) return;
    auto& prefs = preferences->prefs;
    Section("Emulator");
    // ImGui writes into this local copy. The stored setting is left to the setter, which also has
    // to save it and tell the listener; handing ImGui the setting's own address would skip both.
    bool runHidden = prefs.emulatorRunWhenHidden;
    if (ImGui::Checkbox("Continue running when window is hidden", &runHidden)) model.SetRunWhenHidden(runHidden);
    HelpMarker("When enabled, the emulator keeps running even if the emulator window is closed or in an inactive "
               "tab. Disable this to automatically pause execution when the window is not visible.");
    bool orlimar = prefs.orlimarDebugEnabled;
    if (ImGui::Checkbox("Enable Orlimar debug support", &orlimar)) model.SetOrlimarDebug(orlimar);
    HelpMarker("Installs the UAE debug gate ($F0FF60) used by Amiga programs built with Orlimar's vscode-amiga-debug "
               "(debug_register_bitmap/palette). Enables live capture in the 'Orlimar Bitmaps' debugger window. "
               "Re-run your program (Instant Run / reset) after toggling for it to take effect. Leaves the UAE boot "
               "rom mapped while enabled.");
    // The labels must stay in the order of PreferencesModel::kLaunchModes, because the list index
    // is all that links them: index 1 is "host_directory" and must be the host directory label.
    static constexpr const char* kModeLabels[] = {"Automatic (fast with ADF fallback)", "Host directory (fast)",
                                                  "Bootable ADF (compatible)"};
    int mode = PreferencesModel::LaunchModeIndex(prefs.vislantoLaunchMode);
    ImGui::SetNextItemWidth(300 * Scale());
    if (ImGui::Combo("Compile-and-run launch", &mode, kModeLabels, 3)) model.SetLaunchMode(mode);
    HelpMarker("Automatic mounts the compiler output directory directly as read-only DH1 and falls back to the "
               "existing bootable-ADF runner if PuAE rejects the host mount. Host directory requires the fast path. "
               "Bootable ADF always uses the compatibility path.");

    Section("Claude / MCP Server");
    // The box, the port and Regenerate share one setter, so their changes are collected in flags
    // and sent in a single call further down.
    bool mcp = prefs.mcpEnabled;
    int mcpPort = prefs.mcpPort;
    bool changed = ImGui::Checkbox("Enable MCP server (Claude Desktop integration)", &mcp);
    HelpMarker("Exposes emulator state (registers, memory, disassembly, annotations, screenshots) to Claude Desktop "
               "via a local MCP bridge, so Claude can analyse and annotate code. Listens on 127.0.0.1 only. Restart "
               "Vislanto to apply changes.");
    ImGui::SetNextItemWidth(120 * Scale());
    // The |= always evaluates its right side, so the port field is drawn even when the box has
    // just been clicked. With || it would be missing for that frame.
    changed |= ImGui::InputInt("Port", &mcpPort, 1, 100);
    // The token is a password to the whole machine: hidden unless asked for, copied without being shown.
    ImGui::Text("Token: %s", PreferencesModel::ShownMcpToken(prefs.mcpToken, m_tokenRevealed).c_str());
    if (!prefs.mcpToken.empty()) {
        ImGui::SameLine();
        if (ImGui::SmallButton(m_tokenRevealed ? "Hide##mcptoken" : "Reveal##mcptoken"))
            m_tokenRevealed = !m_tokenRevealed;
        ImGui::SameLine();
        if (ImGui::SmallButton("Copy##mcptoken")) ImGui::SetClipboardText(prefs.mcpToken.c_str());
    }
    ImGui::SameLine();
    const bool regenerate = ImGui::SmallButton("Regenerate");
    // Regenerate alone sends the enabled state and the port as they are and asks for a new token;
    // a change to the box or port alone passes false and asks for none.
    if (changed || regenerate) model.SetMcp(mcp, mcpPort, regenerate);
    // A server given its own token or port for this run takes only those: the snippet holds them, so
    // that the assistant reaches the server that runs now.
    const std::optional<PreferencesModel::LaunchMcpServer> launch =
        model.launchMcpServer ? model.launchMcpServer() : std::nullopt;
    if (ImGui::Button("Copy Claude Desktop config")) {
        // The configuration is read by another program that has its own working directory, so the
        // script's path is made absolute, starting from this process's current directory. If that
        // fails, the relative path is copied instead of an error being shown.
        std::error_code ec;
        const fs::path bridge = fs::absolute("mcp/vislanto_mcp_bridge.py", ec);
        const std::string path = ec ? std::string("mcp/vislanto_mcp_bridge.py") : bridge.string();
        ImGui::SetClipboardText(PreferencesModel::McpConfigSnippet(path, launch ? launch->port : prefs.mcpPort,
                                                                   launch ? launch->token : prefs.mcpToken)
                                    .c_str());
    }
    HelpMarker("Copies a claude_desktop_config.json snippet to the clipboard. Paste it into your Claude Desktop "
               "config and restart Claude Desktop.");
    if (launch) {
        // TextDisabled does not wrap its text, so this longer note borrows the disabled colour and
        // uses TextWrapped.
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("This run's server was given its own token or port (%s) and listens on port %d: the "
                           "snippet holds those. The token and port above serve runs started without them.",
                           launch->given.c_str(), launch->port);
        ImGui::PopStyleColor();
    }

    Section("GDB Server (VS Code / source-level debugging)");
    bool gdb = prefs.gdbEnabled;
    int gdbPort = prefs.gdbPort;
    bool gdbChanged = ImGui::Checkbox("Enable GDB server", &gdb);
    HelpMarker("Lets a real m68k-amiga-elf-gdb attach to the running program, so VS Code can show source-level "
               "breakpoints, variables, watches and call stacks while Vislanto keeps its own debugger windows live. "
               "Listens on 127.0.0.1 only, but note it grants full read/write access to emulated memory, which is "
               "why it is off by default. Restart Vislanto to apply changes.");
    ImGui::SetNextItemWidth(120 * Scale());
    // The part after ## is not displayed but counts for the ImGui ID. Without it this field and
    // the MCP port above, both labelled "Port", would share one ID and react to each other. The
    // other ## suffixes in this window serve the same end.
    gdbChanged |= ImGui::InputInt("Port##gdb", &gdbPort, 1, 100);
    HelpMarker("Default 2346. Deliberately not 2345: Orlimar's amiga-debug extension hardcodes that port for its own "
               "WinUAE, and attaching to the wrong emulator is a confusing way to lose an afternoon.");
    if (gdbChanged) model.SetGdb(gdb, gdbPort);

    Section("Debugger Console");
    ImGui::TextUnformatted("File folder (LM / SM):");
    HelpMarker("The only folder the console's LM and SM commands read and write files in; a name that leads out "
               "of it is refused.\nLeave blank to use the profile's exports folder.");
    const float browse = 80 * Scale();
    // The field takes what the button and one gap leave over: of 600 pixels, with a button of 80
    // and a gap of 8, it gets 512. The other rows with a Browse button use the same sum.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - browse - ImGui::GetStyle().ItemSpacing.x);
    // TextField is true for each edit, so the folder is saved while the user types, without
    // waiting for Enter or for the field to lose the focus.
    if (TextField("##consolefolder", model.consoleFolder, 1024)) model.SetConsoleFileFolder(model.consoleFolder);
    ImGui::SameLine();
    // The button is drawn even when no folder dialog was supplied and then does nothing. The
    // callback may be called after this function has returned, so it captures this and no locals,
    // and the view must outlive an open dialog.
    if (ImGui::Button("Browse...##consolefolder", ImVec2(browse, 0)) && chooseFolder)
        chooseFolder([this](const std::string& folder) { model.SetConsoleFileFolder(folder); });
    DrawIdentificationSection();
}

// --- System Files ----------------------------------------------------------------------------------

void PreferencesView::DrawSystemFilesTab()
{
    const float button = 80 * Scale();
    const ImGuiStyle& style = ImGui::GetStyle();
    Section("Kickstart ROM");
    ImGui::TextUnformatted("ROM Directory:");
    HelpMarker("Directory containing Kickstart ROM files (e.g. kick34005.A500).\nLeave blank to use the default "
               "./emulation/ directory.\nClick Scan after changing to refresh availability.");
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 2 * button - 2 * style.ItemSpacing.x);
    // Typing changes the folder but does not rescan, so the table below goes on showing the ROMs
    // of the last scan until Scan is pressed. A folder chosen with Browse is scanned at once.
    TextField("##romdir", model.romFolder, 1024);
    ImGui::SameLine();
    if (ImGui::Button("Browse...##romdir", ImVec2(button, 0)) && chooseFolder) {
        chooseFolder([this](const std::string& folder) {
            model.romFolder = folder;
            model.ScanKickstartRoms();
        });
    }
    ImGui::SameLine();
    if (ImGui::Button("Scan##romscan", ImVec2(button, 0))) model.ScanKickstartRoms();
    if (model.encryptedRomsPresent && !model.romKeyPresent) {
        ImGui::PushStyleColor(ImGuiCol_Text, kLightRed);
        ImGui::TextWrapped("This folder has encrypted Amiga Forever ROMs and no rom.key: they will not load. Copy "
                           "rom.key from Amiga Forever's rom folder beside them.");
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
    // A scan normally happens in Load; this covers the case that none has been made yet. It stands
    // before the table so that the first frame already has rows to show.
    if (!model.romsScanned) model.ScanKickstartRoms();
    DrawRomTable();
    if (model.roms.empty()) {
        // An empty table has two causes that call for different action: the folder holds no known
        // ROM, or the loaded core lacks the means to identify one.
        ImGui::TextDisabled("%s", model.coreCanIdentify
                                      ? "No Kickstart ROMs found in the ROM directory."
                                      : "This core cannot identify ROMs - rebuild it (needs core 1.96.0).");
    }
    ImGui::Spacing();
    // Both rows come after the table, so a ROM clicked there already shows in them in the same
    // frame.
    DrawRomChoice("##kssel", "puae_kickstart", false);
    DrawRomChoice("##extsel", "puae_kickstart_ext", true);
    Section("Find system files");
    // The search runs the first time the tab is shown; a copy shows its ROMs in the table at once.
    if (!finder.haveScan && !finder.Scanning()) finder.Scan();
    if (finder.Draw()) model.ScanKickstartRoms();
}

// Lists the identified ROMs and lets a click on a row choose one. Which of the two choices it sets
// follows from the ROM itself, through IsExtendedRom and PickRom, so the user does not have to
// say.
void PreferencesView::DrawRomTable()
{
    // These are references and not copies. A std::map keeps them valid when other keys are added,
    // and a pick made in one row is seen by the rows drawn after it in the same frame. A missing
    // key is created here with an empty value.
    const std::string& kickstart = model.working["puae_kickstart"];
    const std::string& extended = model.working["puae_kickstart_ext"];
    ImGui::BeginDisabled(model.roms.empty());
    const ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingStretchProp;
    // ImGuiTableFlags_ScrollY needs a fixed height; seven text lines keep the controls below in
    // reach however many ROMs there are. Freezing one row leaves the headings in place while the
    // list scrolls.
    if (ImGui::BeginTable("##romtable", 4, flags, ImVec2(0, ImGui::GetTextLineHeightWithSpacing() * 7))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        // The four weights are shares of the table's width and add up to 1.00, so the columns grow
        // and shrink together with the window.
        ImGui::TableSetupColumn("ROM", ImGuiTableColumnFlags_WidthStretch, 0.44f);
        ImGui::TableSetupColumn("Revision", ImGuiTableColumnFlags_WidthStretch, 0.14f);
        ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthStretch, 0.12f);
        ImGui::TableSetupColumn("File", ImGuiTableColumnFlags_WidthStretch, 0.30f);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < model.roms.size(); ++i) {
            const core::RomIdentity rom = model.roms[i];
            const std::string path = rom.path.string();
            // Compares path texts exactly. A choice held as a bare preset name, or as another
            // spelling of the same path, therefore marks no row even if it leads to this file.
            const bool isKickstart = path == kickstart;
            const bool isExtended = path == extended;
            const bool asExtended = PreferencesModel::IsExtendedRom(rom);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            // The selectables of the rows share the label "##rompick", so the row index has to go
            // into the ID; otherwise ImGui could not tell which row was clicked.
            ImGui::PushID(static_cast<int>(i));
            // An invisible item across the whole row that takes the click and draws the highlight;
            // the visible texts are laid over it afterwards.
            if (ImGui::Selectable("##rompick", isKickstart || isExtended,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap)) {
                model.PickRom(rom);
            }
            // IsItemHovered speaks of the last item drawn, so this has to stay between the
            // selectable and the name. Placed lower it would react to the name alone and not to
            // the row.
            if (ImGui::IsItemHovered()) {
                ImGui::SetTooltip("%s\n%s\nClick to use as the %s.", rom.DisplayName().c_str(), path.c_str(),
                                  asExtended ? "extended ROM" : "Kickstart");
            }
            ImGui::PopID();
            ImGui::SameLine(0, 0);
            ImGui::TextUnformatted(rom.DisplayName().c_str());
            if (isKickstart || isExtended) {
                ImGui::SameLine();
                // If both choices hold the same path, the row is labelled as the Kickstart.
                ImGui::TextDisabled("%s", isKickstart ? "(Kickstart)" : "(extended)");
            }
            ImGui::TableNextColumn();
            ImGui::Text("%d.%d", rom.version, rom.revision);
            ImGui::TableNextColumn();
            // Whole kilobytes by integer division: 524288 bytes show as 512 KB, and a remainder
            // would be dropped.
            ImGui::Text("%u KB", rom.size / 1024);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(rom.path.filename().string().c_str());
        }
        ImGui::EndTable();
    }
    ImGui::EndDisabled();
}

// Draws the row for one of the two ROM choices: list, Browse, Automatic, label and markers. The
// stored text is "auto", "aros" (offered for the Kickstart alone), a path or a preset name; the
// writes go to the working copy and wait for Apply.
void PreferencesView::DrawRomChoice(const char* comboId, const char* key, bool extended)
{
    const float button = 80 * Scale();
    const ImGuiStyle& style = ImGui::GetStyle();
    // A copy, so the preview, the tick marks and the markers of this frame agree with each other
    // even when a click below changes the value; the new one shows in the next frame.
    const std::string selection = model.working[key];
    // An empty value, as a key that was never set has, counts as automatic just as "auto" does.
    const bool automatic = selection.empty() || selection == "auto";
    // Leaves room for two buttons, three gaps, the label with its "(?)" and one font size for the
    // restart glyph. Both rows measure the longer label, "Extended ROM", which makes their lists
    // equally wide and lines up the buttons.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 2 * button - 3 * style.ItemSpacing.x -
                            ImGui::CalcTextSize("Extended ROM (?) ").x - ImGui::GetFontSize());
    if (ImGui::BeginCombo(comboId, model.SelectionText(selection).c_str())) {
        if (ImGui::Selectable("Automatic", automatic)) model.working[key] = "auto";
        if (!extended && ImGui::Selectable("AROS (Free Kickstart)", selection == "aros")) model.working[key] = "aros";
        bool separated = false;
        for (size_t i = 0; i < model.roms.size(); ++i) {
            const core::RomIdentity& rom = model.roms[i];
            // Lists just the ROMs of the kind this row is for, so an extended ROM cannot be picked
            // here as the Kickstart, nor the other way round. Browse makes no such check.
            if (PreferencesModel::IsExtendedRom(rom) != extended) continue;
            // The line is drawn before the first ROM that passes the filter; if none passes, the
            // list does not end in a stray separator.
            if (!separated) ImGui::Separator();
            separated = true;
            // Two files can have the same display name, for instance copies of one ROM, so the
            // index keeps their entries apart.
            ImGui::PushID(static_cast<int>(i + (extended ? 1000 : 0)));
            if (ImGui::Selectable(rom.DisplayName().c_str(), rom.path.string() == selection)) {
                model.working[key] = rom.path.string();
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    if (ImGui::Button(extended ? "Browse...##extrom" : "Browse...##ksrom", ImVec2(button, 0)) && chooseFile) {
        // Copied into a string that the callback owns, because the file dialog may answer after
        // this call has ended and key is just a pointer from the caller.
        const std::string target = key;
        chooseFile([this, target](const std::string& path) { model.working[target] = path; });
    }
    ImGui::SameLine();
    // With the choice already automatic there is nothing to go back to, so the button is greyed
    // out.
    ImGui::BeginDisabled(automatic);
    if (ImGui::Button(extended ? "Automatic##extauto" : "Automatic##ksauto", ImVec2(button, 0))) {
        model.working[key] = "auto";
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::TextUnformatted(extended ? "Extended ROM" : "Kickstart ROM");
    HelpMarker(extended ? "The extended ROM a CD32 or CDTV needs alongside its Kickstart.\nAutomatic: the model "
                          "preset's own. Other machines ignore it."
                        : "The Kickstart the machine boots.\nAutomatic: the model preset's own ROM.\nBrowse picks any "
                          "file on disk; it is identified by its contents, so the\nfilename does not matter.");
    // For a chosen file the glyph's tooltip shows the stored text, normally the full path, which
    // the list itself may not show. Automatic and AROS have no path, so they keep the usual
    // restart note.
    const bool named = !automatic && selection != "aros";
    if (named) {
        ResetMarker(selection.c_str());
    } else {
        ResetMarker();
    }
}

// --- Machine tabs ----------------------------------------------------------------------------------

void PreferencesView::DrawCpuChipsetTab()
{
    // The values of a row are label, option key, whether it is a checkbox, whether it needs a
    // restart, and help text. The two flags stand side by side and the compiler does not notice if
    // they are swapped. A key missing from the option table shows as "unknown option" in a list,
    // but a checkbox gives no such sign.
    static constexpr Control kCpu[] = {
        {"CPU Model##cpu", "puae_cpu_model", false, true,
         "CPU chip variant. 'Auto' matches the selected hardware model preset."},
        {"FPU Model##fpu", "puae_fpu_model", false, true,
         "Floating-Point Unit. 'CPU Internal' is only valid for 68040/68060."},
        {"MMU##mmu", "puae_mmu_model", false, true,
         "68030, 68040 and 68060 only. Auto gives them a full MMU.\nEC: a CPU without one, as in an A4000/030 - MMU "
         "instructions run but translate nothing.\nNone: no MMU emulation at all, the fastest.\nWith a full MMU, "
         "software that turns translation on (Enforcer, MuForce, VMM) makes the debugger's addresses logical ones."},
    };
    static constexpr Control kAccuracy[] = {
        {"Compatibility Mode##compat", "puae_cpu_compatibility", false, false,
         "Normal: fastest execution, least compatible.\nMore Compatible: enables extra instruction compatibility "
         "flags.\nMemory Cycle Exact: accurate memory bus and blitter timing, approximate CPU.\nCycle Exact: most "
         "accurate \xe2\x80\x94 required for timing-sensitive demos."},
    };
    static constexpr Control kBlitter[] = {
        {"Immediate Blits##iblits", "puae_immediate_blits", false, false,
         "Disabled: the blitter takes the cycles it really takes and the CPU is not held back for it \xe2\x80\x94 "
         "what the hardware does.\nWait for Blitter: stalls the CPU on a blit it has not waited for. A compatibility "
         "hack for software that forgets to poll BLTDONE.\nImmediate: blitter finishes instantly (faster, least "
         "accurate)."},
    };
    static constexpr Control kCollision[] = {
        {"Collision Detection##coll", "puae_collision_level", false, false,
         "Hardware sprite and playfield collision detection.\nFull: emulates all collisions correctly. None: "
         "fastest, no collision."},
    };
    static constexpr Control kChipset[] = {
        {"Chipset##chipset", "puae_chipset", false, true,
         "Which Agnus and Denise generation the machine has. The two mixed entries put one ECS chip beside an OCS "
         "one, as on an A500 with a Fat Agnus upgrade."},
        {"Chipset Extra##csextra", "puae_chipset_compatible", false, true,
         "The motherboard around the chips: Gayle IDE and PCMCIA, the real-time clock, Kickstart mirrors and CIA "
         "quirks. Changing it away from the model can remove hardware the model's Kickstart expects (a CD32 without "
         "CD32 makes no CD)."},
        {"Agnus Model##agnus", "puae_agnus_model", false, true,
         "A1000 and Velvet Agnus behave as OCS whatever the chipset says, and change the blitter busy bug and mouse "
         "counter behaviour."},
        {"Agnus Size##agnussize", "puae_agnus_size", false, true,
         "How much Chip RAM address space Agnus decodes. Chip RAM beyond it mirrors."},
        {"Denise Model##denise", "puae_denise_model", false, true,
         "A1000 (No EHB) and Velvet Denise lack Extra Half-Brite: a sixth bitplane does not halve the colour."},
    };
    DrawControls("CPU", std::begin(kCpu), std::end(kCpu));
    DrawControls("CPU Accuracy", std::begin(kAccuracy), std::end(kAccuracy));
    // Read from the working copy after the Compatibility Mode list was drawn, so the four boxes
    // follow a new pick in the same frame, before Apply.
    const std::array<bool, 4> boxes = PreferencesModel::CompatibilityBoxes(model.Value("puae_cpu_compatibility"));
    // The labels must stay in the order in which CompatibilityBoxes fills its array, since the
    // index is all that joins them.
    static constexpr const char* kBoxLabels[] = {"CPU Compatible Mode##ccompat", "Cycle-Exact CPU Timing##ce",
                                                 "Memory Bus Cycle Exact##mce", "Blitter Cycle Exact##bce"};
    ImGui::BeginDisabled();
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Checkbox wants a bool it can write to, so it gets a local copy; with the boxes disabled,
        // nothing comes back from it.
        bool ticked = boxes[i];
        ImGui::Checkbox(kBoxLabels[i], &ticked);
    }
    ImGui::EndDisabled();
    ImGui::TextDisabled("Set by Compatibility Mode \xe2\x80\x94 the core has no separate option for these.");

    Section("CPU Speed");
    int percent = model.ThrottlePercent();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 50.0f);
    // AlwaysClamp also holds a number typed after Ctrl+click to -90..500; without it just dragging
    // would be limited. The doubled percent sign in the format prints a single one.
    if (ImGui::SliderInt("##throttle", &percent, -90, 500, "%d%%", ImGuiSliderFlags_AlwaysClamp)) {
        model.SetThrottlePercent(percent);
    }
    ImGui::SameLine();
    ImGui::TextUnformatted("Speed");
    HelpMarker("CPU speed offset relative to the hardware-accurate rate.\n0% = default (real hardware speed).\n+500% = "
               "6\xc3\x97 faster than real hardware.\n-90% = 10% of normal speed.\nIgnored when Compatibility Mode is "
               "set to Cycle Exact.");

    DrawControls("Chipset (Blitter)", std::begin(kBlitter), std::end(kBlitter));
    DrawControls("Chipset Collision", std::begin(kCollision), std::end(kCollision));
    DrawControls("Chipset Revision", std::begin(kChipset), std::end(kChipset));
    // An unset callback and an empty answer look alike: both lead to "Running: -".
    const std::string running = runningLine ? runningLine() : std::string();
    if (running.empty()) {
        ImGui::TextDisabled("Running: -");
    } else {
        ImGui::Text("Running: %s", running.c_str());
    }
    Footer("Cycle-exact settings improve accuracy but increase CPU usage.");
}

void PreferencesView::DrawRamTab()
{
    // DrawControls draws one heading per call, so each kind of memory has a table of its own
    // although it holds a single row.
    static constexpr Control kChip[] = {
        {"Chip RAM##chipram", "puae_chipmem_size", false, true,
         "Chip RAM is shared between the CPU and custom chips (DMA).\nOCS/ECS machines support up to 1 MB; AGA "
         "machines up to 2 MB.\nAutomatic defaults to the current model preset."},
    };
    static constexpr Control kSlow[] = {
        {"Slow RAM##slowram", "puae_bogomem_size", false, true,
         "Slow (Bogo) RAM at 0xC00000 \xe2\x80\x94 accessible by CPU but not DMA.\nA500 trapdoor expansions "
         "typically provide 0.5 MB of slow RAM."},
    };
    static constexpr Control kFast[] = {
        {"Z2 Fast RAM##fastram", "puae_fastmem_size", false, true,
         "Zorro II Fast RAM accessible only by the CPU (not custom chips).\nSpeeds up programs that keep code and "
         "data in fast RAM.\nNot available on stock A500 without an expansion card."},
    };
    static constexpr Control kZ3[] = {
        {"Z3 Fast RAM##z3ram", "puae_z3mem_size", false, true,
         "Zorro III Fast RAM \xe2\x80\x94 32-bit wide, A3000/A4000/A1200 with expansion.\nLarge Z3 RAM significantly "
         "improves performance for 32-bit software."},
    };
    DrawControls("Chip Memory", std::begin(kChip), std::end(kChip));
    DrawControls("Slow / Bogo Memory", std::begin(kSlow), std::end(kSlow));
    DrawControls("Z2 Fast Memory", std::begin(kFast), std::end(kFast));
    DrawControls("Z3 Fast Memory", std::begin(kZ3), std::end(kZ3));
    Footer("All RAM changes require an emulator restart to take effect.");
}

void PreferencesView::DrawVideoTab()
{
    static constexpr Control kStandard[] = {
        {"Video Standard##vstd", "puae_video_standard", false, true,
         "PAL: 50 Hz, 288 active lines (European standard).\nNTSC: 60 Hz, 240 active lines (North American "
         "standard).\nAuto: detected from loaded software."},
    };
    static constexpr Control kResolution[] = {
        {"Output Resolution##vres", "puae_video_resolution", false, false,
         "Horizontal output resolution.\n'Auto' adjusts to the current screen mode (recommended)."},
        {"Line Mode##vvres", "puae_video_vresolution", false, false,
         "Vertical line rendering mode.\nSingle: normal scanlines. Double: doubled lines for non-interlaced output."},
        {"Pixel Aspect Ratio##vasp", "puae_video_aspect", false, false,
         "Pixel aspect ratio for display.\n'Auto' uses the correct ratio for the video standard (recommended)."},
    };
    // These two rows and the video standard above carry the restart mark, and the tab's footer
    // names the same ones. A row whose flag changes needs the footer changed with it.
    static constexpr Control kRtg[] = {
        {"RTG Memory##gfxcard", "puae_gfxcard_size", false, true,
         "Picasso96 (uaegfx) board memory \xe2\x80\x94 high-colour Workbench screen modes,\nup to 1280x1024 at 8, "
         "16, 24 or 32 bits.\nThe board only does anything once Picasso96 is installed in the guest;\nwithout it "
         "AmigaOS never opens an RTG screen and the board sits idle.\nThe A4040 RTG configuration comes with one "
         "fitted."},
        {"RTG Board Type##gfxcardtype", "puae_gfxcard_type", false, true,
         "Zorro III needs a 32-bit address space (68020+), and is the only way past 8 MB.\nZorro II is capped at 8 "
         "MB and shares the $200000-$A00000 window with Z2 Fast\nRAM \xe2\x80\x94 on a preset that fills it, a Zorro "
         "II board has nowhere to go."},
    };
    static constexpr Control kPerformance[] = {
        {"Frame Skip##gfxfps", "puae_gfx_framerate", false, false,
         "Skip frames to improve performance. Only recommended on slow hardware."},
        {"Flicker Fixer##flicker", "puae_gfx_flickerfixer", true, false,
         "Remove interlace flicker by blending fields.\nAffects interlaced screen modes (e.g. Workbench 2.0+ in "
         "interlaced mode)."},
    };
    DrawControls("Display Standard", std::begin(kStandard), std::end(kStandard));
    DrawControls("Resolution", std::begin(kResolution), std::end(kResolution));
    DrawControls("Graphics Card (RTG)", std::begin(kRtg), std::end(kRtg));
    DrawControls("Performance", std::begin(kPerformance), std::end(kPerformance));
    Footer("Video standard and graphics card changes require an emulator restart.");
}

void PreferencesView::DrawAudioTab()
{
    static constexpr Control kPaula[] = {
        {"Stereo Separation##stereo", "puae_sound_stereo_separation", false, false,
         "Paula audio channel panning.\n0% = mono (channels mixed to centre).\n100% = full stereo (left hard-left, "
         "right hard-right)."},
        {"Interpolation##interp", "puae_sound_interpol", false, false,
         "Audio sample interpolation algorithm.\nNone: no interpolation (raw samples).\nAnti: good balance of quality "
         "and performance (recommended).\nSinc: highest quality, most CPU intensive."},
    };
    static constexpr Control kFilter[] = {
        {"Filter Mode##filt", "puae_sound_filter", false, false,
         "Emulated: uses the low-pass filter appropriate for the hardware model.\nOff: no filter applied.\nOn: filter "
         "always active regardless of model."},
        {"Filter Type##filttype", "puae_sound_filter_type", false, false,
         "Auto: matches the selected hardware model.\nStandard: A500-style capacitor filter.\nEnhanced: A1200-style "
         "improved filter."},
    };
    DrawControls("Paula Chip", std::begin(kPaula), std::end(kPaula));
    DrawControls("Audio Filter", std::begin(kFilter), std::end(kFilter));
    Section("Sound Card");
    // Drawn by hand instead of from a table because it has to be greyed out while there is no
    // emulator, which DrawControls cannot do.
    ImGui::BeginDisabled(model.emulator == nullptr);
    Combo("Sound Card##soundboard", "puae_sound_board");
    ImGui::EndDisabled();
    // Stands after EndDisabled on purpose: ImGui does not report disabled items as hovered by
    // default, so the "(?)" inside the block would show no help just when the list is greyed out.
    HelpMarker("An expansion sound card beside Paula, mixed into the same output.\nToccata, Prelude: Zorro II cards. "
               "Prelude 1200: the A1200 clock port. Each needs its Amiga driver or AHI.\nUAESND: WinUAE's card, for "
               "WinUAE's AHI driver. The Zorro III one needs a 32-bit CPU.\nRecording input is not connected. Takes "
               "effect after Apply and an emulator restart.");
    ResetMarker();
    Footer("Audio changes apply on the next emulated frame; the sound card on the next power-on.");
}

void PreferencesView::DrawFloppyTab()
{
    static constexpr Control kSpeed[] = {
        {"Drive Speed##fdspd", "puae_floppy_speed", false, false,
         "Floppy drive read/write speed multiplier.\nNormal: authentic A500 speed (recommended for "
         "demos/cracktros).\nTurbo: instant access \xe2\x80\x94 may break software with drive-timing tricks."},
    };
    static constexpr Control kSound[] = {
        {"Floppy Sound Volume##fsnd", "puae_floppy_sound", false, false,
         "Emulate mechanical floppy drive seek and access sounds.\nUses sampled audio to reproduce authentic drive "
         "noise.\nOff silences it."},
        {"Mute Seek Noise (No Disk)##fsndmute", "puae_floppy_sound_empty_mute", true, false,
         "Suppress seek noise on drives that have no disk inserted.\nReduces noise when only some drive slots are "
         "in use."},
        {"Sound Type##fsndtype", "puae_floppy_sound_type", false, false,
         "Selects the sampled drive noise profile.\nInternal: the samples built into the core - always "
         "available.\nExternal: reads drive_click_A500.wav and friends from the\nsystem directory's uae_data folder. "
         "No files there means\nno drive sound at all."},
    };
    static constexpr Control kDrive[] = {
        {"Write Protection##fwp", "puae_floppy_write_protection", true, false,
         "Make all floppy drives read-only. Prevents writes to ADF images."},
        {"Write Redirect##fwr", "puae_floppy_write_redirect", true, true,
         "When DISABLED (default), writes flow directly into the in-memory ADF buffer. The\ndocument is marked dirty "
         "(\xe2\x97\x8f in title bar) and can be saved via File \xe2\x86\x92 Save.\nThis is what captures changes the "
         "Amiga makes to its own disk (high scores,\ninstall routines, save files, etc.), so leave it off unless you "
         "want the opposite.\nWhen enabled, floppy writes are redirected to a separate save file and the\ndocument "
         "never sees them."},
        {"Multi-Drive Mode##fmd", "puae_floppy_multidrive", true, false,
         "When loading multiple disk images, insert each into a separate drive slot\n(up to DF0:\xe2\x80\x93"
         "DF3:). Useful for multi-disk games without manual swapping."},
    };
    static constexpr Control kCd[] = {
        {"CD Speed##cdspd", "puae_cd_speed", false, false,
         "Real: the CD32 reads at double speed and the CDTV at single speed, with seek\ndelays. Turbo drops the seek "
         "delays."},
        {"CD Audio Volume##cdvol", "puae_sound_volume_cd", false, false,
         "Level of the CD's audio tracks, mixed with Paula."},
        {"Insert the Disc After Power-On##cddelay", "puae_cd_startup_delayed_insert", true, false,
         "Some titles refuse to start when the machine powers on with a disc already in\nthe drive. This inserts it "
         "during the boot animation instead."},
        {"Shared NVRAM##cdnvram", "puae_shared_nvram", true, false,
         "Off: each disc keeps its own CD32/CDTV save memory. On: every disc shares one.\nTakes effect at the next "
         "power-on."},
    };
    DrawControls("Drive Speed", std::begin(kSpeed), std::end(kSpeed));
    DrawControls("Floppy Sound", std::begin(kSound), std::end(kSound));
    Section("Drive Options");
    if (model.preferences) {
        // Unlike the rows around it, this is an application setting and not a core option: a click
        // is saved at once, and without settings the box is left out.
        bool protect = model.preferences->prefs.openImagesWriteProtected;
        if (ImGui::Checkbox("Open Disk Images Write-Protected##owp", &protect)) {
            model.SetOpenImagesWriteProtected(protect);
        }
        HelpMarker("Every disk image opens write-protected, so neither the application nor the emulated Amiga can "
                   "change it by accident.\n\nThe padlock in a document window, on a drive chip, or in the "
                   "emulator's Drives menu unlocks one image at a time.\n\nUnlike \"Write Protection\" below, this is "
                   "per image rather than all drives at once.");
    }
    // No heading here: these rows continue the "Drive Options" section begun above.
    DrawControls(nullptr, std::begin(kDrive), std::end(kDrive));
    Footer("Drive speed changes apply on the next disk access.");
    DrawControls("CD Drive (CD32, CDTV, or a CD on any machine)", std::begin(kCd), std::end(kCd));
}

// --- Ports -----------------------------------------------------------------------------------------

void PreferencesView::DrawPortsTab()
{
    // The sections below use the emulator without asking again, so this check protects them as
    // well. LoadPorts has to run before them because they edit the working targets it fills, and
    // the poll comes before the status lines are drawn.
    if (!model.emulator) return;
    model.LoadPorts();
    model.emulator->PollHostPorts();
    DrawSerialSection();
    DrawNetworkSection();
    DrawMidiSection();
    DrawParallelSection();
}

void PreferencesView::DrawParallelSection()
{
    Section("Parallel Port");
    const float browse = 80 * Scale();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - browse - ImGui::GetStyle().ItemSpacing.x);
    TextField("##parpath", model.parallelWorking, 1024, "capture file (empty: nothing connected)");
    ImGui::SameLine();
    // Choosing a file changes just the text being edited; the machine is connected to it when
    // Apply Parallel Port is pressed.
    if (ImGui::Button("Browse...##parbrowse", ImVec2(browse, 0)) && chooseCaptureFile)
        chooseCaptureFile([this](const std::string& path) { model.parallelWorking = path; });
    HelpMarker("Every byte the Amiga sends to the parallel port - a printer driver's output, PRT: or PAR: - is "
               "appended to this file.");
    ImGui::BeginDisabled(!model.CanApplyParallel());
    if (ImGui::Button("Apply Parallel Port##parapply")) {
        std::string error;
        // The reason goes to the log and needs no message of its own here, because it also appears
        // in the status line that follows.
        if (!model.ApplyParallel(error)) core::Logger::Log(core::LogLevel::Warning, "Parallel port: {}", error);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Asked for after the button was handled, so the result of a click shows in the same frame.
    const std::string line = model.ParallelStatusLine();
    // A wrap position of 0 means the right edge of the window. It holds for TextDisabled too,
    // which would otherwise run on past the edge with a long path or error.
    ImGui::PushTextWrapPos(0.0f);
    // Idle states are greyed by comparing the whole text. The two strings must stay equal to what
    // ParallelStatusLine returns, or these states will appear in the normal colour.
    if (line == "Status: nothing connected" || line == "Status: not running")
        ImGui::TextDisabled("%s", line.c_str());
    else
        ImGui::TextUnformatted(line.c_str());
    ImGui::PopTextWrapPos();
}

void PreferencesView::DrawSerialSection()
{
    // A reference to the model's working target, so the fields below edit it directly. The
    // machine's own port stays as it is until ApplySerial.
    core::SerialPortTarget& target = model.serialWorking;
    Section("Serial Port");
    static constexpr const char* kModes[] = {"Off", "TCP Server (listen)", "TCP Client (connect)",
                                             "Host Serial Device"};
    // Keeps the index within the four labels if the stored mode is out of range; the target itself
    // is changed just by a pick. The labels follow the numbers of SerialPortTarget's modes,
    // because the index is stored as the mode.
    int mode = std::clamp(target.mode, 0, 3);
    if (ImGui::Combo("Connection##sermode", &mode, kModes, 4)) {
        target.mode = mode;
        // An open question about listening on the network was asked for the old mode, so it is
        // withdrawn; a new host does the same below. The user then has to press Apply again.
        m_askNetwork = false;
    }
    HelpMarker("TCP Server: the Amiga's serial port listens for one client - a terminal (telnet, PuTTY raw), a "
               "remote debugger, or another emulator dialling in.\nTCP Client: dials a server, and redials whenever "
               "the link drops.\nHost Serial Device: a real COM port or USB serial adapter, at the baud rate the "
               "Amiga sets.");
    const bool tcp =
        target.mode == core::SerialPortTarget::TcpListen || target.mode == core::SerialPortTarget::TcpConnect;
    // Greys out the fields the chosen mode does not use but leaves their values in the target, so
    // switching back brings them up again.
    ImGui::BeginDisabled(!tcp);
    if (TextField("Host##serhost", target.host, 256, "127.0.0.1")) m_askNetwork = false;
    HelpMarker("Server: the address to listen on. Empty or 127.0.0.1 accepts connections only from this computer; "
               "0.0.0.0 from anywhere on the network.\nClient: the machine to connect to.");
    // Brings an entry into 1..65535: 0 becomes 1 and 70000 becomes 65535.
    if (ImGui::InputInt("Port##serport", &target.port, 1, 100))
        target.port = PreferencesModel::ClampTcpPort(target.port);
    ImGui::EndDisabled();

    ImGui::BeginDisabled(target.mode != core::SerialPortTarget::Device);
    if (ImGui::BeginCombo("Device##serdev", target.device.empty() ? "(choose a device)" : target.device.c_str())) {
        if (model.serialDevices.empty()) ImGui::TextDisabled("No serial devices found");
        for (const std::string& device : model.serialDevices) {
            if (ImGui::Selectable(device.c_str(), device == target.device)) target.device = device;
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    if (ImGui::Button("Rescan##serscan")) model.serialDevices = core::EnumerateHostSerialDevices();
    ImGui::EndDisabled();

    if (model.heldSerialTarget) {
        ImGui::PushStyleColor(ImGuiCol_Text, kOrange);
        ImGui::TextWrapped("The saved serial port listens on %s, where other machines on the network can reach it; it "
                           "stays closed until you apply it again.",
                           model.heldSerialTarget->ToCoreName().c_str());
        ImGui::PopStyleColor();
    }
    // While the network question is open this button is greyed out, which leaves its two answers,
    // or a change of mode or host, as the ways on.
    ImGui::BeginDisabled(!model.CanApplySerial() || m_askNetwork);
    if (ImGui::Button("Apply Serial Port##serapply")) {
        // Removes the message of an earlier attempt, which would otherwise stand beside the
        // outcome of this one.
        m_serialError.clear();
        // A target that other machines could reach is not opened by this click; it just brings up
        // the question below. Other targets are applied at once with false, and ApplySerial
        // refuses by itself if confirmation should be needed after all.
        if (model.NeedsNetworkConfirmation()) {
            m_askNetwork = true;
        } else {
            model.ApplySerial(false, m_serialError);
        }
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    const core::HostPortsStatus status = model.emulator->GetHostPortsStatus();
    const std::string line = "Status: " + core::DescribeSerialStatus(status);
    ImGui::PushTextWrapPos(0.0f);
    // Depends on the port the machine has open now and not on the mode being edited, so the two
    // can differ until Apply.
    if (status.serialMode == core::SerialPortTarget::Off) {
        ImGui::TextDisabled("%s", line.c_str());
    } else {
        ImGui::TextUnformatted(line.c_str());
    }
    ImGui::PopTextWrapPos();
    if (m_askNetwork) {
        ImGui::PushStyleColor(ImGuiCol_Text, kOrange);
        ImGui::TextWrapped("Listening on %s lets any machine that reaches this computer over the network type into "
                           "the Amiga's serial port and read what it sends.",
                           target.host.c_str());
        ImGui::PopStyleColor();
        if (ImGui::Button("Listen on the network##serconfirm")) {
            // The one place that passes true, reached by pressing the button under the warning.
            // The question closes whether or not the port opened; a failure leaves its reason in
            // m_serialError.
            model.ApplySerial(true, m_serialError);
            m_askNetwork = false;
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel##sercancel")) m_askNetwork = false;
    }
    // The message is a member, so it stays from frame to frame until Apply Serial Port is pressed
    // again.
    if (!m_serialError.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kLightRed);
        ImGui::TextWrapped("%s", m_serialError.c_str());
        ImGui::PopStyleColor();
    }
}

void PreferencesView::DrawMidiSection()
{
    Section("MIDI");
    // Asks the system for its devices the first time the section is drawn. The lists below pass
    // false and use the cached answer; otherwise the system would be queried in each frame in
    // which a list is open.
    if (!m_midiListed) {
        core::EnumerateMidiOutputs(true);
        m_midiListed = true;
    }
    AmigaEmulator& emulator = *model.emulator;
    // The built-in core has no MIDI of its own yet: the choice is kept for a core that has.
    ImGui::BeginDisabled(emulator.IsCoreLoaded() && !emulator.HasCoreExport("vsl_midi_set_devices"));
    // Draws one MIDI list and returns the picked device, or current when nothing was picked.
    // Negative numbers are special and differ by direction: for output -1 is the system mapper and
    // "None" is -2, while for input "None" is -1 and there is no mapper.
    const auto chooser = [](const char* label, bool output, int current) {
        int chosen = current;
        if (ImGui::BeginCombo(label, core::MidiDeviceName(current, output).c_str())) {
            if (ImGui::Selectable("None", output ? current < -1 : current < 0)) chosen = output ? -2 : -1;
            if (output && ImGui::Selectable("System mapper", current == -1)) chosen = -1;
            for (const core::MidiDevice& device :
                 output ? core::EnumerateMidiOutputs(false) : core::EnumerateMidiInputs(false)) {
                // The index after ## is not shown; it keeps two devices of the same name apart as
                // entries.
                const std::string entry = device.name + "##" + std::to_string(device.index);
                if (ImGui::Selectable(entry.c_str(), device.index == current)) chosen = device.index;
            }
            ImGui::EndCombo();
        }
        return chosen;
    };
    const int output = chooser("MIDI Out##midiout", true, emulator.GetMidiOutput());
    HelpMarker("Where MIDI from the Amiga plays. Amiga MIDI interfaces sit on the serial port: while software runs it "
               "at 31250 baud, bytes go here instead of to the serial connection above.");
    const int input = chooser("MIDI In##midiin", false, emulator.GetMidiInput());
    HelpMarker("A host MIDI device (a keyboard, a loopback port) whose messages the Amiga receives on the serial port "
               "at MIDI speed.");
    // The setter takes the pair, so a change to one side sends the other along as it is. Without
    // the comparison the machine and the settings would be written in each frame.
    if (output != emulator.GetMidiOutput() || input != emulator.GetMidiInput()) model.SetMidiDevices(output, input);
    ImGui::TextDisabled("Status: not running");
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Stands outside the disabled block, so the device list can be refreshed even when the loaded
    // core has no MIDI.
    if (ImGui::Button("Rescan##midiscan")) core::EnumerateMidiOutputs(true);
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Ask the system for its MIDI devices again; the lists above are cached from when this tab "
                          "opened.");
    }
}

void PreferencesView::DrawNetworkSection()
{
    Section("Network");
    const auto& declared = model.emulator->GetOptionDeclarations();
    const bool coreLoaded = model.emulator->IsCoreLoaded();
    // With no core loaded nothing is known about its options, so they can all be set in advance.
    // Once one is loaded, an option it does not declare is greyed out; the value in the working
    // copy stays.
    const auto offered = [&](const char* key) { return !coreLoaded || declared.count(key) != 0; };
    ImGui::BeginDisabled(!offered("puae_bsdsocket"));
    Checkbox("bsdsocket.library##bsdsocket", "puae_bsdsocket");
    ImGui::EndDisabled();
    HelpMarker("Amiga programs that open bsdsocket.library - web browsers, FTP and IRC clients, wget - reach the "
               "network through this computer's TCP/IP stack, with no Amiga TCP/IP stack installed. Adds the UAE Boot "
               "ROM.\nTakes effect after Apply and an emulator restart.");
    ResetMarker();
    ImGui::BeginDisabled(!offered("puae_a2065"));
    Combo("A2065 Ethernet##a2065", "puae_a2065");
    ImGui::EndDisabled();
    HelpMarker("A Commodore A2065 Zorro II Ethernet card behind a NAT inside the emulator (SLIRP). The Amiga is "
               "10.0.2.15, the gateway 10.0.2.2 - which is also this computer - and DNS 10.0.2.3; DHCP answers. Needs "
               "a2065.device and a TCP/IP stack on the Amiga. 'NAT, open ports' also forwards this computer's ports "
               "21-23 and 80 to the Amiga, on every network interface - other machines can reach them too.\nWindows "
               "builds only. Takes effect after Apply and an emulator restart.");
    ResetMarker();
    ImGui::BeginDisabled(!offered("puae_sana2"));
    Checkbox("uaenet.device##sana2", "puae_sana2");
    ImGui::EndDisabled();
    HelpMarker("A SANA-II network driver in the UAE Boot ROM, for a TCP/IP stack with no card: unit 0 is the same NAT "
               "as the A2065, unit 1 also has the open ports. Use this or the A2065, not both.\nWindows builds only. "
               "Takes effect after Apply and an emulator restart.");
    ResetMarker();
}

// --- General: Disk Identification --------------------------------------------------------------------------------

void PreferencesView::DrawIdentificationSection()
{
    // Without a place to store its settings the section is left out, heading and all.
    if (!online.preferences) return;
    Section("Disk Identification");
    bool on = online.Online();
    if (ImGui::Checkbox("Identify disks online", &on)) online.SetOnline(on);
    HelpMarker("When enabled, the Disk Identifier's Identify asks the game database (by the image's SHA-1, then by "
               "its file name) and the demoscene database about a disk the cache knows nothing of. When disabled, "
               "only the TOSEC catalogue and answers cached earlier are used, and nothing leaves this computer.");
    const float field = ImGui::GetContentRegionAvail().x * 0.6f;
    // Draws one address field with its error. The typed text lives in online.addresses and is
    // committed when the user leaves the field after an edit, so a half-typed address is not
    // judged.
    const auto address = [&](const char* label, const char* id, OnlineIdentifyPrefs::Address which) {
        ImGui::TextUnformatted(label);
        ImGui::SetNextItemWidth(field);
        TextField(id, online.addresses[which], 512, "https://...");
        // Refers to the last item, so it must directly follow TextField; with another widget
        // between them, leaving the field would not be noticed.
        if (ImGui::IsItemDeactivatedAfterEdit()) online.CommitAddress(which);
        // The model of this section remembers one refused address, so the message appears under
        // the field it belongs to and not under the other two.
        if (online.refused == which) ImGui::TextColored(kLightRed, "%s", online.error.c_str());
    };
    address("Game database address:", "##gamedb_url", OnlineIdentifyPrefs::GameDatabase);
    ImGui::SetNextItemWidth(field * 0.5f);
    TextField("User##gamedb_user", online.user, 128);
    if (ImGui::IsItemDeactivatedAfterEdit()) online.CommitUser();
    // The saved password never comes back into the field: typing replaces it.
    ImGui::SetNextItemWidth(field * 0.5f);
    // Typed characters are masked. An empty field can still mean that a password is saved, so the
    // hint says so.
    TextField("Password##gamedb_password", online.password, 128,
              online.HasPassword() ? "(saved - type to replace)" : "", ImGuiInputTextFlags_Password);
    if (ImGui::IsItemDeactivatedAfterEdit()) online.CommitPassword();
    // Asked again after the commit above, so Forget appears in the same frame in which a password
    // was first saved.
    if (online.HasPassword()) {
        ImGui::SameLine();
        if (ImGui::SmallButton("Forget##gamedb_password")) online.ForgetPassword();
    }
    Footer("The password is kept only in this profile's private settings file and never shown or logged.");
    address("Demoscene database address:", "##demodb_url", OnlineIdentifyPrefs::DemoDatabase);
    address("Demoscene web site address:", "##demosite_url", OnlineIdentifyPrefs::DemoSite);
}

}  // namespace vsl::ui
