// Times the frames of a 1,000-file disk's first moments: the disk opened by the menu's road, its list
// drawn every frame while its files' data types are named in the background, until the types have
// come. Budget: every frame after the one the document arrives in under 16 ms, and the list shown
// before the types came; the arrival frame is printed on its own. For comparison it prints what
// naming every file at once on this thread costs.
//
// Usage: bench_document_tags

#include "app/Application.h"
#include "app/services/Logger.h"
#include "bench/BenchCommandLine.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/DiskDocument.h"
#include "core/disk/content/DataTypeManager.h"
#include "core/documents/DataTypeTags.h"
#include "core/settings/ProfilePath.h"
#include "tests/shell/HeadlessImGui.h"
#include "ui/disk/FileListView.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kFrameBudgetMs = 16.0;
constexpr int kFiles = 1000;
constexpr size_t kHdFloppyBytes = 1802240;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A high-density floppy of kFiles small files of four kinds (pictures, programs, IFF, text).
bool MakeDisk(const fs::path& path)
{
    vsl::core::AdfHandler disk;
    if (!disk.Mount(std::vector<uint8_t>(kHdFloppyBytes, 0))) return false;
    disk.SetWriteProtected(false);
    if (!disk.Format("Many", false)) return false;
    for (int i = 0; i < kFiles; ++i) {
        std::vector<uint8_t> bytes(400, 0x20);
        switch (i % 4) {
        case 0: std::copy_n("GIF87a", 6, bytes.begin()); break;
        case 1:
            bytes[0] = 0x00, bytes[1] = 0x00, bytes[2] = 0x03, bytes[3] = 0xF3;
            std::fill(bytes.begin() + 4, bytes.end(), 0);
            break;
        case 2: std::copy_n("FORM\0\0\1\x80ILBMBMHD", 16, bytes.begin()); break;
        default: std::copy_n("Plain words of a text file.\n", 28, bytes.begin()); break;
        }
        if (!disk.ImportFile(0, "file" + std::to_string(i), bytes)) return false;
    }
    const std::vector<uint8_t>& image = disk.GetImageContent();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

size_t Tagged(const vsl::core::FileNode& node)
{
    size_t count = node.dataType.empty() ? 0 : 1;
    for (const vsl::core::FileNode& child : node.children) count += Tagged(child);
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv,
                                      "usage: bench_document_tags\n"
                                      "  The frames of a 1,000-file disk while its data types are named.\n")) {
        return 0;
    }
    // The program finds its data type descriptors beside it, as in the source tree.
    fs::current_path(VSL_SOURCE_DIR);
    const fs::path work = fs::temp_directory_path() / ("vsl_bench_document_tags_" + std::to_string(getpid()));
    fs::create_directories(work / "profile");
    vsl::core::SetProfileFolder(work / "profile");
    const fs::path disk = work / "many.adf";
    if (!MakeDisk(disk)) {
        std::fprintf(stderr, "cannot make the 1,000-file disk\n");
        return 2;
    }
    vsl::test::HeadlessImGui imgui;
    bool over = false;
    {
        vsl::core::Application app;
        vsl::core::Logger::SetCallback([](vsl::core::LogLevel, const std::string&) {});
        app.OpenImage(disk.string());
        double slowest = 0;
        double arrival = 0;
        int framesBeforeTypes = 0;
        int frames = 0;
        size_t tagged = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            const auto start = Clock::now();
            vsl::core::DiskDocument* document = nullptr;
            imgui.Frame([&] {
                app.RunFinishedTasks();
                document = app.GetActiveDocument();
                if (document == nullptr) return;
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(1200, 700));
                app.FileListOf(document->id)->Draw(document->adf.GetDiskInfo(), false, 1.0f);
            });
            const double ms = Ms(Clock::now() - start);
            if (document == nullptr) {
                usleep(1000);
                continue;
            }
            // The frame the document arrives in carries the open's own wiring (block maps, the
            // recent-files list saved); it is timed apart from the frames of the naming.
            if (frames++ == 0)
                arrival = ms;
            else
                slowest = std::max(slowest, ms);
            tagged = Tagged(app.FileListOf(document->id)->Root());
            // Done once the pass is back and the list has taken its types.
            if (!app.GetTaskQueue().Busy()) break;
            if (tagged == 0) ++framesBeforeTypes;
            usleep(1000);
        }
        std::printf("1000-file disk: %d frames, %d of them with the list shown before the types came, %zu files "
                    "typed\n",
                    frames, framesBeforeTypes, tagged);
        std::printf("frame the document arrives in                  %7.2f ms\n", arrival);
        std::printf("slowest later frame while typing               %7.2f ms (budget %.0f ms)\n", slowest,
                    kFrameBudgetMs);
        over = slowest > kFrameBudgetMs || tagged < static_cast<size_t>(kFiles) || framesBeforeTypes == 0;

        // What every view update cost when each file was read on this thread.
        vsl::core::DiskDocument* document = app.GetActiveDocument();
        if (document != nullptr) {
            vsl::core::DataTypeManager types;
            vsl::core::DataTypeTags once(nullptr, types);
            vsl::core::FileNode tree = document->adf.GetFileTree();
            const auto start = Clock::now();
            once.Tag(document->id, document->adf, tree);
            std::printf("naming every file at once on this thread       %7.2f ms (for comparison)\n",
                        Ms(Clock::now() - start));
        }
        vsl::core::Logger::SetCallback({});
    }
    vsl::core::SetProfileFolder({});
    fs::remove_all(work);
    return over ? 1 : 0;
}
