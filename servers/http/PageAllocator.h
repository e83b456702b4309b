#pragma once
// An allocator that takes a large block straight from the system and gives it back the moment it is
// freed. Request bodies use it: a body of megabytes freed in a worker's malloc arena stays in that
// arena for good (glibc trims only the main arena's top, and raises its own limits after each big
// block), so a few clients sending capped bodies would leave the program tens of MiB bigger.
// A small block (the body of an ordinary tool call) comes from the heap: a mapping of its own would
// cost two system calls a request, each taking the process's memory-map lock, and its unmapping
// interrupts every core that runs one of the program's threads; with a few clients calling at once
// that made their calls queue behind each other and stalled the machine's own threads.
//
// Threading: stateless.

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>

namespace vsl::core {

template <class T>
struct PageAllocator {
    using value_type = T;
    // Blocks of this size and larger are mapped; what stays in the heap is at most this much a body.
    static constexpr size_t kMappedBytes = 64 * 1024;

    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) noexcept
    {}

    T* allocate(size_t count)
    {
        if (count * sizeof(T) < kMappedBytes) return std::allocator<T>().allocate(count);
        void* memory = ::mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, size_t count) noexcept
    {
        if (count * sizeof(T) < kMappedBytes)
            std::allocator<T>().deallocate(memory, count);
        else
            ::munmap(memory, count * sizeof(T));
    }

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
