#include "core/debug/RegisterHolds.h"

#include <algorithm>
#include <cstdio>

namespace vsl::core {

namespace {

// A value cut to the hold's size.
uint32_t Masked(uint32_t value, uint8_t size)
{
    return size >= 4 ? value : (value & ((1u << (8 * size)) - 1u));
}

bool HoldCovers(const RegisterHolds::Hold& hold, uint32_t address)
{
    return address >= hold.address && address - hold.address < hold.size;
}

}  // namespace

const char* RegisterHolds::ToString(Mode mode)
{
    switch (mode) {
    case Mode::Block: return "block";
    case Mode::Set: return "set";
    case Mode::Patch: return "patch";
    }
    return "set";
}

std::optional<RegisterHolds::Hold> RegisterHolds::FindCovering(uint32_t address) const
{
    const auto found =
        std::find_if(m_holds.begin(), m_holds.end(), [address](const Hold& h) { return HoldCovers(h, address); });
    if (found == m_holds.end()) return std::nullopt;
    return *found;
}

std::optional<std::string> RegisterHolds::AddSet(uint32_t address, uint8_t size, uint32_t value,
                                                 std::string description, std::string& error)
{
    if (size != 1 && size != 2 && size != 4) {
        error = "A held value must be 1, 2 or 4 bytes long.";
        return std::nullopt;
    }
    const bool wide = m_addressBits && m_addressBits() == 32;
    const uint64_t highest = wide ? 0xFFFFFFFFu : 0xFFFFFFu;
    if (uint64_t{address} + size - 1 > highest) {
        error = wide ? "The address lies outside the machine's 32-bit address space."
                     : "The address lies outside the machine's 24-bit address space.";
        return std::nullopt;
    }
    if (m_holds.size() >= 4096) {
        error = "No more values can be held (4096 are).";
        return std::nullopt;
    }
    char id[16];
    std::snprintf(id, sizeof id, "L%03d", m_nextId++);
    Hold hold;
    hold.id = id;
    hold.address = address;
    hold.size = size;
    hold.value = Masked(value, size);
    hold.description = std::move(description);
    m_holds.push_back(hold);
    Send();
    return hold.id;
}

bool RegisterHolds::SetValue(const std::string& id, uint32_t value, uint8_t size, std::string& error)
{
    const auto found = std::find_if(m_holds.begin(), m_holds.end(), [&id](const Hold& h) { return h.id == id; });
    if (found == m_holds.end() || found->mode != Mode::Set) {
        error = "There is no set lock " + id + ".";
        return false;
    }
    if (size != found->size) {
        error =
            "The lock " + id + " holds " + std::to_string(found->size) + " bytes, not " + std::to_string(size) + ".";
        return false;
    }
    found->value = Masked(value, size);
    Send();
    return true;
}

bool RegisterHolds::SetEnabled(const std::string& id, bool enabled, std::string& error)
{
    const auto found = std::find_if(m_holds.begin(), m_holds.end(), [&id](const Hold& h) { return h.id == id; });
    if (found == m_holds.end()) {
        error = "There is no lock " + id + ".";
        return false;
    }
    found->enabled = enabled;
    Send();
    return true;
}

int RegisterHolds::RemoveCovering(uint32_t address)
{
    const auto before = m_holds.size();
    m_holds.erase(
        std::remove_if(m_holds.begin(), m_holds.end(), [address](const Hold& h) { return HoldCovers(h, address); }),
        m_holds.end());
    const int removed = static_cast<int>(before - m_holds.size());
    if (removed > 0) Send();
    return removed;
}

bool RegisterHolds::Resend() const
{
    return Send();
}

bool RegisterHolds::Send() const
{
    if (!m_sender) return false;
    std::vector<CoreRange> ranges;
    for (const Hold& hold : m_holds) {
        if (!hold.enabled || hold.mode == Mode::Patch) continue;
        ranges.push_back(CoreRange{hold.address, hold.size, hold.value, hold.mode == Mode::Set});
    }
    return m_sender(ranges);
}

}  // namespace vsl::core
