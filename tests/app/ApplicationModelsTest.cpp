// The machine models the program offers, against the built-in core: every model of the list either
// starts a machine whose frames advance and whose memory the core reports as the model's, or is
// listed unavailable with the core's reason, is refused by select_model, and is never started; a
// start of such a model (left in the settings from before) answers an error with that reason. A model
// chosen while a UAE configuration runs boots the model, not the file.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaModel.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/settings/TempFolder.h"
#include "ui/emulator/EmulatorView.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;
using vsl::core::Application;

namespace {

std::string TheBuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

// The MODEL list's line of each model: "[unavailable: why]" or nothing after its description.
std::map<std::string, std::string> ListedReasons(const std::string& listing)
{
    std::map<std::string, std::string> reasons;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        for (const vsl::AmigaModelInfo& info : vsl::GetAllAmigaModels()) {
            const std::string description = info.description;
            if (line.find(description) == std::string::npos) continue;
            if (line.find(fmt::format(" {:<8} {}", info.name, description)) == std::string::npos) continue;
            const size_t mark = line.find("[unavailable: ");
            reasons[info.name] = mark == std::string::npos ? "" : line.substr(mark + 14, line.rfind(']') - mark - 14);
        }
    }
    return reasons;
}

class ApplicationModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(TheBuiltInCore())) GTEST_SKIP() << "no built-in core in the build";
        fs::create_directories(m_folder / "profile");
        vsl::core::SetProfileFolder(m_folder / "profile");
        // The core's report of the machine it made is one of its informational lines.
        vsl::AmigaEmulator::SetCoreLogVerbose(true);
    }
    // The application takes the log when it is made: the test listens after that.
    std::unique_ptr<Application> MakeApp()
    {
        auto app = std::make_unique<Application>();
        app->GetEmulatorView()->SetCorePath(TheBuiltInCore());
        vsl::core::Logger::SetCallback([this](vsl::core::LogLevel, const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_log.push_back(text);
        });
        return app;
    }
    void TearDown() override
    {
        vsl::core::Logger::SetCallback({});
        vsl::AmigaEmulator::SetCoreLogVerbose(false);
        vsl::core::SetProfileFolder({});
    }
    // The log lines since the last call that begin with prefix.
    std::vector<std::string> Take(const std::string& prefix)
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> found;
        for (const std::string& line : m_log)
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        m_log.clear();
        return found;
    }
    // The core's own report of the machine it made.
    std::string MachineLine(const vsl::AmigaModelInfo& info)
    {
        return fmt::format("Machine: {} KiB chip, {} KiB slow, {} KiB fast RAM", info.chipKb, info.slowKb, info.fastKb);
    }
    bool Reports(const std::vector<std::string>& lines, const std::string& start)
    {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(start) != l.npos; });
    }

    vsl::test::TempFolder m_folder;
    std::mutex m_mutex;
    std::vector<std::string> m_log;
};

