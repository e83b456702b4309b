/*
 * Runs the kit's commands for one open document and carries their results into the running
 * machine, the disk image and the issue lists. Jobs go one at a time to a worker thread: MakeJob
 * copies what a job needs, StartJob hands it over, RunJob calls the kit, and Update later collects
 * the finished job and lets FinishJob apply it. Push, Inject and WriteAdf each ask for their
 * blocked reason before a job is made, and the results are tested again before they are applied.
 * OnFrame follows the emulated machine apart from the jobs, for the record, the lights and the
 * breakpoints.
 */
#include "zevrok/ZevrokSession.h"

#include "app/services/JsonText.h"
#include "app/services/Logger.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/ProfilePath.h"
#include "zevrok/ZevrokBin.h"
#include "zevrok/ZevrokDiskWrite.h"
#include "zevrok/ZevrokKitHash.h"
#include "zevrok/ZevrokKitRunner.h"
#include "zevrok/ZevrokPlace.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;

// Indexed by the numeric value of JobKind in WhatOf, so the order here must follow the order of
// the enum.
const char* const kWhat[] = {"check", "push", "write", "inject", "audition"};

const char* const kNoZevrokBesideDisk = "No .zevrok beside the disk.";
const char* const kNoBlock = "No Zevrok block: the running program has no Zevrok timeline, or has not started it yet.";
const char* const kOtherBuild = "The running disk and the .zevrok are from different builds.";
const char* const kProbing = "Vislanto is still asking which Python and tools this computer has.";

const char* WhatOf(ZevrokSession::JobKind kind)
{
    return kWhat[static_cast<int>(kind)];
}

