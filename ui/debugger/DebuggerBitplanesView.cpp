/*
 * Draws a debugger window that shows an Amiga screen's bitplanes as textures, either decoded from
 * memory or split into the regions of a frame trace. DrawContents runs the frame: it clears what
 * the last frame recorded, draws the toolbar, then takes either the trace path (RebuildTrace,
 * DrawTrace) or the decode path. On the decode path m_model decodes first, RebuildPictures turns a
 * new result into textures, and only then do the status bar, grid and inspector read them. Widgets
 * write straight into m_model, and changed preferences are saved at the end. The drawing code also
 * notes positions and text lines, which Describe later prints.
 */
#include "ui/debugger/DebuggerBitplanesView.h"
#include "ui/debugger/PackedColour.h"
#include "ui/debugger/TurboPlaceholder.h"

#include "ui/debugger/AddressLink.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/emulator/EmulatorView.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace vsl::ui {

namespace {

// The same glyph goes in front of the window title and is passed alone as a separate field, so
// both change together.
constexpr const char* kBitplanesGlyph = "\xef\x97\xbd";

}  // namespace

// The emulator view may be null, and code here tests it before use. The texture manager is kept
// because RebuildTrace makes more pictures later, one for each region.
DebuggerBitplanesView::DebuggerBitplanesView(EmulatorView* emulatorView, TextureManager* textures)
    : View({kName, kIdentity, std::string(kBitplanesGlyph) + " Bitplanes", "", kBitplanesGlyph, ImVec2(350, 400)}),
      m_emulatorView(emulatorView), m_composite(std::make_unique<PictureTexture>(textures)), m_textures(textures)
{
    // All eight slots are filled here, whatever the plane count, so the rest of the class
    // dereferences them without a null test. A plane that is not in use has its picture released,
    // not its slot reset.
    for (auto& plane : m_planes) plane = std::make_unique<PictureTexture>(textures);
}

// Brings the textures in line with the model's result. For each plane, and then for the composite,
// it compares what the texture was made from with what is wanted now, and uploads nothing, some
// rows or the whole picture. Call it after EnsureDecoded has returned true and SnapshotValid
// holds.
void DebuggerBitplanesView::RebuildPictures()
{
    const auto& result = m_model.Result();
    const int width = result.width, height = result.height;
    // One bit is one pixel, so 320 pixels take 40 bytes a row and 256 rows take 10240 bytes.
    // Negative sizes count as zero, which makes the loop below release the planes.
    const size_t rowBytes = static_cast<size_t>(std::max(width, 0) / 8);
    const size_t bytes = rowBytes * static_cast<size_t>(std::max(height, 0));
    // A picture made at the generation before, in the same colours, needs only the changed rows.
    const auto rowsToMake = [&](const PictureTexture& picture, const Made& made, const Made& wanted, int index) {
        // Nothing that shapes the picture has changed, so the span is empty and the caller uploads
        // nothing. The width test keeps a picture with no content from passing as up to date.
        if (picture.Width() > 0 && made.generation == wanted.generation && made.colour == wanted.colour &&
            made.table == wanted.table)
            return BitplanesModel::RowSpan{0, 0};
        // ChangedRows is trusted for one step of generation only. A picture two steps behind would
        // miss rows that changed in the step between, so it falls through to a full remake, as
        // does one of another size.
        if (picture.Width() == width && picture.Height() == height && made.generation + 1 == wanted.generation &&
            made.colour == wanted.colour && made.table == wanted.table)
            return m_model.ChangedRows(index);
        return BitplanesModel::RowSpan{0, height};
    };
    // The whole picture, or the rows alone (m_rgba holds what is to be stored); false when the rows
    // found no picture to go into.
    const auto store = [&](PictureTexture& picture, BitplanesModel::RowSpan rows) {
        // A span over the full height replaces the texture, so this branch also serves a new size
        // or a picture that does not exist yet.
        if (rows.first == 0 && rows.end == height) {
            picture.Set(m_rgba, width, height);
            return true;
        }
        // m_rgba holds only the rows of the span here, with the first of them at its start. A
        // false result sends the caller round its loop once more with the whole height.
        return picture.SetRows(m_rgba.data(), width, height, rows.first, rows.end);
    };
    for (size_t p = 0; p < 8; ++p) {
        const auto& planeBytes = result.planeBytes[p];
        // The size test also guards the copy below, which reads planeBytes by row offset. The
        // record is cleared with the picture, so a plane that comes back later is not compared
        // with its old state.
        if (static_cast<int>(p) >= result.planes || planeBytes.size() != bytes || bytes == 0) {
            m_planes[p]->Release();
            m_made[p] = {};
            continue;
        }
        // A plane is drawn in two colours: its own colour where the bit is set, and opaque black
        // where it is clear.
        const uint32_t set = OpaquePixelWord(m_model.PlaneColour(static_cast<int>(p)));
        const uint32_t clear = OpaquePixelWord(0xFF000000u);
        // The colour is part of the key, so a new plane colour remakes the picture even when its
        // bits are unchanged. The table stays empty, since only the composite uses one.
        const Made wanted{m_model.PixelGeneration(static_cast<int>(p)), set, {}};
        BitplanesModel::RowSpan rows = rowsToMake(*m_planes[p], m_made[p], wanted, static_cast<int>(p));
        // Recorded before the upload, which holds because the loop below ends with a whole-picture
        // store if the rows alone are refused.
        m_made[p] = wanted;
        if (rows.first >= rows.end) continue;
        // A byte's eight pixels as 32 bytes of RGBA, copied whole.
        std::array<std::array<uint32_t, 8>, 256> eight{};
        // Bit 7 is the leftmost pixel. The value 0x81, for example, gives the set colour in
        // entries 0 and 7 and the clear colour in the six between.
        for (size_t value = 0; value < 256; ++value)
            for (size_t bit = 0; bit < 8; ++bit) eight[value][bit] = (value >> (7 - bit)) & 1 ? set : clear;
        // Two passes at most: the first with the wanted rows, the second with the full height if
        // the texture could not take them. A successful store leaves the loop at once.
        for (int attempt = 0; attempt < 2 && rows.first < rows.end; ++attempt) {
            const size_t first = rowBytes * static_cast<size_t>(rows.first);
            const size_t end = rowBytes * static_cast<size_t>(rows.end);
            // Each plane byte becomes eight pixels of four bytes, hence 32. Two rows of a
            // 320-pixel plane are 80 bytes in and 2560 bytes out.
            m_rgba.resize((end - first) * 32);
            uint8_t* out = m_rgba.data();
            const uint8_t* in = planeBytes.data() + first;
            for (size_t b = 0; b < end - first; ++b) std::memcpy(out + 32 * b, eight[in[b]].data(), 32);
            if (store(*m_planes[p], rows)) break;
            rows = {0, height};
        }
    }
    // A composite that is hidden, or has no planes to combine, gives up its texture and its
    // record, so showing it again starts from nothing.
    if (!m_model.showComposite || result.planes <= 0) {
        m_composite->Release();
        m_madeComposite = {};
        return;
    }
    // Index 8 stands for the composite, after planes 0 to 7. Its colours are compared through the
    // table, so a palette change alone is enough to remake the whole picture.
    const Made wanted{m_model.PixelGeneration(8), 0, m_model.CompositeTable(result.planes)};
    BitplanesModel::RowSpan rows = rowsToMake(*m_composite, m_madeComposite, wanted, 8);
    m_madeComposite = wanted;
    for (int attempt = 0; attempt < 2 && rows.first < rows.end; ++attempt) {
        // The buffer is sized for the span alone, four bytes a pixel, and CompositeRows must fill
        // just those rows. With a width of 320, ten rows need 12800 bytes.
        m_rgba.resize(static_cast<size_t>(width) * 4 * static_cast<size_t>(rows.end - rows.first));
        m_model.CompositeRows(wanted.table, rows.first, rows.end, m_rgba.data());
        if (store(*m_composite, rows)) break;
        rows = {0, height};
    }
}

