#pragma once
// The live session of the in-house sync tracker: the production document beside the active disk,
// its kit and the user's trust in it, the kit's latest check of the song, the tracker block the
// running demo shows each frame, the breakpoints checked against it, and the kit jobs (check, push,
// write, inject) that run the kit's Python on a worker thread.
//
// The session reaches the machine, the disk and the user's trust only through the callbacks it is
// given (Hooks, SetTrustStore). A kit runs only once it is trusted, and only TrustKit trusts it:
// the interface calls it when the user clicks; nothing a tool, a console line or a document says
// can. Every write into the running machine first checks that every range it will write is RAM,
// so a push or an injection writes all of its bytes or none.
//
// Threading: everything runs on the interface thread except the worker's RunJob and the tool probe,
// which work on copies. jobMutex guards only the hand-over of a job (finishedJob, runningJob) and
// the cancel of its child program; probeMutex only the probe's result.
//
// Jobs: built on the interface thread -> run by the worker -> handed back -> FinishJob in Update.
// While one exists (busy), every builder refuses with "The kit is busy (...)", and key edits are
// held while a disk write runs.

#include "app/services/Subprocess.h"
#include "zevrok/ZevrokActivity.h"
#include "zevrok/ZevrokBlock.h"
#include "zevrok/ZevrokCheck.h"
#include "zevrok/ZevrokIssue.h"
#include "zevrok/ZevrokKitInfo.h"
#include "zevrok/ZevrokKitResult.h"
#include "zevrok/ZevrokMemoryState.h"
#include "zevrok/ZevrokPack.h"
#include "zevrok/ZevrokTools.h"
#include "zevrok/ZevrokVoiceMeter.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace vsl::core {

class ZevrokSession {
public:
    enum class KitState { None = 0, Error = 1, Untrusted = 2, Ready = 3 };
    enum class JobKind { Check = 0, Push = 1, Write = 2, Inject = 3, Audition = 4 };

    struct Hooks {
        std::function<const ZevrokBlockState*()> getBlock;
        std::function<const ZevrokMemoryState*()> getMemory;
        std::function<bool()> isPaused;
        // Writes guest memory; true only when every byte lay in writable RAM and was written.
        std::function<bool(uint32_t address, const uint8_t* bytes, uint64_t count)> writeMemory;
        // Whether every byte of [address, address + count) is writable RAM. Asked for every range a
        // push or an injection will write before the first byte is written; without it nothing is.
        std::function<bool(uint32_t address, uint64_t count)> isRam;
        std::function<void()> releaseMachine;
        std::function<void()> clearHistory;
        std::function<void()> memoryChanged;
        // Replaces the disk image at path (the old one kept as path + ".bak") and reloads it.
        std::function<bool(const std::string& path, const std::vector<uint8_t>& image, std::string& error)> writeDisk;
        std::function<void()> bootDisk;
        // Stops the machine: at once for 0 or less, else after that many more frames.
        std::function<void(int frames)> breakAfter;
        std::function<void(const std::vector<uint8_t>& module, const std::string& title)> playModule;
        // Paula's four voices as the machine holds them now; the voice meters follow it once a demo
        // frame. Empty: the meters never change.
        std::function<PaulaStateSnapshot()> paulaState;
    };

    struct Job {
        JobKind kind = JobKind::Check;
        ZevrokKitInfo kit;
        ZevrokTools tools;
        std::vector<std::string> modules;
        std::string packFile;
        std::string params;
        std::string musicText;
        std::string sample;
        int song = 0;
        std::string title;
        std::string diskPath;
        std::string outPath;
        std::string workDir;
        std::shared_ptr<ZevrokPack> pack;
        bool needExport = true;
        uint64_t edits = 0;
        Subprocess subprocess;
        // Set by CancelJob; the command that runs is ended and no further one starts.
        std::atomic<bool> cancelled{false};
        int32_t timeoutMs = kJobTimeoutMs;
        ZevrokKitResult result;
        ZevrokCheck check;
        std::vector<std::vector<uint8_t>> moduleBytes;
        std::vector<uint8_t> bin;
        std::vector<uint8_t> disk;
        std::vector<ZevrokIssue> issues;
    };

