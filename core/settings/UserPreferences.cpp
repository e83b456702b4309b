#include "core/settings/UserPreferences.h"

#include "app/services/JsonRead.h"
#include "app/services/JsonText.h"
#include "app/services/Logger.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/HardfileFields.h"
#include "core/settings/ProfilePath.h"
#include "core/settings/SettingsJson.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vsl::core {
namespace {

using nlohmann::json;
using settingsjson::ArrayMember;
using settingsjson::Member;
using settingsjson::ObjectMember;
using Preferences = UserPreferences::Preferences;

constexpr const char* kFileName = "user_prefs.json";
constexpr size_t kMaxFileBytes = size_t{64} << 20;
constexpr size_t kMaxRecent = 10;

// Marks a setting read by the "integer (any)" rule: any JSON integer cut to 32 bits.
template <typename T>
struct AnyInt {
    T& value;
};
template <typename T>
AnyInt(T&) -> AnyInt<T>;

// Every scalar setting is listed once, in a visitor, and the same list drives reading and writing,
// so no key can be written but not read back or the other way round.
struct JsonReader {
    const json& object;
    void operator()(const char* key, bool& value) const { jsonread::ReadIf(object, key, value); }
    void operator()(const char* key, int& value) const { jsonread::ReadIf(object, key, value); }
    void operator()(const char* key, float& value) const { jsonread::ReadIf(object, key, value); }
    void operator()(const char* key, std::string& value) const { jsonread::ReadIf(object, key, value); }
    void operator()(const char* key, AnyInt<int> value) const { settingsjson::ReadAnyInt(object, key, value.value); }
};

struct JsonWriter {
    json& object;
    void operator()(const char* key, const bool& value) const { object[key] = value; }
    void operator()(const char* key, const int& value) const { object[key] = value; }
    void operator()(const char* key, const float& value) const { object[key] = static_cast<double>(value); }
    void operator()(const char* key, const std::string& value) const { object[key] = value; }
    void operator()(const char* key, AnyInt<const int> value) const { object[key] = value.value; }
};

template <typename P, typename F>
void VisitTopLevel(P& p, const F& f)
{
    f("windowWidth", p.windowWidth);
    f("windowHeight", p.windowHeight);
    f("windowX", p.windowX);
    f("windowY", p.windowY);
    f("maximized", p.maximized);
    f("openImagesWriteProtected", p.openImagesWriteProtected);

    f("gwDriveIndex", p.gwDriveIndex);
    f("gwFormatIndex", p.gwFormatIndex);
    f("gwVerify", p.gwVerify);
    f("gwPreErase", p.gwPreErase);
    f("gwEraseEmpty", p.gwEraseEmpty);
    f("gwReadVerify", p.gwReadVerify);

    f("fbAssignedDrive", AnyInt{p.fbAssignedDrive});
    f("showLiveFloppy", p.showLiveFloppy);
    f("keyboardJoystick", p.keyboardJoystick);

    f("showBlock", p.showBlock);
    f("showBlockDetails", p.showBlockDetails);
    f("showDiskBitmap", p.showDiskBitmap);
    f("showBlockTypeMap", p.showBlockTypeMap);
    f("showNdosMap", p.showNdosMap);
    f("showBlockChangeMap", p.showBlockChangeMap);
    f("showIdentifyDisk", p.showIdentifyDisk);
    f("showLog", p.showLog);
    f("showEmulator", p.showEmulator);
    f("showDebugger", p.showDebugger);
    f("showMemoryMap", p.showMemoryMap);
    f("showDebugCpu", p.showDebugCpu);
    f("showDebugCustom", p.showDebugCustom);
    f("showDebugDisassembly", p.showDebugDisassembly);
    f("showDebugCopper", p.showDebugCopper);
    f("showDebugMemory", p.showDebugMemory);
    f("showDebugBreakpoints", p.showDebugBreakpoints);
    f("showDebugDisplay", p.showDebugDisplay);
    f("showDebugSprites", p.showDebugSprites);
    f("showDebugBitplanes", p.showDebugBitplanes);
    f("showDebugAudio", p.showDebugAudio);
    f("showOrlimarBitmaps", p.showOrlimarBitmaps);
    f("showDebugCia", p.showDebugCia);
    f("showDebugCallStack", p.showDebugCallStack);
    f("showDebugTrainer", p.showDebugTrainer);
    f("showDebugProfile", p.showDebugProfile);
    f("showDebugConsole", p.showDebugConsole);
    f("showBreakpoints", p.showBreakpoints);
    f("showAnnotations", p.showAnnotations);
    f("showBlitter", p.showBlitter);
    f("showRegisterOps", p.showRegisterOps);
    f("showDiskIo", p.showDiskIo);
    f("showZevrok", p.showZevrok);
    f("showBlitterMinterm", p.showBlitterMinterm);
    f("showDmaStats", p.showDmaStats);
    f("showFrameScrubber", p.showFrameScrubber);
    f("showPerfOverlay", p.showPerfOverlay);
    f("showPerfGraph", p.showPerfGraph);
    f("showTosecBrowser", p.showTosecBrowser);
    f("showMcpActivity", p.showMcpActivity);

    f("coreVerboseLog", p.coreVerboseLog);
    f("orlimarDebugEnabled", p.orlimarDebugEnabled);
    f("captureBlitDestData", p.captureBlitDestData);
    f("paletteVis", p.paletteVis);
    f("bplcon1Scroll", p.bplcon1Scroll);
    f("registerOpsSource", p.registerOpsSource);
    f("registerOpsChangedOnly", p.registerOpsChangedOnly);
    f("frameScrubberUnit", p.frameScrubberUnit);
    f("frameScrubberShowInstrNumbers", p.frameScrubberShowInstrNumbers);
    f("frameScrubberHeatMap", p.frameScrubberHeatMap);
    f("privateFeatures", p.privateFeatures);
    f("onboardingDone", p.onboardingDone);
    f("onboardingHeld", p.onboardingHeld);

    f("frameHistoryEnabled", p.frameHistoryEnabled);
    f("frameHistoryBudgetMB", p.frameHistoryBudgetMB);
    f("frameHistoryMaxFrames", p.frameHistoryMaxFrames);
    f("frameHistoryKeyframeInterval", p.frameHistoryKeyframeInterval);
    f("frameHistoryPersistInSession", p.frameHistoryPersistInSession);
    f("frameHistoryThumbnails", p.frameHistoryThumbnails);
    f("frameHistoryThumbnailInterval", p.frameHistoryThumbnailInterval);

    f("spritesScanlinesPanelW", p.spritesScanlinesPanelW);
    f("spritesDetailPanelH", p.spritesDetailPanelH);
    f("memMapLeftColumnW", p.memMapLeftColumnW);
    f("memMapPreviewH", p.memMapPreviewH);
    f("memoryBytesPerLine", p.memoryBytesPerLine);
    f("blockBytesPerLine", p.blockBytesPerLine);
    f("blockShowTrack", p.blockShowTrack);
    f("transitionDuration", p.transitionDuration);

    f("gdbEnabled", p.gdbEnabled);
    f("gdbPort", p.gdbPort);
    f("mcpEnabled", p.mcpEnabled);
    f("mcpPort", p.mcpPort);
    f("mcpToken", p.mcpToken);

    f("zevrokPython", p.zevrokPython);
    f("zevrokTools", p.zevrokTools);

    f("focusedWindow", p.focusedWindow);
    f("activeWorkspace", p.activeWorkspace);
    f("screenProfile", p.screenProfile);

    f("emulatorModel", p.emulatorModel);
    f("emulatorRunWhenHidden", p.emulatorRunWhenHidden);
    f("emulatorVolume", AnyInt{p.emulatorVolume});
    f("kickstartRomDir", p.kickstartRomDir);
    f("cdImagePath", p.cdImagePath);
    f("serialPort", p.serialPort);
    f("parallelOutputPath", p.parallelOutputPath);
    f("midiOutDevice", AnyInt{p.midiOutDevice});
    f("midiInDevice", AnyInt{p.midiInDevice});
    f("updateFeedUrl", p.updateFeedUrl);
    f("consoleFileFolder", p.consoleFileFolder);
    f("identifyOnline", p.identifyOnline);
    f("gameDatabaseUrl", p.gameDatabaseUrl);
    f("gameDatabaseUser", p.gameDatabaseUser);
    f("gameDatabasePassword", p.gameDatabasePassword);
    f("demoDatabaseUrl", p.demoDatabaseUrl);
    f("demoSiteUrl", p.demoSiteUrl);

    f("fontName", p.fontName);
}

template <typename S, typename F>
void VisitFloppySlot(S& s, const F& f)
{
    f("hardwareType", s.hardwareType);
    f("comPort", s.comPort);
    f("bridgeMode", s.bridgeMode);
    f("bridgeDensity", s.bridgeDensity);
    f("driveCable", s.driveCable);
    f("autoCache", s.autoCache);
    f("smartSpeed", s.smartSpeed);
    f("allowWrites", s.allowWrites);
}

template <typename D, typename F>
void VisitDisplayFilters(D& d, const F& f)
{
    f("windowOpen", d.windowOpen);
    f("scanlines", d.scanlines);
    f("scanlineStrength", d.scanlineStrength);
    f("crt", d.crt);
    f("maskStrength", d.maskStrength);
    f("glowStrength", d.glowStrength);
    f("curvature", d.curvature);
    f("curveAmount", d.curveAmount);
    f("vignetteStrength", d.vignetteStrength);
    f("colorGrade", d.colorGrade);
    f("gamma", d.gamma);
    f("contrast", d.contrast);
    f("saturation", d.saturation);
    f("warmth", d.warmth);
}

template <typename V, typename F>
void VisitVideoCapture(V& v, const F& f)
{
    f("codec", v.codec);
    f("quality", v.quality);
    f("4k", v.use4k);
    f("path", v.path);
    f("ffmpegPath", v.ffmpegPath);
}

template <typename W, typename F>
void VisitWhdload(W& w, const F& f)
{
    f("buttonWait", w.buttonWait);
    f("noWriteCache", w.noWriteCache);
    f("prefsMode", w.prefsMode);
    f("theme", w.theme);
}

template <typename B, typename F>
void VisitBlitOverlay(B& b, const F& f)
{
    f("enabled", b.enabled);
    f("useProvenance", b.useProvenance);
    f("outlineAll", b.outlineAll);
    f("opacity", b.opacity);
    f("decayFrames", b.decayFrames);
}

template <typename B, typename F>
void VisitBlocks(B& b, const F& f)
{
    f("copperEnabled", b.copperEnabled);
    f("copperStart", b.copperStart);
    f("copperEnd", b.copperEnd);
    f("bplptrMask", b.bplptrMask);
    f("bplptrStart", b.bplptrStart);
    f("bplptrEnd", b.bplptrEnd);
    f("blitterWrites", b.blitterWrites);
}

template <typename R, typename F>
void VisitRaster(R& r, const F& f)
{
    f("enabled", r.enabled);
    f("showCopper", r.showCopper);
    f("showWaitSpans", r.showWaitSpans);
    f("showCopperWanted", r.showCopperWanted);
    f("showBlanking", r.showBlanking);
    f("showGeometryEvents", r.showGeometryEvents);
    f("channelMask", r.channelMask);
    f("opacity", r.opacity);
}

template <typename S, typename F>
void VisitSource(S& s, const F& f)
{
    f("showInDisassembly", s.showInDisassembly);
    f("detail", s.detail);
    f("maxGapLines", s.maxGapLines);
    f("tabWidth", s.tabWidth);
    f("showFileHeaders", s.showFileHeaders);
    f("showLineNumbers", s.showLineNumbers);
}

template <typename B, typename F>
void VisitBitplanes(B& b, const F& f)
{
    f("sourceMode", b.sourceMode);
    f("manualBplCount", b.manualBplCount);
    f("manualWidth", b.manualWidth);
    f("manualHeight", b.manualHeight);
    f("manualModulo1", b.manualModulo1);
    f("manualModulo2", b.manualModulo2);
    f("useManualModulo1", b.useManualModulo1);
    f("useManualModulo2", b.useManualModulo2);
    f("interleavedAuto", b.interleavedAuto);
    f("interleavedForce", b.interleavedForce);
    f("useRegisterPointers", b.useRegisterPointers);
    f("useManualStride1", b.useManualStride1);
    f("useManualStride2", b.useManualStride2);
    f("manualStride1", b.manualStride1);
    f("manualStride2", b.manualStride2);
    f("overrideWidth", b.overrideWidth);
    f("overrideHeight", b.overrideHeight);
    f("applyPalette", b.applyPalette);
    f("showComposite", b.showComposite);
    f("zoom", b.zoom);
    f("lockAspect", b.lockAspect);
    f("fitToWindow", b.fitToWindow);
    f("showInspector", b.showInspector);
}

template <typename A, typename F>
void VisitAudio(A& a, const F& f)
{
    f("filterMode", a.filterMode);
    f("filterModel", a.filterModel);
    f("timeBaseSamples", a.timeBaseSamples);
    f("yZoom", a.yZoom);
    f("showRegisters", a.showRegisters);
}

// Inside "screenProfiles" the ints follow the "integer (any)" rule.
template <typename S, typename F>
void VisitScreenProfile(S& s, const F& f)
{
    f("fontName", s.fontName);
    f("windowWidth", AnyInt{s.windowWidth});
    f("windowHeight", AnyInt{s.windowHeight});
    f("windowX", AnyInt{s.windowX});
    f("windowY", AnyInt{s.windowY});
    f("maximized", s.maximized);
    f("spritesScanlinesPanelW", s.spritesScanlinesPanelW);
    f("spritesDetailPanelH", s.spritesDetailPanelH);
    f("memMapLeftColumnW", s.memMapLeftColumnW);
    f("memMapPreviewH", s.memMapPreviewH);
    f("memoryBytesPerLine", AnyInt{s.memoryBytesPerLine});
}

// Calls f(top-level setting, profile record's setting) for each of the twelve per-profile settings.
template <typename Top, typename Record, typename F>
void PairScreenProfileFields(Top& top, Record& record, F f)
{
    f(top.fonts, record.fonts);
    f(top.fontName, record.fontName);
    f(top.windowWidth, record.windowWidth);
    f(top.windowHeight, record.windowHeight);
    f(top.windowX, record.windowX);
    f(top.windowY, record.windowY);
    f(top.maximized, record.maximized);
    f(top.spritesScanlinesPanelW, record.spritesScanlinesPanelW);
    f(top.spritesDetailPanelH, record.spritesDetailPanelH);
    f(top.memMapLeftColumnW, record.memMapLeftColumnW);
    f(top.memMapPreviewH, record.memMapPreviewH);
    f(top.memoryBytesPerLine, record.memoryBytesPerLine);
}

// Writes one settings group as a fresh JSON object.
template <typename G, typename Visit>
json GroupJson(const G& group, Visit visit)
{
    json object = json::object();
    visit(group, JsonWriter{object});
    return object;
}

json StringList(const std::vector<std::string>& list)
{
    json array = json::array();
    for (const auto& text : list) {
        array.push_back(text);
    }
    return array;
}

void KeepFirst(std::vector<std::string>& list, size_t count)
{
    if (list.size() > count) {
        list.resize(count);
    }
}

// Removes earlier copies of entry, puts it first and keeps at most kMaxRecent entries.
void PushRecent(std::vector<std::string>& list, const std::string& entry)
{
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    list.insert(list.begin(), entry);
    KeepFirst(list, kMaxRecent);
}

void ClampFloppySlot(Preferences::FloppySlotPrefs& slot)
{
    slot.bridgeMode = std::clamp(slot.bridgeMode, 0, 3);
    slot.bridgeDensity = std::clamp(slot.bridgeDensity, 0, 2);
    slot.driveCable = std::clamp(slot.driveCable, 0, 5);
}

void ReadLegacyFloppySlot(const json& root, Preferences& p)
{
    if (ArrayMember(root, "fbSlots") != nullptr) {
        return;
    }
    if (Member(root, "fbHardwareType") == nullptr && Member(root, "fbComPort") == nullptr) {
        return;
    }
    auto& slot = p.fbSlots[static_cast<size_t>(p.fbAssignedDrive)];
    jsonread::ReadIf(root, "fbHardwareType", slot.hardwareType);
    jsonread::ReadIf(root, "fbComPort", slot.comPort);
    jsonread::ReadIf(root, "fbBridgeMode", slot.bridgeMode);
    jsonread::ReadIf(root, "fbBridgeDensity", slot.bridgeDensity);
    jsonread::ReadIf(root, "fbDriveCable", slot.driveCable);
    jsonread::ReadIf(root, "fbAutoCache", slot.autoCache);
    jsonread::ReadIf(root, "fbSmartSpeed", slot.smartSpeed);
}

void ReadFloppySlots(const json& root, Preferences& p)
{
    if (const json* slots = ArrayMember(root, "fbSlots")) {
        for (size_t i = 0; i < p.fbSlots.size() && i < slots->size(); ++i) {
            VisitFloppySlot(p.fbSlots[i], JsonReader{(*slots)[i]});  // a non-object reads nothing
        }
    }
    ReadLegacyFloppySlot(root, p);
    for (auto& slot : p.fbSlots) {
        ClampFloppySlot(slot);
    }
}

void ReadPanels(const json& root, std::vector<UserPreferences::PanelDef>& panels)
{
    const json* list = ArrayMember(root, "panels");
    if (list == nullptr) {
        return;
    }
    for (const auto& element : *list) {
        UserPreferences::PanelDef panel;
        jsonread::ReadIf(element, "name", panel.name);
        settingsjson::ReadUnsigned(element, "id", panel.id);
        if (!panel.name.empty() && panel.id != 0) {
            panels.push_back(std::move(panel));
        }
    }
}

void ReadEmulatorSettings(const json& root, Preferences& p)
{
    if (!settingsjson::ReadStringMap(root, "emulatorSettings", p.emulatorSettings)) {
        return;
    }
    UserPreferences::MigrateLegacyFloppySound(p.emulatorSettings);
    // Accuracy is chosen by the machine model now; stale per-user overrides would fight it.
    for (const char* key :
         {"puae_cpu_compatible", "puae_cpu_cycle_exact", "puae_cpu_memory_cycle_exact", "puae_blitter_cycle_exact"}) {
        p.emulatorSettings.erase(key);
    }
}

void ReadScreenProfiles(const json& root, Preferences& p)
{
    const json* profiles = ObjectMember(root, "screenProfiles");
    if (profiles == nullptr) {
        return;
    }
    for (const auto& [name, value] : profiles->items()) {
        if (!value.is_object() || name == p.screenProfile) {
            continue;
        }
        UserPreferences::ScreenProfilePrefs stored;
        if (const json* fonts = Member(value, "fonts")) {
            stored.fonts = UserPreferences::FontPrefsFromJson(*fonts, UserPreferences::FontPrefs{});
        }
        VisitScreenProfile(stored, JsonReader{value});
        p.screenProfiles[name] = std::move(stored);
    }
}

void ReadDebuggerWindows(const json& root, Preferences& p)
{
    jsonread::ReadIf(root, "showBlitProvenance", p.blitOverlay.enabled);  // older files
    if (const json* overlay = Member(root, "blitOverlay")) {
        VisitBlitOverlay(p.blitOverlay, JsonReader{*overlay});
    }
    p.blitOverlay.opacity = std::clamp(p.blitOverlay.opacity, 0.0f, 1.0f);
    p.blitOverlay.decayFrames = std::clamp(p.blitOverlay.decayFrames, 1, 30);

    if (const json* blocks = Member(root, "blocks")) {
        VisitBlocks(p.blocks, JsonReader{*blocks});
    }
    if (const json* raster = Member(root, "raster")) {
        bool showDma = true;
        if (jsonread::ReadIf(*raster, "showDma", showDma) && !showDma) {
            p.raster.channelMask = 0;
        }
        VisitRaster(p.raster, JsonReader{*raster});
    }
    if (const json* source = Member(root, "source")) {
        VisitSource(p.source, JsonReader{*source});
        if (ArrayMember(*source, "searchRoots") != nullptr) {
            p.source.searchRoots.clear();
            settingsjson::ReadStringList(*source, "searchRoots", p.source.searchRoots);
        }
    }
    if (const json* bitplanes = Member(root, "bitplanes")) {
        VisitBitplanes(p.bitplanes, JsonReader{*bitplanes});
        if (const json* pointers = ArrayMember(*bitplanes, "manualPointers")) {
            for (size_t i = 0; i < p.bitplanes.manualPointers.size() && i < pointers->size(); ++i) {
                settingsjson::ReadUnsignedValue((*pointers)[i], p.bitplanes.manualPointers[i]);
            }
        }
    }
    if (const json* audio = Member(root, "audio")) {
        VisitAudio(p.audio, JsonReader{*audio});
        int mask = p.audio.channelMask;
        if (jsonread::ReadIf(*audio, "channelMask", mask)) {
            p.audio.channelMask = static_cast<uint8_t>(mask);
        }
    }
    p.audio.channelMask &= 0x0F;
}

json MountJson(const HostDirectoryMount& mount, const char* deviceName)
{
    json object = {
        {"device", deviceName},       {"enabled", mount.enabled},   {"directory", PathToJsonText(mount.path)},
        {"label", mount.volumeLabel}, {"readOnly", mount.readOnly}, {"bootPriority", mount.bootPriority},
    };
    WriteHardfileFields(object, mount);
    return object;
}

HostDirectoryMount DefaultMount(HostMountDevice device)
{
    HostDirectoryMount mount;
    mount.device = device;
    mount.volumeLabel = HostMountDeviceName(device);
    return mount;
}

}  // namespace

