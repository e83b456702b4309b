/*
 * Turns an address into menu items whose actions run later, when ChooseMenuItem or a drawn menu
 * picks one. Labels, check marks and enabled states are settled while a list is built, so it has
 * to be built again once the registry, the annotations or the paused state change. The link menu
 * and the disassembly line menu both join the breakpoint and annotation lists with items of their
 * own. Actions hold plain pointers to the context, registry, store and editors, which must
 * therefore outlive the list. A callback that is not set turns its action into a no-op.
 */
#include "ui/debugger/AddressMenu.h"

#include <fmt/format.h>

#include <array>

namespace vsl::ui {

namespace {

void ShowInMemory(const AddressActionContext& context, uint32_t address)
{
    if (context.showInMemory) context.showInMemory(address, 1);
}

// Reads a long at the address and shows the memory it points to. A failed read, or a context
// without a reader, does nothing.
void FollowPointer(const AddressActionContext& context, uint32_t address)
{
    uint32_t value = 0;
    // The mask drops pointer bits above the address space. Without a mask callback 24 bits are
    // kept, so a stored $12345678 leads to $345678.
    const uint32_t mask = context.addressMask ? context.addressMask() : 0xFFFFFFu;
    if (context.readLong && context.readLong(address, value)) ShowInMemory(context, value & mask);
}

void RunConsole(const AddressActionContext& context, const std::string& line)
{
    if (context.runConsoleCommand) context.runConsoleCommand(line);
}

// Takes the second list by value, so its items can be moved out without touching a list the caller
// still holds.
void Append(MenuItems& to, MenuItems from)
{
    for (MenuItem& item : from) to.push_back(std::move(item));
}

}  // namespace

// Runs the first enabled item with this label. The list is flat, so an entry inside a submenu,
// such as "Read", is found by its own label alone. A disabled match is passed over and the search
// goes on; true means an item was found, even if it has no action.
bool ChooseMenuItem(const MenuItems& items, const std::string& label)
{
    for (const MenuItem& item : items) {
        if (item.kind != MenuItem::Kind::Item || item.label != label || !item.enabled) continue;
        if (item.action) item.action();
        return true;
    }
    return false;
}

// The host plays no part here: a click in the console goes through the context's callbacks too,
// whereas the menu items may type a console command instead.
void RunAddressDefaultAction(uint32_t address, const AddressActionContext& context, AddressLinkHost,
                             AddressDefault defaultAction)
{
    switch (defaultAction) {
    case AddressDefault::ShowInMemory: ShowInMemory(context, address); break;
    case AddressDefault::OpenDisassembly:
        if (context.openDisassembly) context.openDisassembly(address);
        break;
    case AddressDefault::ShowInMemoryMap:
        if (context.showInMemoryMap) context.showInMemoryMap(address);
        break;
    case AddressDefault::FollowPointer: FollowPointer(context, address); break;
    }
}

MenuItems BreakpointMenuItems(core::BreakpointRegistry* breakpoints, uint32_t address,
                              const std::function<void()>& onChanged)
{
    MenuItems items;
    if (breakpoints == nullptr) return items;
    // Copies onChanged into the closure, because the items may run after the caller's function
    // object is gone.
    const auto changed = [onChanged] {
        if (onChanged) onChanged();
    };
    // One item is offered, not both, chosen by what the registry holds now. The toggle sits in the
    // branch where no breakpoint exists.
    if (breakpoints->GetBreakpointStatus(address).exists) {
        items.push_back(MenuItem::Action("Clear breakpoint", [=] {
            breakpoints->RemoveBreakpointAt(address);
            changed();
        }));
    } else {
        items.push_back(MenuItem::Action("Set breakpoint", [=] {
            breakpoints->ToggleBreakpointAt(address);
            changed();
        }));
    }
    items.push_back({MenuItem::Kind::SubmenuBegin, "Watchpoint", true, false, {}});
    // Registry entries keep their address as text, so the comparison needs the same eight
    // upper-case digits: 0xDFF180 becomes "00DFF180".
    const std::string key = fmt::format("{:08X}", address);
    for (const char* type : std::array<const char*, 3>{"Read", "Write", "R+W"}) {
        // Looks for an entry with this address and this exact type. An "R+W" watch therefore does
        // not check "Read" or "Write".
        bool present = false;
        for (const core::BreakpointEntry& entry : breakpoints->Entries()) {
            if (entry.address == key && entry.type == type) present = true;
        }
        const std::string text = type;
        items.push_back(MenuItem::Action(
            text,
            [=] {
                // The check mark and the action share the value found at build time: a checked
                // type is removed, an unchecked one is added.
                if (present) {
                    breakpoints->RemoveEntryAt(address, text);
                } else {
                    breakpoints->AddBreakpointAt(address, text, 2, "CPU");
                }
                changed();
            },
            true, present));
    }
    // Closes the "Watchpoint" submenu; items appended after this list would otherwise belong to
    // it.
    items.push_back({MenuItem::Kind::SubmenuEnd, {}, true, false, {}});
    return items;
}

MenuItems AnnotationMenuItems(core::MemoryAnnotations* annotations, uint32_t address, AnnotationEditor& editor,
                              AnnotationEditor* blockEditor)
{
    MenuItems items;
    if (annotations == nullptr) return items;
    // The closures capture by value, so they need a pointer: capturing the reference would copy
    // the editor, and the window's own editor would never see the request.
    AnnotationEditor* edit = &editor;
    const bool hasLabel = annotations->GetLabel(address).has_value();
    items.push_back(MenuItem::Action(hasLabel ? "Edit label..." : "Set label...",
                                     [=] { edit->Begin(AnnotationEditor::Kind::Label, address, annotations); }));
    if (hasLabel) items.push_back(MenuItem::Action("Clear label", [=] { annotations->RemoveLabel(address); }));
    const bool hasComment = annotations->GetComment(address).has_value();
    items.push_back(MenuItem::Action(hasComment ? "Edit comment..." : "Set comment...",
                                     [=] { edit->Begin(AnnotationEditor::Kind::Comment, address, annotations); }));
    if (hasComment) items.push_back(MenuItem::Action("Clear comment", [=] { annotations->RemoveComment(address); }));
    // Address links pass no block editor and stop here, so their menu has no comment block items.
    if (blockEditor == nullptr) return items;
    const bool hasBlock = annotations->GetBlock(address).has_value();
    items.push_back(MenuItem::Action(hasBlock ? "Edit comment block..." : "Set comment block...",
                                     [=] { blockEditor->Begin(AnnotationEditor::Kind::Block, address, annotations); }));
    if (hasBlock) items.push_back(MenuItem::Action("Clear comment block", [=] { annotations->RemoveBlock(address); }));
    return items;
}

MenuItems AddressMenuItems(uint32_t address, const AddressActionContext& context, AddressLinkHost host,
                           AnnotationEditor& editor, const SetClipboard& setClipboard)
{
    MenuItems items;
    // A pointer again, so the actions use the caller's context and not a copy. It must stay valid
    // until the menu's actions have run.
    const AddressActionContext* ctx = &context;
    items.push_back(MenuItem::Heading(fmt::format("${:06X}", address)));
    items.push_back(MenuItem::Separator());
    Append(items, BreakpointMenuItems(context.breakpoints, address, {}));
    Append(items, AnnotationMenuItems(context.annotations, address, editor, nullptr));
    items.push_back(MenuItem::Separator());
    // In the console the dump and disassembly items type a command, so 0xC00000 gives "MM C00000".
    // With another host, or without a command callback, they use the window callbacks.
    const bool console = host == AddressLinkHost::Console && context.runConsoleCommand;
    items.push_back(MenuItem::Action("Memory dump", [=] {
        if (console) {
            RunConsole(*ctx, fmt::format("MM {:X}", address));
        } else {
            ShowInMemory(*ctx, address);
        }
    }));
    items.push_back(MenuItem::Action("Disassemble", [=] {
        if (console) {
            RunConsole(*ctx, fmt::format("DD {:X}", address));
        } else if (ctx->openDisassembly) {
            ctx->openDisassembly(address);
        }
    }));
    items.push_back(MenuItem::Action("Memory Map", [=] {
        if (ctx->showInMemoryMap) ctx->showInMemoryMap(address);
    }));
    items.push_back(MenuItem::Separator());
    items.push_back(MenuItem::Action("Copy address", [=] {
        if (setClipboard) setClipboard(fmt::format("${:06X}", address));
    }));
    items.push_back(MenuItem::Action("Follow pointer", [=] { FollowPointer(*ctx, address); }));
    // This goes through the console command whatever the host is, as does setting the program
    // counter.
    items.push_back(MenuItem::Action("Run to here", [=] { RunConsole(*ctx, fmt::format("TA {:X}", address)); }));
    // Asked once while building. Without an isPaused callback the machine counts as running, and
    // "Set PC to here" stays disabled.
    const bool paused = context.isPaused && context.isPaused();
    items.push_back(MenuItem::Action(
        "Set PC to here", [=] { RunConsole(*ctx, fmt::format("R PC {:X}", address)); }, paused));
    return items;
}

MenuItems DisassemblyMenuItems(const DisassemblyMenuTarget& target, const AddressActionContext* context,
                               const std::function<void(uint32_t)>& navigate, AnnotationEditor& editor,
                               AnnotationEditor& blockEditor, const SetClipboard& setClipboard)
{
    MenuItems items;
    // Wraps the null check, since this menu can be built without a context; the memory items then
    // stay in the list but do nothing.
    const auto show = [context](uint32_t address) {
        if (context != nullptr) ShowInMemory(*context, address);
    };
    const auto go = [navigate](uint32_t address) {
        if (navigate) navigate(address);
    };
    items.push_back(MenuItem::Heading(fmt::format("${:08X}", target.lineAddress)));
    items.push_back(MenuItem::Separator());
    // The closures below copy the whole target, so the caller's struct may go away before an item
    // is chosen.
    if (target.onOperand) {
        items.push_back(MenuItem::Action("Follow operand in disassembly", [=] { go(target.operand); }));
        items.push_back(MenuItem::Action("Show operand in memory", [=] { show(target.operand); }));
        items.push_back(MenuItem::Separator());
    }
    items.push_back(MenuItem::Action("Follow line in disassembly", [=] { go(target.lineAddress); }));
    items.push_back(MenuItem::Action("Show line in memory", [=] { show(target.lineAddress); }));
    items.push_back(MenuItem::Separator());
    // Each optional group brings its own closing separator, so leaving a group out does not put
    // two separators together.
    if (context != nullptr && context->breakpoints != nullptr) {
        Append(items, BreakpointMenuItems(context->breakpoints, target.lineAddress, {}));
        items.push_back(MenuItem::Separator());
    }
    if (context != nullptr && context->annotations != nullptr) {
        Append(items, AnnotationMenuItems(context->annotations, target.lineAddress, editor, &blockEditor));
        items.push_back(MenuItem::Separator());
    }
    items.push_back(MenuItem::Action("Copy address", [=] {
        if (setClipboard) setClipboard(fmt::format("${:08X}", target.lineAddress));
    }));
    items.push_back(MenuItem::Action("Copy hex bytes", [=] {
        // Without cached bytes the clipboard keeps what it had instead of being replaced by an
        // empty text.
        if (setClipboard && target.bytesCached) setClipboard(target.bytes);
    }));
    return items;
}

}  // namespace vsl::ui