// Callers take an empty result as failure, for a packed table and a rebuilt disk as for a module
// to play, so an empty file and one that gave nothing are handled alike.
std::vector<uint8_t> ReadSessionBytes(const fs::path& path)
{
    const std::string text = ZevrokReadText(path.string());
    return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteSessionBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// High byte first, the order the emulated machine's memory uses: 0x1234 becomes 0x12, 0x34
// whatever the host's own order is.
std::array<uint8_t, 2> Be16(uint16_t value)
{
    return {uint8_t(value >> 8), uint8_t(value)};
}

std::string FirstIssueText(const std::vector<ZevrokIssue>& issues, const std::string& none)
{
    return issues.empty() ? none : issues.front().title + " - " + issues.front().text;
}

// One kit command of a job; none starts once the session is closing.
ZevrokKitResult RunJobCommand(ZevrokSession::Job& job, const std::atomic<bool>& closing, const std::string& command,
                              const std::vector<std::string>& args)
{
    // Tested before every command and not just at the start of a job, so a cancel that lands
    // between two exports keeps the next child from starting. A command already under way is given
    // the address of the same flag. When both flags are set, the text names the closing.
    if (closing.load() || job.cancelled.load()) {
        ZevrokKitResult result;
        result.issues.push_back(ZevrokMakeIssue("block", "kit.cancelled", "The kit's work was stopped",
                                                closing.load() ? "Vislanto is closing." : "It was stopped.", {}));
        return result;
    }
    return ZevrokRunKit(job.kit, job.tools, command, args, job.timeoutMs, &job.subprocess, job.workDir, &job.cancelled);
}

std::string SessionIdNow()
{
    return "session-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

void RemoveScratch(const std::string& folder)
{
    if (folder.empty()) return;
    std::error_code ec;
    const fs::path path = fs::path(folder);
    fs::remove_all(path, ec);
    // The parent may hold the folders of other sessions, so it goes only when nothing is left in
    // it. An error from is_empty gives false, which keeps the parent.
    if (path.has_parent_path() && fs::is_empty(path.parent_path(), ec)) fs::remove(path.parent_path(), ec);
}

}  // namespace

ZevrokSession::ZevrokSession() : activityPath(ProfilePath("zevrok_activity.json").string()), sessionId(SessionIdNow())
{
    // The fresh record counts as saved, so that nothing is written before the activity really
    // changes.
    activitySaved = activity.revision;
    // Made when a job first needs it: a session that never runs a kit leaves nothing on disk.
    scratchDir = (fs::path(ZevrokScratchDir(std::string())) / sessionId).string();
}

ZevrokSession::~ZevrokSession()
{
    // The order matters. The activity is saved while the session is whole, then closing is raised
    // so that RunJobCommand starts nothing more. Cancel is repeated every 20 ms, because a command
    // may have begun just after the last call. The loop ends once the worker has cleared
    // runningJob, and the scratch folder goes last, when no thread can still be writing in it.
    SaveActivity();
    closing.store(true);
    while (worker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(jobMutex);
            if (runningJob == nullptr) break;
            runningJob->subprocess.Cancel();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (worker.joinable()) worker.join();
    if (probeThread.joinable()) probeThread.join();
    RemoveScratch(scratchDir);
}

void ZevrokSession::SetTrustStore(std::function<bool(const std::string&)> trusted,
                                  std::function<void(const std::string&)> store)
{
    isTrusted = std::move(trusted);
    trust = std::move(store);
}

void ZevrokSession::SetTools(const ZevrokTools& wanted)
{
    if (toolsSet && wanted == tools) return;
    tools = wanted;
    toolsSet = true;
    // When a probe of the old tools is still running, none is started here: TakeProbe sees that
    // probingTools no longer equals tools, drops that result and starts another. Until then
    // toolsProbed stays false, which holds back checks, pushes, injections and disk writes.
    toolsProbed = false;
    // The probe runs children for up to its time limit: never on this thread.
    if (!probing) StartProbe();
    if (pack) LoadKit();
}

void ZevrokSession::StartProbe()
{
    // Assigning to a std::thread that is still joinable ends the program, so the old one is joined
    // first. The new thread works on its own copy of the tools and touches the session only
    // through probeResult under probeMutex; probingTools keeps what was asked, for the comparison
    // in TakeProbe.
    if (probeThread.joinable()) probeThread.join();
    probing = true;
    probingTools = tools;
    probeThread = std::thread([this, probed = tools] {
        ZevrokToolVersions versions = ZevrokProbeTools(probed);
        std::lock_guard<std::mutex> lock(probeMutex);
        probeResult = std::move(versions);
    });
}

void ZevrokSession::TakeProbe()
{
    std::optional<ZevrokToolVersions> versions;
    {
        std::lock_guard<std::mutex> lock(probeMutex);
        // Swapping leaves probeResult empty, so each result is taken once. Storing it is the
        // thread's last act, which keeps the join below short.
        versions.swap(probeResult);
    }
    if (!versions) return;
    probing = false;
    if (probeThread.joinable()) probeThread.join();
    if (!(probingTools == tools)) {
        StartProbe();
        return;
    }
    toolVersions = std::move(*versions);
    toolsProbed = true;
    // The kit itself is loaded already; only its requirements wait on the versions.
    if (kitState == KitState::Untrusted || kitState == KitState::Ready)
        kitIssues = ZevrokCheckRequires(kit, toolVersions);
}

void ZevrokSession::SetPack(std::shared_ptr<ZevrokPack> document, const std::string& error, const std::string& disk)
{
    // The same three arguments leave everything as it is, so the caller may repeat the call
    // without losing the check, the issues or the export cache. Another document object for the
    // same path does reset those, but keeps the activity and lets a running job go on. FinishJob
    // compares the objects, not the paths, and so drops what that job made, unless it was a disk
    // write.
    if (document == pack && disk == diskPath && error == packError) return;
    if (!document || !pack || document->path != pack->path) {
        // A job belongs to its document: closing it or opening another ends the job.
        CancelJob();
        SaveActivity();
        activity = ZevrokActivity();
        activityKey.clear();
        activitySaved = activity.revision;
    }
    pack = std::move(document);
    packError = error;
    diskPath = disk;
    // A running job holds the scratch path in workDir, and moving deletes the old folder, so a
    // busy session keeps the one it has.
    if (!busy.load()) MoveScratch(pack ? pack->path : std::string());
    check = ZevrokCheck();
    playingCheck = ZevrokCheck();
    ++checkGeneration;
    checkIssues.clear();
    checkFailedAt.clear();
    checkCancelled = false;
    pushIssues.clear();
    writeIssues.clear();
    injectIssues.clear();
    // The exports belong to the modules of the document that was open; the next push or disk write
    // makes its own.
    exportCache.clear();
    injectPending = false;
    ClearRecord();
    LoadKit();
}

void ZevrokSession::LoadKit()
{
    // Everything known about the old kit is dropped first, so each early return leaves a state
    // that agrees with itself: None without a document or a named kit, Error with a text when the
    // path or the description fails. Only a kit that loaded gets a stamp, a hash and one of the
    // two states that FollowKit watches.
    kit = ZevrokKitInfo();
    kitHash.clear();
    kitStamp.clear();
    kitError.clear();
    kitIssues.clear();
    kitState = KitState::None;
    if (!pack) return;
    std::string pathError;
    const std::string kitPath = pack->KitPath(&pathError);
    if (!pathError.empty()) {
        kitState = KitState::Error;
        kitError = pathError;
        return;
    }
    // An empty path without an error means that the document names no kit, which is not a failure,
    // so the state stays None.
    if (kitPath.empty()) return;
    if (!kit.Load(kitPath, &kitError)) {
        kitState = KitState::Error;
        return;
    }
    // Every file counts, the parameter file too: the kit's Python reads it. The stamp is taken first,
    // so that a file changed while it is read shows as a change at the next job.
    kitStamp = ZevrokKitStamp(kit.dir);
    kitHash = ZevrokKitHash(kit.dir, {});
    if (toolsProbed) kitIssues = ZevrokCheckRequires(kit, toolVersions);
    // An empty hash identifies nothing and so cannot count as trusted; nor can any kit while no
    // trust callback is set.
    kitState = isTrusted && !kitHash.empty() && isTrusted(kitHash) ? KitState::Ready : KitState::Untrusted;
    modulesTimeSeen = ModulesTime();
    if (kitState == KitState::Ready) RequestCheck();
}

void ZevrokSession::TrustKit()
{
    if (kitState != KitState::Untrusted || kitHash.empty()) return;
    // The click trusts the kit the banner shows, its identity taken again now: a kit changed since
    // the banner was drawn trusts nothing and is shown as it is, for the user to look at first.
    const std::string stamp = ZevrokKitStamp(kit.dir);
    if (ZevrokKitHash(kit.dir, {}) != kitHash) {
        Logger::Log(LogLevel::Warning, "Zevrok: the kit in {} changed since the banner showed it; nothing was trusted",
                    kit.dir);
        LoadKit();
        return;
    }
    // This stamp was taken before the hash was computed, so a file changed after the hash read it
    // still shows up as a different stamp in the next FollowKit.
    kitStamp = stamp;
    if (trust) trust(kitHash);
    Logger::Log(LogLevel::Info, "Zevrok: trusted the kit in {} ({})", kit.dir, kitHash);
    kitState = KitState::Ready;
    RequestCheck();
}

void ZevrokSession::RequestCheck()
{
    // Only leaves a note: Update starts the check, once the tools are known and no job is running.
    // Setting the earliest time to zero also drops a delay still left from an edit.
    checkRequested = true;
    checkNotBefore = 0;
}

void ZevrokSession::AdoptCheckForTest(ZevrokCheck adopted)
{
    check = std::move(adopted);
    check.ok = true;
    ++checkGeneration;
    // The current revision and music settings are recorded as already checked, so Update sees no
    // difference and does not start a real check over the adopted one.
    checkEdits = pack ? pack->revision : 0;
    packEditsSeen = checkEdits;
    checkMusic = pack ? pack->MusicText() : std::string();
}

// ---- jobs

std::string ZevrokSession::Snapshot(const std::string& name) const
{
    // The kit reads this copy and not the document, so keys edited while a job runs do not reach
    // it. An empty return means that no file was written; the reason is logged here, and MakeJob
    // then makes no job.
    std::string error;
    if (pack && ZevrokMakePrivateFolder(scratchDir, &error)) {
        const std::string path = (fs::path(scratchDir) / name).string();
        if (pack->WriteTo(path, &error)) return path;
    }
    Logger::Log(LogLevel::Warning, "Zevrok: could not write the keys for the kit: {}", error);
    return {};
}

void ZevrokSession::MoveScratch(const std::string& documentPath)
{
    // The new folder is only named here. Snapshot makes it when a job first needs it, so opening a
    // document leaves nothing on disk.
    const std::string moved = (fs::path(ZevrokScratchDir(documentPath)) / sessionId).string();
    if (moved == scratchDir) return;
    RemoveScratch(scratchDir);
    scratchDir = moved;
}

int64_t ZevrokSession::ModulesTime() const
{
    if (!pack) return 0;
    // The newest write time among the modules, used only to be compared with an earlier result.
    // Modules without a path or a readable time are passed over, and with none left the result is
    // 0.
    int64_t latest = 0;
    for (const std::string& module : pack->ModulePaths()) {
        std::error_code ec;
        if (module.empty()) continue;
        const auto time = fs::last_write_time(fs::path(module), ec);
        if (!ec) latest = std::max<int64_t>(latest, time.time_since_epoch().count());
    }
    return latest;
}

bool ZevrokSession::NeedExport() const
{
    // The cached exports serve again only when there is one for each song, no module's time has
    // moved the newest one, and the music settings read the same as when they were made. Editing
    // keys alone changes none of these, so repeated pushes skip the export commands.
    return !pack || exportCache.size() != size_t(pack->SongCount()) || ModulesTime() != exportCacheTime ||
           pack->MusicText() != exportCacheMusic;
}

void ZevrokSession::FollowKit()
{
    if (kitState != KitState::Untrusted && kitState != KitState::Ready) return;
    const std::string stamp = ZevrokKitStamp(kit.dir);
    // The stamp is compared first and the hash is computed only when the stamps differ, since
    // Update comes here every time. An empty stamp never counts as unchanged.
    if (!stamp.empty() && stamp == kitStamp) return;
    const std::string now = ZevrokKitHash(kit.dir, {});
    // The files were touched but hold the same bytes, so the trust stands and only the stamp moves
    // on; otherwise every later call would hash the kit again.
    if (!now.empty() && now == kitHash) {
        kitStamp = stamp;
        return;
    }
    // The trust was given to what the user saw then; a kit changed since asks again (its
    // description is read again too, since it may be what changed). Loaded again, a kit put back
    // to bytes the user trusted is trusted again, and an untrusted one shows what it is now.
    if (kitState == KitState::Ready)
        Logger::Log(LogLevel::Warning,
                    "Zevrok: the kit in {} changed since it was trusted; it runs nothing until trusted", kit.dir);
    LoadKit();
    if (kitState == KitState::Ready) Logger::Log(LogLevel::Info, "Zevrok: the kit in {} is one you trusted", kit.dir);
}

bool ZevrokSession::KitStillTrusted()
{
    if (kitState != KitState::Ready) return false;
    // FollowKit may load the kit again and change kitState, so the state is tested a second time
    // after it.
    FollowKit();
    return kitState == KitState::Ready;
}

std::unique_ptr<ZevrokSession::Job> ZevrokSession::MakeJob(JobKind kind, const char* snapshotName)
{
    // The identity is taken again before every job: trust belongs to the kit as the user saw it.
    if (!KitStillTrusted()) return nullptr;
    // The state Ready is reached only with a document open, so pack is not null from here on. The
    // job carries copies of the kit, tools, paths and settings, because the session may change
    // them while the worker runs. The revision and the music text tell FinishJob what the result
    // was made from.
    auto job = std::make_unique<Job>();
    job->kind = kind;
    job->timeoutMs = jobTimeoutMs;
    job->kit = kit;
    job->tools = tools;
    job->modules = pack->ModulePaths();
    job->params = kit.params;
    job->musicText = pack->MusicText();
    job->workDir = scratchDir;
    job->edits = pack->revision;
    job->packFile = Snapshot(snapshotName);
    if (job->packFile.empty()) return nullptr;
    return job;
}

void ZevrokSession::CancelJob()
{
    // The lock keeps the job alive while its flag is set: the worker clears runningJob under the
    // same lock before the job is handed on. Nothing is waited for here; the job still ends
    // through FinishJob, which reports the stop.
    std::lock_guard<std::mutex> lock(jobMutex);
    if (runningJob == nullptr) return;
    runningJob->cancelled.store(true);
    Logger::Log(LogLevel::Info, "Zevrok: stopping the kit's {}", WhatOf(runningJob->kind));
}

double ZevrokSession::BusySeconds() const
{
    if (!busy.load()) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - busySince).count();
}

void ZevrokSession::StartJob(std::unique_ptr<Job> job)
{
    // The caller has made sure that no job is running, so this joins at most a thread that is
    // already done; assigning to a joinable one would end the program.
    if (worker.joinable()) worker.join();
    busySince = std::chrono::steady_clock::now();
    busy.store(true);
    busyWhat = WhatOf(job->kind);
    // The shared pointer keeps the document alive until the job is finished, even when another has
    // been opened since. A disk write needs that to save the keys it was made from.
    job->pack = pack;
    Job* raw = job.release();
    {
        std::lock_guard<std::mutex> lock(jobMutex);
        // Set before the thread starts, since a quick worker could otherwise clear it first and
        // leave a pointer to a finished job behind. The pointer only borrows: the worker owns the
        // job, and CancelJob and the destructor reach it through here under jobMutex.
        runningJob = raw;
    }
    worker = std::thread([this, raw] {
        std::unique_ptr<Job> owned(raw);
        // An exception that left the thread's function would end the program, so it becomes an
        // issue and the job still reaches FinishJob like any other.
        try {
            RunJob(*owned, closing);
        } catch (const std::exception& e) {
            owned->issues.push_back(ZevrokMakeIssue(
                "block", "kit.job", "The kit's " + std::string(WhatOf(owned->kind)) + " stopped with an error",
                e.what(), {}));
        } catch (...) {
            owned->issues.push_back(ZevrokMakeIssue(
                "block", "kit.job", "The kit's " + std::string(WhatOf(owned->kind)) + " stopped with an error",
                "An unknown error.", {}));
        }
        // The hand-over happens under one lock, so no other thread sees the job both as running
        // and as finished, or as neither.
        std::lock_guard<std::mutex> lock(jobMutex);
        finishedJob = std::move(owned);
        runningJob = nullptr;
    });
}

void ZevrokSession::RunJob(Job& job, const std::atomic<bool>& closing)
{
    // A check and an audition are one command each and return early. Push, Inject and Write share
    // the rest: export every module or reuse the given bytes, pack the keys against those exports,
    // and for a disk write rebuild the image. The first command that fails ends the job and leaves
    // the later outputs empty, which is how FinishJob tells how far it came.
    const fs::path work = fs::path(job.workDir);
    if (job.kind == JobKind::Check) {
        std::vector<std::string> args = {job.packFile, job.params};
        args.insert(args.end(), job.modules.begin(), job.modules.end());
        job.result = RunJobCommand(job, closing, "check", args);
        try {
            // A check that ended well but left no report that reads is a failed check, not an empty song.
            if (!job.check.Parse(job.result.report) && job.result.Ok())
                job.result.issues.push_back(ZevrokMakeIssue("block", "kit.report",
                                                            "The kit's check report could not be read",
                                                            ZevrokCheck::ReportFault(job.result.report), {}));
        } catch (const std::exception& e) {
            // Parse may have filled part of the check before it threw, so the check is replaced by
            // an empty one.
            job.check = ZevrokCheck();
            job.result.issues.push_back(
                ZevrokMakeIssue("block", "kit.report", "The kit's check report could not be read", e.what(), {}));
        }
        job.issues = job.result.issues;
        return;
    }
    if (job.kind == JobKind::Audition) {
        const std::string out = (work / "audition.mod").string();
        std::vector<std::string> args = {job.packFile, job.params, std::to_string(job.song), job.sample, out};
        args.insert(args.end(), job.modules.begin(), job.modules.end());
        job.result = RunJobCommand(job, closing, "audition", args);
        job.issues = job.result.issues;
        if (job.result.Ok()) job.moduleBytes = {ReadSessionBytes(fs::path(out))};
        return;
    }

    std::vector<std::string> exports;
    for (size_t i = 0; i < job.modules.size(); ++i)
        exports.push_back((work / ("music" + std::to_string(i) + ".bin")).string());
    // The pack and rebuild commands take the exports as files, so cached bytes are written out
    // again first: two modules become music0.bin and music1.bin, in the order of the songs.
    if (!job.needExport) {
        for (size_t i = 0; i < exports.size() && i < job.moduleBytes.size(); ++i)
            WriteSessionBytes(fs::path(exports[i]), job.moduleBytes[i]);
    } else {
        job.moduleBytes.clear();
        for (size_t i = 0; i < exports.size(); ++i) {
            std::vector<std::string> args = {job.packFile, job.params, std::to_string(i), exports[i]};
            args.insert(args.end(), job.modules.begin(), job.modules.end());
            ZevrokKitResult exported = RunJobCommand(job, closing, "export", args);
            if (!exported.Ok()) {
                job.issues = exported.issues;
                // An incomplete set must not look like exports, since FinishJob takes any
                // non-empty moduleBytes for the export cache.
                job.moduleBytes.clear();
                return;
            }
            job.moduleBytes.push_back(ReadSessionBytes(fs::path(exports[i])));
        }
    }
    const std::string binPath = (work / "zevrok.bin").string();
    std::vector<std::string> packArgs = {job.packFile, binPath};
    packArgs.insert(packArgs.end(), exports.begin(), exports.end());
    job.result = RunJobCommand(job, closing, "pack", packArgs);
    job.issues = job.result.issues;
    // The exports stay in moduleBytes although the pack failed, so the next push need not make
    // them again.
    if (!job.result.Ok()) return;
    job.bin = ReadSessionBytes(fs::path(binPath));
    if (job.kind != JobKind::Write) return;
    const std::string diskOut = (work / "new.adf").string();
    std::vector<std::string> rebuildArgs = {job.diskPath, binPath, diskOut};
    rebuildArgs.insert(rebuildArgs.end(), exports.begin(), exports.end());
    job.result = RunJobCommand(job, closing, "rebuild", rebuildArgs);
    job.issues = job.result.issues;
    if (job.result.Ok()) job.disk = ReadSessionBytes(fs::path(diskOut));
}

void ZevrokSession::FinishJob(std::unique_ptr<Job> job)
{
    // The objects are compared, not the paths: a result made from a document that has since been
    // replaced must not reach the current one.
    const bool same = job->pack == pack;
    // A push, injection or disk write that ran out of time or was stopped says so, but holds back
    // only itself: the others may still be tried at once.
    if (job->kind != JobKind::Check)
        for (ZevrokIssue& issue : job->issues)
            if (issue.code == "kit.timeout" || issue.code == "kit.cancelled") issue.blocks.clear();
    // A job the user cancelled did not fail: its stop is told as news, blocking nothing.
    const bool cancelled = job->cancelled.load() && !closing.load();
    if (cancelled)
        for (ZevrokIssue& issue : job->issues)
            if (issue.code == "kit.cancelled") issue.level = "info", issue.blocks.clear();
    // Handled before the test for the active document, because a disk write finishes for the
    // document it was made from even when another is open by now.
    if (job->kind == JobKind::Write) {
        FinishWrite(*job);
        return;
    }
    if (!same) {
        Logger::Log(LogLevel::Info, "Zevrok: a {} of {} finished after another pack became active; dropped",
                    WhatOf(job->kind), job->pack ? job->pack->path : std::string());
        return;
    }
    // The export cache is filled even when the pack step failed, together with the music text the
    // job was made from. Settings changed while it ran therefore no longer match in NeedExport.
    const bool exported = !job->moduleBytes.empty();
    switch (job->kind) {
    case JobKind::Check: FinishCheck(*job); break;
    case JobKind::Push:
        if (exported) {
            exportCache = job->moduleBytes;
            exportCacheTime = ModulesTime();
            exportCacheMusic = job->musicText;
        }
        pushIssues = job->issues;
        pushEdits = job->edits;
        if (!job->bin.empty())
            ApplyPush(job->bin);
        else if (cancelled)
            pushStatus = "Push cancelled";
        else
            pushStatus = "Push failed: " + FirstIssueText(job->issues, "the kit made no zevrok.bin");
        break;
    case JobKind::Inject:
        // These exports do not go into the export cache: Inject may have put another file in the
        // place of the last module, while the cache must match the modules the document names.
        injectIssues = job->issues;
        injectEdits = job->edits;
        // The last module's export is the music that goes into the machine, the same entry that
        // Inject replaces when it is given a path.
        if (exported && !job->bin.empty())
            ApplyInject(job->moduleBytes.back(), job->bin);
        else if (cancelled)
            injectStatus = "Inject cancelled";
        else
            injectStatus = "Inject failed: " + FirstIssueText(job->issues, "the kit made no music.bin");
        break;
    case JobKind::Audition:
        if (!job->moduleBytes.empty() && !job->moduleBytes.front().empty()) {
            auditionStatus = job->title;
            if (hooks.playModule) hooks.playModule(job->moduleBytes.front(), job->title);
        } else if (cancelled) {
            auditionStatus = "Listening cancelled";
        } else {
            auditionStatus = "Listening failed: " + FirstIssueText(job->issues, "the kit made no module");
        }
        break;
    default: break;
    }
}

void ZevrokSession::FinishCheck(Job& job)
{
    checkIssues = job.issues;
    checkFailedAt.clear();
    checkCancelled = false;
    // A cancelled check changes neither the check before it nor its digest and rows, so
    // breakpoints and lights go on working from those.
    if (job.cancelled.load() && !closing.load()) {
        checkCancelled = true;
        Logger::Log(LogLevel::Info, "Zevrok: the check was cancelled; the one before it stands");
        return;
    }
    checkSeconds = job.result.seconds;
    // A failed check also leaves the last good one in place; checkFailedAt carries the local time
    // of the failure, or a question mark when no time could be had.
    if (!job.check.ok || !job.result.Ok()) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        char clock[16] = "";
        if (localtime_r(&now, &local) != nullptr) std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
        checkFailedAt = clock[0] != '\0' ? clock : "?";
        Logger::Log(LogLevel::Warning, "Zevrok: the check failed: {}", FirstIssueText(job.issues, "no report"));
        return;
    }
    const ZevrokCheck previous = check;
    check = std::move(job.check);
    ++checkGeneration;
    checkEdits = job.edits;
    checkMusic = job.musicText;
    // playingCheck describes the song the machine is playing, which can differ from the one just
    // checked. If the running digest is A and the module now gives B, the earlier check of A is
    // kept, so that ApplyInject can still look up the played row in A's rows. A new check that
    // gives A replaces it.
    if (block.found) {
        if (block.arenaValid && block.arenaSongDigest == check.digest)
            playingCheck = check;
        else if (!playingCheck.ok && previous.ok && previous.digest == block.arenaSongDigest)
            playingCheck = previous;
    }
    Logger::Log(LogLevel::Info, "Zevrok: checked the song: {} played rows in {:.1f} s", check.rows.size(),
                checkSeconds);
    SyncActivity();
}

