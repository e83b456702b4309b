#pragma once
// Writes a small four-channel ProTracker module for tests: one looping square-wave sample, one
// pattern of 64 rows played once at speed 3 and tempo 125, so the song lasts 64 × 3 ticks of 20 ms
// = 3.84 seconds. Notes start on rows 0, 16, 32 and 48 in the four channels.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vsl::test {

inline constexpr double kTestModuleSeconds = 3.84;

inline std::vector<uint8_t> WriteTestModule(const std::string& title = "vislanto test")
{
    std::vector<uint8_t> mod(1084, 0);
    std::memcpy(mod.data(), title.data(), std::min<size_t>(title.size(), 20));
    // Sample 1: "square", 512 words, volume 64, looping over all of it.
    uint8_t* sample = mod.data() + 20;
    std::memcpy(sample, "square", 6);
    sample[22] = 0x02;  // length 0x0200 words
    sample[23] = 0x00;
    sample[25] = 64;
    sample[28] = 0x02;  // loop length 0x0200 words
    sample[29] = 0x00;
    mod[950] = 1;    // song length
    mod[951] = 127;  // restart byte
    mod[952] = 0;    // order 0 plays pattern 0
    std::memcpy(mod.data() + 1080, "M.K.", 4);

    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    auto cell = [&pattern](int row, int channel, uint16_t period, uint8_t instrument, uint8_t effect, uint8_t param) {
        uint8_t* c = pattern.data() + (row * 4 + channel) * 4;
        c[0] = uint8_t((instrument & 0xF0) | (period >> 8));
        c[1] = uint8_t(period & 0xFF);
        c[2] = uint8_t(((instrument & 0x0F) << 4) | (effect & 0x0F));
        c[3] = param;
    };
    cell(0, 0, 428, 1, 0xF, 3);  // C-2 and speed 3
    cell(16, 1, 339, 1, 0, 0);   // E-2
    cell(32, 2, 285, 1, 0, 0);   // G-2
    cell(48, 3, 214, 1, 0, 0);   // C-3
    mod.insert(mod.end(), pattern.begin(), pattern.end());

    for (int i = 0; i < 1024; ++i) mod.push_back(uint8_t((i / 16) % 2 ? 0x60 : 0xA0));
    return mod;
}

}  // namespace vsl::test
