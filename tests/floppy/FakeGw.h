#pragma once
// Puts the stand-in `gw` of tests/floppy/fake-gw first on PATH for one test and sets its knobs; the
// environment is put back when the object goes. Also a PATH on which no `gw` can be found.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vsl::test {

class FakeGw {
public:
    // `present` false: PATH holds only an empty folder, so `gw` cannot be started.
    explicit FakeGw(bool present = true);
    ~FakeGw();
    FakeGw(const FakeGw&) = delete;
    FakeGw& operator=(const FakeGw&) = delete;

    void Set(const std::string& name, const std::string& value);
    // A folder of the test's own for images and logs.
    const std::filesystem::path& Dir() const { return m_dir; }
    // Lines of FAKE_GW_LOG so far.
    std::string Log() const;

private:
    std::filesystem::path m_dir;
    std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace vsl::test
