#include "amigacore/chips/paula/Paula.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace vsl::builtin {

namespace {

constexpr size_t kSerialLimit = 1u << 20;  // bytes kept when the frontend does not drain
constexpr uint16_t kSetClear = 0x8000;

void SetClear(uint16_t& reg, uint16_t value, uint16_t mask)
{
    if (value & kSetClear) {
        reg = static_cast<uint16_t>(reg | (value & mask));
    } else {
        reg = static_cast<uint16_t>(reg & ~(value & mask));
    }
}

}  // namespace

void Paula::Reset()
{
    intena_ = intreq_ = adkcon_ = serper_ = potgo_ = 0;
    audio_ = {};
    mode_ = {};
    phase_ = {};
    output_ = {};
    modToggle_ = {};
    Update();
}

int Paula::Level() const
{
    static constexpr uint8_t kLevelOfBit[14] = {1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6};
    if (!(intena_ & kIntMaster)) return 0;
    const uint16_t pending = intena_ & intreq_ & 0x3FFF;
    for (int bit = 13; bit >= 0; --bit) {
        if (pending & (1u << bit)) return kLevelOfBit[bit];
    }
    return 0;
}

void Paula::Update()
{
    if (levelChanged) levelChanged(Level());
}

void Paula::WriteIntena(uint16_t value)
{
    SetClear(intena_, value, 0x7FFF);
    Update();
}

void Paula::WriteIntreq(uint16_t value)
{
    SetClear(intreq_, value, 0x7FFF);
    Update();
}

void Paula::Request(uint16_t bits)
{
    if ((intreq_ & bits) == bits) return;
    intreq_ = static_cast<uint16_t>(intreq_ | bits);
    Update();
}

void Paula::WriteAdkcon(uint16_t value, uint64_t now)
{
    RenderAudio(now);
    for (int c = 0; c < 4; ++c) Accumulate(c, static_cast<double>(now));
    SetClear(adkcon_, value, 0x7FFF);
}

void Paula::WriteSerdat(uint16_t value)
{
    if (serial_.size() < kSerialLimit) {
        serial_.push_back(static_cast<uint8_t>(value));
        ++serialSent_;
    }
    Request(kIntTbe);
}

uint16_t Paula::Serdatr() const
{
    return 0x3800;  // transmitter buffer and shift register empty, receive line idle (high)
}