    // What one song frame showed of the demo.
    struct Sample {
        uint16_t row = 0, frac = 0;
        uint32_t groups = 0;
        std::vector<uint32_t> values;
        bool operator==(const Sample&) const = default;
    };
    // A run of song frames [from, to) on which the demo showed (or loaded) one part in one phase.
    struct PartRun {
        uint32_t from = 0, to = 0;
        uint8_t part = 0, phase = 0;
        bool operator==(const PartRun&) const = default;
    };
    struct EventProof {
        int track = 0, row = 0, value = 0;
        int status = 0;  // 0 not known yet, 1 fired on its row, 2 fired on a later row, 3 missed
        int firedRow = -1, firedFrame = -1, late = 0;
    };
    struct CutProof {
        int cut = 0;
        std::string name;
        int keyedRow = -1, keyedFrame = 0, readyFrame = -1, cutFrame = -1, margin = 0, late = 0;
    };

    // A key that differs from the document as last saved.
    struct KeyChange {
        uint8_t kind = 0;  // 0 added, 1 changed, 2 removed
        double oldValue = 0;
        std::string oldInterp;
    };
    using ChangeMap = std::map<std::pair<int, int>, KeyChange>;  // (played row, place in 256ths)

    // One audio channel as the song plays it: the trigger jumps to 1 when the channel starts a note on
    // the demo's row and fades by 0.7 with each new song frame; the level is the note's sample volume.
    struct ChannelLight {
        float trigger = 0, level = 0;
        bool operator==(const ChannelLight&) const = default;
    };

    // A played row's place, kept so that row breakpoints survive a check that renumbers the rows.
    using Place = std::array<int, 4>;  // song, position, row, pass

    static constexpr int32_t kJobTimeoutMs = 120000;

    ZevrokSession();
    ~ZevrokSession();
    ZevrokSession(const ZevrokSession&) = delete;
    ZevrokSession& operator=(const ZevrokSession&) = delete;

    Hooks hooks;

    // Set-up and the once-a-frame calls.
    void SetTrustStore(std::function<bool(const std::string&)> isTrusted,
                       std::function<void(const std::string&)> trust);
    void SetTools(const ZevrokTools& tools);
    void SetPack(std::shared_ptr<ZevrokPack> pack, const std::string& packError, const std::string& diskPath);
    void Update();
    void OnFrame(uint64_t emulatorFrame);

    // The kit.
    void LoadKit();
    // The user's click on the trust banner: the only way a kit becomes trusted.
    void TrustKit();
    void RequestCheck();
    void AdoptCheckForTest(ZevrokCheck check);
    // As after a disk write over the active document's disk that has not been booted yet.
    void MarkWrittenForTest() { wroteActiveDisk = true; }
    // The time limit of each kit command of the jobs started from now on (kJobTimeoutMs unless set).
    void SetJobTimeoutForTest(int32_t milliseconds) { jobTimeoutMs = milliseconds; }

    // Push, injection and disk writing.
    std::string PushBlockedReason() const;
    bool Push();
    std::string BlockedBy(const std::string& action) const;
    void ApplyPush(const std::vector<uint8_t>& bytes);
    std::string InjectBlockedReason() const;
    bool Inject(const std::string& modulePath);
    void ApplyInject(const std::vector<uint8_t>& music, const std::vector<uint8_t>& table);
    std::string WriteBlockedReason() const;
    bool WriteAdf(const std::string& outPath);
    void BootWrittenDisk();

    // Auditions: the kit builds the song (or one sample, 8-bit then 4-bit) as the Amiga will play it.
    int MusicSong() const;
    std::string AuditionBlockedReason() const;
    bool Audition(int sample, int song);
    bool ListenOriginal(int song);
    bool SetSampleSetting(int sample, const std::string& setting, std::string* error);
    // Refused, changing nothing, while EditBlockedReason is not empty.
    bool SetAutoDb(double db, const std::string& label, std::string* error = nullptr);
    const std::string& AuditionStatus() const { return auditionStatus; }

    // Key edits and bookmarks on played rows; refused while EditBlockedReason is not empty (also while a
    // disk write runs, so the keys the new disk is built from are the keys the document keeps).
    std::string EditBlockedReason() const;
    bool SetKey(const std::string& track, int row, double value, const std::string& interp, std::string* error,
                const std::string& label = std::string(), int tick = 0);
    bool DeleteKey(const std::string& track, int row, int tick, const std::string& label, std::string* error);
    int ClearTrack(const std::string& track, std::string* error);
    bool Undo();
    bool Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    int KeyEveryHit(const std::string& track, int sample, int row, std::string* error);
    bool SetBookmark(int row, int slot, const std::string& name, std::string* error);
    bool ToggleBookmark(int row, std::string* error);
    bool RemoveBookmark(int row);
    int FreeBookmarkSlot() const;
    const std::map<int, ZevrokBookmarkInfo>& BookmarkRows();
    const ZevrokBookmarkInfo* BookmarkAt(int row);
    int BookmarkSlotRow(int slot);
    bool Save(std::string* error);
    bool ManifestMatches() const;
    // Keys added, changed or removed since the last save, by played row: the grid marks them.
    const ChangeMap& Changes(int track);
    std::array<int, 3> ChangeCounts();
    const std::string& SaveError() const { return saveError; }

