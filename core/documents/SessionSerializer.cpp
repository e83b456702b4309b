#include "core/documents/SessionSerializer.h"

#include "app/services/JsonText.h"
#include "app/services/Logger.h"
#include "app/services/WholeNumber.h"
#include "core/disk/import/ZipUtils.h"
#include "core/launch/HostMountService.h"
#include "core/launch/PathText.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/HardfileFields.h"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vsl::core {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kFormat = "vsl.visl";

std::string DocPrefix(uint32_t id)
{
    return "documents/" + std::to_string(id) + "/";
}

// JSON text as the archive stores it; text that is not UTF-8 is kept with its bad bytes replaced
// rather than failing the whole save.
std::string Dump(const json& value)
{
    return value.dump(2, ' ', false, json::error_handler_t::replace);
}

// A number of a session file that is no whole number in its member's type: the read fails with the
// sentence naming the member, as it does for a member of the wrong type.
class NumberRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An integer member: absent gives the fallback; a whole number in the type's range is read; any other
// number (a fraction, one past the type) throws NumberRefused, anything else the JSON library's type
// error (the read fails either way).
template <typename T>
T Integer(const json& object, const char* key, T fallback)
{
    if (!object.is_object()) return object.value(key, fallback);  // throws: not an object
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_number()) return it->get<T>();  // throws: not a number
    constexpr int64_t kLow = std::numeric_limits<T>::min();
    constexpr int64_t kHigh = std::numeric_limits<T>::max();
    if (const std::optional<int64_t> number = WholeNumber::Signed(*it, kLow, kHigh)) return static_cast<T>(*number);
    throw NumberRefused(WholeNumber::Refusal(key, kLow, kHigh, *it));
}

std::optional<HostMountDevice> ParseDevice(const json& value)
{
    if (value.is_number_integer()) {
        const int64_t n = value.get<int64_t>();
        if (n == 0) return HostMountDevice::DH0;
        if (n == 1) return HostMountDevice::DH1;
        return std::nullopt;
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text == "DH0") return HostMountDevice::DH0;
        if (text == "DH1") return HostMountDevice::DH1;
    }
    return std::nullopt;
}

DirectoryFingerprint FingerprintFrom(const std::string& text)
{
    return DirectoryFingerprint::Parse(text).value_or(DirectoryFingerprint{});
}

json MountJson(const VislMountReference& reference)
{
    const HostDirectoryMount& mount = reference.mount;
    json object = json::object();
    object["device"] = HostMountDeviceName(mount.device);
    object["enabled"] = mount.enabled;
    object["canonicalPath"] = MountPathUtf8(mount.path);
    object["originalPath"] = reference.originalPath;
    object["volumeLabel"] = mount.volumeLabel;
    object["readOnly"] = mount.readOnly;
    object["bootPriority"] = mount.bootPriority;
    object["documentId"] = reference.documentId;
    object["fingerprint"] = reference.fingerprint.ToString();
    WriteHardfileFields(object, mount);
    return object;
}

std::optional<VislMountReference> ParseMount(const json& object, size_t position)
{
    if (!object.is_object()) return std::nullopt;
    const HostMountDevice device = position == 0 ? HostMountDevice::DH0 : HostMountDevice::DH1;
    const std::string backing = object.value("backingType", std::string("directory"));
    if (backing != "directory" && backing != "hardfile" && backing != "archive") return std::nullopt;
    if (const auto it = object.find("device"); it != object.end()) {
        const std::optional<HostMountDevice> named = ParseDevice(*it);
        if (!named || *named != device) return std::nullopt;
    }
    VislMountReference reference;
    HostDirectoryMount& mount = reference.mount;
    mount.device = device;
    mount.source = HostMountSource::RestoredSession;
    mount.enabled = object.value("enabled", false);
    mount.path = MountPathFromUtf8(object.value("canonicalPath", std::string()));
    mount.volumeLabel = object.value("volumeLabel", std::string(HostMountDeviceName(device)));
    mount.readOnly = object.value("readOnly", true);
    mount.bootPriority = Integer<int32_t>(object, "bootPriority", -128);
    ReadHardfileFields(object, mount);
    reference.originalPath = object.value("originalPath", std::string());
    reference.documentId = Integer<uint32_t>(object, "documentId", 0);
    reference.fingerprint = FingerprintFrom(object.value("fingerprint", std::string()));
    return reference;
}