// Gives other code the plane textures without drawing the window. It runs the same decode and
// rebuild as DrawContents on the same model, so whichever runs first for a frame updates the
// pictures for both. The names returned refer to textures this view still owns, and a later
// rebuild may change or release them.
DebuggerBitplanesView::PlaneTextures DebuggerBitplanesView::GetPlaneTextures()
{
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    // Without a running emulator the model gets a null pointer and frame 0. Its existing result
    // may still be decoded, so the code below asks the result and not the emulator.
    if (m_model.EnsureDecoded(running ? &m_emulatorView->GetEmulator() : nullptr,
                              running ? m_emulatorView->GetEmulator().GetTotalFrames() : 0) &&
        m_model.SnapshotValid())
        RebuildPictures();
    PlaneTextures out;
    const auto& result = m_model.Result();
    if (!result.decoded) return out;
    // Limited to the eight texture slots. Entries past this count keep the defaults of the
    // returned structure.
    out.planes = std::clamp(result.planes, 0, 8);
    out.width = result.width;
    out.height = result.height;
    out.resolution = static_cast<int>(result.resolution);
    for (size_t p = 0; p < static_cast<size_t>(out.planes); ++p) {
        out.textures[p] = m_planes[p]->Name();
        out.addresses[p] = result.planePointers[p];
    }
    return out;
}

// Loads the stored settings into the model at once, so that DrawContents compares later changes
// with them. The pointer is kept, so the preferences must outlive the view or be replaced here;
// with null, settings still work but are not saved.
void DebuggerBitplanesView::SetUserPreferences(core::UserPreferences* preferences)
{
    m_preferences = preferences;
    if (m_preferences) m_model.ApplyPreferences(m_preferences->prefs.bitplanes);
}

// Draws one frame of the window. The order matters: records are cleared before anything is drawn,
// decoding comes before the panes that read the result, and the preferences are compared after the
// last widget.
void DebuggerBitplanesView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    // The centre of the title bar, whose height is one frame height. A window at x 100 that is 350
    // wide gives x 275.
    m_title = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    // This leaves before the clearing below, so in turbo Describe still reports the places and
    // trace lines of the last full drawing, with only the title position new.
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    // Taken before the first widget, since widgets change the model directly and leave no other
    // sign of what was changed.
    const BitplanesModel::Preferences before = m_model.CurrentPreferences();
    m_places.clear();
    m_paletteShown = 0;
    m_traceLines.clear();
    m_blitBox = {};
    m_tileRects.clear();
    DrawToolbar();
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    if (m_model.source == BitplanesModel::Source::FrameTrace) {
        // With no emulator running the old regions are kept, and DrawTrace goes on showing them.
        if (running) RebuildTrace(m_emulatorView->GetEmulator());
        DrawTrace();
    } else {
        const uint64_t newest = running ? m_emulatorView->GetEmulator().GetTotalFrames() : 0;
        // A paused emulator counts as stopped for the clock, but its memory and registers are
        // still handed to the decoder below.
        const double clock = ShownFrame::PaceClock(newest, running && !m_emulatorView->IsPaused());
        // The textures must be rebuilt here, before DrawGrid draws them, or the grid would pair
        // the new result's size and pointers with old pictures.
        if (m_model.EnsureDecoded(running ? &m_emulatorView->GetEmulator() : nullptr, newest, clock) &&
            m_model.SnapshotValid())
            RebuildPictures();
        ImGui::Separator();
        DrawStatusBar();
        ImGui::Separator();
        const ImVec2 free = ImGui::GetContentRegionAvail();
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        if (!m_model.showInspector) {
            ImGui::BeginChild("##bplpreview", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
            DrawGrid();
            ImGui::EndChild();
        } else if (free.x >= 720.0f) {
            // The inspector takes 30% of the width, held between 270 and 360. With 1000 free it
            // gets 300; with 800 the 240 is raised to 270. The preview gets the rest, less the
            // spacing.
            const float w = std::clamp(0.3f * free.x, 270.0f, 360.0f);
            ImGui::BeginChild("##bplpreview", ImVec2(free.x - w - spacing, 0), false,
                              ImGuiWindowFlags_HorizontalScrollbar);
            DrawGrid();
            ImGui::EndChild();
            ImGui::SameLine();
            ImGui::BeginChild("##bplinspector", ImVec2(w, 0));
            DrawControls();
            ImGui::EndChild();
        } else {
            // Too narrow for two columns, so the inspector goes below. The preview takes 62% of
            // the height but at least 140, for instance 310 of 500, and the inspector's zero size
            // means all that is left.
            ImGui::BeginChild("##bplpreview", ImVec2(0, std::max(0.62f * free.y, 140.0f)), false,
                              ImGuiWindowFlags_HorizontalScrollbar);
            DrawGrid();
            ImGui::EndChild();
            ImGui::BeginChild("##bplinspector", ImVec2(0, 0));
            DrawControls();
            ImGui::EndChild();
        }
    }
    // Every setting a widget changed this frame is kept, once.
    const BitplanesModel::Preferences after = m_model.CurrentPreferences();
    // Frames that change nothing do not reach Save. Without preferences the change still lives in
    // the model for as long as the view does.
    if (m_preferences && !(before == after)) {
        m_preferences->prefs.bitplanes = after;
        m_preferences->Save();
    }
}

