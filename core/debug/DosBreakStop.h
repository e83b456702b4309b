#pragma once
// What a debug stop of the running machine means for the DOS-call rules: whether it stopped at a rule's
// entry, whether the call's argument failed the rule's pattern (the stop is to be swallowed and the
// machine resumed silently), and for a call that counts the line the console shows:
// "*** dos.library/Open() ***", or with the decoded argument "*** dos.library/Open("df0:loader") ***".
//
// Threading: UI thread only, with the machine stopped.

#include "core/debug/DosBreakpoints.h"

#include <string>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

struct DosBreakStop {
    bool matched = false;  // the machine stands at a rule's entry
    bool swallow = false;  // the argument did not match: resume without a word
    std::string banner;    // for a counted call; empty otherwise
    DosBreakResult result;
};

// Reads the stopped CPU and guest memory of `emulator` and hands them to `rules`.OnBreak. Nothing is
// matched when there are no rules or the CPU state cannot be read.
DosBreakStop DecideDosBreak(DosBreakpoints& rules, const AmigaEmulator& emulator);

}  // namespace vsl::core