// ---- the activity file

namespace {

// The activity file as it is on disk: an object of entries, absent (an empty object), or nothing when
// something is there that does not read as one.
std::optional<nlohmann::json> ReadActivityFile(const std::string& path)
{
    // lstat does not follow a symbolic link, so a link is refused below as not a regular file.
    // Only ENOENT counts as an absent file; any other error gives nothing, and SaveActivity then
    // leaves the path alone.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? std::optional(nlohmann::json::object()) : std::nullopt;
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    const FileReadResult read = ReadWholeFile(fs::path(path), 16u << 20);
    if (read.status != FileReadStatus::Ok) return std::nullopt;
    nlohmann::json root = ParseJsonOrDiscarded(read.bytes);
    if (!root.is_object()) return std::nullopt;
    return root;
}

}  // namespace

void ZevrokSession::SaveActivity()
{
    activitySaveAt = 0;
    if (activityKey.empty() || activity.revision == activitySaved) return;
    // Marked as saved before the attempt, so a file that cannot be read or written gives one
    // warning and is not tried again until the activity changes once more.
    activitySaved = activity.revision;
    // Read again right before writing, so that entries of other documents written in the meantime
    // are kept; only the entry under this document's path is replaced.
    std::optional<nlohmann::json> root = ReadActivityFile(activityPath);
    if (!root) {
        // Replacing it would lose every other document's record, or whatever the user keeps there.
        Logger::Log(LogLevel::Warning, "Zevrok: {} could not be read, so the activity is not saved over it",
                    activityPath);
        return;
    }
    (*root)[activityKey] = activity.ToJson();
    // The object is put together by hand to give one line for each document, where a plain dump
    // would give one long line or indent every nested value. The first entry opens without a
    // comma, the later ones with one. Invalid UTF-8 inside an entry is replaced and does not
    // throw.
    std::string text = "{";
    bool first = true;
    for (const auto& [name, entry] : root->items()) {
        text += first ? "\n  " : ",\n  ";
        first = false;
        text +=
            nlohmann::json(name).dump() + ": " + entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    text += "\n}\n";
    std::string error;
    if (!WriteFileAtomically(fs::path(activityPath), text, 0600, error))
        Logger::Log(LogLevel::Warning, "Zevrok: could not write {}: {}", activityPath, error);
}

void ZevrokSession::SyncActivity()
{
    if (!pack || !check.ok) return;
    const int rows = int(check.rows.size());
    if (activityKey == pack->path) {
        // The same digest and row count mean the same song, so the activity gathered so far goes
        // on. A changed song under the same path is saved first and then starts a record of its
        // own.
        if (activity.song == check.digest && activity.rows == rows) return;
        SaveActivity();
    }
    activityKey = pack->path;
    activity = ZevrokActivity();
    activity.SetSong(check.digest, rows);
    if (const std::optional<nlohmann::json> root = ReadActivityFile(activityPath); root && root->contains(activityKey))
        if (activity.FromJson((*root)[activityKey], check.digest, rows))
            Logger::Log(LogLevel::Info, "Zevrok: activity for {} rows of {} from {}", activity.seenCount, rows,
                        activityPath);
    activitySaveAt = 0;
    // What was just loaded counts as saved, so opening a document does not by itself write the
    // file five seconds later.
    activitySaved = activity.revision;
}

void ZevrokSession::ForgetActivity()
{
    activity.Clear();
    // Saved at once and not after the delay in Update. SaveActivity still writes nothing when the
    // revision has not moved.
    SaveActivity();
}

void ZevrokSession::FinishWrite(Job& job)
{
    const bool same = job.pack == pack;
    if (same) {
        if (!job.moduleBytes.empty()) {
            exportCache = job.moduleBytes;
            exportCacheTime = ModulesTime();
            exportCacheMusic = job.musicText;
        }
        writeIssues = job.issues;
        writeEdits = job.edits;
    }
    // Only a cancel that came before the disk was made stops the write; with a finished image in
    // hand the write goes on and the cancel has no effect.
    if (job.disk.empty() && job.cancelled.load() && !closing.load()) {
        writeStatus = "Write ADF cancelled: the disk was not written";
        return;
    }
    if (job.disk.empty()) {
        writeStatus = "Write ADF failed: " + FirstIssueText(job.issues, "the kit made no disk");
        return;
    }
    // What the kit left must be a disk of the document's own before it takes the image's place.
    if (const std::string fault = ZevrokRebuiltDiskFault(job.pack.get(), job.outPath, job.disk); !fault.empty()) {
        writeStatus = "Write ADF refused: " + fault + ". " + fs::path(job.outPath).filename().string() +
                      " was not replaced and the keys were not saved.";
        if (same)
            writeIssues.push_back(
                ZevrokMakeIssue("block", "kit.rebuild", "The kit's rebuilt disk was refused", writeStatus, {}));
        Logger::Log(LogLevel::Warning, "Zevrok: {}", writeStatus);
        return;
    }
    std::string error;
    // The keys are saved before the image is replaced, and a failed save stops here, so the disk
    // is not ahead of the saved keys. For a document that is no longer active, its own object,
    // kept by the job, is saved.
    if (same ? !Save(&error) : (job.pack && !job.pack->Save(&error))) {
        writeStatus = "Write ADF: the keys could not be saved, so the disk was not written: " + error;
        return;
    }
    if (!hooks.writeDisk || !hooks.writeDisk(job.outPath, job.disk, error)) {
        writeStatus = "Write ADF failed: " + error;
        return;
    }
    // Only the disk of the active document may be offered for booting by BootWrittenDisk.
    wroteActiveDisk = job.pack == pack;
    const std::string name = fs::path(job.outPath).filename().string();
    // The size is told in units of 1024 bytes: 901120 bytes read as 880K.
    writeStatus =
        "Wrote " + name + " (" + std::to_string(job.disk.size() / 1024) + "K); the old disk is " + name + ".bak.";
    Logger::Log(LogLevel::Info, "Zevrok: {}", writeStatus);
}

// ---- the per-frame update

void ZevrokSession::Update()
{
    TakeProbe();
    // The banner and what may run follow the kit's files as they are now.
    FollowKit();
    // Without a hook, or when it returns null, the block goes back to a default state, so nothing
    // below works from one seen earlier.
    const ZevrokBlockState* seen = hooks.getBlock ? hooks.getBlock() : nullptr;
    block = seen != nullptr ? *seen : ZevrokBlockState();

    std::unique_ptr<Job> done;
    {
        std::lock_guard<std::mutex> lock(jobMutex);
        // The job is only moved out under the lock and is applied after it is released, so the
        // hooks and file writes in FinishJob do not hold up the other users of jobMutex.
        done = std::move(finishedJob);
    }
    if (done) {
        if (worker.joinable()) worker.join();
        // Cleared before FinishJob runs, so the session no longer counts as busy while the result
        // is applied.
        busy.store(false);
        busyWhat.clear();
        FinishJob(std::move(done));
    }

    // A frame the machine did not run (a rewind's) moves the voice meters here.
    AdvanceVoiceMeters();

    // The player answers an injection by showing its request number in reseatSeen. An older number
    // means that it has not run far enough yet, so the injection stays pending and another one is
    // refused.
    if (injectPending && block.found && block.reseatSeen == injectGeneration) {
        injectPending = false;
        if (block.reseatError == 0) {
            injectStatus = "Reseated at played row " + std::to_string(block.reseatRow) + ".";
        } else {
            static const char* const kWhy[] = {
                "it is not a music.bin this replayer reads",  "its blobs run past the buffer",
                "its schedule wants a bigger chip arena",     "it has more loads than the table has room for",
                "its schedule would write outside the arena", "the song ends before the row"};
            // The errors count from 1 and the array from 0, so error 3 reads the third text, about
            // the bigger chip arena, and error 7 reads "reason 7".
            const std::string reason =
                block.reseatError <= 6 ? kWhy[block.reseatError - 1] : "reason " + std::to_string(block.reseatError);
            injectStatus = "The player refused the music: " + reason + ". The music is off; write a new disk instead.";
            injectIssues.push_back(ZevrokMakeIssue("block", "inject.reseat", "The player refused the new music",
                                                   injectStatus, {"inject"}));
        }
        Logger::Log(LogLevel::Info, "Zevrok: {}", injectStatus);
    }

    if (const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count(); now >= proofsAt) {
        proofIssues = ProofIssues();
        // Half a second with a clock that counts nanoseconds, so the proofs are not worked out
        // again for every drawn frame.
        proofsAt = now + 500'000'000;
    }

    if (activity.revision != activitySaved) {
        const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
        // The first unsaved change sets the time, five seconds ahead, and later changes do not
        // move it. Activity that changes all the time is therefore still saved about every five
        // seconds.
        if (activitySaveAt == 0)
            activitySaveAt = now + 5'000'000'000;
        else if (now >= activitySaveAt)
            SaveActivity();
    }

    if (!pack || kitState != KitState::Ready) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // A changed module, or changed music settings, make the kit check the song again.
    if (seconds - modulesPolledAt > 1.0) {
        modulesPolledAt = seconds;
        if (const int64_t time = ModulesTime(); time != modulesTimeSeen) {
            modulesTimeSeen = time;
            exportCache.clear();
            Logger::Log(LogLevel::Info, "Zevrok: a module changed - checking it");
            checkRequested = true;
            checkNotBefore = 0;
            // The edits so far are marked as seen, since the check asked for here covers them and
            // the test below need not ask again.
            packEditsSeen = pack->revision;
        }
    }
    if (pack->revision != packEditsSeen) {
        packEditsSeen = pack->revision;
        // Edits that leave the music settings alone need no new check. Otherwise the check waits
        // 0.8 seconds, counted from the first edit: a change at 10.0 is checked from 10.8 on, and
        // edits in between join that check without moving it.
        if (!checkRequested && pack->MusicText() != checkMusic) {
            checkRequested = true;
            checkNotBefore = seconds + 0.8;
        }
    }
    // The kit runs once the tools it runs with are known.
    if (checkRequested && toolsProbed && !busy.load() && seconds >= checkNotBefore) {
        // The request is cleared whether or not a job could be made, so a kit that lost its trust
        // or a snapshot that failed is not tried again on every frame.
        auto job = MakeJob(JobKind::Check, "check.zevrok");
        checkRequested = false;
        if (job) {
            // Recorded at the start and not at the end, so that settings edited while the check
            // runs differ from it and lead to another check.
            checkMusic = job->musicText;
            StartJob(std::move(job));
        }
    }
}

// ---- issues

std::vector<ZevrokIssue> ZevrokSession::IssuesBut(const std::vector<ZevrokIssue>* leaveOut) const
{
    std::vector<ZevrokIssue> all = kitIssues;
    const std::pair<const std::vector<ZevrokIssue>*, uint64_t> lists[] = {
        {&checkIssues, checkEdits}, {&pushIssues, pushEdits}, {&writeIssues, writeEdits}, {&injectIssues, injectEdits}};
    for (const auto& [list, edits] : lists) {
        // Leaves out the list that the caller's own action filled, for the reason given by
        // BlockedBy.
        if (list == leaveOut) continue;
        // The kit's findings about the document stop counting once the document has changed since.
        const bool stale = pack && pack->revision != edits;
        for (const ZevrokIssue& issue : *list)
            if (!stale || issue.code.rfind("zevrok.", 0) != 0) all.push_back(issue);
    }
    all.insert(all.end(), proofIssues.begin(), proofIssues.end());
    return all;
}

std::vector<ZevrokIssue> ZevrokSession::Issues() const
{
    return IssuesBut(nullptr);
}

std::vector<ZevrokIssue> ZevrokSession::StaleIssues() const
{
    // Collects just the findings that IssuesBut leaves out as outdated: those with the prefix
    // "zevrok." in a list made at another revision. With a check made at revision 5 and the
    // document now at 6, its "zevrok." issues appear here, while its "kit." issues stay in Issues.
    std::vector<ZevrokIssue> stale;
    if (!pack) return stale;
    const std::pair<const std::vector<ZevrokIssue>*, uint64_t> lists[] = {
        {&checkIssues, checkEdits}, {&pushIssues, pushEdits}, {&writeIssues, writeEdits}, {&injectIssues, injectEdits}};
    for (const auto& [list, edits] : lists)
        if (pack->revision != edits)
            for (const ZevrokIssue& issue : *list)
                if (issue.code.rfind("zevrok.", 0) == 0) stale.push_back(issue);
    return stale;
}

std::string ZevrokSession::BlockedBy(const std::string& action) const
{
    // The action's own earlier issues do not count, or one refused push would block every push
    // after it. A block left by the other actions, the kit, the check or the proofs still holds.
    const std::vector<ZevrokIssue>* own = action == "push"     ? &pushIssues
                                          : action == "write"  ? &writeIssues
                                          : action == "inject" ? &injectIssues
                                                               : nullptr;
    for (const ZevrokIssue& issue : IssuesBut(own))
        if (issue.level == "block" && issue.Blocks(action)) return issue.title;
    return {};
}

// ---- push

std::string ZevrokSession::PushBlockedReason() const
{
    // The first reason that applies is returned, and an empty text means that the push may start.
    // The document and the block come first, since the later reasons make sense only once both
    // exist and come from the same build.
    if (!pack) return kNoZevrokBesideDisk;
    if (!block.found) return kNoBlock;
    if (block.manifest != pack->ManifestHash()) return kOtherBuild;
    if (kitState != KitState::Ready)
        return kitState == KitState::Untrusted ? "Trust the kit first: a push packs with it." : "No kit to pack with.";
    if (busy.load()) return "The kit is busy (" + busyWhat + ").";
    if (!toolsProbed) return kProbing;
    if (hooks.isPaused && !hooks.isPaused()) return "Pause the machine first.";
    return BlockedBy("push");
}

bool ZevrokSession::Push()
{
    if (!PushBlockedReason().empty()) return false;
    // MakeJob looks at the kit's files again, so it can still return null although the reasons
    // were empty a moment ago.
    auto job = MakeJob(JobKind::Push, "push.zevrok");
    if (!job) return false;
    job->needExport = NeedExport();
    if (!job->needExport) job->moduleBytes = exportCache;
    pushStatus = "Packing...";
    StartJob(std::move(job));
    return true;
}

void ZevrokSession::RefusePush(const std::string& code, const std::string& title, const std::string& text)
{
    pushIssues.push_back(ZevrokMakeIssue("block", code, title, text, {"push"}));
    pushStatus = "Push refused: " + title;
}

bool ZevrokSession::WritableAll(const std::vector<std::pair<uint32_t, uint64_t>>& ranges) const
{
    // True also promises that writeMemory is set, which is why ApplyPush and ApplyInject call it
    // without another test.
    if (!hooks.isRam || !hooks.writeMemory) return false;
    for (const auto& [address, count] : ranges)
        if (!hooks.isRam(address, count)) return false;
    return true;
}

void ZevrokSession::ApplyPush(const std::vector<uint8_t>& bytes)
{
    // The machine may have run on, been given another disk or been unpaused while the kit was
    // packing, so the conditions for a push are tested again here against the present block and
    // the finished table.
    ZevrokBin table;
    std::string error;
    if (!table.Parse(bytes.data(), bytes.size(), &error)) {
        RefusePush("push.refused", "The kit's zevrok.bin does not read", error);
        return;
    }
    // Three manifests must agree: the running program's, the document's and the packed table's. A
    // table from another build would put its values in the wrong tracks.
    if (!block.found || !pack || block.manifest != pack->ManifestHash() || block.manifest != table.manifest) {
        RefusePush("push.refused", "The block changed while packing", "Push again.");
        return;
    }
    // The manifest says nothing about the music, so the song digests are compared too: keys placed
    // on the rows of one song would fall in the wrong places of another. With no valid arena there
    // is no running digest to compare with.
    if (block.arenaValid && table.songDigest != block.arenaSongDigest) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "The keys were packed against the module as it is now (song $%08X); the running disk plays "
                      "another ($%08X). Inject the music or write a new disk first.",
                      table.songDigest, block.arenaSongDigest);
        pushIssues.push_back(
            ZevrokMakeIssue("block", "push.song", "The module is not the one on the disk", text, {"push"}));
        pushStatus = "Push refused: the module is not the one on the disk";
        return;
    }
    if (bytes.size() > block.arenaBytes) {
        RefusePush("push.refused", "The keys do not fit the arena",
                   std::to_string(bytes.size()) + " bytes; the running disk has room for " +
                       std::to_string(block.arenaBytes) + ".");
        return;
    }
    if (hooks.isPaused && !hooks.isPaused()) {
        RefusePush("push.refused", "The machine was unpaused while packing", "Pause and push again.");
        return;
    }
    // Both ranges are checked before either is written: the demo gets the whole push or none of it.
    if (!WritableAll({{block.arenaAddress, bytes.size()}, {block.address + 24, 2}})) {
        RefusePush("push.refused", "The arena could not be written", "The block's memory is not writable RAM.");
        return;
    }
    if (hooks.releaseMachine) hooks.releaseMachine();
    // The count wraps from 65535 to 0 in 16 bits. It is written after the table, so a new number
    // is not seen before the keys it stands for are in place.
    const uint16_t generation = uint16_t(block.generation + 1);
    const auto word = Be16(generation);
    if (!hooks.writeMemory(block.arenaAddress, bytes.data(), bytes.size()) ||
        !hooks.writeMemory(block.address + 24, word.data(), word.size())) {
        RefusePush("push.refused", "The arena could not be written", "The block's memory is not writable RAM.");
        return;
    }
    if (hooks.clearHistory) hooks.clearHistory();
    // The recorded samples, the frame map and the fired events came from the old keys and would
    // not match the ones now in the arena.
    ClearRecord();
    ++pushCount;
    pushStatus = "Pushed " + std::to_string(bytes.size()) + " bytes, generation " + std::to_string(generation) +
                 ": the demo takes it up on its next field.";
    Logger::Log(LogLevel::Info, "Zevrok: {}", pushStatus);
    if (hooks.memoryChanged) hooks.memoryChanged();
}

