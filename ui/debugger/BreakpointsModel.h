#pragma once
// What the Breakpoints window shows and what its controls do, without ImGui: the add dialog's form
// (PC breakpoints with condition, ignore count and one-shot; read, write, read+write and execute
// watchpoints over a size or a hex range, by agent, with a value filter or as a log), its checks as
// typed and the entry it adds; each row's type text; the status line; enable or disable all; the exception
// mask and the raster line; and the breakpoint file written and read (a file that cannot be read whole
// is refused and leaves the registry as it was).
//
// UI thread only.

#include "core/debug/BreakpointRegistry.h"
#include "core/debug/DebugLines.h"
#include "ui/debugger/WatchRegisterCatalogue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::ui {

class BreakpointsModel {
public:
    static constexpr const char* kTypes[] = {"PC (execution)", "Read watchpoint", "Write watchpoint",
                                             "Read+Write watchpoint", "Exec watchpoint (opcode fetch)"};
    static constexpr const char* kTypeNames[] = {"PC", "Read", "Write", "R+W", "Exec"};
    static constexpr const char* kSizes[] = {"Byte (1)", "Word (2)", "Long (4)", "Range (hex)"};
    // The agents the built-in core's watch command takes (it refuses "DMA").
    static constexpr const char* kSources[] = {"CPU code", "Copper", "Blitter", "Any source"};
    static constexpr const char* kSourceTokens[] = {"CPU", "COP", "BLT", "ALL"};
    static constexpr const char* kCondRegs[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "A1",
                                                "A2", "A3", "A4", "A5", "A6", "A7", "PC", "SR", "USP"};
    static constexpr const char* kCondOpers[] = {"==", "!=", "<", ">", "<=", ">="};
    struct Vector {
        const char* label;
        int vector;
    };
    static constexpr Vector kVecs[] = {{"Bus", 2},   {"Address", 3},   {"Illegal", 4}, {"ZeroDiv", 5}, {"CHK", 6},
                                       {"TRAPV", 7}, {"Privilege", 8}, {"Trace", 9},   {"Line-A", 10}, {"Line-F", 11}};

    // The add dialog's fields; Reset gives their defaults.
    struct Form {
        std::string address;
        int type = 0;
        int size = 1;
        std::string length;
        bool logHits = false;
        std::string maxHits;
        int source = 0;
        bool valueFilter = false;
        std::string value;
        bool condition = false;
        int condReg = 0;
        int condOper = 0;
        std::string condValue;
        std::string mask;
        std::string ignoreCount;
        bool oneShot = false;
        // A watchpoint on a custom-chip or CIA register picked by name (its address and width).
        bool namedRegister = false;
        int group = 0;
        int reg = 0;
    };
    Form form;
    // Every field back to its default but the register last picked, which a user tends to want again.
    void ResetForm()
    {
        const int group = form.group, reg = form.reg;
        form = Form();
        form.group = group;
        form.reg = reg;
    }
    // The register a watchpoint form names (indexes out of range count as the first); null when the
    // form is a PC breakpoint, types an address, or the group has no register.
    const WatchRegister* FormRegister() const;

    // "$c00", "0xC00", " c00 " -> 0xC00; none for anything else.
    static std::optional<uint32_t> ParseHex(const std::string& text);
    // The watched bytes: 1, 2, 4 or the hex length (2 when it does not parse or is 0); 2 for PC.
    uint32_t FormSize() const;
    // The normalized address ("%08X"), empty when it does not parse.
    std::string FormAddress() const;
    // Whether Add is enabled, and the red message under the buttons (empty for none).
    bool FormValid() const;
    std::string FormMessage() const;
    // "Breaks on access to [$..., $...)" for a watchpoint with an address, else empty.
    std::string RangeText() const;
    // Adds the form's entry; false when the form is not valid or the registry refused it.
    bool AddToRegistry(core::BreakpointRegistry& registry, std::string& error) const;

    // "PC ?N1", "Write.w*=~".
    // The lines of a row's type tooltip: a PC breakpoint's options (none: no tooltip), or what a
    // watchpoint watches, over which range, on which value, and whether it only logs.
    static std::vector<std::string> TypeTooltip(const core::BreakpointEntry& entry);
    // The lines of a row's hits tooltip from its last hit; registerName names the hit's address.
    static std::vector<std::string> LastHitTooltip(const core::BreakpointHitInfo& hit, const std::string& registerName);
    static std::string TypeText(const core::BreakpointEntry& entry);
    // "No breakpoints set", "2 breakpoints armed - none hit yet", "Last hit: PC $00C01234  x3", ...;
    // a PC stop names its source line ("Last hit: PC $00C01234  (/src/main.c:12)") when lineAt finds one.
    using SourceLineAt = std::function<std::optional<core::SourceLocation>(uint32_t pc)>;
    static std::string StatusText(const core::BreakpointRegistry& registry, const SourceLineAt& lineAt = {});
    // Enables every entry when one is disabled, otherwise disables them all.
    static void ToggleAll(core::BreakpointRegistry& registry);
    // Sets or clears one exception vector's bit; the registry arms the core while a machine runs.
    static void SetExceptionBreak(core::BreakpointRegistry& registry, int vector, bool on);

    // The breakpoint file. Export writes the registry's document safely. Import reads the whole
    // document into a scratch registry first: a file that is missing, not JSON or not read whole is
    // refused with a sentence and the registry keeps its entries.
    static bool ExportFile(const core::BreakpointRegistry& registry, const std::string& path, std::string& error);
    static bool ImportFile(core::BreakpointRegistry& registry, const std::string& path, std::string& error);
};

}  // namespace vsl::ui
