// The transition programs shipped in assets/shaders and the manager's passes, on a real GL 3.3 core
// context (Mesa under a private Xvfb).

#include "tests/gfx/GlTestContext.h"
#include "tests/gfx/LevelLogCapture.h"
#include "ui/gfx/TransitionShaderHeader.h"
#include "ui/gfx/WorkspaceTransitionManager.h"

#include <epoxy/gl.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace vsl::ui;
using namespace vsl::test;
using vsl::core::LogLevel;
namespace fs = std::filesystem;

namespace {

const fs::path kSourceShaders = fs::path(VSL_SOURCE_DIR) / "assets" / "shaders";
constexpr int kWidth = 96;
constexpr int kHeight = 64;

// Returned as a set because a directory is walked in no fixed order, so two folders compare by
// their names alone. A missing folder throws, so callers check it first where it may be absent.
std::set<std::string> FragmentFiles(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(kTransitionFragmentSuffix)) names.insert(name);
    }
    return names;
}

// Works on its own copy, so the caller's picture stays as it was. A channel of 40 becomes 215, and
// alpha is kept.
Picture Inverted(Picture picture)
{
    for (size_t i = 0; i < picture.rgba.size(); ++i)
        if (i % 4 != 3) picture.rgba[i] = static_cast<uint8_t>(255 - picture.rgba[i]);
    return picture;
}

void Fill(unsigned texture, const Picture& picture)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

void ClearTo(const OffscreenTarget& target, float r, float g, float b)
{
    target.Bind();
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// GoogleTest builds the manager with the fixture, before SetUp, and destroys it after TearDown.
// Tests that check construction or destruction therefore make a manager of their own inside a
// block.
class TransitionGl : public GlTest {
protected:
    void LoadFrom(const fs::path& folder)
    {
        m_manager.shaderFolder = folder.string();
        m_manager.Initialize();
    }

    WorkspaceTransitionManager m_manager;
};

// A private shader folder holding the shipped vertex stage plus the given fragment files.
class ScratchShaders {
public:
    // The folder carries the running test's name, so tests with different names share no files,
    // but a second instance in one test would wipe the first one's. Outside a running test there
    // is no test info to ask.
    explicit ScratchShaders(bool withVertex = true)
    {
        m_folder = fs::path(VSL_BINARY_DIR) / "tests" / "gfx-scratch" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        if (withVertex) fs::copy_file(kSourceShaders / "transition_vert.glsl", m_folder / "transition_vert.glsl");
    }
    void Write(const std::string& name, const std::string& text) const
    {
        // The temporary stream closes at the end of the statement, so the text is written out
        // before a manager reads it. Binary mode keeps the line ends of the test sources as given.
        std::ofstream(m_folder / name, std::ios::binary) << text;
    }
    const fs::path& Folder() const { return m_folder; }

private:
    fs::path m_folder;
};

// A valid program that declares neither progress, time nor the old picture, and has no header
// comment, so its name has to come from its file.
constexpr const char* kPlainFragment = "#version 330 core\nin vec2 TexCoords;\nout vec4 FragColor;\n"
                                       "uniform sampler2D uTextureB;\n"
                                       "void main() { FragColor = texture(uTextureB, TexCoords); }\n";

}  // namespace

