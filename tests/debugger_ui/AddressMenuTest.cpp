// The menus of the debugger's address links and of the Disassembly window's lines, and which operands
// of a line are links: built without a frame, items chosen by label, the hooks recording what they did.

#include "ui/debugger/AddressMenu.h"
#include "tests/settings/TempFolder.h"
#include "ui/debugger/OperandLinks.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vsl::ui;

// The program's label and comment store, on a file in a private folder.
class Store {
public:
    // The path is built from m_folder, so this relies on m_folder being declared before m_store.
    // Members are built in declaration order and destroyed in reverse, so the folder exists before
    // the store gets its path and outlives it.
    Store() : m_folder(), m_store((m_folder / "memory_annotations.json").string()) {}
    vsl::core::MemoryAnnotations* operator->() { return &m_store; }
    vsl::core::MemoryAnnotations* get() { return &m_store; }
    vsl::core::MemoryAnnotations& operator*() { return m_store; }

private:
    vsl::test::TempFolder m_folder;
    vsl::core::MemoryAnnotations m_store;
};

// Every hook of the context, recording its calls.
struct Recorder {
    // Hooks that act append one line here in call order. The two that answer questions, readLong
    // and isPaused, add nothing, so a failed pointer read shows up as an empty log.
    std::vector<std::string> calls;
    std::string clipboard;
    // This and the next two fields are read when a hook runs, not when the context is built, so a
    // test can change them after building a menu.
    bool paused = true;
    bool readable = true;
    // The top byte is not zero, so a masked pointer differs from an unmasked one: 0x12345678 &
    // 0xFFFFFF is 0x345678.
    uint32_t memoryLong = 0x12345678;

    // The lambdas capture this recorder by pointer, so it must outlive the context, its copies and
    // the menus built from them. A copy with one hook changed still logs here. Either argument may
    // be null, and addressMask is left unset, which the tests use as the default case.
    AddressActionContext Context(vsl::core::BreakpointRegistry* breakpoints, vsl::core::MemoryAnnotations* store)
    {
        AddressActionContext c;
        c.breakpoints = breakpoints;
        c.annotations = store;
        c.showInMemory = [this](uint32_t a, uint64_t n) { Note("memory", a, n); };
        c.openDisassembly = [this](uint32_t a) { Note("disassembly", a, 0); };
        c.showInMemoryMap = [this](uint32_t a) { Note("map", a, 0); };
        c.runConsoleCommand = [this](const std::string& line) { calls.push_back("console " + line); };
        // The value is written even when readable is false, so a caller that ignored the result
        // would go on to follow 0x12345678 and be caught by the log.
        c.readLong = [this](uint32_t, uint32_t& v) {
            v = memoryLong;
            return readable;
        };
        c.isPaused = [this] { return paused; };
        return c;
    }
    SetClipboard Clipboard()
    {
        return [this](const std::string& text) { clipboard = text; };
    }
    // The address is written in hex without leading zeros and the length in decimal, so (0xC0FFEE,
    // 1) becomes "memory C0FFEE 1". Hooks that have no length pass 0.
    void Note(const char* what, uint32_t a, uint64_t n)
    {
        char line[64];
        std::snprintf(line, sizeof line, "%s %X %llu", what, a, static_cast<unsigned long long>(n));
        calls.push_back(line);
    }
    // Swapping with an empty vector hands over the log and clears it, so each check sees just the
    // calls made since the last Take.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

// Flattens a menu into one string per entry, so that a whole menu, its order and its state can be
// compared at once. A submenu becomes "Name >", its items, then "<"; a heading is put in square
// brackets; checked and disabled states are added as suffixes.
std::vector<std::string> Labels(const MenuItems& items)
{
    std::vector<std::string> out;
    for (const MenuItem& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::Separator: out.push_back("-"); break;
        case MenuItem::Kind::SubmenuBegin: out.push_back(item.label + " >"); break;
        case MenuItem::Kind::SubmenuEnd: out.push_back("<"); break;
        case MenuItem::Kind::Heading: out.push_back("[" + item.label + "]"); break;
        case MenuItem::Kind::Item:
            out.push_back(item.label + (item.checked ? " (checked)" : "") + (item.enabled ? "" : " (disabled)"));
            break;
        }
    }
    return out;
}

