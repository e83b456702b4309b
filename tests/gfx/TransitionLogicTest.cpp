// The workspace switch's state machine, header parsing and caption rules, without a GPU: the
// manager's picture operations are replaced by a recorder.

#include "tests/gfx/LevelLogCapture.h"
#include "ui/gfx/TransitionCaption.h"
#include "ui/gfx/TransitionCaptionView.h"
#include "ui/gfx/TransitionShaderHeader.h"
#include "ui/gfx/WorkspaceTransitionManager.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <set>
#include <string>
#include <vector>

using namespace vsl::ui;
using vsl::core::LogLevel;

// The header is the run of comments and blank lines at the top of the source. The name falls back
// to the file's name without its suffix, while a missing author stays empty.
TEST(TransitionShaderHeader, NamesAndAuthors)
{
    struct Case {
        const char* source;
        const char* file;
        const char* name;
        const char* author;
    };
    // In the Wipe row the author stands after #version, which ends the header, so it is not read.
    // A block comment or a blank line does not end it. Blanks and carriage returns at the line
    // ends are dropped, a name of blanks alone counts as none, and of two names the first is kept.
    // A file without the suffix keeps its whole name.
    const Case cases[] = {
        {"// name: Wipe\n#version 330 core\n// original author: Late\n", "wipe_frag.glsl", "Wipe", ""},
        {"#version 330 core\nvoid main() {}\n", "fade_frag.glsl", "fade", ""},
        {"", "empty_frag.glsl", "empty", ""},
        {"// name: Iris   \t\n// original author: Someone Else\n", "x_frag.glsl", "Iris", "Someone Else"},
        {"// name: Crlf\r\n// original author: Dos Person\r\n#version 330\r\n", "c_frag.glsl", "Crlf", "Dos Person"},
        {"// original author:NoBlank\n// name: Tight\n", "t_frag.glsl", "Tight", "NoBlank"},
        {"// original author:\n// name: Anonymous\n", "a_frag.glsl", "Anonymous", ""},
        {"\n\n// some words first\n\r\n// name: After Blank Lines\n", "b_frag.glsl", "After Blank Lines", ""},
        {"// name:   \n", "blank_frag.glsl", "blank", ""},
        {"/* block */\n// name: Still Header\n", "s_frag.glsl", "Still Header", ""},
        {"// name: First\n// original author: A\n// name: Second\n", "f_frag.glsl", "First", "A"},
        {"// name: Last Line Without End", "l_frag.glsl", "Last Line Without End", ""},
        {"", "no_suffix.glsl", "no_suffix.glsl", ""},
    };
    for (const Case& c : cases) {
        const TransitionShaderHeader header = ParseTransitionShaderHeader(c.source, c.file);
        EXPECT_EQ(header.name, c.name) << c.source;
        EXPECT_EQ(header.author, c.author) << c.source;
    }
}

TEST(TransitionShaderHeader, UnreadableFileIsEmptyAndLogged)
{
    vsl::test::LevelLogCapture log;
    EXPECT_EQ(LoadShaderSource("/nonexistent/folder/none_frag.glsl"), "");
    EXPECT_TRUE(log.Has(LogLevel::Error, "Failed to open shader file: /nonexistent/folder/none_frag.glsl"));
}

// ASCII letters turn to capitals, digits stay, and other ASCII characters become one blank each,
// neither merged nor trimmed. In "2.0 (big)" the blank and the bracket give two blanks, and the
// closing bracket leaves one at the end.
TEST(TransitionCaption, TextRules)
{
    EXPECT_EQ(CaptionText("my-layout!"), "MY LAYOUT ");
    EXPECT_EQ(CaptionText("Debug 2.0 (big)"), "DEBUG 2 0  BIG ");
    EXPECT_EQ(CaptionText(""), "");
    // Bytes beyond ASCII pass through unchanged rather than being treated as negative chars.
    EXPECT_EQ(CaptionText("caf\xc3\xa9"), "CAF\xc3\xa9");
    // Name and author go through the same rules as the title, and BY appears only when there is an
    // author.
    EXPECT_EQ(CaptionSubtitle("Iris", "Jo O'Neil"), "IRIS BY JO O NEIL");
    EXPECT_EQ(CaptionSubtitle("Dissolve", ""), "DISSOLVE");
    EXPECT_EQ(CaptionSubtitle("", ""), "");
}