// Draws the source buttons, then the switches for the decoded view, which the trace view leaves
// out. The choices act on the same frame, since DrawContents reads the model after this returns.
void DebuggerBitplanesView::DrawToolbar()
{
    using Source = BitplanesModel::Source;
    ImGui::TextDisabled("Source");
    const std::pair<const char*, Source> sources[] = {{"Auto", Source::Auto},
                                                      {"Frame boundary", Source::FrameBoundary},
                                                      {"Frame trace", Source::FrameTrace},
                                                      {"Manual", Source::Manual}};
    for (const auto& [label, source] : sources) {
        ImGui::SameLine(0.0f, 3.0f);
        if (ImGui::RadioButton(label, m_model.source == source)) {
            m_model.source = source;
            // Every source except Manual takes its geometry from registers, so this option has to
            // change together with the source.
            m_model.options.useRegisters = source != Source::Manual;
            // Forgets the picked region; DrawTrace turns -1 into the first one when it next has
            // regions.
            m_selectedRegion = -1;
        }
        m_places[std::string("source ") + label] = ItemCentre();
    }
    // The old switch's place, for scripts that still look for it.
    m_places["traceswitch"] = m_places["source Frame trace"];
    if (m_model.source == Source::FrameTrace) return;
    ImGui::Checkbox("Composite", &m_model.showComposite);
    ImGui::SameLine();
    ImGui::Checkbox("Palette", &m_model.applyPalette);
    ImGui::SameLine(0.0f, 18.0f);
    ImGui::Checkbox("Fit", &m_model.fitToWindow);
    m_places["fit"] = ItemCentre();
    if (!m_model.fitToWindow) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(110.0f);
        // The same limits as the Ctrl and wheel zoom in DrawGrid. The slider is hidden while Fit
        // is on because the zoom is then not used.
        ImGui::SliderFloat("##bplzoom", &m_model.zoom, 0.25f, 8.0f, "%.2fx");
    }
    ImGui::SameLine();
    ImGui::Checkbox("1:1 pixels", &m_model.lockAspect);
    ImGui::SameLine();
    if (ImGui::SmallButton(m_model.showInspector ? "Hide inspector" : "Show inspector"))
        m_model.showInspector = !m_model.showInspector;
    m_places["inspector"] = ItemCentre();
}

namespace {

// Any value other than the two named ones reads as LORES.
const char* ResolutionText(core::BitplaneResolution resolution)
{
    switch (resolution) {
    case core::BitplaneResolution::Hires: return "HIRES";
    case core::BitplaneResolution::SuperHires: return "SUPERHIRES";
    default: return "LORES";
    }
}

const char* DisplayModeText(core::BitplaneDisplayMode mode)
{
    switch (mode) {
    case core::BitplaneDisplayMode::Ehb: return "EHB";
    case core::BitplaneDisplayMode::DualPlayfield: return "dual playfield";
    case core::BitplaneDisplayMode::Ham6: return "HAM6";
    case core::BitplaneDisplayMode::Ham8: return "HAM8";
    default: return "indexed";
    }
}

// Shared by the notice count in the status bar and the diagnostics list in the inspector, so a
// severity has the same colour in both.
const ImVec4 kNoticeError(1.0f, 0.35f, 0.3f, 1.0f);
const ImVec4 kNoticeWarning(1.0f, 0.75f, 0.25f, 1.0f);

}  // namespace

// Sums up the current result in one line, with arrows to step between trace regions when the
// automatic source has fallen back on one, and a notice count whose tooltip holds the messages.
void DebuggerBitplanesView::DrawStatusBar()
{
    using Source = BitplanesModel::Source;
    if (!m_model.SnapshotValid()) {
        ImGui::TextDisabled("No live custom-register snapshot is available.");
        return;
    }
    const auto& result = m_model.Result();
    // Zero or more is the index of the trace region that the picture comes from; a negative value
    // means the trace is not in use.
    const int fallback = m_model.FallbackRegion();
    // There is no case for the frame trace, because DrawContents draws this bar only for the other
    // sources.
    const char* from = m_model.source == Source::Manual          ? "manual"
                       : m_model.source == Source::FrameBoundary ? "frame boundary"
                       : fallback >= 0                           ? "auto \xc2\xb7 trace fallback"
                                                                 : "auto \xc2\xb7 frame boundary";
    ImGui::Text("%s  |  %d plane%s  |  %s %dx%d  |  %s  |  %s", from, result.planes, result.planes == 1 ? "" : "s",
                ResolutionText(result.resolution), result.width, result.height,
                result.interleaved ? "interleaved" : "planar", DisplayModeText(result.displayMode));
    if (fallback >= 0) {
        const auto& regions = m_model.Trace().Regions();
        const auto& region = regions[size_t(fallback)];
        ImGui::SameLine(0.0f, 12.0f);
        ImGui::PushID("auto_trace_navigation");
        // The decode for this frame has already run, so the region picked here can show from the
        // next frame at the earliest.
        if (ImGui::ArrowButton("previous", ImGuiDir_Left)) m_model.autoRegion = m_model.Trace().Adjacent(fallback, -1);
        ImGui::SameLine();
        ImGui::Text("region %d/%zu \xc2\xb7 lines %d\xe2\x80\x93%d", fallback + 1, regions.size(), region.firstLine,
                    region.endLine);
        ImGui::SameLine();
        if (ImGui::ArrowButton("next", ImGuiDir_Right)) m_model.autoRegion = m_model.Trace().Adjacent(fallback, +1);
        ImGui::PopID();
    }
    if (!result.diagnostics.empty()) {
        ImGui::SameLine(0.0f, 12.0f);
        const int count = static_cast<int>(result.diagnostics.size());
        ImGui::TextColored(result.HasErrors() ? kNoticeError : kNoticeWarning, "%d notice%s", count,
                           count == 1 ? "" : "s");
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            // Wraps the messages at 30 font heights, since a tooltip otherwise grows as wide as
            // its longest line.
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
            for (const auto& note : result.diagnostics) ImGui::TextUnformatted(note.message.c_str());
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
    }
}

// Shows a plane address in one of three ways: dashes for zero, which counts as no pointer, a link
// when an address context is set, and plain text otherwise. The id must be unique within the
// current ImGui scope, so callers number it.
void DebuggerBitplanesView::DrawPtrLink(const char* id, uint32_t address)
{
    if (address == 0) {
        ImGui::TextDisabled("---");
    } else if (addressContext) {
        DrawAddressLink(id, address, "$%06X", *addressContext, AddressLinkHost::DebuggerWindow,
                        AddressDefault::ShowInMemoryMap);
    } else {
        ImGui::Text("$%06X", address);
    }
}

