#pragma once
// Turns the payload of one GDB remote-protocol packet (the text between "$" and "#") into the answer,
// reaching the target only through GdbTargetOps. The target is one thread (1) of a 68000 whose target
// description names no OS ABI and no register, so GDB uses its own m68k register layout (D0-D7, A0-A7,
// SR, PC, then the FPU registers, which this target reports as unavailable).
//
// State of the connection: the no-acknowledgement flag, the breakpoints and the watchpoints GDB inserted
// (address, and core slot for a watchpoint); RemoveClientPoints takes GDB's points out of the target,
// Reset forgets all of it. The handler has no lock: the server calls it for one packet at a time,
// from its network thread (reads while the machine is paused) or from the UI thread in GdbServer::Pump.

#include "servers/GdbTargetOps.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vsl::core {

class GdbPacketHandler {
public:
    struct Response {
        std::string reply;             // payload to send; empty is the "not supported" reply
        bool resumed = false;          // the machine was set running: a stop reply is owed
        bool closeConnection = false;  // end the connection after the reply (detach, kill)
        bool sendReply = true;         // false for continue, whose answer is the later stop reply
        std::string output = {};       // text GDB prints on its console before the reply ("O"); empty: none
    };
    enum StopReason {
        Stopped = 0,
        SoftwareBreakpoint = 1,
        WriteWatchpoint = 2,
        ReadWatchpoint = 3,
        AccessWatchpoint = 4,
        Interrupted = 5,
        // A reverse move reached the oldest recorded point.
        HistoryStart = 6,
    };
    // Largest memory read per packet; its hex text fills the packet size announced in "qSupported".
    static constexpr uint32_t kMaxReadBytes = 0x2000;

    Response Handle(std::string_view payload, const GdbTargetOps& ops);
    void Reset();
    bool NoAckMode() const { return m_noAckMode; }
    // Whether GDB has breakpoints or watchpoints inserted that it has not removed.
    bool HoldsClientPoints() const { return !m_breakpoints.empty() || !m_watchpoints.empty(); }
    // Removes every breakpoint and watchpoint GDB inserted and has not removed (a client that went
    // without removing them), watchpoints first, each in the order it was inserted.
    void RemoveClientPoints(const GdbTargetOps& ops);

    // A stop reply; with `regs`, the eighteen registers of the 68000's set (D0-D7, A0-A7, SR, PC) go in
    // it as "expedited" registers, so that GDB reads them from the reply instead of asking with "g".
    static std::string FormatStopReply(int reason, uint32_t address, const GdbRegs* regs = nullptr);
    // The error reply that carries a reason GDB shows its user ("E." and the text, made safe to send).
    static std::string FormatErrorMessage(std::string_view why);

    // Encodings of the protocol.
    static std::string ToHex(const uint8_t* data, uint64_t length);
    static bool FromHex(std::string_view text, std::vector<uint8_t>& bytes);
    static bool DecodeBinary(std::string_view text, std::vector<uint8_t>& bytes);
    static std::string RunLengthEncode(const std::string& text);
    // The 'g' reply: the eighteen core registers, then the FPU's as unavailable on a 68000 and the
    // control registers on a 68020.
    static std::string FormatGPacket(const GdbRegs& regs, bool cpu020);

    Response StepOne(const GdbTargetOps& ops);
    // The reply to a step: the watchpoint's stop when one saw the step's access, else a plain stop.
    Response StepStopped(const GdbTargetOps& ops);
    Response Resume(const GdbTargetOps& ops);
    Response HandleBreakpoint(std::string_view payload, const GdbTargetOps& ops, bool insert);
    Response HandleVCont(std::string_view payload, const GdbTargetOps& ops);
    Response HandleQuery(std::string_view payload, const GdbTargetOps& ops);
    Response HandleReadMemory(std::string_view args, const GdbTargetOps& ops);
    Response HandleWriteMemory(std::string_view args, const GdbTargetOps& ops, bool binary);
    Response HandleReadRegister(std::string_view args, const GdbTargetOps& ops);
    Response HandleWriteRegister(std::string_view args, const GdbTargetOps& ops);
    // 'G': a block of the 'g' reply's layout and length, written whole ("OK") or refused with no
    // register changed ("E16" for a block of another length or form, "E01" when the target refuses).
    Response HandleWriteRegisters(std::string_view args, const GdbTargetOps& ops);

private:
    bool m_noAckMode = false;
    std::vector<std::pair<uint32_t, int>> m_watchpoints;  // address, core slot; insertion order
    std::vector<uint32_t> m_breakpoints;                  // insertion order, each address once
};

}  // namespace vsl::core
