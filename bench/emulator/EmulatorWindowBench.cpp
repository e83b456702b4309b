// The emulator as the user runs it: the whole program (interface shell, "Amiga Emulator" window,
// picture through the display filter, software OpenGL under Xvfb) with the built-in core booting
// AROS, frames paced as the program paces them (only what changed is drawn, nothing when nothing
// changed; the loop sleeps until the machine's next picture is due). Reports the host CPU per displayed frame (the whole
// process: interface, core, sound thread, OpenGL) against the target of under 25 % of one core,
// then the emulated frames per second in turbo with the window drawn. Under Xvfb, OpenGL is Mesa's
// software renderer, whose rasterising dominates; LP_NUM_THREADS=0 keeps it on the main thread so
// the split below shows it. bench_emulator measures the frontend and core without drawing.
//
// The CPU share is read from /proc/<pid>/stat over a fixed number of emulated seconds after AROS has
// booted (the boot itself runs in turbo). In the same run, fs-uae (Debian's, an independent emulator)
// runs the same AROS ROM pair as an Amiga 500 under its own Xvfb, so with the same software OpenGL,
// and its share is read the same way after the same boot time (fs-uae keeps real time, so its
// emulated seconds are wall seconds).
//
// With --chipset-windows the real-time figures are taken again with every chipset window open (the
// Debug menu's Chipset, Graphics and Audio & Disk windows) over the running machine, and the share they
// add is set against its target of under 30 % of one core, and beside it the later one of under 15 %;
// then once more with the focus moved to the Amiga Emulator window; fs-uae is not run then.
//
// Usage: bench_emulator_window [--chipset-windows] [emulated seconds at real time, default 10]
//                              [seconds of turbo, default 3] [emulated seconds of boot before measuring, default 25]
// Needs Xvfb (started by the program when DISPLAY is not set).

#include "app/Application.h"
#include "app/DrawDataDigest.h"
#include "app/FrameCanvas.h"
#include "app/FramePacer.h"
#include "app/HostFrame.h"
#include "app/ImGuiSession.h"
#include "bench/BenchCommandLine.h"
#include "bench/shell/BenchHost.h"
#include "core/settings/ProfilePath.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/WindowState.h"

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

extern char** environ;

namespace {

// What the chipset windows may add to the machine alone, in per cent of one core, where the focus is
// on one of them (the older target of 30 % stays beside it).
constexpr double kFocusedWindowsTarget = 15.0;

// fs-uae as an Amiga 500 with the AROS ROM pair under its own Xvfb: after `bootSeconds` its share of
// one core (per cent) over `seconds`, or -1 when it cannot run.
double PeerCoreShare(const fs::path& folder, double bootSeconds, double seconds)
{
    const fs::path rom = fs::absolute("emulation/aros-amiga-m68k-rom.bin");
    const fs::path ext = fs::absolute("emulation/aros-amiga-m68k-ext.bin");
    if (!fs::exists(rom) || !fs::exists(ext)) return -1.0;
    std::string display;
    const pid_t server = vsl::bench::StartXvfb("1024x768x24", display);
    if (display.empty()) {
        vsl::bench::StopXvfb(server);
        return -1.0;
    }
    fs::create_directories(folder / "home");
    // The runtime folder too: with a fresh home and none given, the sound library's client leaves a
    // folder of its own in the system's temporary folder at every start.
    std::vector<std::string> environment = {"HOME=" + (folder / "home").string(),
                                            "XDG_RUNTIME_DIR=" + (folder / "home").string(), "DISPLAY=" + display,
                                            "SDL_AUDIODRIVER=dummy"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "HOME=", 5) != 0 && std::strncmp(*entry, "DISPLAY=", 8) != 0 &&
            std::strncmp(*entry, "SDL_AUDIODRIVER=", 16) != 0 && std::strncmp(*entry, "XDG_RUNTIME_DIR=", 16) != 0) {
            environment.emplace_back(*entry);
        }
    }
    const std::vector<std::string> args = {"fs-uae",
                                           "--amiga_model=A500",
                                           "--kickstart_file=" + rom.string(),
                                           "--kickstart_ext_file=" + ext.string(),
                                           "--fullscreen=0",
                                           "--window_width=720",
                                           "--window_height=576",
                                           "--floppy_drive_0_sounds=off",
                                           "--automatic_input_grab=0",
                                           "--texture_filter=nearest",
                                           "--scale_x=1.0",
                                           "--scale_y=1.0"};
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder / "fs-uae.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t peer = -1;
    if (posix_spawnp(&peer, "fs-uae", &actions, nullptr, argv.data(), envp.data()) != 0) peer = -1;
    posix_spawn_file_actions_destroy(&actions);
    double share = -1.0;
    if (peer > 0) {
        vsl::bench::EndWithBenchmark(peer);
        std::this_thread::sleep_for(std::chrono::duration<double>(bootSeconds));
        if (waitpid(peer, nullptr, WNOHANG) == 0) share = vsl::bench::CoreShare(peer, seconds);
        vsl::bench::ForgetChild(peer);
        kill(peer, SIGKILL);
        waitpid(peer, nullptr, 0);
    }
    vsl::bench::StopXvfb(server);
    return share;
}

