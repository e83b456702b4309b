// What each overlay over the emulator picture draws, read back as shapes: where the sprite boxes, the
// display window and fetch lines, the crosshair and its label, the raster's cells and markers and the
// blit boxes land for a known picture placement, and what the crosshair and the raster answer for a
// point.

#include "core/debug/RasterFrameMap.h"
#include "ui/debugger/AmigaScreenMap.h"
#include "ui/debugger/BlitBoxOverlay.h"
#include "ui/debugger/CopperRasterOverlay.h"
#include "ui/debugger/DisplayCrosshair.h"
#include "ui/debugger/DisplayGeometryOverlay.h"
#include "ui/debugger/PictureMagnifier.h"
#include "ui/debugger/SpriteBoxOverlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vsl::core::RasterFrameMap;
using vsl::ui::AmigaScreenMap;
using vsl::ui::OverlayPoint;
using vsl::ui::OverlayShape;
using vsl::ui::OverlayShapes;
using vsl::ui::SpriteAnalysis;
using Kind = OverlayShape::Kind;

// The built-in core's picture (720 x 576 from lores position $5C and line 26) shown at 2 screen pixels
// a lores pixel and a line, from (100, 50).
AmigaScreenMap CorePicture()
{
    const RasterFrameMap raster = RasterFrameMap::Compute(228, 313, 720, 576, 720, 576, 184, 52, 0, 0);
    return AmigaScreenMap::From(raster, {100.0f, 50.0f}, {820.0f, 626.0f});
}

std::vector<const OverlayShape*> OfKind(const OverlayShapes& shapes, Kind kind)
{
    std::vector<const OverlayShape*> found;
    for (const OverlayShape& s : shapes.Shapes())
        if (s.kind == kind) found.push_back(&s);
    return found;
}

std::vector<std::string> ShapeTexts(const OverlayShapes& shapes)
{
    std::vector<std::string> texts;
    for (const OverlayShape* s : OfKind(shapes, Kind::Text)) texts.push_back(s->text);
    return texts;
}

