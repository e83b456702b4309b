// The GDB packet handler against a recording target: what each packet answers, what it asks of the
// target, and the encodings, including the malformed forms.

#include "servers/GdbPacketHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using vsl::core::GdbPacketHandler;
using vsl::core::GdbRegs;
using vsl::core::GdbTargetOps;

// A target that records its calls as text and answers from a few switches.
struct RecordingTarget {
    std::vector<std::string> calls;
    bool paused = true;
    // Makes the operations that can fail report failure. The call is recorded all the same, so a
    // test can see that the handler did ask.
    bool refuse = false;
    // What stepRange answers. False means that the target did not take the range, and the handler
    // then falls back to one instruction step.
    bool rangeStepped = true;
    // Larger than the readable part, so an address just past `unreadableFrom` still lies inside
    // the array. Writes are only recorded and never change these bytes.
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x20000, 0);
    uint32_t unreadableFrom = 0x10000;  // bytes from here on cannot be read
    GdbRegs regs;
    // The slot the next accepted watchpoint gets. Slots begin at 0, so 0 is a valid slot and only
    // -1 means refused.
    int nextSlot = 0;
    int refusedFpu = -1;  // an FPU register whose write is refused

    // The callbacks hold `this`, so the target must outlive the returned operations and must not
    // move. They read the switches when called, which lets a test flip `refuse` or `paused` after
    // taking the operations.
    GdbTargetOps Ops()
    {
        GdbTargetOps ops;
        ops.isRunning = [] { return true; };
        ops.isPaused = [this] { return paused; };
        ops.readRegisters = [this](GdbRegs& out) {
            calls.push_back("readRegisters");
            // The registers are copied out even when the read is refused, so the handler has to go
            // by the returned value and not by what it finds in `out`.
            out = regs;
            return !refuse;
        };
        ops.writeRegister = [this](int number, uint32_t value) {
            calls.push_back("writeRegister " + std::to_string(number) + " " + Hex(value));
            return !refuse;
        };
        ops.writeFpuRegister = [this](int number, const std::array<uint8_t, 12>& bytes) {
            // One callback serves both kinds of FPU register: numbers 0-7 use all 12 bytes, the
            // control registers 8-10 only the first 4, so only those are recorded.
            calls.push_back("writeFpuRegister " + std::to_string(number) + " " +
                            GdbPacketHandler::ToHex(bytes.data(), number < 8 ? 12 : 4));
            return !refuse && number != refusedFpu;
        };
        // Answers how many bytes could be read and leaves the others in `out` untouched. For 4
        // bytes at FFFE, the bytes at FFFE and FFFF count and those at 10000 and 10001 do not, so
        // the answer is 2.
        ops.readMemory = [this](uint32_t address, uint8_t* out, uint64_t length, std::vector<bool>* readable) {
            calls.push_back("readMemory " + Hex(address) + " " + std::to_string(length));
            if (readable) readable->assign(length, false);
            uint64_t count = 0;
            for (uint64_t i = 0; i < length; ++i) {
                // The sum is taken in 64 bits, so a read near the top of the 32-bit address space
                // runs past it and does not wrap round to address 0.
                const uint64_t at = address + i;
                if (at >= unreadableFrom) continue;
                out[i] = memory[at];
                if (readable) (*readable)[i] = true;
                ++count;
            }
            return count;
        };
        ops.writeMemory = [this](uint32_t address, const uint8_t* data, uint64_t length, std::string&) {
            calls.push_back("writeMemory " + Hex(address) + " " + GdbPacketHandler::ToHex(data, length));
            return !refuse;
        };
        ops.insertBreakpoint = [this](uint32_t address) {
            calls.push_back("insertBreakpoint " + Hex(address));
            return !refuse;
        };
        ops.removeBreakpoint = [this](uint32_t address) {
            calls.push_back("removeBreakpoint " + Hex(address));
            return !refuse;
        };
        ops.insertWatchpoint = [this](const vsl::core::WatchpointSpec& spec, std::string&) {
            calls.push_back("insertWatchpoint " + Hex(spec.address) + " " + std::to_string(spec.length) +
                            (spec.read ? " r" : "") + (spec.write ? " w" : "") + " " + spec.source);
            // The slot number moves on only when the insertion is accepted, so a refused
            // watchpoint leaves no gap in the numbering.
            return refuse ? -1 : nextSlot++;
        };
        ops.removeWatchpoint = [this](int slot) {
            calls.push_back("removeWatchpoint " + std::to_string(slot));
            return !refuse;
        };
        ops.resume = [this] { calls.push_back("resume"); };
        ops.stepInstruction = [this] { calls.push_back("step"); };
        ops.interrupt = [this] { calls.push_back("interrupt"); };
        ops.stepRange = [this](uint32_t start, uint32_t end) {
            calls.push_back("stepRange " + Hex(start) + " " + Hex(end));
            return rangeStepped;
        };
        ops.reverseStep = [this](std::string& error) {
            calls.push_back("reverseStep");
            // The text holds '#', '$', '*' and a newline on purpose: the handler must turn each
            // into a space before it sends the reason, while '}' goes through as it is.
            if (refuse) error = "nothing recorded: #1 $2 *3 }4\n";
            return !refuse;
        };
        ops.reverseContinue = [this](std::string&) {
            calls.push_back("reverseContinue");
            return !refuse;
        };
        // With this false, the qSupported replies expected below name no reverse execution, though
        // "bs" and "bc" still reach the target when they are sent.
        ops.reverseSupported = [] { return false; };
        ops.monitorCommand = [this](const std::string& command) {
            calls.push_back("monitor [" + command + "]");
            // Covers both forms of a qRcmd reply: no output is answered with "OK", and "A\n" with
            // its bytes in hex, "410a".
            return command == "quiet" ? std::string() : std::string("A\n");
        };
        return ops;
    }
    static std::string Hex(uint32_t value)
    {
        // Eight digits and the terminator fit. The value has no leading zeros and is in upper
        // case, while the handler's replies use lower case, so the recorded calls do not look like
        // packet text.
        char text[12];
        std::snprintf(text, sizeof text, "%X", value);
        return text;
    }
};

std::string Joined(const std::vector<std::string>& calls)
{
    std::string out;
    for (const std::string& call : calls) out += (out.empty() ? "" : "; ") + call;
    return out;
}

// A stop reply with the eighteen registers of a RecordingTarget left at zero, D0 to PC, after its signal.
std::string WithZeroRegisters(const std::string& plain)
{
    std::string registers;
    for (int i = 0; i < 18; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%02x:00000000;", i);
        registers += text;
    }
    // The registers go right after the three characters of the signal, "T05", and before "thread".
    // Their numbers are in hex, so the status register is "10" and the program counter "11".
    return plain.substr(0, 3) + registers + plain.substr(3);
}

