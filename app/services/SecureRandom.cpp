#include "app/services/SecureRandom.h"

#include "platform/SystemRandom.h"

#include <vector>

namespace vsl::core {
namespace {

constexpr std::uint64_t kMaxRequest = 0xFFFFFFFFull;

}  // namespace

bool SecureRandomBytes(void* buffer, std::uint64_t count)
{
    if (count == 0) return true;
    if (count > kMaxRequest || buffer == nullptr) return false;
    return platform::FillSystemRandom(buffer, static_cast<std::size_t>(count));
}

std::string SecureRandomHex(std::uint64_t count)
{
    if (count == 0 || count > kMaxRequest) return {};
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count), 0);
    if (!SecureRandomBytes(bytes.data(), count)) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

}  // namespace vsl::core
