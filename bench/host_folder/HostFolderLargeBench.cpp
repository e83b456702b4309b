// A host folder of 50,000 entries shown in a file list, as the program shows it: opened, listed on
// a worker, then changed on disk while frames are drawn (files added, removed, rewritten, a folder
// made). Each frame does what the program's frame does for the folder (apply a finished scan,
// bring the list up to date, draw the list with every row of the folder reachable) and is timed on
// this thread. Prints the longest UI-thread step against its target (50 ms) and the memory the
// shown folder holds.

#include "core/disk/HostDirectoryDocument.h"
#include "core/disk/HostFolderTree.h"
#include "ui/disk/FileListFormat.h"
#include "ui/disk/FileListView.h"

#include <imgui.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vsl::core::HostDirectoryDocument;
using vsl::core::HostFolderTree;

namespace {

constexpr int kRootFiles = 40000;
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 99;  // with the folders: 50,000 entries
constexpr double kTargetMs = 50.0;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// This thread's processor time: on a shared machine a step's wall time also holds the time other
// programs had the processor.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return 0;
}

void Write(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

struct Shown {
    HostDirectoryDocument folder;
    vsl::ui::FileListView list;
    std::unordered_map<uint32_t, vsl::core::DocumentEntryId> numbers;
    uint64_t serial = 0;

    // What the program does when a new listing is installed.
    // The order whole trees the worker makes come in, as the program sets it.
    void Order()
    {
        folder.SetTreeOrder([keys = list.OrderForNewTrees()](vsl::core::FileNode& root) {
            vsl::ui::SortFileNodes(root.children, keys);
        });
    }
    void Follow()
    {
        Order();
        HostFolderTree::Update update = HostFolderTree::Follow(folder, serial, numbers);
        if (update.kind == HostFolderTree::Update::Kind::Changes)
            list.ApplyChanges(update.changes);
        else if (update.kind == HostFolderTree::Update::Kind::Whole)
            list.ReplaceRootKeepingSelection(std::move(update.root));
        serial = folder.Current().serial;
    }
};

struct Worst {
    double ms = 0;
    double cpuMs = 0;
    std::string what;
    void Note(double value, double cpu, const std::string& step)
    {
        if (value > ms) {
            ms = value;
            cpuMs = cpu;
            what = step;
        }
    }
};

}  // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "vsl-largefolder-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    for (int f = 0; f < kRootFiles; ++f)
        Write(root / ("file" + std::to_string(f) + (f % 3 == 0 ? ".txt" : ".bin")), f % 2 ? "FORM....ILBM" : "text");
    for (int d = 0; d < kFolders; ++d) {
        const fs::path folder = root / ("folder" + std::to_string(d));
        fs::create_directory(folder);
        for (int f = 0; f < kFilesPerFolder; ++f) Write(folder / ("item" + std::to_string(f)), "data");
    }
    std::printf("folder of %d entries made\n", kRootFiles + kFolders * (kFilesPerFolder + 1));

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    io.Fonts->Build();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.DeltaTime = 1.0f / 60.0f;

    const long rssBefore = StatusKb("VmRSS:");
    Worst worst;
    auto shown = std::make_unique<Shown>();
    shown->folder.SetDataTypeIdentifier([](std::span<const uint8_t> bytes) {
        const bool iff = bytes.size() >= 4 && bytes[0] == 'F' && bytes[1] == 'O' && bytes[2] == 'R' && bytes[3] == 'M';
        return std::make_pair(std::string(iff ? "IFF" : "Plain Text"), std::string(iff ? "Picture" : "Text"));
    });

    auto start = Clock::now();
    double cpuStart = ThreadCpuMs();
    std::string error;
    shown->Order();
    if (!shown->folder.OpenInBackground(root, false, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    shown->Follow();
    const double openMs = Ms(Clock::now() - start);
    worst.Note(openMs, ThreadCpuMs() - cpuStart, "opening");

    const vsl::core::DiskInfo info;
    size_t frames = 0;
    double drawWorst = 0;
    const auto frame = [&](const std::string& step) {
        start = Clock::now();
        cpuStart = ThreadCpuMs();
        shown->folder.ApplyPendingRefresh();
        if (shown->folder.Current().serial != shown->serial) shown->Follow();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 800));
        shown->list.Draw(info, false, 1.0f);
        ImGui::Render();
        const double ms = Ms(Clock::now() - start);
        worst.Note(ms, ThreadCpuMs() - cpuStart, step);
        drawWorst = std::max(drawWorst, ms);
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    const auto until = [&](const std::string& step, const std::function<bool()>& done) {
        const auto deadline = Clock::now() + std::chrono::minutes(5);
        while (!done() && Clock::now() < deadline) frame(step);
        return done();
    };

    const auto listedAt = Clock::now();
    if (!until("frames while the first listing is made", [&] { return shown->folder.IsListed(); })) return 1;
    std::printf("first listing installed after %.0f ms of frames (%zu frames)\n", Ms(Clock::now() - listedAt), frames);
    // Every row of the folder's top level is reachable: the highlighted file opens its folder.
    shown->list.SetHighlightedFileHeader(1);
    for (int i = 0; i < 5; ++i) frame("frames showing the whole folder");
    std::printf("rows shown: %zu\n", shown->list.VisibleOrder().size());
    const long rssListed = StatusKb("VmRSS:");

    // Changes on disk, one batch at a time; each is followed until the list shows it.
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 20; ++i) Write(root / ("new" + std::to_string(round) + "_" + std::to_string(i)), "FORM");
        for (int i = 0; i < 20; ++i) fs::remove(root / ("file" + std::to_string(round * 100 + i * 2 + 1) + ".bin"));
        Write(root / ("file" + std::to_string(round * 3) + ".txt"),
              "rewritten with other bytes " + std::to_string(round));
        fs::create_directory(root / ("made" + std::to_string(round)));
        for (int i = 0; i < 50; ++i) Write(root / ("made" + std::to_string(round)) / std::to_string(i), "x");
        const uint64_t version = shown->folder.ListingVersion();
        shown->folder.RequestRefresh();
        if (!until("frames while a change is listed and applied",
                   [&] { return shown->folder.ListingVersion() != version && !shown->folder.IsScanRunning(); }))
            return 1;
        for (int i = 0; i < 3; ++i) frame("frames after a change");
    }
    std::printf("entries listed at the end: %zu\n", shown->folder.Current().entries.size());
    // The program's own file operations (rename, delete, copies) still list the folder at once on
    // this thread, so that names made unique from the list see their own copies; shown apart.
    Write(root / "made by an operation", "x");
    start = Clock::now();
    if (!shown->folder.RefreshNow(error)) return 1;
    shown->Follow();
    std::printf("a listing at once after an operation (not counted above): %.0f ms\n", Ms(Clock::now() - start));

    std::printf("opening (the call and the empty list): %.2f ms\n", openMs);
    std::printf("longest frame: %.2f ms over %zu frames\n", drawWorst, frames);
    std::printf("memory: %.0f MB more once the folder is shown (%.0f bytes per entry), peak %.0f MB\n",
                static_cast<double>(rssListed - rssBefore) / 1024.0,
                static_cast<double>(rssListed - rssBefore) * 1024.0 / 50000.0, StatusKb("VmHWM:") / 1024.0);
    std::printf("longest UI-thread step: %.2f ms (%.2f ms of it on the processor; %s); target < %.0f ms: %s\n",
                worst.ms, worst.cpuMs, worst.what.c_str(), kTargetMs, worst.ms < kTargetMs ? "met" : "MISSED");
    shown.reset();
    ImGui::DestroyContext();
    fs::remove_all(root);
    return 0;
}