json SlotJson(const VislBridgedSlot& slot)
{
    return json{{"drive", slot.drive},
                {"hardwareType", slot.hardwareType},
                {"comPort", slot.comPort},
                {"bridgeMode", slot.bridgeMode},
                {"bridgeDensity", slot.bridgeDensity},
                {"driveCable", slot.driveCable},
                {"autoCache", slot.autoCache},
                {"smartSpeed", slot.smartSpeed},
                {"allowWrites", slot.allowWrites},
                {"hardwareName", slot.hardwareName}};
}

std::optional<VislBridgedSlot> ParseSlot(const json& object)
{
    VislBridgedSlot slot;
    slot.drive = Integer<int32_t>(object, "drive", 0);
    if (slot.drive < 0 || slot.drive > 3) return std::nullopt;
    slot.hardwareType = Integer<int32_t>(object, "hardwareType", 1);
    slot.comPort = object.value("comPort", std::string());
    slot.bridgeMode = std::clamp(Integer<int32_t>(object, "bridgeMode", 0), 0, 3);
    slot.bridgeDensity = std::clamp(Integer<int32_t>(object, "bridgeDensity", 0), 0, 2);
    slot.driveCable = std::clamp(Integer<int32_t>(object, "driveCable", 0), 0, 5);
    slot.autoCache = object.value("autoCache", true);
    slot.smartSpeed = object.value("smartSpeed", true);
    slot.allowWrites = object.value("allowWrites", false);
    slot.hardwareName = object.value("hardwareName", std::string());
    return slot;
}

json DocumentJson(const VislDocument& document)
{
    json object = json::object();
    object["id"] = document.id;
    object["name"] = document.name;
    object["originalPath"] = document.originalPath;
    object["zipEntryName"] = document.zipEntryName;
    object["sourceKind"] = document.sourceKind;
    object["forceUnsaved"] = document.forceUnsaved;
    object["writeProtected"] = document.writeProtected;
    object["isIpf"] = document.isIpf;
    object["hasIpf"] = !document.ipfBytes.empty();
    object["lastHexViewBlock"] = document.lastHexViewBlock;
    object["partition"] = document.partition;
    object["windowState"] = document.windowState;
    if (document.kind == VislDocumentKind::HostDirectory) {
        object["kind"] = "hostDirectory";
        object["canonicalPath"] = document.canonicalPath;
        object["assignedDevice"] =
            document.assignedDevice ? json(HostMountDeviceName(*document.assignedDevice)) : json(nullptr);
        object["volumeLabel"] = document.volumeLabel;
        object["readOnly"] = document.readOnly;
        object["effectiveMount"] = document.effectiveMount;
        object["fingerprint"] = document.fingerprint.ToString();
    } else {
        object["kind"] = "diskImage";
    }
    return object;
}

// Members every document has; a member of the wrong type throws (the whole read fails).
VislDocument ParseDocument(const json& object)
{
    VislDocument document;
    document.id = Integer<uint32_t>(object, "id", 0);
    document.name = object.value("name", std::string());
    document.originalPath = object.value("originalPath", std::string());
    document.zipEntryName = object.value("zipEntryName", std::string());
    document.sourceKind = object.value("sourceKind", std::string("adf"));
    document.forceUnsaved = object.value("forceUnsaved", false);
    document.writeProtected = object.value("writeProtected", true);
    document.isIpf = object.value("isIpf", false);
    document.lastHexViewBlock = Integer<uint32_t>(object, "lastHexViewBlock", 0);
    document.partition = Integer<int32_t>(object, "partition", 0);
    if (const auto it = object.find("windowState"); it != object.end()) document.windowState = *it;
    if (object.value("kind", std::string()) == "hostDirectory") {
        document.kind = VislDocumentKind::HostDirectory;
        document.canonicalPath = object.value("canonicalPath", std::string());
        if (const auto it = object.find("assignedDevice"); it != object.end() && !it->is_null())
            document.assignedDevice = ParseDevice(*it);
        document.volumeLabel = object.value("volumeLabel", std::string());
        document.readOnly = object.value("readOnly", true);
        document.effectiveMount = object.value("effectiveMount", false);
        document.fingerprint = FingerprintFrom(object.value("fingerprint", std::string()));
    }
    return document;
}