// Lays out one tile for each plane and, if wanted, one for the composite. It draws the textures
// made by RebuildPictures and notes each drawn tile's rectangle for Describe.
void DebuggerBitplanesView::DrawGrid()
{
    using Source = BitplanesModel::Source;
    if (!m_model.SnapshotValid()) {
        ImGui::TextDisabled("No emulator register snapshot is available.");
        return;
    }
    const auto& result = m_model.Result();
    if (result.planes <= 0) {
        ImGui::TextDisabled(
            "%s", m_model.source == Source::Auto
                      ? "No bitplanes are active at the frame boundary and no usable trace region was captured."
                      : "No bitplanes are enabled in the frame-boundary BPLCON0.");
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    // Fit has to be switched off here, because the zoom is ignored while it is on. One wheel notch
    // changes the zoom by 0.25, so 2.0 becomes 2.25. The hover test leaves scrolling over other
    // windows alone.
    if (io.KeyCtrl && io.MouseWheel != 0.0f && ImGui::IsWindowHovered()) {
        m_model.fitToWindow = false;
        m_model.zoom = std::clamp(m_model.zoom + 0.25f * io.MouseWheel, 0.25f, 8.0f);
    }
    // Horizontal size of a pixel against its height. A hires picture 640 wide is drawn as 320 and
    // a superhires one 1280 wide also as 320, so they keep the shape of a lores screen. With 1:1
    // pixels the factor stays 1 and the 640 are drawn in full.
    const float aspect = m_model.lockAspect                                          ? 1.0f
                         : result.resolution == core::BitplaneResolution::Hires      ? 0.5f
                         : result.resolution == core::BitplaneResolution::SuperHires ? 0.25f
                                                                                     : 1.0f;
    const int planes = std::min(result.planes, 8);
    // The composite comes last, so its tile index equals the plane count. The loop tells it apart
    // by that.
    const int tiles = planes + (m_model.showComposite ? 1 : 0);
    // At least 1, so that the size can be divided by and an empty result still has a tile to lay
    // out.
    const float baseW = std::max(static_cast<float>(result.width) * aspect, 1.0f);
    const float baseH = std::max(static_cast<float>(result.height), 1.0f);
    const ImVec2 free = ImGui::GetContentRegionAvail();
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    BitplanesModel::Grid grid;
    if (m_model.fitToWindow) {
        // Fit picks scale and columns together. The text line height is passed along because each
        // tile has a heading above its picture.
        grid = BitplanesModel::FitGrid(tiles, baseW, baseH, free.x, free.y, spacing.x, spacing.y,
                                       ImGui::GetTextLineHeightWithSpacing());
    } else {
        grid.scale = m_model.zoom;
        // Adding one spacing to both sides counts the gaps correctly: 1000 free, tiles of 320 and
        // a spacing of 8 give 1008 / 328, so 3 columns. The lower limit of 1 is needed because the
        // loop takes a remainder by this number.
        grid.columns = std::clamp(static_cast<int>((free.x + spacing.x) / (baseW * grid.scale + spacing.x)), 1, tiles);
    }
    std::optional<BitplanesModel::BlitBox> blit;
    // The outline is in fractions of the picture, so it can be scaled to a tile of any size. It
    // stays empty when no blit is active.
    if (m_activeBlit) blit = BitplanesModel::BlitOutline(*m_activeBlit, result);
    for (int t = 0; t < tiles; ++t) {
        const bool composite = t == planes;
        if (t % grid.columns != 0) ImGui::SameLine();
        // Heading and picture form one group, so that SameLine places the next tile beside both
        // and not beside the picture alone.
        ImGui::BeginGroup();
        if (composite) {
            ImGui::TextColored(ImVec4(1.0f, 0.85f, 0.3f, 1.0f), "Composite");
        } else {
            ImGui::TextColored(ImVec4(0.6f, 0.9f, 0.6f, 1.0f), "BPL%d", t + 1);
            ImGui::SameLine(0.0f, 6.0f);
            char id[16];
            std::snprintf(id, sizeof id, "tile%d", t);
            DrawPtrLink(id, result.planePointers[static_cast<size_t>(t)]);
        }
        // With eight planes the composite's index is 8, one past the last plane, so the composite
        // test must come before the array access.
        const PictureTexture& picture = composite ? *m_composite : *m_planes[static_cast<size_t>(t)];
        const ImVec2 corner = ImGui::GetCursorScreenPos();
        if (picture.Width() > 0 && picture.Height() > 0) {
            const ImVec2 size(static_cast<float>(picture.Width()) * grid.scale * aspect,
                              static_cast<float>(picture.Height()) * grid.scale);
            picture.DrawSized(size);
            // The first number is 0 for the composite, otherwise the plane counted from 1; the
            // corners follow in screen coordinates. Describe prints them in this order.
            m_tileRects.push_back(
                {static_cast<float>(composite ? 0 : t + 1), corner.x, corner.y, corner.x + size.x, corner.y + size.y});
            // The composite shows the outline whichever plane is written to; among the planes only
            // the one concerned does.
            if (blit && (composite || blit->plane == t)) {
                const ImVec2 a(corner.x + blit->x0 * size.x, corner.y + blit->y0 * size.y);
                const ImVec2 b(corner.x + blit->x1 * size.x, corner.y + blit->y1 * size.y);
                ImGui::GetWindowDrawList()->AddRectFilled(a, b, 0x3278FF5Au);
                ImGui::GetWindowDrawList()->AddRect(a, b, 0xEB78FF5Au, 0.0f, 0, 2.0f);
                // Only the box on the plane's own tile is kept. The composite tile comes later in
                // the loop and would otherwise overwrite it.
                if (!composite) m_blitBox = {static_cast<float>(blit->plane + 1), a.x, a.y, b.x, b.y};
            }
            m_places[composite ? std::string("tile composite") : "tile " + std::to_string(t + 1)] = ItemCentre();
            // The hover test means the last item, which is still the picture: the draw list calls
            // above add no item.
            if (ImGui::IsItemHovered())
                DrawPixelTooltip(picture, composite ? -1 : t, corner, grid.scale * aspect, grid.scale);
        } else {
            const ImVec2 size(std::max(baseW * grid.scale, 64.0f), std::max(baseH * grid.scale, 32.0f));
            // Text and lines on the draw list take up no room, so the Dummy reserves the tile's
            // place and keeps the grid in step. The minimum of 64 x 32 leaves space for the word
            // inside.
            ImGui::Dummy(size);
            ImDrawList* list = ImGui::GetWindowDrawList();
            list->AddRect(corner, ImVec2(corner.x + size.x, corner.y + size.y), 0xC8505050u);
            list->AddText(ImVec2(corner.x + size.x * 0.5f - 20.0f, corner.y + size.y * 0.5f - 7.0f), 0xFF787878u,
                          "(empty)");
        }
        ImGui::EndGroup();
    }
}

// Shows an enlarged patch around the mouse and the facts about the pixel under it. A plane of -1
// means the composite. The scales are screen units for each picture pixel and must not be zero,
// since the mouse position is divided by them.
void DebuggerBitplanesView::DrawPixelTooltip(const PictureTexture& picture, int plane, ImVec2 corner, float scaleX,
                                             float scaleY)
{
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // At a scale of 2, a mouse 37 units right of the corner is on pixel 18.
    const int x = static_cast<int>((mouse.x - corner.x) / scaleX);
    const int y = static_cast<int>((mouse.y - corner.y) / scaleY);
    const int w = picture.Width(), h = picture.Height();
    // The far edge of the item can come out as x equal to w, one past the last pixel, so the
    // limits are tested before anything is read.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const auto& result = m_model.Result();
    ImGui::BeginTooltip();
    // 20 x 10 pixels around the one under the mouse, 16 times larger.
    const int ox = std::clamp(x - 10, 0, std::max(w - 20, 0));
    // Near an edge the patch moves inwards and the pixel is no longer in its middle. In a picture
    // 256 high, y 254 gives 249, which is held at 246, the last start with ten full rows.
    const int oy = std::clamp(y - 5, 0, std::max(h - 10, 0));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The image takes its part of the texture as fractions from 0 to 1. Twenty pixels over 320
    // units give the factor of 16 that the cell below relies on.
    ImGui::Image(TextureManager::ToImTextureID(picture.Name()), ImVec2(320.0f, 160.0f),
                 ImVec2(static_cast<float>(ox) / static_cast<float>(w), static_cast<float>(oy) / static_cast<float>(h)),
                 ImVec2(static_cast<float>(ox + 20) / static_cast<float>(w),
                        static_cast<float>(oy + 10) / static_cast<float>(h)));
    // Uses the distance from the patch's start, so the frame stays on the right pixel when the
    // patch was moved at an edge. Away from the edges the cell starts 160 units in.
    const ImVec2 cell(at.x + static_cast<float>(x - ox) * 16.0f, at.y + static_cast<float>(y - oy) * 16.0f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRect(cell, ImVec2(cell.x + 16.0f, cell.y + 16.0f), 0xDC000000u, 0.0f, 0, 1.5f);
    list->AddRect(cell, ImVec2(cell.x + 16.0f, cell.y + 16.0f), 0xFFFFFFFFu, 0.0f, 0, 2.0f);
    ImGui::Separator();
    if (plane >= 0) {
        ImGui::Text("Plane %d  pixel (%d, %d)", plane + 1, x, y);
        // The leftmost pixel of a byte is bit 7, so x 10, with remainder 2, is bit 5.
        ImGui::Text("Addr: $%06X  bit %d", BitplanesModel::PixelAddress(result, plane, x, y, w), 7 - (x % 8));
    } else {
        // The pixels are stored row after row: x 5 in row 2 of a picture 320 wide is entry 645. An
        // entry outside the result reads as index 0.
        const size_t at8 = static_cast<size_t>(x) + static_cast<size_t>(w) * static_cast<size_t>(y);
        const int index = at8 < result.pixels.size() ? result.pixels[at8] : 0;
        const auto table = m_model.CompositeTable(result.planes);
        const uint32_t colour = index < static_cast<int>(table.size()) ? table[static_cast<size_t>(index)] : 0;
        // The table holds red in the lowest byte, as the textures do. PreviewRgb in DrawPalette
        // has red in the highest of its three, so the two must not be mixed.
        const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
        ImGui::Text("Composite  pixel (%d, %d)", x, y);
        ImGui::ColorButton("##pixcol", ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f),
                           ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoAlpha, ImVec2(16.0f, 16.0f));
        ImGui::SameLine();
        ImGui::BeginGroup();
        ImGui::Text("Index: %d  ($%02X)", index, index);
        ImGui::Text("RGB:   %d, %d, %d", r, g, b);
        ImGui::Text("Hex:   #%02X%02X%02X", r, g, b);
        ImGui::EndGroup();
    }
    ImGui::EndTooltip();
}

// Edits the decode options in place. DrawContents has already decoded and drawn the grid by now,
// so a change shows from the next frame on.
void DebuggerBitplanesView::DrawControls()
{
    using Source = BitplanesModel::Source;
    auto& o = m_model.options;
    const auto& result = m_model.Result();
    const auto& registers = m_model.Registers();
    if (m_model.source == Source::Manual) {
        ImGui::Separator();
        ImGui::TextDisabled("Manual geometry");
        ImGui::SetNextItemWidth(-1.0f);
        ImGui::SliderInt("Planes", &o.planes, 1, 8, "%d");
        ImGui::InputInt("Width", &o.width, 16, 64);
        ImGui::InputInt("Height", &o.height, 1, 16);
        // InputInt accepts any number, so width and height are brought back into range each time
        // the panel is drawn, before another decode can see them.
        o.width = BitplanesModel::ManualWidth(o.width);
        o.height = std::clamp(o.height, 1, 576);
        // The button has to stand first in the condition. With the snapshot test in front, it
        // would vanish whenever there is no snapshot.
        if (ImGui::Button("Use detected geometry") && m_model.SnapshotValid()) {
            // A separate decode with fresh options, so that the manual values do not influence
            // what is detected. Only the plane count, width and height are taken over; the model's
            // own result is not touched.
            core::BitplaneDecodeOptions detect;
            detect.planes = 3;
            detect.oddStride = detect.evenStride = 40;
            const auto found = core::BitplaneDecoder::Decode(registers.regs, detect, {}, false);
            // At least one plane, to stay within the slider's range even when the registers have
            // none switched on.
            o.planes = std::max(found.planes, 1);
            o.width = BitplanesModel::ManualWidth(found.width);
            o.height = std::clamp(found.height, 1, 576);
        }
        ImGui::Separator();
        ImGui::TextDisabled("Plane addresses");
        ImGui::Checkbox("Use live register pointers", &o.useLivePointers);
        // With live pointers on, the typed addresses stay visible but greyed out, and they keep
        // their values for when the switch is turned off.
        ImGui::BeginDisabled(o.useLivePointers);
        for (int p = 0; p < std::clamp(o.planes, 1, 8); ++p) {
            char label[24];
            std::snprintf(label, sizeof label, "BPL%d##manualptr", p + 1);
            ImGui::InputScalar(label, ImGuiDataType_U32, &o.planePointers[static_cast<size_t>(p)], nullptr, nullptr,
                               "%06X", ImGuiInputTextFlags_CharsHexadecimal);
        }
        ImGui::EndDisabled();
        if (!o.useLivePointers && ImGui::Button("Copy live pointers") && m_model.SnapshotValid()) {
            // Registers are indexed by word, so their byte offsets are halved. Plane 2 (p = 1) has
            // its high word at 0x0E4, entry 114, and its low word at 0x0E6, entry 115; the words
            // 0x0002 and 0x1A00 join to 0x00021A00.
            for (size_t p = 0; p < 8; ++p)
                o.planePointers[p] =
                    (uint32_t(registers.regs[(0x0E0 + 4 * p) / 2]) << 16) | registers.regs[(0x0E2 + 4 * p) / 2];
        }
    }
    if (ImGui::CollapsingHeader("Decode overrides", ImGuiTreeNodeFlags_DefaultOpen)) {
        // Manual mode has its own width and height fields above, bound to the same two values.
        if (m_model.source != Source::Manual) {
            ImGui::Checkbox("Override width", &o.overrideWidth);
            ImGui::InputInt("Width##override", &o.width, 16, 64);
            ImGui::Checkbox("Override height", &o.overrideHeight);
            ImGui::InputInt("Height##override", &o.height, 1, 16);
            o.width = BitplanesModel::ManualWidth(o.width);
            o.height = std::clamp(o.height, 1, 576);
            // Going back to detection here only means switching the overrides off. The typed
            // numbers stay and apply again when an override is ticked.
            if ((o.overrideWidth || o.overrideHeight) && ImGui::Button("Use detected geometry"))
                o.overrideWidth = o.overrideHeight = false;
        }
        ImGui::Checkbox("Detect interleaving", &o.detectInterleave);
        if (o.detectInterleave) {
            ImGui::SameLine();
            ImGui::TextDisabled("Detected: %s", result.interleaved ? "interleaved" : "planar");
        } else {
            ImGui::Checkbox("Interleaved", &o.interleaved);
        }
        ImGui::Checkbox("Override BPL1MOD", &o.overrideBpl1mod);
        ImGui::InputInt("BPL1MOD", &o.bpl1mod, 1, 100);
        ImGui::Checkbox("Override BPL2MOD", &o.overrideBpl2mod);
        ImGui::InputInt("BPL2MOD", &o.bpl2mod, 1, 100);
        ImGui::Checkbox("Explicit odd-plane stride", &o.explicitOddStride);
        ImGui::InputInt("Odd stride (bytes)", &o.oddStride, 1, 16);
        ImGui::Checkbox("Explicit even-plane stride", &o.explicitEvenStride);
        ImGui::InputInt("Even stride (bytes)", &o.evenStride, 1, 16);
        // Held in range after the input, as with the width above: a stride is at least one byte,
        // so zero and negative numbers are not kept.
        o.oddStride = std::clamp(o.oddStride, 1, 16384);
        o.evenStride = std::clamp(o.evenStride, 1, 16384);
    }
    const bool paletteOpen = ImGui::CollapsingHeader("Palette");
    // The header's position has to be taken before DrawPalette adds items of its own, which is why
    // the open state is stored first.
    m_places["paletteheader"] = ItemCentre();
    if (paletteOpen) DrawPalette();
    if (ImGui::CollapsingHeader("Registers")) {
        const int fallback = m_model.FallbackRegion();
        // With a fallback region the registers are those captured for its lines, so the lines are
        // named here to keep the values from being read as the frame's last state.
        if (fallback >= 0) {
            const auto& region = m_model.Trace().Regions()[size_t(fallback)];
            ImGui::TextDisabled("Captured values for scanlines %d\xe2\x80\x93%d", region.firstLine, region.endLine);
        }
        const auto& r = registers.regs;
        ImGui::TextDisabled("BPLCON0  $%04X", r[0x100 / 2]);
        ImGui::TextDisabled("BPLCON1  $%04X", r[0x102 / 2]);
        ImGui::TextDisabled("DDF       $%04X / $%04X", r[0x092 / 2], r[0x094 / 2]);
        ImGui::TextDisabled("DIW       $%04X / $%04X", r[0x08E / 2], r[0x090 / 2]);
        ImGui::TextDisabled("DIWHIGH   $%04X", r[0x1E4 / 2]);
        ImGui::TextDisabled("FMODE     $%04X", r[0x1FC / 2]);
        const int rowBytes = result.width / 8;
        // The bytes from one row of a plane to its next. At 320 pixels a row is 40 bytes, so a
        // planar picture with an odd modulo of 8 shows 48. An interleaved picture uses one figure
        // for odd and even planes.
        const int odd = result.interleaved ? result.oddModulo + rowBytes * result.planes : rowBytes + result.oddModulo;
        const int even = result.interleaved ? odd : rowBytes + result.evenModulo;
        ImGui::TextDisabled("Stride    %d / %d bytes", odd, even);
        for (int p = 0; p < result.planes && p < 8; ++p) {
            ImGui::TextDisabled("BPL%dPT", p + 1);
            ImGui::SameLine();
            char id[24];
            std::snprintf(id, sizeof id, "inspector%d", p);
            DrawPtrLink(id, result.planePointers[static_cast<size_t>(p)]);
        }
    }
    // The section appears only when there are notes, and starts open when one of them is an error.
    if (!result.diagnostics.empty() &&
        ImGui::CollapsingHeader("Diagnostics", result.HasErrors() ? ImGuiTreeNodeFlags_DefaultOpen : 0)) {
        for (const auto& note : result.diagnostics) {
            ImGui::Bullet();
            ImGui::TextColored(note.severity == core::BitplaneDiagnosticSeverity::Error ? kNoticeError : kNoticeWarning,
                               "%s", note.message.c_str());
            if (note.address != 0) {
                ImGui::Indent();
                char id[32];
                // The note's own place in memory serves as the id, so two notes about the same
                // address still get separate links.
                std::snprintf(id, sizeof id, "diag%p", static_cast<const void*>(&note));
                DrawPtrLink(id, note.address);
                ImGui::Unindent();
            }
        }
    }
}

// Draws the colours the current plane count can reach as swatches, with the register's number and
// value in a tooltip.
void DebuggerBitplanesView::DrawPalette()
{
    const auto& result = m_model.Result();
    if (!m_model.SnapshotValid() || result.planes <= 0) {
        ImGui::TextDisabled("-");
        return;
    }
    // The AGA chips' 256 registers of 24 bits, smaller and sixteen to a row; else up to 32 words.
    const bool wide = m_model.PaletteEntries() > 32;
    // The planes set how many colours can be used and the chip sets how many exist: 3 planes give
    // 8 swatches, while 8 planes with 32 entries give 32.
    const int count = std::min(1 << std::min(result.planes, 8), m_model.PaletteEntries());
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float side = wide ? 14.0f : 25.0f;
    // The same column count as in DrawGrid, with an upper limit. A width of 300 with a spacing of
    // 8 and swatches of 25 gives 308 / 33, so 9, which is held at 8.
    const int perRow =
        std::clamp(static_cast<int>((ImGui::GetContentRegionAvail().x + spacing) / (spacing + side)), 1, wide ? 16 : 8);
    for (int i = 0; i < count; ++i) {
        if (i % perRow != 0) ImGui::SameLine();
        const uint32_t rgb = m_model.PreviewRgb(i);
        const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
                  b = static_cast<int>(rgb & 0xFF);
        char id[16];
        std::snprintf(id, sizeof id, "##palette%d", i);
        ImGui::ColorButton(id, ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f),
                           ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoTooltip, ImVec2(side, side));
        m_places["swatch " + std::to_string(i)] = ItemCentre();
        // Counts the swatches really drawn, for Describe. It stays 0 when the palette section is
        // closed.
        ++m_paletteShown;
        if (!ImGui::IsItemHovered()) continue;
        if (wide) {
            ImGui::SetTooltip("COLOR%03d  #%02X%02X%02X", i, r, g, b);
        } else {
            // The narrow palette also shows the colour as the register's own three hex digits, one
            // for each of red, green and blue.
            ImGui::SetTooltip("COLOR%02d  $%03X  #%02X%02X%02X", i, m_model.PreviewColor(i), r, g, b);
        }
    }
}

