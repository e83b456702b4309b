// Unsaved tracker keys in the real program under its own Xvfb, used by the pointer and the keyboard
// as a demo maker would, with the test demo's disk, its production and the kit trusted: a key set
// and not saved makes File > Close Document and File > Exit ask (Save / Don't Save / Cancel) and the
// close tool refuse without `force`, while SIGTERM, which nobody answers, ends the program and keeps
// the keys in the profile; a Write ADF whose rebuild is no floppy (12 bytes) is refused in the
// Control window. After each refusal or Cancel the image and the document
// are byte for byte what they were. A kit changed to leave a report without played rows fails its
// check with the reason in the Control window and the issue list.
// A Save at the end writes the key into the document (read back by Python), and the image stays as
// it was.

#include "tests/app/ZevrokDemoWalk.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

class ZevrokUnsavedProgramTest : public vsl::test::ZevrokDemoWalk {
protected:
    ZevrokUnsavedProgramTest() : ZevrokDemoWalk("vsl_zevrok_unsaved_walk") {}

    std::string Missing() const override { return DemoMissing(); }

    // The screen point of a dumped place whose x and y follow the key.
    std::pair<int, int> Place(const char* file, const std::vector<std::string>& key) const
    {
        const std::vector<std::string> cells = vsl::test::ZevrokDumpLine(m_dir / "dump" / file, key);
        if (cells.size() < key.size() + 2) return {-1, -1};
        return {vsl::test::kWindowX + std::stoi(cells[key.size()]),
                vsl::test::kWindowY + std::stoi(cells[key.size() + 1])};
    }
    bool Asking() const { return WindowDrawn(m_dir / "dump", "Unsaved Changes").width > 0; }

    // Opens the menu whose title the dump file places and clicks its row.
    void ChooseFromMenu(const char* file, const std::string& row)
    {
        ASSERT_TRUE(PollUntil([&] { return Place(file, {"title"}).first >= 0; }, 60s)) << Dump(file);
        for (int attempt = 0; attempt < 3 && Place(file, {row}).first < 0; ++attempt) {
            const auto [x, y] = Place(file, {"title"});
            SlowClick(x, y);
            PollUntil([&] { return Place(file, {row}).first >= 0; }, 10s);
        }
        const auto [x, y] = Place(file, {row});
        ASSERT_GE(x, 0) << "no " << row << " in the open menu:\n" << Dump(file);
        SlowClick(x, y);
    }

    // Cancel in the question (Escape), and the question gone.
    void AnswerCancel(const char* what)
    {
        ASSERT_TRUE(PollUntil([&] { return Asking(); }, 30s)) << what << " asked nothing:\n" << Dump("windows.txt");
        ASSERT_TRUE(Screenshot(std::string("zevrok_unsaved_") + what + ".png"));
        Input("keydown Escape sleep 0.1 keyup Escape");
        ASSERT_TRUE(PollUntil([&] { return !Asking(); }, 30s)) << Dump("windows.txt");
    }

    size_t Documents() { return Tool("list_documents").value("documents", Json::array()).size(); }

    // The image and the document exactly as they were before the step.
    void ExpectUnchanged(const char* step) const
    {
        EXPECT_TRUE(ReadText(m_dir / "zevdemo.adf") == m_image) << step << ": the image changed";
        EXPECT_EQ(ReadText(m_dir / "zevdemo.zevrok"), m_document) << step << ": the document changed";
        EXPECT_FALSE(fs::exists(m_dir / "zevdemo.adf.bak")) << step << ": a backup was made";
    }

    // The demo started and its kit's check in; the image and the document as they are then.
    void LaunchAndCheck()
    {
        ASSERT_NO_FATAL_FAILURE(LaunchDemo(""));
        Json issues;
        ASSERT_TRUE(WaitFor(
            [&] {
                issues = Tool("get_zevrok_issues");
                return issues.value("checked", false) && issues.value("busy", std::string("?")).empty();
            },
            120s))
            << issues.dump();
        m_image = ReadText(m_dir / "zevdemo.adf");
        m_document = ReadText(m_dir / "zevdemo.zevrok");
    }

