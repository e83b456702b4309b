#include "core/debug/EmulatorStateOperations.h"

#include "emulator/AmigaEmulator.h"

namespace vsl::core {

namespace {

StateOpResult Fail(std::string message)
{
    StateOpResult result;
    result.error = std::move(message);
    return result;
}

void CopyInfo(StateOpResult& result, const EmulatorStateStore::StateInfo& info)
{
    result.name = info.name;
    result.bytes = info.bytes;
    result.frame = info.frame;
    result.persisted = info.persisted;
    result.coreVersion = info.coreVersion;
    result.document = info.document;
    result.created = info.created;
}

constexpr const char* kBadName = "name must be 1-64 characters of letters, digits, '-', '_' or '.'";

}  // namespace

StateOpResult SaveEmulatorState(AmigaEmulator& emulator, EmulatorStateStore& store, const std::string& name,
                                const std::string& document, bool persist)
{
    if (!EmulatorStateStore::IsValidName(name)) return Fail(kBadName);
    if (!emulator.IsRunning()) return Fail("emulator not running");
    // The machine as it stands, part-way through a frame after steps or steps back included: never the
    // state kept of the frame's start (for the frame history) or of a replay point.
    std::vector<uint8_t> bytes = emulator.SaveState();
    if (bytes.empty()) return Fail("core produced no snapshot (retro_serialize unsupported or failed)");
    std::string reason;
    const bool written = store.Save(name, std::move(bytes), emulator.GetTotalFrames(), emulator.GetCoreVersion(),
                                    document, persist, reason);
    StateOpResult result;
    result.ok = true;
    if (const std::optional<EmulatorStateStore::StateInfo> info = store.Info(name)) CopyInfo(result, *info);
    if (persist && !written) result.warning = "kept in memory only: " + reason;
    // The platter of a live drive and its head are outside the machine: the state cannot hold them.
    for (unsigned drive = 0; drive < 4; ++drive) {
        if (!emulator.IsBridgeDrive(drive)) continue;
        result.warning += std::string(result.warning.empty() ? "" : " ") +
                          "A drive is backed by real hardware; this state does not capture the physical disk or head "
                          "position and will not restore it.";
        break;
    }
    return result;
}

StateOpResult LoadEmulatorState(AmigaEmulator& emulator, EmulatorStateStore& store, const std::string& name,
                                const std::string& document)
{
    if (!EmulatorStateStore::IsValidName(name)) return Fail(kBadName);
    if (!emulator.IsRunning()) return Fail("emulator not running");
    EmulatorStateStore::StateInfo info;
    const std::optional<std::vector<uint8_t>> bytes = store.Load(name, info);
    if (!bytes) return Fail("no snapshot named '" + name + "'");
    const std::string& running = emulator.GetCoreVersion();
    if (!running.empty() && !info.coreVersion.empty() && running != info.coreVersion)
        return Fail("snapshot was taken on core " + info.coreVersion + ", this is " + running);
    if (!info.document.empty() && !document.empty() && info.document != document)
        return Fail("snapshot was taken with '" + info.document + "' mounted, this is '" + document + "'");
    // The fixed text first, as callers match it, then the core's own reason.
    if (!emulator.LoadState(*bytes))
        return Fail("core rejected the snapshot (size mismatch or incompatible state): " +
                    emulator.GetLastStateError());
    store.StateLoaded(name);
    StateOpResult result;
    result.ok = true;
    CopyInfo(result, info);
    return result;
}

}  // namespace vsl::core
