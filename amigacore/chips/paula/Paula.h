#pragma once
// Paula: the interrupt enable and request registers with the 68000 level they drive, ADKCON, the
// serial port (SERDAT/SERPER, bytes out to the host), the pot/button port (POTGO) and the four audio
// channels' registers, and audio DMA: a channel whose DMA runs raises its interrupt when it takes its
// location and length, and again each time it has played the block (length words of two samples,
// each sample period colour clocks); the samples it plays are mixed to 44.1 kHz stereo.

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
    void WriteAdkcon(uint16_t value);
    void WriteSerdat(uint16_t value);
    void WriteSerper(uint16_t value) { serper_ = value; }
    void WritePotgo(uint16_t value) { potgo_ = value; }
    void WriteAudio(uint32_t offset, uint16_t value);
    // The channels whose DMA runs (DMACON bits 0-3 with the master bit) changed.
    void SetAudioDma(unsigned channels, uint64_t now);
    uint64_t NextAudioEvent() const;
    void RunAudio(uint64_t now);

    uint16_t Intena() const { return intena_; }
    uint16_t Intreq() const { return intreq_; }
    uint16_t Adkcon() const { return adkcon_; }
    uint16_t Serdatr() const;
    // POTGOR with the right buttons (pressed = true) of ports 0 and 1.
    uint16_t Potgor(bool rightButton0, bool rightButton1) const;
    int Level() const;

    size_t DrainSerial(uint8_t* out, size_t capacity);

    // Audio output: stereo frames at 44.1 kHz (channels 0 and 3 left, 1 and 2 right), rendered up to
    // a colour clock and taken by the host after each frame.
    static constexpr double kOutputRate = 44100.0;
    std::function<uint16_t(uint32_t address)> readChip;
    void RenderAudio(uint64_t now);
    std::vector<int16_t>& AudioOut() { return audioOut_; }

    template <typename Visitor>
    void VisitFields(Visitor&& visit) {
        visit("INTENA", intena_);
        visit("INTREQ", intreq_);
        visit("ADKCON", adkcon_);
        visit("SERPER", serper_);
        visit("POTGO", potgo_);
        visit("AUDIO", audio_);
        visit("AUDIORUNNING", audioRunning_);
        visit("AUDIONEXT", audioNext_);
        visit("BLOCKSTART", blockStart_);
        visit("BLOCKLOCATION", blockLocation_);
        visit("BLOCKWORDS", blockWords_);
        visit("BLOCKPERIOD", blockPeriod_);
    }

private:
    void Update();

    uint16_t intena_ = 0, intreq_ = 0, adkcon_ = 0, serper_ = 0, potgo_ = 0;
    std::array<uint16_t, 32> audio_{};  // AUD0LCH .. AUD3DAT, eight words per channel
    uint64_t BlockClocks(int channel) const;

    std::array<uint8_t, 4> audioRunning_{};
    std::array<uint64_t, 4> audioNext_{};
    // The block each channel plays: when it began, from where, how many words, at which period.
    std::array<uint64_t, 4> blockStart_{};
    std::array<uint32_t, 4> blockLocation_{};
    std::array<uint32_t, 4> blockWords_{};
    std::array<uint32_t, 4> blockPeriod_{};
    double nextOutput_ = 0.0;  // colour clock of the next output frame
    std::vector<int16_t> audioOut_;
    int SampleAt(int channel, uint64_t clock) const;
    std::vector<uint8_t> serial_;
};

}  // namespace vsl::builtin