UserPreferences::Preferences::Preferences()
    : hostDirectoryMounts{DefaultMount(HostMountDevice::DH0), DefaultMount(HostMountDevice::DH1)}
{}

UserPreferences::UserPreferences(MountValidator validator)
    : UserPreferences(ProfilePath(kFileName), std::move(validator))
{}

UserPreferences::UserPreferences(const std::filesystem::path& file, MountValidator validator)
    : filePath(file.string()), m_validateMounts(std::move(validator))
{
    Load();
}

void UserPreferences::Load()
{
    const FileReadResult file = ReadWholeFile(filePath, kMaxFileBytes);
    m_firstStart = file.status == FileReadStatus::Missing;
    if (file.status == FileReadStatus::Missing || file.status == FileReadStatus::Unreadable) {
        return;
    }
    fileFoundAtLoad = true;
    try {
        if (file.status == FileReadStatus::TooLarge) {
            throw std::length_error("settings file too large");
        }
        ReadFrom(ParseJsonOrThrow(file.bytes));
    } catch (const std::exception&) {
        // The parser's message can quote the file, which holds the MCP token: it is never logged.
        prefs = Preferences{};
        KeepBadCopy(filePath);
        Logger::Log(LogLevel::Warning, "Settings: {} could not be read; using defaults (the file is kept as {}.bad)",
                    filePath, filePath);
    }
}

