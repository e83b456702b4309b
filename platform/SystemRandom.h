#pragma once
// Bytes from the kernel's cryptographic random generator (getrandom).

#include <cstddef>

namespace vsl::platform {

// Fills size bytes at data; false when the generator fails. Blocks only until the generator has
// been seeded once after boot. A size of 0 succeeds without touching data.
bool FillSystemRandom(void* data, std::size_t size);

}  // namespace vsl::platform