TEST(GdbPacketHandler, PacketsAnswerAndCallTheTargetAsTheProtocolSays)
{
    // An empty `reply` is the protocol's answer to an unsupported packet and is still sent. A
    // packet that resumes the target also has an empty `reply`, but nothing is sent for it;
    // `resumed` tells the two apart.
    struct Case {
        std::string packet;
        std::string reply;
        std::string calls;
        bool resumed = false;
        bool close = false;
    };
    // A step's stop carries the registers, read once.
    const std::string stepped = WithZeroRegisters("T05thread:1;");
    // Three kinds of answer recur: an empty reply for a packet that is not supported, "E16" for a
    // known one that is malformed, and a real answer. Numbers are hex and must fit 32 bits:
    // leading zeros do not count, so forty digits ending in 1 are thread 1, while 100000000 is
    // refused. In "qXfer" the offset and length are hex too, so "0,10" gives the first 16
    // characters after 'm', and "10,fff" goes on from there.
    const std::vector<Case> cases = {
        {"", "", ""},
        {"T1", "", ""},
        {"i", "", ""},
        {"R00", "", ""},
        {"!", "OK", ""},
        {"Hg0", "OK", ""},
        {"Hc-1", "OK", ""},
        {"?", "T05thread:1;", ""},
        {"c", "", "resume", true},
        {"C05", "", "resume", true},
        {"s", stepped, "step; readRegisters"},
        {"S05", stepped, "step; readRegisters"},
        {"vCont?", "vCont;c;C;s;S;t;r", ""},
        {"vCont;", "E16", ""},
        {"vCont;c", "", "resume", true},
        {"vCont;s:1;c", stepped, "step; readRegisters"},
        {"vCont;t", "T05thread:1;", "interrupt"},
        {"vCont;s:-1", stepped, "step; readRegisters"},
        {"vCont;S05:1;c", stepped, "step; readRegisters"},
        {"vCont;C0b", "", "resume", true},
        {"vCont;s:1111111111111111111111111111111111111111", "E16", ""},
        {"vCont;s:0000000000000000000000000000000000000001", stepped, "step; readRegisters"},
        {"vCont;s:0x1", "E16", ""},
        {"vCont;s:", "E16", ""},
        {"vCont;s1", "E16", ""},
        {"vCont;c:1x", "E16", ""},
        {"vCont;s:1;c:100000000", "E16", ""},
        {"vCont;S5:1", "E16", ""},
        {"vCont;t:-2", "E16", ""},
        // One thread: an action for any id but -1, 0 and 1 refuses the whole packet before anything runs.
        {"vCont;s:0", stepped, "step; readRegisters"},
        {"vCont;s:2", "E16", ""},
        {"vCont;S05:2", "E16", ""},
        {"vCont;c:2", "E16", ""},
        {"vCont;t:3", "E16", ""},
        {"vCont;s:1;c:2", "E16", ""},
        {"vCont;s:ffffffff", "E16", ""},
        {"vCont;r1000,1010:2", "E16", ""},
        {"vCont;r1000,1010:0x1", "E16", ""},
        {"vCont;x", "", ""},
        {"vCont;r1000,1010:1", stepped, "stepRange 1000 1010; readRegisters"},
        {"vCont;r1000", "E16", ""},
        {"vCont;r,1010", "E16", ""},
        {"vCont;r   ", "E16", ""},
        {"vContX", "", ""},
        {"vKill;1", "OK", "", false, true},
        {"vMustReplyEmpty", "", ""},
        {"D", "OK", "resume", false, true},
        {"D;1", "OK", "resume", false, true},
        {"k", "OK", "", false, true},
        {"bs", "T05thread:1;", "reverseStep"},
        {"bc", "T05thread:1;", "reverseContinue"},
        {"bsx", "", ""},
        {"Z0,1000,2", "OK", "insertBreakpoint 1000"},
        {"Z1,1000", "OK", "insertBreakpoint 1000"},
        {"z0,1000,2", "OK", "removeBreakpoint 1000"},
        {"Z0,g", "E16", ""},
        {"Z0,123456789", "E16", ""},
        {"Z0", "E16", ""},
        {"Z0,", "E16", ""},
        {"Z01000", "E16", ""},
        {"Z5,1000,2", "", ""},
        {"Z2,1000,4", "OK", "insertWatchpoint 1000 4 w CPU"},
        {"Z3,2000", "OK", "insertWatchpoint 2000 2 r CPU"},
        {"Z4,3000,0", "OK", "insertWatchpoint 3000 2 r w CPU"},
        {"Z2,4000;x", "OK", "insertWatchpoint 4000 2 w CPU"},
        {"Z2,4000k", "E16", ""},
        {"Z0,1000,2zz", "E16", ""},
        {"Z0,1000,", "E16", ""},
        {"Z0,1000,zz", "E16", ""},
        {"Z2,4000,100000000", "E16", ""},
        {"Z0,-1000", "E16", ""},
        {"Z0,0000000000001000,2", "OK", "insertBreakpoint 1000"},
        {"vCont;r1000,1010zz", "E16", ""},
        {"vCont;r1000,100000000", "E16", ""},
        {"QStartNoAckMode", "OK", ""},
        {"QStartNoAckModeX", "", ""},
        {"QNonStop:0", "", ""},
        {"qC", "QC1", ""},
        {"qCx", "", ""},
        {"qAttached", "1", ""},
        {"qAttached:1", "", ""},
        {"qSupported",
         "PacketSize=4000;QStartNoAckMode+;swbreak+;vContSupported+;qXfer:threads:read+;qXfer:features:read+", ""},
        {"qSupported:multiprocess+;swbreak+",
         "PacketSize=4000;QStartNoAckMode+;swbreak+;vContSupported+;qXfer:threads:read+;qXfer:features:read+", ""},
        {"qfThreadInfo", "m1", ""},
        {"qsThreadInfo", "l", ""},
        {"qXfer:threads:read::0,fff", "l<?xml version=\"1.0\"?>\n<threads><thread id=\"1\"/></threads>\n", ""},
        {"qXfer:threads:read::0,10", "m<?xml version=\"1", ""},
        {"qXfer:threads:read::10,fff", "l.0\"?>\n<threads><thread id=\"1\"/></threads>\n", ""},
        {"qXfer:threads:read::fff,10", "l", ""},
        {"qXfer:threads:read::zz,10", "E16", ""},
        {"qXfer:threads:read::0", "E16", ""},
        {"qXfer:threads:read:other:0,10", "", ""},
        {"qSymbol::", "OK", ""},
        {"qOffsets", "", ""},
        {"qTStatus", "", ""},
        {"qXfer:features:read:other.xml:0,fff", "E01", ""},
        {"qRcmd,7265736574", "410a", "monitor [reset]"},
        {"qRcmd,717569657", "E16", ""},
        {"qRcmd,", "410a", "monitor []"},
        {"qRcmd,7175696574", "OK", "monitor [quiet]"},
        {"q", "", ""},
        {"qAbc", "", ""},
    };
    for (const Case& c : cases) {
        // Each row gets a new target and handler, so no breakpoint, acknowledgement mode or
        // recorded call carries over from the row before.
        RecordingTarget target;
        GdbPacketHandler handler;
        const GdbPacketHandler::Response response = handler.Handle(c.packet, target.Ops());
        EXPECT_EQ(response.reply, c.reply) << c.packet;
        // The calls are compared as a whole and in order, so an extra call fails the row too. A
        // refused packet with an empty list has not touched the target.
        EXPECT_EQ(Joined(target.calls), c.calls) << c.packet;
        EXPECT_EQ(response.resumed, c.resumed) << c.packet;
        // A resumed target has not stopped yet, so its packet must stay unanswered; a reply here
        // would be taken as the stop. Each other row is answered, even if with an empty reply.
        EXPECT_EQ(response.sendReply, !c.resumed) << c.packet;
        EXPECT_EQ(response.closeConnection, c.close) << c.packet;
    }
}

