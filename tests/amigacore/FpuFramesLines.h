#pragma once
// What programs/fpuframes.s prints on the serial port up to its "END", as the MC68881/MC68882 user's
// manual and the MC68040 user's manual (with the busy frame's layout of Motorola's M68040FPSP) say the
// chips take its exceptions and lay out FSAVE's frames; for the tests that boot it as the Kickstart.
// 1. FSQRT of -4 with OPERR enabled is taken by the FNOP two integer instructions later, as the
//    pre-instruction exception: format 0, vector 52, the FNOP's PC (it runs again after RTE). The
//    68882's 60-byte idle frame holds the FSQRT's command word, the source -4 as the exceptional
//    operand and EXC PEND 0 in the BIU flags; the 68040's busy frame ($41600000) E1 (an operand error
//    is the conversion unit's), the command word in CMDREG1B and the source in ETEMP.
// 2. FBGT on a NaN with BSUN enabled takes BSUN itself (vector 48, its own PC) on both.
// 3. FMOVE.W of 1000000 to memory with OPERR enabled: the 68882 leaves it for the next FPU
//    instruction (the FNOP after an integer one, the moved register as the operand); the 68040 takes
//    it at once after the move with its format 3 frame (the next instruction's PC, the destination's
//    address) and then has nothing waiting (its idle frame).
// 4. FSQRT of -9 into FP2, then FSAVE with no handler between: it takes nothing and saves the frame
//    of the waiting exception, which FRESTORE puts back as it was, so that the exception waits again
//    (the 68882's EXC PEND 0; the 68040's E1 set) through four vertical blanks of integer code and
//    the FNOP after them takes it with the same frame.

#include <string>

namespace vsl::testing {

// The frame of part 4's waiting exception (FSQRT of -9 into FP2) as the program prints it.
inline std::string FpuFramesRoundTripFrame(bool with68882)
{
    return with68882 ? "S 1F380000\nC 05040000\nX C0020000\nY 90000000\nZ 00000000\nB 70000000\n"
                     : "S 41600000\nC 05040000\nB 04000000\nX C0020000\nY 90000000\nZ 00000000\n";
}

// What part 4 prints after its "W" line: the FNOP takes the exception with that frame, then "END".
inline std::string FpuFramesAfterTheWait(bool with68882)
{
    return "P 0000\nF 00D0\n" + FpuFramesRoundTripFrame(with68882) + "V 0002\nEND";
}

// Part 4: the frame FSAVE saved, the "W" line and what follows it.
inline std::string FpuFramesRoundTripLines(bool with68882)
{
    return FpuFramesRoundTripFrame(with68882) + "W 0004\n" + FpuFramesAfterTheWait(with68882);
}

inline std::string FpuFramesManualLines(bool with68882)
{
    if (with68882) {
        return "P 0008\nF 00D0\nS 1F380000\nC 04040000\nX C0010000\nY 80000000\nZ 00000000\nB 70000000\n"
               "R 0002\n"
               "P 0000\nF 00C0\nQ 0002\n"
               "P 0006\nF 00D0\nS 1F380000\nC 70000000\nX 40120000\nY F4240000\nZ 00000000\nB 70000000\n"
               "T 0002\n" +
               FpuFramesRoundTripLines(with68882);
    }
    return "P 0008\nF 00D0\nS 41600000\nC 04040000\nB 04000000\nX C0010000\nY 80000000\nZ 00000000\n"
           "R 0002\n"
           "P 0000\nF 00C0\nQ 0002\n"
           "P 0004\nF 30D0\nE 0000\nS 41000000\nT 0002\n" +
           FpuFramesRoundTripLines(with68882);
}

}  // namespace vsl::testing
