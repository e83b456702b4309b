#pragma once
// One 8520 CIA: two 8-bit ports, timers A and B (one-shot or continuous, counting E-clock ticks or
// timer A underflows), the 24-bit TOD counter with alarm, the serial data register and the interrupt
// control register. The machine advances it in E-clock ticks and pulses TOD; the chip reports its
// interrupt line through a callback whenever it may have changed.

#include "amigacore/CoreAbi.h"

#include <array>
#include <cstdint>
#include <functional>

namespace vsl::builtin {

class Cia {
public:
    enum : uint8_t { kIcrTimerA = 1, kIcrTimerB = 2, kIcrAlarm = 4, kIcrSerial = 8, kIcrFlag = 16 };
    static constexpr uint32_t kNever = 0xFFFFFFFF;

    // What the port pins read as inputs (bits of an output port read back the register).
    std::function<uint8_t()> readPortA;
    std::function<uint8_t()> readPortB;
    // Port A or B written (register or direction): the machine follows the output lines.
    std::function<void()> portChanged;
    std::function<void()> interruptChanged;

    void Reset();

    uint8_t Read(int reg);        // with side effects (ICR cleared, TOD latched)
    uint8_t Peek(int reg) const;  // what a read would return, without side effects
    void Write(int reg, uint8_t value);

    void Tick(uint32_t ticks);              // E-clock ticks
    uint32_t TicksToNextUnderflow() const;  // kNever when no running timer can interrupt
    void TodPulse();
    void SerialInput(uint8_t byte);         // a byte shifted in on SP (keyboard)
    void FlagPulse() { SetIcr(kIcrFlag); }  // a falling edge on /FLAG (CIA-B: the drives' index)

    bool InterruptActive() const { return (icr_ & imask_) != 0; }
    uint8_t PortAOutput() const { return static_cast<uint8_t>((pra_ & dra_) | ~dra_); }
    uint8_t PortBOutput() const { return static_cast<uint8_t>((prb_ & drb_) | ~drb_); }
    uint8_t PortBDirection() const { return drb_; }
    uint8_t Cra() const { return cra_; }
    CiaRegisters Snapshot() const;

    template <typename Visitor>
    void VisitFields(Visitor&& visit)
    {
        visit("PRA", pra_);
        visit("PRB", prb_);
        visit("DDRA", dra_);
        visit("DDRB", drb_);
        visit("TA", ta_);
        visit("TALATCH", taLatch_);
        visit("TB", tb_);
        visit("TBLATCH", tbLatch_);
        visit("TOD", tod_);
        visit("TODLATCH", todLatch_);
        visit("TODLATCHED", todLatched_);
        visit("TODSTOPPED", todStopped_);
        visit("ALARM", alarm_);
        visit("SDR", sdr_);
        visit("ICR", icr_);
        visit("IMASK", imask_);
        visit("CRA", cra_);
        visit("CRB", crb_);
    }

private:
    void Underflow(bool timerB);
    void CountDown(bool timerB, uint32_t ticks);
    void SetIcr(uint8_t bits);
    void WriteTod(int reg, uint8_t value);
    uint32_t ReadTodValue() const { return todLatched_ ? todLatch_ : tod_; }

    uint8_t pra_ = 0, prb_ = 0, dra_ = 0, drb_ = 0;
    uint16_t ta_ = 0xFFFF, taLatch_ = 0xFFFF, tb_ = 0xFFFF, tbLatch_ = 0xFFFF;
    uint32_t tod_ = 0, todLatch_ = 0, alarm_ = 0;
    bool todLatched_ = false, todStopped_ = false;
    uint8_t sdr_ = 0, icr_ = 0, imask_ = 0, cra_ = 0, crb_ = 0;
};

}  // namespace vsl::builtin