// The windows of the Debug menu's Chipset, Graphics and Audio & Disk submenus, and the Memory Map (those the
// program has: a menu row without a window has no open flag).
bool IsChipsetWindow(const std::string& name)
{
    static const char* const kNames[] = {"Custom Registers",
                                         "Register Operations",
                                         "Copper",
                                         "DMA Stats",
                                         "CIA",
                                         "Display",
                                         "Bitplanes",
                                         "Sprites",
                                         "Blitter Operations",
                                         "Blitter Minterm",
                                         "Orlimar Bitmaps",
                                         "Audio",
                                         "Disk I/O",
                                         "Memory Map"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Counts, per window, the loop passes in which its draw lists (a window's own and its child windows',
// summed) differ from the pass before; the first pass counts once.
void NoteListChanges(const ImDrawData* data, std::map<std::string, std::pair<uint64_t, int>>& changes)
{
    if (data == nullptr) return;
    std::map<std::string, uint64_t> digests;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList* list = data->CmdLists[i];
        std::string name = list->_OwnerName != nullptr ? list->_OwnerName : "?";
        // A child window is named "Parent/Child_ID": count it with its window.
        if (const size_t slash = name.find('/'); slash != std::string::npos) name.resize(slash);
        if (const size_t hashes = name.find("###"); hashes != std::string::npos) name.erase(0, hashes + 3);
        uint64_t& digest = digests[name];
        digest = digest * 31 + vsl::core::DrawDataDigest::OfList(list);
    }
    for (const auto& [name, digest] : digests) {
        auto& seen = changes[name];
        if (seen.second == 0 || seen.first != digest) ++seen.second;
        seen.first = digest;
    }
}

vsl::core::FrameDamage::Picture ShownPicture(void* context)
{
    const auto* view = static_cast<const vsl::ui::EmulatorView*>(context);
    return {view->GetShownTexture(), view->GetShownPictureGeneration(), view->ShownPictureIsOpaque()};
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(
            argc, argv,
            "usage: bench_emulator_window [--chipset-windows] [emulated seconds at real time, default 10]\n"
            "                             [seconds of turbo, default 3] [emulated seconds of boot, default 25]\n"
            "  Host CPU share of the whole program with the emulator window after AROS has booted, fs-uae's\n"
            "  under its own Xvfb measured the same way, then turbo speed. --chipset-windows: the share again\n"
            "  with every chipset window open, against the machine alone (no fs-uae then).\n"
            "  Without DISPLAY it runs under a private Xvfb, which ends with it.\n")) {
        return 0;
    }
    const bool chipsetWindows = argc > 1 && std::strcmp(argv[1], "--chipset-windows") == 0;
    if (chipsetWindows) {
        --argc;
        ++argv;
    }
    const double realSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double turboSeconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    const double bootSeconds = argc > 3 ? std::atof(argv[3]) : 25.0;
    double ourShare = -1.0;
    const pid_t xvfb = vsl::bench::StartXvfbIfNeeded();
    std::error_code ec;
    fs::current_path(fs::read_symlink("/proc/self/exe", ec).parent_path(), ec);
    const fs::path profile = fs::temp_directory_path() / ("vsl_bench_emulator_" + std::to_string(getpid()));
    fs::create_directories(profile);
    fs::permissions(profile, fs::perms::owner_all, fs::perm_options::replace, ec);
    std::ofstream(profile / "user_prefs.json") << "{ \"screenProfile\": \"hires\" }\n";
    vsl::core::SetProfileFolder(profile);

    int status = 1;
    if (glfwInit()) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        {
            vsl::core::Application app;
            GLFWwindow* window = glfwCreateWindow(1280, 900, "bench_emulator_window", nullptr, nullptr);
            if (window) {
                glfwMakeContextCurrent(window);
                glfwSwapInterval(0);
                ImGuiIO& io = vsl::core::ImGuiSession::Start(window);
                app.Initialize(io, window, 1.0f);
                vsl::core::HostFrame hostFrame(app, false);
                vsl::ui::EmulatorView* view = app.GetEmulatorView();
                double previousTime = glfwGetTime();
                // Holds OpenGL objects: ends before the window does.
                std::optional<vsl::core::FrameCanvas> canvas;
                canvas.emplace();
                vsl::core::FramePacer pacer;
                // One pass of the program's host loop while the machine runs: the wait the pacer asks
                // for (an event ends it early), then the frame, drawn only where something changed.
                const auto step = [&] {
                    vsl::core::FramePacer::Activity activity;
                    activity.continuous = true;
                    activity.pictureDue = view->GetEmulator().SecondsToNextFrame();
                    activity.sinceFrame = glfwGetTime() - previousTime;
                    const double wait = pacer.WaitSeconds(activity);
                    if (wait > 0.0) glfwWaitEventsTimeout(wait);
                    const vsl::bench::FrameCost cost =
                        vsl::bench::Frame(window, hostFrame, previousTime, *canvas, ShownPicture, view);
                    pacer.Presented(cost.drawn);
                    return cost;
                };
                if (view != nullptr && view->PowerOn()) {
                    using Clock = std::chrono::steady_clock;
                    // Settle: the window appears, the core produces its first pictures.
                    for (int i = 0; i < 30; ++i) step();

                    vsl::AmigaEmulator& emulator = view->GetEmulator();
                    const double fps = emulator.GetCoreFps();
                    // Boot in turbo to the same emulated time fs-uae gets, then back to real time.
                    view->SetTurbo(true);
                    const auto bootWall = Clock::now();
                    while (static_cast<double>(emulator.GetTotalFrames()) < bootSeconds * fps &&
                           Clock::now() - bootWall < std::chrono::duration<double>(bootSeconds * 3.0)) {
                        step();
                    }
                    view->SetTurbo(false);
                    for (int i = 0; i < 30; ++i) step();
                    // The machine at real time over `realSeconds` emulated seconds: prints the figures and
                    // returns the process's share of one core.
                    const auto realTime = [&] {
                        emulator.GetAudioStats(true);
                        std::vector<double> mainThread;
                        std::vector<double> interfacePart;
                        std::vector<double> drawingPart;
                        std::vector<double> presentPart;
                        const double cpuStart = vsl::bench::ProcessCpuMs();
                        const double procStart = vsl::bench::ProcessCpuSeconds(getpid());
                        const uint64_t framesStart = emulator.GetTotalFrames();
                        const uint64_t uploadsStart = emulator.GetPictureUploads();
                        const auto framesWanted = static_cast<uint64_t>(realSeconds * fps);
                        const auto wallStart = Clock::now();
                        // Frame times as the user sees them: from one presented picture to the next.
                        std::vector<double> frameIntervals;
                        auto lastShown = wallStart;
                        int displayed = 0;
                        int passes = 0;
                        int whole = 0;
                        double redrawnShare = 0.0;
                        // Vertices the renderer was given against those the frames' lists hold.
                        double verticesDrawn = 0.0;
                        double verticesBuilt = 0.0;
                        // How often each window's draw lists changed from one loop pass to the next.
                        std::map<std::string, std::pair<uint64_t, int>> listChanges;
                        while (emulator.GetTotalFrames() - framesStart < framesWanted &&
                               Clock::now() - wallStart < std::chrono::duration<double>(realSeconds * 3.0)) {
                            const vsl::bench::FrameCost cost = step();
                            ++passes;
                            NoteListChanges(ImGui::GetDrawData(), listChanges);
                            if (!cost.drawn) continue;
                            const vsl::core::FrameDamage::Result& damage = canvas->LastDamage();
                            whole += damage.whole ? 1 : 0;
                            verticesDrawn += canvas->LastVerticesDrawn();
                            if (const ImDrawData* data = ImGui::GetDrawData()) verticesBuilt += data->TotalVtxCount;
                            double area = 0.0;
                            for (const auto& r : damage.rects) area += double(r.x1 - r.x0) * (r.y1 - r.y0);
                            redrawnShare += damage.whole ? 1.0 : area / (1280.0 * 900.0);
                            mainThread.push_back(cost.interfaceMs + cost.driverMs + cost.presentMs);
                            interfacePart.push_back(cost.interfaceMs);
                            drawingPart.push_back(cost.driverMs + cost.presentMs);
                            presentPart.push_back(cost.presentMs);
                            const auto shown = Clock::now();
                            if (displayed > 0)
                                frameIntervals.push_back(
                                    std::chrono::duration<double, std::milli>(shown - lastShown).count());
                            lastShown = shown;
                            ++displayed;
                        }
                        const uint64_t uploads = emulator.GetPictureUploads() - uploadsStart;
                        std::string changing;
                        for (const auto& [name, seen] : listChanges) {
                            if (seen.second > 1) changing += fmt::format(" {} {},", name, seen.second - 1);
                        }
                        if (!changing.empty()) changing.pop_back();
                        std::printf("windows whose picture changed, and in how many of the %d loop passes:%s\n", passes,
                                    changing.empty() ? " none" : changing.c_str());
                        // The same per emulated second: a window shown at a reading pace changes at most ten
                        // times in one.
                        const double emulatedSeconds =
                            static_cast<double>(emulator.GetTotalFrames() - framesStart) / fps;
                        std::string rates;
                        for (const auto& [name, seen] : listChanges) {
                            if (seen.second > 1 && emulatedSeconds > 0.0)
                                rates += fmt::format(" {} {:.1f},", name, (seen.second - 1) / emulatedSeconds);
                        }
                        if (!rates.empty()) rates.pop_back();
                        std::printf("  changes per emulated second:%s\n", rates.empty() ? " none" : rates.c_str());
                        // Beside them, how often the window as a whole was drawn: windows that take their new
                        // content in the same displayed frame add one drawn frame for all of them.
                        std::printf(
                            "  frames drawn per emulated second: %.1f (windows shown at a reading pace together "
                            "add at most ten)\n",
                            emulatedSeconds > 0.0 ? displayed / emulatedSeconds : 0.0);
                        const double cpu = vsl::bench::ProcessCpuMs() - cpuStart;
                        const double procCpu = vsl::bench::ProcessCpuSeconds(getpid()) - procStart;
                        const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
                        const uint64_t emulated = emulator.GetTotalFrames() - framesStart;
                        const vsl::AmigaEmulator::AudioStats stats = emulator.GetAudioStats(false);
                        std::printf(
                            "real time in the window: %d displayed frames (%d loop passes) in %.2f s, %.2f emulated "
                            "frames per second\n",
                            displayed, passes, wall, static_cast<double>(emulated) / wall);
                        const double share = 100.0 * procCpu / wall;
                        std::printf("CPU share at real time after %.0f emulated seconds of boot, over %.1f emulated "
                                    "seconds (/proc/<pid>/stat): %.1f %% of one core\n",
                                    bootSeconds, static_cast<double>(emulated) / fps, share);
                        if (displayed == 0) displayed = 1;
                        std::printf(
                            "drawn frames: %d whole, the rest in part; on average %.1f %% of the window redrawn\n",
                            whole, 100.0 * redrawnShare / displayed);
                        std::printf(
                            "  vertices given to the renderer per drawn frame: %.0f of the %.0f the frame holds\n",
                            verticesDrawn / displayed, verticesBuilt / displayed);
                        std::printf("host CPU per displayed frame (whole process): %.3f ms, %.1f %% of one core "
                                    "(target under 25 %%)\n",
                                    cpu / displayed, 100.0 * cpu / 1000.0 / wall);
                        std::printf("  main thread per frame: median %.3f ms, p99 %.3f ms\n",
                                    vsl::bench::Percentile(mainThread, 0.5), vsl::bench::Percentile(mainThread, 0.99));
                        std::printf("    interface and machine (ImGui frame, emulated frames, picture upload): median "
                                    "%.3f ms\n",
                                    vsl::bench::Percentile(interfacePart, 0.5));
                        std::printf(
                            "    OpenGL drawing and presenting (a software renderer rasterises here or in its own "
                            "threads): median %.3f ms\n",
                            vsl::bench::Percentile(drawingPart, 0.5));
                        std::printf("      of which presenting (swapping buffers): median %.3f ms\n",
                                    vsl::bench::Percentile(presentPart, 0.5));
                        const double frameMs = 1000.0 / fps;
                        const auto late = std::count_if(frameIntervals.begin(), frameIntervals.end(),
                                                        [frameMs](double ms) { return ms > 1.5 * frameMs; });
                        if (!frameIntervals.empty()) {
                            std::printf("frame times (one presented picture to the next): median %.2f ms, p99 %.2f ms, "
                                        "longest %.2f ms; %lld of %zu over 1.5 emulated frames (%.1f ms each)\n",
                                        vsl::bench::Percentile(frameIntervals, 0.5),
                                        vsl::bench::Percentile(frameIntervals, 0.99),
                                        vsl::bench::Percentile(frameIntervals, 1.0), static_cast<long long>(late),
                                        frameIntervals.size(), frameMs);
                        }
                        std::printf("picture uploads: %llu for %llu emulated frames, %.2f per emulated frame (target: "
                                    "one per new emulated frame: %s)\n",
                                    static_cast<unsigned long long>(uploads), static_cast<unsigned long long>(emulated),
                                    emulated == 0 ? 0.0 : static_cast<double>(uploads) / static_cast<double>(emulated),
                                    uploads <= emulated ? "met" : "NOT met");
                        std::printf(
                            "  sound (%s): target %u, mean fill %.0f, underruns %llu, largest producer gap %.1f ms\n",
                            stats.backend.c_str(), stats.audio.ringTarget, stats.audio.levelMean,
                            static_cast<unsigned long long>(stats.audio.underrunCallbacks), stats.gapMaxMs);

                        return share;
                    };
                    ourShare = realTime();
                    if (chipsetWindows) {
                        // The same with every chipset window open over the running machine.
                        int opened = 0;
                        for (const vsl::ui::WindowState& row : app.GetWindowStates()) {
                            if (row.open == nullptr || !IsChipsetWindow(row.name)) continue;
                            *row.open = true;
                            ++opened;
                        }
                        for (int i = 0; i < 60; ++i) step();  // the windows appear and settle
                        std::printf("\nwith the %d chipset windows open:\n", opened);
                        const double withWindows = realTime();
                        std::printf("the chipset windows add %.1f %% of one core over the machine alone "
                                    "(%.1f %% without them; target under 30 %%: %s)\n",
                                    withWindows - ourShare, ourShare,
                                    withWindows - ourShare < 30.0 ? "met" : "NOT met");
                        // The same figure against the later target: the windows draw anew only when what they
                        // show changes, at a reading pace while the machine runs, wherever the focus is.
                        std::printf("  the same against the target of under %.0f %% of one core with the focus on a "
                                    "chipset window: %.1f %%, %s\n\n",
                                    kFocusedWindowsTarget, withWindows - ourShare,
                                    withWindows - ourShare < kFocusedWindowsTarget ? "met" : "NOT met");
                        // Beside it: the same windows while the user looks at the machine's picture. Above,
                        // the focus is where the windows' opening left it, on one of them, which then
                        // follows every frame.
                        ImGui::SetWindowFocus("Amiga Emulator###Amiga Emulator");
                        for (int i = 0; i < 30; ++i) step();
                        std::printf("with the focus on the Amiga Emulator window:\n");
                        const double unfocused = realTime();
                        std::printf("the chipset windows add %.1f %% of one core over the machine alone with the focus "
                                    "on the Amiga Emulator window (target under 30 %%: %s)\n",
                                    unfocused - ourShare, unfocused - ourShare < 30.0 ? "met" : "NOT met");
                        std::printf("  the same against the target of under %.0f %% of one core: %.1f %%, %s\n\n",
                                    kFocusedWindowsTarget, unfocused - ourShare,
                                    unfocused - ourShare < kFocusedWindowsTarget ? "met" : "NOT met");
                    }
                    view->SetTurbo(true);
                    const uint64_t turboStart = emulator.GetTotalFrames();
                    const double turboCpuStart = vsl::bench::ProcessCpuSeconds(getpid());
                    const auto turboWall = Clock::now();
                    while (Clock::now() - turboWall < std::chrono::duration<double>(turboSeconds)) step();
                    const double turboTime = std::chrono::duration<double>(Clock::now() - turboWall).count();
                    const double turboCpu = vsl::bench::ProcessCpuSeconds(getpid()) - turboCpuStart;
                    const uint64_t turboFrames = emulator.GetTotalFrames() - turboStart;
                    std::printf("turbo in the window: %.1f emulated frames per second (%.2f x real time, target at "
                                "least 8x)\n",
                                static_cast<double>(turboFrames) / turboTime,
                                static_cast<double>(turboFrames) / turboTime / emulator.GetCoreFps());
                    std::printf("  the whole process in turbo: %.1f %% of one core, %.0f emulated frames per CPU "
                                "second\n",
                                100.0 * turboCpu / turboTime,
                                turboCpu > 0 ? static_cast<double>(turboFrames) / turboCpu : 0.0);
                    status = 0;
                } else {
                    std::fprintf(stderr, "The emulator could not start.\n");
                }
                canvas.reset();
                app.Shutdown();
                vsl::core::ImGuiSession::Stop();
                glfwDestroyWindow(window);
            }
        }
        glfwTerminate();
    }
    if (status == 0 && !chipsetWindows) {
        const double peerShare = PeerCoreShare(profile / "peer", bootSeconds, realSeconds);
        if (peerShare < 0) {
            std::printf("fs-uae: could not run (is it installed, are the AROS ROMs in emulation/?)\n");
        } else {
            std::printf("fs-uae under its own Xvfb, same ROMs, after %.0f s of boot, over %.1f s: %.1f %% of one "
                        "core\n",
                        bootSeconds, realSeconds, peerShare);
        }
        std::printf("emulator window at real time: ours %.1f %%, fs-uae %.1f %% of one core (target: under 25 %% "
                    "on a real GPU, and no more than fs-uae under Xvfb: %s)\n",
                    ourShare, peerShare,
                    peerShare < 0 ? "no peer figure" : (ourShare <= peerShare ? "met" : "NOT met"));
    }
    fs::remove_all(profile, ec);
    vsl::bench::StopXvfb(xvfb);
    return status;
}
