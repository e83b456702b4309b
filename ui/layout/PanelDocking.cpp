/*
 * Keeps a flat list of window-to-panel memberships and one selected tab per panel, and carries
 * both through ImGui's settings text. Join, Leave, Select and RemovePanel keep the two lists in
 * step, so a selection names a current member of its panel or is empty. InstallIniHandler
 * registers callbacks that reach this object through UserData: opening the Panels section clears
 * the lists, each line goes through ParseEntry to Join or Select, and writing puts out the main
 * area and then SerializeMembers. The order of the member list is both the tab order and the saved
 * order.
 */
#include "ui/layout/PanelDocking.h"

#include "core/settings/LayoutScaling.h"

#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vsl::ui {

namespace {

constexpr const char* kHandlerName = "Vislanto";
constexpr size_t kMaxIdentityBytes = 512;

bool ParseHex32(std::string_view text, uint32_t& value)
{
    // from_chars takes no 0x prefix in base 16, so the prefix is checked here and stepped over.
    // The shortest accepted form has three characters, as in 0x1.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return false;
    }
    const char* begin = text.data() + 2;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, value, 16);
    // Trailing characters fail, as in 0x12G, and so does a number too large for 32 bits.
    return ec == std::errc() && ptr == end;
}

// "Key=0xPANEL,identity" -> panel and identity.
bool ParseEntry(std::string_view line, std::string_view key, uint32_t& panelId, std::string& identity)
{
    if (line.substr(0, key.size()) != key) {
        return false;
    }
    line.remove_prefix(key.size());
    // The split is at the first comma, so an identity may hold commas itself. Panel 0 is refused
    // because it stands for floating. Member=0xAD001234,FileListView_1 gives panel 0xAD001234 and
    // identity FileListView_1.
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos || !ParseHex32(line.substr(0, comma), panelId) || panelId == 0) {
        return false;
    }
    std::string_view name = line.substr(comma + 1);
    while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) {
        name.remove_suffix(1);
    }
    if (name.empty() || name.size() > kMaxIdentityBytes) {
        return false;
    }
    identity.assign(name);
    return true;
}

void* HandlerReadOpen(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name)
{
    // A null entry makes ImGui skip the section's lines, so the MainArea section is written but
    // not read back here. Clearing on open makes a loaded layout replace the memberships instead
    // of adding to them.
    if (std::strcmp(name, "Panels") != 0) {
        return nullptr;
    }
    auto* docking = static_cast<PanelDocking*>(handler->UserData);
    docking->Clear();
    return docking;
}

void HandlerReadLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line)
{
    static_cast<PanelDocking*>(entry)->ReadMemberLine(line);
}

void HandlerWriteAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out)
{
    const ImVec4 area = PanelDocking::MainArea();
    const std::string mainLine =
        core::MainAreaIniLine(static_cast<int>(std::lround(area.x)), static_cast<int>(std::lround(area.y)),
                              static_cast<int>(std::lround(area.z)), static_cast<int>(std::lround(area.w)));
    out->appendf("[%s][MainArea]\n%s\n\n", kHandlerName, mainLine.c_str());
    const std::string members = static_cast<PanelDocking*>(handler->UserData)->SerializeMembers();
    out->appendf("[%s][Panels]\n", kHandlerName);
    // Appended as a plain range, so a percent sign in an identity is not taken as a format.
    out->append(members.c_str(), members.c_str() + members.size());
    out->append("\n");
}

}  // namespace

PanelDocking::~PanelDocking()
{
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    // The stored context is only compared, not read, since it may have been destroyed before this
    // object. The handler holds this object's address, so it has to leave a context that lives on.
    if (m_handlerContext == nullptr || ctx != m_handlerContext) {
        return;
    }
    auto& handlers = ctx->SettingsHandlers;
    for (int i = 0; i < handlers.Size; ++i) {
        if (handlers[i].UserData == this) {
            handlers.erase(handlers.Data + i);
            break;
        }
    }
}

void PanelDocking::Join(const std::string& identity, uint32_t panelId)
{
    if (identity.empty() || panelId == 0) {
        return;
    }
    // Leaving first keeps a window in at most one panel; joining the same panel again moves its
    // tab to the end. Select comes last because it refuses a window that is not yet a member.
    Leave(identity);
    m_members.push_back({identity, panelId});
    Select(panelId, identity);
}

