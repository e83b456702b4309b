// The framing of GDB packets on a byte stream, fed in pieces as a socket delivers them.

#include "servers/GdbPacketFramer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsl::core::GdbPacketFramer;

// Every event of the bytes as text: "P:payload", "B:payload", "I", "O", "F".
std::string Events(GdbPacketFramer& framer)
{
    std::string out;
    // Asks until Next gives nothing, so a piece holding two packets yields both. An unfinished
    // packet yields no event and stays buffered until a later Append completes it.
    while (auto event = framer.Next()) {
        if (!out.empty()) out += " ";
        switch (event->kind) {
        case GdbPacketFramer::Event::Packet: out += "P:" + event->payload; break;
        case GdbPacketFramer::Event::BadPacket: out += "B:" + event->payload; break;
        case GdbPacketFramer::Event::Interrupt: out += "I"; break;
        case GdbPacketFramer::Event::Overflow: out += "O"; break;
        case GdbPacketFramer::Event::Foreign: out += "F"; break;
        }
    }
    return out;
}

TEST(GdbPacketFramer, BytesBecomePacketsInterruptsAndRefusals)
{
    struct Case {
        std::vector<std::string> pieces;
        std::string events;
        // Bytes still buffered once the last piece is in. "$g#6" leaves all 4, as its second
        // checksum digit is missing; a finished or refused stream leaves 0.
        size_t leftOver;
    };
    // The checksum is the sum of the payload's bytes modulo 256, as two hex digits of either case:
    // "m10,4" is 6d+31+30+2c+34 = 12e, hence "2e". A wrong or non-hex checksum still gives up the
    // payload, as a bad packet.
    const std::vector<Case> cases = {
        {{"+$g#67"}, "P:g", 0},
        {{"$m0,4#00"}, "B:m0,4", 0},
        {{"$m0,4#FD"}, "P:m0,4", 0},
        {{"$#00"}, "P:", 0},
        {{"$g#6"}, "", 4},
        {{"$g#6", "7"}, "P:g", 0},
        {{"$m1", "0,4", "#", "2e"}, "P:m10,4", 0},
        {{"$qC#b4$qfThreadInfo#bb"}, "P:qC P:qfThreadInfo", 0},
        {{"$qC#b4junk$g#67"}, "P:qC P:g", 0},
        {{"\x03junk$g#67"}, "I P:g", 0},
        {{"++-", "-+$g#67"}, "P:g", 0},
        // A stream that does not begin as GDB's ends before anything in it counts, whatever follows.
        {{"junk$qC#b4"}, "F", 0},
        {{"no packet here"}, "F", 0},
        {{"POST / HTTP/1.1\r\nHost: 127.0.0.1:2346\r\n\r\n$M0,4:deadbeef#10"}, "F", 0},
        {{"+", "GET / HTTP/1.1\r\n", "$g#67"}, "F", 0},
        {{"OPTIONS * HTTP/1.1\r\n\x03"}, "F", 0},
        {{"\x03"}, "I", 0},
        {{"-+\x03$g#67\x03"}, "I P:g I", 0},
        {{"$g#zz"}, "B:g", 0},
        {{"$ab\x03#c6"}, "P:ab\x03", 0},
        {{"$" + std::string(100, 'a')}, "O", 0},
        {{"$" + std::string(90, 'a'), std::string(20, 'a')}, "O", 0},
    };
    for (const Case& c : cases) {
        // The limit of 64 bytes is what the two rows of 'a' run over. In the second, the 90 bytes
        // of the first piece already overflow, and the 20 that follow add neither an event nor
        // buffered bytes.
        GdbPacketFramer framer(64);
        std::string events;
        for (const std::string& piece : c.pieces) {
            framer.Append(piece);
            const std::string some = Events(framer);
            // The events of all pieces are joined as if they came at once, so a row's expectation
            // does not depend on where its stream was cut.
            if (!some.empty()) events += (events.empty() ? "" : " ") + some;
        }
        EXPECT_EQ(events, c.events) << c.pieces[0];
        EXPECT_EQ(framer.Buffered(), c.leftOver) << c.pieces[0];
    }
    EXPECT_EQ(GdbPacketFramer::Frame("g"), "$g#67");
    EXPECT_EQ(GdbPacketFramer::Frame(""), "$#00");
    EXPECT_EQ(GdbPacketFramer::Frame("m0,4"), "$m0,4#fd");
}

}  // namespace
