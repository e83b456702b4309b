/*
 * Draws a window of the bitmaps and palettes that a running Amiga program registered, and keeps a
 * text record of what it drew. A draw first passes a chain of early exits, then fetches the
 * registry, settles which bitmap and palette are chosen, builds the palette and decodes thumbnails
 * and preview with it. Choices are kept as guest addresses, not pointers, because the entry list
 * lives for a single draw. Clicks land after the palette is built, so they show from the next
 * frame on.
 */
#include "ui/debugger/DebuggerOrlimarView.h"

#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/TurboPlaceholder.h"
#include "ui/emulator/EmulatorView.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace vsl::ui {

namespace {

constexpr const char* kBitmapsGlyph = "\xef\x95\xb6";
constexpr const char* kViewGlyph = "\xef\x94\xb8";
constexpr const char* kMapGlyph = "\xef\x89\xb9";
constexpr int kMaxResources = 256;
constexpr int kMaxCopperEvents = 16384;

// Six digits are a minimum: 0x1234 gives "$001234", and a full 32-bit value prints eight digits
// and still fits the buffer. The result is part of the names and lines Describe reports.
std::string Hex6(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "$%06X", value);
    return text;
}

}  // namespace

DebuggerOrlimarView::DebuggerOrlimarView(EmulatorView* emulatorView, TextureManager* textures)
    : View({kName, kIdentity, std::string(kBitmapsGlyph) + " Orlimar Bitmaps", "", kBitmapsGlyph, ImVec2(640, 460)}),
      m_emulatorView(emulatorView), m_textures(textures), m_preview(textures)
{}

// Address 0 normally matches no bitmap, so the next draw falls back to the first one. The
// preview's cache and picture are reset together: with the old cache kept, BuildPreview could see
// an unchanged decode and skip the upload into the released picture. Thumbnails stay and are
// pruned in DrawContents.
void DebuggerOrlimarView::Clear()
{
    m_selectedBitmap = 0;
    m_paletteChoice = kLivePalette;
    m_previewCache = {};
    m_preview.Release();
}

// Learns whether Decode did new work by comparing the cache's key and hash before and after the
// call; an unchanged cache means the texture needs no new upload. m_pixels and m_rgba are shared
// by the thumbnails and the preview, so their contents hold only until the next call.
bool DebuggerOrlimarView::BuildPreview(const DebugBitmapDecoder::Resource& bitmap, PictureTexture& picture,
                                       DebugBitmapDecoder::Cache& cache, uint64_t key)
{
    const uint64_t before = cache.key, hashBefore = cache.hash;
    const bool shown = m_decoder.Decode(bitmap, m_palette, m_regions, m_pixels, &cache, key);
    const bool decoded = cache.key != before || cache.hash != hashBefore;
    if (!shown) {
        // The cache now describes the failed attempt, so the earlier image no longer belongs to it
        // and is dropped.
        if (decoded) picture.Release();
        return false;
    }
    if (decoded) {
        m_rgba.resize(m_pixels.size() * 4);
        // Splits each pixel from its lowest byte up, whatever the host's byte order: 0xFF332211
        // becomes 11 22 33 FF.
        for (size_t i = 0; i < m_pixels.size(); ++i)
            for (size_t b = 0; b < 4; ++b) m_rgba[i * 4 + b] = static_cast<uint8_t>(m_pixels[i] >> (8 * b));
        picture.Set(m_rgba, bitmap.width, bitmap.height);
    }
    return picture.Width() > 0;
}

// The entry count is read as signed 16 bits, so 0xFFFF shows as -1. The text is cut at 95
// characters, and since the name comes first, a long one pushes out the count and the address.
std::string DebuggerOrlimarView::PaletteLabel(const DebugBitmapDecoder::Resource& palette) const
{
    const std::string name = DebugBitmapDecoder::Name(palette);
    char text[96];
    std::snprintf(text, sizeof text, "%s  (%d entries @ $%06X)", name.empty() ? "(unnamed)" : name.c_str(),
                  static_cast<int16_t>(palette.paletteEntries), palette.address);
    return text;
}

