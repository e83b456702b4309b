// The line shown while a production document is read on a worker, drawn in a Dear ImGui context
// without a window: its words name the file and the seconds so far, it shows only while the read
// lasts (the test holds the read on its worker), and a press on its Cancel drops the read, whose
// result is never delivered.

#include "zevrok/views/ZevrokReadingLine.h"
#include "app/services/TaskQueue.h"
#include "tests/settings/TempFolder.h"
#include "tests/shell/HeadlessImGui.h"
#include "zevrok/ZevrokDocumentReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace zc = vsl::core;

// The centre of the Cancel button the line drew: "control\tcancel\t<x>\t<y>".
bool CancelCentre(const std::string& drawn, float& x, float& y)
{
    const std::string head = "control\tcancel\t";
    const size_t at = drawn.find(head);
    if (at == std::string::npos) return false;
    std::istringstream numbers(drawn.substr(at + head.size()));
    return static_cast<bool>(numbers >> x >> y);
}

TEST(ZevrokReadingLineTest, TheLineNamesTheFileAndItsSecondsAndItsCancelDropsTheRead)
{
    EXPECT_EQ(vsl::ui::ZevrokReadingLine::Text("/a/b/demo.zevrok", 3.7), "Reading demo.zevrok\xe2\x80\xa6 3 s");
    EXPECT_EQ(vsl::ui::ZevrokReadingLine::Text("demo.zevrok", 0.2), "Reading demo.zevrok\xe2\x80\xa6 0 s");

    vsl::test::TempFolder folder;
    const std::string file = (folder / "demo.zevrok").string();
    std::ofstream(file) << R"({"zevrok": 1})";

    // The read waits on its worker until the gate opens; a failed check opens it too, so that the
    // queue's end does not wait for the worker.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, open = false;
        void Open()
        {
            std::lock_guard lock(mutex);
            open = true;
            changed.notify_all();
        }
    };
    const auto gate = std::make_shared<Gate>();
    zc::TaskQueue tasks(1);
    const std::unique_ptr<Gate, void (*)(Gate*)> release(gate.get(), [](Gate* g) { g->Open(); });
    zc::ZevrokDocumentReader reader(&tasks);
    reader.SetBeforeRead([gate](const std::string&) {
        std::unique_lock lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->open; });
    });
    int delivered = 0;
    reader.Start(file, [&](std::shared_ptr<zc::ZevrokPack>, const std::string&) { ++delivered; });
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(120), [&] { return gate->entered; }));
    }

    vsl::test::HeadlessImGui imgui;
    std::string drawn;
    const auto frame = [&] { drawn = vsl::ui::ZevrokReadingLine::Draw(reader); };
    imgui.Frame(frame);
    imgui.Frame(frame);
    // The whole seconds are 0 or more on a busy machine: only the file is compared.
    EXPECT_EQ(drawn.rfind("reading\t" + file + "\t", 0), 0u) << drawn;
    float x = 0, y = 0;
    ASSERT_TRUE(CancelCentre(drawn, x, y)) << drawn;
    // The line lies at the foot of the display.
    EXPECT_GT(y, 720.0f / 2);

    imgui.Click(x, y, frame);
    EXPECT_FALSE(reader.Reading());
    imgui.Frame(frame);
    EXPECT_EQ(drawn, "") << "the line stays after its read was cancelled";

    gate->Open();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (tasks.Busy() && std::chrono::steady_clock::now() < deadline) {
        tasks.RunDone();
        std::this_thread::yield();
    }
    EXPECT_FALSE(tasks.Busy());
    tasks.RunDone();
    EXPECT_EQ(delivered, 0) << "a cancelled read was delivered";
}

}  // namespace
