// Trainers from the console. The value trainer finds a counter the user can name: TS records every
// RAM address holding a byte, T keeps those that now hold the new value, TX ends the search; TF finds
// the instructions that decrement such an address and TFD replaces them with NOPs. The deep trainer
// finds a variable the user can only see change: TDS snapshots all writable RAM, each TDC keeps the
// addresses that changed since the last snapshot, TD and TDI show them, TDD drops some, TDX ends it.
//
// Both read the writable regions' host bytes in place; the two searches are independent of each other
// and of everything else, and survive a reset or a stop of the machine.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

namespace {

constexpr size_t kShownAddresses = 32;
constexpr uint16_t kNop = 0x4E71;

uint16_t Word(const uint8_t* bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

uint32_t Long(const uint8_t* bytes)
{
    return uint32_t(Word(bytes)) << 16 | Word(bytes + 2);
}

uint32_t SignExtended(uint16_t word)
{
    return uint32_t(int32_t(int16_t(word)));
}

// The length of a SUBQ or SUBI of 1 from the absolute address `target` starting at `at`, or 0; `room`
// is how many bytes there are from `at` on.
uint32_t DecrementLength(const uint8_t* at, uint64_t room, uint32_t target)
{
    const auto fits = [room](uint32_t length) { return room >= length; };
    switch (Word(at)) {
    case 0x5338:
    case 0x5378:
    case 0x53B8:  // SUBQ #1,(abs).W
        return fits(4) && SignExtended(Word(at + 2)) == target ? 4 : 0;
    case 0x5339:
    case 0x5379:
    case 0x53B9:  // SUBQ #1,(abs).L
        return fits(6) && Long(at + 2) == target ? 6 : 0;
    case 0x0438:
    case 0x0478:  // SUBI.B/W #1,(abs).W
        return fits(6) && Word(at + 2) == 1 && SignExtended(Word(at + 4)) == target ? 6 : 0;
    case 0x0439:
    case 0x0479:  // SUBI.B/W #1,(abs).L
        return fits(8) && Word(at + 2) == 1 && Long(at + 4) == target ? 8 : 0;
    case 0x04B8:  // SUBI.L #1,(abs).W
        return fits(8) && Long(at + 2) == 1 && SignExtended(Word(at + 6)) == target ? 8 : 0;
    case 0x04B9:  // SUBI.L #1,(abs).L
        return fits(10) && Long(at + 2) == 1 && Long(at + 6) == target ? 10 : 0;
    default: return 0;
    }
}

}  // namespace

void ArCommandInterpreter::EmitTrainerAddresses(const std::vector<uint32_t>& addresses)
{
    const size_t shown = std::min(addresses.size(), kShownAddresses);
    for (size_t i = 0; i < shown; i += 4) {
        std::string row;
        for (size_t k = i; k < std::min(shown, i + 4); ++k)
            row += fmt::format("{}${:08X}", k == i ? "" : "  ", addresses[k]);
        Emit(row, ArColor::Address);
    }
    if (addresses.size() > kShownAddresses)
        Emit(fmt::format("... and {} more", addresses.size() - kShownAddresses), ArColor::Default);
}

void ArCommandInterpreter::EmitLabeledAddress(const std::string& label, uint32_t address, int digits)
{
    ArLine line;
    line.text = fmt::format("{}${:0{}X}", label, address, digits);
    line.spans.push_back({uint32_t(label.size()), uint32_t(digits + 1), ArColor::Address, 0});
    Emit(line);
}

void ArCommandInterpreter::CmdTrainerStart(const std::string& args)
{
    if (!RequireRunning()) return;
    const std::vector<std::string> tokens = Tokenize(args);
    const std::optional<uint32_t> value = tokens.empty() ? std::nullopt : ParseNumber(tokens[0]);
    if (!value || *value >= 256) {
        Error("Usage: TS <value> (<start>)");
        return;
    }
    std::optional<uint32_t> start;
    if (tokens.size() > 1) {
        start = ParseNumber(tokens[1]);
        if (!start) {
            Error("Error: bad start address");
            return;
        }
    }
    m_trainerActive = true;
    m_trainerCandidates.clear();
    uint32_t searchedUpTo = start.value_or(0);
    static const std::vector<ArMemoryAccess::Region> kNoRegions;
    for (const ArMemoryAccess::Region& region : m_memory != nullptr ? m_memory->Regions() : kNoRegions) {
        if (!region.writable || region.size == 0) continue;
        const uint32_t last = uint32_t(uint64_t(region.base) + region.size - 1);
        if (start && last < *start) continue;
        for (uint64_t at = start ? std::max(region.base, *start) : region.base; at <= last; ++at)
            if (region.data[at - region.base] == *value) m_trainerCandidates.push_back(uint32_t(at));
        searchedUpTo = std::max(searchedUpTo, last);
    }
    Emit(fmt::format("Trainer started \u2014 {} candidates holding ${:02X}.", m_trainerCandidates.size(), *value),
         ArColor::Heading);
    EmitLabeledAddress("Searched up to: ", searchedUpTo, 6);
    Emit("Change the value in-game, then run  T <newvalue>  to narrow.", ArColor::Default);
}

void ArCommandInterpreter::CmdTrainerContinue(const std::string& args)
{
    if (!RequireRunning()) return;
    if (!m_trainerActive) {
        Error("Error: not in trainer mode (use TS <value>)");
        return;
    }
    const std::vector<std::string> tokens = Tokenize(args);
    const std::optional<uint32_t> value = tokens.empty() ? std::nullopt : ParseNumber(tokens[0]);
    if (!value || *value >= 256) {
        Error("Usage: T <value>");
        return;
    }
    std::vector<uint32_t> survivors;
    for (const uint32_t address : m_trainerCandidates) {
        bool readable = false;
        const uint8_t byte = m_memory != nullptr ? m_memory->ReadByte(address, &readable) : 0;
        if (readable && byte == *value) survivors.push_back(address);
    }
    m_trainerCandidates = std::move(survivors);
    if (m_trainerCandidates.empty()) {
        Emit(fmt::format("No candidates match ${:02X}.", *value), ArColor::Heading);
        return;
    }
    Emit(fmt::format("{} candidate{} still match ${:02X}:", m_trainerCandidates.size(),
                     ar::Plural(m_trainerCandidates.size(), "s"), *value),
         ArColor::Heading);
    EmitTrainerAddresses(m_trainerCandidates);
}

void ArCommandInterpreter::CmdTrainerExit(const std::string&)
{
    if (!m_trainerActive) {
        Error("Error: not in trainer mode");
        return;
    }
    m_trainerActive = false;
    m_trainerCandidates.clear();
    Emit("Trainer cleared.", ArColor::Heading);
}

void ArCommandInterpreter::CmdTrainerFind(const std::string& args, bool remove)
{
    if (!RequireRunning()) return;
    const std::vector<std::string> tokens = Tokenize(args);
    const std::optional<uint32_t> target = tokens.empty() ? std::nullopt : ParseNumber(tokens[0]);
    if (!target) {
        Error(remove ? "Usage: TFD <addr> (<start> <end>)" : "Usage: TF <addr> (<start> <end>)");
        return;
    }
    std::vector<SearchRange> ranges;
    if (!ResolveSearchRange(tokens, 1, ranges)) {
        Error("Error: bad range");
        return;
    }
    struct Hit {
        uint32_t address;
        uint32_t length;
    };
    std::vector<Hit> hits;
    for (const SearchOverlap& overlap : SearchOverlaps(ranges, true)) {
        for (uint64_t p = overlap.base & 1u; p + 3 < overlap.size; p += 2)
            if (const uint32_t length = DecrementLength(overlap.data + p, overlap.size - p, *target))
                hits.push_back({uint32_t(overlap.base + p), length});
    }
    if (hits.empty()) {
        Emit("No decrement instructions found.", ArColor::Heading);
        return;
    }
    for (const Hit& hit : hits) EmitLabeledAddress("Decrement found at ", hit.address, 8);
    if (!remove) return;
    for (const Hit& hit : hits) {
        std::vector<uint8_t> nops;
        for (uint32_t i = 0; i < hit.length / 2; ++i) {
            nops.push_back(uint8_t(kNop >> 8));
            nops.push_back(uint8_t(kNop & 0xFF));
        }
        std::string error;
        if (!m_memory->Write(hit.address, nops.data(), nops.size(), error)) {
            Error("Error: " + error);
            return;
        }
    }
    StateChanged();
    Emit(fmt::format("{} decrement instruction{} NOP'd.", hits.size(), ar::Plural(hits.size(), "s")), ArColor::Heading);
}

bool ArCommandInterpreter::IsGluedTrainerCommand(const std::string& word, const std::string& rest)
{
    if (word.size() < 2 || word[0] != 'T') return false;
    const bool start = word.size() >= 3 && word[1] == 'S';
    const std::string value = word.substr(start ? 2 : 1);
    if (!ParseNumber(value)) return false;
    const std::string args = rest.empty() ? value : value + " " + rest;
    if (start)
        CmdTrainerStart(args);
    else
        CmdTrainerContinue(args);
    return true;
}

// --- The deep trainer ---

void ArCommandInterpreter::ResetDeepTrainer()
{
    m_deepCandidates.clear();
    m_deepActive = false;
    m_deepAwaitingFirstCompare = true;
    m_deepSnapshots.clear();
}

bool ArCommandInterpreter::DeepSnapshot()
{
    m_deepSnapshots.clear();
    if (m_memory == nullptr) return false;
    for (const ArMemoryAccess::Region& region : m_memory->Regions())
        if (region.writable && region.size != 0)
            m_deepSnapshots.push_back({region.base, std::vector<uint8_t>(region.data, region.data + region.size)});
    return !m_deepSnapshots.empty();
}

bool ArCommandInterpreter::RefuseDeepArguments(const char* command, const std::string& args)
{
    // A word after a command that takes none is a mistake, not something to act on without.
    if (args.find_first_not_of(" \t") == std::string::npos) return false;
    Error(fmt::format("Error: {} takes no arguments", command));
    return true;
}

void ArCommandInterpreter::CmdDeepStart(const std::string& args)
{
    if (RefuseDeepArguments("TDS", args)) return;
    if (!RequireRunning()) return;
    ResetDeepTrainer();
    if (!DeepSnapshot()) {
        Error("Error: no RAM to inspect");
        return;
    }
    m_deepActive = true;
    Emit("Deep trainer armed \u2014 snapshotted writable RAM.", ArColor::Heading);
    Emit("Change the value in-game, then run TDC to find what changed.", ArColor::Default);
}

void ArCommandInterpreter::CmdDeepChanged(const std::string& args)
{
    if (RefuseDeepArguments("TDC", args)) return;
    if (!RequireRunning()) return;
    if (!m_deepActive) {
        Error("Error: deep trainer not active (use TDS)");
        return;
    }
    // Each snapshot entry must still be one region of the same place and size.
    std::vector<const uint8_t*> now;
    for (const DeepSnapshotRegion& entry : m_deepSnapshots) {
        const ArMemoryAccess::Region* region = m_memory->FindRegion(entry.base);
        if (region == nullptr || region->base != entry.base || region->size != entry.bytes.size()) {
            ResetDeepTrainer();
            Error("Error: memory layout changed - deep trainer cleared");
            return;
        }
        now.push_back(region->data);
    }
    std::vector<uint32_t> changed;
    if (m_deepAwaitingFirstCompare) {
        for (size_t r = 0; r < m_deepSnapshots.size(); ++r) {
            const DeepSnapshotRegion& entry = m_deepSnapshots[r];
            for (size_t i = 0; i < entry.bytes.size(); ++i)
                if (now[r][i] != entry.bytes[i]) changed.push_back(uint32_t(entry.base + i));
        }
        m_deepAwaitingFirstCompare = false;
    } else {
        for (const uint32_t address : m_deepCandidates) {
            for (size_t r = 0; r < m_deepSnapshots.size(); ++r) {
                const DeepSnapshotRegion& entry = m_deepSnapshots[r];
                if (address < entry.base || address - entry.base >= entry.bytes.size()) continue;
                if (now[r][address - entry.base] != entry.bytes[address - entry.base]) changed.push_back(address);
                break;
            }
        }
    }
    m_deepCandidates = std::move(changed);
    DeepSnapshot();
    if (m_deepCandidates.empty()) {
        Emit("No addresses changed since last snapshot.", ArColor::Heading);
        return;
    }
    Emit(fmt::format("{} address{} changed since last snapshot:", m_deepCandidates.size(),
                     ar::Plural(m_deepCandidates.size(), "es")),
         ArColor::Heading);
    if (m_deepCandidates.size() <= kShownAddresses) EmitTrainerAddresses(m_deepCandidates);
}

bool ArCommandInterpreter::DeepListable()
{
    if (!RequireRunning()) return false;
    if (!m_deepActive) {
        Error("Error: deep trainer not active (use TDS)");
        return false;
    }
    if (m_deepAwaitingFirstCompare) {
        Emit("Run TDC first to narrow the candidate set.", ArColor::Heading);
        return false;
    }
    if (m_deepCandidates.empty()) {
        Emit("No candidates remain.", ArColor::Heading);
        return false;
    }
    return true;
}

void ArCommandInterpreter::CmdDeepList(const std::string&)
{
    if (!DeepListable()) return;
    for (size_t i = 0; i < std::min(m_deepCandidates.size(), kShownAddresses); ++i) {
        bool readable = false;
        const uint8_t byte = m_memory->ReadByte(m_deepCandidates[i], &readable);
        ArLine line;
        line.text = fmt::format("${:08X} = {:02X}", m_deepCandidates[i], readable ? byte : 0);
        line.spans = {{0, 9, ArColor::Address, 0}, {12, 2, ArColor::Data, 0}};
        Emit(line);
    }
    if (m_deepCandidates.size() > kShownAddresses)
        Info(fmt::format("... and {} more", m_deepCandidates.size() - kShownAddresses));
}

void ArCommandInterpreter::CmdDeepInspect(const std::string&)
{
    if (!DeepListable()) return;
    Emit(fmt::format("{} candidate{}:", m_deepCandidates.size(), ar::Plural(m_deepCandidates.size(), "s")),
         ArColor::Heading);
    EmitTrainerAddresses(m_deepCandidates);
}

void ArCommandInterpreter::CmdDeepDelete(const std::string& args)
{
    if (!m_deepActive) {
        Error("Error: deep trainer not active (use TDS)");
        return;
    }
    const std::vector<std::string> tokens = Tokenize(args);
    const std::optional<uint32_t> start = tokens.size() >= 2 ? ParseNumber(tokens[0]) : std::nullopt;
    const std::optional<uint32_t> end = tokens.size() >= 2 ? ParseNumber(tokens[1]) : std::nullopt;
    if (!start || !end || *end < *start) {
        Error("Usage: TDD <start> <end>");
        return;
    }
    std::erase_if(m_deepCandidates, [&](uint32_t address) { return address >= *start && address <= *end; });
    Emit(fmt::format("{} candidate{} remain.", m_deepCandidates.size(), ar::Plural(m_deepCandidates.size(), "s")),
         ArColor::Heading);
}

void ArCommandInterpreter::CmdDeepExit(const std::string& args)
{
    if (RefuseDeepArguments("TDX", args)) return;
    if (!m_deepActive) {
        Error("Error: deep trainer not active");
        return;
    }
    ResetDeepTrainer();
    Emit("Deep trainer cleared.", ArColor::Heading);
}

}  // namespace vsl::core
