#pragma once
// Paula: the interrupt enable and request registers with the 68000 level they drive, ADKCON, the
// serial port (SERDAT/SERPER, bytes out to the host), the pot/button port (POTGO) and the four audio
// channels, mixed to 44.1 kHz stereo (channels 0 and 3 left, 1 and 2 right).
//
// Each audio channel is a small state machine stepped at its sample boundaries, all four in time
// order. With its DMA on it takes location and length into its counters at the start of each block
// (raising its interrupt then), fetches a word and plays its two bytes one period each. With DMA
// off, a write to AUDxDAT starts the word at once and raises the interrupt to ask for the next one;
// at the end of the word the channel plays what AUDxDAT holds if the interrupt was answered, and
// falls silent if not. A channel attached by ADKCON modulates the next one instead of sounding: each
// of its words, one period each, becomes that channel's volume or period (alternately when both are
// attached, volume first). The LED filter (CIA-A's LED line low) is a two-pole low-pass at 3.3 kHz
// on the mix.

#include "amigacore/CoreAbi.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vsl::builtin {

class Paula {
public:
    enum : uint16_t {
        kIntTbe = 1u << 0,
        kIntDskBlk = 1u << 1,
        kIntSoft = 1u << 2,
        kIntPorts = 1u << 3,
        kIntCoper = 1u << 4,
        kIntVertb = 1u << 5,
        kIntBlit = 1u << 6,
        kIntAud0 = 1u << 7,
        kIntRbf = 1u << 11,
        kIntDskSyn = 1u << 12,
        kIntExter = 1u << 13,
        kIntMaster = 1u << 14,
    };

    // Called whenever the interrupt level may have changed.
    std::function<void(int level)> levelChanged;

    // The serial bytes not yet drained survive a reset (the RESET instruction resets the chips).
    void Reset();

    void WriteIntena(uint16_t value);
    void WriteIntreq(uint16_t value);
    void Request(uint16_t bits);  // a chip raising its interrupt request
    void WriteSerdat(uint16_t value);
    void WriteSerper(uint16_t value) { serper_ = value; }
    void WritePotgo(uint16_t value) { potgo_ = value; }
    void WriteAudio(uint32_t offset, uint16_t value, uint64_t now);
    // ADKCON also selects the attached channels, so the sound is brought up to date first.
    void WriteAdkcon(uint16_t value, uint64_t now);
    // The channels whose DMA runs (DMACON bits 0-3 with the master bit) changed.
    void SetAudioDma(unsigned channels, uint64_t now);
    // The next time a channel raises its interrupt or decides to stop (an estimate while another
    // channel modulates its period); always later than the last RunAudio.
    uint64_t NextAudioEvent() const
    {
        static_assert(kIdle == 0);
        if ((mode_[0] | mode_[1] | mode_[2] | mode_[3]) == 0) return ~0ull;  // all four idle, as mostly
        return NextChannelEvent();
    }
    void RunAudio(uint64_t now) { RenderAudio(now); }
    void SetLedFilter(bool on) { ledFilter_ = on; }
    // Whether the low-pass filter is in circuit: always, never, or (the hardware's way) while the
    // power LED is bright.
    enum class FilterMode : uint8_t { Off, FollowsLed, On };
    void SetFilterMode(FilterMode mode) { filterMode_ = mode; }
    bool LedFilter() const
    {
        return filterMode_ == FilterMode::On || (filterMode_ == FilterMode::FollowsLed && ledFilter_);
    }
    // The audio trace: one record per change of a channel's output while it is on; a channel keeps
    // its newest records when the host does not take them.
    static constexpr size_t kTraceLimit = 8192;
    void SetTraceEnabled(bool on);
    bool TraceEnabled() const { return traceEnabled_; }
    size_t TakeTrace(int channel, AudioTraceRecord* out, size_t capacity);
    void ClearTrace();
    // Channels left out of the mix (bit n clear mutes channel n); they still run and interrupt.
    void SetChannelMask(unsigned mask) { channelMask_ = static_cast<uint8_t>(mask & 15); }
    unsigned ChannelMask() const { return channelMask_; }
    // Off (as built), the output frames of a silence are counted a stretch at a time; on, one by one,
    // the clock of each the last one's plus kClocksPerOutput. The frames and their clocks are the same
    // either way; tests compare the two.
    void SetPlainSilence(bool on) { plainSilence_ = on; }
    // The clocks of the last output frame and of the next one.
    std::array<double, 2> OutputClocks() const { return {lastOutput_, nextOutput_}; }

