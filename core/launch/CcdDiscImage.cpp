#include "core/launch/CcdDiscImage.h"

#include "core/launch/PathText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace vsl::core {

namespace {

using Section = std::map<std::string, std::string>;

std::string Lowered(std::string text)
{
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A number as CloneCD writes it: decimal, or hexadecimal after "0x"; negative addresses allowed.
std::optional<long> Number(const Section& section, const std::string& key)
{
    const auto it = section.find(key);
    if (it == section.end() || it->second.empty()) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(it->second.c_str(), &end, 0);
    if (end == nullptr || *end != '\0') return std::nullopt;
    return value;
}

// The address an entry points at: its PLBA, or its PMin/PSec/PFrame less the 2-second lead.
std::optional<long> PointAddress(const Section& entry)
{
    if (const std::optional<long> lba = Number(entry, "plba")) return lba;
    const std::optional<long> m = Number(entry, "pmin"), s = Number(entry, "psec"), f = Number(entry, "pframe");
    if (!m || !s || !f) return std::nullopt;
    return (*m * 60 + *s) * 75 + *f - 150;
}

}  // namespace

std::unique_ptr<DiscImage> CcdDiscImage::Open(const std::filesystem::path& control, std::string& error)
{
    const std::string name = pathtext::Utf8(control.filename());
    std::string text;
    if (!ReadDescriptor(control, "a CloneCD control file", text, error)) return nullptr;
    std::map<std::string, Section> sections;
    std::vector<std::string> order;
    std::string current;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = Trimmed(line);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            current = Lowered(Trimmed(line.substr(1, line.size() - 2)));
            order.push_back(current);
            sections[current];
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos || current.empty()) continue;
        sections[current][Lowered(Trimmed(line.substr(0, equals)))] = Trimmed(line.substr(equals + 1));
    }
    if (order.empty() || order.front() != "clonecd") {
        error = fmt::format("{} is not a CloneCD control file: it does not start with [CloneCD]", name);
        return nullptr;
    }

    struct Start {
        int number;
        long address;
        bool audio;
        int mode;
    };
    std::vector<Start> starts;
    std::optional<long> leadOut;
    for (const auto& [title, entry] : sections) {
        if (title.rfind("entry ", 0) != 0) continue;
        const std::optional<long> point = Number(entry, "point");
        const std::optional<long> address = PointAddress(entry);
        if (!point || !address) continue;
        if (*point == 0xA2) {
            leadOut = std::max(leadOut.value_or(0), *address);
        } else if (*point >= 1 && *point <= 99) {
            const bool data = (Number(entry, "control").value_or(0) & 0x04) != 0;
            const auto track = sections.find(fmt::format("track {}", *point));
            const int mode = static_cast<int>(
                track != sections.end() ? Number(track->second, "mode").value_or(data ? 1 : 0) : (data ? 1 : 0));
            starts.push_back(Start{static_cast<int>(*point), *address, !data || mode == 0, mode});
        }
    }
    std::sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.address < b.address; });
    if (starts.empty() || starts.front().address < 0) {
        error = fmt::format("{} is not a CloneCD control file: its table of contents names no track", name);
        return nullptr;
    }

    auto disc = std::make_unique<CcdDiscImage>();
    std::filesystem::path image = control;
    image.replace_extension(".img");
    size_t file = 0;
    if (!disc->AddFile(image, file, error)) {
        error = fmt::format("the CloneCD image {} has no data file: {}", name, error);
        return nullptr;
    }
    const uint64_t imageSectors = disc->FileSize(file) / kRawBytes;
    const long end = leadOut.value_or(static_cast<long>(imageSectors));
    if (end > static_cast<long>(kMaxSectors)) {
        error = fmt::format("the disc image {} holds {} sectors, more than a CD can hold ({})", name, end, kMaxSectors);
        return nullptr;
    }
    std::vector<DiscTrack> toc;
    for (size_t i = 0; i < starts.size(); ++i) {
        const long next = i + 1 < starts.size() ? starts[i + 1].address : end;
        if (next <= starts[i].address) {
            error = fmt::format("the CloneCD image {} gives track {} no sectors", name, starts[i].number);
            return nullptr;
        }
        const auto first = static_cast<uint32_t>(starts[i].address);
        const auto count = static_cast<uint32_t>(next - starts[i].address);
        disc->AddSpan(Span{first, count, file, uint64_t{first} * kRawBytes, kRawBytes, starts[i].mode == 2 ? 24u : 16u,
                           starts[i].audio, false});
        toc.push_back(DiscTrack{starts[i].number, starts[i].audio, first, count});
    }
    disc->SetLayout(std::move(toc), static_cast<uint32_t>(end));
    if (!disc->Check(name, error)) return nullptr;
    return disc;
}

}  // namespace vsl::core
