/*
 * Draws guest addresses as clickable links, along with their context menus and the popup that
 * edits labels and comments. Menus arrive as flat item lists built elsewhere, and DrawMenuItems
 * turns each list into nested ImGui menus. All address links share one annotation editor, so
 * DrawAddressLinkModals has to be drawn as well for its popup to appear. The rows of drawn menus
 * are also recorded with their screen positions, which DescribeDrawnMenu returns as text.
 */
#include "ui/debugger/AddressLink.h"

#include "ui/debugger/AddressMenu.h"

#include <cstdio>
#include <vector>

namespace vsl::ui {

namespace {

// The rows drawn in the frame numbered here, each with the centre of its rectangle. The -1 matches
// no real frame, so the first row recorded starts a fresh list.
struct DrawnMenu {
    int frame = -1;
    std::vector<std::pair<std::string, ImVec2>> items;
};

DrawnMenu& Drawn()
{
    static DrawnMenu drawn;
    return drawn;
}

// Built on first use and kept for the whole run, so text being edited survives from frame to frame
// although the links are redrawn each time.
AnnotationEditor& LinkEditor()
{
    static AnnotationEditor editor(256);
    return editor;
}

// Must be called right after the row is submitted, as it reads ImGui's last item. The first row of
// a new frame clears the list, and later menus of that frame add to it. A row from (100,40) to
// (220,60) is stored as (160,50).
void RememberItem(const std::string& label)
{
    DrawnMenu& drawn = Drawn();
    if (drawn.frame != ImGui::GetFrameCount()) {
        drawn.frame = ImGui::GetFrameCount();
        drawn.items.clear();
    }
    // A menu is drawn hidden on the frame it opens and placed on the next, once its size is known (up
    // or to the left of the pointer where it would run off the screen): where its rows are is told
    // only from then on.
    if (ImGui::IsWindowAppearing()) return;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    drawn.items.emplace_back(label, ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f));
}

void SetClipboardText(const std::string& text)
{
    ImGui::SetClipboardText(text.c_str());
}

}  // namespace

void DrawMenuItems(const MenuItems& items)
{
    // ImGui allows EndMenu only after a BeginMenu that returned true, so a closed submenu is
    // skipped up to and including its own end marker. With a submenu nested inside it, the depth
    // goes 1, 2, 1, 0, and drawing resumes after the outer end.
    int skipDepth = 0;  // inside a submenu that is not open
    for (const MenuItem& item : items) {
        if (skipDepth > 0) {
            if (item.kind == MenuItem::Kind::SubmenuBegin) ++skipDepth;
            if (item.kind == MenuItem::Kind::SubmenuEnd) --skipDepth;
            continue;
        }
        switch (item.kind) {
        case MenuItem::Kind::Heading: ImGui::TextDisabled("%s", item.label.c_str()); break;
        case MenuItem::Kind::Separator: ImGui::Separator(); break;
        case MenuItem::Kind::SubmenuBegin: {
            const bool open = ImGui::BeginMenu(item.label.c_str(), item.enabled);
            RememberItem(item.label);
            if (!open) skipDepth = 1;
            break;
        }
        case MenuItem::Kind::SubmenuEnd: ImGui::EndMenu(); break;
        case MenuItem::Kind::Item:
            // The action runs while the list is still being walked, so it must not alter that
            // list.
            if (ImGui::MenuItem(item.label.c_str(), nullptr, item.checked, item.enabled) && item.action) item.action();
            RememberItem(item.label);
            break;
        }
    }
}

// Returns whether the pointer is over the text, leaving clicks to the caller. The text goes
// through "%s", so percent signs in it are shown literally.
bool DrawLinkText(const char* text)
{
    ImGui::TextColored(kHyperlinkColor, "%s", text);
    if (!ImGui::IsItemHovered()) return false;
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y - 1.0f), ImVec2(max.x, max.y - 1.0f),
                                        ImGui::GetColorU32(kHyperlinkColor), 1.0f);
    return true;
}

