#pragma once
// The one settings object of the program, kept in "user_prefs.json" in the profile folder.
//
// The application builds it first; the file is read once, in the constructor, and every change is
// followed by Save(), which rewrites the whole file (keys sorted, 4-space indent) through a temporary
// file and a rename, with mode 0600 because it holds the MCP token. A file that cannot be parsed is
// copied aside as "user_prefs.json.bad" and the program starts with defaults. Each member of
// Preferences is named after its key; constructing Preferences gives every default.
//
// Threading: no lock. All users run on the UI thread.

#include "app/services/FontPrefs.h"
#include "core/launch/HostDirectoryMount.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vsl::core {

class UserPreferences {
public:
    using FontPrefs = ::vsl::core::FontPrefs;
    using FontRolePrefs = ::vsl::core::FontRolePrefs;

    // The settings kept per screen profile; the active profile's live at the top level instead.
    struct ScreenProfilePrefs {
        FontPrefs fonts;
        std::string fontName = "Default";
        int windowWidth = 1280;
        int windowHeight = 720;
        int windowX = -1;
        int windowY = -1;
        bool maximized = false;
        float spritesScanlinesPanelW = 0.0f;
        float spritesDetailPanelH = 0.0f;
        float memMapLeftColumnW = 0.0f;
        float memMapPreviewH = 0.0f;
        int memoryBytesPerLine = 16;
    };

    // A user dock panel.
    struct PanelDef {
        std::string name;
        uint32_t id = 0;
    };

    struct Preferences {
        // One live floppy drive slot (DF0..DF3) of the Floppy Drives window.
        struct FloppySlotPrefs {
            int hardwareType = 1;
            std::string comPort;
            int bridgeMode = 0;     // 0..3
            int bridgeDensity = 0;  // 0..2
            int driveCable = 0;     // 0..5
            bool autoCache = true;
            bool smartSpeed = true;
            bool allowWrites = false;
        };

        struct DisplayFilterPrefs {
            bool windowOpen = false;
            bool scanlines = false;
            float scanlineStrength = 0.25f;
            bool crt = false;
            float maskStrength = 0.3f;
            float glowStrength = 0.15f;
            bool curvature = false;
            float curveAmount = 1.0f;
            float vignetteStrength = 1.0f;
            bool colorGrade = false;
            float gamma = 1.1f;
            float contrast = 1.08f;
            float saturation = 1.15f;
            float warmth = 0.04f;
        };

        struct VideoCapturePrefs {
            std::string codec;
            int quality = -1;    // CRF, -1 (encoder default) or 0..51
            bool use4k = false;  // key "4k"
            std::string path;
            std::string ffmpegPath;
        };

        struct WhdloadPrefs {
            bool buttonWait = true;
            bool noWriteCache = true;
            int prefsMode = 0;  // 0 none, 1 config, 2 splash, 3 both
            int theme = 0;      // 0 or 1
        };

        struct BlitOverlayPrefs {
            bool enabled = false;
            bool useProvenance = true;
            bool outlineAll = false;
            float opacity = 0.65f;  // 0..1
            int decayFrames = 5;    // 1..30
        };

        // Copper and bitplane-pointer blocks; line ranges are inclusive scanlines.
        struct BlockPrefs {
            bool copperEnabled = false;
            int copperStart = 52;
            int copperEnd = 308;
            int bplptrMask = 0;
            int bplptrStart = 52;
            int bplptrEnd = 308;
            bool blitterWrites = true;
        };

        struct RasterPrefs {
            bool enabled = false;
            bool showCopper = true;
            bool showWaitSpans = false;
            bool showCopperWanted = true;
            bool showBlanking = true;
            bool showGeometryEvents = true;
            int channelMask = 0;
            float opacity = 0.6f;
        };

        struct SourcePrefs {
            bool showInDisassembly = false;
            int detail = 0;
            int maxGapLines = 24;
            int tabWidth = 4;
            bool showFileHeaders = true;
            bool showLineNumbers = true;
            std::vector<std::string> searchRoots;
        };

        struct BitplanePrefs {
            int sourceMode = 0;
            int manualBplCount = 3;
            int manualWidth = 320;
            int manualHeight = 256;
            int manualModulo1 = 0;
            int manualModulo2 = 0;
            bool useManualModulo1 = false;
            bool useManualModulo2 = false;
            bool interleavedAuto = true;
            bool interleavedForce = false;
            bool useRegisterPointers = true;
            std::array<uint32_t, 8> manualPointers{};
            bool useManualStride1 = false;
            bool useManualStride2 = false;
            int manualStride1 = 40;
            int manualStride2 = 40;
            bool overrideWidth = false;
            bool overrideHeight = false;
            bool applyPalette = false;
            bool showComposite = true;
            float zoom = 1.0f;
            bool lockAspect = false;
            bool fitToWindow = true;
            bool showInspector = true;
            bool operator==(const BitplanePrefs&) const = default;
        };

