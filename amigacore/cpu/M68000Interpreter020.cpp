// The 68EC020's kind of the interpreter (M68000ImplT.h's X20), on its own so that it compiles beside the
// others.

#include "amigacore/cpu/M68000ImplT.h"

namespace vsl::builtin {

const M68000::Dispatch* M68000Ops::Table020()
{
    return M68000ImplT<true>::Table().data();
}

int64_t M68000Ops::Run020(C& c, int64_t budget, bool single)
{
    if (c.Wide()) return RunWide(c, budget, single);
    return M68000ImplT<true>::Run(c, budget, single);
}

}  // namespace vsl::builtin
