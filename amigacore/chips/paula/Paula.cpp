#include "amigacore/chips/paula/Paula.h"

#include <algorithm>
#include <cstring>

namespace vsl::builtin {

namespace {

constexpr size_t kSerialLimit = 1u << 20;  // bytes kept when the frontend does not drain
constexpr uint16_t kSetClear = 0x8000;

void SetClear(uint16_t& reg, uint16_t value, uint16_t mask) {
    if (value & kSetClear) {
        reg = static_cast<uint16_t>(reg | (value & mask));
    } else {
        reg = static_cast<uint16_t>(reg & ~(value & mask));
    }
}

}  // namespace

void Paula::Reset() {
    intena_ = intreq_ = adkcon_ = serper_ = potgo_ = 0;
    audio_ = {};
    audioRunning_ = {};
    audioNext_ = {};
    blockWords_ = {};
    Update();
}

int Paula::Level() const {
    static constexpr uint8_t kLevelOfBit[14] = {1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6};
    if (!(intena_ & kIntMaster)) return 0;
    const uint16_t pending = intena_ & intreq_ & 0x3FFF;
    for (int bit = 13; bit >= 0; --bit) {
        if (pending & (1u << bit)) return kLevelOfBit[bit];
    }
    return 0;
}

void Paula::Update() {
    if (levelChanged) levelChanged(Level());
}

void Paula::WriteIntena(uint16_t value) {
    SetClear(intena_, value, 0x7FFF);
    Update();
}

void Paula::WriteIntreq(uint16_t value) {
    SetClear(intreq_, value, 0x7FFF);
    Update();
}

void Paula::Request(uint16_t bits) {
    if ((intreq_ & bits) == bits) return;
    intreq_ = static_cast<uint16_t>(intreq_ | bits);
    Update();
}

void Paula::WriteAdkcon(uint16_t value) { SetClear(adkcon_, value, 0x7FFF); }

void Paula::WriteSerdat(uint16_t value) {
    if (serial_.size() < kSerialLimit) serial_.push_back(static_cast<uint8_t>(value));
    Request(kIntTbe);
}

uint16_t Paula::Serdatr() const {
    return 0x3800;  // transmitter buffer and shift register empty, receive line idle (high)
}

uint16_t Paula::Potgor(bool rightButton0, bool rightButton1) const {
    // Pins not driven as outputs float high; a pressed right button pulls DATLY (port 0) or DATRY
    // (port 1) low. Output pins read back what POTGO drives.
    uint16_t value = 0xFF00;
    auto pin = [&](int bit, bool pressed) {
        const uint16_t outEnable = static_cast<uint16_t>(1u << (bit + 1));
        if (potgo_ & outEnable) {
            value = static_cast<uint16_t>((value & ~(1u << bit)) | (potgo_ & (1u << bit)));
        } else if (pressed) {
            value = static_cast<uint16_t>(value & ~(1u << bit));
        }
    };
    pin(10, rightButton0);
    pin(14, rightButton1);
    return value;
}

void Paula::WriteAudio(uint32_t offset, uint16_t value) {
    const uint32_t index = (offset - 0xA0) / 2;
    if (index < audio_.size()) audio_[index] = value;
}

uint64_t Paula::BlockClocks(int channel) const {
    const uint32_t length = audio_[channel * 8 + 2] ? audio_[channel * 8 + 2] : 0x10000;
    // Periods below 124 colour clocks are faster than the DMA can fetch.
    const uint32_t period = std::max<uint32_t>(audio_[channel * 8 + 3], 124);
    return static_cast<uint64_t>(length) * 2 * period;
}

void Paula::SetAudioDma(unsigned channels, uint64_t now) {
    for (int c = 0; c < 4; ++c) {
        const bool on = channels & (1u << c);
        if (on && !audioRunning_[c]) {
            audioRunning_[c] = 1;
            audioNext_[c] = now + 2;  // the first fetch takes location and length
        } else if (!on) {
            audioRunning_[c] = 0;
        }
    }
}

uint64_t Paula::NextAudioEvent() const {
    uint64_t next = ~0ull;
    for (int c = 0; c < 4; ++c) {
        if (audioRunning_[c]) next = std::min(next, audioNext_[c]);
    }
    return next;
}

void Paula::RunAudio(uint64_t now) {
    for (int c = 0; c < 4; ++c) {
        if (!audioRunning_[c] || audioNext_[c] > now) continue;
        Request(static_cast<uint16_t>(kIntAud0 << c));
        // The block that starts now plays from the location and length the registers hold.
        blockStart_[c] = audioNext_[c];
        blockLocation_[c] = ((uint32_t{audio_[c * 8]} & 0x1F) << 16) | (audio_[c * 8 + 1] & 0xFFFE);
        blockWords_[c] = audio_[c * 8 + 2] ? audio_[c * 8 + 2] : 0x10000;
        blockPeriod_[c] = std::max<uint32_t>(audio_[c * 8 + 3], 124);
        audioNext_[c] += BlockClocks(c);
        if (audioNext_[c] <= now) audioNext_[c] = now + BlockClocks(c);
    }
}

int Paula::SampleAt(int channel, uint64_t clock) const {
    if (!audioRunning_[channel] || blockWords_[channel] == 0 || clock < blockStart_[channel] || !readChip) return 0;
    const uint64_t index = (clock - blockStart_[channel]) / blockPeriod_[channel];
    if (index >= uint64_t{blockWords_[channel]} * 2) return 0;
    const uint16_t word = readChip(blockLocation_[channel] + static_cast<uint32_t>(index / 2) * 2);
    const int8_t sample = static_cast<int8_t>((index & 1) ? word & 0xFF : word >> 8);
    const int volume = std::min<int>(audio_[channel * 8 + 4] & 0x7F, 64);
    return sample * volume;
}

void Paula::RenderAudio(uint64_t now) {
    constexpr double kClocksPerOutput = 3546895.0 / kOutputRate;
    if (nextOutput_ < static_cast<double>(now) - kClocksPerOutput * 4096) nextOutput_ = static_cast<double>(now);
    // A host that does not take the sound gets at most a second of it.
    if (audioOut_.size() > 2 * 44100) audioOut_.clear();
    while (nextOutput_ <= static_cast<double>(now)) {
        const uint64_t at = static_cast<uint64_t>(nextOutput_);
        const int left = SampleAt(0, at) + SampleAt(3, at);
        const int right = SampleAt(1, at) + SampleAt(2, at);
        audioOut_.push_back(static_cast<int16_t>(left));
        audioOut_.push_back(static_cast<int16_t>(right));
        nextOutput_ += kClocksPerOutput;
    }
}

size_t Paula::DrainSerial(uint8_t* out, size_t capacity) {
    const size_t count = std::min(capacity, serial_.size());
    if (count == 0) return 0;
    std::memcpy(out, serial_.data(), count);
    serial_.erase(serial_.begin(), serial_.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

}  // namespace vsl::builtin