void DrawAddressLink(const char* id, uint32_t address, const char* format, const AddressActionContext& context,
                     AddressLinkHost host, AddressDefault defaultAction)
{
    char text[32];
    // The windows pass one of a few fixed formats with one unsigned argument.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format, address);
#pragma GCC diagnostic pop
    char popup[64];
    // The id keeps apart two links to the same address in one window: id "pc" with address $C00276
    // gives "##aladdr_pc_C00276". An id of up to 45 characters leaves room for all eight address
    // digits.
    std::snprintf(popup, sizeof popup, "##aladdr_%s_%X", id, address);
    if (DrawLinkText(text)) {
        const bool left = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
        const bool right = ImGui::IsMouseClicked(ImGuiMouseButton_Right);
        if (left) {
            // When both buttons go down in the same frame, the menu opens and the default action
            // runs too.
            if (right) ImGui::OpenPopup(popup);
            RunAddressDefaultAction(address, context, host, defaultAction);
        } else if (right) {
            ImGui::OpenPopup(popup);
        }
    }
    // Tested outside the hover check, because the pointer leaves the link to reach the menu. The
    // link has to be drawn each frame for its open menu to stay up.
    if (ImGui::BeginPopup(popup)) {
        DrawAddressMenuBody(address, context, host, defaultAction);
        ImGui::EndPopup();
    }
}

// The default action is accepted but has no effect on the items.
void DrawAddressMenuBody(uint32_t address, const AddressActionContext& context, AddressLinkHost host, AddressDefault)
{
    DrawMenuItems(AddressMenuItems(address, context, host, LinkEditor(), SetClipboardText));
}

void DrawAddressLinkModals()
{
    DrawAnnotationEditorPopup(LinkEditor(), "##al_annot_edit", "##remark", 280.0f, 6);
}

void DrawBreakpointMenuItems(core::BreakpointRegistry* breakpoints, uint32_t address,
                             const std::function<void()>& onChanged)
{
    DrawMenuItems(BreakpointMenuItems(breakpoints, address, onChanged));
}

// The editor's open request is taken here, at the level where the popup is begun, because ImGui
// ties a popup's name to the ID stack in force when it is opened. Closing the popup by Cancel or a
// click outside never calls Save.
void DrawAnnotationEditorPopup(AnnotationEditor& editor, const char* popupId, const char* fieldId, float width,
                               int addressDigits)
{
    if (editor.TakeOpenRequest()) ImGui::OpenPopup(popupId);
    if (!ImGui::BeginPopup(popupId)) return;
    const bool block = editor.EditKind() == AnnotationEditor::Kind::Block;
    const char* what = editor.EditKind() == AnnotationEditor::Kind::Label ? "Label"
                       : block                                            ? "Comment block"
                                                                          : "Comment";
    // The digit count is a minimum, padded with zeros: with 6, address $1F4 reads "$0001F4", while
    // an eight-digit address is still shown in full.
    ImGui::Text("%s for $%0*X", what, addressDigits, editor.Address());
    // Focus goes to the next widget, the text field, on the first frame only; asking for it each
    // frame would pull it back from the buttons.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    bool save = false;
    if (block) {
        // Enter starts a new line in a comment block, so only the Save button saves it, whereas
        // Enter also saves in the single-line field.
        ImGui::InputTextMultiline(fieldId, editor.Buffer(), editor.Capacity(), ImVec2(420.0f, 160.0f));
    } else {
        ImGui::SetNextItemWidth(width);
        save = ImGui::InputText(fieldId, editor.Buffer(), editor.Capacity(), ImGuiInputTextFlags_EnterReturnsTrue);
    }
    if (ImGui::Button("Save")) save = true;
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
    if (save) {
        editor.Save();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

std::string DescribeDrawnMenu()
{
    const DrawnMenu& drawn = Drawn();
    std::string text;
    // The previous frame's rows still count, so a caller that asks before the menus are drawn gets
    // an answer. Rows drawn in frame 120 are returned in 120 and 121, and from 122 on the text is
    // empty.
    if (drawn.frame < ImGui::GetFrameCount() - 1) return text;
    char line[160];
    for (const auto& [label, at] : drawn.items) {
        std::snprintf(line, sizeof line, "menu\t%s\t%d\t%d\n", label.c_str(), int(at.x), int(at.y));
        text += line;
    }
    return text;
}

}  // namespace vsl::ui