    std::string m_image, m_document;
};

TEST_F(ZevrokUnsavedProgramTest, UnsavedKeysAreAskedAboutAndABrokenRebuildReplacesNothingUnderRealInput)
{
    ASSERT_NO_FATAL_FAILURE(LaunchAndCheck());
    ASSERT_EQ(m_image.size(), 901120u);
    const Json set = Tool("set_zevrok_key", Json{{"track", "level"}, {"place", "00:00"}, {"value", 4242}});
    ASSERT_EQ(set.value("set", false), true) << set.dump();
    ASSERT_EQ(Documents(), 1u) << Tool("list_documents").dump();

    // The close tool refuses without force and says so.
    const Json refused = Tool("close_document", Json{{"index", 0}});
    EXPECT_NE(refused.value("error", "").find("force"), std::string::npos) << refused.dump();
    EXPECT_EQ(Documents(), 1u);
    ExpectUnchanged("close_document");

    // File > Close Document asks; Cancel keeps the document open.
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu("file_menu.txt", "Close Document"));
    ASSERT_NO_FATAL_FAILURE(AnswerCancel("close"));
    EXPECT_EQ(Documents(), 1u) << "Cancel closed the document";
    ExpectUnchanged("Close Document, Cancel");

    // Write ADF with a rebuild of 12 bytes, by the Control window's button: refused there, and
    // neither the image nor the document (with its unsaved key) is written.
    std::ofstream(m_dir / "zevdemo.adf.next", std::ios::binary) << "rebuilt-adf!";
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu("zevrok_menu.txt", "Zevrok Control"));
    ASSERT_TRUE(PollUntil(
        [&] {
            return Place("zevrok_control.txt", {"control", "write"}).first >= 0;
        },
        30s))
        << Dump("zevrok_control.txt");
    const auto [wx, wy] = Place("zevrok_control.txt", {"control", "write"});
    ASSERT_TRUE(ClickInWindow(m_dir / "dump", "ZevrokControl", wx, wy)) << Dump("windows.txt");
    const std::string refusal = "Write ADF refused: the kit's disk is 12 bytes, not a floppy of the 901120 bytes of "
                                "zevdemo.adf. zevdemo.adf was not replaced and the keys were not saved.";
    EXPECT_TRUE(
        PollUntil([&] { return Dump("zevrok_control.txt").find("message\t" + refusal) != std::string::npos; }, 120s))
        << Dump("zevrok_control.txt");
    ASSERT_TRUE(Screenshot("zevrok_unsaved_write_refused.png"));
    EXPECT_NE(Tool("get_zevrok_issues").dump().find("The kit's rebuilt disk was refused"), std::string::npos);
    ExpectUnchanged("Write ADF");

    // File > Exit asks; Cancel keeps the program running.
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu("file_menu.txt", "Exit"));
    ASSERT_NO_FATAL_FAILURE(AnswerCancel("exit"));
    EXPECT_TRUE(Tool("get_status").contains("appVersion")) << "Cancel did not keep the program";
    ExpectUnchanged("Exit, Cancel");

    // The kit's check, changed to exit well with a report that has no played rows, run by the
    // Control window's Check: it fails with the reason and its time in the Control window and the
    // issue list, not as an empty song.
    std::ofstream(m_dir / "kit" / "check.py") << "import sys\nopen(sys.argv[-1], 'w').write('{\"issues\": []}')\n";
    {
        const auto [x, y] = Place("zevrok_control.txt", {"control", "check"});
        ASSERT_GE(x, 0) << Dump("zevrok_control.txt");
        ASSERT_TRUE(ClickInWindow(m_dir / "dump", "ZevrokControl", x, y)) << Dump("windows.txt");
    }
    const std::string failed =
        "check\tfailed\tThe kit's check report could not be read\tThe check's report.json has no \"rows\" list.";
    const auto hasFailed = [&] { return Dump("zevrok_control.txt").find(failed) != std::string::npos; };
    // A kit changed after its trust asks for it again before it runs; the click gives it.
    ASSERT_TRUE(PollUntil(
        [&] {
            return hasFailed() || Place("zevrok_control.txt", {"control", "trust"}).first >= 0;
        },
        120s))
        << Dump("zevrok_control.txt");
    if (!hasFailed()) {
        const auto [x, y] = Place("zevrok_control.txt", {"control", "trust"});
        ASSERT_TRUE(ClickInWindow(m_dir / "dump", "ZevrokControl", x, y)) << Dump("windows.txt");
    }
    EXPECT_TRUE(PollUntil(hasFailed, 120s)) << Dump("zevrok_control.txt");
    const std::vector<std::string> last =
        vsl::test::ZevrokDumpLine(m_dir / "dump" / "zevrok_control.txt", {"card", "Kit", "Last check"});
    ASSERT_EQ(last.size(), 4u) << Dump("zevrok_control.txt");
    EXPECT_EQ(last[3].rfind("failed at ", 0), 0u) << last[3];
    ASSERT_TRUE(Screenshot("zevrok_unsaved_check_failed.png"));
    const Json issues = Tool("get_zevrok_issues");
    EXPECT_NE(issues.dump().find("has no \\\"rows\\\" list"), std::string::npos) << issues.dump();
    ExpectUnchanged("the failed check");

    // Close Document again, answered Save (the focused answer, by Enter): the key is in the document
    // as Python reads it, the image is as it was, and the document is closed.
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu("file_menu.txt", "Close Document"));
    ASSERT_TRUE(PollUntil([&] { return Asking(); }, 30s)) << Dump("windows.txt");
    Input("keydown Return sleep 0.1 keyup Return");
    EXPECT_TRUE(PollUntil([&] { return Documents() == 0; }, 30s)) << Tool("list_documents").dump();
    EXPECT_TRUE(ReadText(m_dir / "zevdemo.adf") == m_image) << "saving the keys changed the image";
    EXPECT_EQ(vsl::test::Shell("python3 -c 'import json, sys\n"
                               "keys = json.load(open(sys.argv[1]))[\"keys\"][\"level\"]\n"
                               "print([k[\"value\"] for k in keys])' " +
                               (m_dir / "zevdemo.zevrok").string()),
              "[4242]\n");
}