bool HasText(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(PictureOverlays, TheCorePictureMapsToDenisePositionsAndLines)
{
    const AmigaScreenMap map = CorePicture();
    ASSERT_TRUE(map.valid);
    EXPECT_EQ(map.left, 0x5C);
    EXPECT_EQ(map.top, 26);
    EXPECT_FLOAT_EQ(map.width, 360.0f);
    EXPECT_FLOAT_EQ(map.height, 288.0f);
    EXPECT_FLOAT_EQ(map.sx, 2.0f);
    EXPECT_FLOAT_EQ(map.sy, 2.0f);
    const OverlayPoint p = map.ToScreen(144.0f, 80.0f);
    EXPECT_FLOAT_EQ(p.x, 100.0f + (144 - 92) * 2.0f);
    EXPECT_FLOAT_EQ(p.y, 50.0f + (80 - 26) * 2.0f);
    EXPECT_FALSE(AmigaScreenMap::From(RasterFrameMap{}, {0, 0}, {10, 10}).valid);
}

std::array<SpriteAnalysis::SpriteState, SpriteAnalysis::kChannels> Sprites()
{
    std::array<SpriteAnalysis::SpriteState, SpriteAnalysis::kChannels> sprites{};
    for (int n = 0; n < SpriteAnalysis::kChannels; ++n) sprites[static_cast<size_t>(n)].index = n;
    SpriteAnalysis::SpriteInstance a;
    a.sprite = 0;
    a.vstart = 80;
    a.vstop = 96;
    a.hstart = 144;
    sprites[0].instances = {a};
    SpriteAnalysis::SpriteInstance b = a;
    b.sprite = 3;
    b.vstart = 128;
    b.vstop = 144;
    b.hstart = 192;
    SpriteAnalysis::SpriteInstance c = b;
    c.vstart = 200;
    c.vstop = 210;
    SpriteAnalysis::SpriteInstance above = b;  // wholly above the picture's first line
    above.vstart = 2;
    above.vstop = 10;
    sprites[3].instances = {b, c, above};
    sprites[5].instances = {a};
    sprites[5].attached = true;  // drawn with its even partner
    return sprites;
}

TEST(PictureOverlays, SpriteBoxesFollowTheMaskAndTheHoveredRow)
{
    struct Case {
        const char* what;
        uint8_t mask;
        int hoveredSprite, hoveredInstance;
        std::vector<std::pair<int, int>> boxes;  // channel, instance
    };
    const Case cases[] = {
        {"nothing chosen", 0, -1, -1, {}},
        {"all channels: the attached one and the one above the picture are left out",
         0xFF,
         -1,
         -1,
         {{0, 0}, {3, 0}, {3, 1}}},
        {"a hovered channel row", 0, 3, -1, {{3, 0}, {3, 1}}},
        {"a hovered instance row", 0, 3, 1, {{3, 1}}},
        {"a hovered instance of a boxed channel keeps them all", 0x08, 3, 1, {{3, 0}, {3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OverlayShapes shapes;
        const auto boxes = vsl::ui::SpriteBoxOverlay::Paint(shapes, Sprites(), c.mask, c.hoveredSprite,
                                                            c.hoveredInstance, CorePicture());
        std::vector<std::pair<int, int>> drawn;
        for (const auto& box : boxes) drawn.emplace_back(box.sprite, box.instance);
        EXPECT_EQ(drawn, c.boxes);
    }
}

TEST(PictureOverlays, AFirstInstanceIsASolidLabelledBoxAndAReuseIsDashed)
{
    OverlayShapes shapes;
    const AmigaScreenMap map = CorePicture();
    const auto boxes = vsl::ui::SpriteBoxOverlay::Paint(shapes, Sprites(), 0x08, -1, -1, map);
    ASSERT_EQ(boxes.size(), 2u);
    // Sprite 3 at $C0 on lines 128-144: 16 lores pixels wide, 2 screen pixels each.
    EXPECT_FLOAT_EQ(boxes[0].min.x, 100.0f + (192 - 92) * 2.0f);
    EXPECT_FLOAT_EQ(boxes[0].min.y, 50.0f + (128 - 26) * 2.0f);
    EXPECT_FLOAT_EQ(boxes[0].max.x, boxes[0].min.x + 32.0f);
    EXPECT_FLOAT_EQ(boxes[0].max.y, 50.0f + (144 - 26) * 2.0f);
    const auto rects = OfKind(shapes, Kind::Rect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_FLOAT_EQ(rects[0]->a.x, boxes[0].min.x);
    EXPECT_FLOAT_EQ(rects[0]->thickness, 1.5f);
    EXPECT_EQ(rects[0]->colour, SpriteAnalysis::kSpriteColors[3]);
    const auto texts = ShapeTexts(shapes);
    EXPECT_TRUE(HasText(texts, "SPR3"));
    EXPECT_TRUE(HasText(texts, "SPR3 \xc3\x97"
                               "2"));
    // The second box (32 x 20 pixels) as dashes of 4 with gaps of 12: two on each edge, after the first
    // box's two cross lines and before its own.
    const auto lines = OfKind(shapes, Kind::Line);
    EXPECT_EQ(lines.size(), 2u + 4u * 2u + 2u);
    const OverlayShape* dash = lines[2];
    EXPECT_FLOAT_EQ(dash->b.x - dash->a.x, 4.0f);
    EXPECT_FLOAT_EQ(dash->a.y, 50.0f + (200 - 26) * 2.0f);
}

TEST(PictureOverlays, TheDisplayWindowAndFetchLinesOfAPalScreen)
{
    vsl::core::Custom registers{};
    registers.regs[0x08E / 2] = 0x2C81;
    registers.regs[0x090 / 2] = 0x2CC1;
    registers.regs[0x092 / 2] = 0x0038;
    registers.regs[0x094 / 2] = 0x00D0;
    registers.regs[0x100 / 2] = 0x1200;
    const auto geometry = vsl::ui::DisplayGeometry::FromRegisters(registers);
    const AmigaScreenMap map = CorePicture();
    OverlayShapes shapes;
    vsl::ui::DisplayGeometryOverlay::Paint(shapes, geometry, map, {true, false});
    const auto fills = OfKind(shapes, Kind::FilledRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_FLOAT_EQ(fills[0]->a.x, 100.0f + (129 - 92) * 2.0f);
    EXPECT_FLOAT_EQ(fills[0]->a.y, 50.0f + (44 - 26) * 2.0f);
    EXPECT_FLOAT_EQ(fills[0]->b.x, 100.0f + (449 - 92) * 2.0f);
    EXPECT_FLOAT_EQ(fills[0]->b.y, 50.0f + (300 - 26) * 2.0f);
    const auto texts = ShapeTexts(shapes);
    for (const char* text :
         {"(129,44)", "(449,300)", "DIW: 320x256 lores", "DDFSTRT: 112", "DDFSTOP: 416", "DDF: 320px"})
        EXPECT_TRUE(HasText(texts, text)) << text;
    // Two dashed lines down the whole 576-pixel picture, a dash every 10 pixels.
    const auto lines = OfKind(shapes, Kind::Line);
    ASSERT_EQ(lines.size(), 2u * 58u);
    EXPECT_FLOAT_EQ(lines.front()->a.x, 100.0f + (112 - 92) * 2.0f);
    EXPECT_FLOAT_EQ(lines.back()->a.x, 100.0f + (416 - 92) * 2.0f);
    EXPECT_FLOAT_EQ(lines.back()->b.y, 626.0f);  // the last dash stops at the picture's bottom

    OverlayShapes none;
    vsl::ui::DisplayGeometryOverlay::Paint(none, geometry, AmigaScreenMap{}, {true, false});
    EXPECT_TRUE(none.Shapes().empty());
}

TEST(PictureOverlays, TheCrosshairLocksOnAClickAndReportsTheBeamPosition)
{
    using vsl::ui::DisplayCrosshair;
    const AmigaScreenMap map = CorePicture();
    DisplayCrosshair crosshair;
    std::vector<std::string> tooltip;

    // Hovering: two thin lines through the mouse and its beam position as the tooltip.
    OverlayShapes hover;
    DisplayCrosshair::Input input{true, {301.0f, 200.0f}, false, false};
    EXPECT_FALSE(crosshair.Paint(hover, map, input, "lores", 1, tooltip));
    ASSERT_EQ(OfKind(hover, Kind::Line).size(), 2u);
    EXPECT_FLOAT_EQ(OfKind(hover, Kind::Line)[0]->a.y, 200.0f);
    EXPECT_FLOAT_EQ(OfKind(hover, Kind::Line)[1]->a.x, 301.0f);
    // dx 201 -> H 92 + 100 = 192; dy 150 -> V 26 + 75 = 101; clock 192 / 2 + 4 = 100.
    EXPECT_EQ(tooltip, (std::vector<std::string>{"Denise H:192 V:101", "Agnus Line:101 CCK:100", "L-Ref: L0005A58"}));

    // The magnifier alone names the position in the resolution BPLCON0 sets: hires and super-hires add
    // the position in their own pixels (half a lores pixel into H 192 is hires pixel 385), lores and
    // unreadable registers do not.
    struct Mode {
        uint16_t bplcon0;
        std::vector<std::string> lines;
    } modes[] = {
        {0x9200, {"Denise H:192 V:101", "hires H:385", "Agnus Line:101 CCK:100", "L-Ref: L0005A58"}},
        {0x8240, {"Denise H:192 V:101", "shres H:770", "Agnus Line:101 CCK:100", "L-Ref: L0005A58"}},
        {0x4200, {"Denise H:192 V:101", "Agnus Line:101 CCK:100", "L-Ref: L0005A58"}},
    };
    for (const Mode& mode : modes) {
        vsl::core::Custom registers{};
        registers.regs[0x100 / 2] = mode.bplcon0;
        EXPECT_EQ(DisplayCrosshair::MouseLines(map, 201.0f, 150.0f, &registers), mode.lines) << mode.bplcon0;
    }
    EXPECT_EQ(DisplayCrosshair::MouseLines(map, 201.0f, 150.0f, nullptr), tooltip);

    // A click locks it there and answers its L-Ref; then the locked crosshair and its label stay.
    OverlayShapes click;
    input.leftClick = true;
    const auto lref = crosshair.Paint(click, map, input, "lores", 1, tooltip);
    ASSERT_TRUE(lref);
    EXPECT_EQ(*lref, 101u * 228u + 100u);
    EXPECT_TRUE(crosshair.Locked());
    OverlayShapes locked;
    input = {false, {}, false, false};
    crosshair.Paint(locked, map, input, "hires", 2, tooltip);
    EXPECT_TRUE(tooltip.empty());
    const auto texts = ShapeTexts(locked);
    EXPECT_EQ(texts, (std::vector<std::string>{"Denise H:192 V:101", "hires H:384", "Agnus Line:101 CCK:100",
                                               "L-Ref: L0005A58"}));
    ASSERT_EQ(OfKind(locked, Kind::FilledCircle).size(), 1u);
    EXPECT_FLOAT_EQ(OfKind(locked, Kind::FilledCircle)[0]->a.x, 300.0f);
    EXPECT_FLOAT_EQ(OfKind(locked, Kind::FilledCircle)[0]->a.y, 200.0f);

    // A right click over the picture unlocks it.
    OverlayShapes unlock;
    input = {true, {400.0f, 300.0f}, false, true};
    crosshair.Paint(unlock, map, input, "lores", 1, tooltip);
    EXPECT_FALSE(crosshair.Locked());
}

TEST(PictureOverlays, TheLockedLabelStaysInsideThePicture)
{
    using vsl::ui::DisplayCrosshair;
    const AmigaScreenMap map = CorePicture();
    struct Case {
        const char* what;
        uint32_t lref;
        int h, v;
    };
    // Near the top-left corner the box is pushed to the picture's corner + 1 on both axes.
    const Case cases[] = {
        {"line 100, clock 2 belongs to the end of line 99", 228 * 100 + 2, 450, 99},
        {"the top-left corner", 28 * 228 + 52, 96, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayCrosshair crosshair;
        crosshair.SetLRef(c.lref);
        EXPECT_EQ(crosshair.H(), c.h);
        EXPECT_EQ(crosshair.V(), c.v);
        OverlayShapes shapes;
        std::vector<std::string> tooltip;
        crosshair.Paint(shapes, map, {}, "lores", 1, tooltip);
        const auto boxes = OfKind(shapes, Kind::FilledRect);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_GE(boxes[0]->a.x, map.min.x + 1.0f);
        EXPECT_GE(boxes[0]->a.y, map.min.y + 1.0f);
        EXPECT_LE(boxes[0]->b.x, map.max.x - 1.0f);
        EXPECT_LE(boxes[0]->b.y, map.max.y - 1.0f);
    }
    DisplayCrosshair corner;
    corner.SetLRef(28 * 228 + 52);
    OverlayShapes shapes;
    std::vector<std::string> tooltip;
    corner.Paint(shapes, map, {}, "lores", 1, tooltip);
    EXPECT_FLOAT_EQ(OfKind(shapes, Kind::FilledRect)[0]->a.y, map.min.y + 1.0f);
}

// A raster of 20 clocks by 10 lines whose picture shows clocks 4-14 and lines 2-7 on a 100 x 50 rectangle
// (10 screen pixels a clock and a line); line 5 is 18 clocks long.
vsl::ui::CopperRasterOverlay SmallRaster()
{
    RasterFrameMap map;
    map.width = 20;
    map.height = 10;
    map.lineLength = 19;
    map.imageLeft = 4.0f;
    map.imageTop = 2.0f;
    map.imageWidth = 10.0f;
    map.imageHeight = 5.0f;
    map.valid = true;
    std::vector<vsl::AmigaEmulator::CopperExecEvent> copper(1);
    copper[0].line = 4;
    copper[0].clock = 6;
    copper[0].first = 0x0180;
    vsl::core::copraster::Input input;
    input.copper = copper.data();
    input.copperCount = 1;
    vsl::ui::CopperRasterOverlay raster;
    raster.Update(map, input, {});
    return raster;
}

TEST(PictureOverlays, TheRasterLinesUpItsCellsWithThePicture)
{
    auto raster = SmallRaster();
    const OverlayPoint min{0.0f, 0.0f}, max{100.0f, 50.0f};
    OverlayPoint beamMin, beamMax;
    ASSERT_TRUE(raster.BeamRect(min, max, beamMin, beamMax));
    EXPECT_FLOAT_EQ(beamMin.x, -40.0f);
    EXPECT_FLOAT_EQ(beamMin.y, -20.0f);
    EXPECT_FLOAT_EQ(beamMax.x, 160.0f);
    EXPECT_FLOAT_EQ(beamMax.y, 80.0f);
    EXPECT_EQ(raster.Map().copperCells, 1u);

    struct Case {
        const char* what;
        OverlayPoint point;
        int clock, line;
        bool copper;
    };
    const Case cases[] = {
        {"the copper's cell", {25.0f, 25.0f}, 6, 4, true},
        {"the left edge is inside", {0.0f, 0.0f}, 4, 2, false},
        {"the right edge is outside", {100.0f, 10.0f}, -1, -1, false},
        {"the bottom edge is outside", {10.0f, 50.0f}, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int clock = 0, line = 0;
        const auto* cell = raster.CellAt(c.point, min, max, clock, line);
        EXPECT_EQ(clock, c.clock);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(cell != nullptr, c.clock >= 0);
        if (cell) {
            EXPECT_EQ(cell->copperEvent >= 0, c.copper);
        }
    }

    OverlayShapes shapes;
    raster.Paint(shapes, 7, min, max, 0.6f);
    ASSERT_EQ(OfKind(shapes, Kind::Image).size(), 1u);
    EXPECT_EQ(shapes.Shapes()[0].texture, 7u);
    EXPECT_EQ(shapes.Shapes()[0].colour >> 24, 153u);
    EXPECT_FLOAT_EQ(shapes.Shapes()[0].a.x, -40.0f);
    OverlayShapes hidden;
    raster.Paint(hidden, 7, min, max, 0.0f);
    EXPECT_TRUE(hidden.Shapes().empty());
}

TEST(PictureOverlays, RasterMarkersOutlineTheirCells)
{
    auto raster = SmallRaster();
    const OverlayPoint min{0.0f, 0.0f}, max{100.0f, 50.0f};
    OverlayShapes shapes;
    // Playhead at line 3 clock 5: a line at the top of line 3 and a box round its cell; the hovered
    // position lies beyond the map's lines and draws nothing; the selected cell is outlined in white.
    raster.PaintMarkers(shapes, min, max, 3 * 228 + 5, 40 * 228 + 1, 4 * 228 + 6);
    const auto lines = OfKind(shapes, Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0]->a.y, -20.0f + 30.0f);
    const auto rects = OfKind(shapes, Kind::Rect);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_FLOAT_EQ(rects[0]->a.x, -40.0f + 50.0f - 1.0f);
    EXPECT_FLOAT_EQ(rects[0]->b.x, -40.0f + 60.0f + 1.0f);
    EXPECT_EQ(rects[1]->colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(rects[1]->a.y, -20.0f + 40.0f - 1.0f);

    // Shown smaller than a pixel a cell, a marker is still at least 2 pixels and the margins wide.
    OverlayShapes tiny;
    raster.PaintMarkers(tiny, min, {5.0f, 2.0f}, -1, -1, 4 * 228 + 6);
    ASSERT_EQ(OfKind(tiny, Kind::Rect).size(), 1u);
    const OverlayShape* r = OfKind(tiny, Kind::Rect)[0];
    EXPECT_FLOAT_EQ(r->b.x - r->a.x, 4.0f);
}

TEST(PictureOverlays, ALineShorterThanTheMapHandsItsLastColumnsToTheNextLine)
{
    RasterFrameMap map;
    map.width = 228;
    map.height = 20;
    map.lineLength = 227;
    map.imageLeft = 0.0f;
    map.imageTop = 0.0f;
    map.imageWidth = 228.0f;
    map.imageHeight = 20.0f;
    map.valid = true;
    vsl::ui::CopperRasterOverlay raster;
    raster.Update(map, {}, {});
    const OverlayPoint min{0.0f, 0.0f}, max{228.0f, 20.0f};
    int clock = 0, line = 0;
    ASSERT_TRUE(raster.CellAt({227.5f, 10.5f}, min, max, clock, line));
    EXPECT_EQ(clock, 0);
    EXPECT_EQ(line, 11);
    ASSERT_TRUE(raster.CellAt({227.5f, 19.5f}, min, max, clock, line));
    EXPECT_EQ(clock, 227);
    EXPECT_EQ(line, 19);
}

TEST(PictureOverlays, BlitBoxesAreColouredByBufferAndTheActiveOneIsLabelled)
{
    using vsl::ui::BlitBoxOverlay;
    std::vector<BlitBoxOverlay::PlacedBlit> blits(3);
    blits[0].lref = 100;
    blits[0].box = {1, 0, 0, 0.1f, 0.1f, 0.5f, 0.5f};
    blits[1].lref = 200;
    blits[1].box = {2, 0, 0, 0.2f, 0.2f, 0.3f, 0.3f};
    blits[2].lref = 300;
    blits[2].box = {1, 0, 0, 0.6f, 0.6f, 0.9f, 0.9f};
    OverlayShapes shapes;
    BlitBoxOverlay::Paint(shapes, blits, 300, {0.0f, 0.0f}, {200.0f, 100.0f});
    const auto rects = OfKind(shapes, Kind::Rect);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0]->colour, 0x9678FF5Au);
    EXPECT_EQ(rects[1]->colour, 0x9646DCFFu);
    EXPECT_FLOAT_EQ(rects[1]->a.x, 40.0f);
    EXPECT_FLOAT_EQ(rects[1]->b.y, 30.0f);
    // The active blit last: filled faintly, outlined heavier, labelled under its bottom edge.
    EXPECT_EQ(rects[2]->colour, 0xE678FF5Au);
    EXPECT_FLOAT_EQ(rects[2]->thickness, 2.0f);
    ASSERT_EQ(OfKind(shapes, Kind::FilledRect).size(), 1u);
    EXPECT_EQ(OfKind(shapes, Kind::FilledRect)[0]->colour, 0x2878FF5Au);
    ASSERT_EQ(ShapeTexts(shapes), std::vector<std::string>{"blit dest"});
    EXPECT_FLOAT_EQ(OfKind(shapes, Kind::Text)[0]->a.y, 92.0f);

    // Under the mouse: the smaller of two nested boxes, none outside them.
    EXPECT_EQ(BlitBoxOverlay::Pick(blits, 0.25f, 0.25f), 1);
    EXPECT_EQ(BlitBoxOverlay::Pick(blits, 0.4f, 0.4f), 0);
    EXPECT_EQ(BlitBoxOverlay::Pick(blits, 0.55f, 0.2f), -1);
}

TEST(PictureOverlays, ARasterCellsMenuArmsAndClearsBeamBreaks)
{
    using vsl::ui::CopperRasterOverlay;
    std::vector<std::pair<int32_t, int32_t>> armed;
    const auto set = [&](int32_t line, int32_t clock) { armed.emplace_back(line, clock); };
    const auto labels = [](const vsl::ui::MenuItems& items) {
        std::vector<std::string> out;
        for (const auto& item : items)
            if (!item.label.empty()) out.push_back(item.label + (item.enabled ? "" : " (off)"));
        return out;
    };

    auto menu = CopperRasterOverlay::BeamBreakMenu(160, 52, true, {-1, -1}, set);
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"Line 160, Clock 52 (off)", "Break at line 160, clock 52",
                                                      "Break anywhere on line 160"}));
    ASSERT_TRUE(vsl::ui::ChooseMenuItem(menu, "Break at line 160, clock 52"));
    ASSERT_TRUE(vsl::ui::ChooseMenuItem(menu, "Break anywhere on line 160"));
    EXPECT_EQ(armed, (std::vector<std::pair<int32_t, int32_t>>{{160, 52}, {160, -1}}));

    // Armed: where, and the item that clears it.
    armed.clear();
    menu = CopperRasterOverlay::BeamBreakMenu(10, 3, true, {160, -1}, set);
    EXPECT_EQ(labels(menu).back(), "Clear beam breakpoint");
    EXPECT_EQ(labels(menu)[labels(menu).size() - 2], "Armed: line 160 (off)");
    ASSERT_TRUE(vsl::ui::ChooseMenuItem(menu, "Clear beam breakpoint"));
    EXPECT_EQ(armed, (std::vector<std::pair<int32_t, int32_t>>{{-1, -1}}));

    // A core that cannot break on the beam: the items are there, disabled, with the note.
    armed.clear();
    menu = CopperRasterOverlay::BeamBreakMenu(160, 52, false, {-1, -1}, set);
    EXPECT_FALSE(vsl::ui::ChooseMenuItem(menu, "Break anywhere on line 160"));
    EXPECT_EQ(labels(menu).back(), "(needs a rebuilt core) (off)");
    EXPECT_TRUE(armed.empty());

    // With the Breakpoints window at hand, a break armed from the menu brings it forward, and a last
    // item opens it without arming anything.
    int revealed = 0;
    menu = CopperRasterOverlay::BeamBreakMenu(160, 52, true, {-1, -1}, set, [&revealed] { ++revealed; });
    EXPECT_EQ(labels(menu).back(), "Open Breakpoints window");
    ASSERT_TRUE(vsl::ui::ChooseMenuItem(menu, "Break anywhere on line 160"));
    EXPECT_EQ(revealed, 1);
    ASSERT_TRUE(vsl::ui::ChooseMenuItem(menu, "Open Breakpoints window"));
    EXPECT_EQ(revealed, 2);
    EXPECT_EQ(armed, (std::vector<std::pair<int32_t, int32_t>>{{160, -1}}));
}

TEST(PictureOverlays, TheMagnifierEnlargesTheFrameAroundTheMouseAndStaysInsideIt)
{
    using vsl::ui::PictureMagnifier;
    // The core's 720 x 576 frame (2 frame pixels a lores pixel and a line) shown at 1440 x 1152.
    struct Case {
        const char* what;
        float dx, dy;
        int resolution;
        bool interlaced;
        float u0, v0, cellX, cellY, cellW, cellH;
    };
    const Case cases[] = {
        {"the middle: the pixel in the inset's middle", 720.0f, 576.0f, 1, false, 340.0f / 720, 278.0f / 576, 160.0f,
         80.0f, 16.0f, 16.0f},
        {"the right edge: the window stops at the frame's edge, the pixel moves right", 1439.0f, 576.0f, 1, false,
         680.0f / 720, 278.0f / 576, 304.0f, 80.0f, 16.0f, 16.0f},
        {"the top-left corner", 3.0f, 3.0f, 1, false, 0.0f, 0.0f, 0.0f, 0.0f, 16.0f, 16.0f},
        {"a hires pixel is one frame pixel wide", 723.0f, 576.0f, 2, false, 341.0f / 720, 278.0f / 576, 160.0f, 80.0f,
         8.0f, 16.0f},
        {"an interlaced line is one frame row high", 720.0f, 579.0f, 1, true, 340.0f / 720, 279.0f / 576, 160.0f, 80.0f,
         16.0f, 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureMagnifier m;
        ASSERT_TRUE(
            PictureMagnifier::Compute(720, 576, 2, 2, c.resolution, c.interlaced, c.dx, c.dy, 1440.0f, 1152.0f, m));
        EXPECT_FLOAT_EQ(m.uv0.x, c.u0);
        EXPECT_FLOAT_EQ(m.uv0.y, c.v0);
        EXPECT_NEAR(m.uv1.x - m.uv0.x, 40.0f / 720, 1e-6);
        EXPECT_NEAR(m.uv1.y - m.uv0.y, 20.0f / 576, 1e-6);
        EXPECT_FLOAT_EQ(m.cellMin.x, c.cellX);
        EXPECT_FLOAT_EQ(m.cellMin.y, c.cellY);
        EXPECT_FLOAT_EQ(m.cellMax.x - m.cellMin.x, c.cellW);
        EXPECT_FLOAT_EQ(m.cellMax.y - m.cellMin.y, c.cellH);
    }
    PictureMagnifier none;
    EXPECT_FALSE(PictureMagnifier::Compute(0, 0, 2, 2, 1, false, 1.0f, 1.0f, 100.0f, 100.0f, none));
}

}  // namespace
