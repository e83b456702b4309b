#pragma once
// What the debugger does with a guest address: the default action of a link's left click and the
// items of the one menu a right click opens (breakpoints and watchpoints, label and comment, memory
// dump, disassembly, memory map, copy, follow pointer, run to here, set the program counter), and the
// breakpoint items and the line menu of the Disassembly window. Built as MenuItems so tests choose
// items without a frame; the windows draw them (AddressLink.h).
//
// UI thread only.

#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/AnnotationEditor.h"
#include "ui/debugger/MenuItems.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::ui {

using SetClipboard = std::function<void(const std::string& text)>;

void RunAddressDefaultAction(uint32_t address, const AddressActionContext& context, AddressLinkHost host,
                             AddressDefault defaultAction);

// "Set breakpoint" or "Clear breakpoint", then the "Watchpoint" submenu with "Read", "Write" and "R+W"
// (checked when the registry has that exact watch at the address). Nothing without a registry.
// onChanged (may be empty) is called after any of them changed the registry.
MenuItems BreakpointMenuItems(core::BreakpointRegistry* breakpoints, uint32_t address,
                              const std::function<void()>& onChanged);

// The label and comment items of an address ("Set label..."/"Edit label...", "Clear label", the same
// for the comment, and with a block editor also for the comment block); none without a store.
MenuItems AnnotationMenuItems(core::MemoryAnnotations* annotations, uint32_t address, AnnotationEditor& editor,
                              AnnotationEditor* blockEditor);

// The menu of an address link. editor is the label and comment editor the items open.
MenuItems AddressMenuItems(uint32_t address, const AddressActionContext& context, AddressLinkHost host,
                           AnnotationEditor& editor, const SetClipboard& setClipboard);

// The Disassembly window's menu for a line, opened on the line itself or on one of its operand links
// (operand set). navigate moves the window to an address with history; bytes is the line's cached
// bytes text (empty when the line is no longer cached).
struct DisassemblyMenuTarget {
    uint32_t lineAddress = 0;
    bool onOperand = false;
    uint32_t operand = 0;
    std::string bytes;
    bool bytesCached = false;
};
MenuItems DisassemblyMenuItems(const DisassemblyMenuTarget& target, const AddressActionContext* context,
                               const std::function<void(uint32_t)>& navigate, AnnotationEditor& editor,
                               AnnotationEditor& blockEditor, const SetClipboard& setClipboard);

}  // namespace vsl::ui
