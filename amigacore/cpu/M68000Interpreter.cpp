// The 68000's kind of the interpreter (M68000ImplT.h), and what every kind shares: the filling of an
// instance's table, the run's choice of kind and the slow path of instruction fetches.

#include "amigacore/cpu/M68000ImplT.h"

#include <algorithm>

namespace vsl::builtin {

void M68000Ops::FillDispatch(C& c)
{
    const C::Dispatch* table = c.Wide() ? TableWide() : c.Has020() ? Table020() : M68000ImplT<false>::Table().data();
    std::copy(table, table + 65536, c.dispatch_);
    static_assert(sizeof c.dispatch_ == 65536 * sizeof(C::Dispatch));
    c.sharedDispatch_ = c.Has020() ? c.dispatch_ : SharedTable();
    // The FPU's instructions (coprocessor 1) where there is one (only a 32-bit CPU has one); every other
    // line F word stays as it is.
    if (c.fpu_.Model() != FpuModel::None) {
        for (uint32_t op = 0xF200; op < 0xF400; ++op) {
            if (C::Dispatch h = DecodeFpuWide(uint16_t(op))) c.dispatch_[op] = h;
        }
    }
    // The 68030's MMU instructions, the 68040's cache and MMU instructions and MOVE16.
    if (c.model_ == M68000Model::MC68030 || c.model_ == M68000Model::MC68040) {
        for (uint32_t op = 0xF000; op < 0xF800; ++op) {
            if (C::Dispatch h = DecodeOwnWide(c.model_, uint16_t(op))) c.dispatch_[op] = h;
        }
    }
}

// Kept as they are though only the thunks' assembly calls them: with link-time optimization the compiler
// would otherwise see no caller and drop or localize them.
extern "C" {
[[gnu::used]] uint32_t vsl_m68k_fetch_slow(M68000* c, uint32_t a) noexcept
{
    return M68000Ops::FetchOutsideBlock(*c, a);
}
[[gnu::used]] uint32_t vsl_m68k_fetch_slow_wide(M68000* c, uint32_t a) noexcept
{
    if (a > M68000::kAddressMask) [[unlikely]]
        return M68000Ops::FetchAbove(*c, a);
    return M68000Ops::FetchOutsideBlock(*c, a);
}
}

#ifdef VSL_M68K_QUIET_CALL
// The thunk keeps the caller's scratch registers (rax, the result, aside) around an ordinary call of the
// slow path, on a stack aligned for it; the arguments are already in place.
#define VSL_M68K_THUNK(name, target)                                                                                   \
    ".text\n\t.p2align 4\n\t.globl " name "\n\t.hidden " name "\n\t.type " name ", @function\n" name ":\n\t"           \
    ".cfi_startproc\n\tpush %rbp\n\t.cfi_def_cfa_offset 16\n\t.cfi_offset %rbp, -16\n\tmov %rsp, %rbp\n\t"             \
    ".cfi_def_cfa_register %rbp\n\tpush %rdi\n\tpush %rsi\n\tpush %rdx\n\tpush %rcx\n\tpush %r8\n\tpush %r9\n\t"       \
    "push %r10\n\tpush %r11\n\tand $-16, %rsp\n\tcall " target "\n\tlea -64(%rbp), %rsp\n\tpop %r11\n\tpop %r10\n\t"   \
    "pop %r9\n\tpop %r8\n\tpop %rcx\n\tpop %rdx\n\tpop %rsi\n\tpop %rdi\n\tpop %rbp\n\t.cfi_def_cfa %rsp, 8\n\t"       \
    "ret\n\t.cfi_endproc\n\t.size " name ", .-" name "\n"
asm(VSL_M68K_THUNK("vsl_m68k_fetch_thunk", "vsl_m68k_fetch_slow"));
asm(VSL_M68K_THUNK("vsl_m68k_fetch_thunk_wide", "vsl_m68k_fetch_slow_wide"));
#undef VSL_M68K_THUNK
#endif

int64_t M68000Ops::Run(C& c, int64_t budget, bool single)
{
    // The 68000's run after one test, as before there were other processors; the others choose theirs
    // out of line.
    if (c.Has020()) return Run020(c, budget, single);
    return M68000ImplT<false>::Run(c, budget, single);
}

}  // namespace vsl::builtin