// The archive being read, with what its reading has spent of the byte budget.
class ArchiveReader {
public:
    ArchiveReader(zip_t* archive, const SessionSerializer::Limits& limits) : m_archive(archive), m_limits(limits) {}
    ~ArchiveReader() { zip_discard(m_archive); }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // The entry's bytes; none when it is missing, unreadable or larger than one entry may be.
    // Reading beyond the budget sets OverBudget and reads nothing more.
    std::optional<std::vector<uint8_t>> Entry(const std::string& name)
    {
        if (m_overBudget) return std::nullopt;
        const zip_int64_t index = zip_name_locate(m_archive, name.c_str(), ZIP_FL_ENC_RAW);
        if (index < 0) return std::nullopt;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
            (st.valid & ZIP_STAT_SIZE) == 0 || st.size > m_limits.entryBytes) {
            if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > m_limits.entryBytes) {
                Logger::Log(LogLevel::Warning, "Session: entry {} is larger than {} bytes and was not read", name,
                            m_limits.entryBytes);
                m_leftOut.push_back("The session's " + name + " is larger than " + std::to_string(m_limits.entryBytes) +
                                    " bytes and was left out.");
            }
            return std::nullopt;
        }
        if (st.size > m_limits.totalBytes - std::min(m_limits.totalBytes, m_spent)) {
            m_overBudget = true;
            return std::nullopt;
        }
        m_spent += st.size;
        zip_file_t* file = zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), 0);
        if (file == nullptr) return std::nullopt;
        std::vector<uint8_t> bytes;
        const ZipEntryRead read = ReadZipFileWhole(file, st.size, bytes);
        zip_fclose(file);
        if (read == ZipEntryRead::Longer) {
            Logger::Log(LogLevel::Warning,
                        "Session: entry {} holds more than the {} bytes it declares and was not read", name, st.size);
            m_leftOut.push_back("The session's " + name + " holds more than the " + std::to_string(st.size) +
                                " bytes it declares and was left out.");
        }
        if (read != ZipEntryRead::Whole) return std::nullopt;
        return bytes;
    }
    std::optional<std::string> Text(const std::string& name)
    {
        std::optional<std::vector<uint8_t>> bytes = Entry(name);
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }
    bool OverBudget() const { return m_overBudget; }
    const std::vector<std::string>& LeftOut() const { return m_leftOut; }
    zip_t* Archive() const { return m_archive; }

private:
    zip_t* m_archive;
    SessionSerializer::Limits m_limits;
    uint64_t m_spent = 0;
    bool m_overBudget = false;
    std::vector<std::string> m_leftOut;
};

bool IsDocEntry(std::string_view name)
{
    // "documents/" and "/doc.json" may share their slash: "documents/doc.json" names one too.
    return name.rfind("documents/", 0) == 0 && (name.ends_with("/doc.json") || name == "documents/doc.json");
}

std::string OverBudgetSentence(const SessionSerializer::Limits& limits)
{
    return "This session's entries together hold more than " + std::to_string(limits.totalBytes >> 20) +
           " MiB; it was not opened.";
}