using Strings = std::vector<std::string>;

TEST(AddressMenu, ItemsOfALinkInAWindowAndInTheConsoleAndWhatEachDoes)
{
    vsl::core::BreakpointRegistry breakpoints;
    Store store;
    Recorder rec;
    AnnotationEditor editor(256);
    const AddressActionContext context = rec.Context(&breakpoints, store.get());
    // This menu is built while the machine is paused and the pointer readable. It is used again
    // further down after those answers change, to show what is decided when an item is chosen.
    const MenuItems window =
        AddressMenuItems(0xC0FFEE, context, AddressLinkHost::DebuggerWindow, editor, rec.Clipboard());
    EXPECT_EQ(Labels(window),
              (Strings{"[$C0FFEE]", "-", "Set breakpoint", "Watchpoint >", "Read", "Write", "R+W", "<", "Set label...",
                       "Set comment...", "-", "Memory dump", "Disassemble", "Memory Map", "-", "Copy address",
                       "Follow pointer", "Run to here", "Set PC to here"}));

    // In a window the dump and disassemble items open windows, never console commands.
    for (const char* item :
         {"Memory dump", "Disassemble", "Memory Map", "Follow pointer", "Run to here", "Set PC to here"})
        EXPECT_TRUE(ChooseMenuItem(window, item)) << item;
    // The log follows the order in which the items were chosen. Follow pointer reads 0x12345678
    // and, with no addressMask in the context, drops the top byte and shows 345678. The last two
    // items have no window hook and go out as console commands.
    EXPECT_EQ(rec.Take(), (Strings{"memory C0FFEE 1", "disassembly C0FFEE 0", "map C0FFEE 0", "memory 345678 1",
                                   "console TA C0FFEE", "console R PC C0FFEE"}));
    // On a 32-bit bus the pointer is followed with all its bits, on a 24-bit one without its top byte.
    AddressActionContext wide = context;
    // The hook is set on a copy, so the original context keeps the default mask while both still
    // log to the same recorder. The clipboard argument may be left empty because nothing is copied
    // from these menus.
    wide.addressMask = [] { return 0xFFFFFFFFu; };
    EXPECT_TRUE(ChooseMenuItem(AddressMenuItems(0x07800000, wide, AddressLinkHost::DebuggerWindow, editor, {}),
                               "Follow pointer"));
    wide.addressMask = [] { return 0xFFFFFFu; };
    EXPECT_TRUE(ChooseMenuItem(AddressMenuItems(0x07800000, wide, AddressLinkHost::DebuggerWindow, editor, {}),
                               "Follow pointer"));
    EXPECT_EQ(rec.Take(), (Strings{"memory 12345678 1", "memory 345678 1"}));
    EXPECT_TRUE(ChooseMenuItem(window, "Copy address"));
    EXPECT_EQ(rec.clipboard, "$C0FFEE");

    // In the console they become commands, and fall back to the windows without a console.
    const MenuItems console = AddressMenuItems(0xC0FFEE, context, AddressLinkHost::Console, editor, rec.Clipboard());
    EXPECT_TRUE(ChooseMenuItem(console, "Memory dump"));
    EXPECT_TRUE(ChooseMenuItem(console, "Disassemble"));
    EXPECT_EQ(rec.Take(), (Strings{"console MM C0FFEE", "console DD C0FFEE"}));
    AddressActionContext noConsole = context;
    // An empty hook is what tells the menu there is no console; the host passed below is still
    // Console, so the choice of window or command depends on both.
    noConsole.runConsoleCommand = nullptr;
    const MenuItems fallback = AddressMenuItems(0x1000, noConsole, AddressLinkHost::Console, editor, rec.Clipboard());
    EXPECT_TRUE(ChooseMenuItem(fallback, "Memory dump"));
    EXPECT_TRUE(ChooseMenuItem(fallback, "Disassemble"));
    EXPECT_TRUE(ChooseMenuItem(fallback, "Run to here"));  // does nothing without a console
    EXPECT_EQ(rec.Take(), (Strings{"memory 1000 1", "disassembly 1000 0"}));

    // A pointer that cannot be read is not followed; a running machine (or none) cannot have its PC set.
    rec.readable = false;
    // Choosing the item succeeds because it is enabled; the hook's false result then stops it.
    // ChooseMenuItem therefore reports that an item could be chosen, not that it had an effect.
    EXPECT_TRUE(ChooseMenuItem(window, "Follow pointer"));
    rec.paused = false;
    // The menu is built again because the enabled state is carried by the items. "Set PC to here"
    // comes last, which is why back() finds it, and a disabled item makes ChooseMenuItem return
    // false.
    const MenuItems running =
        AddressMenuItems(0xC0FFEE, context, AddressLinkHost::DebuggerWindow, editor, rec.Clipboard());
    EXPECT_EQ(Labels(running).back(), "Set PC to here (disabled)");
    EXPECT_FALSE(ChooseMenuItem(running, "Set PC to here"));
    AddressActionContext noMachine = context;
    noMachine.isPaused = nullptr;
    EXPECT_EQ(Labels(AddressMenuItems(1, noMachine, AddressLinkHost::DebuggerWindow, editor, {})).back(),
              "Set PC to here (disabled)");
    EXPECT_TRUE(rec.Take().empty());

    // An empty context: every item is shown and does nothing; no registry and no store hide theirs.
    const AddressActionContext empty;
    const MenuItems bare = AddressMenuItems(0x10, empty, AddressLinkHost::DebuggerWindow, editor, {});
    // With neither registry nor store, both groups between the first two separators vanish,
    // leaving the separators side by side. The address is padded to six digits, so 0x10 reads
    // $000010.
    EXPECT_EQ(Labels(bare), (Strings{"[$000010]", "-", "-", "Memory dump", "Disassemble", "Memory Map", "-",
                                     "Copy address", "Follow pointer", "Run to here", "Set PC to here (disabled)"}));
    // "Set PC to here" is left out of this list because it is disabled without an isPaused hook,
    // and choosing it would return false.
    for (const char* item :
         {"Memory dump", "Disassemble", "Memory Map", "Copy address", "Follow pointer", "Run to here"})
        EXPECT_TRUE(ChooseMenuItem(bare, item));
}

