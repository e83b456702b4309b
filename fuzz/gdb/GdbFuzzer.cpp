// Bytes from a GDB client are untrusted: the framing and the packet handler must take any of them
// without reading outside a buffer, reserving what a length field asks for, or calling the target with
// lengths beyond the packet's own bounds.
#include "servers/GdbPacketFramer.h"
#include "servers/GdbPacketHandler.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// A target over 64 KiB of memory at address 0; everything beyond reads as unreadable.
vsl::core::GdbTargetOps MakeTarget(std::vector<uint8_t>& memory)
{
    vsl::core::GdbTargetOps ops;
    ops.isRunning = [] { return true; };
    ops.isPaused = [] { return true; };
    ops.readRegisters = [](vsl::core::GdbRegs& regs) {
        regs.values[17] = 0xFC00D2;
        return true;
    };
    ops.writeRegister = [](int number, uint32_t) {
        if (number < 0 || number > 17) __builtin_trap();
        return true;
    };
    ops.readMemory = [&memory](uint32_t address, uint8_t* out, uint64_t length, std::vector<bool>* readable) {
        if (length > vsl::core::GdbPacketHandler::kMaxReadBytes) __builtin_trap();
        if (readable) readable->assign(length, false);
        uint64_t count = 0;
        for (uint64_t i = 0; i < length; ++i) {
            const uint64_t at = uint64_t(address) + i;
            if (at >= memory.size()) continue;
            out[i] = memory[at];
            if (readable) (*readable)[i] = true;
            ++count;
        }
        return count;
    };
    ops.writeMemory = [&memory](uint32_t address, const uint8_t* data, uint64_t length, std::string&) {
        if (uint64_t(address) + length > memory.size()) return false;
        std::memcpy(memory.data() + address, data, length);
        return true;
    };
    ops.insertBreakpoint = [](uint32_t) { return true; };
    ops.removeBreakpoint = [](uint32_t) { return true; };
    ops.insertWatchpoint = [](const vsl::core::WatchpointSpec&, std::string&) { return 0; };
    ops.removeWatchpoint = [](int) { return true; };
    ops.resume = [] {};
    ops.stepInstruction = [] {};
    ops.interrupt = [] {};
    ops.stepRange = [](uint32_t, uint32_t) { return true; };
    ops.reverseStep = [](std::string&) { return false; };
    ops.reverseContinue = [](std::string&) { return false; };
    ops.reverseSupported = [] { return true; };
    ops.monitorCommand = [](const std::string& command) { return command; };
    return ops;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> memory(0x10000, 0);
    static const vsl::core::GdbTargetOps ops = MakeTarget(memory);
    vsl::core::GdbPacketHandler handler;
    // The bytes as a stream, in two pieces, then each payload through the handler: once as a client's
    // first bytes (which a stream that does not begin as GDB's ends at once), once after a packet.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const bool started : {false, true}) {
        vsl::core::GdbPacketFramer framer(0x10000);
        if (started) framer.Append("$#00");
        framer.Append(bytes.substr(0, size / 2));
        for (int round = 0; round < 2; ++round) {
            while (auto event = framer.Next()) {
                if (event->kind != vsl::core::GdbPacketFramer::Event::Packet) continue;
                const auto response = handler.Handle(event->payload, ops);
                if (response.reply.size() > 2 * vsl::core::GdbPacketHandler::kMaxReadBytes + 1024) __builtin_trap();
            }
            framer.Append(bytes.substr(size / 2));
        }
    }
    // The whole input as one payload too, so the handler sees bytes the framing would have split.
    (void)handler.Handle(bytes, ops);
    std::vector<uint8_t> out;
    (void)vsl::core::GdbPacketHandler::DecodeBinary(bytes, out);
    (void)vsl::core::GdbPacketHandler::RunLengthEncode(std::string(bytes));
    return 0;
}