// Reads everything after the manifest's format check; throws the JSON library's exceptions on a
// member of the wrong type.
bool ReadBody(const std::string& path, const json& manifest, ArchiveReader& reader, VislSession& session,
              const SessionSerializer::Limits& limits, std::string& error)
{
    session.version = Integer<int32_t>(manifest, "version", 1);
    if (session.version > SessionSerializer::kFormatVersion) {
        error = "This .visl was made by a newer version of VISLanto (format v" + std::to_string(session.version) + ").";
        return false;
    }
    session.appVersion = manifest.value("appVersion", std::string());
    session.coreVersion = manifest.value("coreVersion", std::string());
    session.model = manifest.value("model", std::string());
    session.activeDocumentId = Integer<uint32_t>(manifest, "activeDocumentId", 0);

    if (session.version >= 2) {
        if (const auto it = manifest.find("hostMounts"); it != manifest.end() && it->is_array()) {
            for (size_t position = 0; position < 2 && position < it->size(); ++position) {
                const json& element = (*it)[position];
                if (element.is_null()) continue;
                session.hostMounts[position] = ParseMount(element, position);
            }
        }
        session.cdImage = manifest.value("cdImage", std::string());
        if (const auto it = manifest.find("hardDriveControllerRoms"); it != manifest.end())
            session.hardDriveControllerRoms = ControllerRomsFromJson(*it);
    }

    if (const auto it = manifest.find("snapshot"); it != manifest.end() && it->is_object()) {
        session.hasSnapshot = it->value("present", false);
        session.ownerDocumentId = Integer<uint32_t>(*it, "ownerDocumentId", 0);
        session.df0DocumentId = Integer<uint32_t>(*it, "df0DocumentId", 0);
        session.fileExt = it->value("fileExt", std::string("adf"));
        session.wasPaused = it->value("wasPaused", true);
    }
    if (const auto it = manifest.find("bridgedSlots"); it != manifest.end() && it->is_array()) {
        for (const json& element : *it) {
            if (!element.is_object()) continue;
            if (std::optional<VislBridgedSlot> slot = ParseSlot(element)) session.bridgedSlots.push_back(*slot);
        }
    }
    if (session.hasSnapshot) {
        std::optional<std::vector<uint8_t>> bytes = reader.Entry("snapshot.bin");
        session.hasSnapshot = bytes.has_value();
        if (bytes) session.snapshot = std::move(*bytes);
    }
    if (const auto it = manifest.find("frameHistory"); it != manifest.end() && it->is_object()) {
        session.hasFrameHistory = it->value("present", false);
        if (session.hasFrameHistory) {
            std::optional<std::vector<uint8_t>> bytes = reader.Entry("framehistory.bin");
            session.hasFrameHistory = bytes.has_value();
            if (bytes) session.frameHistory = std::move(*bytes);
        }
    }

    const auto sideJson = [&](const char* name, json& into) {
        std::optional<std::string> text = reader.Text(name);
        if (!text) return;
        try {
            into = ParseJsonOrThrow(*text);
        } catch (const json::exception&) {
            Logger::Log(LogLevel::Warning, "Ignoring corrupt {} in {}", name, path);
            into = nullptr;
        }
    };
    sideJson("breakpoints.json", session.breakpoints);
    sideJson("view_state.json", session.viewState);
    if (std::optional<std::string> notes = reader.Text("notes.txt")) session.notes = std::move(*notes);

    zip_t* archive = reader.Archive();
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<std::string> docEntries;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (raw == nullptr || !IsDocEntry(raw)) continue;
        if (docEntries.size() == limits.documents) {
            error =
                "This session holds more than " + std::to_string(limits.documents) + " documents; it was not opened.";
            return false;
        }
        docEntries.emplace_back(raw);
    }
    for (const std::string& name : docEntries) {
        std::optional<std::string> text = reader.Text(name);
        if (reader.OverBudget()) break;
        if (!text) continue;
        json object;
        try {
            object = ParseJsonOrThrow(*text);
        } catch (const json::parse_error&) {
            Logger::Log(LogLevel::Warning, "Ignoring corrupt {} in {}", name, path);
            continue;
        }
        VislDocument document = ParseDocument(object);
        if (document.kind == VislDocumentKind::HostDirectory) {
            std::error_code ec;
            document.folderMissing = document.canonicalPath.empty() ||
                                     !fs::is_directory(MountPathFromUtf8(document.canonicalPath), ec) || ec;
        } else if (document.sourceKind != "hardfile") {
            const std::string prefix = DocPrefix(document.id);
            std::optional<std::vector<uint8_t>> disk = reader.Entry(prefix + "disk.adf");
            if (reader.OverBudget()) break;
            if (!disk) {
                Logger::Log(LogLevel::Warning, "Skipping document {} \u2014 missing disk.adf", document.id);
                continue;
            }
            document.diskBytes = std::move(*disk);
            const auto hasIpf = object.find("hasIpf");
            const bool wantIpf = (hasIpf != object.end() && hasIpf->get<bool>()) || document.isIpf;
            if (wantIpf) {
                if (std::optional<std::vector<uint8_t>> ipf = reader.Entry(prefix + "disk.ipf"))
                    document.ipfBytes = std::move(*ipf);
            }
        }
        session.documents.push_back(std::move(document));
    }
    if (reader.OverBudget()) {
        error = OverBudgetSentence(limits);
        return false;
    }
    session.leftOut = reader.LeftOut();
    return true;
}

}  // namespace

