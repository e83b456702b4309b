// Block commands over guest memory: compare, copy, exchange, fill, write a pattern, EOR or add a
// byte, load and save host files, and checksums. Every command that changes memory stages the whole
// block and writes it with one call, so a block changes completely or not at all.
//
// Host files are confined to the console's file folder: a typed name is taken inside it, and a path
// that resolves (links followed) to anywhere else is refused, so a command line can neither read nor
// overwrite other host files.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "core/settings/AtomicFile.h"

#include <fmt/format.h>
#include <zlib.h>

#include <system_error>

namespace vsl::core {

namespace {

namespace fs = std::filesystem;

// The longest block one command stages: all the memory a 68000 can address.
constexpr uint64_t kMaxBlock = 16u * 1024 * 1024;

bool IsInside(const fs::path& path, const fs::path& folder)
{
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

uint16_t Crc16(const std::vector<uint8_t>& bytes)
{
    uint16_t crc = 0xFFFF;
    for (const uint8_t byte : bytes) {
        crc = uint16_t(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit) crc = uint16_t((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

}  // namespace

bool ArCommandInterpreter::ParsePattern(const std::string& text, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const std::string trimmed = ar::Trim(text);
    if (trimmed.empty()) return false;
    if (trimmed[0] == '"') {
        const size_t close = trimmed.find('"', 1);
        const std::string inner = trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        bytes.assign(inner.begin(), inner.end());
        return !bytes.empty();
    }
    for (std::string token : Tokenize(trimmed)) {
        if (!token.empty() && token[0] == '$') token.erase(0, 1);
        if (token.empty() || (token.size() > 1 && token.size() % 2 != 0)) return false;
        if (token.size() == 1) {
            const int digit = ar::HexDigit(token[0]);
            if (digit < 0) return false;
            bytes.push_back(uint8_t(digit));
            continue;
        }
        for (size_t i = 0; i < token.size(); i += 2) {
            const std::optional<uint32_t> byte = ar::ParseHexAt(token, i, 2);
            if (!byte) return false;
            bytes.push_back(uint8_t(*byte));
        }
    }
    return !bytes.empty();
}

bool ArCommandInterpreter::ParseBlockRange(const std::string& startText, const std::string& endText, uint32_t& start,
                                           uint64_t& length, const char* badText)
{
    const std::optional<uint32_t> first = ParseNumber(startText);
    const std::optional<uint32_t> last = ParseNumber(endText);
    if (!first || !last || *last < *first) {
        Error(badText);
        return false;
    }
    start = *first;
    length = uint64_t(*last) - *first + 1;
    if (length > kMaxBlock) {
        Error("Error: range too large (at most 16 MB)");
        return false;
    }
    return true;
}

bool ArCommandInterpreter::ParseBlockArgs(const std::string& args, const char* usage, const char* badText,
                                          uint32_t& start, uint64_t& length, uint32_t* third)
{
    if (!RequireRunning()) return false;
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.size() != (third != nullptr ? 3u : 2u)) {
        Error(usage);
        return false;
    }
    if (!ParseBlockRange(tokens[0], tokens[1], start, length, badText)) return false;
    if (third == nullptr) return true;
    const std::optional<uint32_t> value = ParseNumber(tokens[2]);
    if (!value) {
        Error(badText);
        return false;
    }
    *third = *value;
    return true;
}

bool ArCommandInterpreter::ReadBlock(uint32_t start, uint64_t length, std::vector<uint8_t>& bytes)
{
    bytes.assign(size_t(length), 0);
    return m_memory->Read(start, bytes.data(), length, nullptr) == length;
}

bool ArCommandInterpreter::WriteBlock(uint32_t address, const std::vector<uint8_t>& bytes)
{
    std::string error;
    if (!m_memory->Write(address, bytes.data(), bytes.size(), error)) {
        Error("Error: " + error);
        return false;
    }
    StateChanged();
    return true;
}

std::optional<std::string> ArCommandInterpreter::HostFileName(const std::string& typed,
                                                              const std::function<std::optional<std::string>()>& pick)
{
    const std::string name = ar::Trim(typed);
    if (!name.empty()) return name;
    // A tool's line never opens a dialog on the user's screen.
    if (!pick || m_toolFolders != nullptr) {
        Error("Error: no file given");
        return std::nullopt;
    }
    return pick();
}

std::optional<std::filesystem::path> ArCommandInterpreter::ConfinedHostPath(
    const std::string& typed, bool forWrite, ToolOutput kind,
    const std::function<std::vector<std::filesystem::path>(const std::filesystem::path&)>& companions)
{
    if (m_toolFolders != nullptr) {
        std::string error;
        std::optional<fs::path> path;
        if (forWrite) {
            if (const auto target = m_toolFolders->ForWriting(kind, ar::Trim(typed), error, companions))
                path = target->path;
        } else {
            path = m_toolFolders->ForReading(kind, ar::Trim(typed), error);
        }
        if (!path) Error("Error: " + error);
        return path;
    }
    if (!m_host.getFileFolder) {
        Error("Error: host files unavailable");
        return std::nullopt;
    }
    const fs::path folder = m_host.getFileFolder();
    std::error_code error;
    if (forWrite) fs::create_directories(folder, error);
    const fs::path root = fs::weakly_canonical(folder, error);
    fs::path path(typed);
    if (path.is_relative()) path = folder / path;
    const fs::path name = path.filename();
    // A file to read must exist (links followed); a file to write is named in a folder that exists.
    const fs::path resolved = forWrite ? fs::canonical(path.parent_path(), error) / name : fs::canonical(path, error);
    if (error || root.empty() || name.empty() || name == "." || name == ".." || !IsInside(resolved, root)) {
        if (!error && !IsInside(resolved, root)) {
            Error(fmt::format("Error: {} is outside the console's file folder {}", typed, root.string()));
        } else {
            Error(forWrite ? "Error: cannot create file" : "Error: cannot open file");
        }
        return std::nullopt;
    }
    return resolved;
}

void ArCommandInterpreter::NoteToolWrite(const std::filesystem::path& path)
{
    if (m_toolFolders != nullptr) m_toolFolders->NoteWritten(path);
}

bool ArCommandInterpreter::RefuseForTool(const std::string& what)
{
    if (m_toolFolders == nullptr) return false;
    Error("Error: " + what);
    return true;
}

void ArCommandInterpreter::CmdCompare(const std::string& args)
{
    uint32_t start = 0, dest = 0;
    uint64_t length = 0;
    if (!ParseBlockArgs(args, "Usage: COMP <start> <end> <dest>", "Error: bad address", start, length, &dest)) return;
    constexpr uint64_t kCap = 100;
    uint64_t differences = 0;
    for (uint64_t i = 0; i < length; ++i) {
        bool readA = false, readB = false;
        const uint8_t a = m_memory->ReadByte(uint32_t(start + i), &readA);
        const uint8_t b = m_memory->ReadByte(uint32_t(dest + i), &readB);
        if (!readA || !readB) {
            Error(fmt::format("Error: unmapped address at offset ${:X}", i));
            return;
        }
        if (a == b) continue;
        if (++differences > kCap) continue;
        ArLine line;
        line.text = fmt::format("${:08X}: {:02X}  ${:08X}: {:02X}", uint32_t(start + i), a, uint32_t(dest + i), b);
        line.spans = {{0, 9, ArColor::Address, 0},
                      {11, 2, ArColor::Data, 0},
                      {15, 9, ArColor::Address, 0},
                      {26, 2, ArColor::Heading, 0}};
        Emit(line);
    }
    if (differences > kCap) Info(fmt::format("Output capped at {} differences.", kCap));
    Info(fmt::format("{} difference{}.", differences, differences == 1 ? "" : "s"));
}

void ArCommandInterpreter::CmdTransfer(const std::string& args)
{
    uint32_t start = 0, dest = 0;
    uint64_t length = 0;
    if (!ParseBlockArgs(args, "Usage: TRANS <start> <end> <dest>", "Error: bad address", start, length, &dest)) return;
    std::vector<uint8_t> bytes;
    if (!ReadBlock(start, length, bytes)) {
        Error("Error: source range unmapped");
        return;
    }
    if (WriteBlock(dest, bytes)) Info(fmt::format("{} bytes copied to ${:08X}", length, dest));
}

void ArCommandInterpreter::CmdExchange(const std::string& args)
{
    uint32_t start = 0, dest = 0;
    uint64_t length = 0;
    if (!ParseBlockArgs(args, "Usage: EX <start> <end> <dest>", "Error: bad address", start, length, &dest)) return;
    std::vector<uint8_t> first, second;
    if (!ReadBlock(start, length, first) || !ReadBlock(dest, length, second)) {
        Error("Error: range unmapped");
        return;
    }
    if (WriteBlock(start, second) && WriteBlock(dest, first)) Info(fmt::format("{} bytes exchanged.", length));
}

void ArCommandInterpreter::CmdFill(const std::string& args)
{
    if (!RequireRunning()) return;
    const char* usage = "Usage: O <string|bytes>, <start> <end>";
    std::string left, right;
    if (!SplitAtLastComma(args, left, right)) {
        Error(usage);
        return;
    }
    std::vector<uint8_t> pattern;
    if (!ParsePattern(left, pattern)) {
        Error("Error: bad pattern");
        return;
    }
    uint32_t start = 0;
    uint64_t length = 0;
    if (!ParseBlockArgs(right, usage, "Error: bad address", start, length, nullptr)) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = pattern[i % pattern.size()];
    if (WriteBlock(start, bytes)) Info(fmt::format("{} bytes filled.", length));
}

void ArCommandInterpreter::CmdWriteString(const std::string& args)
{
    if (!RequireRunning()) return;
    std::string left, right;
    if (!SplitAtLastComma(args, left, right)) {
        Error("Usage: WS <string|bytes>, <addr>");
        return;
    }
    std::vector<uint8_t> pattern;
    if (!ParsePattern(left, pattern)) {
        Error("Error: bad pattern");
        return;
    }
    const std::optional<uint32_t> address = ParseNumber(ar::Trim(right));
    if (!address) {
        Error("Error: bad address");
        return;
    }
    if (WriteBlock(*address, pattern)) Info(fmt::format("{} bytes written to ${:08X}", pattern.size(), *address));
}

void ArCommandInterpreter::CmdByteOperation(const std::string& args, bool add)
{
    uint32_t start = 0, value = 0;
    uint64_t length = 0;
    if (!ParseBlockArgs(args, add ? "Usage: ADD <start> <end> <value>" : "Usage: MEMCODE <start> <end> <code>",
                        "Error: bad arguments", start, length, &value))
        return;
    if (value > 0xFF) {
        Error("Error: bad arguments");
        return;
    }
    std::vector<uint8_t> bytes;
    if (!ReadBlock(start, length, bytes)) {
        Error("Error: range unmapped");
        return;
    }
    for (uint8_t& byte : bytes) byte = add ? uint8_t(byte + value) : uint8_t(byte ^ value);
    if (!WriteBlock(start, bytes)) return;
    Info(add ? fmt::format("Added ${:02X} to {} bytes", value, length)
             : fmt::format("{} bytes EOR'd with ${:02X}", length, value));
}

void ArCommandInterpreter::CmdLoadMem(const std::string& args)
{
    if (!RequireRunning()) return;
    std::string left, right;
    if (!SplitAtLastComma(args, left, right)) {
        Error("Usage: LM <file>,<dest-addr>");
        return;
    }
    const std::optional<uint32_t> address = ParseNumber(ar::Trim(right));
    if (!address) {
        Error("Error: bad address");
        return;
    }
    const std::optional<std::string> typed = HostFileName(left, m_host.PickOpenFile);
    if (!typed) return;
    FileReadResult file;
    if (m_toolFolders != nullptr) {
        // Read from the descriptor that was checked: a link swapped in after a check is never followed.
        std::string error;
        std::optional<std::string> bytes =
            m_toolFolders->ReadFile(ToolOutput::MemoryDumps, ar::Trim(*typed), kMaxBlock, error);
        if (!bytes) {
            Error("Error: " + error);
            return;
        }
        file = {FileReadStatus::Ok, std::move(*bytes)};
    } else {
        const std::optional<fs::path> path = ConfinedHostPath(*typed, false, ToolOutput::MemoryDumps);
        if (!path) return;
        file = ReadWholeFile(*path, kMaxBlock);
    }
    if (file.status == FileReadStatus::TooLarge) {
        Error("Error: file is too large (at most 16 MB)");
        return;
    }
    if (file.status != FileReadStatus::Ok) {
        Error("Error: cannot open file");
        return;
    }
    if (file.bytes.empty()) {
        Error("Error: file is empty");
        return;
    }
    if (WriteBlock(*address, std::vector<uint8_t>(file.bytes.begin(), file.bytes.end())))
        Info(fmt::format("{} bytes loaded to ${:08X}", file.bytes.size(), *address));
}

void ArCommandInterpreter::CmdSaveMem(const std::string& args)
{
    if (!RequireRunning()) return;
    const char* usage = "Usage: SM <file>,<start> <end>";
    std::string left, right;
    if (!SplitAtLastComma(args, left, right)) {
        Error(usage);
        return;
    }
    uint32_t start = 0;
    uint64_t length = 0;
    if (!ParseBlockArgs(right, usage, "Error: bad address", start, length, nullptr)) return;
    const std::optional<std::string> typed = HostFileName(left, m_host.PickSaveFile);
    if (!typed) return;
    std::vector<uint8_t> bytes;
    if (!ReadBlock(start, length, bytes)) {
        Error("Error: range unmapped");
        return;
    }
    const std::optional<fs::path> path = ConfinedHostPath(*typed, true, ToolOutput::MemoryDumps);
    if (!path) return;
    std::string error;
    if (!WriteFileAtomically(*path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644,
                             error)) {
        Error("Error: cannot create file");
        return;
    }
    NoteToolWrite(*path);
    Info(fmt::format("{} bytes saved.", length));
}

void ArCommandInterpreter::CmdCrc(const std::string& args, bool crc32)
{
    uint32_t start = 0;
    uint64_t length = 0;
    if (!ParseBlockArgs(args, crc32 ? "Usage: CRC32 <start> <end>" : "Usage: CRC16 <start> <end>", "Error: bad address",
                        start, length, nullptr))
        return;
    std::vector<uint8_t> bytes;
    if (!ReadBlock(start, length, bytes)) {
        Error("Error: range unmapped");
        return;
    }
    if (crc32) {
        const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), uInt(bytes.size()));
        Info(fmt::format("CRC32: {:08X}  ({} bytes)", uint32_t(crc), length));
    } else {
        Info(fmt::format("CRC16: {:04X}  ({} bytes)", Crc16(bytes), length));
    }
}

}  // namespace vsl::core
