#pragma once
// Address links in the debugger's windows: an address drawn in the link colour that underlines under
// the mouse; a left click runs the window's default action, a right click opens the address menu
// (AddressMenu.h). Also the drawing of any MenuItems list, the breakpoint items, and the one label and
// comment editor the address menus share, which the debugger container draws once a frame.
//
// UI thread only, inside a frame.

#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/AnnotationEditor.h"
#include "ui/debugger/MenuItems.h"

#include <imgui.h>

#include <cstdint>
#include <string>

namespace vsl::ui {

inline const ImVec4 kHyperlinkColor(0.45f, 0.72f, 1.0f, 1.0f);

// Text at the cursor that reads as a link: the link colour, and under the mouse a hand and an
// underline. True while hovered; the caller decides what its clicks do.
bool DrawLinkText(const char* text);

// Draws the items into a popup or menu the caller has begun.
void DrawMenuItems(const MenuItems& items);

// One link at the cursor; format is a printf format with one unsigned argument ("$%08X").
void DrawAddressLink(const char* id, uint32_t address, const char* format, const AddressActionContext& context,
                     AddressLinkHost host, AddressDefault defaultAction);
// The address menu's items, into a popup the caller has begun.
void DrawAddressMenuBody(uint32_t address, const AddressActionContext& context, AddressLinkHost host,
                         AddressDefault defaultAction);
// The label and comment editor the address menus open; once a frame after every window.
void DrawAddressLinkModals();
void DrawBreakpointMenuItems(core::BreakpointRegistry* breakpoints, uint32_t address,
                             const std::function<void()>& onChanged);

// The popup of an annotation editor: opens it when the editor asks, then the heading, the text field
// (Enter saves), "Save" and "Cancel". The heading shows the address with addressDigits digits.
void DrawAnnotationEditorPopup(AnnotationEditor& editor, const char* popupId, const char* fieldId, float width,
                               int addressDigits);

// Where the menu items drawn in the latest frame sit on the screen ("menu\t<label>\t<x>\t<y>" lines),
// for the program's checks; empty when no menu was drawn in that frame.
std::string DescribeDrawnMenu();

}  // namespace vsl::ui
