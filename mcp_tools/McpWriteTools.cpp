// The write group: guest memory through the same access as the console and the debugger windows,
// and one custom-chip register. Both change the machine at once, paused or not.

#include "app/services/HexDigit.h"
#include "app/services/WholeNumber.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"

#include <cctype>
#include <vector>

namespace vsl::core {

void McpToolHandler::DeclareWriteTools(mcp::McpToolTable& tools)
{
    using mcp::AddressSchema;
    tools
        .Add(160, "write_memory", R"~(Write a hex byte string into emulated memory (fails on unmapped/ROM).)~",
             Json::object(
                 {{"addr", AddressSchema()},
                  {"hex", Json{{"type", "string"}, {"description", R"~(even-length hex bytes, e.g. "4e75")~"}}}}),
             Json::array({"addr", "hex"}))
        .Run([this](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return mcp::Err("emulator not available");
            // Every address is unmapped without a machine; the cause is the machine.
            if (!emulator->IsRunning()) return mcp::Err("emulator not running");
            uint32_t address = 0;
            if (!mcp::GetAddrArg(args, "addr", address)) return mcp::AddrArgError(args, "addr");
            std::string digits;
            for (char c : args.value("hex", std::string()))
                if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
            if (digits.empty() || digits.size() % 2 != 0) return mcp::Err("hex must be an even-length hex byte string");
            // Both characters of a pair must be hex digits: "4g" is refused rather than read as 4.
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i < digits.size(); i += 2) {
                const int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
                if (high < 0 || low < 0) return mcp::Err("invalid hex");
                bytes.push_back(static_cast<uint8_t>(high * 16 + low));
            }
            ArMemoryAccess access;
            BuildEmulatorMemoryAccess(access, emulator);
            std::string error;
            if (!access.Write(address, bytes.data(), bytes.size(), error)) return mcp::Err("write failed: " + error);
            if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
            return Json{{"addr", mcp::ToHex(address, 8)}, {"ok", true}, {"written", bytes.size()}};
        });
    tools
        .Add(170, "write_custom_register", R"~(Write a 16-bit value to a custom chip register (full DFF000 addr).)~",
             Json::object({{"addr", AddressSchema()}, {"value", AddressSchema()}}), Json::array({"addr", "value"}))
        .Run([this](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return mcp::Err("emulator not available");
            uint32_t address = 0, value = 0;
            if (!mcp::GetAddrArg(args, "addr", address)) return mcp::AddrArgError(args, "addr");
            if (!mcp::GetAddrArg(args, "value", value)) return mcp::AddrArgError(args, "value");
            // A register holds a word: a larger value is refused, never cut to its low 16 bits.
            if (value > 0xFFFF)
                return mcp::Err(WholeNumber::Refusal("value", uint64_t(0), uint64_t(0xFFFF), args["value"]));
            if (!emulator->WriteCustomRegister(address, static_cast<uint16_t>(value)))
                return mcp::Err("write_custom_register failed");
            if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
            return Json{{"ok", true}};
        });
}

}  // namespace vsl::core
