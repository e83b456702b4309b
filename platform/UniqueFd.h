#pragma once
// Sole owner of one POSIX file descriptor; closes it when destroyed or reset. Move-only.

#include <utility>

namespace vsl::platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }

    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd >= 0; }
    explicit operator bool() const { return IsValid(); }

    // Gives up ownership without closing.
    int Release() { return std::exchange(m_fd, -1); }
    // Closes the held descriptor (if any) and takes fd.
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

}  // namespace vsl::platform
