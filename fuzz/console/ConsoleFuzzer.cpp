// The console interpreter against arbitrary typed text: no input may crash it, hang it or make it read
// outside the memory it was given.

#include "fuzz/console/ConsoleFuzzDriver.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    vsl::fuzz::ConsoleFuzzDriver driver;
    driver.Run(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
