/*
 * Replays recorded shapes into an ImGui draw list, so later shapes cover earlier ones. The kind
 * decides how the shared fields are read: b is the opposite corner of a rectangle but a radius, in
 * b.x, for a circle.
 */
#include "ui/debugger/OverlayShapesDrawing.h"

#include "ui/shell/TextureManager.h"

#include <imgui.h>

namespace vsl::ui {

void DrawOverlayShapes(ImDrawList* list, const OverlayShapes& shapes)
{
    if (!list) return;
    const auto v = [](OverlayPoint p) { return ImVec2(p.x, p.y); };
    for (const OverlayShape& s : shapes.Shapes()) {
        switch (s.kind) {
        case OverlayShape::Kind::Line: list->AddLine(v(s.a), v(s.b), s.colour, s.thickness); break;
        case OverlayShape::Kind::Rect: list->AddRect(v(s.a), v(s.b), s.colour, s.rounding, 0, s.thickness); break;
        case OverlayShape::Kind::FilledRect: list->AddRectFilled(v(s.a), v(s.b), s.colour, s.rounding); break;
        // Zero segments lets ImGui choose the number from the radius.
        case OverlayShape::Kind::Circle: list->AddCircle(v(s.a), s.b.x, s.colour, 0, s.thickness); break;
        case OverlayShape::Kind::FilledCircle: list->AddCircleFilled(v(s.a), s.b.x, s.colour); break;
        case OverlayShape::Kind::Text: list->AddText(v(s.a), s.colour, s.text.c_str()); break;
        case OverlayShape::Kind::Image:
            // The shape keeps the texture name as a plain 64-bit number, so it is narrowed back
            // before ImGui gets its own handle type.
            list->AddImage(TextureManager::ToImTextureID(static_cast<TextureManager::TextureName>(s.texture)), v(s.a),
                           v(s.b), v(s.uv0), v(s.uv1), s.colour);
            break;
        }
    }
}

}  // namespace vsl::ui