// ---- injection

std::string ZevrokSession::InjectBlockedReason() const
{
    if (!pack) return kNoZevrokBesideDisk;
    if (!block.found) return kNoBlock;
    if (block.manifest != pack->ManifestHash()) return kOtherBuild;
    // An injection needs more than a push: a music buffer in the running program, an export
    // command in the kit, and no earlier injection still waiting, since only the latest request
    // number is remembered for the player's answer.
    if (block.musicAddress == 0 || block.musicBytes == 0)
        return "The running disk cannot take new music (its player has no music buffer in the block): write a new "
               "disk instead.";
    if (kitState != KitState::Ready)
        return kitState == KitState::Untrusted ? "Trust the kit first: it exports the music."
                                               : "No kit to export the music with.";
    if (kit.commands.count("export") == 0) return "The kit has no export command.";
    if (busy.load()) return "The kit is busy (" + busyWhat + ").";
    if (!toolsProbed) return kProbing;
    if (injectPending) return "The last injection has not been taken up yet: unpause.";
    if (hooks.isPaused && !hooks.isPaused()) return "Pause the machine first.";
    return BlockedBy("inject");
}

bool ZevrokSession::Inject(const std::string& modulePath)
{
    if (!InjectBlockedReason().empty()) return false;
    auto job = MakeJob(JobKind::Inject, "inject.zevrok");
    if (!job) return false;
    // A given path stands in for the last module in this job only; the document keeps its own. The
    // cached exports could not match it, which is why an injection always exports anew.
    if (!modulePath.empty() && !job->modules.empty()) job->modules.back() = modulePath;
    job->needExport = true;
    injectIssues.clear();
    injectStatus = "Exporting the music...";
    StartJob(std::move(job));
    return true;
}

