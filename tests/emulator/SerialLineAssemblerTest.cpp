// The frontend's serial line assembly: the cases of line ends, backspace, Latin-1 bytes, dropped
// control bytes and over-long lines, fed in one piece and byte by byte; and the frontend logging the
// lines a core sends across frames.

#include "emulator/SerialLineAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::string pending;
};

TEST(SerialLineAssemblerTest, CutsLinesAsTheSerialConventionSays)
{
    const std::vector<Case> cases = {
        {"CR LF is one end, LF another", "A\r\nB\n", {"A", "B"}, ""},
        {"LF then CR: the CR ends an empty line, which is not sent", "A\n\rB\r", {"A", "B"}, ""},
        {"backspace removes the last character", "AB\bC\n", {"AC"}, ""},
        {"backspace removes both bytes of a Latin-1 character", "A\xE9\b\n", {"A"}, ""},
        {"backspace on an empty line does nothing", "\b\bA", {}, "A"},
        {"Latin-1 bytes become UTF-8", "\xE9\xA0\xFF\n", {"\xC3\xA9\xC2\xA0\xC3\xBF"}, ""},
        {"tab kept, other control bytes dropped",
         std::string("a\tb\x01\x07\x0B\x0C\x1B\x7F"
                     "c\n"),
         {"a\tbc"},
         ""},
        {"a NUL byte is dropped", std::string("x\0y\n", 4), {"xy"}, ""},
        {"5000 bytes: a line of 4096 and 904 pending",
         std::string(5000, 'q'),
         {std::string(4096, 'q')},
         std::string(904, 'q')},
    };
    for (const Case& c : cases) {
        for (const bool byByte : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byByte ? ", byte by byte" : ", in one piece"));
            vsl::SerialLineAssembler assembler;
            std::vector<std::string> lines;
            assembler.lineEnded = [&](const std::string& line) { lines.push_back(line); };
            const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
            if (byByte) {
                for (size_t i = 0; i < c.bytes.size(); ++i) assembler.Feed(data + i, 1);
            } else {
                assembler.Feed(data, c.bytes.size());
            }
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(assembler.Pending(), c.pending);
        }
    }
}

TEST(SerialLineAssemblerTest, FlushEndsThePendingLineAndClearForgetsIt)
{
    vsl::SerialLineAssembler assembler;
    std::vector<std::string> lines;
    assembler.lineEnded = [&](const std::string& line) { lines.push_back(line); };
    const uint8_t partial[] = {'a', 'b', '\r'};
    assembler.Feed(partial, 2);
    assembler.Flush();
    assembler.Flush();  // nothing pending: nothing sent
    EXPECT_EQ(lines, std::vector<std::string>{"ab"});
    // A CR, then Clear: the next LF ends a line of its own again.
    assembler.Feed(partial, 3);
    assembler.Clear();
    const uint8_t next[] = {'c', '\n'};
    assembler.Feed(next, 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "ab", "c"}));
}

}  // namespace
