/*
 * Paints the enabled overlays over the emulator picture and handles the mouse on them, in one pass
 * of Paint. The raster, sprite boxes, frame counter, geometry and blits go into one OverlayShapes
 * list, which is drawn before the picture's tooltips and menu are built. The Update methods
 * remember the frame number they last handled, so painting the same frame again mostly reuses
 * their results. Clicks change the selected beam position or the active blit, which later paints
 * read. Alongside the drawing, Paint writes a tab-separated account that Describe returns.
 */
#include "ui/debugger/PictureOverlays.h"

#include "ui/debugger/AddressLink.h"
#include "ui/debugger/AmigaScreenMap.h"
#include "ui/debugger/DisplayGeometry.h"
#include "ui/debugger/DisplayGeometryOverlay.h"
#include "ui/debugger/OverlayShapesDrawing.h"
#include "ui/debugger/PictureMagnifier.h"
#include "ui/debugger/SpriteBoxOverlay.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/TextureManager.h"

#include <imgui.h>

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <sstream>
#include <tuple>
#include <utility>

namespace vsl::ui {

namespace {

constexpr uint32_t kLRefClocks = 228;
constexpr int kMaxRasterCopperEvents = 16384;

// Indexed by a raster cell's dmaChannel, so a caller must check for at most 9 first.
const char* const kOwnerNames[10] = {"Idle",    "Refresh",  "CPU",    "Copper", "Audio",
                                     "Blitter", "Bitplane", "Sprite", "Disk",   "Conflict"};

// The text is measured when the function is called, so it needs a current ImGui context and uses
// the font set at that moment.
OverlayShapes::TextMeasure ImGuiMeasure()
{
    return [](const std::string& text) {
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        return OverlayPoint{size.x, size.y};
    };
}

}  // namespace

PictureOverlays::PictureOverlays(EmulatorView* emulatorView, TextureManager* textures)
    : m_emulatorView(emulatorView), m_rasterTexture(textures), m_provenanceTexture(textures)
{}

// The stored settings are copied, so edits to m_settings reach the preferences only through
// SettingsChanged. A null pointer keeps the current settings and stops them from being stored.
void PictureOverlays::SetUserPreferences(core::UserPreferences* prefs)
{
    m_prefs = prefs;
    if (!prefs) return;
    m_settings.blit = prefs->prefs.blitOverlay;
    m_settings.raster = prefs->prefs.raster;
}

void PictureOverlays::SettingsChanged()
{
    m_rasterFrame = ~uint64_t(0);  // the raster is built again with the new layers
    if (!m_prefs) return;
    auto& stored = m_prefs->prefs;
    // std::tie builds tuples of references that compare field by field. A field missing from these
    // lists would not count as a change, so an edit to it alone would not be saved.
    const auto blitFields = [](const BlitOverlaySettings& b) {
        return std::tie(b.enabled, b.useProvenance, b.outlineAll, b.opacity, b.decayFrames);
    };
    const auto rasterFields = [](const RasterSettings& r) {
        return std::tie(r.enabled, r.showCopper, r.showWaitSpans, r.showCopperWanted, r.showBlanking,
                        r.showGeometryEvents, r.channelMask, r.opacity);
    };
    // Returns without saving when nothing differs, so a call that changed no value does not reach
    // Save.
    if (blitFields(stored.blitOverlay) == blitFields(m_settings.blit) &&
        rasterFields(stored.raster) == rasterFields(m_settings.raster))
        return;
    stored.blitOverlay = m_settings.blit;
    stored.raster = m_settings.raster;
    m_prefs->Save();
}

// The active blit is remembered by its start position, which can outlast the record itself. When
// no current record starts there the result is false and blit is left untouched.
bool PictureOverlays::ActiveBlit(core::BlitRecord& blit) const
{
    if (m_activeBlitLRef < 0) return false;
    for (const core::BlitRecord& record : m_blits.Records()) {
        if (int64_t{record.startLRef} != m_activeBlitLRef) continue;
        blit = record;
        return true;
    }
    return false;
}

// Drops everything derived from the running machine, together with the selection. The settings,
// the crosshair and its trail stay as they are.
void PictureOverlays::Clear()
{
    m_raster.Reset();
    m_rasterTexture.Release();
    // All bits set is a frame number no real frame reaches, so the next paint does not mistake old
    // data for current.
    m_rasterFrame = m_blitFrame = ~uint64_t(0);
    m_sprites.Clear();
    m_blits.Clear();
    m_blitBoxes.clear();
    m_blitsUnplaced = 0;
    m_blitsAsPixels = 0;
    m_provenance.Reset();
    m_provenanceTexture.Release();
    m_provenanceFrame = ~uint64_t(0);
    m_activeBlitLRef = -1;
    m_highlightedBlitLRef = -1;
    m_selectedLRef = -1;
    m_described.clear();
}

void PictureOverlays::UpdateRaster(AmigaEmulator& emulator, uint64_t frame, const core::RasterFrameMap& map)
{
    // The slots read below exist only while the core records DMA. With a shared user list the
    // raster claims the record there; otherwise recording is switched on only if it is off, so a
    // mode already set is kept. This comes before the frame check and so runs on each paint with
    // the raster on.
    if (m_dmaUsers != nullptr)
        m_dmaUsers->Claim(emulator, core::DmaDebugUsers::kRaster);
    else if (core::DmaDebugUsers::CoreOffersRecord(emulator) && emulator.GetDebugDma() == 0)
        emulator.SetDebugDma(1);
    // A raster that is not yet valid is tried again even for the same frame.
    if (frame == m_rasterFrame && m_raster.Frame().valid) return;
    m_rasterFrame = frame;
    int slotsPerLine = 0, lines = 0;
    emulator.GetDmaSlots(m_slots, slotsPerLine, lines, emulator.IsPartialFrame());
    // The vector must have its full size before the core writes through data(). It is cut to the
    // real count afterwards, so that index checks against size() reject unused entries.
    m_copper.resize(kMaxRasterCopperEvents);
    // The clamp guards the resize below: a negative result becomes 0 and none exceeds the buffer.
    const int events =
        std::clamp(emulator.GetCopperExecEvents(m_copper.data(), kMaxRasterCopperEvents), 0, kMaxRasterCopperEvents);
    m_copper.resize(static_cast<size_t>(events));
    core::copraster::Input input;
    // Without recorded slots the input keeps its defaults and the raster is built from the copper
    // events alone.
    if (!m_slots.empty()) {
        input.slots = m_slots.data();
        input.slotsPerLine = slotsPerLine;
        input.lines = core::copraster::DeriveFrameHeight(m_slots.data(), slotsPerLine, lines, lines);
    }
    input.copper = m_copper.empty() ? nullptr : m_copper.data();
    input.copperCount = events;
    const RasterSettings& s = m_settings.raster;
    core::copraster::Options options;
    options.copper = s.showCopper;
    options.waitStalls = s.showWaitSpans;
    options.busDenied = s.showCopperWanted;
    options.blanking = s.showBlanking;
    options.geometry = s.showGeometryEvents;
    options.dmaChannels = static_cast<uint16_t>(s.channelMask);
    m_raster.Update(map, input, options);
    const core::copraster::Result& r = m_raster.Map();
    if (r.width > 0 && r.height > 0) {
        std::vector<uint8_t> rgba(r.pixels.size() * 4);
        // Splits each pixel lowest byte first, whatever the host's byte order: 0x44332211 becomes
        // 11 22 33 44.
        for (size_t i = 0; i < r.pixels.size(); ++i) {
            for (int b = 0; b < 4; ++b)
                rgba[i * 4 + static_cast<size_t>(b)] = static_cast<uint8_t>(r.pixels[i] >> (8 * b));
        }
        m_rasterTexture.Set(rgba, r.width, r.height);
    }
}

void PictureOverlays::SyncProvenance(AmigaEmulator& emulator)
{
    // Paint calls this even with the blit overlay off, since that is when the core must be told to
    // stop tagging pixels.
    const bool wanted = m_settings.blit.enabled && m_settings.blit.useProvenance;
    // The core is called only when its state differs from the wanted one, not on each paint.
    if (emulator.IsBlitterVisUser() != wanted) emulator.SetBlitterVisEnabled(wanted);
    // A width above zero shows that an image is still held, so the release happens once and not on
    // each paint with tagging off.
    if (!wanted && m_provenance.Width() > 0) {
        m_provenance.Reset();
        m_provenanceTexture.Release();
        m_provenanceFrame = ~uint64_t(0);
    }
    m_provenance.SetDecayFrames(m_settings.blit.decayFrames);
    m_provenance.SetOpacity(m_settings.blit.opacity);
}

void PictureOverlays::UpdateProvenance(const AmigaEmulator& emulator, uint64_t frame)
{
    if (frame == m_provenanceFrame) return;
    m_provenanceFrame = frame;
    // The texture is sent again only when Update reports a change.
    if (m_provenance.Update(emulator)) UploadProvenance();
}

void PictureOverlays::UploadProvenance()
{
    const std::vector<uint32_t>& image = m_provenance.Image();
    // The byte buffer is a member so that its memory is reused from one upload to the next.
    m_provenanceRgba.resize(image.size() * 4);
    for (size_t i = 0; i < image.size(); ++i)
        for (size_t b = 0; b < 4; ++b) m_provenanceRgba[i * 4 + b] = static_cast<uint8_t>(image[i] >> (8 * b));
    m_provenanceTexture.Set(m_provenanceRgba, m_provenance.Width(), m_provenance.Height());
}

// The pointer leads into the records m_blits holds, so it must not be kept past their next Update
// or Clear.
const core::BlitRecord* PictureOverlays::BlitByNumber(uint32_t number) const
{
    // Number 0 stands for no blit, which is also what Paint passes on when none is to be isolated.
    if (number == 0) return nullptr;
    for (const core::BlitRecord& record : m_blits.Records())
        if (record.blitNumber == number) return &record;
    return nullptr;
}

// With provenance set, UpdateProvenance must have run for this frame first, because the spans
// asked for below come from it.
void PictureOverlays::UpdateBlits(AmigaEmulator& emulator, uint64_t frame, bool provenance)
{
    if (frame == m_blitFrame) return;
    m_blitFrame = frame;
    m_blits.Update(&emulator);
    core::Custom registers{};
    AmigaEmulator::DisplayGeometry g;
    // Both reads must succeed; otherwise the boxes are placed with an empty layout and mapping.
    const bool known = emulator.GetCustomRegisters(registers) && emulator.GetDisplayGeometry(g);
    const core::BitplaneLayout layout = known ? BlitBoxOverlay::LayoutOf(registers) : core::BitplaneLayout{};
    const core::PictureMapping picture =
        known ? core::PictureMapping::From(emulator.GetFrameWidth(), emulator.GetFrameHeight(), g.fullWidth,
                                           g.fullHeight, g.cropX, g.cropY, g.visibleLeftBorder, g.yAdjust)
              : core::PictureMapping{};
    // PlaceAll also receives m_blitsUnplaced, the count of blits it found no place for, which the
    // loop below corrects for tagged ones.
    m_blitBoxes = BlitBoxOverlay::PlaceAll(m_blits.Records(), layout, picture, m_blitsUnplaced);
    m_blitsAsPixels = 0;
    if (!provenance) return;
    // A blit whose pixels the core tagged is shown by them; its box is drawn only on request, and it
    // never counts as placed nowhere.
    for (const core::BlitRecord& record : m_blits.Records()) {
        if (!m_provenance.HasSpansThisFrame(record.blitNumber)) continue;
        ++m_blitsAsPixels;
        // Boxes and records are matched by start position. If 3 blits were unplaced and 2 of them
        // have tagged pixels, 1 stays unplaced; a tagged blit that does have a box loses it unless
        // all outlines are wanted.
        const auto placed = std::find_if(m_blitBoxes.begin(), m_blitBoxes.end(),
                                         [&](const auto& b) { return b.lref == record.startLRef; });
        if (placed == m_blitBoxes.end())
            --m_blitsUnplaced;
        else if (!m_settings.blit.outlineAll)
            m_blitBoxes.erase(placed);
    }
    m_blitsUnplaced = std::max(0, m_blitsUnplaced);
}

// Must run inside an ImGui frame, as it reads the mouse and opens tooltips. The result tells the
// caller that the overlays want the mouse, so that the machine should not capture it.
bool PictureOverlays::Paint(const PictureOverlayFrame& frame)
{
    // Emptied before the early return, so a stopped emulator leaves no description of an older
    // picture.
    m_described.clear();
    if (!m_emulatorView || !m_emulatorView->IsRunning()) return false;
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    const uint64_t frameNumber = emulator.GetTotalFrames();
    const OverlayPoint min{frame.min.x, frame.min.y}, max{frame.max.x, frame.max.y};
    const AmigaScreenMap map = AmigaScreenMap::From(frame.raster, min, max);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    OverlayShapes shapes(ImGuiMeasure());
    std::ostringstream out;
    // Each line of the account is a tag followed by tab-separated values, here the picture's
    // screen corners.
    out << "overlaypicture\t" << min.x << "\t" << min.y << "\t" << max.x << "\t" << max.y << "\n";
    if (map.valid)
        out << "overlaymap\t" << map.left << "\t" << map.top << "\t" << map.width << "\t" << map.height << "\n";
    bool takesMouse = false;

    // The raster under everything else.
    const core::copraster::RasterCell* cell = nullptr;
    int cellClock = -1, cellLine = -1;
    if (m_settings.raster.enabled) {
        UpdateRaster(emulator, frameNumber, frame.raster);
        m_raster.Paint(shapes, m_rasterTexture.Name(), min, max, m_settings.raster.opacity);
        m_raster.PaintMarkers(shapes, min, max, -1, -1, m_selectedLRef);
        if (m_selectedLRef >= 0) out << "overlaybeam\t" << m_selectedLRef << "\t" << m_selectedFrom << "\n";
        out << "overlayraster\t" << m_raster.Map().copperCells << "\t" << m_raster.Map().dmaCells << "\t"
            << m_raster.Map().width << "\t" << m_raster.Map().height << "\n";
        // With the raster on, hovering the picture takes the mouse whether or not a cell is found
        // there.
        if (frame.hovered) {
            cell = m_raster.CellAt({mouse.x, mouse.y}, min, max, cellClock, cellLine);
            takesMouse = true;
        }
    } else if (m_dmaUsers != nullptr) {
        // Gives back the claim UpdateRaster makes, so the record is not held for a raster that is
        // switched off.
        m_dmaUsers->Release(emulator, core::DmaDebugUsers::kRaster);
    }

    // A hovered table row counts for this paint only.
    const int hoveredSprite = std::exchange(m_hoveredSprite, -1);
    const int hoveredInstance = std::exchange(m_hoveredInstance, -1);
    // Sprites are decoded only when a box is switched on or a table row is hovered.
    if (m_settings.spriteBoxes != 0 || hoveredSprite >= 0) {
        m_sprites.EnsureDecoded(&emulator, frameNumber);
        for (const auto& box : SpriteBoxOverlay::Paint(shapes, m_sprites.Sprites(), m_settings.spriteBoxes,
                                                       hoveredSprite, hoveredInstance, map))
            out << "overlaysprite\t" << box.sprite << "\t" << box.instance << "\t" << box.min.x << "\t" << box.min.y
                << "\t" << box.max.x << "\t" << box.max.y << "\n";
    }

    if (m_settings.frameCounter) DisplayCrosshair::PaintFrameCounter(shapes, max, frameNumber);
    std::vector<std::string> beamTooltip;
    core::Custom registers{};
    if (m_settings.geometry && emulator.GetCustomRegisters(registers)) {
        const DisplayGeometry geometry = DisplayGeometry::FromRegisters(registers);
        DisplayGeometryOverlay::Paint(shapes, geometry, map, {true, false});
        DisplayCrosshair::Input input;
        input.inside = frame.hovered && mouse.x >= min.x && mouse.x <= max.x && mouse.y >= min.y && mouse.y <= max.y;
        input.mouse = {mouse.x, mouse.y};
        // Clicks outside the picture are left out here, so they neither lock nor release the
        // crosshair.
        input.leftClick = input.inside && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
        input.otherClick = input.inside && (ImGui::IsMouseClicked(ImGuiMouseButton_Right) ||
                                            ImGui::IsMouseClicked(ImGuiMouseButton_Middle));
        // Taken before Paint, which may change the lock; comparing the two afterwards notes only
        // real changes in the trail.
        const bool wasLocked = m_crosshair.Locked();
        const auto locked = m_crosshair.Paint(shapes, map, input, geometry.mode, geometry.pixelsPerLores, beamTooltip);
        if (wasLocked != m_crosshair.Locked())
            NoteCrosshair(fmt::format("{} by a click at {:.0f},{:.0f}", m_crosshair.Locked() ? "locked" : "released",
                                      mouse.x, mouse.y));
        // The subscriber in SetBeamPositions skips this source for the crosshair, so the lock just
        // made by the click is not set a second time from the position.
        if (locked && m_beam != nullptr) m_beam->JumpTo(*locked, core::BeamPositionService::Source::Crosshair);
        if (frame.hovered) takesMouse = true;
        if (m_crosshair.Locked()) out << "overlaycrosshair\t" << m_crosshair.H() << "\t" << m_crosshair.V() << "\n";
        for (const std::string& note : m_crosshairTrail) out << "overlaycrosshairtrail\t" << note << "\n";
    }

    SyncProvenance(emulator);
    if (m_settings.blit.enabled) {
        // The setting alone is not enough: until the core reports tagging as applied, only the
        // boxes are shown.
        const bool provenance = m_settings.blit.useProvenance && emulator.IsBlitterVisApplied();
        if (provenance) UpdateProvenance(emulator, frameNumber);
        UpdateBlits(emulator, frameNumber, provenance);
        if (provenance) {
            const core::BlitRecord* shown = nullptr;
            for (const core::BlitRecord& record : m_blits.Records())
                if (int64_t{record.startLRef} == ShownBlitLRef()) shown = &record;
            // Isolating another blit can change the image without a new frame, when
            // UpdateProvenance returns early. The upload therefore hangs on this result as well.
            if (m_provenance.SetIsolatedBlitId(shown != nullptr ? shown->blitNumber : 0)) UploadProvenance();
            const float opacity = m_provenance.Opacity();
            if (m_provenanceTexture.Name() != 0 && opacity > 0.0f) {
                // The tint is white and only its alpha varies: opacity 0.5 gives 127.5, cut to
                // 127, and so 0x7FFFFFFF.
                const uint32_t alpha = static_cast<uint32_t>(std::clamp(opacity * 255.0f, 0.0f, 255.0f));
                shapes.Image(m_provenanceTexture.Name(), min, max, {0.0f, 0.0f}, {1.0f, 1.0f},
                             0x00FFFFFFu | (alpha << 24));
            }
            out << "overlayprov\t" << m_provenance.SpanCount() << "\t" << m_blitsAsPixels << "\n";
            out << "overlayblitspans\t" << emulator.GetBlitVisSpans(nullptr, BlitterVisOverlay::kMaxSpans) << "\n";
            // Screen pixels for one image pixel. Zero stands in when there is no image, which
            // avoids a division by zero.
            const float sx = m_provenance.Width() > 0 ? (max.x - min.x) / float(m_provenance.Width()) : 0.0f;
            const float sy = m_provenance.Height() > 0 ? (max.y - min.y) / float(m_provenance.Height()) : 0.0f;
            for (const BlitterVisOverlay::Bounds& b : m_provenance.FrameBounds()) {
                const core::BlitRecord* record = BlitByNumber(b.id);
                // The right and bottom bounds are inclusive, hence the + 1: left 10 and right 19
                // at sx 2 span 20 to 40 from the picture's left edge.
                out << "overlayprovblit\t" << b.id << "\t" << (record ? int64_t{record->startLRef} : -1) << "\t"
                    << min.x + float(b.left) * sx << "\t" << min.y + float(b.top) * sy << "\t"
                    << min.x + float(b.right + 1) * sx << "\t" << min.y + float(b.bottom + 1) * sy << "\n";
            }
        }
        // Comes after the tagged image so that the outlines lie on top of it.
        BlitBoxOverlay::Paint(shapes, m_blitBoxes, ShownBlitLRef(), min, max);
        if (ShownBlitLRef() >= 0) out << "overlayshownblit\t" << ShownBlitLRef() << "\n";
        // Boxes are held as fractions of the picture: left 0.25 on a picture 800 wide lies 200
        // from its edge.
        for (const auto& blit : m_blitBoxes)
            out << "overlayblit\t" << blit.lref << "\t" << blit.box.kind << "\t"
                << min.x + blit.box.left * (max.x - min.x) << "\t" << min.y + blit.box.top * (max.y - min.y) << "\t"
                << min.x + blit.box.right * (max.x - min.x) << "\t" << min.y + blit.box.bottom * (max.y - min.y)
                << "\n";
        // The size check protects the divisions that turn the mouse into fractions.
        if (frame.hovered && max.x > min.x && max.y > min.y) {
            const float u = (mouse.x - min.x) / (max.x - min.x), v = (mouse.y - min.y) / (max.y - min.y);
            // A tagged pixel names its blit exactly; elsewhere the smallest box under the mouse.
            const core::BlitRecord* exact = nullptr;
            // The cast to int cuts towards zero, so a slightly negative position would read the
            // first column or row. The checks on u and v keep that out.
            if (provenance && m_provenance.Width() > 0 && m_provenance.Height() > 0 && u >= 0.0f && v >= 0.0f)
                exact = BlitByNumber(m_provenance.BlitIdAt(static_cast<int>(float(m_provenance.Width()) * u),
                                                           static_cast<int>(float(m_provenance.Height()) * v)));
            // The box search runs only when no tagged pixel has named a blit.
            const int pick = exact != nullptr || m_blitBoxes.empty() ? -1 : BlitBoxOverlay::Pick(m_blitBoxes, u, v);
            const core::BlitRecord* picked = exact;
            if (pick >= 0) {
                // A box knows only its blit's start, so the record is looked up again for the
                // tooltip and the click.
                for (const core::BlitRecord& record : m_blits.Records())
                    if (record.startLRef == m_blitBoxes[static_cast<size_t>(pick)].lref) picked = &record;
            }
            if (picked != nullptr) {
                const uint32_t lref = picked->startLRef;
                // A blit under the mouse takes the click (it chooses the blit) rather than the machine
                // capturing the mouse.
                takesMouse = true;
                if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
                    // With Alt held the click only leaves a pin request and the active blit stays.
                    // Without it, clicking the active blit again makes none active.
                    if (ImGui::GetIO().KeyAlt)
                        m_pinRequest = int64_t{lref};
                    else
                        m_activeBlitLRef = m_activeBlitLRef == int64_t{lref} ? -1 : int64_t{lref};
                }
                ImGui::BeginTooltip();
                ImGui::TextColored(ImVec4(0.55f, 1.0f, 0.65f, 1.0f), "Blit #%u", picked->blitNumber);
                ImGui::Separator();
                ImGui::Text("L-Ref:  %u  (line %u, clock %u)", lref, lref / kLRefClocks, lref % kLRefClocks);
                ImGui::Text("Size:   %u x %u words", unsigned{picked->rows}, unsigned{picked->words});
                ImGui::Text("Dest:   $%08X", picked->event.dpt);
                ImGui::Text("Source: %s%s", picked->event.byCopper ? "Copper" : "CPU",
                            picked->lineMode ? " (line draw)" : "");
                ImGui::Text("Minterm: $%02X", unsigned{picked->minterm});
                ImGui::Separator();
                // The wording tells the reader which way the blit was found, by pixel or by box.
                ImGui::TextDisabled(exact != nullptr ? "Tagged pixels \xc2\xb7 exact"
                                                     : "Geometry box \xc2\xb7 destination not scanned out");
                ImGui::TextDisabled("Alt+click to pin this blit in the Frame Scrubber");
                ImGui::EndTooltip();
                // Clearing both leaves the blit's tooltip alone while the magnifier is off. It
                // also keeps the raster below from acting on the click the blit has taken.
                beamTooltip.clear();
                cell = nullptr;
            }
        }
    }

