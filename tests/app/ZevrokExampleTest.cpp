// The example production the build puts beside the program (examples/zevdemo), opened as a user
// opens it: a copy of its folder, its disk loaded with private features on. The tracker takes the
// production document beside the disk with the keys that file holds, its kit is one the tracker
// reads with the commands a production uses, unadf lists the disk's files, and the disk boots on
// the built-in core: the demo says on the serial port where its tracker block is, and the block it
// keeps is the document's (the manifest matches).

#include "app/Application.h"
#include "app/LaunchOptions.h"
#include "app/services/Logger.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/app/ZevrokReadWait.h"
#include "tests/settings/TempFolder.h"
#include "ui/emulator/EmulatorView.h"
#include "zevrok/ZevrokKitInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using Json = nlohmann::json;
using vsl::core::Application;

namespace {

fs::path ExampleFolder()
{
    return fs::path(VSL_PROGRAM_DIR) / "examples" / "zevdemo";
}

std::string ShellOut(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    return out;
}

class ZevrokExampleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(ExampleFolder() / "zevdemo.adf")) GTEST_SKIP() << "the example production was not built";
        fs::create_directories(m_folder / "profile");
        vsl::core::SetProfileFolder(m_folder / "profile");
        vsl::core::GetLaunchOptions().privateFeatures = true;
        fs::copy(ExampleFolder(), m_folder / "zevdemo", fs::copy_options::recursive);
    }
    void TearDown() override
    {
        vsl::core::Logger::SetCallback({});
        vsl::core::GetLaunchOptions() = vsl::core::LaunchOptions{};
        vsl::core::PrivateFeaturesFlag() = false;
        vsl::core::SetProfileFolder({});
    }

    vsl::test::TempFolder m_folder;
};

TEST_F(ZevrokExampleTest, TheShippedProductionOpensWithItsKeysAndKitAndItsDiskBootsTheDemo)
{
    const fs::path disk = m_folder / "zevdemo" / "zevdemo.adf";
    const fs::path document = m_folder / "zevdemo" / "zevdemo.zevrok";
    // The peer's listing: the demo and its startup-sequence.
    const std::string listing = ShellOut("unadf -r '" + disk.string() + "' 2>/dev/null");
    EXPECT_NE(listing.find("zevdemo"), std::string::npos) << listing;
    EXPECT_EQ(ShellOut("unadf -p '" + disk.string() + "' S/startup-sequence 2>/dev/null").find("DF0:zevdemo"),
              std::string("Stack 20000\n").size())
        << "the disk does not start the demo";

    auto app = std::make_unique<Application>();
    std::vector<std::string> serial;
    vsl::ui::EmulatorView& view = *app->GetEmulatorView();
    view.SetCorePath(
        (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string());
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    emulator.SetOnSerialLine([&serial](const std::string& line) { serial.push_back(line); });
    // The demo registers its block through the machine's debug gate, which the user turns on.
    emulator.SetOrlimarDebugSupport(true);
    vsl::core::McpToolHandler& tools = *app->GetMcpToolHandler();

    // The user opened the example's folder; the tool names the disk there.
    ASSERT_TRUE(app->OpenHostDirectoryDocument(disk.parent_path().string(), true, std::nullopt, std::string()));
    ASSERT_FALSE(tools.Handle("load_document", {{"path", disk.string()}}).contains("error"));
    ASSERT_TRUE(vsl::test::FinishZevrokRead(*app));
    app->UpdateZevrok();
    ASSERT_NE(app->GetZevrokDocument().Pack(), nullptr) << app->GetZevrokDocument().Error();

    // The keys are the document's own, as the file has them.
    Json written;
    std::ifstream(document) >> written;
    const Json keys = tools.Handle("get_zevrok_keys", Json::object());
    ASSERT_FALSE(keys.contains("error")) << keys.dump();
    ASSERT_TRUE(written.contains("keys"));
    for (const auto& [track, list] : written["keys"].items()) {
        SCOPED_TRACE(track);
        ASSERT_EQ(keys["keys"][track].size(), list.size()) << keys.dump();
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(keys["keys"][track][i]["row"], list[i]["row"]);
            EXPECT_EQ(keys["keys"][track][i]["value"], list[i]["value"]);
        }
    }

    // Its kit: the one the document names, with the commands of a production and their scripts.
    vsl::core::ZevrokKitInfo kit;
    std::string error;
    ASSERT_TRUE(kit.Load((m_folder / "zevdemo" / "kit" / "kit.json").string(), &error)) << error;
    EXPECT_EQ(kit.production, "zevdemo");
    for (const char* command : {"check", "export", "pack", "rebuild", "audition", "record"}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(kit.commands.count(command));
        EXPECT_TRUE(fs::exists(m_folder / "zevdemo" / "kit" / kit.commands.at(command).front()));
    }
    EXPECT_EQ(written.value("kit", ""), "kit/kit.json");

    // The disk boots: the demo's own line, then its block is the document's.
    ASSERT_NE(app->GetActiveDocument(), nullptr);
    app->MountDocumentToDrive(0, app->GetActiveDocument()->id);
    ASSERT_TRUE(view.PowerOn());
    view.TogglePause();
    const auto started = [&serial] {
        for (const std::string& line : serial)
            if (line.rfind("zevdemo: block ", 0) == 0) return true;
        return false;
    };
    for (int frame = 0; frame < 6000 && !started(); ++frame) view.StepFrame();
    ASSERT_TRUE(started()) << "the demo did not start; " << serial.size() << " serial lines";
    Json status = Json::object();
    for (int frame = 0; frame < 200 && !status.value("manifestMatch", false); ++frame) {
        view.StepFrame();
        status = tools.Handle("get_zevrok", Json::object());
    }
    EXPECT_TRUE(status.value("manifestMatch", false)) << status.dump();
    EXPECT_EQ(status["pack"].value("path", ""), document.string());
}

}  // namespace