// First a target that has all its operations but refuses them, then one that has none.
TEST(GdbPacketHandler, RefusalsAndMissingTargetPartsAnswerErrorsOrNothing)
{
    RecordingTarget target;
    target.refuse = true;
    target.rangeStepped = false;
    GdbPacketHandler handler;
    const GdbTargetOps ops = target.Ops();
    // "E22" says that the target refused a well-formed request, as opposed to "E16" for a
    // malformed one. Failed register and memory accesses answer "E01".
    EXPECT_EQ(handler.Handle("Z0,1000", ops).reply, "E22");
    EXPECT_EQ(handler.Handle("Z2,1000,2", ops).reply, "E22");
    EXPECT_EQ(handler.Handle("g", ops).reply, "E01");
    EXPECT_EQ(handler.Handle("bs", ops).reply, "E.nothing recorded:  1  2  3 }4 ")
        << "the reason goes with the error, without the characters that frame a packet";
    EXPECT_EQ(handler.Handle("M1000,1:ab", ops).reply, "E01");
    // Drops the calls of the packets above, so the list checked next holds only those of the range
    // step.
    target.calls.clear();
    EXPECT_EQ(handler.Handle("vCont;r1000,1010", ops).reply, "T05thread:1;") << "no registers read, none sent";
    EXPECT_EQ(Joined(target.calls), "stepRange 1000 1010; step; readRegisters")
        << "a refused range step becomes one step";

    // "?" while running interrupts; paused, it does not.
    target.paused = false;
    target.calls.clear();
    EXPECT_EQ(handler.Handle("?", ops).reply, "T05thread:1;");
    EXPECT_EQ(Joined(target.calls), "interrupt");

    // Its operations are empty functions, and calling an empty std::function throws. The handler
    // must therefore check that an operation is there before it uses it.
    const GdbTargetOps none;
    // What a client cannot do without answers an error when the operation is absent. The bare "G"
    // may also answer "E16", since its empty block is malformed whatever the target offers.
    for (const char* packet : {"c", "s", "g", "p0", "m0,4", "M0,1:00", "G" /* short */}) {
        const std::string reply = handler.Handle(packet, none).reply;
        EXPECT_TRUE(reply == "E01" || (std::string(packet) == "G" && reply == "E16")) << packet << " -> " << reply;
    }
    // These are optional in the protocol, so the empty reply for "not supported" is the right one,
    // where an error would mean that the request was understood and failed.
    for (const char* packet : {"Z0,1000", "z0,1000", "Z2,1000,2", "bs", "bc", "qRcmd,00"})
        EXPECT_EQ(handler.Handle(packet, none).reply, "") << packet;
    EXPECT_EQ(handler.Handle("?", none).reply, "T05thread:1;");
    EXPECT_EQ(handler.Handle("vCont;r1,2", none).reply, "E01") << "no range step and no step";
}

TEST(GdbPacketHandler, WatchpointsAreRemovedInTheOrderTheyWereInsertedAndResetForgetsThem)
{
    RecordingTarget target;
    GdbPacketHandler handler;
    const GdbTargetOps ops = target.Ops();
    // Two watchpoints share address 1000 but differ in kind and length, so that the removals below
    // show what the handler matches on.
    ASSERT_EQ(handler.Handle("Z2,1000,2", ops).reply, "OK");  // slot 0
    ASSERT_EQ(handler.Handle("Z3,1000,4", ops).reply, "OK");  // slot 1
    target.calls.clear();
    // Removal goes by address and takes the oldest entry first, whatever the kind and length: "z4"
    // removes slot 0, which "Z2" inserted, and the next "z2" removes slot 1, which "Z3" inserted
    // with length 4. The third finds nothing left and is still answered "OK", without a call.
    EXPECT_EQ(handler.Handle("z4,1000,2", ops).reply, "OK");
    EXPECT_EQ(handler.Handle("z2,1000,2", ops).reply, "OK");
    EXPECT_EQ(handler.Handle("z2,1000,2", ops).reply, "OK");
    EXPECT_EQ(Joined(target.calls), "removeWatchpoint 0; removeWatchpoint 1");

    ASSERT_EQ(handler.Handle("Z2,2000,2", ops).reply, "OK");
    EXPECT_EQ(handler.Handle("QStartNoAckMode", ops).reply, "OK");
    EXPECT_TRUE(handler.NoAckMode());
    // Puts the handler back to its state before a client: acknowledgements are on again and the
    // list of watchpoints is empty. It is given no target operations, so it cannot remove anything
    // there; RemoveClientPoints does that.
    handler.Reset();
    EXPECT_FALSE(handler.NoAckMode());
    target.calls.clear();
    // Removing a point that the handler does not know is answered "OK", so a repeated or late
    // removal is no error to the client.
    EXPECT_EQ(handler.Handle("z2,2000,2", ops).reply, "OK");
    EXPECT_TRUE(target.calls.empty()) << "the reset forgot the watch entry, the target keeps its watchpoint";
}

// A step whose instruction a watchpoint saw is answered as the watch's stop, whichever packet asked
// for it; without the hook, or with no hit, a plain stop.
TEST(GdbPacketHandler, AStepAWatchpointSawIsAnsweredAsTheWatchpointsStop)
{
    struct Case {
        // The same numbers FormatStopReply takes: 2 is a write watchpoint, 3 a read one, 4 one for
        // any access.
        int reason;  // 0: no hit
        std::string reply;
    };
    for (const Case& c : {Case{2, "T05thread:1;watch:c4e930;"}, Case{3, "T05thread:1;rwatch:c4e930;"},
                          Case{4, "T05thread:1;awatch:c4e930;"}, Case{0, "T05thread:1;"}}) {
        RecordingTarget target;
        GdbTargetOps ops = target.Ops();
        // The address is filled in even when the answer is false, so the row with reason 0 shows
        // that the handler goes by the returned value and does not report a stale address.
        ops.stepWatchHit = [&c](int& reason, uint32_t& address) {
            reason = c.reason;
            address = 0xC4E930;
            return c.reason != 0;
        };
        GdbPacketHandler handler;
        // The three ways to ask for a step. The range is taken by the target, so its stop comes by
        // way of stepRange and not stepInstruction, and must still name the watchpoint.
        for (const char* packet : {"s", "vCont;s:1", "vCont;r1000,1002:1"})
            EXPECT_EQ(handler.Handle(packet, ops).reply, WithZeroRegisters(c.reply)) << packet;
    }
    RecordingTarget target;
    GdbPacketHandler handler;
    EXPECT_EQ(handler.Handle("s", target.Ops()).reply, WithZeroRegisters("T05thread:1;")) << "no hook";
}

// What a client left inserted is removed once, watchpoints first, each in the order it was inserted:
// not what it removed itself, not what the target refused, a breakpoint inserted twice once.
TEST(GdbPacketHandler, TheBreakpointsAndWatchpointsAClientLeftAreRemovedOnce)
{
    RecordingTarget target;
    GdbPacketHandler handler;
    const GdbTargetOps ops = target.Ops();
    // What is left after these: breakpoint 1000, inserted twice but held once, breakpoint 3000,
    // and the watchpoint at 4000 in slot 0. Breakpoint 2000 and the watchpoint at 5000 in slot 1
    // were removed by the client itself.
    for (const char* packet :
         {"Z0,1000,2", "Z0,2000,2", "Z0,1000,2", "Z1,3000,2", "z0,2000,2", "Z2,4000,4", "Z3,5000,2", "z3,5000,2"})
        ASSERT_EQ(handler.Handle(packet, ops).reply, "OK") << packet;
    // Refused insertions must not be held: otherwise the clean-up would ask the target to remove
    // points it never had.
    target.refuse = true;
    EXPECT_EQ(handler.Handle("Z0,6000,2", ops).reply, "E22");
    EXPECT_EQ(handler.Handle("Z2,7000,2", ops).reply, "E22");
    target.refuse = false;
    EXPECT_TRUE(handler.HoldsClientPoints());
    target.calls.clear();
    handler.RemoveClientPoints(ops);
    EXPECT_EQ(Joined(target.calls), "removeWatchpoint 0; removeBreakpoint 1000; removeBreakpoint 3000");
    EXPECT_FALSE(handler.HoldsClientPoints());
    target.calls.clear();
    // The first call emptied the lists, so a second one, as when two paths both clean up after the
    // same client, asks nothing of the target.
    handler.RemoveClientPoints(ops);
    EXPECT_TRUE(target.calls.empty()) << "removed twice";
}