fs::path MountPathFromUtf8(std::string_view text)
{
    return PathFromJsonText(text);
}

bool SessionSerializer::Write(const std::string& path, const VislSession& session, std::string& error)
{
    error.clear();
    zip_error_t zerror;
    zip_error_init(&zerror);
    // The archive is made in memory and then written as every file of this program is: a failure
    // never leaves half an archive, and a session already at the path stays until the new one is whole.
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &zerror);
    if (memory == nullptr) {
        error = std::string("Failed to create .visl archive: ") + zip_error_strerror(&zerror);
        zip_error_fini(&zerror);
        return false;
    }
    zip_source_keep(memory);
    zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE | ZIP_CREATE, &zerror);
    if (archive == nullptr) {
        error = std::string("Failed to create .visl archive: ") + zip_error_strerror(&zerror);
        zip_error_fini(&zerror);
        zip_source_free(memory);
        return false;
    }
    zip_error_fini(&zerror);

    json manifest = json::object();
    manifest["format"] = kFormat;
    manifest["version"] = session.version;
    manifest["appVersion"] = session.appVersion.empty() ? std::string(kDefaultAppVersion) : session.appVersion;
    manifest["coreVersion"] = session.coreVersion;
    {
        char stamp[32] = {};
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        manifest["createdUtc"] = stamp;
    }
    manifest["model"] = session.model;
    manifest["activeDocumentId"] = session.activeDocumentId;
    const bool snapshot = session.hasSnapshot && !session.snapshot.empty();
    manifest["snapshot"] = json{{"present", snapshot},
                                {"file", "snapshot.bin"},
                                {"size", session.snapshot.size()},
                                {"ownerDocumentId", session.ownerDocumentId},
                                {"df0DocumentId", session.df0DocumentId},
                                {"fileExt", session.fileExt},
                                {"wasPaused", session.wasPaused}};
    const bool history = session.hasFrameHistory && !session.frameHistory.empty();
    manifest["frameHistory"] =
        json{{"present", history}, {"file", "framehistory.bin"}, {"size", session.frameHistory.size()}};
    if (!session.bridgedSlots.empty()) {
        json slots = json::array();
        for (const VislBridgedSlot& slot : session.bridgedSlots) slots.push_back(SlotJson(slot));
        manifest["bridgedSlots"] = std::move(slots);
    }
    if (session.version > 1) {
        json mounts = json::array();
        for (const auto& reference : session.hostMounts)
            mounts.push_back(reference ? MountJson(*reference) : json(nullptr));
        manifest["hostMounts"] = std::move(mounts);
        manifest["hardDriveControllerRoms"] = ControllerRomsJson(session.hardDriveControllerRoms);
        manifest["cdImage"] = session.cdImage;
    }

    // libzip reads entry bytes only when the archive is closed: texts stay here until then.
    std::deque<std::string> kept;
    bool ok = true;
    const auto add = [&](const std::string& name, const void* bytes, size_t length) {
        if (!ok) return;
        zip_source_t* source = zip_source_buffer(archive, bytes, length, 0);
        if (source == nullptr) {
            error = "Failed to create ZIP source for " + name;
            ok = false;
            return;
        }
        if (zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            error = "Failed to add ZIP entry " + name + ": " + zip_strerror(archive);
            zip_source_free(source);
            ok = false;
        }
    };
    const auto addText = [&](const std::string& name, std::string text) {
        kept.push_back(std::move(text));
        add(name, kept.back().data(), kept.back().size());
    };
    addText("manifest.json", Dump(manifest));
    if (snapshot) add("snapshot.bin", session.snapshot.data(), session.snapshot.size());
    if (history) add("framehistory.bin", session.frameHistory.data(), session.frameHistory.size());
    addText("breakpoints.json", Dump(session.breakpoints));
    addText("view_state.json", Dump(session.viewState));
    addText("notes.txt", session.notes);
    for (const VislDocument& document : session.documents) {
        const std::string prefix = DocPrefix(document.id);
        addText(prefix + "doc.json", Dump(DocumentJson(document)));
        if (document.kind == VislDocumentKind::DiskImage && document.sourceKind != "hardfile")
            add(prefix + "disk.adf", document.diskBytes.data(), document.diskBytes.size());
        if (document.kind == VislDocumentKind::DiskImage && !document.ipfBytes.empty())
            add(prefix + "disk.ipf", document.ipfBytes.data(), document.ipfBytes.size());
    }
    if (!ok) {
        zip_discard(archive);
        zip_source_free(memory);
        return false;
    }
    if (zip_close(archive) != 0) {
        error = std::string("Failed to write .visl archive: ") + zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(memory);
        return false;
    }

    std::vector<uint8_t> bytes;
    const bool taken = ReadZipSourceBytes(memory, bytes);
    zip_source_free(memory);
    if (!taken) {
        error = "Failed to write .visl archive: the archive could not be assembled.";
        return false;
    }
    std::string detail;
    SafeWriteOptions options;
    options.shownName = path;
    if (WriteFileSafely(path, FillWith(bytes.data(), bytes.size()), options, detail) != SafeWriteStatus::Written) {
        error = "Failed to write .visl archive: " + detail;
        return false;
    }
    Logger::Log(LogLevel::Info, "Saved session to {}", path);
    return true;
}

