/*
 * Carries out register reads and writes for the chip and moves its timers and clock of day
 * forward. Tick subtracts elapsed E-clock ticks and hands over to CountDown when a timer would
 * reach zero; Underflow then reloads it and raises its flag. Timer, alarm and serial events meet
 * in SetIcr, which stores flags in icr_ and calls interruptChanged when an enabled one is set.
 * Read is Peek plus the side effects of reading, so Snapshot can look at the chip without
 * disturbing it.
 */
#include "amigacore/chips/cia/Cia.h"

namespace vsl::builtin {

namespace {

// Start, one-shot and load sit at the same bits in CRA and CRB, so both timers share them. Load
// acts once at the write and is never stored.
enum : uint8_t { kStart = 1, kOneShot = 8, kLoad = 16, kCraSerialOut = 64 };
// CRB bits 5-6: what timer B counts; 0 is the E clock, 2 timer A underflows.
constexpr uint8_t kTbCountsTa = 0x40;
constexpr uint8_t kCrbAlarm = 0x80;

}  // namespace

// The callbacks come last, so that a handler querying the chip finds every register already reset.
void Cia::Reset()
{
    pra_ = prb_ = dra_ = drb_ = 0;
    ta_ = taLatch_ = tb_ = tbLatch_ = 0xFFFF;
    tod_ = todLatch_ = alarm_ = 0;
    todLatched_ = todStopped_ = false;
    sdr_ = icr_ = imask_ = cra_ = crb_ = 0;
    if (portChanged) portChanged();
    if (interruptChanged) interruptChanged();
}

CiaRegisters Cia::Snapshot() const
{
    CiaRegisters r{};
    r.pra = Peek(0);
    r.prb = Peek(1);
    r.dra = dra_;
    r.drb = drb_;
    r.talo = static_cast<uint8_t>(ta_);
    r.tahi = static_cast<uint8_t>(ta_ >> 8);
    r.tblo = static_cast<uint8_t>(tb_);
    r.tbhi = static_cast<uint8_t>(tb_ >> 8);
    // Taken from the running count, not from the latch a program may be holding through Read.
    r.todlo = static_cast<uint8_t>(tod_);
    r.todmid = static_cast<uint8_t>(tod_ >> 8);
    r.todhi = static_cast<uint8_t>(tod_ >> 16);
    r.sdr = sdr_;
    r.icr = Peek(13);
    r.imask = imask_;
    r.cra = cra_;
    r.crb = crb_;
    return r;
}

uint8_t Cia::Peek(int reg) const
{
    switch (reg & 15) {
    case 0: {
        const uint8_t in = readPortA ? readPortA() : 0xFF;
        // Output bits come from the register, input bits from the pins. With dra_ 0x03, pra_ 0x01
        // and pins 0xFE the result is 0x01 | 0xFC = 0xFD.
        return static_cast<uint8_t>((pra_ & dra_) | (in & ~dra_));
    }
    case 1: {
        const uint8_t in = readPortB ? readPortB() : 0xFF;
        return static_cast<uint8_t>((prb_ & drb_) | (in & ~drb_));
    }
    case 2: return dra_;
    case 3: return drb_;
    case 4: return static_cast<uint8_t>(ta_);
    case 5: return static_cast<uint8_t>(ta_ >> 8);
    case 6: return static_cast<uint8_t>(tb_);
    case 7: return static_cast<uint8_t>(tb_ >> 8);
    case 8: return static_cast<uint8_t>(ReadTodValue());
    case 9: return static_cast<uint8_t>(ReadTodValue() >> 8);
    case 10: return static_cast<uint8_t>(ReadTodValue() >> 16);
    case 11: return 0xFF;
    case 12: return sdr_;
    // Bit 7 is worked out from the enabled flags on each read; icr_ itself holds just the flags.
    case 13: return static_cast<uint8_t>(icr_ | (InterruptActive() ? 0x80 : 0));
    case 14: return static_cast<uint8_t>(cra_ & ~kLoad);
    default: return static_cast<uint8_t>(crb_ & ~kLoad);
    }
}

uint8_t Cia::Read(int reg)
{
    reg &= 15;
    // Fetched before the side effects below: reading register 13 must return the flags it is about
    // to clear.
    const uint8_t value = Peek(reg);
    switch (reg) {
    case 8:  // reading the low byte releases the latch taken by reading the high byte
        todLatched_ = false;
        break;
    case 10:
        // Freezes a copy while tod_ keeps counting, so bytes read later belong to the same count.
        // If 0x00FFFF is latched and a pulse makes it 0x010000, the middle and low bytes still
        // read 0xFF.
        todLatch_ = tod_;
        todLatched_ = true;
        break;
    case 13:
        icr_ = 0;
        if (interruptChanged) interruptChanged();
        break;
    default: break;
    }
    return value;
}

void Cia::WriteTod(int reg, uint8_t value)
{
    // CRB bit 7 picks the target; alarm writes leave the clock running.
    uint32_t& target = (crb_ & kCrbAlarm) ? alarm_ : tod_;
    const int shift = (reg - 8) * 8;
    // Replaces one byte of the three: 0x12 to register 9 turns 0x345678 into 0x341278.
    target = (target & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) << shift);
    if (!(crb_ & kCrbAlarm)) {
        // Writing the high byte stops the clock until the low byte is written.
        if (reg == 10) todStopped_ = true;
        if (reg == 8) todStopped_ = false;
    }
}

