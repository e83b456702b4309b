// The kind of the interpreter for the 32-bit bus of the 68030 and 68040 (M68000ImplT.h's A32), with
// their FPU's and their own instructions, on its own so that it compiles beside the others.

#include "amigacore/cpu/M68000ImplT.h"

namespace vsl::builtin {

using Wide = M68000ImplT<true, false, true>;

const M68000::Dispatch* M68000Ops::TableWide()
{
    return Wide::Table().data();
}

M68000::Dispatch M68000Ops::DecodeFpuWide(uint16_t op)
{
    return Wide::DecodeFpu(op);
}

M68000::Dispatch M68000Ops::DecodeOwnWide(M68000Model model, uint16_t op)
{
    return Wide::DecodeOwn(model, op);
}

int64_t M68000Ops::RunWide(C& c, int64_t budget, bool single)
{
    return Wide::Run(c, budget, single);
}

}  // namespace vsl::builtin
