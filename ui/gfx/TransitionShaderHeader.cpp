/*
 * Walks the source line by line until both texts are found or the leading comments end, then trims
 * the results and fills in a missing name.
 */
#include "ui/gfx/TransitionShaderHeader.h"

namespace vsl::ui {
namespace {

std::string Trimmed(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

TransitionShaderHeader ParseTransitionShaderHeader(std::string_view source, std::string_view fileName)
{
    constexpr std::string_view kName = "// name: ";
    constexpr std::string_view kAuthor = "// original author:";

    std::string name;
    std::string author;
    size_t start = 0;
    while (start <= source.size() && (name.empty() || author.empty())) {
        size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        const std::string_view line = source.substr(start, end - start);
        // On a last line without a line end this becomes size + 1, which ends the loop.
        start = end + 1;
        if (line.empty()) continue;
        // In a file with CRLF line ends a blank line is a lone '\r', so it must not end the
        // header.
        if (line.front() != '/' && line.front() != '\r') break;
        if (line.starts_with(kName)) {
            name = std::string(line.substr(kName.size()));
        } else if (line.starts_with(kAuthor)) {
            std::string_view rest = line.substr(kAuthor.size());
            if (rest.starts_with(' ')) rest.remove_prefix(1);
            author = std::string(rest);
        }
    }

    TransitionShaderHeader header{Trimmed(name), Trimmed(author)};
    // Tested after trimming, so a name of blanks also falls back: "iris_frag.glsl" gives "iris". A
    // missing author stays empty.
    if (header.name.empty()) {
        std::string_view stem = fileName;
        if (stem.ends_with(kTransitionFragmentSuffix)) stem.remove_suffix(kTransitionFragmentSuffix.size());
        header.name = std::string(stem);
    }
    return header;
}

}  // namespace vsl::ui
