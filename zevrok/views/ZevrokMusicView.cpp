/*
 * Lays out a window from scratch every frame: a header of controls, the facts and order list of
 * the song, then a table of samples. Values are read from the session and a change goes straight
 * back to it, so a widget edits a local copy and the next frame shows what the session then holds.
 * Header parts are measured as they are drawn, and the width steers the line breaks of the
 * following frame. Alongside the drawing, each section adds tab-separated lines to m_drawn, which
 * becomes the readable description once the frame is complete.
 */
#include "zevrok/views/ZevrokMusicView.h"

#include "core/launch/PathText.h"
#include "ui/debugger/ItemCentre.h"
#include "zevrok/ZevrokSongFacts.h"
#include "zevrok/ZevrokViewFigures.h"
#include "zevrok/views/ZevrokDrawing.h"
#include "zevrok/views/ZevrokOrderList.h"

#include <fmt/format.h>
#include <imgui.h>

#include <filesystem>

namespace vsl::ui {

namespace {

// The two arrays run in parallel: the combo shows a label and the same index picks the word handed
// to the session. Their order must also agree with ZevrokSettingIndex, and the combo's count of 3
// with their length.
const char* const kSettingLabels[] = {"Auto", "8-bit", "4-bit"};
const char* const kSettings[] = {"auto", "8bit", "4bit"};
const ImVec4 kMusicGoodColour(0.55f, 0.85f, 0.55f, 1.0f);
const ImVec4 kMusicWarnColour(1.0f, 0.78f, 0.3f, 1.0f);
const ImVec4 kMusicLowColour(1.0f, 0.4f, 0.35f, 1.0f);

// These are macros because the button labels join them to neighbouring string literals, which
// works only between literals.
#define ZEV_ICON_MUSIC_TITLE "\xef\x87\x9e"  // U+F1DE
#define ZEV_ICON_MUSIC_SAVE "\xef\x83\x87"   // U+F0C7
#define ZEV_ICON_MUSIC_UNDO "\xef\x8b\xaa"   // U+F2EA
#define ZEV_ICON_MUSIC_REDO "\xef\x8b\xb9"   // U+F2F9
#define ZEV_ICON_MUSIC_PLAY "\xef\x81\x8b"   // U+F04B
#define ZEV_ICON_MUSIC_AMIGA "\xef\x80\xa8"  // U+F028

constexpr double kDefaultAutoDb = 30.0;

// Attaches to the item submitted last, so it has to be called before another item is drawn. Empty
// text shows nothing, which lets callers pass a blocking reason without testing it.
void MusicTip(const std::string& text)
{
    // Disabled items count as hovered here; without the flag a greyed control could not say why it
    // is blocked.
    if (!text.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text.c_str());
}

// Reads an unsigned 32-bit member when it is a JSON integer in range; 0 otherwise.
uint64_t MusicNumber(const nlohmann::json& object, const char* name)
{
    // Unsigned and signed values are stored differently in the JSON library, so each is
    // range-checked in its own type before conversion: 4294967295 passes, while 4294967296, -1 and
    // 2.0 all give 0.
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer()) return 0;
    if (it->is_number_unsigned()) return it->get<uint64_t>() <= 0xFFFFFFFFull ? it->get<uint64_t>() : 0;
    const int64_t v = it->get<int64_t>();
    return v >= 0 && v <= 0xFFFFFFFFll ? uint64_t(v) : 0;
}

}  // namespace

ZevrokMusicView::ZevrokMusicView(core::ZevrokSession* session)
    : View({kName, kIdentity, ZEV_ICON_MUSIC_TITLE " Zevrok Music", "Zevrok", ZEV_ICON_MUSIC_TITLE, ImVec2(820, 520)}),
      m_session(session)
{}

