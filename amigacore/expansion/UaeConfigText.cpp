/*
 * Turns the text of a UAE configuration into floppy and CD image paths, a list of drives and a
 * list of problems to show the user. Load checks and reads the file, then hands its text and
 * folder to Parse, which works line by line and resolves relative paths against that folder. A
 * drive line that can't be used adds a sentence to the problems and parsing goes on. The helpers
 * may leave a drive half filled when they answer false, so Parse adds one to the list only after
 * every check.
 */
#include "amigacore/expansion/UaeConfigText.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vsl::builtin {

namespace {

// Removing the carriage return lets files with CRLF line ends parse like the others. Text of
// blanks alone becomes empty.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Gives at least one field, and a leading comma makes the first one empty: ",32,1,2,512,0" yields
// six fields. The drive parsers count on that empty first field. Quotes have no meaning here, so
// the path must be split off beforehand.
std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> fields;
    std::string field;
    for (char c : text) {
        if (c == ',') {
            fields.push_back(Trim(field));
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    fields.push_back(Trim(field));
    return fields;
}

// The whole text must be a decimal number: "12a", an empty field, a leading plus sign and a value
// too large for int all fail.
bool Number(const std::string& text, int& out)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}

// The join is purely textual and doesn't look at the disk: "../a.hdf" below "/cfg/sub" becomes
// "/cfg/a.hdf". With no folder given, a relative path stays relative.
std::string Absolute(const std::string& path, const std::string& folder)
{
    std::filesystem::path p(path);
    if (p.is_absolute() || folder.empty()) return path;
    return (std::filesystem::path(folder) / p).lexically_normal().string();
}

// Splits `head"path"tail` (or `head path,tail` without quotes, the path ending at the first comma).
bool SplitPath(const std::string& value, size_t from, std::string& path, std::string& tail)
{
    // The first and the last quote enclose the path, so commas inside it survive: "a,b",32 gives
    // the path a,b and the tail ,32. A single quote mark alone is refused.
    const size_t q1 = value.find('"', from);
    if (q1 != std::string::npos) {
        const size_t q2 = value.rfind('"');
        if (q2 == q1) return false;
        path = value.substr(q1 + 1, q2 - q1 - 1);
        tail = value.substr(q2 + 1);
        return true;
    }
    const size_t comma = value.find(',', from);
    path = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    // The tail keeps its comma, which gives SplitCommas the empty first field that shows nothing
    // stood between path and options.
    tail = comma == std::string::npos ? std::string() : value.substr(comma);
    return true;
}

bool ParseAccess(const std::string& value, bool& readOnly, size_t& rest)
{
    if (value.size() < 3 || value[2] != ',') return false;
    const std::string access = value.substr(0, 2);
    if (access != "rw" && access != "ro") return false;
    readOnly = access == "ro";
    // The index just after "rw," or "ro,", where the device name begins.
    rest = 3;
    return true;
}

bool ParseHardfile(const std::string& value, const std::string& folder, DriveSpec& drive)
{
    size_t at = 0;
    if (!ParseAccess(value, drive.readOnly, at)) return false;
    const size_t colon = value.find(':', at);
    if (colon == std::string::npos || colon == at) return false;
    drive.device = value.substr(at, colon - at);
    std::string tail;
    if (!SplitPath(value, colon + 1, drive.path, tail) || drive.path.empty()) return false;
    drive.path = Absolute(drive.path, folder);
    // ,sectors,surfaces,reserved,blocksize,bootpri[,filesystem[,controller]]
    const std::vector<std::string> fields = SplitCommas(tail);
    // Six fields are the empty one and the five required numbers; the filesystem and the
    // controller may be absent.
    if (fields.size() < 6 || !fields[0].empty()) return false;
    int numbers[5];
    for (int i = 0; i < 5; ++i) {
        if (!Number(fields[static_cast<size_t>(i) + 1], numbers[i])) return false;
    }
    if (numbers[0] < 0 || numbers[1] < 0 || numbers[2] < 0 || numbers[3] < 256 || numbers[3] > 32768) return false;
    // A power of two shares no bit with the number below it: 512 & 511 is 0, while 768 & 767 is
    // 512 and is refused.
    if ((numbers[3] & (numbers[3] - 1)) != 0 || numbers[0] > 65535 || numbers[1] > 255 || numbers[2] > 1024)
        return false;
    if (numbers[4] < -128 || numbers[4] > 127) return false;
    drive.kind = DriveSpec::Kind::Image;
    drive.sectors = static_cast<unsigned>(numbers[0]);
    drive.surfaces = static_cast<unsigned>(numbers[1]);
    drive.reserved = static_cast<unsigned>(numbers[2]);
    drive.blockSize = static_cast<unsigned>(numbers[3]);
    drive.bootPriority = numbers[4];
    // Sectors and surfaces must be both zero or both given, as one without the other describes no
    // geometry.
    if ((drive.sectors == 0) != (drive.surfaces == 0)) return false;
    if (fields.size() > 7) {
        const std::string& controller = fields[7];
        // Accepts "ide0" and "ide1", alone or followed by "_mainboard". Any other controller text
        // leaves the drive's default controller in place and doesn't make the line fail.
        if (controller.rfind("ide", 0) == 0 && controller.size() >= 4 &&
            (controller[3] == '0' || controller[3] == '1') &&
            (controller.size() == 4 || controller.compare(4, std::string::npos, "_mainboard") == 0)) {
            drive.controller = DriveSpec::Controller::Ide;
            drive.controllerUnit = static_cast<unsigned>(controller[3] - '0');
        }
    }
    return true;
}

bool ParseFilesystem(const std::string& value, const std::string& folder, DriveSpec& drive)
{
    size_t at = 0;
    if (!ParseAccess(value, drive.readOnly, at)) return false;
    const size_t colon1 = value.find(':', at);
    if (colon1 == std::string::npos || colon1 == at) return false;
    // The path starts after the second colon, so later colons belong to it: rw,DH0:Work:/data,0
    // gives the device DH0, the volume Work and the path /data.
    const size_t colon2 = value.find(':', colon1 + 1);
    if (colon2 == std::string::npos) return false;
    drive.device = value.substr(at, colon1 - at);
    drive.volume = value.substr(colon1 + 1, colon2 - colon1 - 1);
    std::string tail;
    if (!SplitPath(value, colon2 + 1, drive.path, tail) || drive.path.empty()) return false;
    drive.path = Absolute(drive.path, folder);
    const std::vector<std::string> fields = SplitCommas(tail);
    // Only the boot priority is required after the path, and fields beyond it are ignored.
    if (fields.size() < 2 || !fields[0].empty() || !Number(fields[1], drive.bootPriority)) return false;
    if (drive.bootPriority < -128 || drive.bootPriority > 127) return false;
    drive.kind = DriveSpec::Kind::Folder;
    return true;
}

bool SafeName(const std::string& name)
{
    if (name.empty() || name.size() > 30) return false;
    // Reading the bytes as unsigned keeps accented letters valid; as signed values they would be
    // negative and fail the test for control characters. The limit of 30 counts bytes.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == ':' || c == '/' || c == '"' || c == ',') return false;
    }
    return true;
}

}  // namespace

