/*
 * Turns a constant table of rows into the list of window states, pairing each row with a flag
 * found by its name. Build walks the table in order, asks the caller's lookup for the flag, drops
 * or keeps rows without one, then appends the caller's extra rows under the same two filters. The
 * result points at the caller's flags, so these must outlive its use. RowCount and Lists read the
 * bare table and take no account of flags or private features.
 */
#include "app/WindowRegistry.h"

namespace vsl::core {

namespace {

struct Row {
    // The key given to the flag lookup and matched by Lists; two rows with the same name would get
    // the same flag.
    const char* name;
    const char* group;
    const char* icon;
    // Not interchangeable with name: "Block Change Map" has "Change Map" here.
    const char* imguiId;
    // False just for the two "Perf" rows, which have an empty imguiId as well.
    bool isWindow;
};

// Menu order; icons are Font Awesome code points as UTF-8.
constexpr Row kRows[] = {
    {"Amiga Emulator", "", "\xef\x84\x9b", "Amiga Emulator", true},
    {"Block", "Disk", "\xef\x80\x8a", "Block", true},
    {"Block Details", "Disk", "\xef\x80\x8b", "Block Details", true},
    {"Block Type Map", "Disk", "\xef\xa1\x8c", "Block Type Map", true},
    {"Disk Bitmap", "Disk", "\xef\x80\x89", "Disk Bitmap", true},
    {"Block Change Map", "Disk", "\xee\x84\xba", "Change Map", true},
    {"NDOS Map", "Disk", "\xef\x81\x99", "NDOS Map", true},
    {"Validation", "Disk", "\xef\x95\xa0", "Disk Validation Results", true},
    {"Identify Disk Results", "Disk", "\xef\x95\xb7", "Identify Disk", true},
    {"Boot Block Viewer", "Disk", "\xef\x80\x91", "\xef\x80\x91 Boot Block Viewer###Boot Block Viewer", true},
    {"Floppy Disk I/O", "Disk", "\xef\x83\x87", "Write to Disk", true},
    {"Floppy Drives", "Disk", "\xef\x83\x87", "FloppyDrives", true},
    {"Hard Drives", "Disk", "\xef\x82\xa0", "Hard Drives", true},
    {"CD Drive", "Disk", "\xef\x94\x9f", "CD Drive", true},
    {"TOSEC Browser", "Disk", "\xef\x87\x80", "TOSEC Browser", true},
    {"Perf Overlay", "Performance", "", "", false},
    {"Perf Graph", "Performance", "", "", false},
    {"Display Filters", "Filters", "",
     "\xef\x81\xae"
     " Display Filters",
     true},
    {"GIF & Video Capture", "Capture", "", "GIF Capture", true},
    {"CPU", "Debugger", "\xef\x8b\x9b", "CPU##debugger", true},
    {"Custom Registers", "Debugger", "\xef\x87\x9e", "Custom Registers##debugger", true},
    {"Disassembly", "Debugger", "\xef\x84\xa1", "Disassembly##debugger", true},
    {"Profile", "Debugger", "\xee\x83\xa3", "Profile##debugger", true},
    {"Copper", "Debugger", "\xef\x83\x8b", "Copper##debugger", true},
    {"Memory", "Debugger", "\xef\x94\xb8", "Memory##debugger", true},
    {"Display", "Debugger", "\xef\x8e\x90", "Display##debugger", true},
    {"Sprites", "Debugger", "\xef\x9b\xa2", "Sprites##debugger", true},
    {"Bitplanes", "Debugger", "\xef\x97\xbd", "Bitplanes##debugger", true},
    {"Orlimar Bitmaps", "Debugger", "\xef\x95\xb6", "OrlimarBitmaps##debugger", true},
    {"CIA", "Debugger", "\xef\x80\x97", "CIA Registers##debugger", true},
    {"Audio", "Debugger", "\xef\x80\xa8", "Audio##debugger", true},
    {"Frame Scrubber", "Debugger", "\xef\x80\x88", "Frame Scrubber##debugger", true},
    {"Call Stack", "Debugger", "\xef\x97\xbd", "Call Stack", true},
    {"Debugger Console", "Debugger", "\xef\x84\xa0", "Debugger Console##debugger", true},
    {"Breakpoints", "Debugger", "\xef\x86\x92", "Breakpoints##debugger", true},
    {"Annotations", "Debugger", "\xef\x80\xab", "Annotations##memory", true},
    {"Trainer", "Debugger", "\xef\x80\xa3", "Trainer##debugger", true},
    {"Memory Map", "Debugger", "\xef\x89\xb9", "Memory Map", true},
    {"Blitter Operations", "Debugger", "\xef\x95\xb6", "Blitter", true},
    {"Register Operations", "Debugger", "\xef\x8b\x9b", "RegisterOps", true},
    {"Disk I/O", "Debugger", "\xef\x83\x87", "DiskIo", true},
    {"Zevrok Control", "Zevrok", "\xef\x9f\x99", "ZevrokControl", true},
    {"Zevrok Grid", "Zevrok", "\xef\x80\x8a", "Zevrok", true},
    {"Zevrok Memory", "Zevrok", "\xef\x94\xb8", "ZevrokMemory", true},
    {"Zevrok Music", "Zevrok", "\xef\x87\x9e", "ZevrokMusic", true},
    {"Zevrok Disk Map", "Zevrok", "\xef\x86\x87", "ZevrokDiskMap", true},
    {"Blitter Minterm", "Debugger", "\xef\x87\xac", "Blitter Minterm", true},
    {"DMA Stats", "Debugger", "\xee\x83\xa3", "DMA Stats##dma_stats", true},
    {"Advanced Find", "Search", "\xef\x80\x82", "Advanced Find", true},
    {"Log", "", "\xef\x85\x9c", "Log", true},
};

ui::WindowState MakeState(const Row& row, bool* open, bool separatorAfter)
{
    // Filled by position, so this order has to follow the member order of ui::WindowState.
    return {row.name, open, row.group, row.icon, row.imguiId, row.isWindow, separatorAfter};
}

}  // namespace

std::vector<ui::WindowState> WindowRegistry::Build(const FlagOf& flagOf, bool privateFeatures,
                                                   const std::vector<ui::WindowState>& extraRows, Missing missing)
{
    const bool keep = missing == Missing::Keep;
    std::vector<ui::WindowState> states;
    // An upper bound, as rows may still be skipped: with 3 extra rows, room for 53.
    states.reserve(std::size(kRows) + extraRows.size());
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        // The string_view makes this compare text; two const char* would compare addresses. It
        // comes before the lookup, so a hidden group is never asked for its flag, and
        // Missing::Keep does not bring it back.
        if (!privateFeatures && std::string_view(row.group) == "Zevrok") continue;
        // An empty flagOf counts as having no flag for any row; calling an empty std::function
        // would throw.
        bool* open = flagOf ? flagOf(row.name) : nullptr;
        if (!open && !keep) continue;
        // The separator belongs to table row 0, not to the first row kept: if "Amiga Emulator" is
        // left out, no table row has one.
        states.push_back(MakeState(row, open, i == 0));
    }
    for (const ui::WindowState& row : extraRows) {
        if (!privateFeatures && row.group == "Zevrok") continue;
        // Extra rows go in as given, with the separator setting they came with.
        if (row.open != nullptr || keep) states.push_back(row);
    }
    return states;
}

std::size_t WindowRegistry::RowCount()
{
    // Always the full 50, including the "Zevrok" rows, so it can differ from the size of what
    // Build returns.
    return std::size(kRows);
}

bool WindowRegistry::Lists(std::string_view name)
{
    for (const Row& row : kRows) {
        // Compares characters exactly, case included, and only with name: "Block Change Map" is
        // found, "Change Map" is not.
        if (name == row.name) return true;
    }
    return false;
}

}  // namespace vsl::core