TEST_F(ApplicationModelsTest, EveryModelStartsOrIsUnavailableWithTheCoresReason)
{
    auto app = MakeApp();
    vsl::ui::EmulatorView& view = *app->GetEmulatorView();
    vsl::core::McpToolHandler& tools = *app->GetMcpToolHandler();

    const std::string listing = tools.Handle("select_model", Json::object()).value("output", "");
    const std::map<std::string, std::string> reasons = ListedReasons(listing);
    ASSERT_EQ(reasons.size(), vsl::GetAllAmigaModels().size()) << listing;
    int started = 0, refused = 0;
    for (const vsl::AmigaModelInfo& info : vsl::GetAllAmigaModels()) {
        SCOPED_TRACE(info.name);
        const std::string& reason = reasons.at(info.name);
        const std::string before = view.GetCurrentModelId();
        const std::string answer =
            tools.Handle("select_model", Json{{"arguments", info.name}}).value("output", std::string());
        const std::vector<std::string> selectLog = Take("");
        if (reason.empty()) {
            EXPECT_NE(answer.find("Machine set to"), std::string::npos) << answer;
            ASSERT_EQ(view.GetCurrentModelId(), info.name);
            const Json start = tools.Handle("start", Json::object());
            ASSERT_FALSE(start.contains("error")) << start.dump();
            ASSERT_TRUE(start.value("running", false)) << start.dump();
            if (!view.IsPaused()) view.TogglePause();
            for (int frame = 0; frame < 5; ++frame) view.StepFrame();
            EXPECT_GE(view.GetEmulator().GetTotalFrames(), 5u);
            EXPECT_TRUE(Reports(Take(""), MachineLine(info))) << "the core made another machine";
            ASSERT_FALSE(tools.Handle("stop", Json::object()).contains("error"));
            ++started;
            continue;
        }
        // Refused: nothing changes, nothing starts, and the reason is the core's.
        EXPECT_NE(answer.find(fmt::format("{} is unavailable: {}", info.name, reason)), std::string::npos) << answer;
        EXPECT_EQ(view.GetCurrentModelId(), before);
        EXPECT_FALSE(view.IsRunning());
        EXPECT_FALSE(Reports(selectLog, "Machine: ")) << "a refused model was started";
        ++refused;
    }
    // The core runs its 68000/OCS, 68000/ECS, 68EC020/AGA, 68030/AGA and 68040/AGA models and says
    // why not for the others.
    const std::string reason = "the built-in core is a 68000/OCS, 68000/ECS, 68EC020/AGA, 68030/AGA or 68040/AGA "
                               "Amiga (A500, A500OG, A500+, A600, A1200OG, A1200, A2000OG, A2000, A4030, A4040)";
    EXPECT_GE(started, 10);
    EXPECT_GE(refused, 1);
    for (const char* name :
         {"A500", "A500OG", "A500+", "A600", "A1200OG", "A1200", "A2000OG", "A2000", "A4030", "A4040"}) {
        EXPECT_EQ(reasons.at(name), "") << name;
    }
    // Each of the others with what the core lacks for it.
    const std::map<std::string, std::string> lacks = {
        {"A4040RTG", "RTG graphics card"},
        {"CDTV", "CDTV CD drive"},
        {"CD32", "CD32 CD drive or Akiko"},
        {"CD32FR", "CD32 CD drive or Akiko"},
    };
    for (const auto& [name, lack] : lacks) EXPECT_EQ(reasons.at(name), reason + "; it has no " + lack + " yet") << name;

    // A model the core cannot be, kept from an earlier setting: start answers the core's reason and
    // the machine stays off, its window saying the same.
    ASSERT_TRUE(view.GetEmulator().SelectModelPreset(vsl::AmigaModel::CDTV));
    const Json start = tools.Handle("start", Json::object());
    EXPECT_EQ(start.value("error", ""), "The CDTV cannot start: " + reason + "; it has no CDTV CD drive yet.")
        << start.dump();
    EXPECT_FALSE(view.IsRunning());
    EXPECT_FALSE(Reports(Take(""), "Machine: ")) << "the core made a machine";
    EXPECT_EQ(view.GetEmulator().GetStartRefusal(), start.value("error", ""));
    EXPECT_FALSE(tools.Handle("get_status", Json::object()).value("running", true));

    // The RTG preset shares the A4040's machine; its start is refused for the card as well.
    ASSERT_TRUE(view.GetEmulator().SelectModelPreset(vsl::AmigaModel::A4040RTG));
    const Json rtgStart = tools.Handle("start", Json::object());
    EXPECT_EQ(rtgStart.value("error", ""),
              "The A4040RTG cannot start: " + reason + "; it has no RTG graphics card yet.")
        << rtgStart.dump();
    EXPECT_FALSE(view.IsRunning());
}

TEST_F(ApplicationModelsTest, AModelChosenUnderAUaeConfigurationBootsTheModel)
{
    const fs::path config = m_folder / "mine.uae";
    std::ofstream(config) << "; a configuration of the user's own\n";
    auto app = MakeApp();
    vsl::ui::EmulatorView& view = *app->GetEmulatorView();
    std::string error;
    ASSERT_TRUE(view.LoadUaeConfig(config.string(), error)) << error;
    ASSERT_TRUE(view.IsRunning());
    ASSERT_EQ(view.GetEmulator().GetLaunchConfiguration(), config.string());
    EXPECT_EQ(view.MissingKickstartNotice(), "") << "the file's machine is not the model's";

    Take("");
    view.SetModel(vsl::AmigaModel::A500OG);
    ASSERT_TRUE(view.IsRunning());
    EXPECT_EQ(view.GetEmulator().GetLaunchConfiguration(), "");
    EXPECT_FALSE(view.SelectedUaeConfig().has_value());
    EXPECT_EQ(view.GetCurrentCustomConfigurationName(), "");
    EXPECT_TRUE(Reports(Take(""), MachineLine(vsl::GetAmigaModelInfo(vsl::AmigaModel::A500OG))));
    // A reset now reboots the model too.
    view.GetEmulator().HardReset();
    EXPECT_EQ(view.GetEmulator().GetLaunchConfiguration(), "");
    EXPECT_TRUE(Reports(Take(""), MachineLine(vsl::GetAmigaModelInfo(vsl::AmigaModel::A500OG))));
}

}  // namespace