UaeConfigText UaeConfigText::Parse(const std::string& text, const std::string& folder)
{
    UaeConfigText config;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank lines and comments are counted too, so the numbers in the problem sentences match
        // the file.
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key.size() == 7 && key.compare(0, 6, "floppy") == 0 && key[6] >= '0' && key[6] <= '3') {
            // An empty value stays empty, meaning no disk; Absolute would turn it into the folder
            // itself. A repeated key replaces the earlier path.
            config.floppies[static_cast<size_t>(key[6] - '0')] = value.empty() ? value : Absolute(value, folder);
            continue;
        }
        if (key == "cdimage0") {
            // The path, then options after a comma (UAE's delayed insert and the like, not acted on).
            std::string path, tail;
            if (!SplitPath(value, 0, path, tail)) {
                config.problems.push_back("Line " + std::to_string(number) +
                                          " of the configuration (cdimage0) cannot be used; CD0 is left empty.");
                path.clear();
            }
            // The key alone gives the machine a CD drive, even when its value is empty or can't be
            // used.
            config.cdDrive = true;
            config.cdImage = path.empty() ? path : Absolute(path, folder);
            continue;
        }
        // Other keys are passed over without a problem being recorded.
        if (key != "hardfile2" && key != "filesystem2") continue;
        DriveSpec drive;
        const bool ok =
            key == "hardfile2" ? ParseHardfile(value, folder, drive) : ParseFilesystem(value, folder, drive);
        const bool named =
            ok && SafeName(drive.device) && (drive.kind == DriveSpec::Kind::Image || SafeName(drive.volume));
        if (!named) {
            config.problems.push_back("Line " + std::to_string(number) + " of the configuration (" + key +
                                      ") cannot be used; the drive is left out.");
            continue;
        }
        bool taken = false;
        // The first drive of a name wins, and names differing only in case count as different.
        for (const DriveSpec& other : config.drives) taken = taken || other.device == drive.device;
        if (taken) {
            config.problems.push_back("Line " + std::to_string(number) + " names the drive " + drive.device +
                                      " a second time; the drive is left out.");
            continue;
        }
        config.drives.push_back(drive);
    }
    return config;
}

bool UaeConfigText::Load(const std::string& path, UaeConfigText& out, std::string& error)
{
    // Only a plain file of a sensible size is read: a pipe or a device would block the start, and a
    // huge file is no configuration.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status) || std::filesystem::file_size(path, ec) > kMaxBytes || ec) {
        error = "The configuration file " + path + " is not a plain file of at most 1 MiB.";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "The configuration file " + path + " cannot be read.";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Only a successful load changes `out`. A bare file name has no parent folder, so relative
    // paths inside it are then left as written.
    out = Parse(text.str(), std::filesystem::path(path).parent_path().string());
    return true;
}

}  // namespace vsl::builtin
