// The probe's move as libFuzzer makes one: from code the sanitizer does not instrument.

#include <cstddef>
#include <cstring>

void* PlainMove(void* to, const void* from, size_t size)
{
    return std::memmove(to, from, size);
}