bool SessionSerializer::Read(const std::string& path, VislSession& session, std::string& error)
{
    return Read(path, session, error, Limits{});
}

bool SessionSerializer::Read(const std::string& path, VislSession& session, std::string& error, const Limits& limits,
                             int openedFd)
{
    session = VislSession{};
    error.clear();
    int code = 0;
    zip_t* archive = nullptr;
    if (openedFd >= 0) {
        struct stat info {};
        if (::fstat(openedFd, &info) != 0 || !S_ISREG(info.st_mode)) {
            error = "Failed to open .visl archive: '" + path + "' is not a plain file.";
            return false;
        }
        // libzip closes its copy of the descriptor; the caller's stays open.
        const int own = ::fcntl(openedFd, F_DUPFD_CLOEXEC, 0);
        if (own >= 0 && ::lseek(own, 0, SEEK_SET) == 0) archive = zip_fdopen(own, ZIP_RDONLY, &code);
        if (archive == nullptr && own >= 0) ::close(own);
        if (archive == nullptr) {
            error = "Failed to open .visl archive: " + ZipErrorText(code);
            return false;
        }
    } else {
        // Only a plain file is opened: a pipe or device named as a session never blocks the program.
        uint64_t size = 0;
        const int fd = OpenRegularFile(path, uint64_t{1} << 40, size, nullptr, error);
        if (fd < 0) {
            error = "Failed to open .visl archive: " + error;
            return false;
        }
        ::close(fd);
        archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    }
    if (archive == nullptr) {
        error = "Failed to open .visl archive: " + ZipErrorText(code);
        return false;
    }
    ArchiveReader reader(archive, limits);
    std::optional<std::string> text = reader.Text("manifest.json");
    if (!text) {
        error = "Not a valid .visl file (missing manifest.json)";
        return false;
    }
    json manifest;
    try {
        manifest = ParseJsonOrThrow(*text);
    } catch (const json::exception& e) {
        error = std::string("Corrupt .visl manifest: ") + e.what();
        return false;
    }
    const auto format = manifest.is_object() ? manifest.find("format") : manifest.end();
    const bool isSession =
        manifest.is_object() && (format == manifest.end() ? false : format->is_string() && *format == kFormat);
    if (!isSession) {
        error = "Not a VISLanto session file";
        return false;
    }
    try {
        if (!ReadBody(path, manifest, reader, session, limits, error)) {
            session = VislSession{};
            return false;
        }
    } catch (const json::exception& e) {
        session = VislSession{};
        error = std::string("Corrupt .visl session: ") + e.what();
        return false;
    } catch (const NumberRefused& e) {
        session = VislSession{};
        error = std::string("Corrupt .visl session: ") + e.what();
        return false;
    }
    return true;
}