TEST_F(TransitionGl, EveryShippedShaderLoadsAndBlendsFromOldToNew)
{
    LevelLogCapture log;
    LoadFrom(kSourceShaders);
    ASSERT_NE(m_manager.blitProgram, 0u);
    const std::set<std::string> files = FragmentFiles(kSourceShaders);
    ASSERT_GE(files.size(), 2u);
    // Each fragment file has to give one transition; the loop below would pass over a missing one
    // unseen.
    ASSERT_EQ(m_manager.transitions.size(), files.size()) << "a shipped transition failed to build";
    // An empty prefix fits any text, so one error line of whatever wording fails the test.
    EXPECT_FALSE(log.Has(LogLevel::Error, ""));

    const Picture oldPicture = TestCard(kWidth, kHeight);
    const Picture newPicture = Inverted(oldPicture);
    // The textures exist once Initialize has run, so they are filled after LoadFrom. The blend is
    // then driven by hand through currentIndex, time and progress, without the state machine.
    Fill(m_manager.textureA, oldPicture);
    Fill(m_manager.textureB, newPicture);
    OffscreenTarget target(kWidth, kHeight);
    ASSERT_TRUE(target.Complete());

    std::set<std::string> names;
    for (size_t i = 0; i < m_manager.transitions.size(); ++i) {
        const TransitionShader& shader = m_manager.transitions[i];
        SCOPED_TRACE(shader.name);
        EXPECT_TRUE(names.insert(shader.name).second) << "two transitions share a name";
        EXPECT_NE(shader.progressLocation, -1);
        EXPECT_NE(shader.textureALocation, -1);
        EXPECT_NE(shader.textureBLocation, -1);
        m_manager.currentIndex = static_cast<int>(i);
        m_manager.time = 0.7f;
        auto blendAt = [&](float progress) {
            // Pixels that the blend leaves undrawn show up black here and not as the rest of the
            // draw before.
            ClearTo(target, 0.0f, 0.0f, 0.0f);
            m_manager.progress = progress;
            m_manager.DrawBlend(kWidth, kHeight);
            return ReadFramebuffer(target.Framebuffer(), kWidth, kHeight);
        };
        EXPECT_LE(MaxDifference(blendAt(0.0f), oldPicture), 2) << "does not start at the old picture";
        EXPECT_LE(MaxDifference(blendAt(1.0f), newPicture), 2) << "does not end at the new picture";
        const Picture middle = blendAt(0.5f);
        // A channel of 0 in the old picture is 255 in the new one; an even mix gives about 127,
        // well over 32 from both. One such pixel is enough, so wipes pass as well as fades.
        EXPECT_GT(MaxDifference(middle, oldPicture), 32) << "nothing happens half way";
        EXPECT_GT(MaxDifference(middle, newPicture), 32) << "already finished half way";
        SavePng(middle, "transition-" + shader.name + "-half.png");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // glGetError hands back an error kept since it was last asked, so one check at the end covers
    // the draws above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TransitionGl, ProgramBesideTheExecutableHasTheShippedShaders)
{
    const fs::path installed = fs::path(VSL_BINARY_DIR) / "bin" / "assets" / "shaders";
    ASSERT_TRUE(fs::is_directory(installed));
    // Compares names in both directions: a shader left uncopied fails, and so does a stale one
    // that the sources no longer have.
    EXPECT_EQ(FragmentFiles(installed), FragmentFiles(kSourceShaders));
    EXPECT_TRUE(fs::is_regular_file(installed / "transition_vert.glsl"));
}

TEST_F(TransitionGl, SwitchFreezesTheOldPictureThenBlendsToTheNewOne)
{
    LoadFrom(kSourceShaders);
    ASSERT_FALSE(m_manager.transitions.empty());
    OffscreenTarget target(kWidth, kHeight);
    bool switched = false;
    // The live interface: red before the switch, blue after it.
    auto frame = [&] {
        // The live picture has to be in the framebuffer before OnRenderEnd, which captures it or
        // draws over it. The action runs inside that call, so the frame that flips the flag was
        // still cleared to red.
        ClearTo(target, switched ? 0.0f : 1.0f, 0.0f, switched ? 1.0f : 0.0f);
        m_manager.Update(1.0f / 60.0f);
        m_manager.OnRenderEnd(kWidth, kHeight);
        return ReadFramebuffer(target.Framebuffer(), kWidth, kHeight);
    };
    const Picture red = Flat(kWidth, kHeight, 255, 0, 0);
    const Picture blue = Flat(kWidth, kHeight, 0, 0, 255);

    m_manager.StartTransition("Blue", [&] { switched = true; });
    EXPECT_LE(MaxDifference(frame(), red), 1);  // capture frame: the live picture stays
    EXPECT_TRUE(switched);
    // The framebuffer is cleared to blue by now, so red can come only from the captured old
    // picture drawn over it.
    for (int i = 0; i < 9; ++i) EXPECT_LE(MaxDifference(frame(), red), 1) << "frozen frame " << i;
    EXPECT_LE(MaxDifference(frame(), red), 2);  // new picture captured, blend at 0
    // Eleven frames so far: one capture, nine frozen, one for the new picture. The loops below
    // rest on this state.
    ASSERT_EQ(m_manager.state, 4);

    bool sawMixture = false;
    while (m_manager.state == 4) {
        const Picture picture = frame();
        sawMixture |= MaxDifference(picture, red) > 20 && MaxDifference(picture, blue) > 20;
    }
    EXPECT_TRUE(sawMixture);
    while (m_manager.state == 5) EXPECT_LE(MaxDifference(frame(), blue), 1);
    EXPECT_EQ(m_manager.state, 0);
    EXPECT_LE(MaxDifference(frame(), blue), 1);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TransitionGl, MissingFolderOrVertexStageMeansNoAnimation)
{
    {
        LevelLogCapture log;
        WorkspaceTransitionManager manager;
        manager.shaderFolder = (fs::path(VSL_BINARY_DIR) / "tests" / "no-such-shaders").string();
        manager.Initialize();
        EXPECT_TRUE(
            log.Has(LogLevel::Error, "WorkspaceTransitionManager: Vertex shader missing (transition_vert.glsl)."));
        EXPECT_TRUE(manager.transitions.empty());
        EXPECT_EQ(manager.blitProgram, 0u);
        int switches = 0;
        // With no programs loaded the action runs inside StartTransition itself and the state
        // stays idle, so a switch is not lost for want of shaders.
        manager.StartTransition("Now", [&] { ++switches; });
        EXPECT_EQ(switches, 1);
        EXPECT_EQ(manager.state, 0);
    }
    {
        ScratchShaders scratch(false);
        // An empty vertex file counts as a missing one. The fragment file beside it is usable, so
        // the empty list is due to the vertex stage alone.
        scratch.Write("transition_vert.glsl", "");
        scratch.Write("plain_frag.glsl", kPlainFragment);
        LevelLogCapture log;
        LoadFrom(scratch.Folder());
        EXPECT_TRUE(log.Has(LogLevel::Error, "WorkspaceTransitionManager: Vertex shader missing"));
        EXPECT_TRUE(m_manager.transitions.empty());
    }
}

// Loaded at the first switch: nothing is compiled before it, the switch itself animates with the
// shipped programs, and a folder without them still switches at once.
TEST_F(TransitionGl, ProgramsLoadedAtTheFirstSwitchAnimateIt)
{
    const fs::path installed = fs::path(VSL_BINARY_DIR) / "bin" / "assets" / "shaders";
    {
        LevelLogCapture log;
        WorkspaceTransitionManager manager;
        manager.shaderFolder = installed.string();
        manager.initializeOnFirstTransition = true;
        EXPECT_TRUE(manager.transitions.empty());
        EXPECT_EQ(manager.blitProgram, 0u);
        EXPECT_FALSE(log.Has(LogLevel::Info, "Loaded transition shader: "));
        int switches = 0;
        manager.StartTransition("Debug", [&] { ++switches; });
        EXPECT_EQ(manager.transitions.size(), FragmentFiles(installed).size());
        EXPECT_NE(manager.blitProgram, 0u);
        EXPECT_TRUE(log.Has(LogLevel::Info, "Loaded transition shader: "));
        EXPECT_EQ(manager.state, WorkspaceTransitionManager::kCaptureOld) << "the switch animates";
        EXPECT_EQ(switches, 0) << "the switch waits for the old picture";
        const unsigned program = manager.blitProgram;
        // Stands for the end of a frame: it captures the old picture and then runs the waiting
        // action.
        manager.OnRenderEnd(64, 48);
        EXPECT_EQ(switches, 1);
        // Arrives while the first switch is under way; an unchanged program name shows that
        // nothing was compiled again.
        manager.StartTransition("Code", nullptr);
        EXPECT_EQ(manager.blitProgram, program) << "loaded once";
    }
    {
        WorkspaceTransitionManager manager;
        manager.shaderFolder = (fs::path(VSL_BINARY_DIR) / "tests" / "no-such-shaders").string();
        manager.initializeOnFirstTransition = true;
        int switches = 0;
        manager.StartTransition("Now", [&] { ++switches; });
        EXPECT_EQ(switches, 1);
        EXPECT_EQ(manager.state, WorkspaceTransitionManager::kIdle);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TransitionGl, BrokenAndEmptyFilesAreLeftOut)
{
    ScratchShaders scratch;
    scratch.Write("broken_frag.glsl", "// name: Broken\n#version 330 core\nvoid main() { nonsense; }\n");
    scratch.Write("empty_frag.glsl", "");
    // Trailing blanks and carriage returns must not end up in the name or author. The comments
    // before #version are legal GLSL, so the file still compiles.
    scratch.Write("dos_frag.glsl",
                  std::string("// name: Dos Lines  \r\n// original author: Someone\r\n") + kPlainFragment);
    scratch.Write("plain_frag.glsl", kPlainFragment);
    scratch.Write("notes.txt", "not a shader");
    fs::create_directories(scratch.Folder() / "folder_frag.glsl");
    LevelLogCapture log;
    LoadFrom(scratch.Folder());
    EXPECT_TRUE(log.Has(LogLevel::Error, "Fragment shader compilation error: "));
    EXPECT_TRUE(log.Has(LogLevel::Info, "Loaded transition shader: Dos Lines (author: Someone)"));
    EXPECT_FALSE(log.Has(LogLevel::Error, "WorkspaceTransitionManager: No transition shaders loaded!"));
    std::set<std::string> names;
    for (const TransitionShader& shader : m_manager.transitions) names.insert(shader.name);
    EXPECT_EQ(names, (std::set<std::string>{"Dos Lines", "plain"}));
    for (const TransitionShader& shader : m_manager.transitions) {
        // GL gives -1 for a uniform the program does not use and ignores values set at -1, so such
        // a program can still be drawn.
        EXPECT_EQ(shader.progressLocation, -1);  // the plain program uses only its new picture
        EXPECT_EQ(shader.timeLocation, -1);
        EXPECT_NE(shader.textureBLocation, -1);
    }
}

TEST_F(TransitionGl, NoUsableFileIsReported)
{
    ScratchShaders scratch;
    scratch.Write("broken_frag.glsl", "#version 330 core\nvoid main() { nonsense; }\n");
    LevelLogCapture log;
    LoadFrom(scratch.Folder());
    // The blit program needs the vertex stage but none of the fragment files, so it is built even
    // when the list stays empty.
    EXPECT_NE(m_manager.blitProgram, 0u);
    EXPECT_TRUE(m_manager.transitions.empty());
    EXPECT_TRUE(log.Has(LogLevel::Error, "WorkspaceTransitionManager: No transition shaders loaded!"));
}

TEST_F(TransitionGl, CompileShaderReportsLinkErrors)
{
    LevelLogCapture log;
    WorkspaceTransitionManager manager;
    const char* vertex = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    // Compiles, but a program needs a main function in every stage.
    const char* fragment = "#version 330 core\nout vec4 FragColor;\nvoid Helper() { FragColor = vec4(1.0); }\n";
    EXPECT_EQ(manager.CompileShader(vertex, fragment), 0u);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Shader program link error: "));
    EXPECT_EQ(manager.CompileShader("#version 330 core\nvoid main() { oops }\n", fragment), 0u);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Vertex shader compilation error: "));
}

TEST_F(TransitionGl, DestructorReleasesEveryObject)
{
    unsigned textureA = 0;
    unsigned vao = 0;
    unsigned blit = 0;
    std::vector<unsigned> programs;
    {
        WorkspaceTransitionManager manager;
        manager.shaderFolder = kSourceShaders.string();
        manager.Initialize();
        textureA = manager.textureA;
        vao = manager.quadVao;
        blit = manager.blitProgram;
        for (const TransitionShader& shader : manager.transitions) programs.push_back(shader.program);
        // Proves that the names were live objects, so that GL_FALSE after the block means released
        // and not never created.
        ASSERT_EQ(glIsTexture(textureA), GL_TRUE);
        ASSERT_EQ(glIsVertexArray(vao), GL_TRUE);
    }
    EXPECT_EQ(glIsTexture(textureA), GL_FALSE);
    EXPECT_EQ(glIsVertexArray(vao), GL_FALSE);
    // A program still in use would just be marked for deletion and go on counting as a program, so
    // this also needs it not to be current.
    EXPECT_EQ(glIsProgram(blit), GL_FALSE);
    for (unsigned program : programs) EXPECT_EQ(glIsProgram(program), GL_FALSE);
}