// A part given only an id is taken to be as wide as EndPart measured it in an earlier frame;
// nothing is stored on the first frame, so it counts as 0 wide and may overflow until the next
// one. A caller that passes textWidth gets no group, and so must not call EndPart.
void ZevrokMusicView::NextPart(const char* id, float textWidth)
{
    ImGui::SameLine();
    const float width = textWidth >= 0 ? textWidth : ImGui::GetStateStorage()->GetFloat(ImGui::GetID(id), 0.0f);
    // SameLine has already moved the cursor past the previous part, so the space left is that of
    // the current line. With a spacing of 8 and a part 200 wide, fewer than 209 pixels send it to
    // the next line.
    if (ImGui::GetContentRegionAvail().x < ImGui::GetStyle().ItemSpacing.x + 1 + width) {
        ImGui::NewLine();
    } else {
        zev::RuleDivider(ImGui::GetFrameHeight());
    }
    if (textWidth < 0) ImGui::BeginGroup();
}

void ZevrokMusicView::EndPart(const char* id)
{
    // EndGroup turns the whole group into the last item, which is what gives the rectangle its
    // width. The id must be hashed at the same level of the id stack as in NextPart, or the stored
    // width is not found.
    ImGui::EndGroup();
    ImGui::GetStateStorage()->SetFloat(ImGui::GetID(id), ImGui::GetItemRectSize().x);
}

void ZevrokMusicView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    m_drawn = fmt::format("window\t{}\t{}\t{}\t{}\n", int(at.x), int(at.y), int(size.x), int(size.y));
    DrawHeader();
    ImGui::TextDisabled("Song");
    ImGui::Separator();
    DrawSong();
    ImGui::TextDisabled("Samples");
    ImGui::Separator();
    DrawSamples();
    // Copied only when all sections are done, so that Describe never returns a half-built frame.
    m_lastDrawn = m_drawn;
}

void ZevrokMusicView::DrawHeader()
{
    core::ZevrokSession& session = *m_session;
    core::ZevrokPack* pack = session.Pack().get();
    const double bar = pack ? pack->AutoDb() : kDefaultAutoDb;

    ImGui::BeginGroup();
    ImGui::AlignTextToFramePadding();
    if (pack) {
        ImGui::TextUnformatted(
            (core::pathtext::Utf8(std::filesystem::path(pack->path).filename()) + (pack->dirty ? " *" : "")).c_str());
    } else {
        ImGui::TextDisabled("No .zevrok beside the disk");
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!pack || !pack->dirty);
    if (ImGui::Button(ZEV_ICON_MUSIC_SAVE " Save")) session.Save(nullptr);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!session.CanUndo());
    if (ImGui::Button(ZEV_ICON_MUSIC_UNDO)) session.Undo();
    ImGui::EndDisabled();
    MusicTip("Undo - a sample's setting or the bar, as a key edit");
    ImGui::SameLine();
    ImGui::BeginDisabled(!session.CanRedo());
    if (ImGui::Button(ZEV_ICON_MUSIC_REDO)) session.Redo();
    ImGui::EndDisabled();
    EndPart("##mu_pack");

    NextPart("##mu_bar");
    // The bar shares the undo stack with the keys and is held by the same reasons.
    const std::string editReason = session.EditBlockedReason();
    ImGui::BeginDisabled(!pack || !editReason.empty());
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Auto: 4-bit over");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(150);
    float value = float(bar);
    // One drag is one undo step: every change of the drag shares a label, and the release ends the step.
    if (ImGui::SliderFloat("##autodb", &value, 10.0f, 50.0f, "%.1f dB")) session.SetAutoDb(value, "autodb");
    {
        const auto c = ItemCentre();
        m_drawn += fmt::format("control\tautodb\t{}\t{}\n", int(c[0]), int(c[1]));
    }
    if (ImGui::IsItemDeactivatedAfterEdit() && session.Pack()) session.Pack()->EndUndoStep();
    MusicTip(pack && !editReason.empty()
                 ? editReason
                 : fmt::format("A sample left on Auto goes 4-bit when its 4-bit version measures at least this close "
                               "to the 8-bit one (signal to noise), and is smaller. {:.0f} dB is the kit's default: "
                               "about where the 4-bit grit is under a sample's own 8-bit noise in a busy mix. "
                               "Ctrl+click to type a value.",
                               kDefaultAutoDb));
    ImGui::SameLine();
    if (ImGui::Button("Default")) session.SetAutoDb(kDefaultAutoDb, "");
    if (pack) MusicTip(editReason);
    {
        const auto c = ItemCentre();
        m_drawn += fmt::format("control\tdefault\t{}\t{}\n", int(c[0]), int(c[1]));
    }
    ImGui::EndDisabled();
    EndPart("##mu_bar");

    NextPart("##mu_listen");
    const std::string blocked = session.AuditionBlockedReason();
    ImGui::BeginDisabled(!pack);
    if (ImGui::Button(ZEV_ICON_MUSIC_PLAY " Module")) session.ListenOriginal(-1);
    ImGui::EndDisabled();
    MusicTip("The module as it is, every sample 8-bit, in Vislanto's player");
    ImGui::SameLine();
    ImGui::BeginDisabled(!blocked.empty());
    if (ImGui::Button(ZEV_ICON_MUSIC_AMIGA " As the Amiga plays it")) session.Audition(0, -1);
    ImGui::EndDisabled();
    // EndDisabled submits no item, so the last item is still the button and the centre is its own.
    const auto c = ItemCentre();
    m_drawn += fmt::format("control\taudition\t{}\t{}\n", int(c[0]), int(c[1]));
    MusicTip(blocked.empty() ? "The module with every 4-bit sample as it decodes - the codecs the kit chooses now - in "
                               "Vislanto's player"
                             : blocked);
    EndPart("##mu_listen");

    const std::string& text = session.AuditionStatus();
    if (!text.empty()) {
        // The width of plain text is known beforehand, so no group is opened and no EndPart
        // follows. Text wider than the line still wraps at the window's edge.
        NextPart("##mu_text", ImGui::CalcTextSize(text.c_str()).x);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextDisabled("%s", text.c_str());
        ImGui::PopTextWrapPos();
    }
}