void UserPreferences::ReadFrom(const json& root)
{
    if (!root.is_object()) {
        return;
    }
    Preferences& p = prefs;
    VisitTopLevel(p, JsonReader{root});

    settingsjson::ReadStringList(root, "recentFiles", p.recentFiles);
    KeepFirst(p.recentFiles, kMaxRecent);
    settingsjson::ReadStringList(root, "recentDirectories", p.recentDirectories);
    settingsjson::ReadStringList(root, "keptCopiesOffered", p.keptCopiesOffered);
    KeepFirst(p.keptCopiesOffered, 200);  // as many as a start lists
    KeepFirst(p.recentDirectories, kMaxRecent);

    if (p.fbAssignedDrive < 0 || p.fbAssignedDrive > 3) {
        p.fbAssignedDrive = 0;
    }
    ReadFloppySlots(root, p);

    if (!settingsjson::ReadStringMap(root, "controllerTypes", p.controllerTypes)) {
        jsonread::ReadIf(root, "controllerType", p.controllerType);  // older files: one controller
    }

    p.frameHistoryThumbnailInterval = std::max(p.frameHistoryThumbnailInterval, 1);
    p.frameHistoryMaxFrames = std::max(p.frameHistoryMaxFrames, 0);

    if (ArrayMember(root, "zevrokTrustedKits") != nullptr) {
        p.zevrokTrustedKits.clear();
        settingsjson::ReadStringList(root, "zevrokTrustedKits", p.zevrokTrustedKits);
    }
    ReadPanels(root, p.panels);

    ReadEmulatorSettings(root, p);
    p.emulatorVolume = std::clamp(p.emulatorVolume, 0, 100);
    std::string launchMode;
    if (jsonread::ReadIf(root, "vislantoLaunchMode", launchMode) &&
        (launchMode == "automatic" || launchMode == "host_directory" || launchMode == "bootable_adf")) {
        p.vislantoLaunchMode = launchMode;
    }

    if (const json* filters = Member(root, "displayFilters")) {
        VisitDisplayFilters(p.displayFilters, JsonReader{*filters});
    }
    if (const json* capture = ObjectMember(root, "videoCapture")) {
        VisitVideoCapture(p.videoCapture, JsonReader{*capture});
    }
    p.videoCapture.quality = p.videoCapture.quality < 0 ? -1 : std::min(p.videoCapture.quality, 51);
    if (const json* whdload = ObjectMember(root, "whdload")) {
        VisitWhdload(p.whdload, JsonReader{*whdload});
    }
    p.whdload.prefsMode = std::clamp(p.whdload.prefsMode, 0, 3);
    p.whdload.theme = std::clamp(p.whdload.theme, 0, 1);

    if (const json* mounts = ArrayMember(root, "hostDirectoryMounts")) {
        ReadHostMounts(*mounts);
    }
    if (const json* roms = Member(root, "hardDriveControllerRoms")) {
        p.hardDriveControllerRoms = ControllerRomsFromJson(*roms);
    }
    if (const json* groups = ArrayMember(root, "hardDriveGroupsOpen")) {
        for (size_t i = 0; i < p.hardDriveGroupsOpen.size() && i < groups->size(); ++i) {
            if ((*groups)[i].is_boolean()) {
                p.hardDriveGroupsOpen[i] = (*groups)[i].get<bool>();
            }
        }
    }

    if (const json* fonts = ObjectMember(root, "fonts")) {
        p.fonts = FontPrefsFromJson(*fonts, p.fonts);
    }
    ReadScreenProfiles(root, p);
    ReadDebuggerWindows(root, p);
}

