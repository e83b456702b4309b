#pragma once
// Amiga text files are ISO 8859-1 bytes; the editor works in UTF-8. Decoding maps every byte to the
// code point of the same value, so decoding and encoding again gives back the very same bytes,
// control characters (escape sequences of ANSI text, form feeds) included. Line ends: a file whose
// every line feed follows a carriage return is shown with line feeds and written back with CR LF;
// any other carriage return stays a character of its line.
//
// Stateless; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vsl::core {

enum class LineEnding { Lf, CrLf };

struct AmigaText {
    std::string utf8;
    LineEnding ending = LineEnding::Lf;
};

class AmigaTextCodec {
public:
    AmigaTextCodec() = delete;

    static AmigaText Decode(std::span<const uint8_t> bytes);
    // False with a sentence naming the line and character when the text holds a character above
    // U+00FF (which an Amiga text file cannot store) or is not valid UTF-8; `out` is then untouched.
    static bool Encode(const std::string& utf8, LineEnding ending, std::vector<uint8_t>& out, std::string& error);

    // A file that is not text: it holds a zero byte, or more than 30 % of its bytes are control
    // codes (C0 other than tab, line feed, form feed, carriage return and escape; DEL; C1 other
    // than the CSI the Amiga console uses). Latin-1 letters count as text.
    static bool IsBinary(std::span<const uint8_t> bytes);

    // An Amiga name or comment (ISO 8859-1 bytes) as UTF-8 text: what a host file name and the
    // interface take.
    static std::string NameToUtf8(const std::string& amigaName);
    // A UTF-8 text (a host file name, typed text) as the Amiga name it stands for; nullopt when it is
    // not UTF-8 or holds a character ISO 8859-1 lacks.
    static std::optional<std::string> NameFromUtf8(const std::string& utf8);
    // The same for a road that must store a name whatever the host one is (a program made into a
    // bootable floppy): each character ISO 8859-1 lacks becomes `replacement`, and a byte that is not
    // UTF-8 is kept as it is (a host name already in ISO 8859-1). Every name the form above takes
    // comes out the same.
    static std::string NameFromUtf8(const std::string& utf8, char replacement);

    // Appends the UTF-8 form of one code point.
    static void AppendUtf8(std::string& out, uint32_t codePoint);
    // Reads one code point at `pos` and advances it; false on invalid UTF-8.
    static bool NextCodePoint(const std::string& text, size_t& pos, uint32_t& codePoint);
};

}  // namespace vsl::core
