#include "app/DocumentIdentities.h"

#include "app/services/Logger.h"
#include "core/identify/TosecDatReader.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/ProfilePath.h"

#include <fmt/format.h>

#include <filesystem>
#include <utility>

namespace vsl::core {

namespace {

// The largest catalogue file read: the whole TOSEC set of the machine is far smaller.
constexpr uint64_t kMaxCatalogueBytes = 256ull * 1024 * 1024;

bool Running(IdentifyState state)
{
    return state != IdentifyState::Idle && state != IdentifyState::Complete && state != IdentifyState::Failed;
}

}  // namespace

DocumentIdentities::~DocumentIdentities()
{
    Shutdown();
}

void DocumentIdentities::StartCatalogue()
{
    // A catalogue the user put beside the settings comes first; else the working folder's.
    const std::filesystem::path profile = GetProfileFolder();
    std::error_code ec;
    if (!profile.empty() && std::filesystem::is_regular_file(profile / "tosec" / "tosec.json", ec))
        m_catalogue.InitializeFrom(profile);
    else
        m_catalogue.Initialize();
}

std::string DocumentIdentities::CatalogueProblem() const
{
    const TosecManager::LoadOutcome outcome = m_catalogue.Outcome();
    if (outcome == TosecManager::LoadOutcome::NotLoaded || outcome == TosecManager::LoadOutcome::Loaded) return {};
    if (outcome != TosecManager::LoadOutcome::Missing) return m_catalogue.LoadStatus();
    // The catalogue is not shipped: the user must be told the exact place the program looks in.
    std::error_code ec;
    const std::filesystem::path working = std::filesystem::current_path(ec);
    const std::filesystem::path profile = GetProfileFolder();
    std::string text = "No TOSEC catalogue is loaded, so no disk can be found in it. Put the catalogue file at \"";
    if (!profile.empty())
        text += (profile / "tosec" / "tosec.json").string() + "\" (or at \"" +
                (working / "tosec" / "tosec.json").string() + "\")";
    else
        text += (working / "tosec" / "tosec.json").string() + "\"";
    return text + ", or choose \"Load catalogue…\" to copy it there. TOSEC publishes its catalogue as DAT files "
                  "(tosecdev.org, the Amiga's among them): \"Load catalogue…\" reads those as they come, one after "
                  "another, and adds each to the catalogue.";
}

std::filesystem::path DocumentIdentities::CatalogueTarget() const
{
    std::filesystem::path folder = GetProfileFolder();
    if (folder.empty()) {
        std::error_code ec;
        folder = std::filesystem::current_path(ec);
    }
    return folder / "tosec" / "tosec.json";
}

std::optional<TosecManager::Parsed> DocumentIdentities::ImportCatalogue(const std::filesystem::path& source,
                                                                        const std::filesystem::path& target,
                                                                        std::string& error)
{
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadRegularFile(source, kMaxCatalogueBytes, bytes, nullptr, why)) {
        error = "The catalogue was not loaded: " + why;
        return std::nullopt;
    }
    // A DAT as TOSEC publishes it joins the catalogue already saved; the file written is catalogue JSON.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (TosecDatReader::LooksLikeDat(text)) {
        std::vector<uint8_t> saved;
        std::error_code exists;
        if (std::filesystem::is_regular_file(target, exists))
            ReadRegularFile(target, kMaxCatalogueBytes, saved, nullptr, why);
        std::string reason;
        size_t listed = 0;
        const std::optional<std::string> joined = TosecDatReader::AddToCatalogue(
            text, std::string_view(reinterpret_cast<const char*>(saved.data()), saved.size()), listed, reason);
        if (!joined) {
            error = fmt::format("'{}' is not a TOSEC catalogue, so it was not loaded: {}.", source.filename().string(),
                                reason);
            return std::nullopt;
        }
        if (listed == 0) {
            error =
                fmt::format("'{}' lists no disk images (no game in it has a ROM with an MD5), so it was not loaded.",
                            source.filename().string());
            return std::nullopt;
        }
        bytes.assign(joined->begin(), joined->end());
    }
    TosecManager::Parsed parsed =
        TosecManager::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (parsed.outcome != TosecManager::LoadOutcome::Loaded) {
        error = parsed.outcome == TosecManager::LoadOutcome::Malformed
                    ? fmt::format("'{}' is not a TOSEC catalogue, so it was not loaded: its JSON does not parse ({}).",
                                  source.filename().string(), parsed.parseError)
                    : fmt::format("'{}' is not a TOSEC catalogue, so it was not loaded: its JSON is not an array of "
                                  "games.",
                                  source.filename().string());
        return std::nullopt;
    }
    if (parsed.entries.empty()) {
        error = fmt::format("'{}' lists no disk images (no game in it has a ROM with an MD5), so it was not loaded.",
                            source.filename().string());
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) {
        error = fmt::format("The catalogue was not loaded: the folder '{}' could not be made ({}).",
                            target.parent_path().string(), ec.message());
        return std::nullopt;
    }
    SafeWriteOptions options;
    options.shownName = target.string();
    if (WriteFileSafely(target, FillWith(bytes.data(), bytes.size()), options, why) != SafeWriteStatus::Written) {
        error = "The catalogue was not loaded: " + why;
        return std::nullopt;
    }
    return parsed;
}