void UserPreferences::ReadHostMounts(const json& list)
{
    auto& mounts = prefs.hostDirectoryMounts;
    std::string error;
    for (size_t i = 0; i < mounts.size() && i < list.size(); ++i) {
        const json& element = list[i];
        if (!element.is_object()) {
            continue;
        }
        const auto device = i == 0 ? HostMountDevice::DH0 : HostMountDevice::DH1;
        HostDirectoryMount mount = mounts[i];
        mount.device = device;  // the position decides, whatever "device" says
        jsonread::ReadIf(element, "enabled", mount.enabled);
        std::string directory;
        if (jsonread::ReadIf(element, "directory", directory)) {
            mount.path = PathFromJsonText(directory);
        }
        jsonread::ReadIf(element, "label", mount.volumeLabel);
        jsonread::ReadIf(element, "readOnly", mount.readOnly);
        settingsjson::ReadAnyInt(element, "bootPriority", mount.bootPriority);
        ReadHardfileFields(element, mount);
        if (mount.enabled && m_validateMounts) {
            std::array<HostDirectoryMount, 2> alone{DefaultMount(HostMountDevice::DH0),
                                                    DefaultMount(HostMountDevice::DH1)};
            alone[i] = mount;
            if (m_validateMounts(alone, error, false)) {
                mount = alone[i];
            } else {
                mount.enabled = false;
                NoteMountTurnedOff(mount, error);
            }
        }
        mounts[i] = std::move(mount);
    }
    if (!m_validateMounts) {
        return;
    }
    auto pair = mounts;
    if (m_validateMounts(pair, error, false)) {
        mounts = pair;
        return;
    }
    const std::string together = error;
    const bool dh1WasOn = mounts[1].enabled;
    mounts[1].enabled = false;
    pair = mounts;
    if (m_validateMounts(pair, error, false)) {
        mounts = pair;
        if (dh1WasOn) NoteMountTurnedOff(mounts[1], together);
        return;
    }
    mounts[0].enabled = false;
    NoteMountTurnedOff(mounts[0], error);
}

