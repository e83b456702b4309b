#pragma once

// Internal to the interpreter: the instruction implementations reach the CPU's private state through this
// friend. Not part of the library's interface.

#include "amigacore/cpu/M68000.h"

namespace vsl::builtin {

struct M68000Ops {
  using C = M68000;

  [[gnu::always_inline]] static uint8_t RawRead8(C& c, uint32_t a) {
    a &= C::kAddressMask;
    if (const uint8_t* p = c.readPages_[a >> C::kPageBits]) return p[a & (C::kPageSize - 1)];
    return c.bus_.read8 ? c.bus_.read8(c.bus_.context, a) : 0xFF;
  }
  // `a` must be even.
  [[gnu::always_inline]] static uint16_t RawRead16(C& c, uint32_t a) {
    a &= C::kAddressMask;
    if (const uint8_t* p = c.readPages_[a >> C::kPageBits]) {
      p += a & (C::kPageSize - 1);
      return uint16_t((p[0] << 8) | p[1]);
    }
    return c.bus_.read16 ? c.bus_.read16(c.bus_.context, a) : 0xFFFF;
  }
  // `a` must be even; a long that crosses into the next page takes two word accesses.
  [[gnu::always_inline]] static uint32_t RawRead32(C& c, uint32_t a) {
    a &= C::kAddressMask;
    const uint32_t offset = a & (C::kPageSize - 1);
    if (const uint8_t* p = c.readPages_[a >> C::kPageBits]; p && offset != C::kPageSize - 2) {
      p += offset;
      return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    return uint32_t(RawRead16(c, a)) << 16 | RawRead16(c, a + 2);
  }
  [[gnu::always_inline]] static void RawWrite32(C& c, uint32_t a, uint32_t v) {
    a &= C::kAddressMask;
    const uint32_t offset = a & (C::kPageSize - 1);
    if (uint8_t* p = c.writePages_[a >> C::kPageBits]; p && offset != C::kPageSize - 2) {
      p += offset;
      p[0] = uint8_t(v >> 24);
      p[1] = uint8_t(v >> 16);
      p[2] = uint8_t(v >> 8);
      p[3] = uint8_t(v);
      return;
    }
    RawWrite16(c, a, uint16_t(v >> 16));
    RawWrite16(c, a + 2, uint16_t(v));
  }
  [[gnu::always_inline]] static void RawWrite8(C& c, uint32_t a, uint8_t v) {
    a &= C::kAddressMask;
    if (uint8_t* p = c.writePages_[a >> C::kPageBits]) {
      p[a & (C::kPageSize - 1)] = v;
      return;
    }
    if (c.bus_.write8) c.bus_.write8(c.bus_.context, a, v);
  }
  [[gnu::always_inline]] static void RawWrite16(C& c, uint32_t a, uint16_t v) {
    a &= C::kAddressMask;
    if (uint8_t* p = c.writePages_[a >> C::kPageBits]) {
      p += a & (C::kPageSize - 1);
      p[0] = uint8_t(v >> 8);
      p[1] = uint8_t(v);
      return;
    }
    if (c.bus_.write16) c.bus_.write16(c.bus_.context, a, v);
  }

  static uint16_t GetSr(const C& c) {
    return uint16_t((c.trace_ ? 0x8000 : 0) | (c.supervisor_ ? 0x2000 : 0) | (c.intMask_ << 8) | (c.flagX_ << 4) |
                    (c.flagN_ << 3) | (c.flagZ_ << 2) | (c.flagV_ << 1) | c.flagC_);
  }
  // Sets the status register without swapping stack pointers.
  static void SetSrRaw(C& c, uint16_t sr) {
    c.trace_ = (sr & 0x8000) != 0;
    c.supervisor_ = (sr & 0x2000) != 0;
    c.intMask_ = uint8_t((sr >> 8) & 7);
    SetCcr(c, uint8_t(sr));
  }
  static void SetCcr(C& c, uint8_t ccr) {
    c.flagX_ = (ccr >> 4) & 1;
    c.flagN_ = (ccr >> 3) & 1;
    c.flagZ_ = (ccr >> 2) & 1;
    c.flagV_ = (ccr >> 1) & 1;
    c.flagC_ = ccr & 1;
  }
  static void UpdateAttention(C& c) {
    c.attention_ = c.instrHook_ != nullptr || c.memHook_ != nullptr || c.trace_ || c.tracePending_ || c.stopped_ || c.halted_ ||
                   c.nmiPending_ || c.ipl_ > c.intMask_ || c.pendingStop_ != M68000StopReason::None ||
                   c.skipInstrHookOnce_;
  }

  static int64_t Run(C& c, int64_t budget, bool single);
};

}  // namespace vsl::builtin
