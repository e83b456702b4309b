// Memory rows: hex, ASCII and binary dumps, their write-back when the user types over a printed row,
// the streams that print a long range over several frames, the binary width and the ASCII offset.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

constexpr int kHexRowLength = 67;

int HexColumn(int index)
{
    return 10 + 5 * (index / 2) + 2 * (index % 2);
}

bool Readable(const std::vector<bool>& readable, int index)
{
    return index >= 0 && size_t(index) < readable.size() && readable[size_t(index)];
}

char Shown(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E ? char(byte) : '.';
}

// The row address, colon and space of every dump row.
bool ParseRowAddress(const std::string& line, uint32_t& address)
{
    const std::optional<uint32_t> value = ar::ParseHexAt(line, 0, 8);
    if (!value || line.size() < 10 || line[8] != ':' || line[9] != ' ') return false;
    address = *value;
    return true;
}

}  // namespace

std::string ArCommandInterpreter::FormatMemHexText(uint32_t address, const uint8_t* bytes,
                                                   const std::vector<bool>& readable)
{
    std::string text = fmt::format("{:08X}: ", address);
    for (int i = 0; i < 16; ++i) {
        if (i > 0 && i % 2 == 0) text += ' ';
        text += Readable(readable, i) ? fmt::format("{:02X}", bytes[i]) : std::string("??");
    }
    text += "  ";
    for (int i = 0; i < 16; ++i) text += Readable(readable, i) ? Shown(bytes[i]) : '.';
    return text;
}

std::string ArCommandInterpreter::FormatMemAsciiText(uint32_t address, const uint8_t* bytes,
                                                     const std::vector<bool>& readable, int64_t offset)
{
    std::string text = fmt::format("{:08X}: \"", address);
    for (int i = 0; i < 16; ++i) text += Readable(readable, i) ? Shown(uint8_t(int64_t(bytes[i]) + offset)) : '.';
    return text + '"';
}

std::string ArCommandInterpreter::FormatMemBinText(uint32_t address, const uint8_t* bytes,
                                                   const std::vector<bool>& readable, int count)
{
    std::string text = fmt::format("{:08X}: ", address);
    for (int k = 0; k < count; ++k) {
        if (k > 0) text += ' ';
        if (!Readable(readable, k)) {
            text += "????????";
            continue;
        }
        for (int bit = 7; bit >= 0; --bit) text += (bytes[k] >> bit) & 1 ? '1' : '0';
    }
    return text;
}

bool ArCommandInterpreter::ParseMemHexLine(const std::string& line, uint32_t& address, uint8_t bytes[16],
                                           bool known[16], char chars[16], bool charPresent[16])
{
    if (line.size() < 49 || !ParseRowAddress(line, address)) return false;
    for (int i = 0; i < 16; ++i) {
        const size_t column = size_t(HexColumn(i));
        const char high = line[column];
        const char low = line[column + 1];
        if (high == '?' && low == '?') {
            known[i] = false;
            bytes[i] = 0;
        } else {
            const int h = ar::HexDigit(high);
            const int l = ar::HexDigit(low);
            if (h < 0 || l < 0) return false;
            known[i] = true;
            bytes[i] = uint8_t(h << 4 | l);
        }
        if (i % 2 == 1 && i < 15 && line[column + 2] != ' ') return false;
    }
    for (int i = 0; i < 16; ++i) {
        charPresent[i] = line.size() > size_t(51 + i);
        chars[i] = charPresent[i] ? line[size_t(51 + i)] : ' ';
    }
    return true;
}

bool ArCommandInterpreter::ParseMemAsciiLine(const std::string& line, uint32_t& address, char chars[16])
{
    if (line.size() < 28 || !ParseRowAddress(line, address)) return false;
    if (line[10] != '"' || line[27] != '"') return false;
    for (int i = 0; i < 16; ++i) chars[i] = line[size_t(11 + i)];
    return true;
}