void DocumentIdentities::LoadCatalogue(const std::string& source, TaskQueue& tasks,
                                       std::function<void(const std::string& error)> done)
{
    if (m_loadingCatalogue) return;
    m_loadingCatalogue = true;
    const std::filesystem::path target = CatalogueTarget();
    Logger::Log(LogLevel::Info, "Identify: loading the TOSEC catalogue '{}' into '{}'", source, target.string());
    tasks.Post("load catalogue", [this, source, target, done = std::move(done)](CancelToken&) -> TaskQueue::UiHalf {
        auto error = std::make_shared<std::string>();
        auto parsed = std::make_shared<std::optional<TosecManager::Parsed>>(ImportCatalogue(source, target, *error));
        return [this, parsed, error, done] {
            m_loadingCatalogue = false;
            if (*parsed) {
                m_catalogue.Replace(std::move(**parsed));
                IdentifyAgainstNewCatalogue();
            } else {
                Logger::Log(LogLevel::Warning, "Identify: {}", *error);
            }
            if (done) done(*error);
        };
    });
}

void DocumentIdentities::IdentifyAgainstNewCatalogue()
{
    for (const auto& [id, identifier] : m_identifiers) {
        const IdentifyState state = identifier->State();
        if (Running(state) || state == IdentifyState::Idle) continue;
        const IdentifyResult result = identifier->GetResult();
        if (result.tosecFound || result.identified) continue;
        const auto path = m_paths.find(id);
        if (path == m_paths.end() || path->second.empty()) continue;
        m_reported.erase(id);
        identifier->StartTosecOnly(path->second);
    }
}

void DocumentIdentities::Shutdown()
{
    // The identifiers wait for the catalogue's loader; it always ends, so this order cannot hang.
    // A request still on the network is cut short rather than waited for.
    for (const auto& [id, identifier] : m_identifiers) identifier->Cancel();
    for (const auto& identifier : m_parked) identifier->Cancel();
    m_identifiers.clear();
    m_parked.clear();
    m_catalogue.Shutdown();
}

void DocumentIdentities::Identify(uint32_t documentId, const std::string& path,
                                  std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    Drop(documentId, false);
    auto identifier = std::make_unique<DiskIdentifier>(m_catalogue);
    identifier->SetOnlineSettings(m_online);
    identifier->SetSourceBytes(std::move(bytes));
    if (!path.empty()) {
        if (identifier->IsInCache(path)) {
            Logger::Log(LogLevel::Info, "Disk already identified in cache, loading in background: {}", path);
            identifier->StartIdentify(path);
        } else {
            identifier->StartTosecOnly(path);
        }
    }
    m_paths[documentId] = path;
    m_identifiers[documentId] = std::move(identifier);
}

bool DocumentIdentities::IdentifyFully(uint32_t documentId, const std::string& path,
                                       const std::function<std::shared_ptr<const std::vector<uint8_t>>()>& bytes)
{
    DiskIdentifier* identifier = IdentifierOf(documentId);
    if (identifier == nullptr) {
        auto made = std::make_unique<DiskIdentifier>(m_catalogue);
        made->SetSourceBytes(bytes());
        identifier = made.get();
        m_paths[documentId] = path;
        m_identifiers[documentId] = std::move(made);
    }
    identifier->SetOnlineSettings(m_online);
    const IdentifyState state = identifier->State();
    if (state == IdentifyState::Hashing || state == IdentifyState::SearchingHash ||
        state == IdentifyState::SearchingName)
        return false;
    m_reported.erase(documentId);
    identifier->StartIdentify(path);
    return true;
}

void DocumentIdentities::SetOnlineSettings(const IdentifyOnlineSettings& settings)
{
    m_online = settings;
    for (const auto& [id, identifier] : m_identifiers) identifier->SetOnlineSettings(settings);
}