TEST(AddressMenu, TheDefaultActionOfEachKindOfLink)
{
    Recorder rec;
    // The default actions need neither a breakpoint registry nor an annotation store, so both are
    // null.
    const AddressActionContext context = rec.Context(nullptr, nullptr);
    const std::vector<std::pair<AddressDefault, std::string>> cases = {
        {AddressDefault::ShowInMemory, "memory C0FFEE 1"},
        {AddressDefault::OpenDisassembly, "disassembly C0FFEE 0"},
        {AddressDefault::ShowInMemoryMap, "map C0FFEE 0"},
        {AddressDefault::FollowPointer, "memory 345678 1"},
    };
    for (const auto& [action, call] : cases) {
        // The expected call is the same for both hosts: unlike the menu items, a default action in
        // the console opens the window and sends no command.
        for (AddressLinkHost host : {AddressLinkHost::DebuggerWindow, AddressLinkHost::Console}) {
            RunAddressDefaultAction(0xC0FFEE, context, host, action);
            EXPECT_EQ(rec.Take(), Strings{call});
        }
    }
    rec.readable = false;
    RunAddressDefaultAction(0xC0FFEE, context, AddressLinkHost::DebuggerWindow, AddressDefault::FollowPointer);
    // Of these three calls, the first fails to read its pointer, the second passes a value that is
    // none of the four actions listed above, and the third has no hook to call. None may reach the
    // log.
    RunAddressDefaultAction(0xC0FFEE, context, AddressLinkHost::DebuggerWindow, static_cast<AddressDefault>(7));
    RunAddressDefaultAction(0xC0FFEE, AddressActionContext{}, AddressLinkHost::DebuggerWindow,
                            AddressDefault::ShowInMemory);
    EXPECT_TRUE(rec.Take().empty());
}