void ZevrokMusicView::DrawSong()
{
    const core::ZevrokSession& session = *m_session;
    bool firstFact = true;
    for (const zev::SongFact& fact : zev::SongFacts(session)) {
        if (!firstFact) {
            ImGui::SameLine(0, 1.5f * ImGui::GetFontSize());
            // Facts flow like words: label and value are measured together, and if the pair does
            // not fit after the gap, NewLine cancels the SameLine and starts a fresh line.
            const float width = ImGui::CalcTextSize(fact.label.c_str()).x + ImGui::GetStyle().ItemSpacing.x +
                                ImGui::CalcTextSize(fact.value.c_str()).x;
            if (width > ImGui::GetContentRegionAvail().x) ImGui::NewLine();
        }
        firstFact = false;
        // The group makes label and value one item, so the tip appears over either of them.
        ImGui::BeginGroup();
        ImGui::TextDisabled("%s", fact.label.c_str());
        ImGui::SameLine();
        if (fact.colour)
            ImGui::TextColored(ImVec4((*fact.colour)[0], (*fact.colour)[1], (*fact.colour)[2], (*fact.colour)[3]), "%s",
                               fact.value.c_str());
        else
            ImGui::TextUnformatted(fact.value.c_str());
        ImGui::EndGroup();
        MusicTip(fact.tip);
        m_drawn += fmt::format("fact\t{}\t{}\n", fact.label, fact.value);
    }
    // The row is an index into the rows of the check, so it is passed on only while the block is
    // found and the manifest matches; -1 makes the order list show no position.
    const int played = session.Block().found && session.ManifestMatches() ? session.Block().row : -1;
    zev::DrawOrderList(session.Check(), played, session.Fps(), &m_drawn);
}