void UserPreferences::NoteMountTurnedOff(const HostDirectoryMount& mount, const std::string& why)
{
    const std::string device = HostMountDeviceName(mount.device);
    // The check's sentences begin with the drive's name; the note says it once.
    std::string reason = why.rfind(device + ": ", 0) == 0 ? why.substr(device.size() + 2) : why;
    if (reason.empty()) reason = "the drive was refused";
    const std::filesystem::path& backing =
        mount.backingType == HostMountBacking::Hardfile ? mount.hardfilePath : mount.path;
    const std::string where = backing.empty() ? std::string() : " (" + PathToJsonText(backing) + ")";
    std::string note = fmt::format("{} was turned off when the settings were read: {}{}. The machine starts without "
                                   "it; choose the drive again in Hard Drives.",
                                   device, reason, where);
    Logger::Log(LogLevel::Warning, "Settings: {}", note);
    m_mountNotes.push_back(std::move(note));
}

json UserPreferences::ToJson() const
{
    const Preferences& p = prefs;
    json root = json::object();
    VisitTopLevel(p, JsonWriter{root});

    root["recentFiles"] = StringList(p.recentFiles);
    root["recentDirectories"] = StringList(p.recentDirectories);
    root["keptCopiesOffered"] = StringList(p.keptCopiesOffered);
    json slots = json::array();
    for (const auto& slot : p.fbSlots) {
        slots.push_back(GroupJson(slot, [](const auto& g, const auto& f) { VisitFloppySlot(g, f); }));
    }
    root["fbSlots"] = std::move(slots);
    root["controllerTypes"] = p.controllerTypes;
    root["controllerType"] = p.controllerType;
    root["zevrokTrustedKits"] = StringList(p.zevrokTrustedKits);
    json panels = json::array();
    for (const auto& panel : p.panels) {
        panels.push_back(json{{"name", panel.name}, {"id", panel.id}});
    }
    root["panels"] = std::move(panels);

    root["emulatorSettings"] = p.emulatorSettings;
    root["vislantoLaunchMode"] = p.vislantoLaunchMode;
    root["displayFilters"] =
        GroupJson(p.displayFilters, [](const auto& g, const auto& f) { VisitDisplayFilters(g, f); });
    root["videoCapture"] = GroupJson(p.videoCapture, [](const auto& g, const auto& f) { VisitVideoCapture(g, f); });
    root["whdload"] = GroupJson(p.whdload, [](const auto& g, const auto& f) { VisitWhdload(g, f); });
    root["hostDirectoryMounts"] =
        json::array({MountJson(p.hostDirectoryMounts[0], "DH0"), MountJson(p.hostDirectoryMounts[1], "DH1")});
    root["hardDriveControllerRoms"] = ControllerRomsJson(p.hardDriveControllerRoms);
    root["hardDriveGroupsOpen"] = json::array({p.hardDriveGroupsOpen[0], p.hardDriveGroupsOpen[1]});

    root["fonts"] = FontPrefsToJson(p.fonts);
    json profiles = json::object();
    for (const auto& [name, stored] : p.screenProfiles) {
        json object = GroupJson(stored, [](const auto& g, const auto& f) { VisitScreenProfile(g, f); });
        object["fonts"] = FontPrefsToJson(stored.fonts);
        profiles[name] = std::move(object);
    }
    root["screenProfiles"] = std::move(profiles);

    root["blitOverlay"] = GroupJson(p.blitOverlay, [](const auto& g, const auto& f) { VisitBlitOverlay(g, f); });
    root["blocks"] = GroupJson(p.blocks, [](const auto& g, const auto& f) { VisitBlocks(g, f); });
    root["raster"] = GroupJson(p.raster, [](const auto& g, const auto& f) { VisitRaster(g, f); });
    json source = GroupJson(p.source, [](const auto& g, const auto& f) { VisitSource(g, f); });
    source["searchRoots"] = StringList(p.source.searchRoots);
    root["source"] = std::move(source);
    json bitplanes = GroupJson(p.bitplanes, [](const auto& g, const auto& f) { VisitBitplanes(g, f); });
    bitplanes["manualPointers"] = p.bitplanes.manualPointers;
    root["bitplanes"] = std::move(bitplanes);
    json audio = GroupJson(p.audio, [](const auto& g, const auto& f) { VisitAudio(g, f); });
    audio["channelMask"] = static_cast<unsigned>(p.audio.channelMask);
    root["audio"] = std::move(audio);
    return root;
}