TEST(GdbPacketHandler, RegistersTravelInGdbsM68kLayout)
{
    RecordingTarget target;
    // Gives the registers differing values, so one sent in another's place shows. Unsigned
    // arithmetic wraps, so the sum for register 15 is well defined.
    for (int i = 0; i < 18; ++i) target.regs.values[size_t(i)] = 0x11111111u * uint32_t(i % 16) + uint32_t(i);
    target.regs.values[0] = 0x1F;
    target.regs.values[16] = 0x2704;
    target.regs.values[17] = 0x00C0FFEE;
    GdbPacketHandler handler;
    const GdbTargetOps ops = target.Ops();
    const std::string g = handler.Handle("g", ops).reply;
    // The 18 core registers take 8 digits each, 144 in all. The FPU's part is 8 registers of 24
    // digits and 3 of 8, 216 more, which makes 360.
    ASSERT_EQ(g.size(), 360u);
    EXPECT_EQ(g.substr(0, 8), "0000001f");
    // Register n begins at digit 8n: the status register, 16, at 128 and the program counter, 17,
    // at 136.
    EXPECT_EQ(g.substr(128, 8), "00002704");
    EXPECT_EQ(g.substr(136, 8), "00c0ffee");
    // An 'x' in place of a digit marks a register as unavailable. Without FPU values the block
    // keeps its full length this way, so GDB still finds each register at its place.
    EXPECT_EQ(g.substr(144), std::string(216, 'x'));

    // Register numbers are hex: 11 is 17, the program counter; 12 is 18, the first FPU data
    // register, with 24 digits; 1c is 28, the last FPU control register, with 8. 1d is one past
    // the end and is refused.
    EXPECT_EQ(handler.Handle("p11", ops).reply, "00c0ffee");
    EXPECT_EQ(handler.Handle("p12", ops).reply, std::string(24, 'x'));
    EXPECT_EQ(handler.Handle("p1c", ops).reply, std::string(8, 'x'));
    EXPECT_EQ(handler.Handle("p1d", ops).reply, "E16");
    EXPECT_EQ(handler.Handle("p", ops).reply, "E16");
    EXPECT_EQ(handler.Handle("p100000000", ops).reply, "E16");
    EXPECT_EQ(handler.Handle("p3zz", ops).reply, "E16");
    EXPECT_EQ(handler.Handle("p" + std::string(40, '1'), ops).reply, "E16");

    target.calls.clear();
    EXPECT_EQ(handler.Handle("P11=00fc0010", ops).reply, "OK");
    EXPECT_EQ(handler.Handle("P0=0010", ops).reply, "E16");
    // The form is right but this target has no such register to write, hence "E01" and not "E16".
    // The list below shows that the request did not reach the target.
    EXPECT_EQ(handler.Handle("P12=00000000", ops).reply, "E01");
    EXPECT_EQ(handler.Handle("P=00000000", ops).reply, "E16");
    EXPECT_EQ(handler.Handle("P1", ops).reply, "E16");
    EXPECT_EQ(Joined(target.calls), "writeRegister 17 FC0010");

    target.calls.clear();
    // Eight digits for D0, 128 for registers 1 to 16, 8 for the program counter and 216 for the
    // FPU make the 360 that a block must have.
    std::string all = "xxxxxxxx" + std::string(8 * 16, '0') + "0000abcd" + std::string(216, 'x');
    EXPECT_EQ(handler.Handle("G" + all, ops).reply, "OK");
    // Counts the writes alone, since the handler may also read the registers while it handles a
    // block, and those reads are recorded too.
    EXPECT_EQ(std::count_if(target.calls.begin(), target.calls.end(),
                            [](const std::string& call) { return call.rfind("writeRegister", 0) == 0; }),
              17)
        << "D0 of all x is left alone";
    EXPECT_EQ(target.calls.back(), "writeRegister 17 ABCD");
    EXPECT_EQ(handler.Handle("G" + all.substr(0, 143), ops).reply, "E16");
    // Digit 20 lies in register 2, behind good ones, so the whole block has to be checked and not
    // just its start.
    all[20] = 'q';
    EXPECT_EQ(handler.Handle("G" + all, ops).reply, "E16");
}

// The target description read with qXfer in pieces of `piece` bytes: every piece but the last is
// whole ('m'), the last says it is ('l').
void ReadTargetDescription(GdbPacketHandler& handler, const GdbTargetOps& ops, uint32_t piece, std::string& document)
{
    // The document is handed back through a parameter because gtest's ASSERT macros can only be
    // used in a function that returns nothing. They leave this function alone, so a caller must
    // look at HasFatalFailure before it uses the document. Text is appended: clear `document`
    // before reading another one into it.
    for (uint32_t offset = 0;;) {
        char packet[64];
        std::snprintf(packet, sizeof packet, "qXfer:features:read:target.xml:%x,%x", offset, piece);
        const std::string reply = handler.Handle(packet, ops).reply;
        ASSERT_FALSE(reply.empty());
        ASSERT_TRUE(reply[0] == 'm' || reply[0] == 'l') << reply;
        document += reply.substr(1);
        // Goes on by what really came, less the leading 'm' or 'l', which is not part of the
        // document.
        offset += uint32_t(reply.size() - 1);
        if (reply[0] == 'l') break;
        // Also what ends the loop on a bad reply: an 'm' with no data would leave the offset where
        // it is and ask for the same piece for ever.
        ASSERT_EQ(reply.size(), piece + 1u);
    }
}