TEST(AddressMenu, LabelsAndCommentsAreEditedThroughTheOneEditor)
{
    Store store;
    store->SetComment(0x2000, "loop head");
    Recorder rec;
    // The capacity includes the terminating zero, so 256 leaves room for 255 characters.
    AnnotationEditor editor(256);
    const AddressActionContext context = rec.Context(nullptr, store.get());
    // The menu is built afresh on each use because its labels depend on what the store holds at
    // that moment. There is no registry and so no breakpoint group, which puts the label items
    // straight after the heading and separator, from index 2.
    const auto menu = [&] { return AddressMenuItems(0x2000, context, AddressLinkHost::DebuggerWindow, editor, {}); };
    EXPECT_EQ(Labels(menu())[2], "Set label...");
    EXPECT_EQ(Labels(menu())[3], "Edit comment...");
    EXPECT_EQ(Labels(menu())[4], "Clear comment");

    // Set label: the editor opens empty on this address; saving writes the label.
    EXPECT_TRUE(ChooseMenuItem(menu(), "Set label..."));
    // Taking the request also clears it, so a window that asks on every frame opens the editor
    // once.
    EXPECT_TRUE(editor.TakeOpenRequest());
    EXPECT_FALSE(editor.TakeOpenRequest());
    EXPECT_EQ(editor.Address(), 0x2000u);
    EXPECT_EQ(editor.Text(), "");
    // Writing to the buffer stands in for typing. Save takes the kind, address and store from the
    // menu item that began the edit.
    std::snprintf(editor.Buffer(), editor.Capacity(), "%s", "MainLoop");
    editor.Save();
    EXPECT_EQ(store->GetLabel(0x2000), "MainLoop");
    EXPECT_EQ(Labels(menu())[2], "Edit label...");
    EXPECT_EQ(Labels(menu())[3], "Clear label");

    // Edit comment starts from the comment; a long text is cut to 255 characters.
    store->SetComment(0x2000, std::string(300, 'c'));
    EXPECT_TRUE(ChooseMenuItem(menu(), "Edit comment..."));
    // This edit is not saved, so the cut affects just the editor's copy. The store keeps all 300
    // characters, as the check after the next save shows.
    EXPECT_EQ(editor.Text(), std::string(255, 'c'));

    // Saving an empty label removes it and keeps the comment.
    EXPECT_TRUE(ChooseMenuItem(menu(), "Edit label..."));
    EXPECT_EQ(editor.Text(), "MainLoop");
    // A zero in the first byte makes the text empty, whatever remains behind it in the buffer.
    editor.Buffer()[0] = '\0';
    editor.Save();
    EXPECT_EQ(store->GetLabel(0x2000), std::nullopt);
    EXPECT_EQ(store->GetComment(0x2000), std::string(300, 'c'));

    // Clear comment removes only the comment.
    store->SetLabel(0x2000, "Again");
    EXPECT_TRUE(ChooseMenuItem(menu(), "Clear comment"));
    EXPECT_EQ(store->GetComment(0x2000), std::nullopt);
    EXPECT_EQ(store->GetLabel(0x2000), "Again");

    // An editor begun without a store writes nothing.
    const auto before = store->Entries();
    // Begin is called directly because a menu built without a store has no label item to choose.
    // Comparing all entries with the copy taken before also catches a write to another address.
    editor.Begin(AnnotationEditor::Kind::Label, 0x2000, nullptr);
    std::snprintf(editor.Buffer(), editor.Capacity(), "%s", "Lost");
    editor.Save();
    EXPECT_EQ(store->Entries(), before);

    // What the edits left is what the store's file holds, read back by a store of its own.
    vsl::core::MemoryAnnotations reread(store->Path());
    std::string error;
    ASSERT_TRUE(reread.Load(error)) << error;
    EXPECT_EQ(reread.Entries(), before);
    EXPECT_EQ(reread.GetLabel(0x2000), "Again");
    EXPECT_EQ(reread.GetComment(0x2000), std::nullopt);
}