// Splits the latest frame into regions and makes a preview texture for each. It works once for
// each frame number, so a paused emulator costs nothing more and keeps its pictures.
void DebuggerBitplanesView::RebuildTrace(AmigaEmulator& emulator)
{
    if (emulator.GetTotalFrames() == m_traceFrame) return;
    m_traceFrame = emulator.GetTotalFrames();
    core::Custom registers{};
    const bool valid = emulator.GetCustomRegisters(registers);
    // If the registers cannot be read, the regions are built from the two logs alone and the
    // modulos below count as zero.
    m_trace.Build(BitplaneTraceRegions::PointerLog(emulator), BitplaneTraceRegions::CopperLog(emulator),
                  valid ? &registers : nullptr);
    const auto memory = emulator.GetMemoryRegions();
    // Modulos are signed 16-bit numbers, so the word 0xFFD8 must become -40 and not 65496. One
    // pair, as read now, serves all regions of the frame.
    const int16_t modulo1 = valid ? static_cast<int16_t>(registers.regs[0x108 / 2]) : 0;
    const int16_t modulo2 = valid ? static_cast<int16_t>(registers.regs[0x10A / 2]) : 0;
    m_regionPictures.clear();
    for (int i = 0; i < static_cast<int>(m_trace.Regions().size()); ++i) {
        auto picture = std::make_unique<PictureTexture>(m_textures);
        int width = 0, height = 0;
        const auto rgba = m_trace.Preview(i, memory, modulo1, modulo2, width, height);
        // A region without a preview still adds its empty picture. DrawTrace uses the region's
        // index for both lists, so they must have the same length and order.
        if (!rgba.empty()) picture->Set(rgba, width, height);
        m_regionPictures.push_back(std::move(picture));
    }
    // A new frame may have fewer regions than the last. A selection past the end moves to the
    // first one, or to -1 when there are none.
    if (m_selectedRegion >= static_cast<int>(m_trace.Regions().size()))
        m_selectedRegion = m_trace.Regions().empty() ? -1 : 0;
}