void PanelDocking::Leave(const std::string& identity)
{
    const auto it =
        std::find_if(m_members.begin(), m_members.end(), [&](const Member& m) { return m.identity == identity; });
    if (it == m_members.end()) {
        return;
    }
    // Copied out because the erase below makes the iterator invalid.
    const uint32_t panelId = it->panelId;
    m_members.erase(it);
    Selection* selection = FindSelection(panelId);
    if (selection != nullptr && selection->identity == identity) {
        // With tabs A, B, C and B selected, removing B selects A, not C. When the last member
        // goes, the selection entry stays with an empty identity.
        const std::vector<std::string> rest = Members(panelId);
        selection->identity = rest.empty() ? std::string() : rest.front();
    }
}

uint32_t PanelDocking::PanelOf(const std::string& identity) const
{
    for (const Member& m : m_members) {
        if (m.identity == identity) {
            return m.panelId;
        }
    }
    return 0;
}

std::vector<std::pair<std::string, uint32_t>> PanelDocking::Memberships() const
{
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const Member& m : m_members) {
        out.emplace_back(m.identity, m.panelId);
    }
    return out;
}

std::vector<std::string> PanelDocking::Members(uint32_t panelId) const
{
    std::vector<std::string> out;
    for (const Member& m : m_members) {
        if (m.panelId == panelId) {
            out.push_back(m.identity);
        }
    }
    return out;
}

std::string PanelDocking::Selected(uint32_t panelId) const
{
    const Selection* selection = FindSelection(panelId);
    return selection != nullptr ? selection->identity : std::string();
}

void PanelDocking::Select(uint32_t panelId, const std::string& identity)
{
    // PanelOf gives 0 for a floating window, so panel 0 would pass the first test and needs its
    // own.
    if (PanelOf(identity) != panelId || panelId == 0) {
        return;
    }
    if (Selection* selection = FindSelection(panelId)) {
        selection->identity = identity;
    } else {
        m_selected.push_back({panelId, identity});
    }
}

void PanelDocking::RemovePanel(uint32_t panelId)
{
    std::erase_if(m_members, [&](const Member& m) { return m.panelId == panelId; });
    std::erase_if(m_selected, [&](const Selection& s) { return s.panelId == panelId; });
}

void PanelDocking::Clear()
{
    m_members.clear();
    m_selected.clear();
}

std::string PanelDocking::SerializeMembers() const
{
    std::string out;
    auto line = [&out](const char* key, uint32_t panelId, const std::string& identity) {
        char id[16];
        std::snprintf(id, sizeof id, "0x%08X", panelId);
        out.append(key).append(id).append(",").append(identity).append("\n");
    };
    // Members must come before selections. Reading A and B back through Join leaves B selected,
    // and only then can a Selected line for A restore the real choice.
    for (const Member& m : m_members) {
        line("Member=", m.panelId, m.identity);
    }
    for (const Selection& s : m_selected) {
        if (!s.identity.empty()) {
            line("Selected=", s.panelId, s.identity);
        }
    }
    return out;
}

void PanelDocking::ReadMemberLine(std::string_view line)
{
    uint32_t panelId = 0;
    std::string identity;
    if (ParseEntry(line, "Member=", panelId, identity)) {
        Join(identity, panelId);
    } else if (ParseEntry(line, "Selected=", panelId, identity)) {
        Select(panelId, identity);
    }
}

void PanelDocking::InstallIniHandler()
{
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (ctx == nullptr || m_handlerContext == ctx) {
        return;
    }
    ImGuiSettingsHandler handler;
    handler.TypeName = kHandlerName;
    // ImGui finds the handler for a section by this hash of the type name, so both must come from
    // the same string that HandlerWriteAll puts in the headers.
    handler.TypeHash = ImHashStr(kHandlerName);
    handler.ReadOpenFn = HandlerReadOpen;
    handler.ReadLineFn = HandlerReadLine;
    handler.WriteAllFn = HandlerWriteAll;
    handler.UserData = this;
    ctx->SettingsHandlers.push_back(handler);
    m_handlerContext = ctx;
}

ImVec4 PanelDocking::MainArea()
{
    // ImGui has no viewport to ask without a context, so the area is all zeros then.
    if (ImGui::GetCurrentContext() == nullptr) {
        return ImVec4(0, 0, 0, 0);
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    return ImVec4(viewport->WorkPos.x, viewport->WorkPos.y, viewport->WorkSize.x, viewport->WorkSize.y);
}

PanelDocking::Selection* PanelDocking::FindSelection(uint32_t panelId)
{
    // The returned pointer goes into m_selected and holds only until an entry is added or removed.
    for (Selection& s : m_selected) {
        if (s.panelId == panelId) {
            return &s;
        }
    }
    return nullptr;
}

const PanelDocking::Selection* PanelDocking::FindSelection(uint32_t panelId) const
{
    return const_cast<PanelDocking*>(this)->FindSelection(panelId);
}

}  // namespace vsl::ui