void ZevrokMusicView::DrawSamples()
{
    core::ZevrokSession& session = *m_session;
    const core::ZevrokCheck& check = session.Check();
    // As long as the check holds samples the code goes on to draw them, even during a new run; the
    // busy text is reached only without them.
    if (!check.ok || check.samples.empty()) {
        // Only a check that has not run is asked for; one that ran says what it found, or that it failed.
        std::string text;
        if (session.Busy())
            text = "The kit is checking...";
        else if (check.ok)
            text = "The kit's check reports no samples for this song.";
        else if (!session.CheckFailedAt().empty())
            text = "The kit's check failed at " + session.CheckFailedAt() +
                   ", so it reports no samples: the Zevrok Control window says why.";
        else
            text = "The kit's check reports the samples: open the Zevrok Control window to run it.";
        ImGui::TextDisabled("%s", text.c_str());
        m_drawn += fmt::format("samples\t{}\n", text);
        return;
    }
    const core::ZevrokSampleTotals totals = core::ZevrokCountSamples(check.samples);
    if (totals.samples == 0) {
        ImGui::TextColored(kMusicWarnColour, "This kit reports no codecs: it is older than 4-bit samples. Rebuild the "
                                             "disk to get a new one.");
        return;
    }
    const std::string line =
        fmt::format("{} of {} samples 4-bit: {} bytes of samples, {} saved", totals.fourBit, totals.samples,
                    core::ZevrokBytesText(totals.bytes), core::ZevrokBytesText(totals.saved));
    ImGui::TextUnformatted(line.c_str());
    MusicTip(fmt::format("All 8-bit the samples would be {} bytes packed. The first 4-bit sample also costs the "
                         "decoder's 512-byte tables in fast RAM.",
                         core::ZevrokBytesText(totals.allEightBit)));
    m_drawn += fmt::format("totals\t{}\n", line);
    if (check.music.is_object()) {
        ImGui::SameLine();
        ImGui::TextDisabled("music.bin %s, fast RAM %s with the swapper's tables",
                            core::ZevrokBytesText(MusicNumber(check.music, "bytes")).c_str(),
                            core::ZevrokBytesText(MusicNumber(check.music, "fast")).c_str());
        const auto forced = check.music.find("forced");
        if (forced != check.music.end() && forced->is_array() && !forced->empty()) {
            const auto why = check.music.find("forced_why");
            ImGui::TextColored(kMusicWarnColour, "%zu sample(s) made 4-bit to fit: %s", forced->size(),
                               why != check.music.end() && why->is_string() ? why->get<std::string>().c_str() : "");
        }
    }
    ImGui::SameLine();
    ImGui::Checkbox("Samples the song never plays", &m_showNeverPlayed);

    const std::string blocked = session.AuditionBlockedReason();
    const std::string editReason = session.EditBlockedReason();
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;
    // A false return means the table is not being drawn, and EndTable must then not be called,
    // hence the early return.
    if (!ImGui::BeginTable("##samples", 10, flags)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    for (const char* name : {"#", "Sample", "Bytes", "8-bit", "4-bit", "dB", "Worst", "Setting", "Packed as", "Listen"})
        ImGui::TableSetupColumn(name, std::string(name) == "Sample" ? ImGuiTableColumnFlags_WidthStretch
                                                                    : ImGuiTableColumnFlags_None);
    ImGui::TableHeadersRow();
    const core::ZevrokPack* pack = session.Pack().get();
    const double bar = pack ? pack->AutoDb() : kDefaultAutoDb;
    for (const core::ZevrokSampleInfo& s : check.samples) {
        if (!s.hasCodec || (!s.used && !m_showNeverPlayed)) continue;
        // The combo and the play button have the same labels in every row; the sample's number is
        // what tells their ids apart, so it must be unique.
        ImGui::PushID(s.index);
        ImGui::TableNextRow();
        // A sample the song never plays is greyed up to the "Packed as" column; this block ends
        // before the Listen column, which is not greyed on that account.
        ImGui::BeginDisabled(!s.used);
        ImGui::TableNextColumn();
        ImGui::Text("%2d", s.index);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(s.name.empty() ? "(no name)" : s.name.c_str());
        if (s.loop) MusicTip("Looped: its dB counts the loop four times, the attack once");
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(core::ZevrokBytesText(s.bytes).c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(core::ZevrokBytesText(s.packed).c_str());
        MusicTip("Packed 8-bit, as the disk's packer has it");
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(core::ZevrokBytesText(s.delta4).c_str());
        MusicTip("As 4-bit deltas: half the bytes, and 18 for its step table");
        ImGui::TableNextColumn();
        // Colours are relative to the bar: with a bar of 30, a sample at 30.0 is green, 24.5 amber
        // and 19.9 red.
        ImGui::TextColored(s.db >= bar        ? kMusicGoodColour
                           : s.db >= bar - 10 ? kMusicWarnColour
                                              : kMusicLowColour,
                           "%.1f", s.db);
        MusicTip(fmt::format("How close the 4-bit sample comes to the 8-bit one: signal to noise. Higher is closer; "
                             "the bar is {:.1f}. Loud, bright and sharp sounds (hats, snares, distorted leads) measure "
                             "lowest: the 4-bit steps cannot follow their edges.",
                             bar));
        ImGui::TableNextColumn();
        ImGui::Text("%d", s.worst);
        MusicTip("The largest single error, in levels of 256");
        ImGui::TableNextColumn();
        // The pack has the setting as edited now, the check the one it ran with; the latter is
        // used only without a pack.
        const std::string setting = pack ? pack->SampleSetting(s.index) : s.setting;
        int index = core::ZevrokSettingIndex(setting);
        ImGui::SetNextItemWidth(80);
        ImGui::BeginDisabled(!editReason.empty());
        if (ImGui::Combo("##set", &index, kSettingLabels, 3))
            session.SetSampleSetting(s.index, kSettings[index], nullptr);
        ImGui::EndDisabled();
        if (pack) MusicTip(editReason);
        // Kept until the end of the row, because the columns drawn in between replace the last
        // item.
        const auto c = ItemCentre();
        ImGui::TableNextColumn();
        std::string packedAs;
        // The codec still comes from the last check, so while its setting differs from the pack's
        // the dots mark it as out of date. A sample on Auto packed 8-bit and just switched to
        // 4-bit reads "8-bit ..." until a check reports the new setting.
        if (pack && core::ZevrokSettingIndex(setting) != core::ZevrokSettingIndex(s.setting)) {
            packedAs = fmt::format("{} ...", s.codec == "4bit" ? "4-bit" : "8-bit");
            ImGui::TextDisabled("%s", packedAs.c_str());
            MusicTip("The kit is checking the new setting.");
        } else if (s.why.find("to fit") != std::string::npos) {
            packedAs = "4-bit !";
            ImGui::TextColored(kMusicWarnColour, "4-bit !");
            MusicTip(s.why);
        } else {
            packedAs = s.codec == "4bit" ? "4-bit" : "8-bit";
            if (s.codec == "4bit")
                ImGui::TextColored(kMusicGoodColour, "4-bit");
            else
                ImGui::TextUnformatted("8-bit");
            MusicTip(s.why);
        }
        ImGui::EndDisabled();
        ImGui::TableNextColumn();
        ImGui::BeginDisabled(!blocked.empty());
        if (ImGui::SmallButton(ZEV_ICON_MUSIC_PLAY)) session.Audition(s.index, -1);
        ImGui::EndDisabled();
        MusicTip(blocked.empty() ? std::string("This sample at C-3: 8-bit, then 4-bit, twice") : blocked);
        ImGui::PopID();
        m_drawn += fmt::format("sample\t{}\t{}\t{}\t{}\t{}\n", s.index, s.name, packedAs, int(c[0]), int(c[1]));
    }
    ImGui::EndTable();
}

}  // namespace vsl::ui
