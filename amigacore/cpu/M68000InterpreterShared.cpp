// The 68000's kind of the interpreter for code in memory shared with other bus masters (M68000ImplT.h's
// Sh), on its own so that it compiles beside the others.

#include "amigacore/cpu/M68000ImplT.h"

namespace vsl::builtin {

const M68000::Dispatch* M68000Ops::SharedTable()
{
    return M68000ImplT<false, true>::Table().data();
}

}  // namespace vsl::builtin