    DrawOverlayShapes(frame.list, shapes);
    // One branch at most is taken: the magnifier first, then the beam lines, then the raster cell.
    // The cell's clicks are handled only in the last one.
    if (frame.hovered && m_emulatorView->IsMagnifierOn()) {
        if (beamTooltip.empty() && map.valid) {
            // The magnifier alone reads the registers too: a hires screen's position in hires pixels.
            const bool known = emulator.GetCustomRegisters(registers);
            beamTooltip =
                DisplayCrosshair::MouseLines(map, mouse.x - min.x, mouse.y - min.y, known ? &registers : nullptr);
        }
        DrawMagnifier(emulator, min, max, {mouse.x, mouse.y}, beamTooltip);
    } else if (!beamTooltip.empty()) {
        ImGui::BeginTooltip();
        for (const std::string& line : beamTooltip) ImGui::TextUnformatted(line.c_str());
        ImGui::EndTooltip();
    } else if (cell && cellClock >= 0 && cellLine >= 0 && !ImGui::IsPopupOpen("##rasterctx")) {
        // Reached only while the menu is closed, so a click meant for the menu does not also
        // select a cell.
        DrawRasterTooltip(*cell, cellClock, cellLine);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
            // The menu stays open over several paints while the mouse moves on, so it needs the
            // clicked position and not the hovered one.
            m_menuLine = cellLine;
            m_menuClock = cellClock;
            ImGui::OpenPopup("##rasterctx");
        }
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            m_selectedLRef = static_cast<int64_t>(cellLine) * kLRefClocks + cellClock;
            if (m_beam != nullptr)
                m_beam->JumpTo(static_cast<uint32_t>(m_selectedLRef), core::BeamPositionService::Source::Picture);
        }
    }
    // Submitted on each paint with the raster on, because an ImGui popup shows only while
    // BeginPopup is called for it. EndPopup belongs inside, as it may follow only a true result.
    if (m_settings.raster.enabled && ImGui::BeginPopup("##rasterctx")) {
        core::BreakpointRegistry* breakpoints = m_breakpoints;
        // The break needs both the registry and a core that can arm it. A line of -1 stands for no
        // break set.
        DrawMenuItems(CopperRasterOverlay::BeamBreakMenu(
            m_menuLine, m_menuClock, breakpoints && emulator.HasCoreExport("vsl_arm_beam_break"),
            breakpoints ? breakpoints->BeamBreak() : std::pair<int32_t, int32_t>{-1, -1},
            [breakpoints](int32_t line, int32_t clock) { breakpoints->SetBeamBreak(line, clock); },
            m_onRevealBreakpoints));
        ImGui::EndPopup();
    }
    for (const std::string& line : beamTooltip) out << "overlaybeamline\t" << line << "\n";
    if (m_activeBlitLRef >= 0) out << "overlayactiveblit\t" << m_activeBlitLRef << "\n";
    if (m_breakpoints && m_breakpoints->BeamBreak().first >= 0)
        out << "overlaybeambreak\t" << m_breakpoints->BeamBreak().first << "\t" << m_breakpoints->BeamBreak().second
            << "\n";
    // Stored last, so Describe returns the account of a complete paint.
    m_described = out.str();
    return takesMouse;
}