// 'G' over a register file: a block of the 'g' text's length and form writes every register given
// (read back with 'g'); a block cut short, too long, of odd length, with a character that is no hex
// digit, or empty is refused with nothing written, and so is a block one of whose registers the
// target refuses (those written before it are put back). On the 68000 and on the 68020.
TEST(GdbPacketHandler, ARegisterBlockIsWrittenWholeOrNotAtAll)
{
    for (const bool cpu020 : {false, true}) {
        SCOPED_TRACE(cpu020 ? "68020" : "68000");
        GdbRegs regs;
        // Gives each register a value of its own, 01010101 for D0 up to 12121212 for the program
        // counter, so a register that was not put back shows in the next 'g'.
        for (size_t i = 0; i < regs.values.size(); ++i) regs.values[i] = 0x01010101u * uint32_t(i + 1);
        regs.control = {0x400, 0x1, 0x44, 0x7000, 0x8000, 0x5, 0x2};
        // `writes` counts attempts, refused ones included. Attempts are numbered from 0, so a
        // `refuseAt` of -1 refuses none.
        int writes = 0, refuseAt = -1;
        GdbTargetOps ops;
        ops.readRegisters = [&regs](GdbRegs& out) {
            out = regs;
            return true;
        };
        ops.writeRegister = [&](int number, uint32_t value) {
            // The count moves on even when the write is refused, so only one attempt fails. With
            // `refuseAt` 4, attempts 0 to 3 are stored, 4 is refused, and the writes from 5 on,
            // which put the old values back, go through.
            if (writes++ == refuseAt) return false;
            if (number < 18)
                regs.values[size_t(number)] = value;
            else if (cpu020 && number < 18 + vsl::core::kGdbControlRegisters)
                regs.control[size_t(number - 18)] = value;
            else
                return false;
            return true;
        };
        // Without this hook the handler treats the target as a 68000, which is what the first
        // round relies on for its 360 digits.
        if (cpu020) ops.cpuModel = [] { return 68020; };
        GdbPacketHandler handler;
        const std::string g = handler.Handle("g", ops).reply;
        const size_t registers = cpu020 ? 25 : 18;
        // On the 68020 the block is the 18 core registers and 7 control ones, 25 times 8 digits,
        // with no FPU part.
        ASSERT_EQ(g.size(), cpu020 ? 200u : 360u);

        // Every register's new value, the FPU's part (68000) as gdb sends it, zeros.
        std::string block;
        for (size_t i = 0; i < registers; ++i) {
            char text[12];
            // Eight digits for each register: A0000000 for the first, up to A1980198 for the 25th,
            // all different from the values that the registers hold now.
            std::snprintf(text, sizeof text, "%08x", uint32_t(0xA0000000u + 0x00110011u * uint32_t(i)));
            block += text;
        }
        if (!cpu020) block += std::string(216, '0');
        std::string notHex = block;
        // The bad character is in the last register, so a handler that wrote while it was still
        // decoding would have changed all the others before it found it.
        notHex[registers * 8 - 3] = 'g';
        std::string fpuNotHex = block;
        fpuNotHex.back() = 'z';
        std::string partlyX = block;
        // Four of the eight digits of register 1 are 'x'. A register is given whole or marked
        // unavailable whole; a mixture has no value and is malformed.
        partlyX.replace(8, 4, "xxxx");
        const struct {
            const char* name;
            std::string payload;
        } refused[] = {
            {"empty", ""},
            {"a register short", block.substr(0, block.size() - 8)},
            {"a register over", block + "00000000"},
            {"one digit short", block.substr(0, block.size() - 1)},
            {"one digit over", block + "0"},
            {"the core's eighteen only", block.substr(0, 144)},
            {"not hex", notHex},
            {"half a register unavailable", partlyX},
        };
        for (const auto& c : refused) {
            // The count starts again for each block, so the check for 0 covers that block alone
            // and also catches a write that was later undone. The 'g' after it shows that the
            // values themselves have not changed.
            writes = 0;
            EXPECT_EQ(handler.Handle("G" + c.payload, ops).reply, "E16") << c.name;
            EXPECT_EQ(writes, 0) << c.name;
            EXPECT_EQ(handler.Handle("g", ops).reply, g) << c.name;
        }
        if (!cpu020) {
            EXPECT_EQ(handler.Handle("G" + fpuNotHex, ops).reply, "E16") << "a character in the FPU's part";
            EXPECT_EQ(handler.Handle("g", ops).reply, g);
        }
        // The target refuses the fifth register written: the four before it are put back.
        writes = 0;
        // The refusal comes from the target and not from the block's form, so the answer is "E01".
        // The same block is accepted below once nothing is refused any more.
        refuseAt = 4;
        EXPECT_EQ(handler.Handle("G" + block, ops).reply, "E01");
        EXPECT_EQ(handler.Handle("g", ops).reply, g) << "a refused block left registers written";
        refuseAt = -1;

        EXPECT_EQ(handler.Handle("G" + block, ops).reply, "OK");
        const std::string written = handler.Handle("g", ops).reply;
        // Only the registers' part is compared: on a 68000 the zeros sent for the FPU do not come
        // back.
        EXPECT_EQ(written.substr(0, registers * 8), block.substr(0, registers * 8));
        if (!cpu020) {
            EXPECT_EQ(written.substr(144), std::string(216, 'x')) << "the FPU's part is never written";
        }
        // Upper-case digits are digits; eight "x" leave the register as it is.
        std::string upper = g;
        // Starts from the old values, not from `block`, so an accepted write is visible as a
        // change back. The loop leaves 'x' as it is, and the FPU's part of the 68000 block stays
        // marked unavailable.
        for (char& c : upper)
            if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
        upper.replace(0, 8, "xxxxxxxx");
        EXPECT_EQ(handler.Handle("G" + upper, ops).reply, "OK");
        // D0 keeps the value from `block`, as it was sent as "x"; the others are back at what they
        // were at the beginning.
        EXPECT_EQ(handler.Handle("g", ops).reply, block.substr(0, 8) + g.substr(8));
    }
}

// A 68020 target: qSupported offers the target description, qXfer hands it out in the pieces asked
// for (the whole read back must be the document gdb-multiarch parses in Debugger68020MachineTest),
// 'g', 'p' and 'P' number the control registers 18-24 after the core's, and numbers past them, other
// annexes and malformed ranges are refused without a register written.
TEST(GdbPacketHandler, A68020TargetDescribesItsControlRegistersAndNumbersThemAfterTheCore)
{
    RecordingTarget target;
    for (size_t i = 0; i < target.regs.values.size(); ++i) target.regs.values[i] = 0x1000 + uint32_t(i);
    target.regs.control = {0x400, 0x9, 0x20, 0x7000, 0x8000, 0x5, 0x2};
    GdbTargetOps ops = target.Ops();
    ops.cpuModel = [] { return 68020; };
    GdbPacketHandler handler;
    EXPECT_EQ(handler.Handle("qSupported", ops).reply,
              "PacketSize=4000;QStartNoAckMode+;swbreak+;vContSupported+;qXfer:threads:read+;qXfer:features:read+");
    std::string document;
    // Pieces of 64 bytes are far smaller than the document, so it has to come in several, and the
    // offsets are put to the test as well.
    ReadTargetDescription(handler, ops, 0x40, document);
    if (HasFatalFailure()) return;
    EXPECT_NE(document.find("<architecture>m68k:68020</architecture>"), std::string::npos) << document;
    EXPECT_NE(document.find(R"(<feature name="org.gnu.gdb.m68k.core">)"), std::string::npos) << document;
    EXPECT_NE(document.find(R"(<reg name="vbr" bitsize="32" type="data_ptr" regnum="18")"), std::string::npos)
        << document;
    EXPECT_EQ(document.substr(document.size() - 10), "</target>\n");
    // An offset past the end is no error: it answers the last piece, with nothing in it.
    EXPECT_EQ(handler.Handle("qXfer:features:read:target.xml:fffff,40", ops).reply, "l");

    const std::string g = handler.Handle("g", ops).reply;
    EXPECT_EQ(g.size(), 25u * 8);
    // The control registers start at digit 144 and come in the order of `regs.control`, 8 digits
    // each.
    EXPECT_EQ(g.substr(18 * 8), "000004000000000900000020000070000000800000000005"
                                "00000002");
    EXPECT_NE(document.find(R"(<reg name="dfc" bitsize="32" group="system"/>
  </feature>)"),
              std::string::npos)
        << "the function codes come last, after the stack pointers:\n"
        << document;
    // Number 12 is 18, the first control register, and 16 is 22, the fifth, with the value 8000.
    // Number 11 is still the program counter, 1000 plus 17.
    EXPECT_EQ(handler.Handle("p12", ops).reply, "00000400");
    EXPECT_EQ(handler.Handle("p16", ops).reply, "00008000");
    EXPECT_EQ(handler.Handle("p17", ops).reply, "00000005");
    EXPECT_EQ(handler.Handle("p18", ops).reply, "00000002");
    EXPECT_EQ(handler.Handle("p11", ops).reply, "00001011");
    target.calls.clear();
    EXPECT_EQ(handler.Handle("P12=00000800", ops).reply, "OK");
    EXPECT_EQ(handler.Handle("P16=00009000", ops).reply, "OK");
    EXPECT_EQ(handler.Handle("P18=00000003", ops).reply, "OK");
    EXPECT_EQ(Joined(target.calls), "writeRegister 18 800; writeRegister 22 9000; writeRegister 24 3");

    target.calls.clear();
    // 19 is 25, one past the last register. Only the 'E' is checked, since the error code differs
    // with the reason.
    for (const char* refused : {"p19", "P19=00000001", "qXfer:features:read:other.xml:0,40",
                                "qXfer:features:read:target.xml:0", "qXfer:features:read:target.xml:zz,40"}) {
        EXPECT_EQ(handler.Handle(refused, ops).reply[0], 'E') << refused;
    }
    // Not even a read: the number is checked before the handler asks the target for its registers.
    EXPECT_EQ(Joined(target.calls), "");

    // The same packets on a 68000: a description of no register and no architecture (GDB's own set
    // and the architecture its user chose), the FPU's numbers, nothing past 17 written.
    ops.cpuModel = [] { return 68000; };
    document.clear();
    ReadTargetDescription(handler, ops, 0x40, document);
    if (HasFatalFailure()) return;
    for (const char* absent : {"<architecture", "<feature", "<reg"})
        EXPECT_EQ(document.find(absent), std::string::npos) << absent << " in:\n" << document;
    // Number 18, the first control register on the 68020, is the first FPU data register here, so
    // it has 24 digits and not 8.
    EXPECT_EQ(handler.Handle("p12", ops).reply, std::string(24, 'x'));
    EXPECT_EQ(handler.Handle("g", ops).reply.substr(18 * 8), std::string(216, 'x'));
    target.calls.clear();
    EXPECT_EQ(handler.Handle("P12=00000800", ops).reply, "E01");
    EXPECT_EQ(Joined(target.calls), "");
}