bool ArCommandInterpreter::ParseMemBinLine(const std::string& line, uint32_t& address, uint8_t bytes[8], int& count)
{
    if (line.size() < 18 || !ParseRowAddress(line, address)) return false;
    count = 0;
    for (int k = 0; k < 8; ++k) {
        const size_t column = size_t(10 + 9 * k);
        if (line.size() < column + 8) break;
        uint8_t value = 0;
        for (size_t i = column; i < column + 8; ++i) {
            if (line[i] != '0' && line[i] != '1') return false;
            value = uint8_t(value << 1 | (line[i] == '1'));
        }
        bytes[k] = value;
        ++count;
        if (line.size() == column + 8) break;
        if (line[column + 8] != ' ') return false;
    }
    return count > 0;
}

ArLine ArCommandInterpreter::MakeMemHexArLine(uint32_t address) const
{
    uint8_t bytes[16] = {};
    std::vector<bool> readable;
    m_memory->Read(address, bytes, 16, &readable);
    ArLine line;
    line.text = FormatMemHexText(address, bytes, readable);
    line.spans = {{0, 8, ArColor::Address, 0}, {10, 39, ArColor::Data, 0}, {51, 16, ArColor::Ascii, 0}};
    return line;
}

ArLine ArCommandInterpreter::MakeMemAsciiArLine(uint32_t address) const
{
    uint8_t bytes[16] = {};
    std::vector<bool> readable;
    m_memory->Read(address, bytes, 16, &readable);
    ArLine line;
    line.text = FormatMemAsciiText(address, bytes, readable, m_asciiOffset);
    line.spans = {{0, 8, ArColor::Address, 0}, {11, 16, ArColor::Ascii, 0}};
    return line;
}

ArLine ArCommandInterpreter::MakeMemBinArLine(uint32_t address, int count) const
{
    count = std::clamp(count, 1, 8);
    uint8_t bytes[8] = {};
    std::vector<bool> readable;
    m_memory->Read(address, bytes, uint64_t(count), &readable);
    ArLine line;
    line.text = FormatMemBinText(address, bytes, readable, count);
    line.spans = {{0, 8, ArColor::Address, 0}, {10, uint32_t(line.text.size() - 10), ArColor::Data, 0}};
    return line;
}

ArLine ArCommandInterpreter::MakeMemHexArLineHighlighted(uint32_t address, uint32_t from, uint32_t to) const
{
    ArLine line = MakeMemHexArLine(address);
    line.spans = {{0, 8, ArColor::Address, 0}};
    for (int i = 0; i < 16; ++i) {
        const uint32_t at = address + uint32_t(i);
        const bool hit = at >= from && at < to;
        line.spans.push_back({uint32_t(HexColumn(i)), 2, hit ? ArColor::Heading : ArColor::Data, 0});
        line.spans.push_back({uint32_t(51 + i), 1, hit ? ArColor::Heading : ArColor::Ascii, 0});
    }
    return line;
}

void ArCommandInterpreter::EmitMemHexLine(uint32_t address)
{
    Emit(MakeMemHexArLine(address));
    m_nextAddress = address + 16;
}

void ArCommandInterpreter::EmitMemAsciiLine(uint32_t address)
{
    Emit(MakeMemAsciiArLine(address));
    m_nextAddress = address + 16;
}

void ArCommandInterpreter::EmitMemBinLine(uint32_t address)
{
    Emit(MakeMemBinArLine(address, m_binWidth));
    m_nextAddress = address + uint32_t(m_binWidth);
}

bool ArCommandInterpreter::WriteChangedBytes(uint32_t address, int count,
                                             const std::function<std::optional<uint8_t>(int, uint8_t)>& wanted)
{
    uint8_t current[16] = {};
    std::vector<bool> readable;
    m_memory->Read(address, current, uint64_t(count), &readable);
    bool wrote = false;
    for (int i = 0; i < count; ++i) {
        if (!readable[size_t(i)]) continue;
        const std::optional<uint8_t> value = wanted(i, current[i]);
        if (!value) continue;
        std::string error;
        if (!m_memory->Write(address + uint32_t(i), &*value, 1, error)) {
            Error("Error: " + error);
            return false;
        }
        wrote = true;
    }
    if (wrote) StateChanged();
    return true;
}