// A key set and not saved, and a desktop's SIGTERM: nobody is there to answer a question, so the
// program ends by itself with status 0 and keeps the keys in the profile's "unsaved" folder (read
// back by Python); the image and the document are as they were.
TEST_F(ZevrokUnsavedProgramTest, SigtermWithUnsavedKeysEndsTheProgramAndKeepsTheKeysInTheProfile)
{
    ASSERT_NO_FATAL_FAILURE(LaunchAndCheck());
    const Json set = Tool("set_zevrok_key", Json{{"track", "level"}, {"place", "00:00"}, {"value", 777}});
    ASSERT_EQ(set.value("set", false), true) << set.dump();
    ASSERT_EQ(::kill(m_program.Pid(), SIGTERM), 0);
    ASSERT_TRUE(m_program.WaitForExitFor(120000)) << "the signal left the program waiting";
    EXPECT_EQ(m_program.Reap(), 0);
    ExpectUnchanged("SIGTERM");
    std::vector<fs::path> kept;
    if (fs::is_directory(m_dir / "profile" / "unsaved"))
        for (const auto& entry : fs::directory_iterator(m_dir / "profile" / "unsaved")) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u) << ReadText(m_dir / "stdout.txt");
    EXPECT_EQ(vsl::test::Shell("python3 -c 'import json, sys\n"
                               "keys = json.load(open(sys.argv[1]))[\"keys\"][\"level\"]\n"
                               "print([k[\"value\"] for k in keys])' " +
                               kept[0].string()),
              "[777]\n");
}

}  // namespace