    // Breakpoints.
    bool RowBreak(int row) const;
    bool SetRowBreak(int row, bool on);
    void SetKeyBreak(int track, bool on);
    void SetEventBreak(int track, std::optional<int64_t> value, bool on);
    void SetCutBreak(int cut, bool ready, bool on);
    void ClearBreaks();
    void ClearRecord();
    // The machine was reset (or the demo registered its block again): the frame record and the break
    // checker's memory of the last frame belong to the run before, even where the new run's block
    // lies at the same address.
    void NewRun();
    // Once a frame, before OnFrame: the emulator's start count (a start, hard reset or load moves it
    // on) and the block address the demo registered through the debug gate (0 while none is; a
    // reset empties the registry, and the demo registers again as it starts). A start moved on, or
    // a registration after none, begins a new run.
    void NoteMachineRun(uint64_t frameSession, uint32_t registered);

    // The activity record: which played rows were seen, kept per document in the activity file.
    // Save writes it when it changed; a file that is there but cannot be read is never replaced.
    void SaveActivity();
    void SyncActivity();
    void ForgetActivity();
    const ZevrokActivity& Activity() const { return activity; }
    const std::string& ActivityPath() const { return activityPath; }

    std::string CutName(int cut) const;

    // The frame record and the proofs against it: what the demo did against what the keys say.
    void Record(const ZevrokBlockState& state);
    int RowTicks(int row) const;
    int KeyTick(const ZevrokKey& key) const;
    const std::vector<ZevrokKey>& HostKeys(int track);
    int32_t HostValue(int track, int row, uint16_t fraction);
    int FindTrackIndex(const std::string& name) const;
    int DirectorIndex() const;
    std::vector<int> HitRows(int sample) const;
    std::vector<EventProof> Events();
    std::vector<CutProof> Cuts();
    std::map<int, int> Divergence();
    // The proofs as issues: a disk of another build, late and missed events, late cuts and thin margins,
    // diverging tracks. Update refreshes the session's proof issues from it twice a second.
    std::vector<ZevrokIssue> ProofIssues();
    const std::vector<ZevrokIssue>& CurrentProofIssues() const { return proofIssues; }
    const std::map<uint32_t, Sample>& Samples() const { return samples; }
    const std::vector<PartRun>& ShownRuns() const { return shownRuns; }
    const std::vector<PartRun>& LoadedRuns() const { return loadedRuns; }
    const std::vector<std::string>& PartNames() const { return partNames; }
    void ForgetParts();
    // Frames a second of the song: the block's rate, else the kit's parameter file's "fps" (60 or 50).
    int Fps() const;
    const std::map<uint32_t, uint64_t>& FrameMap() const { return frameMap; }

    // Every current issue: the kit's requirements, the check, then the last push, write and injection.
    std::vector<ZevrokIssue> Issues() const;
    // The kit's findings about the document that Issues leaves out because the document has changed
    // since the job that found them: kept to be shown as stale until that job runs again.
    std::vector<ZevrokIssue> StaleIssues() const;
    std::vector<ZevrokIssue> IssuesBut(const std::vector<ZevrokIssue>* leaveOut) const;

