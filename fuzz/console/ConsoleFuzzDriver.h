#pragma once
// Runs text through the console interpreter as a user would type it, row by row, over 8 KiB of
// memory (with a hole, a read-only stretch and custom registers) and a host record whose members
// answer like a paused machine: the fuzzer and the console's own tests share it. The memory is small
// because the searches, trainers and change scans walk all of it for a single row, and a fuzzing
// build traces every step: over 64 KiB those walks took two thirds of the fuzzer's time, while
// 8 KiB reach the same roads (regions, the hole between them, matches and caps).

#include "console/ArCommandInterpreter.h"

#include <memory>
#include <string>
#include <vector>

namespace vsl::fuzz {

class ConsoleFuzzDriver {
public:
    // Chip RAM from 0, a hole, then a read-only stretch up to the end.
    static constexpr uint32_t kMemoryBytes = 0x2000;
    static constexpr uint32_t kChipBytes = 0x1000;
    static constexpr uint32_t kRomStart = 0x1200;
    static constexpr uint64_t kDecodeLimit = 1024;

    ConsoleFuzzDriver()
    {
        // The pattern is made once: a fuzzing build traces every comparison of a loop over the memory,
        // which cost more than the rows a run types.
        static const std::vector<uint8_t> kPattern = [] {
            std::vector<uint8_t> bytes(kMemoryBytes);
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + 5);
            return bytes;
        }();
        m_ram = kPattern;
        m_memory.SetBufferRegions({{m_ram.data(), 0, kChipBytes, "chip", true},
                                   {m_ram.data() + kRomStart, kRomStart, kMemoryBytes - kRomStart, "rom", false}});
        m_memory.SetRegisterReaders([](uint32_t offset) -> std::optional<uint16_t> { return uint16_t(offset * 3); },
                                    {});
        core::ArHost host;
        host.isRunning = [] { return true; };
        host.GetCpuState = [](core::ArCpuState& cpu) {
            cpu.pc = 0x100;
            cpu.a[7] = kChipBytes - 0x10;
            return true;
        };
        host.GetCpuExtendedState = [](core::CpuExtendedState& state) {
            state.cpuModel = 68020;
            return true;
        };
        host.SetRegister = [](const std::string&, uint32_t) { return true; };
        host.DisassembleOne = [](uint32_t address, core::Disassembler::Line& line) {
            if (address >= kMemoryBytes) return false;
            line.address = address;
            line.next = address + ((address & 6) == 6 ? 4 : 2);
            line.bytes = (address & 6) == 6 ? "4EF9 0000" : "4E75";
            line.text = (address & 6) == 6 ? "JSR (A6,-$0228)" : "RTS";
            return true;
        };
        host.GetCopperListAddress = [](int, uint32_t& address) {
            address = 0x800;
            return true;
        };
        host.DisassembleCopperInstruction = [](uint16_t, uint16_t) { return std::string("MOVE COLOR00 = $0FFF"); };
        host.CustomRegisterName = [](uint32_t offset) { return (offset & 0x1FE) == 0x180 ? "COLOR00" : ""; };
        host.GetRegisterBitFields = [](uint32_t) {
            return std::vector<core::ArHost::RegBitField>{{15, 0, "ALL"}, {3, 3, "ONE"}};
        };
        host.RunCoreDebugCommand = [](const std::string&, std::string& output) {
            output = "A: CRA 00 CRB 00\nB: CRA 00\nPRA FF\nTOD 000000\nALARM 000000\nmore\n";
            return true;
        };
        m_interpreter = std::make_unique<core::ArCommandInterpreter>(&m_memory, std::move(host));
        // A search through code decodes a machine's worth of instructions; here a fraction of the
        // memory's worth reaches every road of it (matches, the output cap after 100 of them, words
        // that do not decode), and a row asking for the whole address space costs no more than any other.
        m_interpreter->SetDecodeLimit(kDecodeLimit);
        m_interpreter->OnOutput = [this](const core::ArLine& line) { m_outputBytes += line.text.size(); };
        m_interpreter->OnRewriteCurrent = [this](const core::ArLine& line) { m_outputBytes += line.text.size(); };
        m_interpreter->OnClear = [] {};
    }

    // Each line of the text is one row; a line starting with a byte of 0x1B cancels first, and every
    // row is followed by a few frames' ticks.
    void Run(const std::string& text)
    {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string row = text.substr(start, end - start);
            if (!row.empty() && row[0] == '\x1B') {
                m_interpreter->CancelInteractive();
                row.erase(0, 1);
            }
            m_interpreter->ExecuteLine(row);
            for (int tick = 0; tick < 3; ++tick) m_interpreter->Tick();
            m_interpreter->PreferredCursorColumn();
            start = end + 1;
        }
    }
    uint64_t OutputBytes() const { return m_outputBytes; }

private:
    std::vector<uint8_t> m_ram;
    core::ArMemoryAccess m_memory;
    std::unique_ptr<core::ArCommandInterpreter> m_interpreter;
    uint64_t m_outputBytes = 0;
};

}  // namespace vsl::fuzz