        struct AudioPrefs {
            uint8_t channelMask = 15;  // bit n for voice n; only the low four bits are kept
            int filterMode = 1;
            int filterModel = 0;
            int timeBaseSamples = 512;
            float yZoom = 1.0f;
            bool showRegisters = true;
        };

        Preferences();

        // Main window, documents and recent lists; -1 for a position means not placed yet.
        int windowWidth = 1280;
        int windowHeight = 720;
        int windowX = -1;
        int windowY = -1;
        bool maximized = false;
        std::vector<std::string> recentFiles;  // newest first, at most 10
        // The copies in the profile's "unsaved" folder already offered at a start (their file names).
        std::vector<std::string> keptCopiesOffered;
        std::vector<std::string> recentDirectories;  // newest first, at most 10
        bool openImagesWriteProtected = true;

        // Greaseweazle window.
        int gwDriveIndex = 0;
        int gwFormatIndex = 0;
        bool gwVerify = true;
        bool gwPreErase = false;
        bool gwEraseEmpty = false;
        bool gwReadVerify = false;

        // Floppy drive slots DF0..DF3.
        std::array<FloppySlotPrefs, 4> fbSlots{};
        int fbAssignedDrive = 0;
        bool showLiveFloppy = false;

        // Game controllers.
        std::map<std::string, std::string> controllerTypes;
        std::string controllerType = "Standard Joystick";
        bool keyboardJoystick = false;

        // Windows that are open. A fresh profile and a file without these keys alike start with the
        // documents and the emulator side by side; the block tools wait in the View menu.
        bool showBlock = false;
        bool showBlockDetails = false;
        bool showDiskBitmap = false;
        bool showBlockTypeMap = false;
        bool showNdosMap = false;
        bool showBlockChangeMap = false;
        bool showIdentifyDisk = false;
        bool showLog = false;
        bool showEmulator = true;
        bool showDebugger = false;
        bool showMemoryMap = false;
        bool showDebugCpu = false;
        bool showDebugCustom = false;
        bool showDebugDisassembly = false;
        bool showDebugCopper = false;
        bool showDebugMemory = false;
        bool showDebugBreakpoints = false;
        bool showDebugDisplay = false;
        bool showDebugSprites = false;
        bool showDebugBitplanes = false;
        bool showDebugAudio = false;
        bool showOrlimarBitmaps = false;
        bool showDebugCia = false;
        bool showDebugCallStack = false;
        bool showDebugTrainer = false;
        bool showDebugProfile = false;
        bool showDebugConsole = false;
        bool showBreakpoints = false;
        bool showAnnotations = false;
        bool showBlitter = false;
        bool showRegisterOps = false;
        bool showDiskIo = false;
        bool showZevrok = false;
        bool showBlitterMinterm = false;
        bool showDmaStats = false;
        bool showFrameScrubber = false;
        bool showPerfOverlay = false;
        bool showPerfGraph = false;
        bool showTosecBrowser = false;
        bool showMcpActivity = false;

        // Debugger and tool options.
        bool coreVerboseLog = false;
        bool orlimarDebugEnabled = false;
        bool captureBlitDestData = false;
        bool paletteVis = false;
        bool bplcon1Scroll = true;
        int registerOpsSource = 0;
        bool registerOpsChangedOnly = false;
        int frameScrubberUnit = 0;
        bool frameScrubberShowInstrNumbers = true;
        int frameScrubberHeatMap = 0;
        bool privateFeatures = false;
        bool onboardingDone = false;
        // A first start that opened a disk kept the setup wizard for the next start without one.
        bool onboardingHeld = false;

        // Frame history.
        bool frameHistoryEnabled = false;
        int frameHistoryBudgetMB = 256;
        int frameHistoryMaxFrames = 0;  // the most frames the history holds; 0: as many as the budget does
        int frameHistoryKeyframeInterval = 60;
        bool frameHistoryPersistInSession = false;
        bool frameHistoryThumbnails = true;
        int frameHistoryThumbnailInterval = 10;  // at least 1

        // Panel sizes and byte views.
        float spritesScanlinesPanelW = 0.0f;
        float spritesDetailPanelH = 0.0f;
        float memMapLeftColumnW = 0.0f;
        float memMapPreviewH = 0.0f;
        int memoryBytesPerLine = 16;
        int blockBytesPerLine = 16;
        bool blockShowTrack = false;
        float transitionDuration = 0.6f;  // seconds

        // Local servers. The token is a secret: it lives only in this private file, never in the log.
        bool gdbEnabled = false;
        int gdbPort = 2346;
        bool mcpEnabled = false;
        int mcpPort = 7475;
        std::string mcpToken;

        // Zevrok tools.
        std::string zevrokPython;
        std::string zevrokTools;
        std::vector<std::string> zevrokTrustedKits;

        // Workspace and profile.
        std::string focusedWindow;
        std::string activeWorkspace;
        std::string screenProfile;  // "hires", "lores" or empty until one is chosen
        std::vector<PanelDef> panels;

