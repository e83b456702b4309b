/*
 * Steps a workspace switch by hand, with a fake transition and a fake layout loader behind the
 * switcher's callbacks. Request starts the transition, CaptureOld runs its switch step, which
 * stages a layout name, and ApplyPending reports that name back through OnLayoutApplied. The tests
 * look at the active, switching and queued names between those phases. A second fixture renames
 * and deletes workspaces in a manager whose file lies in a temporary folder, then reads that file
 * back.
 */
#include "ui/layout/WorkspaceSwitcher.h"

#include "HeadlessUi.h"

#include <gtest/gtest.h>

namespace {

using vsl::core::WorkspaceManager;
using vsl::ui::WorkspaceSwitcher;

// A stand-in transition manager that behaves like the real one: a request while one runs is
// ignored and its switch step never runs; the switch step runs when the old picture is taken.
struct FakeTransition {
    bool running = false;
    std::function<void()> onSwitch;
    int ignored = 0;

    void Start(const std::string&, std::function<void()> action)
    {
        if (running) {
            // Counted so a test can tell a request the switcher held back itself from one it
            // handed over and lost here.
            ++ignored;
            return;
        }
        // Stays set until a test clears it: CaptureOld leaves it alone, so a layout can be applied
        // while the transition still counts as running.
        running = true;
        onSwitch = std::move(action);
    }
    void CaptureOld()
    {
        auto action = std::move(onSwitch);
        // Before any Start the function is empty, and calling an empty std::function throws.
        if (action) {
            action();
        }
    }
};

class Switching : public testing::Test {
protected:
    Switching()
    {
        // Set in the constructor body, when every member exists: the callbacks reach `staged`,
        // which is declared after the switcher.
        switcher.SetOps({[this] { return transition.running; },
                         [this](const std::string& name, std::function<void()> action) {
                             transition.Start(name, std::move(action));
                         },
                         [this](const std::string& name) {
                             // The one name the loader refuses. `staged` stays as it was, so
                             // ApplyPending then has nothing to report.
                             if (name == "Missing") {
                                 return false;
                             }
                             staged = name;  // the layout waits for the next frame start
                             return true;
                         }});
    }

    // The host loop's next frame start: the staged layout is applied.
    void ApplyPending()
    {
        if (!staged.empty()) {
            switcher.OnLayoutApplied(staged);
            staged.clear();
        }
    }

    FakeTransition transition;
    WorkspaceSwitcher switcher;
    std::string staged;
};

TEST_F(Switching, AWorkspaceIsActiveOnlyOnceItsLayoutIsApplied)
{
    switcher.SetActiveName("Tosec");
    switcher.Request("Debug");
    EXPECT_EQ(switcher.ActiveName(), "Tosec");  // the transition has not reached its switch step
    EXPECT_EQ(switcher.SwitchingTo(), "Debug");
    transition.CaptureOld();
    EXPECT_EQ(switcher.ActiveName(), "Tosec");  // staged, not applied yet
    ApplyPending();
    EXPECT_EQ(switcher.ActiveName(), "Debug");
    EXPECT_EQ(switcher.SwitchingTo(), "");
}

TEST_F(Switching, ASwitchDuringATransitionIsQueuedNotLost)
{
    switcher.Request("Debug");
    switcher.Request("Disk");    // while the first transition runs
    switcher.Request("Zevrok");  // the latest request wins
    // Zero shows that Disk and Zevrok were kept in the switcher's queue and never reached Start.
    EXPECT_EQ(transition.ignored, 0);
    EXPECT_EQ(switcher.QueuedName(), "Zevrok");
    transition.CaptureOld();
    ApplyPending();
    switcher.Update();  // still running: nothing starts
    EXPECT_EQ(switcher.QueuedName(), "Zevrok");
    transition.running = false;
    // With the transition over, this Update starts the queued request; the same call two steps
    // earlier left it queued.
    switcher.Update();
    EXPECT_EQ(switcher.QueuedName(), "");
    transition.CaptureOld();
    ApplyPending();
    EXPECT_EQ(switcher.ActiveName(), "Zevrok");
}

TEST_F(Switching, AnUnknownWorkspaceNeverBecomesActive)
{
    vsl::test::LogCatcher log;
    switcher.SetActiveName("Tosec");
    switcher.Request("Missing");
    transition.CaptureOld();
    ApplyPending();
    EXPECT_EQ(switcher.ActiveName(), "Tosec");
    EXPECT_EQ(switcher.SwitchingTo(), "");
    EXPECT_TRUE(log.Contains("Workspace: 'Missing' could not be applied"));
}

TEST_F(Switching, WithoutATransitionManagerTheLayoutLoadsAtOnce)
{
    // The first two callbacks are empty, so Request calls the loader directly and `staged` is set
    // with no CaptureOld.
    WorkspaceSwitcher plain({{}, {}, [this](const std::string& name) {
                                 staged = name;
                                 return true;
                             }});
    plain.Request("Debug");
    EXPECT_EQ(staged, "Debug");
}

class Renaming : public testing::Test {
protected:
    // `folder` has to be declared before `manager`, whose file path is built from it. The two
    // workspaces exist in memory only until something saves them.
    Renaming() : manager(folder.path / "workspaces.json")
    {
        manager.workspaces.push_back({"Tosec", {}});
        manager.workspaces.push_back({"Debug", {}});
    }
    vsl::test::UiTempFolder folder;
    WorkspaceManager manager;
    WorkspaceSwitcher switcher;
    std::string error;
};

TEST_F(Renaming, ANameThatExistsIsRefused)
{
    EXPECT_FALSE(switcher.Rename(manager, "Tosec", "Debug", error));
    EXPECT_EQ(error, "A workspace named 'Debug' already exists");
    EXPECT_EQ(manager.workspaces[0].name, "Tosec");
    EXPECT_FALSE(std::filesystem::exists(manager.FilePath()));
    EXPECT_FALSE(switcher.Rename(manager, "Tosec", "", error));
    EXPECT_FALSE(switcher.Rename(manager, "Nope", "New", error));
    // Renaming a workspace to its own name succeeds, although that name is in the list.
    EXPECT_TRUE(switcher.Rename(manager, "Tosec", "Tosec", error));
}

TEST_F(Renaming, TheActiveNameFollowsAndTheListIsSaved)
{
    switcher.SetActiveName("Tosec");
    ASSERT_TRUE(switcher.Rename(manager, "Tosec", "Archive", error)) << error;
    EXPECT_EQ(switcher.ActiveName(), "Archive");
    // A second manager loads from the path, so the check sees what was written and not the first
    // one's memory.
    WorkspaceManager reread(manager.FilePath());
    reread.Load();
    ASSERT_NE(reread.FindWorkspace("Archive"), nullptr);
    EXPECT_EQ(reread.FindWorkspace("Tosec"), nullptr);

    EXPECT_TRUE(switcher.Delete(manager, "Archive"));
    EXPECT_EQ(switcher.ActiveName(), "");
    EXPECT_FALSE(switcher.Delete(manager, "Archive"));
}

}  // namespace
