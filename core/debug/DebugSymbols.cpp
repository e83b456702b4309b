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
constexpr uint8_t kSymbolNoType = 0;
constexpr uint8_t kSymbolObject = 1;
constexpr uint8_t kSttFunc = 2;
constexpr uint32_t kSymbolSectionAlloc = 0x2;
constexpr uint32_t kSymbolSectionCode = 0x4;
// Section indices from here on are reserved (absolute, common, ...): no section holds the symbol.
constexpr uint16_t kSymbolReservedIndex = 0xFF00;

bool IsElfExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext == ".elf";
}

struct ReadSymbol {
    FunctionSymbol symbol;
    uint16_t section = 0;
    uint8_t type = 0;
};

// At one address, in the order a lookup takes the last of: larger sizes first, then by name.
bool Before(const FunctionSymbol& a, const FunctionSymbol& b)
{
    if (a.address != b.address) return a.address < b.address;
    if (a.size != b.size) return a.size > b.size;
    return a.name < b.name;
}

// How much a data symbol is the name of what starts at its address: an object the compiler typed
// beats a plain label, and a label beats the linker's and the runtime's names of section boundaries
// (__bss_start, _edata, _end) by having fewer leading underscores.
int DataPreference(const ReadSymbol& read)
{
    const size_t underscores = std::min<size_t>(read.symbol.name.find_first_not_of('_'), 8);
    return (read.type == kSymbolObject ? 16 : 0) + int(8 - underscores);
}

// The symbol a debugger names an address by, among the symbols [first, last) of its section at or
// below it: the last of them, unless it has no size and a sized one before it holds the address (a
// label inside a function or object); a sized one that does not hold the address names nothing.
template <typename It>
It Holder(It first, It last, uint32_t address)
{
    if (first == last) return last;
    It candidate = last - 1;
    if (candidate->size != 0) return address - candidate->address < candidate->size ? candidate : last;
    for (It it = candidate; it != first;) {
        --it;
        if (it->size == 0) continue;
        if (address - it->address < it->size) return it;
        break;
    }
    return candidate;
}

}  // namespace

void DebugSymbols::Clear()
{
    m_symbols.clear();
    m_data.clear();
    m_dataSections.clear();
    m_dataPreference.clear();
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
    const uint32_t count = symtab->size / kSymbolSize;
    std::vector<ReadSymbol> code, data;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = size_t{symtab->offset} + size_t{i} * kSymbolSize;
        const uint8_t type = bytes[e + 12] & 0x0F;
        if (type != kSttFunc && type != kSymbolObject && type != kSymbolNoType) continue;
        const uint32_t nameOffset = elf.U32(e);
        if (nameOffset >= names.size()) continue;
        size_t end = nameOffset;
        while (end < names.size() && names[end] != 0) ++end;
        if (end == nameOffset) continue;
        ReadSymbol read{{elf.U32(e + 4), elf.U32(e + 8),
                         std::string(reinterpret_cast<const char*>(names.data()) + nameOffset, end - nameOffset)},
                        elf.U16(e + 14),
                        type};
        // A function names code wherever it is; a plain label names code in an executable section, data
        // in another section the program loads, as an object does.
        const bool placed = read.section != 0 && read.section < kSymbolReservedIndex &&
                            read.section < sections.size() && (sections[read.section].flags & kSymbolSectionAlloc) != 0;
        const bool inCode = placed && (sections[read.section].flags & kSymbolSectionCode) != 0;
        if (type == kSttFunc || (type == kSymbolNoType && inCode))
            code.push_back(std::move(read));
        else if (placed)
            data.push_back(std::move(read));
    }
    const auto ordered = [](const ReadSymbol& a, const ReadSymbol& b) { return Before(a.symbol, b.symbol); };
    std::stable_sort(code.begin(), code.end(), ordered);
    std::stable_sort(data.begin(), data.end(), ordered);
    m_symbols.reserve(code.size());
    for (ReadSymbol& read : code) m_symbols.push_back(std::move(read.symbol));
    m_data.reserve(data.size());
    m_dataSections.reserve(data.size());
    m_dataPreference.reserve(data.size());
    for (ReadSymbol& read : data) {
        const ElfImage::Section& section = sections[read.section];
        m_dataSections.push_back({section.address, section.size});
        m_dataPreference.push_back(DataPreference(read));
        m_data.push_back(std::move(read.symbol));
    }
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
    const auto holder = Holder(m_symbols.begin(), after, pc);
    return holder == after ? nullptr : &*holder;
}

}  // namespace vsl::core

namespace vsl::core {

const FunctionSymbol* DebugSymbols::FindByName(const std::string& name) const
{
    for (const std::vector<FunctionSymbol>* list : {&m_symbols, &m_data})
        for (const FunctionSymbol& symbol : *list)
            if (symbol.name == name) return &symbol;
    return nullptr;
}

std::string DebugSymbols::DataNameAt(uint32_t address) const
{
    // Only the symbols of the section the address lies in name it.
    std::vector<FunctionSymbol> own;
    std::vector<int> preference;
    for (size_t i = 0; i < m_data.size() && m_data[i].address <= address; ++i) {
        const std::pair<uint32_t, uint32_t>& section = m_dataSections[i];
        if (address - section.first < section.second) {
            own.push_back(m_data[i]);
            preference.push_back(m_dataPreference[i]);
        }
    }
    const auto holder = Holder(own.begin(), own.end(), address);
    if (holder == own.end()) return {};
    if (address != holder->address) return holder->name + "+" + std::to_string(address - holder->address);
    // Of the names that start here, the variable's rather than a section boundary's.
    size_t best = size_t(holder - own.begin());
    for (size_t i = 0; i < own.size(); ++i)
        if (own[i].address == address && preference[i] > preference[best]) best = i;
    return own[best].name;
}

}  // namespace vsl::core
