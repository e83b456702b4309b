/*
 * Converts between ISO 8859-1 bytes and UTF-8, for names as well as whole text files. Everything
 * rests on two primitives: AppendUtf8 writes one code point and NextCodePoint reads one, while the
 * callers loop over them and turn away or replace values above 0xFF. Decode also chooses a line
 * ending, and its result has to be handed back to Encode for the same bytes to come out. No state
 * is kept between calls.
 */
#include "core/disk/content/AmigaTextCodec.h"

#include <fmt/format.h>

namespace vsl::core {

// The value picks the length, with six bits in each trailing byte. 0xE9 takes the second branch:
// 0xC0 | 3 and 0x80 | 0x29 give C3 A9. The value itself is not checked.
void AmigaTextCodec::AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string AmigaTextCodec::NameToUtf8(const std::string& amigaName)
{
    std::string text;
    text.reserve(amigaName.size() + amigaName.size() / 2);
    // Without the cast to unsigned char, a platform with signed char would extend 0xE9 to
    // 0xFFFFFFE9 and the four-byte branch would be taken.
    for (const char c : amigaName) AppendUtf8(text, static_cast<unsigned char>(c));
    return text;
}

namespace {

// The one conversion of a host name: with no replacement the first character ISO 8859-1 cannot hold
// (or the first byte that is no UTF-8) ends it with nullopt.
std::optional<std::string> ConvertName(const std::string& utf8, std::optional<char> replacement)
{
    std::string name;
    name.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const size_t start = pos;
        uint32_t code = 0;
        if (!AmigaTextCodec::NextCodePoint(utf8, pos, code)) {
            if (!replacement) return std::nullopt;
            name.push_back(utf8[start]);
            // A failed NextCodePoint leaves pos where it was, so the step past the bad byte is
            // made here; the loop would not end otherwise. Reading resumes at the very next byte,
            // which may begin a valid character.
            pos = start + 1;
        } else if (code > 0xFF) {
            if (!replacement) return std::nullopt;
            name.push_back(*replacement);
        } else {
            name.push_back(static_cast<char>(code));
        }
    }
    return name;
}

}  // namespace

std::optional<std::string> AmigaTextCodec::NameFromUtf8(const std::string& utf8)
{
    return ConvertName(utf8, std::nullopt);
}

std::string AmigaTextCodec::NameFromUtf8(const std::string& utf8, char replacement)
{
    // The dereference holds because ConvertName returns nullopt only when it has no replacement.
    return *ConvertName(utf8, replacement);
}

// Needs pos < text.size(). The lead byte gives the length and the top bits, and each continuation
// byte adds six more: E2 82 AC goes 0x2, 0x82, 0x20AC. On failure neither pos nor codePoint
// changes, which ConvertName relies on.
bool AmigaTextCodec::NextCodePoint(const std::string& text, size_t& pos, uint32_t& codePoint)
{
    const auto lead = uint8_t(text[pos]);
    size_t length = 1;
    uint32_t value = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
        value = lead & 0x07;
    } else if (lead >= 0xE0) {
        // Leads from 0xF8 up also land here, since the first test let them through; length 0 marks
        // them invalid.
        length = lead < 0xF0 ? 3 : 0;
        value = lead & 0x0F;
    } else if (lead >= 0xC2) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0x80) {
        length = 0;
    }
    if (length == 0 || pos + length > text.size()) {
        return false;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = uint8_t(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        value = (value << 6) | (next & 0x3F);
    }
    pos += length;
    codePoint = value;
    return true;
}

AmigaText AmigaTextCodec::Decode(std::span<const uint8_t> bytes)
{
    AmigaText text;
    size_t lineFeeds = 0;
    size_t crLineFeeds = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++lineFeeds;
            if (i > 0 && bytes[i - 1] == '\r') {
                ++crLineFeeds;
            }
        }
    }
    // One bare line feed is enough to choose Lf: "a\r\nb\n" counts 2 line feeds but 1 pair, so its
    // carriage return stays in the text. Treating it as CrLf would make Encode add a carriage
    // return the file never had.
    const bool crlf = lineFeeds > 0 && crLineFeeds == lineFeeds;
    text.ending = crlf ? LineEnding::CrLf : LineEnding::Lf;
    text.utf8.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Only the carriage return directly before a line feed is dropped. "\r\r\n" keeps its
        // first one, and Encode puts the second back.
        if (crlf && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        AppendUtf8(text.utf8, bytes[i]);
    }
    return text;
}

bool AmigaTextCodec::Encode(const std::string& utf8, LineEnding ending, std::vector<uint8_t>& out, std::string& error)
{
    // Collected aside and moved into `out` only after the last character has passed.
    std::vector<uint8_t> bytes;
    bytes.reserve(utf8.size());
    size_t line = 1;
    size_t pos = 0;
    while (pos < utf8.size()) {
        uint32_t c = 0;
        if (!NextCodePoint(utf8, pos, c)) {
            error = fmt::format("Line {} holds bytes that are not valid text, so the file was not saved.", line);
            return false;
        }
        if (c > 0xFF) {
            error = fmt::format(
                "Line {} holds the character U+{:04X}, which an Amiga text file cannot store, so the file was "
                "not saved.",
                line, c);
            return false;
        }
        if (c == '\n') {
            ++line;
            if (ending == LineEnding::CrLf) {
                bytes.push_back('\r');
            }
        }
        bytes.push_back(uint8_t(c));
    }
    out = std::move(bytes);
    return true;
}

bool AmigaTextCodec::IsBinary(std::span<const uint8_t> bytes)
{
    if (bytes.empty()) {
        return false;
    }
    size_t control = 0;
    for (uint8_t b : bytes) {
        if (b == 0) {
            return true;
        }
        const bool c0 = b < 32 && b != '\t' && b != '\n' && b != '\f' && b != '\r' && b != 0x1B;
        const bool c1 = b >= 0x80 && b < 0xA0 && b != 0x9B;
        if (c0 || c1 || b == 0x7F) {
            ++control;
        }
    }
    // Strictly more than 30 %: 3 control codes in 10 bytes are still text, 4 are not.
    return double(control) > 0.3 * double(bytes.size());
}

}  // namespace vsl::core
