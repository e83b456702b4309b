#include "zevrok/views/ZevrokControlView.h"

#include "app/services/Logger.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/layout/UiInputInjector.h"
#include "zevrok/views/ZevrokDrawing.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace vsl::ui {

namespace {

using KitState = core::ZevrokSession::KitState;

const ImVec4 kBlockColour(1.0f, 0.4f, 0.35f, 1.0f);
const ImVec4 kWarnColour(1.0f, 0.78f, 0.3f, 1.0f);

#define ZEV_ICON_SAVE "\xef\x83\x87"    // U+F0C7
#define ZEV_ICON_PUSH "\xef\x82\x93"    // U+F093
#define ZEV_ICON_INJECT "\xef\x80\xa8"  // U+F028
#define ZEV_ICON_PLAY "\xef\x81\x8b"    // U+F04B
#define ZEV_ICON_CHECK "\xef\x8d\xa3"   // U+F363
#define ZEV_ICON_MUSIC "\xef\x87\x9e"   // U+F1DE
#define ZEV_ICON_MEMORY "\xef\x94\xb8"  // U+F538
#define ZEV_ICON_LOCK "\xef\x80\xa3"    // U+F023
#define ZEV_ICON_TITLE "\xef\x9f\x99"   // U+F7D9

const char* KitStateName(KitState state)
{
    switch (state) {
    case KitState::None: return "none";
    case KitState::Error: return "missing";
    case KitState::Untrusted: return "untrusted";
    case KitState::Ready: return "trusted";
    }
    return "";
}

// The first issue of the list that blocks, or null.
const core::ZevrokIssue* FirstBlocking(const std::vector<core::ZevrokIssue>& issues)
{
    for (const core::ZevrokIssue& issue : issues)
        if (issue.level == "block") return &issue;
    return nullptr;
}

void CopyCut(char (&to)[512], const std::string& from)
{
    const size_t n = std::min(from.size(), sizeof(to) - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

ZevrokControlView::ZevrokControlView(core::ZevrokSession* session, TextureManager* textures)
    : View({kName, kIdentity, ZEV_ICON_TITLE " Zevrok Control", "Zevrok", ZEV_ICON_TITLE, ImVec2(760, 460)}),
      m_session(session), m_preview(textures)
{}

void ZevrokControlView::Note(const char* name)
{
    const auto c = ItemCentre();
    m_drawn += fmt::format("control\t{}\t{}\t{}\n", name, int(c[0]), int(c[1]));
}

bool ZevrokControlView::PressedByUser(bool pressed, const char* what)
{
    if (!pressed) return false;
    if (!UiInputInjector::InjectedThisFrame()) {
        m_refusedPress.clear();
        return true;
    }
    m_refusedPress =
        fmt::format("\"{}\" takes only your own click: input sent by a tool or a script is refused.", what);
    core::Logger::Log(core::LogLevel::Warning, "Zevrok: refused an injected press on \"{}\"", what);
    UiInputInjector::NoteRefusedPress(m_refusedPress);
    return false;
}

void ZevrokControlView::Tip(const std::string& text)
{
    if (text.empty() || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    ImGui::SetTooltip("%s", text.c_str());
    m_drawn += fmt::format("tooltip\t{}\n", text);
}

void ZevrokControlView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    m_drawn = fmt::format("window\t{}\t{}\t{}\t{}\n", int(at.x), int(at.y), int(size.x), int(size.y));
    m_drawn += fmt::format("kit\t{}\n", KitStateName(m_session->GetKitState()));
    m_drawn += fmt::format("tools\t{}\n", m_session->ToolsProbed() ? "probed" : "probing");
    DrawToolbar();
    DrawTrustBanner();
    DrawMessages();
    ImGui::Separator();
    // The toolbar, banner and messages stay in place while the lower part scrolls.
    if (ImGui::BeginChild("##info", ImVec2(0, 0), false)) DrawInfo();
    ImGui::EndChild();
    m_lastDrawn = m_drawn;
}

void ZevrokControlView::NextGroup(const char* id)
{
    ImGui::SameLine();
    const float width = ImGui::GetStateStorage()->GetFloat(ImGui::GetID(id), 0.0f);
    if (ImGui::GetContentRegionAvail().x < ImGui::GetStyle().ItemSpacing.x + 1 + width)
        ImGui::NewLine();
    else
        zev::RuleDivider(ImGui::GetFrameHeight());
    ImGui::BeginGroup();
}

void ZevrokControlView::EndGroup(const char* id)
{
    ImGui::EndGroup();
    ImGui::GetStateStorage()->SetFloat(ImGui::GetID(id), ImGui::GetItemRectSize().x);
}

void ZevrokControlView::DrawToolbar()
{
    core::ZevrokSession& session = *m_session;
    const std::shared_ptr<core::ZevrokPack>& pack = session.Pack();

    ImGui::BeginGroup();
    ImGui::AlignTextToFramePadding();
    if (!pack) {
        ImGui::TextDisabled("%s",
                            session.PackError().empty() ? "No .zevrok beside the disk" : session.PackError().c_str());
        ImGui::SameLine();
        ImGui::BeginDisabled();
        ImGui::Button(ZEV_ICON_SAVE " Save");
        ImGui::EndDisabled();
        Tip("No .zevrok to save");
    } else {
        const std::string name = std::filesystem::path(pack->path).filename().string();
        ImGui::TextUnformatted((name + (pack->dirty ? " *" : "")).c_str());
        Tip(pack->path);
        ImGui::SameLine();
        ImGui::BeginDisabled(!pack->dirty);
        if (ImGui::Button(ZEV_ICON_SAVE " Save")) session.Save(nullptr);
        ImGui::EndDisabled();
        Note("save");
        if (!pack->dirty) Tip("No changes (Ctrl+S in the grid)");
    }
    EndGroup("##tb_pack");

    NextGroup("##tb_kit");
    struct JobButton {
        const char* label;
        const char* control;
        std::string reason;
        const char* description;
        std::function<void()> press;
    };
    const JobButton jobs[] = {
        {ZEV_ICON_PUSH " Push", "push", session.PushBlockedReason(),
         "Pack the keys with the kit and write them into the running demo; clears the frame history",
         [&session] { session.Push(); }},
        {ZEV_ICON_INJECT " Inject", "inject", session.InjectBlockedReason(),
         "Put the module as saved into the running demo at the row it is on, with the keys re-fitted to it; "
         "clears the frame history",
         [&session] { session.Inject(std::string()); }},
        {ZEV_ICON_SAVE " Write ADF", "write", session.WriteBlockedReason(),
         "A new disk from this one with the keys and the module as they are, by the kit - over the pack's disk, "
         "the old one kept as .bak; the .zevrok is saved with it",
         [&session] { session.WriteAdf(std::string()); }},
    };
    for (size_t i = 0; i < std::size(jobs); ++i) {
        const JobButton& job = jobs[i];
        if (i > 0) ImGui::SameLine();
        ImGui::BeginDisabled(!job.reason.empty());
        const bool pressed = ImGui::Button(job.label);
        ImGui::EndDisabled();
        Note(job.control);
        Tip(job.reason.empty() ? std::string(job.description) : job.reason);
        if (pressed) job.press();
    }
    EndGroup("##tb_kit");

    NextGroup("##tb_check");
    ImGui::BeginDisabled(session.GetKitState() != KitState::Ready || session.Busy());
    if (ImGui::Button(ZEV_ICON_CHECK " Check")) session.RequestCheck();
    ImGui::EndDisabled();
    Note("check");
    ImGui::SameLine();
    if (session.Busy()) {
        // A job may wait on the kit for its whole time limit: say how long, and let the user end it.
        ImGui::TextColored(kWarnColour, "%s... %d s", session.BusyWhat().c_str(), int(session.BusySeconds()));
        m_drawn += fmt::format("busy\t{}\t{}\n", session.BusyWhat(), int(session.BusySeconds()));
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) session.CancelJob();
        Note("cancel");
        Tip("End the kit's " + session.BusyWhat() + " and everything it started");
    } else if (session.CheckCancelled()) {
        ImGui::TextDisabled("cancelled");
        m_drawn += "checkstate\tcancelled\n";
    } else if (!session.CheckFailedAt().empty()) {
        // Its reason is drawn under the toolbar, with the other outcomes.
        ImGui::TextColored(kBlockColour, "check failed");
    } else if (session.Check().ok) {
        ImGui::TextDisabled("checked in %.1f s", session.CheckSeconds());
    } else {
        ImGui::TextDisabled("not checked");
    }
    EndGroup("##tb_check");

    NextGroup("##tb_more");
    if (ImGui::Button(ZEV_ICON_MUSIC " Music") && openMusic) openMusic();
    Note("music");
    Tip("The samples: which go onto the disk 8-bit and which 4-bit, at half the size - and listening to them "
        "both ways");
    ImGui::SameLine();
    if (ImGui::Button(ZEV_ICON_MEMORY " Memory") && openMemory) openMemory();
    Note("memory");
    Tip("Zevrok Memory: every allocation the disk's programs made, over exec's free memory");
    ImGui::SameLine();
    if (ImGui::Button(ZEV_ICON_MUSIC " Tools")) {
        if (currentTools) {
            const std::pair<std::string, std::string> tools = currentTools();
            CopyCut(m_pythonText, tools.first);
            CopyCut(m_toolsText, tools.second);
        }
        ImGui::OpenPopup("##tools");
    }
    Note("tools");
    if (ImGui::BeginPopup("##tools")) {
        ImGui::TextUnformatted("The Python and the build tools the kit runs with.");
        ImGui::SetNextItemWidth(420);
        ImGui::InputTextWithHint("Python", "python (on PATH)", m_pythonText, sizeof(m_pythonText));
        ImGui::SetNextItemWidth(420);
        ImGui::InputTextWithHint("Tools", "ZEVROK_TOOLS: the folder with salvador", m_toolsText, sizeof(m_toolsText));
        const core::ZevrokToolVersions& found = session.ToolVersions();
        auto shown = [](const std::string& version) { return version.empty() ? "-" : version.c_str(); };
        ImGui::TextDisabled("Found: Python %s, lz4 %s, salvador %s", shown(found.python), shown(found.lz4),
                            shown(found.salvador));
        if (PressedByUser(ImGui::Button("Apply"), "Apply (the Python and tools the kit runs with)") && applyTools) {
            applyTools(m_pythonText, m_toolsText);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    EndGroup("##tb_more");

    // The new disk's button comes last, so that no other button moves from under the pointer while
    // it shows.
    if (session.WrittenIsActive()) {
        NextGroup("##tb_boot");
        if (ImGui::Button(ZEV_ICON_PLAY " Boot the new disk")) session.BootWrittenDisk();
        Note("boot");
        EndGroup("##tb_boot");
    }
}

void ZevrokControlView::DrawTrustBanner()
{
    const core::ZevrokSession& session = *m_session;
    if (session.GetKitState() == KitState::Error) {
        // Wrapped: the reason names the kit's path, often wider than the window.
        ImGui::PushStyleColor(ImGuiCol_Text, kWarnColour);
        ImGui::TextWrapped("The kit is missing: %s", session.KitError().c_str());
        ImGui::PopStyleColor();
        return;
    }
    if (session.GetKitState() != KitState::Untrusted) return;
    const std::string text = TrustBannerText(session.Kit().production, session.Kit().dir, session.KitHash());
    // The region is as tall as its wrapped text and the button (a child cannot fit itself to its content here).
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::GetContentRegionAvail().x;
    const float textHeight = ImGui::CalcTextSize(text.c_str(), nullptr, false, width - 2 * style.WindowPadding.x).y;
    const float height = textHeight + style.ItemSpacing.y + ImGui::GetFrameHeight() + 2 * style.WindowPadding.y;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.35f, 0.25f, 0.05f, 0.45f));
    if (ImGui::BeginChild("##trust", ImVec2(width, height), true, ImGuiWindowFlags_NoScrollbar)) {
        ImGui::TextWrapped("%s", text.c_str());
        // The one road by which a kit becomes trusted: the user's own click here.
        if (PressedByUser(ImGui::Button(ZEV_ICON_LOCK " Trust this kit and run it"), "Trust this kit and run it"))
            m_session->TrustKit();
        Note("trust");
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

std::string ZevrokControlView::TrustBannerText(const std::string& production, const std::string& folder,
                                               const std::string& hash)
{
    return fmt::format("This pack's kit is code, and it has not run on this machine: production \"{}\" in folder {} "
                       "(hash {}). The rows, a push and a new disk all come from it.",
                       production, folder, hash);
}

void ZevrokControlView::DrawMessages()
{
    const core::ZevrokSession& session = *m_session;
    bool first = true;
    for (const std::string* text : {&session.PushStatus(), &session.InjectStatus(), &session.WriteStatus()}) {
        if (text->empty()) continue;
        if (!first) {
            ImGui::SameLine();
            if (ImGui::GetContentRegionAvail().x <
                ImGui::GetStyle().ItemSpacing.x + 1 + ImGui::CalcTextSize(text->c_str()).x)
                ImGui::NewLine();
            else
                zev::RuleDivider(ImGui::GetTextLineHeight());
        }
        first = false;
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextDisabled("%s", text->c_str());
        ImGui::PopTextWrapPos();
        m_drawn += fmt::format("message\t{}\n", *text);
    }
    // A check that did not come back says why here, not only in the log (the rows shown, if any, are
    // the check's before it).
    if (!session.CheckFailedAt().empty() && !session.Busy()) {
        const core::ZevrokIssue* failed = FirstBlocking(session.CheckIssues());
        const std::string title = failed != nullptr ? failed->title : "The check failed";
        const std::string text = failed != nullptr ? failed->text : "";
        ImGui::PushStyleColor(ImGuiCol_Text, kBlockColour);
        ImGui::TextWrapped("Check failed at %s: %s. %s", session.CheckFailedAt().c_str(), title.c_str(), text.c_str());
        ImGui::PopStyleColor();
        m_drawn += fmt::format("check\tfailed\t{}\t{}\n", title, text);
    }
    if (!m_refusedPress.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kBlockColour);
        ImGui::TextWrapped("%s", m_refusedPress.c_str());
        ImGui::PopStyleColor();
        m_drawn += fmt::format("refused\t{}\n", m_refusedPress);
    }
    if (!session.SaveError().empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kBlockColour);
        ImGui::TextWrapped("Save failed: %s", session.SaveError().c_str());
        ImGui::PopStyleColor();
    }
}

}  // namespace vsl::ui