void PictureOverlays::DrawMagnifier(const AmigaEmulator& emulator, OverlayPoint min, OverlayPoint max,
                                    OverlayPoint mouse, const std::vector<std::string>& lines) const
{
    const int frameWidth = emulator.GetFrameWidth(), frameHeight = emulator.GetFrameHeight();
    const core::RasterFrameMap& raster = m_emulatorView->GetRasterFrameMap();
    core::Custom registers{};
    // If the read fails, the registers stay zeroed and the call below falls back to one pixel per
    // lores pixel without interlace.
    const bool known = emulator.GetCustomRegisters(registers);
    const DisplayGeometry geometry = DisplayGeometry::FromRegisters(registers);
    // Frame pixels a lores pixel and a line: 1, 2 or 4 and 1 or 2.
    const int scaleX = raster.valid && raster.imageWidth > 0.0f
                           ? std::max(1, static_cast<int>(static_cast<float>(frameWidth) / (raster.imageWidth * 2.0f)))
                           : 1;
    // Cut to a whole number and at least 1, since Compute refuses a smaller scale: a frame 568
    // high with an imageHeight of 284 gives 2.
    const int scaleY = raster.valid && raster.imageHeight > 0.0f
                           ? std::max(1, static_cast<int>(static_cast<float>(frameHeight) / raster.imageHeight))
                           : 1;
    PictureMagnifier inset;
    const unsigned texture = emulator.GetVideoTexture();
    // Applies to the next window begun, so it must precede BeginTooltip. The width is fixed to the
    // inset's while the height follows the text.
    ImGui::SetNextWindowSizeConstraints(ImVec2(PictureMagnifier::kInsetWidth, 0.0f),
                                        ImVec2(PictureMagnifier::kInsetWidth, FLT_MAX));
    ImGui::BeginTooltip();
    // Without a texture or a usable frame the tooltip still appears, with the text lines alone.
    if (texture != 0 &&
        PictureMagnifier::Compute(frameWidth, frameHeight, scaleX, scaleY, known ? geometry.pixelsPerLores : 1,
                                  known && geometry.interlaced, mouse.x - min.x, mouse.y - min.y, max.x - min.x,
                                  max.y - min.y, inset)) {
        // Read before the image is added, because that moves the cursor and the guides are placed
        // from the image's corner.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Image(TextureManager::ToImTextureID(texture),
                     ImVec2(PictureMagnifier::kInsetWidth, PictureMagnifier::kInsetHeight),
                     ImVec2(inset.uv0.x, inset.uv0.y), ImVec2(inset.uv1.x, inset.uv1.y));
        // The tooltip's own list, so the guides land on the enlarged image and not on the picture
        // below.
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 a(at.x + inset.cellMin.x, at.y + inset.cellMin.y),
            b(at.x + inset.cellMax.x, at.y + inset.cellMax.y);
        const ImVec2 centre((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        const ImU32 guide = IM_COL32(255, 255, 100, 160);
        // The two guides cross in the middle of the marked pixel, which near a frame edge is not
        // the middle of the inset.
        list->AddLine(ImVec2(at.x, centre.y), ImVec2(at.x + PictureMagnifier::kInsetWidth, centre.y), guide);
        list->AddLine(ImVec2(centre.x, at.y), ImVec2(centre.x, at.y + PictureMagnifier::kInsetHeight), guide);
        // A dark frame one pixel further out surrounds the white one, so the mark shows on bright
        // and dark pixels alike.
        list->AddRect(ImVec2(a.x - 1.0f, a.y - 1.0f), ImVec2(b.x + 1.0f, b.y + 1.0f), IM_COL32(0, 0, 0, 220), 0.0f, 0,
                      1.5f);
        list->AddRect(a, b, IM_COL32(255, 255, 255, 255), 0.0f, 0, 2.0f);
        ImGui::Separator();
    }
    for (const std::string& line : lines) ImGui::TextUnformatted(line.c_str());
    ImGui::EndTooltip();
}

void PictureOverlays::DrawRasterTooltip(const core::copraster::RasterCell& cell, int clock, int line) const
{
    ImGui::BeginTooltip();
    ImGui::Text("Line %d, Clock %d  \xc2\xb7  L%07X", line, clock,
                static_cast<unsigned>(line) * kLRefClocks + static_cast<unsigned>(clock));
    // A negative index means the cell has no copper event. The size check covers an index beyond
    // the events now held.
    if (cell.copperEvent >= 0 && static_cast<size_t>(cell.copperEvent) < m_copper.size()) {
        const auto& event = m_copper[static_cast<size_t>(cell.copperEvent)];
        ImGui::Separator();
        ImGui::Text("Copper $%06X: $%04X $%04X", event.address, event.first, event.second);
    }
    const int owner = cell.dmaChannel;
    if (owner != 0) {
        ImGui::Separator();
        // Owners above 9 have no entry in the colour and name tables and are shown dark grey as
        // idle.
        const uint32_t colour =
            owner <= 9 ? CopperRasterOverlay::kOwnerColours[static_cast<size_t>(owner)] : 0xFF282828u;
        ImGui::ColorButton("##ch", ImGui::ColorConvertU32ToFloat4(colour),
                           ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoBorder, ImVec2(12, 12));
        ImGui::SameLine();
        ImGui::TextUnformatted(owner <= 9 ? kOwnerNames[owner] : "Idle");
        if (cell.dmaSlot >= 0 && static_cast<size_t>(cell.dmaSlot) < m_slots.size()) {
            const auto& slot = m_slots[static_cast<size_t>(cell.dmaSlot)];
            // 0xFFFF marks a slot without a register; other values are cut to their low nine bits
            // for display.
            if (slot.registerOffset != 0xFFFF) ImGui::Text("Register: $%03X", slot.registerOffset & 0x1FF);
            ImGui::Text("Address:  $%08X", slot.address);
        }
    } else {
        ImGui::TextDisabled("Bus idle");
    }
    // The two marks are tested separately, so a cell may show both.
    if (cell.waitStall) ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.45f, 1.0f), "Copper stalled on a WAIT");
    if (cell.busDenied) ImGui::TextColored(ImVec4(1.0f, 0.72f, 0.0f, 1.0f), "Copper wanted the bus, denied");
    ImGui::Separator();
    ImGui::TextDisabled("Click to sync all windows here \xc2\xb7 right-click to break");
    ImGui::EndTooltip();
}