TEST(BreakpointMenu, SetAndClearABreakpointAndTheThreeWatchpointsAtAnAddress)
{
    // A missing registry gives no items at all, which is why the address menu drops the whole
    // group in that case.
    EXPECT_TRUE(BreakpointMenuItems(nullptr, 0x1000, {}).empty());
    vsl::core::BreakpointRegistry breakpoints;
    int changes = 0;
    // The callback counts changes made through the menu. Those the test makes directly on the
    // registry are not counted.
    const auto menu = [&] { return BreakpointMenuItems(&breakpoints, 0x1000, [&] { ++changes; }); };
    EXPECT_EQ(Labels(menu()), (Strings{"Set breakpoint", "Watchpoint >", "Read", "Write", "R+W", "<"}));

    EXPECT_TRUE(ChooseMenuItem(menu(), "Set breakpoint"));
    EXPECT_TRUE(breakpoints.GetBreakpointStatus(0x1000).exists);
    EXPECT_TRUE(breakpoints.GetBreakpointStatus(0x1000).enabled);
    // A disabled breakpoint still reads "Clear breakpoint", and clearing removes it.
    breakpoints.ToggleBreakpointAt(0x1000);
    EXPECT_FALSE(breakpoints.GetBreakpointStatus(0x1000).enabled);
    EXPECT_EQ(Labels(menu())[0], "Clear breakpoint");
    EXPECT_TRUE(ChooseMenuItem(menu(), "Clear breakpoint"));
    EXPECT_FALSE(breakpoints.GetBreakpointStatus(0x1000).exists);

    // An R+W watch checks only R+W; Read adds a separate watch; a checked item removes its own.
    ASSERT_TRUE(breakpoints.AddBreakpointAt(0x1000, "R+W", 2, "CPU"));
    EXPECT_EQ(Labels(menu()), (Strings{"Set breakpoint", "Watchpoint >", "Read", "Write", "R+W (checked)", "<"}));
    EXPECT_TRUE(ChooseMenuItem(menu(), "Read"));
    EXPECT_EQ(Labels(menu()),
              (Strings{"Set breakpoint", "Watchpoint >", "Read (checked)", "Write", "R+W (checked)", "<"}));
    EXPECT_EQ(breakpoints.Entries().size(), 2u);
    EXPECT_TRUE(ChooseMenuItem(menu(), "R+W"));
    // The size is asserted before the first entry is indexed. The watch added by hand is gone, so
    // the one left is the menu's own, and the checks below show what it creates: a Read watch of
    // size 2 with source CPU.
    ASSERT_EQ(breakpoints.Entries().size(), 1u);
    EXPECT_EQ(breakpoints.Entries()[0].type, "Read");
    EXPECT_EQ(breakpoints.Entries()[0].size, 2);
    EXPECT_EQ(breakpoints.Entries()[0].source, "CPU");
    // Watches elsewhere are not this address's.
    ASSERT_TRUE(breakpoints.AddBreakpointAt(0x1002, "Write", 2, "CPU"));
    EXPECT_EQ(Labels(menu())[3], "Write");
    // Four menu choices changed something: setting the breakpoint, clearing it, adding Read and
    // removing R+W. The toggle and the two direct additions do not count.
    EXPECT_EQ(changes, 4);
}