TEST(TransitionCaption, FadesOverTheLastFortyPercentOfTheHold)
{
    // The caption lasts twice the duration: 1.2 s for 0.6. With p as elapsed over that span, the
    // opacity a is 1 up to p = 0.6 and then falls as (1 - p) / 0.4; the alpha byte is a squared
    // times 255, cut to a whole number, so 63.75 gives 63.
    struct Case {
        float elapsed;
        float duration;
        unsigned alpha;
    };
    const Case cases[] = {
        {0.0f, 0.6f, 255}, {0.72f, 0.6f, 255},  // 60 % of 1.2 s: still opaque
        {0.96f, 0.6f, 63},                      // p = 0.8, a = 0.5, 0.25 * 255
        {1.2f, 0.6f, 0},   {5.0f, 0.6f, 0},    {-1.0f, 0.6f, 255},
        {0.0f, 0.0f, 0},   {0.0f, -1.0f, 0},  // no duration: already gone
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionAlphaByte(c.elapsed, c.duration), c.alpha) << c.elapsed << " / " << c.duration;
    EXPECT_FLOAT_EQ(CaptionOpacity(0.96f, 0.6f), 0.5f);
}

TEST(TransitionCaption, PlacedBottomRight)
{
    // The arguments are the window, title and subtitle sizes, each as width and height. Both lines
    // end 40 pixels from the right edge, at 1880. The subtitle starts at y = 1016 and the title at
    // 958; with its height of 48 the title ends at 1006, 10 above the subtitle.
    const CaptionPlacement place = PlaceCaption(1920, 1080, 300, 48, 200, 24);
    EXPECT_FLOAT_EQ(place.subtitleX, 1920 - 200 - 40);
    EXPECT_FLOAT_EQ(place.subtitleY, 1080 - 24 - 40);
    EXPECT_FLOAT_EQ(place.titleX, 1920 - 300 - 40);
    EXPECT_FLOAT_EQ(place.titleY, 1080 - 48 - 24 - 50);
}

namespace {

// What the manager did in one OnRenderEnd call.
struct Step {
    std::vector<std::string> ops;
    int stateAfter = 0;
};

// Lets the real state machine run while the capture and draw calls land as text in m_frame. Tests
// compare that text, so the wording and the order of calls are part of what is checked.
class TransitionMachine : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60.0f;

    void SetUp() override
    {
        // In the recorded text 1 is therefore the old picture and 2 the new one.
        m_manager.textureA = 1;  // names only; nothing is drawn
        m_manager.textureB = 2;
        TransitionRenderOps ops;
        ops.capture = [this](unsigned texture, int width, int height) {
            m_frame.push_back("capture " + std::to_string(texture) + " " + std::to_string(width) + "x" +
                              std::to_string(height));
        };
        ops.drawTexture = [this](unsigned texture) { m_frame.push_back("draw " + std::to_string(texture)); };
        ops.drawBlend = [this](int, int) {
            m_frame.push_back("blend " + std::to_string(m_manager.currentIndex) + " " +
                              std::to_string(m_manager.progress));
        };
        m_manager.SetRenderOps(ops);
    }

    void TearDown() override { m_manager.transitions.clear(); }

    void LoadPrograms(int count)
    {
        for (int i = 0; i < count; ++i) {
            TransitionShader shader;
            shader.name = "program " + std::to_string(i);
            m_manager.transitions.push_back(shader);
        }
    }

    // One host-loop iteration: the frame's work, Update, rendering, OnRenderEnd.
    Step Frame(float dt = kDt)
    {
        // Emptied first, so the step holds this frame's calls alone. Update moves the clocks
        // before OnRenderEnd draws with them.
        m_frame.clear();
        m_manager.Update(dt);
        m_manager.OnRenderEnd(640, 400);
        return {m_frame, m_manager.state};
    }

