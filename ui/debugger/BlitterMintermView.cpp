/*
 * Draws one BlitterMinterm value as a window of editable sections and gives the words of a chosen
 * blit a way into it. Each section reads and writes m_fields directly, so an edit in one shows in
 * the others without any copying. Changes that affect the pictures raise texturesDirty, and
 * DrawContents rebuilds all four once, after the last section. Replaced textures wait in m_retired
 * for a frame, because the draw list already built still names them. Drawing also records where
 * controls landed, which Describe reports together with the field values.
 */
#include "ui/debugger/BlitterMintermView.h"

#include "core/debug/BlitOpPresets.h"
#include "ui/menu/MenuRows.h"
#include "ui/shell/TextureManager.h"

#include <imgui.h>

#include <cstdio>
#include <cstdlib>

namespace vsl::ui {

namespace {

const ImVec4 kGreen(0.3f, 0.8f, 0.3f, 1.0f);
const ImVec4 kGrey(0.55f, 0.55f, 0.55f, 1.0f);
const ImVec4 kBlue(0.4f, 0.8f, 1.0f, 1.0f);
const ImVec4 kOrange(1.0f, 0.6f, 0.1f, 1.0f);

// A titled break between the window's sections.
void SectionTitle(const char* text)
{
    ImGui::Spacing();
    ImGui::TextDisabled("%s", text);
    ImGui::Separator();
}

// Changes *value through a checkbox and says whether it changed.
bool Tick(const char* label, bool* value)
{
    return ImGui::Checkbox(label, value);
}

}  // namespace

// The manager may be null: the window then works without pictures, and blanks take their place. No
// texture is made here; the first draw does it, since texturesDirty starts out true.
BlitterMintermView::BlitterMintermView(TextureManager* textures)
    : View({kName, kIdentity, "\xef\x87\xac Blitter Minterm", "", "\xef\x87\xac", ImVec2(560, 780)}),
      m_textures(textures)
{}

// Hands the textures back through the manager, so a manager that was given must still exist when
// the view is destroyed.
BlitterMintermView::~BlitterMintermView()
{
    ReleaseTextures();
}

void BlitterMintermView::LoadFromBlit(uint16_t bltcon0, uint16_t bltcon1)
{
    m_fields.LoadFromBlit(bltcon0, bltcon1);
    Open();
}

void BlitterMintermView::SyncToBlit(uint16_t bltcon0, uint16_t bltcon1)
{
    m_fields.SyncToBlit(bltcon0, bltcon1, IsOpen());
}

// The callback keeps this view and a reference to the profiler, so both must stay alive for as
// long as the service can call it. Records are looked up at each change, not at subscription.
void BlitterMintermView::FollowBeamPositions(core::BeamPositionService& beam, const core::BlitProfiler& profiler)
{
    using Beam = core::BeamPositionService;
    // Only the state field that belongs to the change is read. Other kinds of change, and a
    // cleared highlight, leave value at kNone and return, so the window keeps the last blit
    // instead of going blank. A position with no matching record changes nothing either.
    beam.Subscribe([this, &profiler](Beam::Change change, const Beam::State& state, Beam::Source) {
        uint32_t value = Beam::kNone;
        if (change == Beam::Change::Position) value = state.position;
        if (change == Beam::Change::HighlightedBlit) value = state.highlightedBlit;
        if (value == Beam::kNone) return;
        if (const core::BlitRecord* blit = core::BlitProfiler::ForBeamPosition(profiler.Records(), value))
            SyncToBlit(blit->event.bltcon0, blit->event.bltcon1);
    });
}

// Retires the current names and releases them at once, without the frame of delay that
// RebuildTextures relies on. Call it only when no draw list that uses them is still to be shown.
void BlitterMintermView::ReleaseTextures()
{
    for (unsigned int& name : m_texture) {
        m_retired.push_back(name);
        name = 0;
    }
    ReleaseRetired();
}

// Zero marks a slot that never held a texture, so it is skipped. The list is emptied afterwards,
// so that no name is released twice.
void BlitterMintermView::ReleaseRetired()
{
    for (const unsigned int name : m_retired) {
        if (m_textures != nullptr && name != 0) m_textures->ReleaseTexture(name);
    }
    m_retired.clear();
}

// Stores the centre of the item drawn last, so it must directly follow that item: another widget
// in between would be recorded instead. An item spanning x 10 to 30 is stored as 20. Drawing the
// item again overwrites its entry.
void BlitterMintermView::Place(const std::string& what)
{
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    m_places[what] = {int((min.x + max.x) / 2), int((min.y + max.y) / 2)};
}

void BlitterMintermView::DrawContents()
{
    // The pictures replaced last frame were still drawn by it; they go once that frame is shown.
    ReleaseRetired();
    ImGui::Checkbox("Sync", &m_fields.syncToBlit);
    HoverTooltip("When on, the window follows the selected blit as you scrub the frame, click a Blitter-window "
                 "row, or click a blit in the frame scrubber.\nWhen off, it only changes when you click a minterm "
                 "hyperlink.");
    // Right-aligns the marker by starting it one text width before the right edge of the content
    // area.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - ImGui::CalcTextSize("(i)").x);
    ImGui::TextDisabled("(i)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24.0f);
        ImGui::TextUnformatted("The blitter combines sources A, B and C into destination D with an 8-bit logic "
                               "function (the minterm). Each truth-table row picks whether D is set for that "
                               "combination of inputs.");
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    DrawChannels();
    DrawTruthTable();
    DrawCanvases();
    DrawSummary();
    ImGui::Separator();
    DrawPresets();
    DrawBltcon();
    // Comes after every section, so several edits in one frame cost a single rebuild. DrawCanvases
    // has already run by then, so the new pictures appear in the next frame.
    if (m_fields.texturesDirty) RebuildTextures();
}

void BlitterMintermView::DrawChannels()
{
    BlitterMinterm& f = m_fields;
    SectionTitle("DMA channels");
    // Switching Auto on derives the channel flags at once; switching it off keeps the flags as
    // they stand, as a starting point for hand editing.
    if (Tick("Auto", &f.autoChannels)) {
        if (f.autoChannels) f.SyncAutoChannels();
        f.texturesDirty = true;
    }
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    HoverTooltip("Derive USEA/USEB/USEC from the inputs the minterm actually uses.");
    ImGui::SameLine(0.0f, 20.0f);
    // A, B and C are locked while Auto owns them. D lies outside the disabled block because the
    // minterm's inputs don't decide whether a result is written.
    ImGui::BeginDisabled(f.autoChannels);
    for (const auto& [label, flag] : {std::pair{"A", &f.useA}, {"B", &f.useB}, {"C", &f.useC}}) {
        if (Tick(label, flag)) f.texturesDirty = true;
        ImGui::SameLine();
    }
    ImGui::EndDisabled();
    if (Tick("D (dest)", &f.useD)) f.texturesDirty = true;
    ImGui::SetNextItemWidth(120.0f);
    // Each shift is a four-bit field at the top of its control word, A's in BLTCON0 and B's in
    // BLTCON1, hence the range 0 to 15.
    if (ImGui::SliderInt("A shift", &f.aShift, 0, 15, "%d")) f.texturesDirty = true;
    ImGui::SameLine(0.0f, 20.0f);
    ImGui::SetNextItemWidth(120.0f);
    if (ImGui::SliderInt("B shift", &f.bShift, 0, 15, "%d")) f.texturesDirty = true;
}

void BlitterMintermView::DrawTruthTable()
{
    SectionTitle("Minterm truth table");
    constexpr ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
    // EndTable may be called only after BeginTable returned true, so this path has to leave before
    // it.
    if (!ImGui::BeginTable("##minterm", 6, flags)) return;
    const struct {
        const char* name;
        float width;
    } columns[] = {{"Bit", 36}, {"A", 24}, {"B", 24}, {"C", 24}, {"Term", 70}, {"D", 30}};
    for (const auto& column : columns)
        ImGui::TableSetupColumn(column.name, ImGuiTableColumnFlags_WidthFixed, column.width);
    ImGui::TableHeadersRow();
    for (int r = 0; r < 8; ++r) {
        // Row 6 is binary 110 and gives A=1, B=1, C=0, which the Term column spells as ABc.
        const int inputs[3] = {(r >> 2) & 1, (r >> 1) & 1, r & 1};
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::Text("LF%d", r);
        for (const int bit : inputs) {
            ImGui::TableNextColumn();
            ImGui::Text("%d", bit);
        }
        ImGui::TableNextColumn();
        for (int i = 0; i < 3; ++i) {
            if (i > 0) ImGui::SameLine(0.0f, 0.0f);
            // Upper case stands for an input that is 1 and lower case for one that is 0. Adding i
            // steps from A to B to C in either case.
            const char letter[2] = {char((inputs[i] != 0 ? 'A' : 'a') + i), 0};
            ImGui::TextColored(inputs[i] != 0 ? kGreen : kGrey, "%s", letter);
        }
        ImGui::TableNextColumn();
        // A local copy for the checkbox; the edit goes back through SetTruthBit. With minterm $CA,
        // binary 11001010, rows 1, 3, 6 and 7 are ticked.
        bool d = ((m_fields.minterm >> r) & 1) != 0;
        // All eight boxes share one label, so the row number must be part of their ID or ImGui
        // would take them for the same widget.
        ImGui::PushID(r);
        if (ImGui::Checkbox("##d", &d)) m_fields.SetTruthBit(r, d);
        Place("truth " + std::to_string(r));
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void BlitterMintermView::DrawCanvases()
{
    SectionTitle("Preview");
    if (ImGui::BeginTable("##preview", 4, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        for (const unsigned int name : m_texture) {
            ImGui::TableNextColumn();
            if (name != 0) {
                ImGui::Image(TextureManager::ToImTextureID(name), ImVec2(96, 96));
            } else {
                // An empty slot takes the same space as a picture, so the captions below don't
                // move when textures appear or go.
                ImGui::Dummy(ImVec2(96, 96));
            }
        }
        ImGui::TableNextRow();
        const bool on[3] = {m_fields.useA, m_fields.useB, m_fields.useC};
        const char* labels[3] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            ImGui::TableNextColumn();
            if (on[i]) {
                ImGui::Text("%s", labels[i]);
            } else {
                ImGui::TextDisabled("%s (off)", labels[i]);
            }
        }
        ImGui::TableNextColumn();
        ImGui::TextColored(kBlue, "%s", "D");
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::TextUnformatted(" = result");
        ImGui::EndTable();
    }
    ImGui::TextDisabled("A wedge, B circle, C stripes \xE2\x80\x94 lit pixels in green.");
}

void BlitterMintermView::DrawSummary()
{
    SectionTitle("Logic function");
    const uint8_t m = m_fields.minterm;
    ImGui::TextUnformatted("Minterm: ");
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::TextColored(kBlue, "$%02X", m);
    ImGui::SameLine(0.0f, 16.0f);
    char bits[9];
    // Writes the highest bit first, so $CA reads 11001010 and the rightmost digit is truth-table
    // row 0.
    for (int i = 0; i < 8; ++i) bits[i] = ((m >> (7 - i)) & 1) != 0 ? '1' : '0';
    bits[8] = 0;
    ImGui::Text("%s", bits);
    ImGui::TextUnformatted("D = ");
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::TextColored(kGreen, "%s", BlitterMinterm::Expression(m).c_str());
}

void BlitterMintermView::DrawPresets()
{
    SectionTitle("Common operations");
    int index = 0;
    for (const core::BlitOpPreset& preset : core::BlitOpPresets::All()) {
        // Starts a new line at every fourth button: indices 0 to 3 share the first line and 4
        // opens the second.
        if (index % 4 != 0) ImGui::SameLine();
        if (ImGui::Button(preset.name, ImVec2(76, 0))) {
            m_fields.ApplyBltcon(preset.bltcon0, preset.bltcon1);
            // With Auto off, the channel boxes become editable, so a preset can be taken as a
            // starting point and changed.
            m_fields.autoChannels = false;
        }
        Place(std::string("preset ") + preset.name);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s\nBLTCON0 $%04X  BLTCON1 $%04X", preset.description, preset.bltcon0, preset.bltcon1);
        }
        ++index;
    }
}

void BlitterMintermView::DrawBltcon()
{
    BlitterMinterm& f = m_fields;
    SectionTitle("Control words");
    constexpr ImGuiInputTextFlags flags = ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_EnterReturnsTrue;
    // Draws one control word as a hexadecimal field. The two calls share this code but keep
    // separate text buffers and editing flags; first selects the flag and which word a commit
    // replaces.
    const auto field = [&](const char* label, std::array<char, 8>& text, uint16_t shown, bool first) {
        // While the user types, the field keeps the typed text; otherwise it shows the current word.
        bool& editing = m_editing[first ? 0 : 1];
        if (!editing) std::snprintf(text.data(), text.size(), "%04X", shown);
        ImGui::SetNextItemWidth(80.0f);
        const bool committed = ImGui::InputText(label, text.data(), text.size(), flags);
        // Takes effect in the next frame, when the flag decides whether the text is refreshed.
        // Enter ends editing, and so does leaving the field, in which case the typed text is
        // replaced by the current word without being applied.
        editing = ImGui::IsItemActive() && !committed;
        Place(std::string("field ") + (first ? "bltcon0" : "bltcon1"));
        if (!committed) return;
        // The buffer has room for seven digits, so the mask keeps the low 16 bits: 12345 becomes
        // $2345. An empty field parses as 0.
        const auto value = uint16_t(std::strtoul(text.data(), nullptr, 16) & 0xFFFF);
        if (first) {
            // Both words are always applied together; the one not being edited is encoded from the
            // current fields and passed through.
            f.ApplyBltcon(value, f.Bltcon1());
        } else {
            f.ApplyBltcon(f.Bltcon0(), value);
        }
    };
    field("BLTCON0", m_bltcon0Text, f.Bltcon0(), true);
    ImGui::SameLine(0.0f, 16.0f);
    // Encodes BLTCON1 only now, after the first field may have committed, so it already reflects
    // that edit.
    field("BLTCON1", m_bltcon1Text, f.Bltcon1(), false);
    ImGui::TextDisabled("BLTCON0: ASH=%d  USE %s%s%s%s  LF=$%02X", f.aShift, f.useA ? "A" : "-", f.useB ? "B" : "-",
                        f.useC ? "C" : "-", f.useD ? "D" : "-", f.minterm);
    if (f.lineMode) {
        ImGui::TextColored(kOrange, "LINE");
        ImGui::SameLine();
        ImGui::TextDisabled("bits 4-1 are SUD/SUL/AUL/SING here, not fill flags");
    }
    // Line mode gives these bits other meanings, so the fill and direction boxes can't be changed
    // while it is on.
    ImGui::BeginDisabled(f.lineMode);
    if (Tick("EFE (exclusive fill)", &f.efe)) f.texturesDirty = true;
    ImGui::SameLine();
    if (Tick("IFE (inclusive fill)", &f.ife)) f.texturesDirty = true;
    if (Tick("DESC (descending)", &f.desc)) f.texturesDirty = true;
    ImGui::EndDisabled();
}

void BlitterMintermView::RebuildTextures()
{
    // Leaves texturesDirty set, so the rebuild is still due.
    if (m_textures == nullptr) return;
    // This frame's draw list still shows the old pictures: they are released at the next frame.
    for (unsigned int& name : m_texture) {
        m_retired.push_back(name);
        name = 0;
    }
    const auto images = m_fields.MakePreviews();
    // The images come in the order A, B, C, D, the same order in which DrawCanvases lays out the
    // slots and captions.
    for (size_t i = 0; i < images.size(); ++i) {
        m_texture[i] =
            m_textures->CreateTexture(images[i].data(), BlitterMinterm::kPreviewSize, BlitterMinterm::kPreviewSize);
    }
    m_fields.texturesDirty = false;
}

// Returns nothing while the window is closed. Field values are read at the time of the call,
// whereas the positions date from the last time each control was drawn.
std::string BlitterMintermView::Describe() const
{
    if (!IsOpen()) return {};
    const BlitterMinterm& f = m_fields;
    char line[160];
    std::snprintf(line, sizeof line, "bltcon0\t%04X\nbltcon1\t%04X\nminterm\t$%02X\n", f.Bltcon0(), f.Bltcon1(),
                  f.minterm);
    std::string text = line;
    text += "expression\t" + BlitterMinterm::Expression(f.minterm) + "\n";
    text += std::string("channels\t") + (f.useA ? "A" : "-") + (f.useB ? "B" : "-") + (f.useC ? "C" : "-") +
            (f.useD ? "D" : "-") + "\n";
    text += std::string("auto\t") + (f.autoChannels ? "1" : "0") + "\nsync\t" + (f.syncToBlit ? "1" : "0") +
            "\nline\t" + (f.lineMode ? "1" : "0") + "\n";
    int made = 0;
    for (const unsigned int name : m_texture) made += name != 0 ? 1 : 0;
    text += "textures\t" + std::to_string(made) + "\n";
    // The map is sorted by key, so the lines come in a stable alphabetical order, not in drawing
    // order.
    for (const auto& [what, at] : m_places)
        text += what + "\t" + std::to_string(at[0]) + "\t" + std::to_string(at[1]) + "\n";
    return text;
}

}  // namespace vsl::ui