std::string UserPreferences::Serialize() const
{
    // Invalid UTF-8 in a string is replaced rather than failing the whole save.
    return ToJson().dump(4, ' ', false, json::error_handler_t::replace);
}

void UserPreferences::Save()
{
    std::string error;
    if (!WriteFileAtomically(filePath, Serialize(), 0600, error)) {
        Logger::Log(LogLevel::Warning, "Settings: not saved: {}", error);
    }
}

void UserPreferences::AddRecentFile(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    PushRecent(prefs.recentFiles, ec ? path : absolute.string());
    Save();
}

void UserPreferences::AddRecentDirectory(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    PushRecent(prefs.recentDirectories, path);
    Save();
}

void UserPreferences::SetFontPrefs(const FontPrefs& fonts, bool save)
{
    prefs.fonts = fonts;
    prefs.fonts.Clamp();
    if (save) {
        Save();
    }
}

UserPreferences::ScreenProfilePrefs UserPreferences::CurrentScreenProfilePrefs() const
{
    ScreenProfilePrefs values;
    PairScreenProfileFields(prefs, values, [](const auto& top, auto& stored) { stored = top; });
    return values;
}

void UserPreferences::ApplyScreenProfilePrefs(const ScreenProfilePrefs& values)
{
    PairScreenProfileFields(prefs, values, [](auto& top, const auto& stored) { top = stored; });
}

json UserPreferences::FontPrefsToJson(const FontPrefs& fonts)
{
    json roles = json::array();
    for (const auto& role : fonts.roles) {
        roles.push_back(json{{"face", role.face}, {"scale", static_cast<double>(role.scale)}});
    }
    return json{{"uiScale", static_cast<double>(fonts.uiScale)}, {"roles", std::move(roles)}};
}

UserPreferences::FontPrefs UserPreferences::FontPrefsFromJson(const json& value, FontPrefs base)
{
    if (!value.is_object()) {
        return base;
    }
    jsonread::ReadIf(value, "uiScale", base.uiScale);
    if (const json* roles = ArrayMember(value, "roles")) {
        for (size_t i = 0; i < base.roles.size() && i < roles->size(); ++i) {
            jsonread::ReadIf((*roles)[i], "face", base.roles[i].face);
            jsonread::ReadIf((*roles)[i], "scale", base.roles[i].scale);
        }
    }
    base.Clamp();
    return base;
}

}  // namespace vsl::core