    // Frames until idle (bounded), returning every step.
    std::vector<Step> RunToIdle(float dt = kDt)
    {
        std::vector<Step> steps;
        // Runs one frame even from idle, and stops after 1000 so that a machine that never gets
        // back to idle cannot hang the test.
        for (int i = 0; i < 1000 && (steps.empty() || m_manager.state != 0); ++i) steps.push_back(Frame(dt));
        return steps;
    }

    WorkspaceTransitionManager m_manager;
    std::vector<std::string> m_frame;
};

}  // namespace

TEST_F(TransitionMachine, WholeSwitchFrameByFrame)
{
    LoadPrograms(2);
    int switches = 0;
    m_manager.StartTransition("Debug", [&] { ++switches; });
    EXPECT_EQ(m_manager.state, 1);
    EXPECT_EQ(switches, 0);
    EXPECT_EQ(m_manager.targetWorkspace, "Debug");

    const Step first = Frame();
    EXPECT_EQ(first.ops, std::vector<std::string>{"capture 1 640x400"});
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(first.stateAfter, 2);

    for (int i = 1; i <= 9; ++i) {
        const Step step = Frame();
        EXPECT_EQ(step.ops, std::vector<std::string>{"draw 1"}) << "old picture frame " << i;
        EXPECT_EQ(m_manager.showFrames, i);
    }
    const Step captureNew = Frame();
    EXPECT_EQ(captureNew.ops, (std::vector<std::string>{"capture 2 640x400", "blend 1 0.000000"}));
    EXPECT_EQ(captureNew.stateAfter, 4);
    // The clock for blend and caption starts with the blend, not with the request.
    EXPECT_FLOAT_EQ(m_manager.elapsed, 0.0f);

    // 0.6 s at 60 frames a second: 36 blend frames, the last reaching progress 1.
    int blendFrames = 0;
    while (m_manager.state == 4 && blendFrames < 100) {
        const Step step = Frame();
        ASSERT_EQ(step.ops.size(), 1u);
        EXPECT_TRUE(step.ops[0].starts_with("blend 1 ")) << step.ops[0];
        ++blendFrames;
    }
    // Summing 1/60 as a float may land just under 0.6 and cost one frame more, hence the margin of
    // 1.
    EXPECT_NEAR(blendFrames, 36, 1);
    EXPECT_FLOAT_EQ(m_manager.progress, 1.0f);
    EXPECT_NEAR(m_manager.elapsed, 0.6f, 0.02f);

    int holdFrames = 0;
    while (m_manager.state == 5 && holdFrames < 100) {
        EXPECT_EQ(Frame().ops, std::vector<std::string>{"draw 2"});
        ++holdFrames;
    }
    // elapsed runs on from the blend to twice the duration: 1.2 s less the 0.6 already spent
    // leaves 36 frames.
    EXPECT_NEAR(holdFrames, 36, 1);
    EXPECT_GE(m_manager.elapsed, 1.2f - 1e-4f);
    EXPECT_EQ(m_manager.state, 0);
    EXPECT_TRUE(Frame().ops.empty());
    EXPECT_EQ(switches, 1);
}

// time runs even while idle and restarts with a request; progress and elapsed wait for the blend.
// The final 3.0 is twelve frames of 0.25 s: one capture, nine frozen, one for the new picture and
// one of blending.
TEST_F(TransitionMachine, ClocksAdvanceOnlyWhereTheyCount)
{
    LoadPrograms(1);
    m_manager.Update(0.5f);
    EXPECT_FLOAT_EQ(m_manager.time, 0.5f);
    m_manager.StartTransition("A", nullptr);
    EXPECT_FLOAT_EQ(m_manager.time, 0.0f);
    Frame(0.25f);  // capture: time runs, nothing else
    EXPECT_FLOAT_EQ(m_manager.time, 0.25f);
    EXPECT_FLOAT_EQ(m_manager.progress, 0.0f);
    EXPECT_FLOAT_EQ(m_manager.elapsed, 0.0f);
    for (int i = 0; i < 10; ++i) Frame(0.25f);
    EXPECT_EQ(m_manager.state, 4);
    EXPECT_FLOAT_EQ(m_manager.elapsed, 0.0f);
    m_manager.duration = 1.0f;
    Frame(0.25f);
    EXPECT_FLOAT_EQ(m_manager.progress, 0.25f);
    EXPECT_FLOAT_EQ(m_manager.elapsed, 0.25f);
    EXPECT_FLOAT_EQ(m_manager.time, 3.0f);
}