void Cia::Write(int reg, uint8_t value)
{
    reg &= 15;
    switch (reg) {
    case 0:
        pra_ = value;
        if (portChanged) portChanged();
        break;
    case 1:
        prb_ = value;
        if (portChanged) portChanged();
        break;
    case 2:
        dra_ = value;
        if (portChanged) portChanged();
        break;
    case 3:
        drb_ = value;
        if (portChanged) portChanged();
        break;
    // Changes the latch alone; the counter sees it at the next reload.
    case 4: taLatch_ = static_cast<uint16_t>((taLatch_ & 0xFF00) | value); break;
    case 5:
        taLatch_ = static_cast<uint16_t>((taLatch_ & 0x00FF) | (value << 8));
        // A stopped timer takes the latch at once; in one-shot mode the write also starts it.
        if (!(cra_ & kStart)) ta_ = taLatch_;
        if (cra_ & kOneShot) {
            ta_ = taLatch_;
            cra_ |= kStart;
        }
        break;
    case 6: tbLatch_ = static_cast<uint16_t>((tbLatch_ & 0xFF00) | value); break;
    case 7:
        tbLatch_ = static_cast<uint16_t>((tbLatch_ & 0x00FF) | (value << 8));
        if (!(crb_ & kStart)) tb_ = tbLatch_;
        if (crb_ & kOneShot) {
            tb_ = tbLatch_;
            crb_ |= kStart;
        }
        break;
    case 8:
    case 9:
    case 10: WriteTod(reg, value); break;
    case 12:
        sdr_ = value;
        // An output shift completes at once: the software sees its byte leave.
        if (cra_ & kCraSerialOut) SetIcr(kIcrSerial);
        break;
    case 13:
        // Bit 7 says whether the one bits are enabled or disabled, and zero bits stay as they are:
        // 0x81 enables timer A, 0x01 disables it.
        if (value & 0x80) {
            imask_ = static_cast<uint8_t>(imask_ | (value & 0x1F));
        } else {
            imask_ = static_cast<uint8_t>(imask_ & ~(value & 0x1F));
        }
        // A flag already pending can raise or drop the line as soon as the mask changes.
        if (interruptChanged) interruptChanged();
        break;
    case 14: {
        const bool serialWasOut = cra_ & kCraSerialOut;
        cra_ = static_cast<uint8_t>(value & ~kLoad);
        if (value & kLoad) ta_ = taLatch_;
        if (serialWasOut != static_cast<bool>(cra_ & kCraSerialOut) && portChanged) portChanged();
        break;
    }
    default:
        crb_ = static_cast<uint8_t>(value & ~kLoad);
        if (value & kLoad) tb_ = tbLatch_;
        break;
    }
}

// Flags are recorded even when masked, so enabling one later can still interrupt.
void Cia::SetIcr(uint8_t bits)
{
    icr_ = static_cast<uint8_t>(icr_ | bits);
    if (interruptChanged && (bits & imask_)) interruptChanged();
}

