// 100,000 random rows through the interpreter: words of the console, numbers in every form, printed
// row layouts with random damage and random bytes. None may crash it or hang it, and it keeps answering.

#include "fuzz/console/ConsoleFuzzDriver.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(ArCommandInterpreterRandom, AHundredThousandRandomRowsNeitherCrashNorHang)
{
    static const char* kPieces[] = {
        "M",      "MM",      "MMM",      "N",        "NN",        "NNN",  "Y",    "YY",   "YS",  "NO",          "MQ",
        "NQ",     "D",       "DD",       "DDD",      "A",         "C",    "R",    "RC",   "RF",  "RM",          "E",
        "W",      "PAL",     "DCHIP",    "CHIPREGS", "?",         "HELP", "KEYS", "VER",  "CLS", "0",           "1",
        "2",      "FF",      "FFFFFFF0", "$10",      "0x20",      "!99",  "%101", "-1",   "!-5", "1+2",         "(3*4)",
        "/0",     "\"a b\"", "\\\"",     ";",        "00000100:", "0102", "????", "D0=1", "PC=", "A7=FFFFFFFF", "VBR=0",
        "DFF180", "COLOR00", "=",        " = ",      "\t",        "\x1b", ",",
    };
    std::mt19937 random(4242);
    vsl::fuzz::ConsoleFuzzDriver driver;
    std::string batch;
    for (int row = 0; row < 100000; ++row) {
        std::string line;
        const int kind = int(random() % 10);
        if (kind == 0) {
            // A printed row layout with random damage.
            line = "00000100: 0102 0304 0506 0708 090A 0B0C 0D0E 0F10  ................";
            for (int hits = int(random() % 4); hits > 0; --hits)
                line[random() % line.size()] = char(32 + random() % 95);
            if (random() % 2) line.resize(random() % line.size());
        } else if (kind == 1) {
            for (int n = int(random() % 40); n > 0; --n) line += char(random() % 256);
        } else {
            for (int n = 1 + int(random() % 4); n > 0; --n) {
                if (!line.empty()) line += ' ';
                line += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
            }
        }
        for (char& c : line)
            if (c == '\n') c = ' ';
        batch += line + '\n';
        if (batch.size() > 4000) {
            driver.Run(batch);
            batch.clear();
        }
    }
    driver.Run(batch);
    EXPECT_GT(driver.OutputBytes(), 0u);
    // Still answering as before.
    const uint64_t before = driver.OutputBytes();
    driver.Run("\x1b? 1+2");
    EXPECT_EQ(driver.OutputBytes() - before >= std::string("= $3 = !3 = %11").size(), true);
}

}  // namespace