TEST_F(TransitionMachine, ProgramsAreUsedInTurn)
{
    LoadPrograms(3);
    std::vector<int> used;
    for (int i = 0; i < 4; ++i) {
        m_manager.StartTransition("W" + std::to_string(i), nullptr);
        used.push_back(m_manager.currentIndex);
        // Without this the next request would be queued and currentIndex would not move.
        RunToIdle();
    }
    // The index goes up before use and wraps: from 0 to 1, 2, then 3 % 3 = 0, then 1.
    EXPECT_EQ(used, (std::vector<int>{1, 2, 0, 1}));
}

TEST_F(TransitionMachine, OneProgramIsUsedEveryTime)
{
    LoadPrograms(1);
    m_manager.StartTransition("A", nullptr);
    EXPECT_EQ(m_manager.currentIndex, 0);
}

TEST_F(TransitionMachine, RequestDuringATransitionIsQueuedNotLost)
{
    LoadPrograms(2);
    std::vector<std::string> applied;
    m_manager.StartTransition("B", [&] { applied.push_back("B"); });
    Frame();
    m_manager.StartTransition("C", [&] { applied.push_back("C"); });
    m_manager.StartTransition("D", [&] { applied.push_back("D"); });  // the latest request wins
    EXPECT_TRUE(m_manager.HasQueuedTransition());
    EXPECT_EQ(m_manager.targetWorkspace, "B");  // the running one goes on untouched
    EXPECT_EQ(applied, std::vector<std::string>{"B"});

    // targetWorkspace changes in the very call that ends B, so the loop stops before D has
    // captured anything.
    for (int i = 0; i < 1000 && m_manager.targetWorkspace == "B"; ++i) Frame();
    // The queued switch began as the first one ended and captured its own old picture.
    EXPECT_EQ(m_manager.state, 1);
    EXPECT_EQ(m_manager.targetWorkspace, "D");
    EXPECT_FALSE(m_manager.HasQueuedTransition());
    EXPECT_EQ(Frame().ops, std::vector<std::string>{"capture 1 640x400"});
    EXPECT_EQ(applied, (std::vector<std::string>{"B", "D"}));
    RunToIdle();
    // C was overwritten in the single waiting place, so its action never runs; D's does not run
    // twice.
    EXPECT_EQ(applied, (std::vector<std::string>{"B", "D"}));
}

TEST_F(TransitionMachine, SwitchThatAsksForAnotherSwitchIsQueued)
{
    LoadPrograms(1);
    int inner = 0;
    // The inner request comes from inside OnRenderEnd, in the middle of A's own capture step. It
    // waits in the queue, so the running switch keeps its state and target.
    m_manager.StartTransition("A", [&] { m_manager.StartTransition("B", [&] { ++inner; }); });
    Frame();
    EXPECT_TRUE(m_manager.HasQueuedTransition());
    EXPECT_EQ(inner, 0);
    // B starts as A ends, with no idle state between them, so this runs both to the end.
    RunToIdle();
    Frame();
    EXPECT_EQ(inner, 1);
}

TEST_F(TransitionMachine, WithoutProgramsTheSwitchRunsAtOnce)
{
    int switches = 0;
    m_manager.StartTransition("Docs", [&] { ++switches; });
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(m_manager.state, 0);
    EXPECT_TRUE(Frame().ops.empty());
    m_manager.StartTransition("Docs", nullptr);  // an empty action is fine too
    EXPECT_EQ(m_manager.state, 0);
}

