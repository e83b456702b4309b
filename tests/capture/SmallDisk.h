#pragma once
// A tmpfs of a given size mounted for a test of a full disk, unmounted when the test ends; nothing
// where this user may not mount one (the test then says so and skips its case).

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace vsl::testing {

class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& where, const std::string& size) : m_where(where)
    {
        std::filesystem::create_directories(where);
        m_mounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted) ::umount2(m_where.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }

private:
    std::filesystem::path m_where;
    bool m_mounted = false;
};

}  // namespace vsl::testing
