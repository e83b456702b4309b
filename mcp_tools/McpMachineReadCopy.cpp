#include "mcp_tools/McpMachineReadCopy.h"

#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"

#include <algorithm>

namespace vsl::core {

bool McpMachineReadCopy::Serves(const std::string& name)
{
    return name == "get_status" || name == "read_memory";
}

bool McpMachineReadCopy::Wanted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_everAsked && m_publishes - m_lastAsked < kIdlePublishes;
}

void McpMachineReadCopy::Publish(Json status, const std::vector<AmigaEmulator::MemoryRegion>& regions)
{
    std::vector<uint32_t> pages;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_publishes;
        for (auto page = m_asked.begin(); page != m_asked.end();) {
            if (m_publishes - page->second > kIdlePublishes) {
                page = m_asked.erase(page);
            } else {
                pages.push_back(page->first);
                ++page;
            }
        }
    }
    // Copied without the lock: the workers go on answering from the copy before.
    std::shared_ptr<Copy> copy = std::make_shared<Copy>();
    copy->status = std::move(status);
    for (const uint32_t address : pages) {
        for (const AmigaEmulator::MemoryRegion& region : regions) {
            if (region.host == nullptr || address < region.base || address - region.base >= region.size) continue;
            const uint32_t offset = address - region.base;
            const uint32_t length = std::min(kPageBytes, region.size - offset);
            copy->pages.push_back({address, std::vector<uint8_t>(region.host + offset, region.host + offset + length)});
            break;
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_copy = std::move(copy);
}

uint64_t McpMachineReadCopy::Publishes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_publishes;
}

void McpMachineReadCopy::Withdraw()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_copy.reset();
}

void McpMachineReadCopy::Skip()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_publishes;
    m_copy.reset();
}

size_t McpMachineReadCopy::CopiedPages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_copy ? m_copy->pages.size() : 0;
}

std::optional<McpMachineReadCopy::Json> McpMachineReadCopy::Answer(const std::string& name, const Json& args)
{
    if (!Serves(name)) return std::nullopt;
    std::shared_ptr<const Copy> copy;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastAsked = m_publishes;
        m_everAsked = true;
        copy = m_copy;
    }
    if (name == "read_memory") return ReadMemory(copy.get() != nullptr ? *copy : Copy{}, args);
    if (!copy) return std::nullopt;
    // get_status takes no arguments; anything else is the UI thread's to refuse.
    if (!args.is_null() && !(args.is_object() && args.empty())) return std::nullopt;
    return copy->status;
}

std::optional<McpMachineReadCopy::Json> McpMachineReadCopy::ReadMemory(const Copy& copy, const Json& args)
{
    uint32_t address = 0;
    if (!args.is_object() || !mcp::GetAddrArg(args, "addr", address)) return std::nullopt;
    std::string refusal;
    const std::optional<int64_t> asked = mcp::IntegerArg(args, "read_memory", "len", 0, UINT32_MAX, 256, refusal);
    if (!asked || *asked == 0) return std::nullopt;
    for (const auto& [key, value] : args.items())
        if (key != "addr" && key != "len") return std::nullopt;
    const auto length = static_cast<uint32_t>(*asked);
    // The pages are asked for whether or not this copy has them: the next one will.
    NotePages(address, length);
    const auto pageOf = [&copy](uint32_t at) -> const Page* {
        const uint32_t base = at & ~(kPageBytes - 1);
        const auto found = std::lower_bound(copy.pages.begin(), copy.pages.end(), base,
                                            [](const Page& page, uint32_t key) { return page.address < key; });
        if (found == copy.pages.end() || found->address != base || at - base >= found->bytes.size()) return nullptr;
        return &*found;
    };
    // Every byte must be in the copy: a register or an unmapped byte is the UI thread's to read.
    bool whole = true;
    const Json answer = McpToolHandler::MemoryDump(address, length, [&](uint32_t at, uint8_t& byte) {
        const Page* page = pageOf(at);
        if (page == nullptr) {
            whole = false;
            return false;
        }
        byte = page->bytes[at - page->address];
        return true;
    });
    if (!whole) return std::nullopt;
    return answer;
}

void McpMachineReadCopy::NotePages(uint32_t address, uint32_t count)
{
    // As many bytes as one answer carries.
    const uint32_t bytes = std::min(count, McpToolHandler::kMaxReadBytes);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint64_t at = address & ~uint64_t(kPageBytes - 1); at < uint64_t(address) + bytes; at += kPageBytes) {
        const auto page = static_cast<uint32_t>(at);
        if (m_asked.size() >= kMaxPages && m_asked.count(page) == 0) return;
        m_asked[page] = m_publishes;
    }
}

}  // namespace vsl::core
