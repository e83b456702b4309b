#include "platform/ProcessStat.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vsl::platform {

std::optional<ProcessStat> ProcessStat::Read(pid_t pid)
{
    if (pid <= 0) return std::nullopt;
    return ReadFile("/proc/" + std::to_string(pid) + "/stat");
}

std::optional<ProcessStat> ProcessStat::ReadThread(pid_t pid, pid_t tid)
{
    if (pid <= 0 || tid <= 0) return std::nullopt;
    return ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
}

std::optional<ProcessStat> ProcessStat::ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    ProcessStat stat;
    std::istringstream fields(line.substr(close + 1));
    for (std::string field; fields >> field;) stat.m_fields.push_back(field);
    return stat;
}

std::optional<std::uint64_t> ProcessStat::Number(int number) const
{
    if (number < 3 || static_cast<size_t>(number - 3) >= m_fields.size()) return std::nullopt;
    const std::string& field = m_fields[static_cast<size_t>(number - 3)];
    char* end = nullptr;
    const unsigned long long value = std::strtoull(field.c_str(), &end, 10);
    if (field.empty() || end == field.c_str() || *end != '\0' || field[0] == '-') return std::nullopt;
    return value;
}

char ProcessStat::State() const
{
    return m_fields.empty() || m_fields.front().size() != 1 ? '\0' : m_fields.front().front();
}

}  // namespace vsl::platform