// Reloads even in one-shot mode, where clearing the start bit also ends CountDown's loop. A timer
// B that counts these underflows steps here, so with a latch of 3 it underflows on every third
// one.
void Cia::Underflow(bool timerB)
{
    if (!timerB) {
        ta_ = taLatch_;
        if (cra_ & kOneShot) cra_ &= static_cast<uint8_t>(~kStart);
        SetIcr(kIcrTimerA);
        if ((crb_ & kStart) && (crb_ & 0x60) == kTbCountsTa) {
            if (tb_ == 0) {
                Underflow(true);
            } else {
                --tb_;
                if (tb_ == 0) Underflow(true);
            }
        }
    } else {
        tb_ = tbLatch_;
        if (crb_ & kOneShot) crb_ &= static_cast<uint8_t>(~kStart);
        SetIcr(kIcrTimerB);
    }
}

void Cia::CountDown(bool timerB, uint32_t ticks)
{
    uint16_t& counter = timerB ? tb_ : ta_;
    const uint16_t& latch = timerB ? tbLatch_ : taLatch_;
    // A reference, because Underflow may clear the start bit between passes.
    const uint8_t& control = timerB ? crb_ : cra_;
    // Timer B counting timer A's underflows has to see every one of them.
    const bool chained = !timerB && (crb_ & kStart) && (crb_ & 0x60) == kTbCountsTa;
    uint32_t left = ticks;
    while (left > 0 && (control & kStart)) {
        // A period is latch ticks (at least one).
        const uint32_t count = counter == 0 ? 1 : counter;
        // The ticks run out before zero. With counter and latch at 5, 12 ticks give two underflows
        // and leave 3.
        if (left < count) {
            counter = static_cast<uint16_t>(count - left);
            break;
        }
        left -= count;
        counter = 0;
        Underflow(timerB);
        // A long stretch of a short continuous timer: whole periods at once (the flags are set).
        const uint32_t period = latch == 0 ? 1 : latch;
        // Keeps one whole period plus the remainder, so the phase is unchanged: period 10 with 57
        // left becomes 17, one more underflow and then 7 ticks.
        if ((control & kStart) && !chained && left > period * 4) left -= (left / period - 1) * period;
    }
}

void Cia::Tick(uint32_t ticks)
{
    // Most steps end before the timer underflows: the count just goes down.
    if ((cra_ & kStart) && !(cra_ & 0x20)) {
        // Strictly greater, since a count equal to ticks reaches zero and must underflow.
        if (ta_ > ticks) {
            ta_ = static_cast<uint16_t>(ta_ - ticks);
        } else {
            CountDown(false, ticks);
        }
    }
    // Only the E-clock mode counts here; a chained timer B has already moved during timer A's
    // turn.
    if ((crb_ & kStart) && (crb_ & 0x60) == 0) {
        if (tb_ > ticks) {
            tb_ = static_cast<uint16_t>(tb_ - ticks);
        } else {
            CountDown(true, ticks);
        }
    }
}

// A chained timer B needs no entry of its own, as it can only underflow when timer A does. A zero
// counter reports 1 tick, matching CountDown.
uint32_t Cia::TicksToNextUnderflow() const
{
    uint32_t next = kNever;
    if ((cra_ & kStart) && !(cra_ & 0x20)) next = ta_ == 0 ? 1 : ta_;
    if ((crb_ & kStart) && (crb_ & 0x60) == 0) {
        const uint32_t b = tb_ == 0 ? 1 : tb_;
        if (b < next) next = b;
    }
    return next;
}

void Cia::TodPulse()
{
    if (todStopped_) return;
    // Wraps from 0xFFFFFF to 0. The alarm is compared just after a step, so a stopped clock cannot
    // set it.
    tod_ = (tod_ + 1) & 0xFFFFFF;
    if (tod_ == alarm_) SetIcr(kIcrAlarm);
}

void Cia::SerialInput(uint8_t byte)
{
    sdr_ = byte;
    SetIcr(kIcrSerial);
}

}  // namespace vsl::builtin