TEST(DisassemblyMenu, ALineMenuAndAnOperandMenuAndWhatTheirItemsDo)
{
    vsl::core::BreakpointRegistry breakpoints;
    Store store;
    Recorder rec;
    // Short labels and comments share one editor, while the comment block has a larger one of its
    // own, so the two can hold edits independently.
    AnnotationEditor editor(256), block(2048);
    const AddressActionContext context = rec.Context(&breakpoints, store.get());
    std::vector<uint32_t> navigated;
    // Following an address goes through this callback and not through the context's
    // openDisassembly hook, so it appears in navigated and leaves the recorder's log empty.
    const auto navigate = [&](uint32_t a) { navigated.push_back(a); };

    DisassemblyMenuTarget line;
    // Here addresses are shown with eight digits, as in $00C4FD18, where the address link menu
    // uses six for small ones. The log prints the same address as C4FD18, since Note drops leading
    // zeros.
    line.lineAddress = 0x00C4FD18;
    line.bytes = "4EAE FDD8";
    line.bytesCached = true;
    const MenuItems lineMenu = DisassemblyMenuItems(line, &context, navigate, editor, block, rec.Clipboard());
    EXPECT_EQ(Labels(lineMenu),
              (Strings{"[$00C4FD18]", "-", "Follow line in disassembly", "Show line in memory", "-", "Set breakpoint",
                       "Watchpoint >", "Read", "Write", "R+W", "<", "-", "Set label...", "Set comment...",
                       "Set comment block...", "-", "Copy address", "Copy hex bytes"}));
    EXPECT_TRUE(ChooseMenuItem(lineMenu, "Follow line in disassembly"));
    EXPECT_TRUE(ChooseMenuItem(lineMenu, "Show line in memory"));
    EXPECT_EQ(navigated, std::vector<uint32_t>{0x00C4FD18});
    EXPECT_EQ(rec.Take(), Strings{"memory C4FD18 1"});
    EXPECT_TRUE(ChooseMenuItem(lineMenu, "Copy address"));
    EXPECT_EQ(rec.clipboard, "$00C4FD18");
    EXPECT_TRUE(ChooseMenuItem(lineMenu, "Copy hex bytes"));
    EXPECT_EQ(rec.clipboard, "4EAE FDD8");
    EXPECT_TRUE(ChooseMenuItem(lineMenu, "Set breakpoint"));
    EXPECT_TRUE(breakpoints.GetBreakpointStatus(0x00C4FD18).exists);

    // The comment block goes through its own editor.
    store->SetBlock(0x00C4FD18, "Entry of the round");
    // The menu has to be built again after the block is set, because that is what turns "Set
    // comment block..." into "Edit comment block..." and adds the clear item.
    const MenuItems withBlock = DisassemblyMenuItems(line, &context, navigate, editor, block, rec.Clipboard());
    EXPECT_TRUE(ChooseMenuItem(withBlock, "Edit comment block..."));
    EXPECT_TRUE(block.TakeOpenRequest());
    // No request may reach the small editor, or the block would open in the wrong one with less
    // room.
    EXPECT_FALSE(editor.TakeOpenRequest());
    EXPECT_EQ(block.Text(), "Entry of the round");
    EXPECT_TRUE(ChooseMenuItem(withBlock, "Clear comment block"));
    EXPECT_EQ(store->GetBlock(0x00C4FD18), std::nullopt);

    // Opened on an operand: its two items come first; the rest acts on the line.
    DisassemblyMenuTarget operand = line;
    operand.onOperand = true;
    operand.operand = 0x00C4FD24;
    // The bytes field still holds the old text copied from the line, so it is this flag alone that
    // must stop the copy.
    operand.bytesCached = false;  // the line left the cache since
    // The clipboard still holds "4EAE FDD8" from the earlier copy, which a wrong copy would merely
    // write again. A different text makes such a copy visible.
    rec.clipboard = "unchanged";
    const MenuItems operandMenu = DisassemblyMenuItems(operand, &context, navigate, editor, block, rec.Clipboard());
    const Strings operandLabels = Labels(operandMenu);
    // Asserted first because taking eight labels from a shorter list would run past its end.
    ASSERT_GE(operandLabels.size(), 8u);
    // Just the first eight labels are compared. The groups after them follow the state of the
    // registry, where this line now has a breakpoint.
    EXPECT_EQ(Strings(operandLabels.begin(), operandLabels.begin() + 8),
              (Strings{"[$00C4FD18]", "-", "Follow operand in disassembly", "Show operand in memory", "-",
                       "Follow line in disassembly", "Show line in memory", "-"}));
    EXPECT_TRUE(ChooseMenuItem(operandMenu, "Follow operand in disassembly"));
    EXPECT_TRUE(ChooseMenuItem(operandMenu, "Show operand in memory"));
    EXPECT_EQ(navigated.back(), 0x00C4FD24u);
    EXPECT_EQ(rec.Take(), Strings{"memory C4FD24 1"});
    EXPECT_TRUE(ChooseMenuItem(operandMenu, "Copy hex bytes"));
    EXPECT_EQ(rec.clipboard, "unchanged");

    // Without a context: no breakpoint or label items; showing memory does nothing.
    const MenuItems bare = DisassemblyMenuItems(line, nullptr, navigate, editor, block, rec.Clipboard());
    EXPECT_EQ(Labels(bare), (Strings{"[$00C4FD18]", "-", "Follow line in disassembly", "Show line in memory", "-",
                                     "Copy address", "Copy hex bytes"}));
    EXPECT_TRUE(ChooseMenuItem(bare, "Show line in memory"));
    EXPECT_TRUE(rec.Take().empty());
}

