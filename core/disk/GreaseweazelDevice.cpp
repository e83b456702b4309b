#include "core/disk/GreaseweazelDevice.h"

#include <charconv>
#include <mutex>
#include <regex>

namespace vsl::core {

namespace {

std::mutex g_mutex;
const void* g_owner = nullptr;
std::string g_job;

const char* GroupStart(const std::ssub_match& group)
{
    return &*group.first;
}

}  // namespace

bool GreaseweazelDevice::Claim(const void* owner, const std::string& job, std::string& holder)
{
    std::lock_guard lock(g_mutex);
    if (g_owner != nullptr && g_owner != owner) {
        holder = g_job;
        return false;
    }
    g_owner = owner;
    g_job = job;
    return true;
}

void GreaseweazelDevice::Release(const void* owner)
{
    std::lock_guard lock(g_mutex);
    if (g_owner != owner) return;
    g_owner = nullptr;
    g_job.clear();
}

bool GreaseweazelDevice::IsClaimed()
{
    std::lock_guard lock(g_mutex);
    return g_owner != nullptr;
}

bool GreaseweazelDevice::ParseTrackLine(const std::string& line, int& cylinder, int& head)
{
    static const std::regex trackRegex(R"(T(\d+)\.(\d+))");
    std::smatch match;
    if (!std::regex_search(line, match, trackRegex)) return false;
    const auto parse = [](const std::ssub_match& group, int& out) {
        const char* first = GroupStart(group);
        const char* last = first + group.length();
        const auto result = std::from_chars(first, last, out);
        return result.ec == std::errc() && result.ptr == last;
    };
    return parse(match[1], cylinder) && parse(match[2], head);
}

int GreaseweazelDevice::SectorsPerTrack(const std::string& format)
{
    constexpr std::string_view kHighDensity = "_hd";
    const bool hd = format.size() >= kHighDensity.size() &&
                    format.compare(format.size() - kHighDensity.size(), kHighDensity.size(), kHighDensity) == 0;
    return hd ? 22 : 11;
}

}  // namespace vsl::core