// Every processor's description says the machine has no OS ABI of GDB's (once, before any register, as
// the document's grammar places it). A description that lists registers numbers them in the order of
// the core's eighteen from 0, with widths that add up to the 'g' block: a register GDB placed anywhere
// else would show another's value. The 68000's lists none, and its block is GDB's default one.
TEST(GdbPacketHandler, EveryProcessorsDescriptionNamesNoOsAbiAndFitsTheRegisterBlock)
{
    for (const int model : {68000, 68020, 68030, 68040}) {
        SCOPED_TRACE(model);
        RecordingTarget target;
        GdbTargetOps ops = target.Ops();
        ops.cpuModel = [model] { return model; };
        GdbPacketHandler handler;
        std::string document;
        ReadTargetDescription(handler, ops, 0x100, document);
        if (HasFatalFailure()) return;
        // The element must be there once: the next search starts one character further on and has
        // to find nothing.
        const size_t osabi = document.find("<osabi>none</osabi>");
        ASSERT_NE(osabi, std::string::npos) << document;
        EXPECT_EQ(document.find("<osabi>", osabi + 1), std::string::npos) << document;
        EXPECT_GT(osabi, document.find("<target")) << document;
        // The 68000's description has no feature. The search then gives npos, the largest value
        // there is, so the closing tag becomes the limit.
        EXPECT_LT(osabi, std::min(document.find("<feature"), document.find("</target>"))) << document;
        size_t digits = 0;
        std::vector<std::string> names;
        // Takes the name and width of each register in document order. It needs "name" and
        // "bitsize" to follow each other directly, so attributes in another order would go
        // uncounted and the sums below would fail.
        static const std::regex kReg(R"re(<reg name="([a-z0-9]+)" bitsize="(\d+)")re");
        for (std::sregex_iterator it(document.begin(), document.end(), kReg), end; it != end; ++it) {
            names.push_back((*it)[1]);
            // One hex digit for 4 bits: a 32-bit register gives 8, a 96-bit one 24.
            digits += std::stoul((*it)[2]) / 4;
        }
        const size_t block = handler.Handle("g", ops).reply.size();
        if (model == 68000) {
            EXPECT_TRUE(names.empty()) << document;
            EXPECT_EQ(block, 360u);
            // With no registers listed there is no width to compare with the block, so the checks
            // below are for the other processors.
            continue;
        }
        EXPECT_EQ(digits, block);
        ASSERT_GE(names.size(), 18u);
        // A few fixed places in the core's order: register 14 goes by the name "fp", and the
        // status register and program counter close the eighteen as 16 and 17.
        EXPECT_EQ(names[0], "d0");
        EXPECT_EQ(names[14], "fp");
        EXPECT_EQ(names[16], "ps");
        EXPECT_EQ(names[17], "pc");
        // 18 core registers and 7 control ones make 25. The 68030 adds 11 for the FPU, 36, and the
        // 68040 has one control register fewer, 35.
        EXPECT_EQ(names.size(), model == 68020 ? 25u : model == 68030 ? 36u : 35u);
    }
}