void ZevrokSession::RefuseInject(const std::string& code, const std::string& title, const std::string& text)
{
    injectIssues.push_back(ZevrokMakeIssue("block", code, title, text, {"inject"}));
    injectStatus = "Inject refused: " + title;
}

void ZevrokSession::ApplyInject(const std::vector<uint8_t>& music, const std::vector<uint8_t>& tableBytes)
{
    ZevrokBin table;
    std::string error;
    if (!table.Parse(tableBytes.data(), tableBytes.size(), &error)) {
        RefuseInject("inject.refused", "The kit's zevrok.bin does not read", error);
        return;
    }
    // The digest takes bytes 52 to 55, so at least 56 bytes are needed before it is read. It is
    // stored high byte first: 12 34 56 78 in hex gives 0x12345678.
    if (music.size() <= 55 || music[0] != 'S' || music[1] != 'N' || music[2] != 'M') {
        RefuseInject("inject.refused", "The kit's music.bin does not read", "");
        return;
    }
    const uint32_t digest =
        uint32_t(music[52]) << 24 | uint32_t(music[53]) << 16 | uint32_t(music[54]) << 8 | music[55];
    // The table names the digest of the music it was packed against in mainDigest, or in
    // songDigest when mainDigest is 0. Keys packed against other music are refused before anything
    // is written.
    if (digest != (table.mainDigest != 0 ? table.mainDigest : table.songDigest)) {
        RefuseInject("inject.refused", "The keys were not packed against this music", "");
        return;
    }
    if (!block.found || !pack || block.manifest != pack->ManifestHash() || block.musicAddress == 0) {
        RefuseInject("inject.refused", "The block changed while exporting", "Inject again.");
        return;
    }
    if (music.size() > block.musicBytes) {
        RefuseInject("music.buffer", "The music is bigger than the running disk's buffer",
                     "music.bin is " + std::to_string(music.size()) + " bytes; the running disk keeps " +
                         std::to_string(block.musicBytes) +
                         " for it. Write a new disk instead, or shorten or trim samples.");
        return;
    }
    if (tableBytes.size() > block.arenaBytes) {
        RefuseInject("inject.refused", "The keys do not fit the arena",
                     std::to_string(tableBytes.size()) + " bytes; the running disk has room for " +
                         std::to_string(block.arenaBytes) + ".");
        return;
    }
    if (hooks.isPaused && !hooks.isPaused()) {
        RefuseInject("inject.refused", "The machine was unpaused while exporting", "Pause and inject again.");
        return;
    }

    // The demo's played row, carried over by its place into the new music's rows.
    int row = block.row;
    std::string label = "played row " + std::to_string(row);
    // New music can have other played rows, so the place is looked up, not the number. For song 0,
    // position 5, row 12, pass 1 the search tries that very place, then the same place in pass 0,
    // then the first row of song 0 at position 5 or later. When nothing is found the old number
    // stays.
    if (playingCheck.ok && size_t(row) < playingCheck.rows.size() && check.ok) {
        const ZevrokRow& old = playingCheck.rows[size_t(row)];
        int found = check.FindRow(old.song, old.pos, old.row, old.pass);
        if (found < 0) found = check.FindRow(old.song, old.pos, old.row, 0);
        for (size_t i = 0; found < 0 && i < check.rows.size(); ++i)
            if (check.rows[i].song == old.song && check.rows[i].pos >= old.pos) found = int(i);
        if (found >= 0) {
            label = "position " + std::to_string(old.pos) + " row " + std::to_string(old.row) + " (played row " +
                    std::to_string(found) + ")";
            row = found;
        }
    }
    // Keeps the row inside the checked song: row 400 of a song with 300 rows becomes 299, and a
    // song without rows gives 0.
    if (check.ok && size_t(row) >= check.rows.size()) row = check.rows.empty() ? 0 : int(check.rows.size()) - 1;

    // Every range is checked before the first byte goes in: the player never sees half an injection.
    if (!WritableAll({{block.musicAddress, music.size()},
                      {block.arenaAddress, tableBytes.size()},
                      {block.address + 148, 2},
                      {block.address + 144, 2}})) {
        RefuseInject("inject.refused", "The music could not be written", "The block's buffers are not writable RAM.");
        return;
    }
    if (hooks.releaseMachine) hooks.releaseMachine();
    // The request number is written last, after the music, the keys and the row it refers to, so
    // the player does not see the request before its data. The chain of tests below stops at the
    // first write that fails.
    const uint16_t request = uint16_t(block.reseat + 1);
    const auto rowWord = Be16(uint16_t(row));
    const auto requestWord = Be16(request);
    if (!hooks.writeMemory(block.musicAddress, music.data(), music.size()) ||
        !hooks.writeMemory(block.arenaAddress, tableBytes.data(), tableBytes.size()) ||
        !hooks.writeMemory(block.address + 148, rowWord.data(), 2) ||
        !hooks.writeMemory(block.address + 144, requestWord.data(), 2)) {
        RefuseInject("inject.refused", "The music could not be written", "The block's buffers are not writable RAM.");
        return;
    }
    if (hooks.clearHistory) hooks.clearHistory();
    ClearRecord();
    // The next injection looks up the played row in playingCheck, so it moves on together with the
    // music just written.
    playingCheck = check;
    injectGeneration = request;
    injectPending = true;
    ++injectCount;
    injectStatus = "Injected " + std::to_string(music.size()) + " bytes of music at " + label +
                   ": the player reseats when it runs.";
    Logger::Log(LogLevel::Info, "Zevrok: {}", injectStatus);
    if (hooks.memoryChanged) hooks.memoryChanged();
}