TEST(OperandLinks, WhichOperandsOfALineAreLinksAndWhereTheyLead)
{
    // One disassembled line with the links expected from it, listed from left to right. An empty
    // list means that no operand may be a link.
    struct Case {
        std::string line;
        // For a branch, the target is passed in and not read from the operand text: in the first
        // case "#$FE" leads to 1000, not to FE.
        bool isBranch;
        uint32_t branchTarget;
        std::vector<std::string> links;  // "<token> <address> nav|mem"
    };
    // Branch operands navigate, while the resolved address after "==" shows memory. JSR and JMP
    // have one link, which navigates, on the address itself or on the resolved one. Other resolved
    // or absolute addresses show memory, and values in square brackets are not links. A hex
    // immediate is a link when it goes to an address register, SP included, but not to D0.
    // Displacements such as -$0228 and the small immediates 12 and 1 give none.
    const std::vector<Case> cases = {
        {"BNE.B #$FE == $00001000", true, 0x1000, {"#$FE 1000 nav", "$00001000 1000 mem"}},
        {"BSR.W #$0100 == $00C4FE20", true, 0xC4FE20, {"#$0100 C4FE20 nav", "$00C4FE20 C4FE20 mem"}},
        {"DBF D0,#$FFFC == $00002FFE", true, 0x2FFE, {"#$FFFC 2FFE nav", "$00002FFE 2FFE mem"}},
        {"JSR $00FC0A2E", false, 0, {"$00FC0A2E FC0A2E nav"}},
        {"JMP $00F80000", false, 0, {"$00F80000 F80000 nav"}},
        {"JSR (A6) == $00C4FD24", false, 0, {"$00C4FD24 C4FD24 nav"}},
        {"MOVE.L $00DFF006 [1234],D0", false, 0, {"$00DFF006 DFF006 mem"}},
        {"MOVE.L (A0) == $00C01234 [0000ABCD],D0", false, 0, {"$00C01234 C01234 mem"}},
        {"MOVEA.L #$00DFF000,A5", false, 0, {"#$00DFF000 DFF000 mem"}},
        {"MOVE.L #$00DFF000,SP", false, 0, {"#$00DFF000 DFF000 mem"}},
        {"MOVE.L #$00DFF000,D0", false, 0, {}},
        {"MOVEA.L #12,A0", false, 0, {}},
        {"JSR (A6,-$0228)", false, 0, {}},
        {"MOVE.W (A0,D1.W,$10),D2", false, 0, {}},
        {"LEA (PC,$0010) == $00FC0124,A0", false, 0, {"$00FC0124 FC0124 mem"}},
        {"RTS", false, 0, {}},
        {"ADDQ.L #1,A0", false, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> links;
        for (const OperandPiece& piece : OperandPieces(c.line, c.isBranch, c.branchTarget)) {
            // The pieces also cover text that is not a link, which is skipped here.
            if (!piece.link) continue;
            char text[64];
            std::snprintf(text, sizeof text, " %X %s", piece.address, piece.navigates ? "nav" : "mem");
            // The token is a start and length within the line, so cutting it out checks that
            // exactly the right characters are clickable, as in "#$FE 1000 nav".
            links.push_back(c.line.substr(piece.token.start, piece.token.length) + text);
        }
        EXPECT_EQ(links, c.links) << c.line;
    }
}

}  // namespace
