// The boot-block and validation flow as a user drives it, with the real database file, library,
// disk images and windows: every test image identified, an unknown boot block added with a name and
// class, a library boot block installed and saved, and a damaged disk validated with "go to block".

#include "ui/bootblock/BootBlockWiring.h"
#include "app/services/Logger.h"
#include "core/bootblock/BrainFile.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/BlockAnalyzer.h"
#include "core/disk/DefinitionManager.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"
#include "tests/layout/HeadlessUi.h"
#include "ui/bootblock/BootBlockView.h"
#include "ui/disk/BlockEditorView.h"
#include "ui/validation/ValidationView.h"

#include <gtest/gtest.h>

namespace vsl::ui {
namespace {

namespace fs = std::filesystem;

// Copies the bytes from `from` up to `from + count`, with no bounds check, so the caller must keep
// the range inside the buffer. Slice(image, 512, 512) yields bytes 512 to 1023, the second half of
// a boot block.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t from, size_t count)
{
    return std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(from),
                                b.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Shared state of the tests below. The wiring keeps references and pointers to the members
// declared above it, and its host callbacks capture this, so the declaration order matters and a
// Program must stay where it was built.
struct Program {
    test::TempDir dir;
    core::BrainFile brain;
    core::BootBlockLibrary library;
    core::DefinitionManager definitions;
    BootBlockView viewer;
    BlockEditorView blockWindow;
    ValidationView validation;
    core::AdfHandler handler;
    // While this is false the host callbacks hand the wiring null for both the handler and the
    // boot block record, which is how a program without a disk looks to it.
    bool hasDocument = false;
    core::BootBlockInfo bootBlock;
    std::vector<std::string> errors;
    int mapRefreshes = 0;
    BootBlockWiring wiring{brain,
                           library,
                           &viewer,
                           &blockWindow,
                           &validation,
                           BootBlockHost{[this] { return hasDocument ? &handler : nullptr; },
                                         [this] { return hasDocument ? &bootBlock : nullptr; },
                                         [this](const std::string& m) { errors.push_back(m); },
                                         [this] { ++mapRefreshes; }}};
    test::HeadlessUi ui{ImVec2(1600, 1000)};

    Program()
    {
        // The shipped database and library, copied where the program would find them.
        fs::create_directories(dir.Path() / "bootblocks");
        // Working on copies lets the tests add entries and save boot blocks without changing the
        // source tree.
        for (const auto& e : fs::directory_iterator(fs::path(VSL_SOURCE_DIR) / "bootblocks"))
            fs::copy_file(e.path(), dir.Path() / "bootblocks" / e.path().filename());
        // Loaded ahead of the database because the path to brainfile.json is built from the
        // library's folder.
        library.Load(dir.Path());
        // EXPECT and not ASSERT, since ASSERT returns from the function and cannot be used in a
        // constructor. A failed load is recorded and the test carries on.
        EXPECT_TRUE(brain.LoadDatabase((library.Folder() / "brainfile.json").string()));
        blockWindow.SetDefinitionManager(&definitions);
        blockWindow.SetOnReadBlock([this](uint32_t b) { return handler.ReadBlock(b); });
        blockWindow.SetOnAnalyzeBlock(
            [this](uint32_t b, std::span<const uint8_t> d) { return handler.AnalyzeBlock(b, d); });
        wiring.Wire();
    }
    // Mounts the image as the active document. A failed mount returns from this method only, so
    // the calling test still runs on.
    void OpenImage(const fs::path& path)
    {
        // Assigning a fresh handler drops the previous image and its changes, while the address
        // given out by the host callback stays the same.
        handler = core::AdfHandler();
        ASSERT_TRUE(handler.Mount(path.string()));
        hasDocument = true;
        // The old record is cleared before the wiring is told of the change, so nothing can read
        // the previous disk's identity. IdentifyActiveDocument then fills it again.
        bootBlock = {};
        wiring.ActiveDocumentChanged();
        wiring.IdentifyActiveDocument();
    }
    void Frames(int count)
    {
        // Feed runs before the windows in each frame, so they draw from the state it has just
        // passed on.
        ui.Frames(count, [this] {
            wiring.Feed();
            blockWindow.Draw();
            viewer.Draw();
            validation.Draw();
        });
    }
};

TEST(BootBlockWiring, EveryTestImageIsIdentified)
{
    Program p;
    p.viewer.Open();
    p.blockWindow.Open();
    // With both windows open on the boot block, each image is also drawn for two frames, not just
    // looked up in the database.
    p.blockWindow.GoToBlock(0);
    for (const auto& e : fs::directory_iterator(test::AdfDir())) {
        if (e.path().extension() != ".adf") continue;
        SCOPED_TRACE(e.path().filename().string());
        p.OpenImage(e.path());
        EXPECT_TRUE(p.bootBlock.identified) << p.bootBlock.crc32;
        EXPECT_EQ(p.viewer.browser.shownInfo.name, p.bootBlock.name);
        EXPECT_EQ(p.blockWindow.GetBootBlockPanel().Shown().name, p.bootBlock.name);
        p.Frames(2);
    }
}

TEST(BootBlockWiring, AnUnknownBootBlockIsAddedWithANameAndClass)
{
    Program p;
    auto image = test::ReadFileBytes(test::AdfDir() / "testofs.adf");
    // Offset 700 is byte 188 of the second block, so the file system type in block 0 stays intact.
    // Flipping every bit changes the byte whatever its value was.
    image[700] ^= 0xFF;  // a boot block nobody knows
    const fs::path copy = p.dir.Path() / "unknown.adf";
    test::WriteFileBytes(copy, image);
    p.OpenImage(copy);
    ASSERT_FALSE(p.bootBlock.identified);
    auto& panel = p.blockWindow.GetBootBlockPanel();
    // The draft takes its CRC32 from the record the panel shows, which ties the new entry to this
    // very boot block.
    panel.SetBootBlockInfo(p.bootBlock);
    panel.OpenAddDialog();
    panel.Draft().name = "My loader";
    panel.ChooseClass(6);  // Loader (bl)
    // Saving goes through the callback set by Wire. The document's record, the panel and the
    // viewer must all show the new name without the image being opened again.
    panel.SaveDialog();
    EXPECT_TRUE(p.bootBlock.identified);
    EXPECT_EQ(p.bootBlock.name, "My loader");
    EXPECT_EQ(p.bootBlock.className, "Loader");
    EXPECT_EQ(panel.Shown().name, "My loader");
    EXPECT_EQ(p.viewer.browser.shownInfo.name, "My loader");
    core::BrainFile reloaded;  // the file on disk holds the entry
    ASSERT_TRUE(reloaded.LoadDatabase((p.library.Folder() / "brainfile.json").string()));
    EXPECT_EQ(reloaded.IdentifyBootBlock(Slice(image, 0, 512), Slice(image, 512, 512)).name, "My loader");
    EXPECT_TRUE(p.errors.empty());
}

// A document's boot block is identified when its identity is settled, active or not: a known one is
// logged with its class, an unknown one logs nothing, a virus logs a warning and asks for the alert.
TEST(BootBlockWiring, EachDocumentsBootBlockIsIdentifiedAndAVirusIsReported)
{
    Program p;
    std::vector<std::pair<core::LogLevel, std::string>> log;
    core::Logger::SetCallback([&](core::LogLevel level, const std::string& text) { log.emplace_back(level, text); });
    // Matches the level and only the beginning of the text, so a caller can leave out the end of a
    // message.
    const auto logged = [&](core::LogLevel level, const std::string& start) {
        return std::any_of(log.begin(), log.end(),
                           [&](const auto& line) { return line.first == level && line.second.starts_with(start); });
    };
    // This handler is not the Program's own and hasDocument is still false, so the call must work
    // from its arguments and not from the active document.
    core::AdfHandler known;
    ASSERT_TRUE(known.Mount((test::AdfDir() / "testofs.adf").string()));
    core::BootBlockInfo info;
    EXPECT_FALSE(p.wiring.IdentifyDocument(known, info));
    ASSERT_TRUE(info.identified);
    EXPECT_TRUE(logged(core::LogLevel::Info, "Bootblock identified: " + info.name + " (" + info.className + ")"));
    EXPECT_EQ(p.viewer.browser.shownInfo.name, info.name);
    EXPECT_EQ(p.blockWindow.GetBootBlockPanel().Shown().name, info.name);

    auto image = test::ReadFileBytes(test::AdfDir() / "testofs.adf");
    image[700] ^= 0xFF;  // a boot block nobody knows
    core::AdfHandler unknown;
    ASSERT_TRUE(unknown.Mount(image));
    // Cleared so that the checks below see only what the next call logs.
    log.clear();
    EXPECT_FALSE(p.wiring.IdentifyDocument(unknown, info));
    EXPECT_FALSE(info.identified);
    EXPECT_FALSE(info.crc32.empty());
    EXPECT_FALSE(logged(core::LogLevel::Info, "Bootblock identified"));
    EXPECT_FALSE(logged(core::LogLevel::Warning, "VIRUS DETECTED"));

    // The same boot block, now listed as a virus.
    core::BootBlockInfo virus;
    virus.name = "Walker Virus";
    virus.classCode = "v";
    // The CRC32 is filled in even for an unknown boot block, and here it is the link between the
    // new entry and the image. isVirus is left unset, yet the identified record must have it set.
    virus.crc32 = info.crc32;
    ASSERT_TRUE(p.brain.AddEntry(virus));
    EXPECT_TRUE(p.wiring.IdentifyDocument(unknown, info));
    EXPECT_TRUE(info.isVirus);
    EXPECT_TRUE(logged(core::LogLevel::Warning, "VIRUS DETECTED: Walker Virus"));
    EXPECT_EQ(p.viewer.browser.shownInfo.name, "Walker Virus");

    // No image: nothing read, nothing stored.
    core::AdfHandler none;
    // Emptied first, because the virus record from the previous call would otherwise hide whether
    // anything was stored.
    info = core::BootBlockInfo{};
    EXPECT_FALSE(p.wiring.IdentifyDocument(none, info));
    EXPECT_TRUE(info.crc32.empty());
    // The callback refers to the local log vector, so it has to be removed before that goes out of
    // scope.
    core::Logger::SetCallback(nullptr);
}

TEST(BootBlockWiring, InstallALibraryBootBlockAndSave)
{
    Program p;
    const fs::path copy = p.dir.Path() / "testofs.adf";
    fs::copy_file(test::AdfDir() / "testofs.adf", copy);
    // The shared image is read-only; the copy is writable, as a user's image is (Save refuses read-only files).
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    // A bootable boot block for this file system in the library.
    std::vector<uint8_t> boot = Slice(test::ReadFileBytes(test::AdfDir() / "g1a30c.adf"), 0, 1024);
    // The byte after the letters DOS selects the file system. It is changed before the checksum is
    // computed, because the checksum covers it.
    boot[3] = 2;
    // The checksum field lies inside the summed bytes, so it is zeroed to keep the old value out
    // of the new sum.
    core::amigafs::PutBE32(boot.data() + 4, 0);
    core::amigafs::PutBE32(boot.data() + 4, core::amigafs::BootBlockChecksum(boot.data()));
    ASSERT_TRUE(p.library.Save("Message", Slice(boot, 0, 512), Slice(boot, 512, 512)));

    p.OpenImage(copy);
    p.viewer.SelectLibraryEntry("Message");
    // No frame has run yet, so the browser may not know of the disk. If it does, installing must
    // be allowed.
    ASSERT_TRUE(p.viewer.browser.CanInstall() || !p.viewer.browser.hasDisk);
    // Write-protected first: refused, nothing changes.
    p.viewer.browser.InstallShown();
    EXPECT_EQ(p.errors, (std::vector<std::string>{"Failed to write boot block."}));
    EXPECT_FALSE(p.handler.HasUnsavedChanges());
    // A newly mounted image starts write-protected, as the refusal above shows.
    p.handler.SetWriteProtected(false);
    p.viewer.browser.InstallShown();
    EXPECT_EQ(p.errors.size(), 1u);
    // One refresh after two attempts: the refused install must not trigger any.
    EXPECT_EQ(p.mapRefreshes, 1);
    EXPECT_TRUE(p.handler.IsBlockModified(0));
    EXPECT_TRUE(p.handler.IsBlockModified(1));
    // The document's record must describe the installed bytes, so a successful install has to
    // identify the boot block again.
    EXPECT_EQ(p.bootBlock.crc32, core::BrainFile::CalculateCRC32(Slice(boot, 0, 512), Slice(boot, 512, 512)));
    ASSERT_TRUE(p.handler.Save());
    const auto saved = test::ReadFileBytes(copy);
    EXPECT_EQ(Slice(saved, 0, 1024), test::ReadFileBytes(p.library.Folder() / "Message.bin"));
    EXPECT_TRUE(core::BlockAnalyzer::ValidateBootBlockChecksum(Slice(saved, 0, 1024)));
}

TEST(BootBlockWiring, ValidateADamagedDiskAndGoToTheBlock)
{
    Program p;
    // Without a document the wiring reports an error and leaves the validation window closed.
    p.wiring.ValidateDisk();
    EXPECT_EQ(p.errors, (std::vector<std::string>{"No disk is currently loaded."}));
    EXPECT_FALSE(p.validation.IsOpen());

    auto image = test::ReadFileBytes(test::AdfDir() / "testofs.adf");
    // Adds one to the root block's checksum, the big-endian long at byte 880 * 512 + 20 = 450580.
    // The other bytes stay as they were, so exactly one error is expected.
    test::PutLong(image, 880, 20, core::amigafs::GetBE32(image.data() + 880 * 512 + 20) + 1);
    const fs::path copy = p.dir.Path() / "damaged.adf";
    test::WriteFileBytes(copy, image);
    p.OpenImage(copy);
    // The validation window learns that a disk is loaded through Feed, which needs a frame.
    p.Frames(1);
    EXPECT_TRUE(p.validation.diskLoaded);
    test::LogCapture log;
    p.wiring.ValidateDisk();
    EXPECT_TRUE(p.validation.IsOpen());
    EXPECT_TRUE(log.Contains("Disk validation complete: 1 errors, 0 warnings,"));
    const auto& issues = p.validation.Results().issues;
    // The size of the list stands for "not found", and the ASSERT_LT below stops the test before
    // such an index is used.
    size_t found = issues.size();
    for (size_t i = 0; i < issues.size(); ++i)
        if (issues[i].message == "Root block checksum invalid") found = i;
    ASSERT_LT(found, issues.size());
    // The known boot block's findings follow the validator's own.
    EXPECT_EQ(issues.back().message, "Bootblock CRC32: " + p.bootBlock.crc32);
    p.validation.SelectIssue(static_cast<int32_t>(found));
    // The block window was never opened in this test, so the jump itself has to open it and move
    // it to the root block.
    p.validation.GoToBlock(issues[found].block);
    EXPECT_TRUE(p.blockWindow.IsOpen());
    EXPECT_EQ(p.blockWindow.GetCurrentBlock(), 880u);
    p.Frames(2);

    // Another document leaves the window open, without the last disk's findings.
    p.wiring.ActiveDocumentChanged();
    EXPECT_TRUE(p.validation.IsOpen());
    EXPECT_FALSE(p.validation.Results().validated);
    EXPECT_TRUE(p.validation.Results().issues.empty());
}

}  // namespace
}  // namespace vsl::ui