// ---- disk writing

std::string ZevrokSession::WriteBlockedReason() const
{
    // Neither a block nor a paused machine is asked for, since the new image is built from files:
    // a disk can be written while the demo is not running.
    if (!pack) return kNoZevrokBesideDisk;
    if (diskPath.empty()) return "No disk to write from.";
    if (kitState != KitState::Ready)
        return kitState == KitState::Untrusted ? "Trust the kit first: it writes the disk."
                                               : "No kit to write the disk with.";
    if (kit.commands.count("rebuild") == 0) return "The kit has no rebuild command.";
    if (busy.load()) return "The kit is busy (" + busyWhat + ").";
    if (!toolsProbed) return kProbing;
    return BlockedBy("write");
}

bool ZevrokSession::WriteAdf(const std::string& outPath)
{
    if (!WriteBlockedReason().empty()) return false;
    // A new disk replaces the open image and nothing else.
    if (!outPath.empty() && fs::path(outPath).lexically_normal() != fs::path(diskPath).lexically_normal()) {
        writeStatus = "Write ADF refused: a new disk replaces only the open disk image.";
        return false;
    }
    auto job = MakeJob(JobKind::Write, "write.zevrok");
    if (!job) return false;
    job->diskPath = diskPath;
    job->outPath = diskPath;
    job->needExport = NeedExport();
    if (!job->needExport) job->moduleBytes = exportCache;
    // A disk written earlier can no longer be booted from here on; only the outcome of this job
    // sets the flag again.
    wroteActiveDisk = false;
    writeStatus = "Writing the disk...";
    StartJob(std::move(job));
    return true;
}