bool RestoredHardfileMayWrite(const HostDirectoryMount& restored, const HostDirectoryMount& configured)
{
    if (restored.backingType != HostMountBacking::Hardfile) return false;
    if (!configured.enabled || configured.backingType != HostMountBacking::Hardfile || configured.readOnly)
        return false;
    std::error_code ec;
    const bool same = fs::equivalent(restored.hardfilePath, configured.hardfilePath, ec);
    return !ec && same;
}

bool RestoredFolderMayWrite(const fs::path& folder, const HostDirectoryMount* configured, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const HostDirectoryMount& mount = configured[i];
        if (!mount.enabled || mount.readOnly || mount.backingType != HostMountBacking::Directory) continue;
        std::error_code ec;
        const bool same = fs::equivalent(folder, mount.path, ec);
        if (!ec && same) return true;
    }
    return false;
}

std::vector<std::string> RestoredWritesToAsk(const VislSession& session, const HostDirectoryMount* configured,
                                             size_t count)
{
    std::vector<std::string> items;
    std::vector<fs::path> folders;
    const auto isFolder = [](const fs::path& path) {
        std::error_code ec;
        return !path.empty() && fs::is_directory(path, ec) && !ec;
    };
    for (size_t slot = 0; slot < session.hostMounts.size(); ++slot) {
        if (!session.hostMounts[slot] || !session.hostMounts[slot]->mount.enabled) continue;
        const HostDirectoryMount& mount = session.hostMounts[slot]->mount;
        if (mount.readOnly) continue;
        const char* drive = HostMountDeviceName(mount.device);
        if (mount.backingType == HostMountBacking::Hardfile) {
            std::error_code ec;
            if (!fs::is_regular_file(mount.hardfilePath, ec) || ec ||
                pathtext::LowerExtension(mount.hardfilePath) == ".hdz")
                continue;
            if (slot < count && RestoredHardfileMayWrite(mount, configured[slot])) continue;
            items.push_back(std::string(drive) + " (hardfile " + pathtext::GenericUtf8(mount.hardfilePath) + ")");
            continue;
        }
        if (mount.backingType != HostMountBacking::Directory || !isFolder(mount.path)) continue;
        folders.push_back(mount.path);
        if (RestoredFolderMayWrite(mount.path, configured, count)) continue;
        items.push_back(std::string(drive) + " (host folder " + pathtext::GenericUtf8(mount.path) + ")");
    }
    for (const VislDocument& document : session.documents) {
        if (document.kind != VislDocumentKind::HostDirectory || document.readOnly) continue;
        const fs::path folder =
            MountPathFromUtf8(document.canonicalPath.empty() ? document.originalPath : document.canonicalPath);
        if (!isFolder(folder) || RestoredFolderMayWrite(folder, configured, count)) continue;
        const bool shownByDrive = std::any_of(folders.begin(), folders.end(), [&folder](const fs::path& mounted) {
            std::error_code ec;
            return fs::equivalent(folder, mounted, ec) && !ec;
        });
        if (shownByDrive) continue;
        folders.push_back(folder);
        items.push_back("host folder " + pathtext::GenericUtf8(folder));
    }
    return items;
}

}  // namespace vsl::core