void DocumentIdentities::ActiveDocumentChanged(uint32_t documentId)
{
    if (DiskIdentifier* identifier = IdentifierOf(documentId)) identifier->RefreshFromCache();
}

void DocumentIdentities::Forget(uint32_t documentId)
{
    Drop(documentId, true);
}

void DocumentIdentities::Drop(uint32_t documentId, bool documentClosed)
{
    m_reported.erase(documentId);
    const auto path = m_paths.find(documentId);
    const std::string documentPath = path != m_paths.end() ? path->second : std::string();
    if (path != m_paths.end()) m_paths.erase(path);
    auto it = m_identifiers.find(documentId);
    if (it == m_identifiers.end()) return;
    std::unique_ptr<DiskIdentifier> identifier = std::move(it->second);
    m_identifiers.erase(it);
    // Destroying a working identifier would hold up the frame until its job ends.
    if (!Running(identifier->State())) return;
    if (documentClosed) {
        std::string name = std::filesystem::path(documentPath).filename().string();
        if (name.empty()) name = identifier->GetResult().hashedFileName;
        Logger::Log(LogLevel::Info, "Identification running for closed document '{}', keeping in background", name);
    }
    m_parked.push_back(std::move(identifier));
}

void DocumentIdentities::Poll()
{
    std::erase_if(m_parked,
                  [](const std::unique_ptr<DiskIdentifier>& identifier) { return !Running(identifier->State()); });
    for (const auto& [id, identifier] : m_identifiers) {
        if (m_reported.contains(id) || identifier->State() != IdentifyState::Complete) continue;
        m_reported.insert(id);
        const DocumentIdentity identity = DescribeIdentifier(*identifier);
        const std::string fileName = identifier->GetResult().hashedFileName;
        if (identity.matched)
            Logger::Log(LogLevel::Info, "Identify: '{}' is {}", fileName, identity.name);
        else
            Logger::Log(LogLevel::Info, "Identify: '{}': {}", fileName, identity.text);
        if (onIdentified) onIdentified(id, identifier->GetResult());
    }
}

DiskIdentifier* DocumentIdentities::IdentifierOf(uint32_t documentId) const
{
    const auto it = m_identifiers.find(documentId);
    return it != m_identifiers.end() ? it->second.get() : nullptr;
}

bool DocumentIdentities::Describe(uint32_t documentId, DocumentIdentity& out) const
{
    const DiskIdentifier* identifier = IdentifierOf(documentId);
    if (identifier == nullptr) return false;
    out = DescribeIdentifier(*identifier);
    return true;
}

std::string DocumentIdentities::Summary(uint32_t activeDocumentId) const
{
    const std::string problem = CatalogueProblem();
    std::string text = !m_catalogue.IsLoaded() ? "The TOSEC catalogue is loading..."
                       : problem.empty()       ? m_catalogue.LoadStatus()
                                               : problem;
    DocumentIdentity identity;
    if (activeDocumentId != 0 && Describe(activeDocumentId, identity)) text += "\nThis disk: " + identity.text;
    text += m_online.allowOnline ? "\nOnline look-ups: on."
                                 : "\nOnline look-ups: off (only the catalogue and the cache answer).";
    return text;
}

DocumentIdentity DocumentIdentities::DescribeIdentifier(const DiskIdentifier& identifier) const
{
    DocumentIdentity identity;
    const IdentifyState state = identifier.State();
    const IdentifyResult result = identifier.GetResult();
    identity.running = Running(state);
    identity.md5 = result.md5;
    if (identity.running) {
        identity.text = m_catalogue.IsLoaded() ? identifier.GetStatusMessage() : "Waiting for the TOSEC catalogue...";
    } else if (result.tosecFound) {
        identity.matched = true;
        identity.name = !result.tosecRomName.empty() ? result.tosecRomName : result.tosecTitle;
        identity.text = identity.name;
    } else if (result.identified && !result.name.empty()) {
        identity.name = result.name;
        identity.text = result.name;
    } else if (state == IdentifyState::Idle) {
        identity.text = "Not identified yet.";
    } else if (m_catalogue.Outcome() != TosecManager::LoadOutcome::Loaded) {
        // No catalogue, or a damaged one: say so rather than "not listed".
        identity.text = CatalogueProblem();
    } else if (result.md5.empty()) {
        identity.text = "The image could not be read for identification.";
    } else {
        identity.text = identifier.GetStatusMessage();
    }
    return identity;
}

}  // namespace vsl::core