void ZevrokSession::BootWrittenDisk()
{
    if (!wroteActiveDisk || !hooks.bootDisk) return;
    // Each written disk is booted once. The flag is cleared before the hook runs, so a call back
    // into this method does nothing.
    wroteActiveDisk = false;
    hooks.bootDisk();
}

// ---- auditions

int ZevrokSession::MusicSong() const
{
    // The check knows which song is the music. Before there is one, the last song of the document
    // stands in, and a document without songs gives 0.
    if (check.musicSong >= 0) return check.musicSong;
    return pack ? std::max(pack->SongCount() - 1, 0) : 0;
}

std::string ZevrokSession::AuditionBlockedReason() const
{
    if (!pack) return kNoZevrokBesideDisk;
    if (pack->ModulePath(MusicSong()).empty()) return "The .zevrok names no module.";
    if (kitState != KitState::Ready)
        return kitState == KitState::Untrusted ? "Trust the kit first: it makes what you hear."
                                               : "No kit to make it with.";
    if (kit.commands.count("audition") == 0) return "The kit has no audition command: it is older than 4-bit samples.";
    if (busy.load()) return "The kit is busy (" + busyWhat + ").";
    if (!hooks.playModule) return "Nothing to play it in.";
    return {};
}

bool ZevrokSession::Audition(int sample, int song)
{
    if (!AuditionBlockedReason().empty()) return false;
    // A negative song asks for the music song, and a sample of zero or less asks for the whole
    // song instead of one sample. The kit gets the word "song" or the number as text.
    if (song < 0) song = MusicSong();
    auto job = MakeJob(JobKind::Audition, "audition.zevrok");
    if (!job) return false;
    job->song = song;
    if (sample <= 0) {
        job->sample = "song";
        job->title = fs::path(pack->ModulePath(song)).filename().string() + ", as the Amiga will play it";
    } else {
        job->sample = std::to_string(sample);
        std::string name;
        for (const ZevrokSampleInfo& info : check.samples)
            if (info.index == sample) name = info.name;
        job->title = "Sample " + std::to_string(sample) + " \"" + name + "\": 8-bit, then 4-bit";
    }
    auditionStatus = "Making it...";
    StartJob(std::move(job));
    return true;
}

bool ZevrokSession::ListenOriginal(int song)
{
    // Plays the module's own bytes without the kit, so it needs neither trust nor a free worker
    // and works while a job is running.
    if (!pack) return false;
    if (song < 0) song = check.musicSong >= 0 ? check.musicSong : std::max(pack->SongCount() - 1, 0);
    const std::string module = pack->ModulePath(song);
    if (module.empty() || !hooks.playModule) return false;
    const std::vector<uint8_t> bytes = ReadSessionBytes(fs::path(module));
    if (bytes.empty()) {
        auditionStatus = "Could not read the module.";
        return false;
    }
    auditionStatus = fs::path(module).filename().string() + ", as it is";
    hooks.playModule(bytes, auditionStatus);
    return true;
}

// The music settings share the undo stack with the keys, so they are held by the same reasons: while a
// disk write runs the new disk is built from the settings the document keeps.
bool ZevrokSession::SetSampleSetting(int sample, const std::string& setting, std::string* error)
{
    if (const std::string reason = EditBlockedReason(); !reason.empty()) {
        if (error) *error = reason;
        return false;
    }
    pack->EndUndoStep();
    return pack->SetSampleSetting(sample, setting, error);
}

bool ZevrokSession::SetAutoDb(double db, const std::string& label, std::string* error)
{
    if (const std::string reason = EditBlockedReason(); !reason.empty()) {
        if (error) *error = reason;
        return false;
    }
    return pack->SetAutoDb(db, label);
}

// ---- breakpoints

bool ZevrokSession::RowBreak(int row) const
{
    if (row < 0 || size_t(row) >= check.rows.size()) return false;
    const ZevrokRow& r = check.rows[size_t(row)];
    // A break is kept by song, position, row and pass and not by the played row's number. When a
    // new check shifts the rows, it stays with its place in the music.
    return rowBreaks.count({r.song, r.pos, r.row, r.pass}) > 0;
}

bool ZevrokSession::SetRowBreak(int row, bool on)
{
    if (row < 0 || size_t(row) >= check.rows.size()) return false;
    const ZevrokRow& r = check.rows[size_t(row)];
    const Place place{r.song, r.pos, r.row, r.pass};
    if (on)
        rowBreaks.insert(place);
    else
        rowBreaks.erase(place);
    return true;
}