    uint16_t Intena() const { return intena_; }
    uint16_t Intreq() const { return intreq_; }
    uint16_t Adkcon() const { return adkcon_; }
    uint16_t Serdatr() const;
    // POTGOR with the right buttons (pressed = true) of ports 0 and 1.
    uint16_t Potgor(bool rightButton0, bool rightButton1) const;
    int Level() const;

    size_t DrainSerial(uint8_t* out, size_t capacity);
    // The bytes the serial port has sent since the machine was made (a reset does not start the count
    // again); saved in states, so that a moment of the past says how much had been sent by then.
    uint64_t SerialSent() const { return serialSent_; }
    void SetSerialSent(uint64_t sent) { serialSent_ = sent; }

    // Audio output: stereo frames at 44.1 kHz (channels 0 and 3 left, 1 and 2 right), rendered up to
    // a colour clock and taken by the host after each frame.
    static constexpr double kOutputRate = 44100.0;
    std::function<uint16_t(uint32_t address)> readChip;
    void RenderAudio(uint64_t now);
    std::vector<int16_t>& AudioOut() { return audioOut_; }

    template <typename Visitor>
    void VisitFields(Visitor&& visit)
    {
        visit("INTENA", intena_);
        visit("INTREQ", intreq_);
        visit("ADKCON", adkcon_);
        visit("SERPER", serper_);
        visit("POTGO", potgo_);
        visit("AUDIO", audio_);
        visit("MODE", mode_);
        visit("POINTER", pointer_);
        visit("WORDSLEFT", wordsLeft_);
        visit("WORD", word_);
        visit("PHASE", phase_);
        visit("STEPAT", stepAt_);
        visit("OUTPUT", output_);
        visit("MODTOGGLE", modToggle_);
        visit("LEDFILTER", ledFilter_);
    }

private:
    friend class MachineState;  // saves and restores the whole state
    enum : uint8_t { kIdle = 0, kDma = 1, kManual = 2 };
    enum : uint8_t { kHighByte = 0, kLowByte = 1, kStarting = 2 };

    void Update();
    uint32_t Period(int channel) const;
    bool Modulates(int channel) const { return adkcon_ & (0x11u << channel); }
    void Reload(int channel);
    void TakeWord(int channel, uint16_t word, uint64_t at, bool blockStart);
    void Step(int channel);
    void Advance(uint64_t until);
    int ChannelOutput(int channel) const;
    // Every channel idle, nothing summed and the filter at rest: the mix makes only silence.
    bool Silent() const;
    // Moves the output clock over the frames due up to `end` while nothing plays; answers how many.
    size_t PassSilentFrames(double end);
    // The frames of such a stretch that follow one another inside the binade of the output clock,
    // taken at once (0 when none can be).
    uint64_t SkipSilentFrames(double end);
    void Mix();

    uint16_t intena_ = 0, intreq_ = 0, adkcon_ = 0, serper_ = 0, potgo_ = 0;
    std::array<uint16_t, 32> audio_{};  // AUD0LCH .. AUD3DAT, eight words per channel
    std::array<uint8_t, 4> mode_{};
    // NextAudioEvent while a channel is not idle.
    uint64_t NextChannelEvent() const;
    std::array<uint32_t, 4> pointer_{};
    std::array<uint32_t, 4> wordsLeft_{};
    std::array<uint16_t, 4> word_{};
    std::array<uint8_t, 4> phase_{};
    std::array<uint64_t, 4> stepAt_{};  // colour clock of the channel's next step
    std::array<uint8_t, 4> output_{};   // the signed sample it plays
    std::array<uint8_t, 4> modToggle_{};
    bool ledFilter_ = false;
    FilterMode filterMode_ = FilterMode::FollowsLed;  // a setting of the host's, not machine state
    uint8_t channelMask_ = 15;
    bool plainSilence_ = false;  // a setting of the host's too

    // Each output frame is the mean of what the channels played since the previous one (a box filter
    // against aliasing): the sums so far and the clock they reach.
    void Accumulate(int channel, double until);
    void Trace(int channel, uint64_t at, bool blockStart);
    bool traceEnabled_ = false;
    std::array<std::vector<AudioTraceRecord>, 4> trace_;
    std::array<double, 4> sum_{};
    std::array<double, 4> summedTo_{};
    double lastOutput_ = 0.0;
    double nextOutput_ = 0.0;  // colour clock of the next output frame
    std::vector<int16_t> audioOut_;
    // The LED filter's biquad state per side: last two inputs and outputs.
    std::array<double, 8> filter_{};
    std::vector<uint8_t> serial_;
    uint64_t serialSent_ = 0;
};

}  // namespace vsl::builtin
