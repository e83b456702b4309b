#include "core/settings/PrivateFeaturesFlag.h"

namespace vsl::core {

bool& PrivateFeaturesFlag()
{
    static bool enabled = false;
    return enabled;
}

}  // namespace vsl::core
