#include "tests/floppy/FakeGw.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace vsl::test {

namespace {

std::optional<std::string> Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

FakeGw::FakeGw(bool present)
{
    static int counter = 0;
    m_dir = std::filesystem::temp_directory_path() /
            ("vsl_fakegw_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir / "empty");
    m_saved["PATH"] = Env("PATH");
    const std::string path = present ? std::string(VSL_FAKE_GW_DIR) + ":" + Env("PATH").value_or("/usr/bin:/bin")
                                     : (m_dir / "empty").string();
    setenv("PATH", path.c_str(), 1);
    Set("FAKE_GW_LOG", (m_dir / "gw.log").string());
}

FakeGw::~FakeGw()
{
    for (const auto& [name, value] : m_saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

void FakeGw::Set(const std::string& name, const std::string& value)
{
    if (m_saved.count(name) == 0) m_saved[name] = Env(name.c_str());
    setenv(name.c_str(), value.c_str(), 1);
}

std::string FakeGw::Log() const
{
    std::ifstream in(m_dir / "gw.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vsl::test