        // Emulator.
        std::map<std::string, std::string> emulatorSettings;  // core option key to value text
        std::string emulatorModel;
        bool emulatorRunWhenHidden = true;
        int emulatorVolume = 100;  // 0..100
        std::string kickstartRomDir;
        std::string vislantoLaunchMode = "automatic";  // "automatic", "host_directory" or "bootable_adf"
        std::string cdImagePath;
        std::string serialPort;
        std::string parallelOutputPath;
        int midiOutDevice = -2;
        int midiInDevice = -1;
        // Where Help > Check for Updates asks for the latest release (a GitHub latest-release
        // address); empty: no check.
        std::string updateFeedUrl;
        std::string consoleFileFolder;  // where the console's LM and SM read and write; empty: <profile>/exports
        // Disk identification online: off unless the user turns it on; the addresses are base
        // addresses of the game database and of the demoscene database's interface and site. The
        // password is kept here (the file is private) and never logged.
        bool identifyOnline = false;
        std::string gameDatabaseUrl;
        std::string gameDatabaseUser;
        std::string gameDatabasePassword;
        std::string demoDatabaseUrl;
        std::string demoSiteUrl;

        DisplayFilterPrefs displayFilters;
        VideoCapturePrefs videoCapture;
        WhdloadPrefs whdload;

        // Hard drives: DH0 then DH1.
        std::array<HostDirectoryMount, 2> hostDirectoryMounts;
        HardDriveControllerRoms hardDriveControllerRoms;
        std::array<bool, 2> hardDriveGroupsOpen{true, true};

        // Fonts and screen profiles.
        std::string fontName = "Default";
        FontPrefs fonts;
        std::map<std::string, ScreenProfilePrefs> screenProfiles;  // by profile text, "hires"/"lores"

        // Debugger windows.
        BlitOverlayPrefs blitOverlay;
        BlockPrefs blocks;
        RasterPrefs raster;
        SourcePrefs source;
        BitplanePrefs bitplanes;
        AudioPrefs audio;
    };

    // Checks a DH0/DH1 pair, possibly normalising it; false with a sentence in error when refused.
    // The settings loader passes probeWritable false.
    using MountValidator =
        std::function<bool(std::array<HostDirectoryMount, 2>& mounts, std::string& error, bool probeWritable)>;

    // Reads the settings file of the profile folder. Enabled drive mounts read from the file are
    // checked with the validator when one is given.
    explicit UserPreferences(MountValidator validator = {});
    // Reads the given file instead (tests, tools).
    explicit UserPreferences(const std::filesystem::path& file, MountValidator validator = {});

    UserPreferences(const UserPreferences&) = delete;
    UserPreferences& operator=(const UserPreferences&) = delete;

    // One sentence for each drive mount that the check turned off while the settings were read (a
    // folder that has gone, a hardfile that is missing); empty when none was.
    const std::vector<std::string>& MountNotes() const { return m_mountNotes; }

    // No settings file was there to read: the profile is used for the first time.
    bool IsFirstStart() const { return m_firstStart; }

    // Writes every setting. A failure leaves the old file in place and is logged (without contents).
    void Save();

    // The file's JSON object for the current settings, as Save writes it.
    nlohmann::json ToJson() const;
    // The exact bytes Save writes.
    std::string Serialize() const;

    // Moves the absolute form of path to the front of the recent files (at most 10) and saves.
    void AddRecentFile(const std::string& path);
    // Moves path to the front of the recent folders (at most 10) and saves.
    void AddRecentDirectory(const std::string& path);
    // Stores the fonts normalised to their ranges, and saves unless save is false (live dragging).
    void SetFontPrefs(const FontPrefs& fonts, bool save = true);

    // The active profile's top-level values as a per-profile record, and back.
    ScreenProfilePrefs CurrentScreenProfilePrefs() const;
    void ApplyScreenProfilePrefs(const ScreenProfilePrefs& values);

    static nlohmann::json FontPrefsToJson(const FontPrefs& fonts);
    // Reads a font object over base and normalises it; a non-object returns base unchanged.
    static FontPrefs FontPrefsFromJson(const nlohmann::json& value, FontPrefs base);

    // Rewrites the old floppy-sound core options of an option map into their newer form.
    template <typename Map>
    static void MigrateLegacyFloppySound(Map& options)
    {
        const auto old = options.find("puae_floppy_sound_empty_drive");
        if (old == options.end()) {
            return;
        }
        const bool wasFalse = old->second == "false";
        options.erase(old);
        options["puae_floppy_sound_empty_mute"] = wasFalse ? "enabled" : "disabled";
        auto& volume = options["puae_floppy_sound"];
        volume = volume == "0" ? "100" : "80";
        options["puae_floppy_sound_type"] = "internal";
    }

    std::string filePath;
    // The settings file existed when the program started (false on a fresh profile).
    bool fileFoundAtLoad = false;
    Preferences prefs;

private:
    void Load();
    void ReadFrom(const nlohmann::json& root);
    void ReadHostMounts(const nlohmann::json& list);
    void NoteMountTurnedOff(const HostDirectoryMount& mount, const std::string& why);

    MountValidator m_validateMounts;
    std::vector<std::string> m_mountNotes;
    bool m_firstStart = false;
};

}  // namespace vsl::core
