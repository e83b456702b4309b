#pragma once
// TOSEC's DAT files as TOSEC publishes them (the XML datafile format that ROM managers read: a
// header, then one <game> per set with its <description> and its <rom> lines carrying name, size,
// crc, md5 and sha1) turned into this program's own catalogue JSON, so that a DAT can be loaded with
// "Load catalogue…" beside the JSON catalogue, and several DATs added one after another.
//
// The reader takes only what those elements hold; it follows no DTD, entity definition or external
// reference, and it bounds the number of games it reads.
//
// Stateless; any thread.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vsl::core {

class TosecDatReader {
public:
    TosecDatReader() = delete;

    // More games than any TOSEC DAT holds; the rest of a larger file is not read.
    static constexpr size_t kMaxGames = 1000000;

    // Whether the text is a DAT rather than JSON: its first character past blanks and a byte-order
    // mark is "<".
    static bool LooksLikeDat(std::string_view text);

    // The games of a DAT as catalogue JSON (an array of {"name", "description", "Category" (the
    // DAT's own name), "roms": [{"name", "size", "crc", "md5", "sha1"}]}); no value with the reason
    // in `error` when the text is no datafile.
    static std::optional<nlohmann::json> Read(std::string_view text, std::string& error);

    // The catalogue JSON text that holds the catalogue already in use (its JSON text; empty or not
    // an array: none) and, after it, the DAT's games of which some disk image is not listed yet, so
    // that DATs load one after another; `listed` counts the DAT's ROMs with an MD5 (a DAT with
    // none adds nothing). No value with the reason when the DAT cannot be read.
    static std::optional<std::string> AddToCatalogue(std::string_view dat, std::string_view catalogue, size_t& listed,
                                                     std::string& error);
};

}  // namespace vsl::core
