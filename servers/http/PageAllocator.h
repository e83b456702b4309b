#pragma once
// An allocator that takes its memory straight from the system and gives it back the moment it is
// freed. Request bodies use it: a body of megabytes freed in a worker's malloc arena stays in that
// arena for good (glibc trims only the main arena's top, and raises its own limits after each big
// block), so a few clients sending capped bodies would leave the program tens of MiB bigger.
//
// Threading: stateless.

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <string>

namespace vsl::core {

template <class T>
struct PageAllocator {
    using value_type = T;

    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) noexcept
    {}

    T* allocate(size_t count)
    {
        void* memory = ::mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, size_t count) noexcept { ::munmap(memory, count * sizeof(T)); }

    template <class U>
    bool operator==(const PageAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const PageAllocator<U>&) const noexcept
    {
        return false;
    }
};

// The text of a request body.
using RequestBody = std::basic_string<char, std::char_traits<char>, PageAllocator<char>>;

}  // namespace vsl::core