    // What the windows, tools and tests read.
    const std::shared_ptr<ZevrokPack>& Pack() const { return pack; }
    const std::string& PackError() const { return packError; }
    double CheckSeconds() const { return checkSeconds; }
    // When the last check failed (its reason is in CheckIssues), as the local time "HH:MM:SS"; empty
    // when the last check came back well or none ran. A failed check leaves the one before in Check().
    const std::string& CheckFailedAt() const { return checkFailedAt; }
    // The last check was ended by the user's Cancel: no failure, the check before it stands.
    bool CheckCancelled() const { return checkCancelled; }
    // The last disk write made a new disk for the active document that has not been booted yet.
    bool WrittenIsActive() const { return wroteActiveDisk; }
    KitState GetKitState() const { return kitState; }
    const std::string& KitHash() const { return kitHash; }
    const std::string& KitError() const { return kitError; }
    const std::vector<ZevrokIssue>& KitIssues() const { return kitIssues; }
    const ZevrokKitInfo& Kit() const { return kit; }
    const ZevrokToolVersions& ToolVersions() const { return toolVersions; }
    bool ToolsProbed() const { return toolsProbed; }
    const ZevrokCheck& Check() const { return check; }
    uint64_t CheckGeneration() const { return checkGeneration; }
    const std::vector<ZevrokIssue>& CheckIssues() const { return checkIssues; }
    const ZevrokBlockState& Block() const { return block; }
    bool Busy() const { return busy.load(); }
    const std::string& BusyWhat() const { return busyWhat; }
    // Seconds since the running job started (0 when none runs).
    double BusySeconds() const;
    // Ends the running job with everything its commands started; it finishes as stopped. A job also
    // ends when its document is closed or another one is opened.
    void CancelJob();
    const std::string& PushStatus() const { return pushStatus; }
    const std::string& InjectStatus() const { return injectStatus; }
    const std::string& WriteStatus() const { return writeStatus; }
    uint64_t PushCount() const { return pushCount; }
    uint64_t InjectCount() const { return injectCount; }
    bool InjectPending() const { return injectPending; }
    const std::string& ScratchDir() const { return scratchDir; }
    const std::string& BreakKind() const { return breakKind; }
    const std::string& BreakName() const { return breakName; }
    int BreakRow() const { return breakRow; }
    uint64_t BreakCount() const { return breakCount; }
    int BreakFrame() const { return breakFrame; }
    const std::array<ChannelLight, 4>& ChannelLights() const { return lights; }
    // Paula's voices 0-3 as the running demo plays them, moved on by each emulated frame (OnFrame) whose
    // demo frame counter moved, or by Update when the counter moved without one (with a document and
    // the Paula hook; they stop where they are when the block is lost).
    const std::array<ZevrokVoiceMeter, 4>& VoiceMeters() const { return voiceMeters; }
    // The breakpoints as they are kept: row breakpoints by place, key and event breakpoints by track
    // name, cut breakpoints by cut (-1 any) and ready flag.
    const std::set<Place>& RowBreakPlaces() const { return rowBreaks; }
    const std::set<std::string>& KeyBreakNames() const { return keyBreaks; }
    const std::set<std::pair<std::string, std::optional<int64_t>>>& EventBreakList() const { return eventBreaks; }
    const std::set<std::pair<int, bool>>& CutBreakList() const { return cutBreaks; }
    // Key breakpoints as track numbers, ascending, for the names the document's index still holds.
    std::vector<int> KeyBreaks() const;
    size_t BreakpointCount() const
    {
        return rowBreaks.size() + keyBreaks.size() + eventBreaks.size() + cutBreaks.size();
    }
    // The disk image the document belongs to.
    const std::string& DiskPath() const { return diskPath; }

private:
    void StartJob(std::unique_ptr<Job> job);
    static void RunJob(Job& job, const std::atomic<bool>& closing);
    void FinishJob(std::unique_ptr<Job> job);
    void FinishCheck(Job& job);
    void FinishWrite(Job& job);
    std::unique_ptr<Job> MakeJob(JobKind kind, const char* snapshotName);
    // Loads the kit again when its files' identity is no longer the one loaded (cheaply: by their
    // stamp first).
    void FollowKit();
    bool KitStillTrusted();
    std::string Snapshot(const std::string& name) const;
    void MoveScratch(const std::string& documentPath);
    int64_t ModulesTime() const;
    bool NeedExport() const;
    void StartProbe();
    void TakeProbe();
    bool Stop(const std::string& kind, const std::string& name, int row);
    void CheckBreaks(const ZevrokBlockState* found);
    int KeyBreakTrack(int row);
    bool EventBreakMatches(const ZevrokFire& fire);
    bool CutBreakMatches(int cut, bool ready) const;
    bool BreaksApply(const ZevrokBlockState& state) const;
    bool WritableAll(const std::vector<std::pair<uint32_t, uint64_t>>& ranges) const;
    void RefusePush(const std::string& code, const std::string& title, const std::string& text);
    void RefuseInject(const std::string& code, const std::string& title, const std::string& text);

    std::function<bool(const std::string&)> isTrusted;
    std::function<void(const std::string&)> trust;

    ZevrokTools tools;
    ZevrokToolVersions toolVersions;
    bool toolsProbed = false;
    bool toolsSet = false;
    std::mutex probeMutex;
    std::thread probeThread;
    std::optional<ZevrokToolVersions> probeResult;  // guarded by probeMutex
    bool probing = false;
    ZevrokTools probingTools;

    std::shared_ptr<ZevrokPack> pack;
    std::string packError;
    std::string diskPath;

