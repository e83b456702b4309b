// The console's assembler over a stand-in for the core's one-instruction assembler: words become
// big-endian bytes, each failure its reason, and a failure leaves the caller's bytes alone. The real
// core's assembler behind it is checked in tests/amigacore/DebuggerProgramTest.cpp.

#include "core/debug/UaeAssembler.h"

#include <gtest/gtest.h>

namespace {

using vsl::core::UaeAssembler;

TEST(UaeAssembler, WordsBecomeBytesAndFailuresTheirReasons)
{
    struct Case {
        int answer;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {2, true, ""},
        {0, false, "SYNTAX ERROR"},
        {-3, false, "SYNTAX ERROR"},
        {-1, false, "LINE TOO LONG"},
        {-2, false, "ASSEMBLER UNAVAILABLE"},
        {-4, false, "NEEDS A 68020 (THIS CPU IS A 68000)"},
        {-5, false, "NEEDS AN FPU (THIS CPU HAS NONE: A 68030 OR 68040 HAS ONE)"},
        {-6, false, "NEEDS A 68030 (AN MMU INSTRUCTION OF ITS OWN)"},
        {-7, false, "NEEDS A 68040"},
        {-8, false, "SYNTAX ERROR"},
    };
    for (const Case& c : cases) {
        int capacity = 0;
        UaeAssembler assembler([&](const std::string&, unsigned int, unsigned short* words, int room) {
            capacity = room;
            EXPECT_EQ(words[0], 0) << "the buffer is zeroed";
            words[0] = 0x4E71;
            words[1] = 0x4E75;
            return c.answer;
        });
        std::vector<uint8_t> bytes = {0xAA};
        std::string error = "before";
        EXPECT_EQ(assembler.AssembleOne("nop", 0x1000, bytes, error), c.ok) << c.answer;
        EXPECT_EQ(capacity, 16);
        if (c.ok) {
            EXPECT_EQ(bytes, (std::vector<uint8_t>{0x4E, 0x71, 0x4E, 0x75}));
            EXPECT_EQ(error, "before");
        } else {
            EXPECT_EQ(bytes, std::vector<uint8_t>{0xAA}) << "a failure keeps the bytes";
            EXPECT_EQ(error, c.error);
        }
    }
    UaeAssembler none(nullptr);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(none.AssembleOne("nop", 0, bytes, error));
    EXPECT_EQ(error, "ASSEMBLER UNAVAILABLE");
}

}  // namespace
