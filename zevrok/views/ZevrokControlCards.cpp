// The Control window's scrolling lower part: the File, Song, Keys, Kit and Live cards, the song's
// timeline strip with a thumbnail of the recorded frame under the mouse, and the groups table.

#include "core/launch/PathText.h"
#include "zevrok/ZevrokSongFacts.h"
#include "zevrok/ZevrokViewFigures.h"
#include "zevrok/views/ZevrokControlView.h"
#include "zevrok/views/ZevrokDrawing.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>

namespace vsl::ui {

namespace {

using CardKitState = core::ZevrokSession::KitState;

const ImVec4 kCardOkColour(0.45f, 0.85f, 0.45f, 1.0f);
const ImVec4 kCardBlockColour(1.0f, 0.4f, 0.35f, 1.0f);
const ImVec4 kCardWarnColour(1.0f, 0.78f, 0.3f, 1.0f);

// The last component of a path as UTF-8; "-" for an empty path.
std::string CardFileName(const std::string& path)
{
    if (path.empty()) return "-";
    return core::pathtext::Utf8(std::filesystem::path(path).filename());
}

std::string Plural(int count, const char* one, const char* many)
{
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

// A card: a separator with its title, then a two-column table named like it.
bool BeginCard(const char* title)
{
    ImGui::PushID(title);
    ImGui::TextDisabled("%s", title);
    ImGui::Separator();
    if (ImGui::BeginTable(title, 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        return true;
    }
    ImGui::PopID();
    return false;
}

void EndCard()
{
    ImGui::EndTable();
    ImGui::PopID();
}

}  // namespace

std::string ZevrokControlView::Time(uint32_t frames) const
{
    return core::ZevrokSongTime(frames, m_session->Fps());
}

void ZevrokControlView::CardRow(const char* card, const char* label, const std::string& value, const ImVec4* colour,
                                const std::string& tip)
{
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextDisabled("%s", label);
    ImGui::TableNextColumn();
    if (colour != nullptr)
        ImGui::TextColored(*colour, "%s", value.c_str());
    else
        ImGui::TextUnformatted(value.c_str());
    Tip(tip);
    m_drawn += fmt::format("card\t{}\t{}\t{}\n", card, label, value);
}

void ZevrokControlView::DrawInfo()
{
    core::ZevrokSession& session = *m_session;
    m_counts.Recount(session.Pack().get(), session.CheckGeneration(), session.Check().ok ? &session.Check() : nullptr);
    const bool none = !session.Pack();
    ImGui::BeginDisabled(none);

    const int columns = std::clamp(int(ImGui::GetContentRegionAvail().x / (19 * ImGui::GetFontSize())), 1, 3);
    if (ImGui::BeginTable("##cards", columns, ImGuiTableFlags_SizingStretchSame)) {
        for (void (ZevrokControlView::*card)() :
             {&ZevrokControlView::DrawFileCard, &ZevrokControlView::DrawSongCard, &ZevrokControlView::DrawKeysCard,
              &ZevrokControlView::DrawKitCard, &ZevrokControlView::DrawLiveCard}) {
            ImGui::TableNextColumn();
            (this->*card)();
        }
        ImGui::EndTable();
    }

    ImGui::TextDisabled("Timeline");
    ImGui::Separator();
    uint64_t first = 0, last = 0;
    if (historyRange && historyRange(first, last)) m_preview.SetRange(first, last);
    const float previewWidth = 10 * ImGui::GetFontSize();
    zev::DrawTimeline(
        session, session.Block(), false, showRow, historyRange, seekFrame,
        [this, previewWidth](uint64_t frame) {
            return frameThumbnail && m_preview.Draw(frame, frameThumbnail, previewWidth);
        },
        &m_timeline);
    m_drawn += m_timeline.text;
    DrawGroups();
    ImGui::EndDisabled();
}

void ZevrokControlView::DrawFileCard()
{
    if (!BeginCard("File")) return;
    const core::ZevrokSession& session = *m_session;
    const core::ZevrokPack* pack = session.Pack().get();
    CardRow("File", "File", pack ? CardFileName(pack->path) : "-", nullptr, pack ? pack->path : "");
    const std::string production = pack ? pack->Production() : "";
    CardRow("File", "Production", production.empty() ? "-" : production);
    CardRow("File", "State",
            !pack         ? "-"
            : pack->dirty ? "unsaved changes"
                          : "saved",
            pack && pack->dirty ? &kCardWarnColour : nullptr);
    CardRow("File", "Undo", pack ? Plural(int(pack->undo.size()), "step", "steps") : "-");
    int block = 0, warn = 0, info = 0;
    for (const core::ZevrokIssue& issue : session.Issues())
        ++(issue.level == "block" ? block : issue.level == "warn" ? warn : info);
    const size_t stale = session.StaleIssues().size();
    CardRow("File", "Issues",
            pack ? fmt::format("{} block, {} warn, {} info", block, warn, info) +
                       (stale != 0 ? fmt::format(", {} stale", stale) : std::string())
                 : "-",
            block != 0 ? &kCardBlockColour : nullptr, pack || block != 0 ? "Listed in the Zevrok Grid" : "");
    EndCard();
}

void ZevrokControlView::DrawSongCard()
{
    if (!BeginCard("Song")) return;
    for (const zev::SongFact& fact : zev::SongFacts(*m_session)) {
        const ImVec4 colour =
            fact.colour ? ImVec4((*fact.colour)[0], (*fact.colour)[1], (*fact.colour)[2], (*fact.colour)[3]) : ImVec4();
        CardRow("Song", fact.label.c_str(), fact.value, fact.colour ? &colour : nullptr, fact.tip);
    }
    EndCard();
}

void ZevrokControlView::DrawKeysCard()
{
    if (!BeginCard("Keys")) return;
    const bool pack = m_session->Pack() != nullptr;
    const core::ZevrokKeyCounts& c = m_counts;
    CardRow("Keys", "Keys", pack ? std::to_string(c.keyCount) : "-");
    CardRow("Keys", "Tracks", pack ? fmt::format("{} keyed of {}", c.keyedTracks, c.trackCount) : "-");
    std::string types;
    for (const auto& [name, count] : c.typeCounts)
        types += fmt::format("{}{} {}", types.empty() ? "" : ", ", count, name);
    CardRow("Keys", "Types", types.empty() ? "-" : types);
    CardRow("Keys", "Curves",
            pack ? fmt::format("{} step, {} linear, {} smooth, {} ramp", c.interpCounts[0], c.interpCounts[1],
                               c.interpCounts[2], c.interpCounts[3])
                 : "-");
    CardRow("Keys", "Span",
            c.firstKeyFrame < 0 ? "-" : Time(uint32_t(c.firstKeyFrame)) + " to " + Time(uint32_t(c.lastKeyFrame)),
            nullptr, "From the first key to the last, where the song plays them");
    if (c.offSong != 0)
        CardRow("Keys", "Off the song", Plural(c.offSong, "key", "keys"), &kCardWarnColour,
                "On a place the song does not play: the kit leaves them out");
    if (!c.orphans.empty()) {
        std::string names;
        for (const std::string& name : c.orphans) names += (names.empty() ? "" : "\n") + name;
        CardRow("Keys", "Orphaned", Plural(int(c.orphans.size()), "track", "tracks"), &kCardWarnColour,
                "Keyed, but the manifest no longer has them:\n" + names);
    }
    EndCard();
}

void ZevrokControlView::DrawKitCard()
{
    if (!BeginCard("Kit")) return;
    const core::ZevrokSession& session = *m_session;
    const CardKitState state = session.GetKitState();
    const bool named = state == CardKitState::Untrusted || state == CardKitState::Ready;
    switch (state) {
    case CardKitState::Ready: CardRow("Kit", "State", "trusted", &kCardOkColour); break;
    case CardKitState::Untrusted:
        CardRow("Kit", "State", "not trusted", &kCardWarnColour, "Trust it above to run it");
        break;
    case CardKitState::Error: CardRow("Kit", "State", "missing", &kCardBlockColour, session.KitError()); break;
    case CardKitState::None: CardRow("Kit", "State", session.Pack() ? "none named" : "-"); break;
    }
    CardRow("Kit", "Folder", named ? CardFileName(session.Kit().dir) : "-", nullptr, named ? session.Kit().dir : "");
    const std::string& hash = session.KitHash();
    CardRow("Kit", "Hash", named && !hash.empty() ? hash.substr(0, 12) : "-", nullptr, named ? hash : "");
    const core::ZevrokToolVersions& tools = session.ToolVersions();
    const auto shown = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
    CardRow("Kit", "Python", shown(tools.python));
    CardRow("Kit", "lz4, salvador", shown(tools.lz4) + ", " + shown(tools.salvador));
    const core::ZevrokIssue* failed = nullptr;
    for (const core::ZevrokIssue& issue : session.CheckIssues())
        if (failed == nullptr && issue.level == "block") failed = &issue;
    if (!session.CheckFailedAt().empty())
        CardRow("Kit", "Last check", "failed at " + session.CheckFailedAt(), &kCardBlockColour,
                failed != nullptr ? failed->title + ": " + failed->text : std::string());
    else if (session.Check().ok)
        CardRow("Kit", "Last check", fmt::format("{:.1f} s", session.CheckSeconds()));
    else
        CardRow("Kit", "Last check", "-");
    EndCard();
}

void ZevrokControlView::DrawLiveCard()
{
    if (!BeginCard("Live")) return;
    const core::ZevrokSession& session = *m_session;
    const core::ZevrokBlockState& block = session.Block();
    if (!block.found)
        CardRow("Live", "Block", "none", nullptr, "No Zevrok block in the running machine: the live parts are idle");
    else if (session.ManifestMatches())
        CardRow("Live", "Block", "this build", &kCardOkColour);
    else
        CardRow("Live", "Block", fmt::format("manifest 0x{:08X}", block.manifest), &kCardBlockColour,
                "The running demo was built from another manifest than the .zevrok's");
    CardRow("Live", "Playhead", block.found ? fmt::format("row {}, {}", block.row, Time(block.frame)) : "-");
    CardRow("Live", "Clock",
            !block.found       ? "-"
            : block.clock != 0 ? "frame (fallback)"
                               : "music",
            nullptr, block.found && block.clock != 0 ? "The music is off, or it is another song" : "");
    CardRow("Live", "Generation", block.found ? fmt::format("{} loaded of {}", block.seen, block.generation) : "-",
            nullptr, "Bumped by every push; the demo loads it on its next field");
    const core::ZevrokActivity& activity = session.Activity();
    CardRow("Live", "Seen", activity.rows != 0 ? fmt::format("{} of {} rows", activity.seenCount, activity.rows) : "-",
            nullptr, "The rows the demo has been seen playing, which the groups' activity is from");
    EndCard();
}

void ZevrokControlView::DrawGroups()
{
    ImGui::TextDisabled("Groups");
    ImGui::Separator();
    const core::ZevrokSession& session = *m_session;
    const std::vector<core::ZevrokGroupInfo> groups =
        session.Pack() ? session.Pack()->groups : std::vector<core::ZevrokGroupInfo>();
    const bool wide = ImGui::GetContentRegionAvail().x > 40 * ImGui::GetFontSize();
    if (!ImGui::BeginTable("##groups", wide ? 6 : 5,
                           ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_RowBg))
        return;
    for (const char* name : {"Group", "Tracks", "Keyed", "Keys", "Active", "Description"}) {
        if (!wide && std::string(name) == "Description") break;
        const bool lastColumn = std::string(name) == (wide ? "Description" : "Active");
        ImGui::TableSetupColumn(name, lastColumn ? ImGuiTableColumnFlags_WidthStretch : ImGuiTableColumnFlags_None);
    }
    ImGui::TableHeadersRow();
    const core::ZevrokActivity& activity = session.Activity();
    for (size_t i = 0; i < groups.size(); ++i) {
        const core::ZevrokGroupInfo& group = groups[i];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        const float line = ImGui::GetTextLineHeight();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + line, at.y + line), zev::GroupColour(int(i)),
                                                  0.2f * line);
        ImGui::Dummy(ImVec2(line, line));
        ImGui::SameLine();
        ImGui::TextUnformatted(group.name.c_str());
        if (!wide && !group.text.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", group.text.c_str());
        const core::ZevrokKeyCounts::Group counts =
            i < m_counts.groupCounts.size() ? m_counts.groupCounts[i] : core::ZevrokKeyCounts::Group();
        for (int value : {counts.tracks, counts.keyed, counts.keys}) {
            ImGui::TableNextColumn();
            ImGui::Text("%d", value);
        }
        ImGui::TableNextColumn();
        std::string active;
        if (activity.seenCount == 0) {
            active = "not seen";
            ImGui::TextDisabled("not seen");
        } else if (const int rows = activity.ActiveRows(group.name); rows != 0) {
            active = fmt::format("{} rows", rows);
            ImGui::TextUnformatted(active.c_str());
        } else {
            active = "never";
            ImGui::TextDisabled("never");
        }
        if (wide) {
            ImGui::TableNextColumn();
            ImGui::TextDisabled("%s", group.text.c_str());
        }
        m_drawn +=
            fmt::format("group\t{}\t{}\t{}\t{}\t{}\n", group.name, counts.tracks, counts.keyed, counts.keys, active);
    }
    if (groups.empty()) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextDisabled("-");
    }
    ImGui::EndTable();
}

}  // namespace vsl::ui