    KitState kitState = KitState::None;
    ZevrokKitInfo kit;
    std::string kitHash;
    std::string kitStamp;
    std::string kitError;
    std::vector<ZevrokIssue> kitIssues;

    ZevrokCheck check;
    ZevrokCheck playingCheck;
    uint64_t checkGeneration = 0;
    double checkSeconds = 0;
    std::string checkFailedAt;
    bool checkCancelled = false;
    bool checkRequested = false;
    double checkNotBefore = 0;
    uint64_t packEditsSeen = ~uint64_t(0);
    double modulesPolledAt = 0;
    uint64_t checkEdits = ~uint64_t(0);
    std::string checkMusic;
    std::vector<ZevrokIssue> checkIssues;
    int64_t modulesTimeSeen = 0;

    std::vector<ZevrokIssue> pushIssues, writeIssues, injectIssues, proofIssues;
    int64_t proofsAt = 0;
    uint64_t pushEdits = 0, writeEdits = 0, injectEdits = 0;
    std::string pushStatus, writeStatus, injectStatus, auditionStatus;
    uint64_t pushCount = 0, injectCount = 0;
    bool wroteActiveDisk = false;
    uint16_t injectGeneration = 0;
    bool injectPending = false;
    std::vector<std::vector<uint8_t>> exportCache;
    int64_t exportCacheTime = 0;
    std::string exportCacheMusic;

    ZevrokBlockState block;

    ZevrokActivity activity;
    std::string activityKey;
    uint64_t activitySaved = 0;
    int64_t activitySaveAt = 0;
    std::string activityPath;

    void CountDivergence(const Sample& sample, int delta);
    void DropStaleHostKeys();

    static void AddPart(std::vector<PartRun>& runs, uint32_t frame, uint16_t code);

    std::vector<PartRun> shownRuns, loadedRuns;
    std::vector<std::string> partNames;
    uint32_t lastPartFrame = 0;
    mutable std::string fpsPath;
    mutable int fpsValue = 0;
    std::map<uint32_t, Sample> samples;
    uint64_t runFrameSession = 0;
    uint32_t runRegistered = 0;
    std::map<uint32_t, uint64_t> frameMap;
    std::set<std::tuple<uint16_t, uint16_t, uint16_t>> firedSet;  // track, played row, song frame
    uint32_t lastBlockAddress = 0;
    uint16_t lastGeneration = 0;
    std::map<int, std::vector<ZevrokKey>> hostKeyCache;
    uint64_t hostKeyEdits = ~uint64_t(0), hostKeyGeneration = ~uint64_t(0);
    std::vector<std::pair<int, uint32_t>> divergenceTracks;
    std::map<int, int> divergence;
    bool divergenceOn = false;
    uint64_t divergenceEdits = 0, divergenceGeneration = 0;

    std::map<int, ZevrokBookmarkInfo> bookmarkCache;
    uint64_t bookmarkEdits = ~uint64_t(0), bookmarkGeneration = ~uint64_t(0);
    const ZevrokPack* bookmarkPack = nullptr;
    std::string saveError;
    std::map<int, ChangeMap> changeCache;
    std::array<uint64_t, 3> changeStamps{~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};

    std::set<Place> rowBreaks;
    std::set<std::string> keyBreaks;
    std::set<std::pair<std::string, std::optional<int64_t>>> eventBreaks;
    std::set<std::pair<int, bool>> cutBreaks;
    int lastRow = -1;
    uint32_t lastCheckedAddress = 0;
    uint16_t lastFiredCount = 0;
    std::vector<ZevrokBlockCut> lastCuts;
    std::array<ChannelLight, 4> lights{};
    int lightRow = -1;
    int lightFrame = -1;
    std::array<ZevrokVoiceMeter, 4> voiceMeters{};
    std::array<uint32_t, 4> voiceLocation{};
    int meterFrame = -1;
    void AdvanceVoiceMeters();
    void UpdateLights(const ZevrokBlockState& state);
    std::string breakKind, breakName;
    int breakRow = -1, breakFrame = -1;
    uint64_t breakCount = 0;

    std::string sessionId;
    std::string scratchDir;
    std::thread worker;
    std::mutex jobMutex;
    std::unique_ptr<Job> finishedJob;  // guarded by jobMutex
    Job* runningJob = nullptr;         // guarded by jobMutex
    std::atomic<bool> closing{false};
    std::atomic<bool> busy{false};
    std::string busyWhat;
    std::chrono::steady_clock::time_point busySince;
    int32_t jobTimeoutMs = kJobTimeoutMs;
};

}  // namespace vsl::core