TEST_F(TransitionMachine, ZeroDurationCompletesAtOnceAndHoldsOneFrame)
{
    LoadPrograms(1);
    m_manager.duration = 0.0f;
    m_manager.StartTransition("Fast", nullptr);
    for (int i = 0; i < 11; ++i) Frame();
    ASSERT_EQ(m_manager.state, 4);
    // The frame after the capture: the blend is already complete.
    EXPECT_EQ(Frame().ops, std::vector<std::string>{"blend 0 1.000000"});
    EXPECT_EQ(m_manager.state, 5);
    const Step hold = Frame();
    EXPECT_EQ(hold.ops, std::vector<std::string>{"draw 2"});
    EXPECT_EQ(hold.stateAfter, 0);
    // A frame measured as 0 s still finishes (no division by zero).
    m_manager.StartTransition("Again", nullptr);
    // Eleven frames up to the blend, one blend and one hold make thirteen. Progress goes to 1
    // although both the step and the duration are 0.
    for (int i = 0; i < 13; ++i) Frame(0.0f);
    EXPECT_EQ(m_manager.state, 0);
}

TEST_F(TransitionMachine, CaptureNewStateIsHonoured)
{
    LoadPrograms(1);
    m_manager.state = 3;
    EXPECT_EQ(Frame().ops, (std::vector<std::string>{"capture 2 640x400", "blend 0 0.000000"}));
    EXPECT_EQ(m_manager.state, 4);
}

namespace {

// An ImGui context without a renderer: the caption's draw commands are inspected, not shown.
class CaptionFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // NewFrame needs a built font atlas, and with no renderer to ask for it this call builds
        // it; the pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        TransitionShader shader;
        shader.name = "Iris";
        shader.author = "Someone";
        m_manager.transitions.push_back(shader);
    }
    void TearDown() override { ImGui::DestroyContext(m_context); }

    // Vertices the caption put on the foreground list, and the alpha bytes they carry.
    std::pair<int, std::set<unsigned>> Draw()
    {
        ImGui::NewFrame();
        DrawTransitionCaption(m_manager, nullptr, nullptr);
        ImDrawList* list = ImGui::GetForegroundDrawList();
        std::set<unsigned> alphas;
        for (const ImDrawVert& vertex : list->VtxBuffer) alphas.insert((vertex.col >> IM_COL32_A_SHIFT) & 0xFF);
        // Read before Render ends the frame, and as plain values, since the next NewFrame clears
        // the list.
        const int count = list->VtxBuffer.Size;
        ImGui::Render();
        return {count, alphas};
    }

    ImGuiContext* m_context = nullptr;
    WorkspaceTransitionManager m_manager;
};

}  // namespace

TEST_F(CaptionFrame, ShownWhileBlendingAndHoldingOnly)
{
    m_manager.targetWorkspace = "my-layout!";
    m_manager.currentIndex = 0;
    for (int state : {0, 1, 2, 3}) {
        m_manager.state = state;
        EXPECT_EQ(Draw().first, 0) << "state " << state;
    }
    m_manager.state = 4;
    // 0.1 s is about 8 % of 1.2 s, well before the fade begins at 60 %.
    m_manager.elapsed = 0.1f;
    const auto [blendVertices, blendAlphas] = Draw();
    EXPECT_GT(blendVertices, 0);
    EXPECT_EQ(blendAlphas, std::set<unsigned>{255});

    m_manager.state = 5;
    m_manager.elapsed = 0.96f;  // 80 % of the 1.2 s: half faded
    const auto [holdVertices, holdAlphas] = Draw();
    EXPECT_EQ(holdVertices, blendVertices);
    EXPECT_EQ(holdAlphas, std::set<unsigned>{63});

    // An index outside the list still gives the title, with an empty subtitle.
    m_manager.currentIndex = 7;
    EXPECT_LT(Draw().first, blendVertices);
}