// Lists the regions of the traced frame in a table and shows the selected one in detail below it.
// It reads what RebuildTrace last left in m_trace and m_regionPictures, and adds text lines for
// Describe as it goes.
void DebuggerBitplanesView::DrawTrace()
{
    const auto& regions = m_trace.Regions();
    // Written before the early return, so that Describe also reports a count of zero.
    m_traceLines += "regions\t" + std::to_string(regions.size()) + "\n";
    if (regions.empty()) {
        ImGui::TextDisabled("No bitplane instances detected this frame.");
        ImGui::TextDisabled("BplptEvent capture may not be active.");
        return;
    }
    // The detail pane always shows one region: the first until another is picked.
    if (m_selectedRegion < 0 || m_selectedRegion >= static_cast<int>(regions.size())) m_selectedRegion = 0;
    ImGui::TextDisabled("%zu display region%s", regions.size(), regions.size() == 1 ? "" : "s");
    ImGui::SameLine();
    ImGui::TextDisabled("\xc2\xb7 select a region to inspect it");
    // The detail pane gets half of the height left at this point; the table takes the other half
    // and scrolls inside it.
    const float detail = m_selectedRegion >= 0 ? ImGui::GetContentRegionAvail().y * 0.5f : 0.0f;
    if (ImGui::BeginTable("bpl_trace_tbl", 4,
                          ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                              ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH |
                              ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY,
                          ImVec2(0.0f, m_selectedRegion >= 0 ? ImGui::GetContentRegionAvail().y - detail : 0.0f))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Scanlines", ImGuiTableColumnFlags_WidthFixed, 76.0f);
        ImGui::TableSetupColumn("Mode", ImGuiTableColumnFlags_WidthFixed, 86.0f);
        ImGui::TableSetupColumn("Region preview", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("BPL1PT", ImGuiTableColumnFlags_WidthFixed, 76.0f);
        ImGui::TableHeadersRow();
        for (int i = 0; i < static_cast<int>(regions.size()); ++i) {
            const auto& region = regions[static_cast<size_t>(i)];
            ImGui::PushID(i);
            ImGui::TableNextRow(ImGuiTableRowFlags_None, 76.0f);
            ImGui::TableNextColumn();
            // The selectable covers the whole row and moves the cursor past itself. The saved
            // position lets the text be drawn on top of it, and the overlap flag lets items in the
            // row still receive the mouse.
            const ImVec2 top = ImGui::GetCursorPos();
            if (ImGui::Selectable("##region", m_selectedRegion == i,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                                  ImVec2(0.0f, 72.0f)))
                m_selectedRegion = i;
            m_places["region " + std::to_string(i)] = ItemCentre();
            ImGui::SetCursorPos(top);
            ImGui::Text("%d\xe2\x80\x93%d", region.firstLine, region.endLine);
            // The end line is not part of the region, so 44 to 300 is 256 lines.
            ImGui::TextDisabled("%d lines", std::max(0, region.endLine - region.firstLine));
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(BitplaneTraceRegions::ResolutionName(region.resolution));
            ImGui::TextDisabled("%d plane%s", region.planes, region.planes == 1 ? "" : "s");
            if (region.ham)
                ImGui::TextDisabled("HAM");
            else if (region.dualPlayfield)
                ImGui::TextDisabled("Dual PF");
            ImGui::TableNextColumn();
            const PictureTexture& picture = *m_regionPictures[static_cast<size_t>(i)];
            if (picture.Width() > 0) {
                const float w = static_cast<float>(picture.Width()), h = static_cast<float>(picture.Height());
                // The smaller factor wins, so the picture fits both the row and the column. A 320
                // x 256 preview in a column 200 wide gives 68 / 256 against 196 / 320, and is
                // drawn 85 x 68.
                const float s = std::min(68.0f / h, std::max(ImGui::GetContentRegionAvail().x - 4.0f, 24.0f) / w);
                const float drawnHeight = std::max(1.0f, h * s);
                // Centres a low, wide preview in the 68 units that the row has for it.
                ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (68.0f - drawnHeight) * 0.5f);
                picture.DrawSized(ImVec2(std::max(1.0f, w * s), drawnHeight));
            } else {
                ImGui::TextDisabled("No preview data");
            }
            ImGui::TableNextColumn();
            if (region.pointers[0] == 0)
                ImGui::TextDisabled("---");
            else
                ImGui::Text("$%06X", region.pointers[0]);
            char line[96];
            // The table is filled without a clipper, so rows scrolled out of view are reported
            // too.
            std::snprintf(line, sizeof line, "regionrow\t%d\t%d\t%d\t%d\t$%06X\n", i, region.firstLine, region.endLine,
                          region.planes, region.pointers[0]);
            m_traceLines += line;
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (m_selectedRegion < 0 || m_selectedRegion >= static_cast<int>(regions.size())) return;
    const auto& region = regions[static_cast<size_t>(m_selectedRegion)];
    const PictureTexture& picture = *m_regionPictures[static_cast<size_t>(m_selectedRegion)];
    ImGui::BeginChild("##trace_detail");
    ImGui::TextColored(ImVec4(0.95f, 0.82f, 0.35f, 1.0f), "Region %d", m_selectedRegion + 1);
    ImGui::SameLine();
    ImGui::TextDisabled("scanlines %d\xe2\x80\x93%d \xc2\xb7 %d lines", region.firstLine, region.endLine,
                        std::max(0, region.endLine - region.firstLine));
    ImGui::Separator();
    ImGui::TextUnformatted("Preview");
    if (picture.Width() > 0) {
        const float w = static_cast<float>(picture.Width()), h = static_cast<float>(picture.Height());
        const ImVec2 room = ImGui::GetContentRegionAvail();
        // Fits the picture to 42% of the room's height, held between 80 and 300, and to its width,
        // but never enlarges it more than four times. A 320 x 256 preview in a room 600 x 500 gets
        // 210 / 256 and is drawn about 262 x 210.
        const float s = std::min({std::clamp(room.y * 0.42f, 80.0f, 300.0f) / h, room.x / w, 4.0f});
        if (w * s < room.x) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (room.x - w * s) * 0.5f);
        picture.DrawSized(ImVec2(w * s, h * s));
        // The item rectangle is that of the picture just drawn, so no other item may come between
        // the two.
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), 0xC8A0A0A0u);
        m_traceLines += "regiondetail\t" + std::to_string(m_selectedRegion) + "\t" + std::to_string(picture.Width()) +
                        "\t" + std::to_string(picture.Height()) + "\n";
    } else {
        ImGui::TextDisabled("No preview data is available for this region.");
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Display state");
    if (ImGui::BeginTable("##trace_state", 2)) {
        // Draws the value before it returns, which is why the one text buffer below can be filled
        // again for the next row.
        const auto cell = [](const char* name, const std::string& value) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextDisabled("%s", name);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(value.c_str());
        };
        char text[64];
        cell("Resolution", BitplaneTraceRegions::ResolutionName(region.resolution));
        std::snprintf(text, sizeof text, "%d plane%s%s%s", region.planes, region.planes == 1 ? "" : "s",
                      region.ham ? " \xc2\xb7 HAM" : "", region.dualPlayfield ? " \xc2\xb7 Dual playfield" : "");
        cell("Planes / mode", text);
        std::snprintf(text, sizeof text, "$%04X", region.bplcon0);
        cell("BPLCON0", text);
        std::snprintf(text, sizeof text, "$%04X \xe2\x80\x93 $%04X", region.ddfstrt, region.ddfstop);
        cell("DDF fetch", text);
        ImGui::EndTable();
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Plane pointers");
    if (ImGui::BeginTable("##trace_ptrs", 2)) {
        // At least one pointer is listed even for a region with no planes, and no more than eight
        // are read.
        for (int p = 0; p < std::max(region.planes, 1) && p < 8; ++p) {
            ImGui::TableNextColumn();
            ImGui::TextDisabled("BPL%dPT", p + 1);
            ImGui::SameLine(0.0f, 6.0f);
            if (region.pointers[static_cast<size_t>(p)] == 0)
                ImGui::TextDisabled("---");
            else
                ImGui::Text("$%06X", region.pointers[static_cast<size_t>(p)]);
        }
        ImGui::EndTable();
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Palette");
    if (!region.paletteValid) {
        ImGui::TextDisabled("No palette data is available for this region.");
    } else {
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const int perRow =
            std::clamp(static_cast<int>((ImGui::GetContentRegionAvail().x + spacing) / (spacing + 24.0f)), 1, 16);
        // A traced palette has 32 colours. With six planes the shift is held at 5, so 32 swatches
        // are drawn and not 64.
        const int count = std::min(1 << std::min(region.planes, 5), 32);
        for (int i = 0; i < count; ++i) {
            const uint32_t c = region.palette[static_cast<size_t>(i)];
            // These colours have red in the lowest byte, the order of the composite's table and
            // not that of PreviewRgb.
            const ImVec4 colour(static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                                static_cast<float>((c >> 16) & 0xFF) / 255.0f, 1.0f);
            if (i % perRow != 0) ImGui::SameLine();
            char id[32];
            std::snprintf(id, sizeof id, "##tracecolor%d", i);
            ImGui::ColorButton(id, colour, ImGuiColorEditFlags_NoTooltip, ImVec2(24.0f, 20.0f));
            // Puts the register's 12-bit form together from the upper half of each byte. Red 0xCC,
            // green 0xAA and blue 0x44 give $CA4.
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("COLOR%02d  $%03X", i,
                                  ((c >> 4) & 0xF) << 8 | ((c >> 12) & 0xF) << 4 | ((c >> 20) & 0xF));
        }
    }
    ImGui::EndChild();
}

// Prints what the last drawing recorded, one tab-separated line for each fact, so it is only as
// fresh as the last DrawContents. Names can contain spaces, as in "source Auto", so readers must
// split at tabs. A closed window gives an empty string.
std::string DebuggerBitplanesView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    out << "bitplanestitle\t" << m_title[0] << "\t" << m_title[1] << "\n";
    for (const auto& [name, centre] : m_places) out << name << "\t" << centre[0] << "\t" << centre[1] << "\n";
    out << m_traceLines;
    out << "source\t" << int(m_model.source) << "\t" << m_model.FallbackRegion() << "\n";
    // The lines after this describe the decoded picture, so without a snapshot the text ends here,
    // with places and trace lines already in it.
    if (!m_model.SnapshotValid()) return out.str();
    const auto& result = m_model.Result();
    for (const auto& t : m_tileRects)
        out << "tilerect\t" << t[0] << "\t" << t[1] << "\t" << t[2] << "\t" << t[3] << "\t" << t[4] << "\n";
    // Planes are counted from 1 in the first field, so the zero left by the clearing in
    // DrawContents means that no plane tile had an outline.
    if (m_blitBox[0] > 0)
        out << "bitplaneblit\t" << m_blitBox[0] << "\t" << m_blitBox[1] << "\t" << m_blitBox[2] << "\t" << m_blitBox[3]
            << "\t" << m_blitBox[4] << "\n";
    out << "geometry\t" << result.planes << "\t" << result.width << "\t" << result.height << "\n";
    out << "bitplanepalette\t" << m_paletteShown << "\t" << m_model.PaletteEntries() << "\n";
    for (int p = 0; p < result.planes && p < 8; ++p) {
        char pointer[16];
        std::snprintf(pointer, sizeof pointer, "$%06X", result.planePointers[static_cast<size_t>(p)]);
        // The last field is the texture's width, the value DrawGrid tests to tell a picture from
        // an empty tile.
        out << "plane\t" << p + 1 << "\t" << pointer << "\t" << m_planes[static_cast<size_t>(p)]->Width() << "\n";
        out << "planetexture\t" << p + 1 << "\t" << m_planes[static_cast<size_t>(p)]->Name() << "\n";
    }
    return out.str();
}

}  // namespace vsl::ui