// A 68030 or 68040 target: its description names the processor, gdb's floating-point feature with
// fp0-fp7 of 96 bits numbered 18-25 and fpcontrol, fpstatus, fpiaddr 26-28, and the control
// registers after them (no CAAR on the 68040); 'g' and 'p' carry the FPU's registers in the 68881's
// memory format. A 'P' of an FPU register hands its bytes to the writer; a 'G' writes the FPU's
// registers it changes (those it leaves as they are, or all "x", are not written), and a 'G' whose
// FPU write is refused puts back everything it wrote.
TEST(GdbPacketHandler, A68030Or68040TargetCarriesItsFpuRegistersAfterTheCore)
{
    for (const int model : {68030, 68040}) {
        SCOPED_TRACE(model);
        RecordingTarget target;
        for (size_t i = 0; i < target.regs.values.size(); ++i) target.regs.values[i] = 0x1000 + uint32_t(i);
        target.regs.control = {0x400, 0x9, 0x20, 0x7000, 0x8000, 0x5, 0x2};
        // fp0 pi (4000 C90FDAA2 2168C235), the others -1 (BFFF 80000000 00000000) with their number
        // in the last byte.
        target.regs.fp[0] = {0x40, 0x00, 0, 0, 0xC9, 0x0F, 0xDA, 0xA2, 0x21, 0x68, 0xC2, 0x35};
        for (size_t i = 1; i < 8; ++i) target.regs.fp[i] = {0xBF, 0xFF, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, uint8_t(i)};
        target.regs.fpControl = {0x10, 0x08000000, 0x00C01234};
        GdbTargetOps ops = target.Ops();
        ops.cpuModel = [model] { return model; };
        GdbPacketHandler handler;
        EXPECT_EQ(handler.Handle("qSupported", ops).reply,
                  "PacketSize=4000;QStartNoAckMode+;swbreak+;vContSupported+;qXfer:threads:read+;qXfer:features:read+");
        std::string document;
        ReadTargetDescription(handler, ops, 0x80, document);
        if (HasFatalFailure()) return;
        EXPECT_NE(document.find("<architecture>m68k:" + std::to_string(model) + "</architecture>"), std::string::npos)
            << document;
        EXPECT_NE(document.find(R"(<feature name="org.gnu.gdb.coldfire.fp">)"), std::string::npos) << document;
        EXPECT_NE(document.find(R"(<reg name="fp0" bitsize="96" type="float" group="float" regnum="18"/>)"),
                  std::string::npos)
            << document;
        EXPECT_NE(document.find(R"(<reg name="vbr" bitsize="32" type="data_ptr" regnum="29")"), std::string::npos)
            << document;
        // Compares two answers, so it checks that the register is there on the 68030 and also that
        // it is absent on the 68040.
        EXPECT_EQ(document.find(R"(name="caar")") != std::string::npos, model == 68030) << document;

        const size_t control = model == 68030 ? 7 : 6;
        const std::string g = handler.Handle("g", ops).reply;
        // The core takes 144 digits, the FPU's data registers 192 and its control registers 24, so
        // the other control registers begin at 360. The whole is 416 digits on the 68030 and 408
        // on the 68040.
        ASSERT_EQ(g.size(), 18u * 8 + 8 * 24 + 3 * 8 + control * 8);
        EXPECT_EQ(g.substr(144, 24), "40000000c90fdaa22168c235");
        EXPECT_EQ(g.substr(144 + 7 * 24, 24), "bfff00008000000000000007");
        EXPECT_EQ(g.substr(336, 24), "000000100800000000c01234");
        // The target holds the same seven values for both models. On the 68040 the handler leaves
        // out the third, 20, so what follows it moves up by 8 digits.
        EXPECT_EQ(g.substr(360), model == 68030 ? "0000040000000009000000200000700000008000000000050000000"
                                                  "2"
                                                : "000004000000000900007000000080000000000500000002");
        // Here number 18 is the first FPU data register, 1a (26) the first FPU control register
        // and 1d (29) the first of the other control registers.
        EXPECT_EQ(handler.Handle("p12", ops).reply, "40000000c90fdaa22168c235");
        EXPECT_EQ(handler.Handle("p13", ops).reply, "bfff00008000000000000001");
        EXPECT_EQ(handler.Handle("p1a", ops).reply, "00000010");
        EXPECT_EQ(handler.Handle("p1c", ops).reply, "00c01234");
        EXPECT_EQ(handler.Handle("p1d", ops).reply, "00000400");
        // The 68040's third control register is MSP: it has no CAAR.
        EXPECT_EQ(handler.Handle("p1f", ops).reply, model == 68030 ? "00000020" : "00007000");
        target.calls.clear();
        EXPECT_EQ(handler.Handle("P1d=00000800", ops).reply, "OK");
        EXPECT_EQ(handler.Handle("P1f=00009000", ops).reply, "OK");
        // The handler translates the packet's number into the target's, which counts the control
        // registers from 18 on each model. So 1d becomes 18, and 1f becomes 20 on the 68030 but 21
        // on the 68040, where the place of the absent register is skipped.
        EXPECT_EQ(Joined(target.calls), model == 68030 ? "writeRegister 18 800; writeRegister 20 9000"
                                                       : "writeRegister 18 800; "
                                                         "writeRegister 21 9000");

        target.calls.clear();
        // With 36 registers the last number is 35, or 23 in hex; with 35 it is 22. Both hold the
        // last control value, 2, which shows that the numbering ends where the description does.
        const std::string last = model == 68030 ? "p23" : "p22";
        EXPECT_EQ(handler.Handle(last, ops).reply, "00000002");
        const std::string past = model == 68030 ? "p24" : "p23";
        target.calls.clear();
        // fp0 = 1.5 (3FFF 0000 C0000000 00000000), FPCR and FPIAR: their bytes reach the writer.
        EXPECT_EQ(handler.Handle("P12=3fff0000c000000000000000", ops).reply, "OK");
        EXPECT_EQ(handler.Handle("P1a=00000030", ops).reply, "OK");
        EXPECT_EQ(handler.Handle("P1c=07801234", ops).reply, "OK");
        // The writer counts the FPU's registers on their own, from 0: 12 becomes 0, 1a becomes 8
        // and 1c becomes 10. The bytes arrive in the order they had in the packet.
        EXPECT_EQ(Joined(target.calls), "writeFpuRegister 0 3fff0000c000000000000000; "
                                        "writeFpuRegister 8 00000030; writeFpuRegister 10 07801234");
        target.calls.clear();
        // Wrong lengths (an FPU data register is 12 bytes, a control one 4) and numbers past the last.
        for (const std::string& refused : {past, std::string("P12=40000000c90fdaa2"), std::string("P1a=0000000000"),
                                           std::string("P12=00000000"), std::string("P19=3fff0000c00000000000000")})
            EXPECT_EQ(handler.Handle(refused, ops).reply[0], 'E') << refused;
        // The handler may have read the registers before it refused, so only calls that begin with
        // "write" count as a fault here.
        for (const std::string& call : target.calls) EXPECT_NE(call.rfind("write", 0), 0u) << call;
        // A block with fp3 and FPCR changed writes them after the others; one left as it is is not written.
        std::string changed = g;
        // The last digit of the fourth FPU data register, which was 3. A change of one digit is
        // enough for the register to be written.
        changed[144 + 3 * 24 + 23] = 'f';
        changed[336 + 6] = '0';  // FPCR 0 rather than $10
        changed.replace(0, 8, "000000aa");
        target.calls.clear();
        EXPECT_EQ(handler.Handle("G" + changed, ops).reply, "OK");
        const std::string written = Joined(target.calls);
        EXPECT_NE(written.find("writeRegister 0 AA"), std::string::npos) << written;
        // Both are expected side by side, data register before control register, with no unchanged
        // FPU register written in between.
        EXPECT_NE(written.find("writeFpuRegister 3 bfff0000800000000000000f; writeFpuRegister 8 00000000"),
                  std::string::npos)
            << written;
        EXPECT_EQ(written.find("writeFpuRegister 0 "), std::string::npos) << written;
        EXPECT_EQ(written.find("writeFpuRegister 9 "), std::string::npos) << written;
        // The FPCR write refused: the block is refused, D0 and fp3 are put back as they were.
        target.refusedFpu = 8;
        target.calls.clear();
        EXPECT_EQ(handler.Handle("G" + changed, ops).reply, "E01");
        const std::string undone = Joined(target.calls);
        // Putting back begins straight after the refusal, with the status register's old value,
        // 1000 plus 16. The target only records writes, so its `regs` still hold the old values to
        // compare with.
        EXPECT_NE(undone.find("writeFpuRegister 8 00000000; writeRegister 16 1010"), std::string::npos) << undone;
        EXPECT_NE(undone.find("writeRegister 0 1000"), std::string::npos) << undone;
        EXPECT_NE(undone.find("writeFpuRegister 3 bfff00008000000000000003"), std::string::npos) << undone;
        target.refusedFpu = -1;
        // A block with the FPU's part partly unavailable is malformed.
        std::string partial = g;
        // Half of the first FPU data register's exponent part is enough to make the block
        // malformed, and no call reaches the target, not even a read.
        partial.replace(144, 4, "xxxx");
        target.calls.clear();
        EXPECT_EQ(handler.Handle("G" + partial, ops).reply, "E16");
        EXPECT_EQ(Joined(target.calls), "");
        std::string unavailable = g;
        // All 216 digits of the FPU's part as 'x' mean that it is to be left alone, so the rest of
        // the block is accepted.
        unavailable.replace(144, 216, std::string(216, 'x'));
        EXPECT_EQ(handler.Handle("G" + unavailable, ops).reply, "OK");
    }
}

