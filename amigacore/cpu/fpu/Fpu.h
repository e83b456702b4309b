#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vsl::builtin {

// The floating-point unit a processor has beside it.
enum class FpuModel : uint8_t {
    None,
    MC68881,
    MC68882,  // the 68030's in the A4000: the 68881's instructions, a larger FSAVE frame
    MC68040,  // the 68040's own
};

// An extended-precision value as the FPU's registers hold it: sign and 15-bit exponent, and a 64-bit
// mantissa with its integer bit explicit (bit 63).
struct FpuExtended {
    uint16_t signExponent = 0x7FFF;  // the reset value of every register is a non-signalling NaN
    uint64_t mantissa = ~0ull;
    bool operator==(const FpuExtended&) const = default;
};

// The FPU's registers, for the debugger and save states.
struct FpuRegisters {
    std::array<FpuExtended, 8> fp{};
    uint32_t fpcr = 0;
    uint32_t fpsr = 0;
    uint32_t fpiar = 0;
    // FSAVE's null state: nothing has run since a reset or a restored null frame.
    bool null = true;
    // An exception FPCR enables was raised by an instruction and waits for the next floating-point
    // instruction, which takes it instead of running (the BIU flags' EXC PEND, cleared by FSAVE).
    bool pending = false;
    // What FSAVE's frame tells of a waiting exception: the command word of the instruction that raised
    // it and the exceptional operand.
    uint16_t exceptionalCommand = 0;
    FpuExtended exceptionalOperand{0, 0};
};

// The 68881/68882's arithmetic and the 68040's, on 80-bit extended values with FPCR's rounding
// precision and mode, FPSR's condition codes, quotient, exception and accrued bytes. It knows no
// memory: the interpreter decodes the effective addresses, hands operands over in their memory format
// and stores what it gives back. Host long double (x87 extended) is the arithmetic engine, run with the
// rounding control of FPCR; NaNs, the 68881's default NaN and the flags are this class's own.
class Fpu {
public:
    // The data formats of an operand, numbered as the instruction's source specifier numbers them.
    enum Format : int {
        kLong = 0,
        kSingle = 1,
        kExtended = 2,
        kPacked = 3,
        kWord = 4,
        kDouble = 5,
        kByte = 6,
        kPackedDynamic = 7,  // packed, with the k-factor in a data register (FMOVE out only)
    };
    // Bytes an operand of this format takes in memory.
    static int FormatBytes(int format);

    // FPSR's bytes.
    static constexpr uint32_t kCcN = 1u << 27, kCcZ = 1u << 26, kCcI = 1u << 25, kCcNan = 1u << 24;
    static constexpr uint32_t kBsun = 1u << 15, kSnan = 1u << 14, kOperr = 1u << 13, kOvfl = 1u << 12, kUnfl = 1u << 11,
                              kDz = 1u << 10, kInex2 = 1u << 9, kInex1 = 1u << 8;

    void SetModel(FpuModel model) { model_ = model; }
    FpuModel Model() const { return model_; }

    // A hardware reset, or FRESTORE of a null frame: FPCR, FPSR and FPIAR 0, every data register a
    // non-signalling NaN, the null state.
    void Reset();

    const FpuRegisters& Registers() const { return regs_; }
    void SetRegisters(const FpuRegisters& regs) { regs_ = regs; }

