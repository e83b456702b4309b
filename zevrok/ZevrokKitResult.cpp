/*
 * Decides whether a kit run counts as a success; one blocking issue outweighs exit code 0.
 */
#include "zevrok/ZevrokKitResult.h"

#include <algorithm>

namespace vsl::core {

bool ZevrokKitResult::Ok() const
{
    if (std::any_of(issues.begin(), issues.end(), [](const ZevrokIssue& issue) { return issue.level == "block"; }))
        return false;
    return ran && !timedOut && exitCode == 0;
}

}  // namespace vsl::core