void DebuggerOrlimarView::DrawAddress(const char* label, uint32_t address, uint32_t size)
{
    ImGui::Text("%s:", label);
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(0.55f, 0.8f, 1.0f, 1.0f), "$%06X", address);
    if (size != 0) {
        ImGui::SameLine();
        ImGui::TextDisabled("(%u bytes)", size);
    }
    // Bitmap and palette rows carry buttons with the same labels, so each row needs an ID of its
    // own. Address $020000 with 8000 bytes gives 0x20000 ^ 0xFA00 = 0x2FA00.
    ImGui::PushID(static_cast<int>(address ^ (size * 8u)));
    if (m_context && m_context->showInMemory) {
        ImGui::SameLine();
        if (ImGui::SmallButton((std::string(kViewGlyph) + " View").c_str())) m_context->showInMemory(address, size);
    }
    if (m_context && m_context->showInMemoryMap) {
        ImGui::SameLine();
        if (ImGui::SmallButton((std::string(kMapGlyph) + " Map").c_str())) m_context->showInMemoryMap(address);
        m_places["mapbutton " + Hex6(address)] = ItemCentre();
    }
    ImGui::PopID();
}

// Wrap position 0 wraps at the window's right edge. The text also goes into the record, so
// Describe can tell which message a draw ended with.
void DebuggerOrlimarView::DrawMessage(const std::string& text)
{
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    m_lines += "message\t" + text + "\n";
}

