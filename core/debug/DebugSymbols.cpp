#include "core/debug/DebugSymbols.h"

#include "core/debug/ElfImage.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vsl::core {

namespace {

constexpr uint32_t kShtSymtab = 2;
constexpr uint32_t kShtStrtab = 3;
constexpr uint32_t kSymbolSize = 16;
constexpr uint8_t kSttFunc = 2;

bool IsElfExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext == ".elf";
}

}  // namespace

void DebugSymbols::Clear()
{
    m_symbols.clear();
    m_elfPath.clear();
}

bool DebugSymbols::LoadFromElf(std::span<const uint8_t> bytes)
{
    Clear();
    ElfImage elf;
    if (!elf.Open(bytes, ElfImage::Order::Either, false)) return false;
    const auto& sections = elf.Sections();
    const auto symtab =
        std::find_if(sections.begin(), sections.end(), [](const ElfImage::Section& s) { return s.type == kShtSymtab; });
    if (symtab == sections.end()) return false;
    if (symtab->entrySize != kSymbolSize || symtab->link >= sections.size() || symtab->offset == 0 ||
        symtab->size == 0 || !elf.Inside(*symtab))
        return false;
    const ElfImage::Section& strtab = sections[symtab->link];
    if (strtab.type != kShtStrtab || !elf.Inside(strtab)) return false;
    const std::span<const uint8_t> names = elf.Contents(strtab);
    // The size was checked against the file above, so this bounds the reservation by the bytes.
    m_symbols.reserve(symtab->size / 64 + 1);
    const uint32_t count = symtab->size / kSymbolSize;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = size_t{symtab->offset} + size_t{i} * kSymbolSize;
        if ((bytes[e + 12] & 0x0F) != kSttFunc) continue;
        const uint32_t nameOffset = elf.U32(e);
        if (nameOffset >= names.size()) continue;
        size_t end = nameOffset;
        while (end < names.size() && names[end] != 0) ++end;
        if (end == nameOffset) continue;
        m_symbols.push_back({elf.U32(e + 4), elf.U32(e + 8),
                             std::string(reinterpret_cast<const char*>(names.data()) + nameOffset, end - nameOffset)});
    }
    std::stable_sort(m_symbols.begin(), m_symbols.end(), [](const FunctionSymbol& a, const FunctionSymbol& b) {
        return a.address != b.address ? a.address < b.address : a.size > b.size;
    });
    return !m_symbols.empty();
}

bool DebugSymbols::LoadFromElf(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ElfImage::ReadFile(path, bytes)) {
        Clear();
        return false;
    }
    if (!LoadFromElf(std::span<const uint8_t>(bytes))) return false;
    m_elfPath = path;
    return true;
}

std::optional<std::string> DebugSymbols::FindSiblingElf(const std::string& executablePath)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe(executablePath);
    const fs::path folder = exe.has_parent_path() ? exe.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    fs::path same = exe;
    same.replace_extension(".elf");
    if (fs::is_regular_file(same, ec)) return same.string();

    std::optional<std::string> found;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        bool regular = false;
        // The cached type when there is one; a link or an unknown type needs the followed status.
        const fs::file_status cached = entry.symlink_status(ec);
        if (ec) break;
        if (cached.type() == fs::file_type::regular) {
            regular = true;
        } else if (cached.type() == fs::file_type::symlink || cached.type() == fs::file_type::unknown ||
                   cached.type() == fs::file_type::none) {
            regular = entry.is_regular_file(ec);
            if (ec) break;
        }
        if (!regular || !IsElfExtension(entry.path())) continue;
        if (found) return std::nullopt;
        found = entry.path().string();
    }
    return found;
}

bool DebugSymbols::LoadForExecutable(const std::string& executablePath)
{
    const std::optional<std::string> elf = FindSiblingElf(executablePath);
    if (!elf) {
        Clear();
        return false;
    }
    return LoadFromElf(*elf);
}

const FunctionSymbol* DebugSymbols::ResolvePc(uint32_t pc) const
{
    const auto after = std::upper_bound(m_symbols.begin(), m_symbols.end(), pc,
                                        [](uint32_t value, const FunctionSymbol& s) { return value < s.address; });
    if (after == m_symbols.begin()) return nullptr;
    const FunctionSymbol& candidate = *(after - 1);
    if (candidate.size != 0) return pc < uint32_t(candidate.address + candidate.size) ? &candidate : nullptr;
    return &candidate;
}

}  // namespace vsl::core