void ArCommandInterpreter::FinishRowEdit(const ArLine& redrawn, int rowState, uint32_t address, uint32_t step,
                                         void (ArCommandInterpreter::*emitNext)(uint32_t))
{
    RewriteCurrent(redrawn);
    if (m_state != rowState) return;
    const uint32_t next = address + step;
    if (next < address)
        m_state = None;  // the next row would wrap past the top of the address space
    else
        (this->*emitNext)(next);
}

void ArCommandInterpreter::HandleMemHexEdit(const std::string& line)
{
    if (!RequireRunning()) return;
    uint32_t address = 0;
    uint8_t bytes[16];
    bool known[16];
    char chars[16];
    bool present[16];
    if (line.size() <= 48 || !ParseMemHexLine(line, address, bytes, known, chars, present)) {
        Error("Error: bad hex line");
        return;
    }
    const bool written = WriteChangedBytes(address, 16, [&](int i, uint8_t current) -> std::optional<uint8_t> {
        if (known[i] && bytes[i] != current) return bytes[i];
        if (present[i] && chars[i] != '.' && uint8_t(chars[i]) != current) return uint8_t(chars[i]);
        return std::nullopt;
    });
    if (!written) return;
    FinishRowEdit(MakeMemHexArLine(address), HexDump, address, 16, &ArCommandInterpreter::EmitMemHexLine);
}

void ArCommandInterpreter::HandleMemAsciiEdit(const std::string& line)
{
    if (!RequireRunning()) return;
    uint32_t address = 0;
    char chars[16];
    if (line.size() <= 27 || !ParseMemAsciiLine(line, address, chars)) {
        Error("Error: bad ascii line");
        return;
    }
    const uint8_t offset = uint8_t(m_asciiOffset & 0xFF);
    const bool written = WriteChangedBytes(address, 16, [&](int i, uint8_t current) -> std::optional<uint8_t> {
        const char shown = Shown(uint8_t(current + offset));
        if (chars[i] == shown || chars[i] == '.') return std::nullopt;
        return uint8_t(uint8_t(chars[i]) - offset);
    });
    if (!written) return;
    FinishRowEdit(MakeMemAsciiArLine(address), AsciiDump, address, 16, &ArCommandInterpreter::EmitMemAsciiLine);
}

void ArCommandInterpreter::HandleMemBinEdit(const std::string& line)
{
    if (!RequireRunning()) return;
    uint32_t address = 0;
    uint8_t bytes[8];
    int count = 0;
    if (line.size() <= 17 || !ParseMemBinLine(line, address, bytes, count)) {
        Error("Error: bad binary line");
        return;
    }
    const bool written = WriteChangedBytes(address, count, [&](int i, uint8_t current) -> std::optional<uint8_t> {
        if (bytes[i] == current) return std::nullopt;
        return bytes[i];
    });
    if (!written) return;
    FinishRowEdit(MakeMemBinArLine(address, count), BinDump, address, uint32_t(count),
                  &ArCommandInterpreter::EmitMemBinLine);
}

bool ArCommandInterpreter::ParseDumpRange(const std::string& args, const char* usage, uint32_t& start,
                                          std::optional<uint32_t>& end)
{
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        Error(usage);
        return false;
    }
    const std::optional<uint32_t> first = ParseNumber(tokens[0]);
    if (!first) {
        Error("Error: bad address");
        return false;
    }
    start = *first;
    end.reset();
    if (tokens.size() > 1) {
        end = ParseNumber(tokens[1]);
        if (!end || *end < start) {
            Error("Error: bad end address");
            return false;
        }
    }
    return true;
}