// The record is cleared first, so after an early exit nothing from the frame before is left in it.
// The order of the checks matters: the emulator is asked only once it is known to run, and the
// registry only once the core exports it and debug support is on.
void DebuggerOrlimarView::DrawContents()
{
    m_places.clear();
    m_lines.clear();
    const ImVec2 at = ImGui::GetWindowPos();
    m_places["bitmapstitle"] = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    if (!m_emulatorView || !m_emulatorView->IsRunning()) {
        DrawMessage("Emulator is not running \xe2\x80\x94 start a program to view registered bitmaps and palettes.");
        return;
    }
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    if (!emulator.HasCoreExport("vsl_get_debug_resources")) {
        DrawMessage("This PuAE core does not export the Orlimar debug-resource registry. Rebuild the core "
                    "(scripts/build_puae) to enable this window.");
        return;
    }
    if (!emulator.IsOrlimarDebugSupport()) {
        DrawMessage("Orlimar debug support is disabled. Enable it in Preferences \xe2\x86\x92 General \xe2\x86\x92 "
                    "\"Enable Orlimar debug support\", then re-run your instrumented program to capture its "
                    "registered bitmaps and palettes.");
        return;
    }
    // Missing exports are a warning, not an exit: the rest of the window is still drawn.
    const std::vector<std::string> missing = emulator.GetMissingOrlimarSymbols();
    if (!missing.empty()) {
        std::string names;
        for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(ImVec4(0.95f, 0.4f, 0.4f, 1.0f),
                           "[!] Loaded core is missing %zu Orlimar debug export(s): %s. Rebuild the core "
                           "(scripts/build_puae) \xe2\x80\x94 the feature will not work correctly until then.",
                           missing.size(), names.c_str());
        ImGui::PopTextWrapPos();
    }
    // Two opcodes at the gate address count as installed. For any other, the message depends on
    // whether the boot ROM is active, since an inactive one calls for a reset or a re-run.
    AmigaEmulator::DebugGateInfo gate;
    if (emulator.GetDebugGateInfo(gate)) {
        ImGui::TextDisabled("Gate $%06X = $%04X", gate.address, gate.opcode);
        ImGui::SameLine();
        if (gate.opcode == 0x4EB9 || gate.opcode == 0xA00E)
            ImGui::TextColored(ImVec4(0.4f, 0.9f, 0.4f, 1.0f), "installed");
        else
            ImGui::TextColored(ImVec4(0.95f, 0.6f, 0.3f, 1.0f), "%s",
                               gate.bootRomActive ? "unexpected opcode"
                                                  : "boot rom not active \xe2\x80\x94 reset / re-run the program");
    } else {
        ImGui::TextColored(ImVec4(0.95f, 0.6f, 0.3f, 1.0f), "[!] Gate status unavailable: vsl_get_debug_gate_info "
                                                            "not exported by the loaded core (rebuild required).");
    }
    ImGui::Separator();
    // Asks the emulator itself, besides the turboActive flag set from outside. A paused machine
    // passes even in turbo mode, so its bitmaps can be looked at.
    if (m_emulatorView->IsTurbo() && !m_emulatorView->IsPaused()) {
        DrawTurboSuppressedPlaceholder();
        return;
    }

    // The buffer is filled, then cut to the returned count; a negative count is treated as none.
    // The lists below point into entries, so the vector must not be resized again during this
    // draw.
    std::vector<DebugBitmapDecoder::Resource> entries(kMaxResources);
    entries.resize(static_cast<size_t>(std::max(0, emulator.GetDebugResources(entries.data(), kMaxResources))));
    std::vector<const DebugBitmapDecoder::Resource*> bitmaps, palettes;
    int profiles = 0, others = 0;
    for (const auto& entry : entries) {
        // Type 0 is a bitmap, 1 a palette and 3 a profile block. Other types are just counted, so
        // the user sees that they were registered.
        if (entry.type == 0)
            bitmaps.push_back(&entry);
        else if (entry.type == 1)
            palettes.push_back(&entry);
        else if (entry.type == 3)
            ++profiles;
        else
            ++others;
    }
    ImGui::Text("Registered: %zu bitmap(s), %zu palette(s)", bitmaps.size(), palettes.size());
    m_lines += "registered\t" + std::to_string(bitmaps.size()) + "\t" + std::to_string(palettes.size()) + "\n";
    // Leaves before the selection code, so the chosen bitmap and palette outlive a moment with an
    // empty registry.
    if (entries.empty()) {
        ImGui::TextDisabled("Nothing registered yet \xe2\x80\x94 run a program that calls debug_register_*().");
        return;
    }
    if (profiles > 0 || others > 0) {
        ImGui::SameLine();
        if (profiles > 0 && others > 0)
            ImGui::TextDisabled("+ %d profile, %d other", profiles, others);
        else if (profiles > 0)
            ImGui::TextDisabled("+ %d profile block(s) \xe2\x80\x94 shown in the emulator perf overlay", profiles);
        else
            ImGui::TextDisabled("+ %d other", others);
    }

    // Looks the remembered address up in this draw's list. If it is gone, the first bitmap takes
    // its place; with no bitmaps at all the address is kept, and the same bitmap is selected again
    // should it return.
    const DebugBitmapDecoder::Resource* selected = nullptr;
    for (const auto* bitmap : bitmaps)
        if (bitmap->address == m_selectedBitmap) selected = bitmap;
    if (!selected && !bitmaps.empty()) {
        selected = bitmaps.front();
        m_selectedBitmap = selected->address;
    }
    // The choice is a signed 64-bit value so that the fixed ones (0, -1, -2) and 32-bit addresses
    // fit one variable: address $FFFFFFFF is 4294967295 here, not -1.
    const DebugBitmapDecoder::Resource* chosenPalette = nullptr;
    for (const auto* palette : palettes)
        if (static_cast<int64_t>(palette->address) == m_paletteChoice) chosenPalette = palette;
    // A chosen palette that is no longer registered falls back to the live one. The last branch
    // below dereferences chosenPalette and relies on this.
    if (m_paletteChoice != kLivePalette && m_paletteChoice != kReplayPalette && m_paletteChoice != kGreyRamp &&
        !chosenPalette)
        m_paletteChoice = kLivePalette;

    // The region copy and this frame's palette.
    const uint64_t signature = emulator.GetMemoryRegionsSignature();
    // The regions are fetched again only when their signature changes. The member starts with all
    // bits set, so the first draw normally fetches them.
    if (signature != m_regionSignature) {
        m_regions = emulator.GetMemoryRegions();
        m_regionSignature = signature;
    }
    core::Custom registers{};
    // When the registers can't be read, the palette builders get null rather than the zeroed
    // struct, which keeps "no data" apart from registers that are all zero.
    const bool haveRegisters = emulator.GetCustomRegisters(registers);
    if (m_paletteChoice == kLivePalette) {
        m_palette = DebugBitmapDecoder::LivePalette(haveRegisters ? &registers : nullptr);
    } else if (m_paletteChoice == kReplayPalette) {
        std::vector<AmigaEmulator::CopperExecEvent> events(kMaxCopperEvents);
        events.resize(static_cast<size_t>(std::max(0, emulator.GetCopperExecEvents(events.data(), kMaxCopperEvents))));
        m_palette = DebugBitmapDecoder::ReplayPalette(haveRegisters ? &registers : nullptr, events);
    } else if (m_paletteChoice == kGreyRamp) {
        m_palette = DebugBitmapDecoder::GreyRamp(selected ? static_cast<int16_t>(selected->depth) : 0);
    } else {
        m_palette = DebugBitmapDecoder::RegisteredPalette(*chosenPalette, m_regions);
    }
    m_lines += "palette\t" + std::to_string(m_paletteChoice) + "\t" + std::to_string(m_palette.size()) + "\n";

    // Thumbnails follow the registry.
    for (auto it = m_thumbnails.begin(); it != m_thumbnails.end();) {
        // A thumbnail whose address has left the list is erased along with the picture it owns, so
        // the map does not keep growing. erase returns the next iterator, which keeps the loop
        // valid.
        const bool listed = std::any_of(bitmaps.begin(), bitmaps.end(),
                                        [&](const auto* bitmap) { return bitmap->address == it->first; });
        it = listed ? std::next(it) : m_thumbnails.erase(it);
    }
    // The machine's frame count is the cache key for thumbnails and preview alike, so redraws
    // within one machine frame present the same key.
    const uint64_t key = emulator.GetTotalFrames();
    // The browser takes 28% of the width within limits: 800 pixels give 224, while 500 would give
    // 140 and are raised to 190.
    const float browserWidth = std::clamp(ImGui::GetContentRegionAvail().x * 0.28f, 190.0f, 280.0f);
    ImGui::BeginChild("##bitmap_browser", ImVec2(browserWidth, 0.0f), true);
    for (const auto* bitmap : bitmaps) {
        ImGui::PushID(static_cast<int>(bitmap->address));
        Thumbnail& thumbnail = m_thumbnails[bitmap->address];
        if (!thumbnail.picture) {
            thumbnail.picture = std::make_unique<PictureTexture>(m_textures);
            thumbnail.cache.hash = 0;
        }
        const bool built = BuildPreview(*bitmap, *thumbnail.picture, thumbnail.cache, key);
        const bool isSelected = bitmap == selected;
        // The colour must be pushed before BeginChild, which paints the background. The pop below
        // tests the same isSelected, so pushes and pops match even if a click changes the
        // selection in between.
        if (isSelected) ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyleColorVec4(ImGuiCol_Header));
        ImGui::BeginChild("##entry", ImVec2(0.0f, 82.0f), true);
        const std::string name = DebugBitmapDecoder::Name(*bitmap);
        const char* shownName = name.empty() ? "(unnamed)" : name.c_str();
        // Sizes are signed 16-bit and raised to at least 1, so the scales below never divide by
        // zero. A stored 0 or 0xFFFF becomes 1 here, while the caption shows the signed value as
        // it is.
        const int width = std::max<int>(1, static_cast<int16_t>(bitmap->width));
        const int height = std::max<int>(1, static_cast<int16_t>(bitmap->height));
        if (built) {
            // The smaller ratio fits both sides and keeps the shape: 320x256 gives 68/320 = 0.2125
            // and is drawn at 68 by 54.4 pixels. The tooltip does the same within 512 by 384, here
            // at 1.5.
            const float s = std::min(68.0f / static_cast<float>(height), 68.0f / static_cast<float>(width));
            thumbnail.picture->DrawSized(ImVec2(static_cast<float>(width) * s, static_cast<float>(height) * s));
            if (ImGui::IsItemHovered()) {
                ImGui::BeginTooltip();
                const float big = std::min(384.0f / static_cast<float>(height), 512.0f / static_cast<float>(width));
                thumbnail.picture->DrawSized(ImVec2(static_cast<float>(width) * big, static_cast<float>(height) * big));
                ImGui::Text("%s  %dx%dx%d", shownName, width, height, static_cast<int16_t>(bitmap->depth));
                ImGui::EndTooltip();
            }
            ImGui::SameLine();
        }
        ImGui::BeginGroup();
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(shownName);
        ImGui::PopTextWrapPos();
        ImGui::TextDisabled("%dx%dx%d", static_cast<int16_t>(bitmap->width), static_cast<int16_t>(bitmap->height),
                            static_cast<int16_t>(bitmap->depth));
        ImGui::TextDisabled("$%06X", bitmap->address);
        ImGui::EndGroup();
        ImGui::EndChild();
        // After EndChild the child itself is the current item, so the click is tested against the
        // entry as a whole.
        if (ImGui::IsItemClicked()) m_selectedBitmap = bitmap->address;
        m_places["bitmapentry " + Hex6(bitmap->address)] = ItemCentre();
        if (isSelected) ImGui::PopStyleColor();
        m_lines += "bitmap\t" + Hex6(bitmap->address) + "\t" + name + "\t" + std::to_string(width) + "x" +
                   std::to_string(height) + "x" + std::to_string(static_cast<int16_t>(bitmap->depth)) + "\n";
        ImGui::PopID();
    }
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##bitmap_workspace", ImVec2(0.0f, 0.0f), false);
    if (selected) {
        m_lines += "selected\t" + Hex6(selected->address) + "\n";
        const std::string name = DebugBitmapDecoder::Name(*selected);
        if (ImGui::BeginTable("##bmpdetails", 2, ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit)) {
            ImGui::TableSetupColumn("Field");
            ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch);
            const auto row = [](const char* field, const std::string& value) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(field);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(value.c_str());
            };
            const int depth = static_cast<int16_t>(selected->depth);
            char text[96];
            row("Name", name.empty() ? "(unnamed)" : name);
            row("Type", DebugBitmapDecoder::TypeName(selected->type));
            std::snprintf(text, sizeof text, "%d x %d", static_cast<int16_t>(selected->width),
                          static_cast<int16_t>(selected->height));
            row("Dimensions", text);
            // The shift is limited to depths 0 to 30, as 1 << 31 does not fit an int. Depth 5
            // gives 32 colours; a depth outside the range shows 0.
            std::snprintf(text, sizeof text, "%d planes (%d colours)", depth,
                          depth >= 0 && depth < 31 ? 1 << depth : 0);
            row("Depth", text);
            std::snprintf(text, sizeof text, "%u bytes", selected->size);
            row("Size", text);
            std::snprintf(text, sizeof text, "%s (0x%X)", DebugBitmapDecoder::FlagWords(selected->flags).c_str(),
                          selected->flags);
            row("Flags", text);
            ImGui::EndTable();
        }
        ImGui::Spacing();
        DrawAddress("Bitmap data", selected->address, selected->size);
        if (chosenPalette) DrawAddress("Palette data", chosenPalette->address, chosenPalette->size);
        if (selected->flags & 6) ImGui::TextDisabled("Note: masked/HAM decoding is approximate in the preview.");
    }
    ImGui::Spacing();
    ImGui::TextUnformatted("Palette source");
    static const std::pair<int, const char*> kFixed[] = {{kLivePalette, "Live copper palette (COLOR00-31)"},
                                                         {kReplayPalette, "End-of-frame palette (replay copper)"},
                                                         {kGreyRamp, "Default ramp (grayscale)"}};
    // The text on the closed box. If no fixed label matches, chosenPalette is set, because the
    // fallback above has already replaced a stale address.
    std::string preview;
    for (const auto& [id, label] : kFixed)
        if (id == m_paletteChoice) preview = label;
    if (chosenPalette) preview = PaletteLabel(*chosenPalette);
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::BeginCombo("##pal", preview.c_str())) {
        for (const auto& [id, label] : kFixed) {
            if (ImGui::Selectable(label, id == m_paletteChoice)) m_paletteChoice = id;
            m_places["paletteitem " + std::to_string(id)] = ItemCentre();
        }
        for (const auto* palette : palettes) {
            ImGui::PushID(static_cast<int>(palette->address));
            if (ImGui::Selectable(PaletteLabel(*palette).c_str(),
                                  static_cast<int64_t>(palette->address) == m_paletteChoice))
                m_paletteChoice = palette->address;
            m_places["paletteitem " + std::to_string(palette->address)] = ItemCentre();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    m_places["palettecombo"] = ItemCentre();
    ImGui::Separator();
    ImGui::TextUnformatted("Palette");
    {
        // Swatches stand on a 14-pixel grid, 13 filled and 1 of gap. At 300 pixels 21 fit in a
        // row, so entry 21 starts the second. The minimum of 1 keeps the division valid in a very
        // narrow window.
        const int perRow = std::max(1, static_cast<int>(ImGui::GetContentRegionAvail().x / 14.0f));
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        ImDrawList* draw = ImGui::GetWindowDrawList();
        for (size_t i = 0; i < m_palette.size(); ++i) {
            const ImVec2 p(origin.x + static_cast<float>(static_cast<int>(i) % perRow) * 14.0f,
                           origin.y + static_cast<float>(static_cast<int>(i) / perRow) * 14.0f);
            draw->AddRectFilled(p, ImVec2(p.x + 13.0f, p.y + 13.0f), m_palette[i]);
            draw->AddRect(p, ImVec2(p.x + 13.0f, p.y + 13.0f), 0x80000000u);
        }
        // Rounds up: 32 entries at 21 a row take (32 + 20) / 21 = 2 rows. Draw-list shapes don't
        // move the layout cursor, so the Dummy reserves 2 * 14 + 4 = 32 pixels; without it the
        // next items would cover the swatches.
        const int rows = (static_cast<int>(m_palette.size()) + perRow - 1) / perRow;
        ImGui::Dummy(ImVec2(0.0f, static_cast<float>(rows) * 14.0f + 4.0f));
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Preview");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120.0f);
    ImGui::SliderInt("zoom", &m_zoom, 1, 8, "%d");
    // The preview has its own picture and cache, apart from the selected bitmap's thumbnail, so
    // each keeps track of its own last decode.
    if (selected && BuildPreview(*selected, m_preview, m_previewCache, key)) {
        ImGui::BeginChild("##preview", ImVec2(0.0f, 0.0f), true, ImGuiWindowFlags_HorizontalScrollbar);
        m_preview.DrawSized(
            ImVec2(static_cast<float>(m_preview.Width() * m_zoom), static_cast<float>(m_preview.Height() * m_zoom)));
        ImGui::EndChild();
        m_lines += "preview\t" + std::to_string(m_preview.Width()) + "\t" + std::to_string(m_preview.Height()) + "\n";
    } else {
        ImGui::TextDisabled("Cannot decode this bitmap (out of range or not in RAM).");
        m_lines += "preview\tnone\n";
    }
    ImGui::EndChild();
}

// Reports the latest draw, not the machine's present state. Places come sorted by name, as the map
// holds them; the lines follow in drawing order. A closed window reports nothing, even if an old
// record remains.
std::string DebuggerOrlimarView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    for (const auto& [name, centre] : m_places) out << name << "\t" << centre[0] << "\t" << centre[1] << "\n";
    out << m_lines;
    return out.str();
}

}  // namespace vsl::ui