// The subscription captures this, so the object must still exist whenever the service reports a
// change.
void PictureOverlays::SetBeamPositions(core::BeamPositionService& beam)
{
    using Beam = core::BeamPositionService;
    m_beam = &beam;
    beam.Subscribe([this](Beam::Change change, const Beam::State& state, Beam::Source from) {
        // The service's kNone becomes the -1 that this class uses for no blit.
        if (change == Beam::Change::HighlightedBlit)
            m_highlightedBlitLRef = state.highlightedBlit == Beam::kNone ? -1 : int64_t{state.highlightedBlit};
        if (change != Beam::Change::Position) return;
        m_selectedLRef = state.position;
        m_selectedFrom = static_cast<int>(from);
        // A position from the crosshair itself is skipped, as it already stands where the click
        // put it. Any other source moves it to the new position.
        if (from != Beam::Source::Crosshair) {
            m_crosshair.SetLRef(state.position);
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            NoteCrosshair(fmt::format("locked at L-Ref {} from source {} (mouse at {:.0f},{:.0f})", state.position,
                                      static_cast<int>(from), mouse.x, mouse.y));
        }
    });
}

// Keeps the last eight changes of the crosshair for the account Paint writes, dropping the oldest
// when a ninth arrives. Without a view the frame is noted as 0.
void PictureOverlays::NoteCrosshair(const std::string& what)
{
    const uint64_t frame = m_emulatorView != nullptr ? m_emulatorView->GetEmulator().GetTotalFrames() : 0;
    m_crosshairTrail.push_back(fmt::format("frame {}: {}", frame, what));
    if (m_crosshairTrail.size() > 8) m_crosshairTrail.erase(m_crosshairTrail.begin());
}

// Empty before the first paint, after Clear, and when the last Paint found no running emulator.
std::string PictureOverlays::Describe() const
{
    return m_described;
}

}  // namespace vsl::ui
