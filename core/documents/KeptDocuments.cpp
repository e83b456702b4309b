#include "core/documents/KeptDocuments.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <system_error>

namespace vsl::core {

namespace {

bool Digits(const std::string& text, size_t from, size_t count)
{
    if (from + count > text.size()) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::filesystem::path KeptDocuments::FreeName(std::string stem, const std::string& extension) const
{
    for (char& c : stem)
        if (c == '/' || c == ':' || c == '\\') c = '_';
    // A copy of a kept copy (opened from the folder and kept again) is named after the document, with
    // one stamp: the one of now.
    if (const std::optional<KeptCopy> earlier = Parse(stem + extension)) stem = earlier->document;
    if (stem.empty()) stem = "Untitled";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = stem + "-" + stamp;
    std::error_code ec;
    std::filesystem::path candidate = m_folder / (base + extension);
    for (int n = 2; std::filesystem::exists(candidate, ec) || std::filesystem::is_symlink(candidate, ec); ++n)
        candidate = m_folder / (base + "-" + std::to_string(n) + extension);
    return candidate;
}

std::optional<KeptCopy> KeptDocuments::Parse(const std::filesystem::path& path)
{
    // stem "-" YYYYmmdd "-" HHMMSS, then perhaps "-" n.
    std::string name = path.stem().string();
    const size_t last = name.rfind('-');
    if (last != std::string::npos && last + 1 < name.size() && last + 7 != name.size() &&
        Digits(name, last + 1, name.size() - last - 1))
        name.erase(last);
    if (name.size() < 17) return std::nullopt;
    const size_t at = name.size() - 16;
    if (name[at] != '-' || name[at + 9] != '-' || !Digits(name, at + 1, 8) || !Digits(name, at + 10, 6))
        return std::nullopt;
    KeptCopy copy;
    copy.path = path;
    copy.document = name.substr(0, at);
    const std::string d = name.substr(at + 1, 8), t = name.substr(at + 10, 6);
    copy.keptAt = fmt::format("{}-{}-{} {}:{}:{}", d.substr(0, 4), d.substr(4, 2), d.substr(6, 2), t.substr(0, 2),
                              t.substr(2, 2), t.substr(4, 2));
    if (copy.document.empty()) return std::nullopt;
    return copy;
}

std::vector<KeptCopy> KeptDocuments::List() const
{
    std::vector<KeptCopy> copies;
    std::error_code ec;
    std::filesystem::directory_iterator it(m_folder, ec);
    if (ec) return copies;
    for (size_t seen = 0; it != std::filesystem::directory_iterator() && seen < 4 * kMaxListed;
         it.increment(ec), ++seen) {
        if (ec) break;
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        if (std::optional<KeptCopy> copy = Parse(it->path())) copies.push_back(std::move(*copy));
        if (copies.size() >= kMaxListed) break;
    }
    std::sort(copies.begin(), copies.end(), [](const KeptCopy& a, const KeptCopy& b) {
        return a.keptAt != b.keptAt ? a.keptAt < b.keptAt : a.path < b.path;
    });
    return copies;
}

bool KeptDocuments::Discard(const std::filesystem::path& path, std::string& error) const
{
    const std::vector<KeptCopy> copies = List();
    const bool listed =
        std::any_of(copies.begin(), copies.end(), [&](const KeptCopy& copy) { return copy.path == path; });
    if (!listed) {
        error = fmt::format("{} is not a copy the program kept in {}.", path.string(), m_folder.string());
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::remove(path, ec) || ec) {
        error = fmt::format("Cannot remove {}: {}.", path.string(), ec ? ec.message() : "it is gone");
        return false;
    }
    return true;
}

}  // namespace vsl::core