uint16_t Paula::Potgor(bool rightButton0, bool rightButton1) const
{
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

namespace {

constexpr uint32_t kFastestDmaPeriod = 124;  // shorter periods outrun the channel's DMA slot
constexpr uint64_t kDmaStartDelay = 2;
constexpr double kClocksPerOutput = 3546895.0 / Paula::kOutputRate;

// The LED filter: a two-pole Butterworth low-pass at 3275 Hz, as a biquad at the output rate.
struct Biquad {
    double b0, b1, b2, a1, a2;
};

Biquad LedFilterCoefficients()
{
    const double k = std::tan(3.14159265358979323846 * 3275.0 / Paula::kOutputRate);
    const double root2 = std::sqrt(2.0);
    const double norm = 1.0 / (1.0 + root2 * k + k * k);
    const double b0 = k * k * norm;
    return {b0, 2 * b0, b0, 2 * (k * k - 1) * norm, (1 - root2 * k + k * k) * norm};
}

}  // namespace

uint32_t Paula::Period(int channel) const
{
    const uint32_t period = audio_[channel * 8 + 3] ? audio_[channel * 8 + 3] : 0x10000;
    return mode_[channel] == kDma ? std::max(period, kFastestDmaPeriod) : period;
}

void Paula::WriteAudio(uint32_t offset, uint16_t value, uint64_t now)
{
    const uint32_t index = (offset - 0xA0) / 2;
    if (index >= audio_.size()) return;
    RenderAudio(now);
    const int channel = static_cast<int>(index / 8);
    Accumulate(channel, static_cast<double>(now));
    if (channel < 3) Accumulate(channel + 1, static_cast<double>(now));  // a modulator's word lands there
    audio_[index] = value;
    // A data word written to an idle channel without DMA plays at once.
    if (index % 8 == 5 && mode_[channel] == kIdle) {
        mode_[channel] = kManual;
        TakeWord(channel, value, now, false);
        Request(static_cast<uint16_t>(kIntAud0 << channel));
    }
}

void Paula::SetAudioDma(unsigned channels, uint64_t now)
{
    RenderAudio(now);
    for (int c = 0; c < 4; ++c) {
        Accumulate(c, static_cast<double>(now));
        const bool on = channels & (1u << c);
        if (on && mode_[c] != kDma) {
            mode_[c] = kDma;
            phase_[c] = kStarting;
            modToggle_[c] = 0;
            stepAt_[c] = now + kDmaStartDelay;
        } else if (!on && mode_[c] == kDma) {
            mode_[c] = kIdle;
            output_[c] = 0;
        }
    }
}

void Paula::Reload(int channel)
{
    pointer_[channel] = ((uint32_t{audio_[channel * 8]} & 0x1F) << 16) | (audio_[channel * 8 + 1] & 0xFFFE);
    wordsLeft_[channel] = audio_[channel * 8 + 2] ? audio_[channel * 8 + 2] : 0x10000;
    Request(static_cast<uint16_t>(kIntAud0 << channel));
}

// The channel starts playing a word at `at`: its two bytes, or as a whole a modulation value for the
// next channel.
void Paula::TakeWord(int channel, uint16_t word, uint64_t at, bool blockStart)
{
    word_[channel] = word;
    phase_[channel] = kHighByte;
    stepAt_[channel] = at + Period(channel);
    if (!Modulates(channel)) {
        output_[channel] = static_cast<uint8_t>(word >> 8);
        Trace(channel, at, blockStart);
        return;
    }
    output_[channel] = 0;
    Trace(channel, at, blockStart);
    if (channel == 3) return;  // channel 3 modulates nothing
    const bool volume = adkcon_ & (1u << channel);
    const bool period = adkcon_ & (0x10u << channel);
    bool toVolume = volume;
    if (volume && period) {
        toVolume = modToggle_[channel] == 0;
        modToggle_[channel] ^= 1;
    }
    audio_[(channel + 1) * 8 + (toVolume ? 4 : 3)] = word;
}

void Paula::Step(int channel)
{
    const uint64_t at = stepAt_[channel];
    Accumulate(channel, static_cast<double>(at));
    // A modulating channel changes the next one's volume or period.
    if (channel < 3) Accumulate(channel + 1, static_cast<double>(at));
    if (phase_[channel] == kHighByte && !Modulates(channel)) {
        phase_[channel] = kLowByte;
        output_[channel] = static_cast<uint8_t>(word_[channel] & 0xFF);
        stepAt_[channel] = at + Period(channel);
        Trace(channel, at, false);
        return;
    }
    // The word has been played: the next one.
    if (mode_[channel] == kDma) {
        const bool blockStart = phase_[channel] == kStarting || wordsLeft_[channel] == 0;
        if (blockStart) Reload(channel);
        const uint16_t word = readChip ? readChip(pointer_[channel]) : 0;
        pointer_[channel] = (pointer_[channel] + 2) & 0x1FFFFE;
        --wordsLeft_[channel];
        TakeWord(channel, word, at, blockStart);
        return;
    }
    // Without DMA the channel goes on only when the CPU has answered its interrupt.
    const uint16_t bit = static_cast<uint16_t>(kIntAud0 << channel);
    if (intreq_ & bit) {
        mode_[channel] = kIdle;
        output_[channel] = 0;
        return;
    }
    TakeWord(channel, audio_[channel * 8 + 5], at, false);
    Request(bit);
}

void Paula::Advance(uint64_t until)
{
    for (;;) {
        int next = -1;
        for (int c = 0; c < 4; ++c) {
            if (mode_[c] != kIdle && stepAt_[c] <= until && (next < 0 || stepAt_[c] < stepAt_[next])) next = c;
        }
        if (next < 0) return;
        Step(next);
    }
}

uint64_t Paula::NextChannelEvent() const
{
    uint64_t next = ~0ull;
    for (int c = 0; c < 4; ++c) {
        if (mode_[c] == kIdle) continue;
        uint64_t event = stepAt_[c];
        if (phase_[c] != kStarting) {
            const uint64_t period = Period(c);
            // The end of the word being played, then (with DMA) the rest of the block.
            if (phase_[c] == kHighByte && !Modulates(c)) event += period;
            if (mode_[c] == kDma) event += uint64_t{wordsLeft_[c]} * period * (Modulates(c) ? 1 : 2);
        }
        next = std::min(next, event);
    }
    return next;
}

int Paula::ChannelOutput(int channel) const
{
    if (mode_[channel] == kIdle || Modulates(channel) || !(channelMask_ & (1u << channel))) return 0;
    const int volume = std::min<int>(audio_[channel * 8 + 4] & 0x7F, 64);
    return static_cast<int8_t>(output_[channel]) * volume;
}

void Paula::Trace(int channel, uint64_t at, bool blockStart)
{
    if (!traceEnabled_) return;
    std::vector<AudioTraceRecord>& records = trace_[static_cast<size_t>(channel)];
    if (records.size() >= kTraceLimit) records.erase(records.begin(), records.begin() + kTraceLimit / 2);
    AudioTraceRecord record{};
    record.sample = static_cast<int8_t>(output_[channel]);
    record.channel = static_cast<uint8_t>(channel);
    record.volume = static_cast<uint8_t>(std::min<int>(audio_[channel * 8 + 4] & 0x7F, 64));
    record.flags = static_cast<uint8_t>((mode_[channel] == kDma ? kAudioTraceDma : kAudioTraceManual) |
                                        (Modulates(channel) ? kAudioTraceModulating : 0) |
                                        (blockStart ? kAudioTraceBlockStart : 0));
    record.period = static_cast<uint16_t>(std::min<uint32_t>(Period(channel), 0xFFFF));
    record.location = pointer_[channel];
    record.cycle = static_cast<uint32_t>(at);
    records.push_back(record);
}

void Paula::SetTraceEnabled(bool on)
{
    traceEnabled_ = on;
    if (!on) ClearTrace();
}

void Paula::ClearTrace()
{
    for (auto& records : trace_) records.clear();
}

size_t Paula::TakeTrace(int channel, AudioTraceRecord* out, size_t capacity)
{
    if (channel < 0 || channel > 3 || !out) return 0;
    std::vector<AudioTraceRecord>& records = trace_[static_cast<size_t>(channel)];
    const size_t count = std::min(capacity, records.size());
    std::copy(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(count), out);
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

void Paula::Accumulate(int channel, double until)
{
    if (until <= summedTo_[channel]) return;
    sum_[channel] += ChannelOutput(channel) * (until - summedTo_[channel]);
    summedTo_[channel] = until;
}

bool Paula::Silent() const
{
    // (A restored state may hold clocks that are not numbers; those take the long way.)
    if (!std::isfinite(nextOutput_)) return false;
    for (int c = 0; c < 4; ++c) {
        if (mode_[c] != kIdle || sum_[c] != 0.0 || !std::isfinite(summedTo_[c])) return false;
    }
    return std::all_of(filter_.begin(), filter_.end(), [](double v) { return v == 0.0; });
}

size_t Paula::PassSilentFrames(double end)
{
    size_t frames = 0;
    while (nextOutput_ <= end) {
        const uint64_t skipped = plainSilence_ ? 0 : SkipSilentFrames(end);
        if (skipped > 0) {
            frames += skipped;
            continue;
        }
        lastOutput_ = nextOutput_;
        nextOutput_ += kClocksPerOutput;
        ++frames;
    }
    return frames;
}

uint64_t Paula::SkipSilentFrames(double end)
{
    // The output clock lies in the binade [2^(exponent - 1), 2^exponent), where every double is a whole
    // number of units of 2^(exponent - 53). Adding kClocksPerOutput to such a clock, with the sum still
    // inside, rounds the sum to the nearest unit: the clock moves by kClocksPerOutput rounded to whole
    // units, the same step each time, unless the part below a unit is exactly a half (a tie, rounded
    // to an even clock: then the step depends on the clock, and the frames go one by one).
    if (!(nextOutput_ >= 1.0 && nextOutput_ < 0x1p52)) return 0;
    int exponent = 0;
    std::frexp(nextOutput_, &exponent);
    const double binadeEnd = std::ldexp(1.0, exponent);
    const double unit = std::ldexp(1.0, exponent - 53);
    const double sum = nextOutput_ + kClocksPerOutput;
    if (sum >= binadeEnd) return 0;
    const double step = sum - nextOutput_;  // exact: both lie in the binade
    if (std::fabs(kClocksPerOutput - step) == unit / 2) return 0;
    // In units: the clock, the step, the binade's last clock, and the last clock due (at most that).
    constexpr uint64_t kLast = (uint64_t{1} << 53) - 1;
    const uint64_t from = static_cast<uint64_t>(nextOutput_ / unit);
    const uint64_t stride = static_cast<uint64_t>(step / unit);
    const double endUnits = end / unit;
    const uint64_t due = endUnits >= static_cast<double>(kLast) ? kLast : static_cast<uint64_t>(endUnits);
    // The frames at from, from + stride, ... up to `due`, and no further than leaves the clock inside.
    const uint64_t frames = std::min((due - from) / stride + 1, (kLast - from) / stride);
    if (frames == 0) return 0;
    lastOutput_ = static_cast<double>(from + (frames - 1) * stride) * unit;
    nextOutput_ = static_cast<double>(from + frames * stride) * unit;
    return frames;
}

void Paula::Mix()
{
    static const Biquad filter = LedFilterCoefficients();
    double mean[4] = {};
    const double span = nextOutput_ - lastOutput_;
    for (int c = 0; c < 4; ++c) {
        Accumulate(c, nextOutput_);
        mean[c] = span > 0 ? sum_[c] / span : ChannelOutput(c);
        sum_[c] = 0.0;
    }
    lastOutput_ = nextOutput_;
    const double sides[2] = {mean[0] + mean[3], mean[1] + mean[2]};
    for (int side = 0; side < 2; ++side) {
        double* state = &filter_[static_cast<size_t>(side) * 4];  // x1, x2, y1, y2
        const double x = sides[side];
        const double y =
            filter.b0 * x + filter.b1 * state[0] + filter.b2 * state[1] - filter.a1 * state[2] - filter.a2 * state[3];
        state[1] = state[0], state[0] = x, state[3] = state[2], state[2] = y;
        const double value = std::clamp(LedFilter() ? y : x, -32768.0, 32767.0);
        // Rounded half away from zero, as lround does; the part below the units is exact.
        const int whole = static_cast<int>(value);
        const double part = value - whole;
        audioOut_.push_back(static_cast<int16_t>(whole + (part >= 0.5) - (part <= -0.5)));
    }
}

void Paula::RenderAudio(uint64_t now)
{
    if (nextOutput_ < static_cast<double>(now) - kClocksPerOutput * 4096) {
        nextOutput_ = static_cast<double>(now);
        lastOutput_ = nextOutput_ - kClocksPerOutput;
        sum_ = {};
        summedTo_.fill(lastOutput_);
    }
    // A host that does not take the sound gets at most a second of it.
    if (audioOut_.size() > 2 * 44100) audioOut_.clear();
    if (Silent()) {
        // Nothing plays until `now` and the filter has come to rest: every frame is 0, as Mix would make it.
        const double end = static_cast<double>(now);
        if (nextOutput_ > end) return;
        const size_t frames = PassSilentFrames(end);
        // Zeros, copied from a block of them (which goes faster than filling them in one by one).
        static constexpr int16_t kZeros[1024] = {};
        for (size_t left = frames * 2; left > 0;) {
            const size_t count = std::min(left, std::size(kZeros));
            audioOut_.insert(audioOut_.end(), kZeros, kZeros + count);
            left -= count;
        }
        for (double& summed : summedTo_) summed = std::max(summed, lastOutput_);
        sum_ = {};
        // The filter's history moves on as the mix moves it: a zero in, a zero out, each frame
        // (which also leaves no negative zero behind once two frames have passed).
        for (size_t shift = 0; shift < std::min<size_t>(frames, 2); ++shift) {
            for (size_t side = 0; side < 2; ++side) {
                double* state = &filter_[side * 4];
                state[1] = state[0], state[0] = 0.0, state[3] = state[2], state[2] = 0.0;
            }
        }
        return;
    }
    while (nextOutput_ <= static_cast<double>(now)) {
        Advance(static_cast<uint64_t>(nextOutput_));
        Mix();
        nextOutput_ += kClocksPerOutput;
    }
    Advance(now);
}

size_t Paula::DrainSerial(uint8_t* out, size_t capacity)
{
    const size_t count = std::min(capacity, serial_.size());
    if (count == 0) return 0;
    std::memcpy(out, serial_.data(), count);
    serial_.erase(serial_.begin(), serial_.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

}  // namespace vsl::builtin