std::vector<int> ZevrokSession::KeyBreaks() const
{
    std::vector<int> numbers;
    if (!pack) return numbers;
    // Breaks are kept by track name, so they outlast a change in the order of the tracks. A name
    // the document does not know gives no number here but stays in the set.
    for (const std::string& name : keyBreaks)
        if (const ZevrokTrackInfo* info = pack->FindTrack(name)) numbers.push_back(info->number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

void ZevrokSession::SetKeyBreak(int track, bool on)
{
    if (!pack || track < 0 || size_t(track) >= pack->tracks.size()) return;
    if (on)
        keyBreaks.insert(pack->tracks[size_t(track)].name);
    else
        keyBreaks.erase(pack->tracks[size_t(track)].name);
}

void ZevrokSession::SetEventBreak(int track, std::optional<int64_t> value, bool on)
{
    if (!pack || track < 0 || size_t(track) >= pack->tracks.size()) return;
    // An entry without a value stops at every event of the track, one with a value only at keys
    // that hold it. Both can be set for one track and are removed separately.
    const std::pair<std::string, std::optional<int64_t>> entry{pack->tracks[size_t(track)].name, value};
    if (on)
        eventBreaks.insert(entry);
    else
        eventBreaks.erase(entry);
}

void ZevrokSession::SetCutBreak(int cut, bool ready, bool on)
{
    // The flag tells a break on the cut itself from one on the moment the cut is ready. Cut -1
    // stands for any cut in CutBreakMatches.
    if (on)
        cutBreaks.insert({cut, ready});
    else
        cutBreaks.erase({cut, ready});
}

void ZevrokSession::ClearBreaks()
{
    rowBreaks.clear();
    keyBreaks.clear();
    eventBreaks.clear();
    cutBreaks.clear();
}

void ZevrokSession::ClearRecord()
{
    samples.clear();
    frameMap.clear();
    firedSet.clear();
    divergenceOn = false;
}

void ZevrokSession::NewRun()
{
    // The previous run's block and row are forgotten as well, so CheckBreaks does not compare the
    // new run's counts with the old ones and takes its first row as a new one.
    ClearRecord();
    ForgetParts();
    lastBlockAddress = 0;
    lastCheckedAddress = 0;
    lastRow = -1;
}

void ZevrokSession::NoteMachineRun(uint64_t frameSession, uint32_t registered)
{
    // Another frame session starts a new run, and so does a registration that goes from zero to a
    // value. A change from one non-zero value to another does not.
    if (frameSession != runFrameSession || (registered != 0 && runRegistered == 0)) NewRun();
    runFrameSession = frameSession;
    runRegistered = registered;
}

int ZevrokSession::KeyBreakTrack(int row)
{
    if (!pack) return -1;
    // When several tracks with a break have a key on this row, the one that comes first in the
    // document is named.
    for (size_t t = 0; t < pack->tracks.size(); ++t) {
        if (keyBreaks.count(pack->tracks[t].name) == 0) continue;
        for (const ZevrokKey& key : HostKeys(int(t)))
            if (key.row == row) return int(t);
    }
    return -1;
}

bool ZevrokSession::EventBreakMatches(const ZevrokFire& fire)
{
    if (!pack || fire.track >= pack->tracks.size()) return false;
    const std::string& name = pack->tracks[fire.track].name;
    for (const auto& [track, value] : eventBreaks) {
        if (track != name) continue;
        if (!value) return true;
        // The key's 32 bits are read as a signed number before the comparison, so a key that holds
        // 0xFFFFFFFF matches a break on -1.
        for (const ZevrokKey& key : HostKeys(fire.track))
            if (key.row == fire.row && int64_t(int32_t(key.value)) == *value) return true;
    }
    return false;
}

bool ZevrokSession::CutBreakMatches(int cut, bool ready) const
{
    return cutBreaks.count({cut, ready}) > 0 || cutBreaks.count({-1, ready}) > 0;
}

std::string ZevrokSession::CutName(int cut) const
{
    if (pack)
        if (const ZevrokTrackInfo* director = pack->FindTrack(pack->director))
            for (const auto& [value, name] : director->entries)
                if (value == cut) return name;
    return "cut " + std::to_string(cut);
}

bool ZevrokSession::Stop(const std::string& kind, const std::string& name, int row)
{
    breakKind = kind;
    breakName = name;
    breakRow = row;
    // Reads the block that OnFrame stored just before, so block must be up to date when this runs.
    // The hook is called without a test because BreaksApply has already made sure that it is set.
    breakFrame = block.frame;
    ++breakCount;
    hooks.breakAfter(0);
    return true;
}

bool ZevrokSession::BreaksApply(const ZevrokBlockState& state) const
{
    // Rows and tracks of the check mean something to the running program only when the manifest
    // and the song digest both agree, so breaks rest until they do, for instance after the module
    // was edited but not injected.
    const bool any = !rowBreaks.empty() || !keyBreaks.empty() || !eventBreaks.empty() || !cutBreaks.empty();
    return any && check.ok && hooks.breakAfter && pack && state.manifest == pack->ManifestHash() && state.arenaValid &&
           state.arenaSongDigest == check.digest;
}

void ZevrokSession::OnFrame(uint64_t emulatorFrame)
{
    if (!pack || !hooks.getBlock) return;
    const ZevrokBlockState* seen = hooks.getBlock();
    if (seen != nullptr && !seen->found) Record(*seen);
    if (seen != nullptr && seen->found) {
        // The block is stored before the breaks are tested, since Stop takes the frame from it.
        // CheckBreaks is called with null when no block is found, which makes it forget the last
        // row, counts and cuts.
        block = *seen;
        Record(*seen);
        UpdateLights(*seen);
        AdvanceVoiceMeters();
        frameMap[seen->frame] = emulatorFrame;
    }
    CheckBreaks(seen != nullptr && seen->found ? seen : nullptr);
}

void ZevrokSession::AdvanceVoiceMeters()
{
    // Once a demo frame, with the demo's block in view: each emulated frame moves them, also the
    // frames a late interface frame runs several of at once, so that a flash fades by the demo's
    // frames and not by how often the program draws.
    if (!pack || !hooks.paulaState || !block.found || int(block.frame) == meterFrame) return;
    // Update calls this as well as OnFrame; remembering the frame number makes the second call for
    // the same demo frame do nothing.
    meterFrame = block.frame;
    ZevrokVoiceMeter::Advance(voiceMeters, voiceLocation, hooks.paulaState());
}

void ZevrokSession::UpdateLights(const ZevrokBlockState& state)
{
    if (int(state.frame) == lightFrame) return;
    lightFrame = state.frame;
    // Fades once for each new demo frame: 1, then 0.7, then 0.49. A paused demo keeps its lights
    // as they are.
    for (ChannelLight& light : lights) light.trigger *= 0.7f;
    if (int(state.row) == lightRow || !ManifestMatches() || state.row >= check.rows.size()) {
        lightRow = state.row;
        return;
    }
    lightRow = state.row;
    const ZevrokRow& row = check.rows[state.row];
    for (size_t channel = 0; channel < lights.size() && channel < row.cells.size(); ++channel) {
        const uint16_t sample = row.cells[channel][0];
        // A cell with neither value leaves the channel fading. One with only the second value
        // flashes again at the level the channel already had, since level changes only with a
        // sample number; volume 32 gives 0.5.
        if (sample == 0 && row.cells[channel][1] == 0) continue;
        lights[channel].trigger = 1;
        for (const ZevrokSampleInfo& info : check.samples)
            if (sample != 0 && info.index == sample) lights[channel].level = std::clamp(info.volume, 0, 64) / 64.0f;
    }
}

void ZevrokSession::CheckBreaks(const ZevrokBlockState* found)
{
    // The old values are taken and the new ones stored before any return, so the next frame is
    // compared with this one even when no break applies now.
    const int oldRow = lastRow;
    const uint16_t oldFired = lastFiredCount;
    const std::vector<ZevrokBlockCut> oldCuts = lastCuts;
    const bool sameBlock = found != nullptr && found->address == lastCheckedAddress;
    lastRow = found ? found->row : -1;
    lastCheckedAddress = found ? found->address : 0;
    lastFiredCount = found ? found->firedCount : 0;
    lastCuts = found ? found->cuts : std::vector<ZevrokBlockCut>();
    if (found == nullptr || !BreaksApply(*found)) return;
    const ZevrokBlockState& state = *found;
    const int row = state.row;
    const bool playedRow = size_t(row) < check.rows.size();

    if (row != oldRow && playedRow) {
        if (RowBreak(row)) {
            Stop("row", ZevrokPlaceLabel(check.rows[size_t(row)], check.orders.size() > 1), row);
            return;
        }
        if (const int track = KeyBreakTrack(row); track >= 0) {
            Stop("key", pack->tracks[size_t(track)].name, row);
            return;
        }
    }
    // The counts and cut frames of another block say nothing about this one, so the first frame of
    // a new block only sets the starting point.
    if (sameBlock) {
        // The subtraction is done in 16 bits, so it holds when the count wraps: from 65534 to 2 is
        // 4 new events. No more can be looked at than the list holds, and the newest are at its
        // end.
        const size_t fresh = std::min<size_t>(uint16_t(state.firedCount - oldFired), state.fired.size());
        for (size_t i = state.fired.size() - fresh; i < state.fired.size(); ++i) {
            const ZevrokFire& fire = state.fired[i];
            if (fire.track >= pack->tracks.size() || !EventBreakMatches(fire)) continue;
            Stop("event", pack->tracks[fire.track].name, fire.row);
            return;
        }
        for (const ZevrokBlockCut& cut : state.cuts) {
            const ZevrokBlockCut* before = nullptr;
            for (const ZevrokBlockCut& old : oldCuts)
                if (old.cut == cut.cut) before = &old;
            // 0xFFFF marks a frame not yet set, and a cut with no earlier entry is treated the
            // same way. A break fires when the frame becomes a real number or changes to another
            // one, and not again while it stays.
            const uint16_t oldCutFrame = before ? before->cutFrame : 0xFFFF;
            const uint16_t oldReadyFrame = before ? before->readyFrame : 0xFFFF;
            if (cut.cutFrame != oldCutFrame && cut.cutFrame != 0xFFFF && CutBreakMatches(cut.cut, false)) {
                Stop("cut", CutName(cut.cut), cut.cutRow);
                return;
            }
            if (cut.readyFrame != 0xFFFF && cut.readyFrame != oldReadyFrame && CutBreakMatches(cut.cut, true)) {
                Stop("cut ready", CutName(cut.cut), cut.readyRow);
                return;
            }
        }
    }
    // Looks one frame ahead. If the demo is at frame 71 and the next row starts at 72 with a break
    // on it, the machine is told to stop after one more frame, so that it halts on that row's
    // first frame. The call for that frame then finds the row changed and names the break through
    // Stop.
    const size_t next = size_t(row) + 1;
    if (next < check.rows.size() && check.rows[next].frame == uint32_t(state.frame) + 1 &&
        (RowBreak(int(next)) || KeyBreakTrack(int(next)) >= 0))
        hooks.breakAfter(1);
}

}  // namespace vsl::core