    // An operand in its memory format (FormatBytes(format) big-endian bytes) as an extended value;
    // converting a signalling NaN sets SNAN. kLong, kWord and kByte are integers.
    FpuExtended Load(int format, const uint8_t* bytes);
    // The general instruction with this opmode (the command word's low 7 bits) on a source value and
    // the destination register `dst`; `cosDst` is FSINCOS's second destination. False: no such opmode
    // (the caller takes the line F exception). Sets the condition codes, the exception byte and the
    // accrued byte; FMOD and FREM set the quotient byte.
    bool Arithmetic(int opmode, const FpuExtended& src, int dst);
    // FMOVE FPn,<ea>: register `reg` in this format into `bytes`, rounded by FPCR's mode; kPacked with
    // k-factor `k` (-64..63).
    void Store(int format, int reg, int k, uint8_t* bytes);
    // FMOVECR: the constant at this ROM offset into register `dst`, rounded as FPCR says.
    void LoadConstant(int offset, int dst);
    // A conditional predicate (6 bits) against the condition codes; the signalling ones set BSUN when
    // NAN is set.
    bool Condition(int predicate);
    // A signalling predicate on an unordered comparison with BSUN enabled: the conditional instruction
    // takes the BSUN exception itself.
    bool UnorderedTrap(int predicate) const
    {
        return (predicate & 16) && (regs_.fpsr & kCcNan) && (regs_.fpcr & kBsun);
    }
    // FPSR's exception byte is cleared at the start of each arithmetic instruction; this is the vector
    // of the highest-priority exception FPCR enables that the last instruction raised, or 0.
    int EnabledExceptionVector() const;
    // After an instruction with the command word `command` on `operand` (its source, or for FMOVE out
    // the register moved): an exception FPCR enables that it raised (but BSUN, which its conditional
    // instruction takes itself) waits for the next floating-point instruction, with the operand kept
    // for FSAVE's frame. True when one does.
    bool NoteExceptions(uint16_t command, const FpuExtended& operand);
    // At the start of a floating-point instruction that takes a waiting exception (every one but
    // FSAVE, FRESTORE, FMOVEM and FMOVE of the control registers): its vector, or 0 to run it. The
    // exception stays waiting until FSAVE saves it.
    int PendingVector() const { return regs_.pending ? EnabledExceptionVector() : 0; }
    // Control registers as FMOVEM writes them (only their defined bits).
    void SetFpcr(uint32_t v) { regs_.fpcr = v & 0xFFF0; }
    void SetFpsr(uint32_t v) { regs_.fpsr = v & 0x0FFFFFF8; }
    void SetFpiar(uint32_t v) { regs_.fpiar = v; }
    FpuExtended& Reg(int n) { return regs_.fp[std::size_t(n & 7)]; }
    // FSAVE: the frame's longs (the first is the format long) and their count, at most 25. The 68881's
    // and 68882's idle frames are 28 and 60 bytes: the command word, the exceptional operand and the BIU
    // flags, whose EXC PEND bit (27) is 0 while an exception waits; the 68040's idle frame is 4 bytes,
    // its busy frame (an exception waiting) 100, with E1 or E3 set and the command word and operand
    // where that unit keeps them; every null frame 4. Saving clears a waiting exception.
    int SaveFrame(uint32_t* longs);
    // FRESTORE of a frame that begins with this format long: the frame's bytes, or 0 when this FPU
    // never builds such a frame (the caller takes the format error exception).
    int RestoreFrameBytes(uint32_t formatLong) const;
    // Reads the long at a byte offset of the frame FRESTORE restores (its format long at 0).
    using FrameRead = uint32_t (*)(void* context, int offset);
    // FRESTORE of a frame whose format long is `formatLong`, its other longs read through `read`
    // (only those that say whether an exception waits and, when one does, its command word and
    // operand). A 68881's or 68882's idle frame with EXC PEND 0 and a 68040 busy frame with E1 or E3
    // set make the exception FPSR and FPCR name wait again, with the frame's command word and operand.
    void Restore(uint32_t formatLong, FrameRead read, void* context);
    // An FPU instruction ran: FSAVE now saves an idle frame.
    void MarkUsed() { regs_.null = false; }
    // A value as the debugger shows it: "3.14159265358979323851", "-inf", "nan", "-0".
    static std::string Text(const FpuExtended& v);
    // The condition codes of a value (N, Z, I, NAN) into FPSR.
    void SetConditionCodes(const FpuExtended& v);

private:
    FpuModel model_ = FpuModel::None;
    FpuRegisters regs_;
    uint32_t loadFlags_ = 0;  // what converting the last operand raised (SNAN), for the instruction
};

}  // namespace vsl::builtin