void ArCommandInterpreter::CmdMem(const std::string& args, int rows, bool ascii)
{
    uint32_t start = 0;
    std::optional<uint32_t> end;
    if (!RequireRunning() ||
        !ParseDumpRange(args, ascii ? "Usage: N <addr> (<end>)" : "Usage: M <addr> (<end>)", start, end))
        return;
    if (!end) {
        m_state = ascii ? AsciiDump : HexDump;
        m_listingEnd.reset();
        uint32_t address = start;
        for (int row = 0; row < rows; ++row, address += 16) {
            if (ascii)
                EmitMemAsciiLine(address);
            else
                EmitMemHexLine(address);
        }
        return;
    }
    m_streamEnd = *end;
    m_nextAddress = start;
    m_listingEnd.reset();
    m_state = ascii ? AsciiScroll : HexScroll;
}

void ArCommandInterpreter::CmdMemQuick(const std::string& args, bool ascii)
{
    uint32_t start = 0;
    std::optional<uint32_t> end;
    if (!RequireRunning() || !ParseDumpRange(args, "Usage: MQ <addr> (<end>)", start, end)) return;
    m_streamEnd = end.value_or(0xFFFFFFFF);
    m_nextAddress = start;
    m_state = ascii ? AsciiScroll : HexScroll;
    Info("Scrolling - press ESC to stop.");
}

void ArCommandInterpreter::Tick()
{
    if (m_state != HexScroll && m_state != AsciiScroll) return;
    const bool ascii = m_state == AsciiScroll;
    for (int row = 0; row < kStreamRowsPerTick; ++row) {
        if (m_nextAddress > m_streamEnd) {
            m_state = None;
            return;
        }
        const uint32_t address = m_nextAddress;
        if (ascii)
            EmitMemAsciiLine(address);
        else
            EmitMemHexLine(address);
        if (m_nextAddress < address) {  // wrapped past the top of the address space
            m_state = None;
            return;
        }
    }
}

void ArCommandInterpreter::CmdMemBin(const std::string& args, int rows)
{
    uint32_t start = 0;
    std::optional<uint32_t> end;
    if (!RequireRunning() || !ParseDumpRange(args, "Usage: Y <addr> (<end>)", start, end)) return;
    if (!end) {
        m_state = BinDump;
        m_listingEnd.reset();
        uint32_t address = start;
        for (int row = 0; row < rows; ++row) {
            EmitMemBinLine(address);
            address = m_nextAddress;
        }
        return;
    }
    m_state = BinDump;
    uint32_t address = start;
    for (int row = 0;; ++row) {
        if (row == kBinRowCap) {
            Info("Output capped.");
            break;
        }
        EmitMemBinLine(address);
        const uint32_t next = m_nextAddress;
        if (next < address || next > *end) break;
        address = next;
    }
    m_state = None;
    m_listingEnd.reset();
}

void ArCommandInterpreter::CmdBinSize(const std::string& args)
{
    if (!args.empty()) {
        const std::optional<uint32_t> value = ParseNumber(args);
        if (!value || *value == 0) {
            Error("Error: bad value");
            return;
        }
        m_binWidth = *value < 9 ? int(*value) : int(std::min<uint32_t>(*value / 8, 8));
    }
    Info(fmt::format("Binary width: {} bytes/line.", m_binWidth));
}

void ArCommandInterpreter::CmdAsciiOffset(const std::string& args)
{
    if (!args.empty()) {
        std::string text = ar::Trim(args);
        bool negative = false;
        if (!text.empty() && text[0] == '-') {
            negative = true;
            text.erase(0, 1);
        } else if (text.size() > 1 && text[0] == '!' && text[1] == '-') {
            negative = true;
            text.erase(1, 1);
        }
        const std::optional<uint32_t> value = ParseNumber(text);
        if (!value || *value > 255 || (!text.empty() && (text.find('-') != std::string::npos))) {
            Error("Error: bad offset");
            return;
        }
        m_asciiOffset = negative ? -int64_t(*value) : int64_t(*value);
    }
    Info(fmt::format("ASCII offset: {}.", m_asciiOffset));
}

}  // namespace vsl::core
