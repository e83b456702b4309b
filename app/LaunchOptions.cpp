#include "app/LaunchOptions.h"

namespace vsl::core {

LaunchOptions& GetLaunchOptions()
{
    static LaunchOptions options;
    return options;
}

}  // namespace vsl::core