TEST(GdbPacketHandler, MemoryReadsAreWholeOrRefusedAndWritesDecodeTheirData)
{
    RecordingTarget target;
    // Byte 100 plus i holds i times 11 in hex, so four bytes from 100 read "00112233" and a wrong
    // order or offset shows.
    for (size_t i = 0; i < 16; ++i) target.memory[0x100 + i] = uint8_t(i * 0x11);
    GdbPacketHandler handler;
    const GdbTargetOps ops = target.Ops();
    // In "0*,", the ',' is character 44, and 44 less 29 gives 15 more zeros after the first. In
    // the last "X" row, "}]" is the one byte 7d, 'A' is the second, and a count of 1d (29) adds 29
    // less 29, nothing. A length of 0 is accepted for reading and for writing, but makes no call.
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"m100,4", "00112233"},  {"m100,0", ""},
        {"m100", "E16"},         {"m,4", "E16"},
        {"m100,", "E16"},        {"m1ffffffff,4", "E16"},
        {"m100,4zz", "E16"},     {"m100,100000000", "E16"},
        {"m-100,4", "E16"},      {"m100,-4", "E16"},
        {"mfffe,4", "E01"},  // two of four bytes are unreadable: all or nothing
        {"m200,8", "0*,"},   // sixteen zeros, run-length encoded
        {"M1000,2:ab", "E16"},   {"M1000,2", "E16"},
        {"M1000,2:abcg", "E16"}, {"X1000,0:", "OK"},
        {"X1000,0:a", "E16"},    {"X1000,3:}]A*\x1d", "E16"},  // the run adds nothing: two bytes for three
    };
    for (const auto& [packet, reply] : answers) EXPECT_EQ(handler.Handle(packet, ops).reply, reply) << packet;
    EXPECT_EQ(Joined(target.calls), "readMemory 100 4; readMemory FFFE 4; readMemory 200 8")
        << "malformed packets reach neither the reader nor the writer";

    // A big request is capped at 8192 bytes.
    target.calls.clear();
    // The request is for 65536 bytes. The 8192 read would be 16384 digits, but the memory is
    // almost all zero, so run-length encoding makes the reply shorter.
    EXPECT_LT(handler.Handle("m0,10000", ops).reply.size(), 16384u);
    EXPECT_EQ(Joined(target.calls), "readMemory 0 8192");

    target.calls.clear();
    EXPECT_EQ(handler.Handle("M1000,2:abcd", ops).reply, "OK");
    // 'X' carries raw bytes where 'M' carries hex, and its length counts the bytes after decoding:
    // the four characters "}]AB" are the three bytes 7d, 41 and 42.
    EXPECT_EQ(handler.Handle("X1000,3:}]AB", ops).reply, "OK");
    EXPECT_EQ(Joined(target.calls), "writeMemory 1000 abcd; writeMemory 1000 7d4142");
}

TEST(GdbPacketHandler, EncodingsFollowTheProtocol)
{
    const uint8_t bytes[] = {0x00, 0xAB, 0x7F};
    EXPECT_EQ(GdbPacketHandler::ToHex(bytes, 3), "00ab7f");
    std::vector<uint8_t> out;
    EXPECT_TRUE(GdbPacketHandler::FromHex("00AbFf", out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0xAB, 0xFF}));
    // An odd number of digits leaves half a byte over, and 'g' is no hex digit; both are refused.
    EXPECT_FALSE(GdbPacketHandler::FromHex("abc", out));
    EXPECT_FALSE(GdbPacketHandler::FromHex("0g", out));

    // '}' says that the next byte was sent with bit 20 flipped: ']' is 5d, which gives 7d, the '}'
    // itself.
    EXPECT_TRUE(GdbPacketHandler::DecodeBinary("}]", out));
    EXPECT_EQ(out, std::vector<uint8_t>{0x7D});
    // The character after '*' less 29 is how often the one before it is repeated: '!' is 33, so 4
    // more and 5 in all.
    EXPECT_TRUE(GdbPacketHandler::DecodeBinary("A*!", out));
    EXPECT_EQ(out, std::vector<uint8_t>(5, 'A'));
    // In turn: a run with nothing before it to repeat, an escape with nothing after it, a run
    // without its count, and a count of 1c (28), which is below 29.
    for (const char* bad : {"*!", "A}", "A*", "A*\x1c"}) EXPECT_FALSE(GdbPacketHandler::DecodeBinary(bad, out)) << bad;

    // A run of 7 would need 6 repeats, character 35, and one of 8 would need 7, character 36.
    // These are '#' and '$', which frame packets, so 6 zeros are encoded and the rest written out.
    // The largest count is '~', 126, for 97 repeats or 98 zeros; the 99th stands alone. Four are
    // left as they are.
    const std::map<std::string, std::string> rle = {
        {"0000", "0000"},
        {"00000", "0*!"},
        {"0000000", "0*\"0"},
        {"00000000", "0*\"00"},
        {std::string(98, '0'), "0*~"},
        {std::string(99, '0'), "0*~0"},
        {"0101", "0101"},
    };
    for (const auto& [in, expected] : rle) EXPECT_EQ(GdbPacketHandler::RunLengthEncode(in), expected) << in;

    // The first argument is the reason for the stop. The address is used for watchpoints only, in
    // hex without leading zeros. Reason 5 reports signal 2, the others shown signal 5, and a
    // number that is not known gives the plain stop.
    EXPECT_EQ(GdbPacketHandler::FormatStopReply(0, 0), "T05thread:1;");
    EXPECT_EQ(GdbPacketHandler::FormatStopReply(1, 0), "T05thread:1;swbreak:;");
    EXPECT_EQ(GdbPacketHandler::FormatStopReply(2, 0xDFF180), "T05thread:1;watch:dff180;");
    EXPECT_EQ(GdbPacketHandler::FormatStopReply(3, 0x10), "T05thread:1;rwatch:10;");
    EXPECT_EQ(GdbPacketHandler::FormatStopReply(4, 0x10), "T05thread:1;awatch:10;");
    EXPECT_EQ(GdbPacketHandler::FormatStopReply(5, 0), "T02thread:1;");
    EXPECT_EQ(GdbPacketHandler::FormatStopReply(9, 0), "T05thread:1;");

    // The registers of the "g" packet's first eighteen go in as expedited registers, numbered in hex.
    vsl::core::GdbRegs regs;
    // The top byte holds the register's number and the low byte a0 plus that number, so register 5
    // is 050000a5 and a swapped register or byte order shows.
    for (size_t i = 0; i < regs.values.size(); ++i) regs.values[i] = 0x01000000u * uint32_t(i) + 0xA0u + uint32_t(i);
    regs.values[16] = 0x2704;
    regs.values[17] = 0x00FC00D2;
    const std::string expedited = "00:000000a0;01:010000a1;02:020000a2;03:030000a3;04:040000a4;05:050000a5;"
                                  "06:060000a6;07:070000a7;08:080000a8;09:090000a9;0a:0a0000aa;0b:0b0000ab;"
                                  "0c:0c0000ac;0d:0d0000ad;0e:0e0000ae;0f:0f0000af;10:00002704;11:00fc00d2;";
    // The registers stand between the signal and the thread, whatever the reason; what is
    // particular to the stop, such as the watched address, still comes last.
    EXPECT_EQ(GdbPacketHandler::FormatStopReply(0, 0, &regs), "T05" + expedited + "thread:1;");
    EXPECT_EQ(GdbPacketHandler::FormatStopReply(2, 0xDFF180, &regs), "T05" + expedited + "thread:1;watch:dff180;");
    EXPECT_EQ(GdbPacketHandler::FormatStopReply(5, 0, &regs), "T02" + expedited + "thread:1;");
    EXPECT_EQ(GdbPacketHandler::FormatStopReply(6, 0, &regs), "T05" + expedited + "thread:1;replaylog:begin;");
}

}  // namespace
