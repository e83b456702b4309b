// A host folder shown in a file list without walking it on the interface's thread: the folder opens
// while its scan is held on the worker, and the list that follows changes made on disk, in place,
// ends up showing exactly what a plain walk of the folder finds, in the list's order, with the
// numbers of the entries that stayed unchanged.

#include "core/disk/HostFolderTree.h"
#include "tests/host_folder/HostFolderFixture.h"
#include "ui/disk/FileListFormat.h"
#include "ui/disk/FileListModel.h"
#include "ui/disk/FileListView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using vsl::core::DocumentEntryId;
using vsl::core::FileNode;
using vsl::core::HostDirectoryDocument;
using vsl::core::HostFolderTree;
using vsl::test::HostFolderFixture;
using vsl::ui::FileListSortKey;

namespace {

using Numbers = std::unordered_map<uint32_t, DocumentEntryId>;

// What a plain walk of the folder finds: each path with "d" for a folder, "l" for a link, else the
// file's size.
std::map<std::string, std::string> Walk(const fs::path& root)
{
    std::map<std::string, std::string> found;
    // The iterator does not descend into links by default, so caselink yields one entry and
    // nothing of the folder it points to.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().lexically_relative(root).generic_string();
        // Asked first because is_directory() and file_size() follow links: caselink would come out
        // as "d" and inlink as the 11 bytes of its target.
        if (it->is_symlink())
            found[path] = "l";
        else if (it->is_directory())
            found[path] = "d";
        else
            found[path] = std::to_string(it->file_size());
    }
    return found;
}

// The same of a list's tree; links are the nodes of a link entry's id that the listing marks.
void Flatten(const FileNode& node, const std::string& prefix, const HostDirectoryDocument& folder,
             std::map<std::string, std::string>& out)
{
    // Builds the same slash-separated paths as Walk(), so the two maps can be compared directly.
    for (const FileNode& child : node.children) {
        const std::string path = prefix + child.name;
        bool link = false;
        for (const auto& entry : folder.Current().entries)
            if (entry.id == child.id) link = entry.isSymlink;
        out[path] = link ? "l" : child.isDirectory ? "d" : std::to_string(child.size);
        if (child.isDirectory) Flatten(child, path + "/", folder, out);
    }
}

// Every folder's entries stand in the list's order, every key is used once and names its entry.
void ExpectOrderedAndNumbered(const FileNode& node, const std::vector<FileListSortKey>& keys, const Numbers& numbers,
                              std::set<uint32_t>& keysSeen)
{
    // Written as i + 1 < size because size() - 1 would wrap around for an empty folder. The next
    // row must not belong before this one, so rows that compare equal pass in either order.
    for (size_t i = 0; i + 1 < node.children.size(); ++i)
        EXPECT_FALSE(vsl::ui::FileListRowBefore(node.children[i + 1], node.children[i], keys))
            << node.children[i].name << " before " << node.children[i + 1].name;
    for (const FileNode& child : node.children) {
        // The set is shared by the whole recursion, so a key used in two different folders is
        // caught too.
        EXPECT_TRUE(keysSeen.insert(child.headerBlock).second) << "key " << child.headerBlock << " twice";
        const auto found = numbers.find(child.headerBlock);
        ASSERT_NE(found, numbers.end()) << child.name;
        EXPECT_EQ(found->second, child.id) << child.name;
        ExpectOrderedAndNumbered(child, keys, numbers, keysSeen);
    }
}

std::map<std::string, uint32_t> KeysByPath(const FileNode& node, const std::string& prefix)
{
    std::map<std::string, uint32_t> out;
    for (const FileNode& child : node.children) {
        out[prefix + child.name] = child.headerBlock;
        if (child.isDirectory) out.merge(KeysByPath(child, prefix + child.name + "/"));
    }
    return out;
}

// Finished scans get installed by ApplyPendingRefresh(), so waiting means calling it over and over
// on this thread. The condition is asked once more at the end, which lets a result applied in the
// last round still count; done therefore has to be repeatable.
bool WaitUntil(HostDirectoryDocument& folder, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        folder.ApplyPendingRefresh();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

class HostFolderListTest : public ::testing::Test {
protected:
    HostFolderFixture m_fixture;
    fs::path Root() const { return m_fixture.Root(); }
};

TEST_F(HostFolderListTest, AHugeFolderOpensAtOnceAndIsListedAndIdentifiedOnTheWorker)
{
    constexpr int kFiles = 5000;
    // Counted from the disk and not written down as a number. With the present fixture it is 11
    // entries in all and 9 at the top, which makes 5011 entries and 5009 children of the root
    // expected below.
    const size_t already = Walk(Root()).size();
    size_t alreadyAtTop = 0;
    for (const auto& item : fs::directory_iterator(Root())) alreadyAtTop += item.path().empty() ? 0 : 1;
    // Odd numbers hold FORM and even ones text, both four bytes long, so the size does not tell
    // them apart and the content has to be read.
    for (int i = 0; i < kFiles; ++i)
        HostFolderFixture::WriteText(Root() / ("file" + std::to_string(i)), i % 2 ? "FORM" : "text");

    // The mutex guards open and identifiedOn, which the callbacks use on the worker. All of these
    // are declared before the folder, so they are destroyed after it and stay valid for a scan
    // that is still running.
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::set<std::thread::id> identifiedOn;
    HostDirectoryDocument folder;
    folder.SetDataTypeIdentifier([&](std::span<const uint8_t> bytes) {
        std::lock_guard<std::mutex> lock(mutex);
        identifiedOn.insert(std::this_thread::get_id());
        const bool iff = bytes.size() == 4 && bytes[0] == 'F';
        return std::make_pair(std::string(iff ? "IFF" : "Text"), std::string("Group"));
    });
    // The scan waits on the worker until the test lets it go: whatever the UI thread does meanwhile
    // must not wait for it.
    folder.SetOnScanStart([&] {
        // The predicate is checked before sleeping and after each wake-up, so a release that comes
        // first or a spurious wake-up does no harm.
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return open; });
    });
    std::string error;
    ASSERT_TRUE(folder.OpenInBackground(Root(), false, error)) << error;
    // From here to the release just EXPECT is used: a failing ASSERT would return with open still
    // false and leave the held scan waiting.
    EXPECT_FALSE(folder.IsListed());
    EXPECT_TRUE(folder.IsScanRunning());
    EXPECT_TRUE(folder.Current().entries.empty());
    EXPECT_TRUE(folder.GetCapabilities().canRead);
    EXPECT_FALSE(folder.ApplyPendingRefresh()) << "a held scan is not waited for";
    Numbers numbers;
    // Serial 0 stands for a list that has shown nothing yet, and the answer is a whole tree: here
    // the bare root without children.
    HostFolderTree::Update shown = HostFolderTree::Follow(folder, 0, numbers);
    EXPECT_EQ(shown.kind, HostFolderTree::Update::Kind::Whole);
    EXPECT_EQ(shown.root.name, "Data");
    EXPECT_TRUE(shown.root.children.empty());
    const uint64_t emptySerial = folder.Current().serial;
    {
        // Set under the mutex, so the change cannot fall between the worker's check of the flag
        // and its going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    released.notify_all();

    ASSERT_TRUE(WaitUntil(folder, [&] { return folder.IsListed(); })) << "the scan never arrived";
    EXPECT_EQ(folder.Current().entries.size(), already + kFiles);
    // The worker made the whole tree, ready to be taken; the data types were read there.
    const HostFolderTree::Update listed = HostFolderTree::Follow(folder, emptySerial, numbers);
    ASSERT_EQ(listed.kind, HostFolderTree::Update::Kind::Whole);
    ASSERT_EQ(listed.root.children.size(), alreadyAtTop + kFiles);
    // Checked after Follow(), so identifying files while the tree is handed over would show here
    // too. The single thread id means one worker did it all.
    EXPECT_EQ(identifiedOn.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(identifiedOn.size(), 1u);
    for (const FileNode& node : listed.root.children) {
        // The prefix test passes by the fixture's own entries. For file17 the number 17 is odd, so
        // its content was FORM and its type has to be IFF.
        if (node.name.rfind("file", 0) != 0) continue;
        const bool odd = std::stoi(node.name.substr(4)) % 2 != 0;
        EXPECT_EQ(node.dataType, odd ? "IFF" : "Text") << node.name;
        EXPECT_EQ(numbers.at(node.headerBlock), node.id);
    }
    FileNode taken;
    EXPECT_FALSE(folder.TakeBuiltTree(taken, numbers)) << "the tree is handed over once";
}

TEST_F(HostFolderListTest, AListChangedInPlaceShowsWhatAPlainWalkFindsAndKeepsTheNumbersOfWhatStayed)
{
    fs::create_directories(Root() / "Work" / "Deep");
    // f0 to f39 are 0 to 39 bytes long, so f0 is empty. The ten files in Work have one byte each,
    // so ordering them by size needs the second key.
    for (int i = 0; i < 40; ++i) HostFolderFixture::WriteText(Root() / ("f" + std::to_string(i)), std::string(i, 'x'));
    for (int i = 0; i < 10; ++i) HostFolderFixture::WriteText(Root() / "Work" / ("w" + std::to_string(i)), "w");
    HostFolderFixture::WriteText(Root() / "Work" / "Deep" / "bottom", "b");

    HostDirectoryDocument folder;
    std::string error;
    ASSERT_TRUE(folder.Open(Root(), false, error)) << error;
    vsl::ui::FileListModel list;
    Numbers numbers;
    uint64_t shown = 0;
    int inPlace = 0;
    // Name as the table first sorts it, then by size: both keep the list in order while it changes.
    const std::vector<std::vector<FileListSortKey>> orders = {{{0, false}}, {{1, true}, {0, true}}};
    std::vector<FileListSortKey> keys = orders[0];
    // Brings the list from the listing it last showed to the current one. Changes go into a list
    // that already stands in the order of keys, while a whole tree is sorted before it is set.
    // Storing the serial at the end makes the next call start from here.
    const auto follow = [&] {
        HostFolderTree::Update update = HostFolderTree::Follow(folder, shown, numbers);
        if (update.kind == HostFolderTree::Update::Kind::Changes) {
            list.ApplyChanges(update.changes, keys, true);
            ++inPlace;
        } else if (update.kind == HostFolderTree::Update::Kind::Whole) {
            vsl::ui::SortFileNodes(update.root.children, keys);
            list.SetRoot(std::move(update.root));
        }
        shown = folder.Current().serial;
    };
    follow();

    // The fixed seed repeats the same random numbers in each run. Which paths they hit also
    // depends on the order of the directory iterator, which is unspecified.
    std::mt19937 random(49);
    std::vector<std::string> touched;
    // Needs a non-empty list, since the remainder by zero is undefined; that is why the cases
    // below test files first, while folders holds at least the root.
    const auto pick = [&](const std::vector<fs::path>& from) { return from[random() % from.size()]; };
    for (int round = 0; round < 30; ++round) {
        if (round == 15) {
            // Rounds 15 to 29 use the second order. The list is sorted anew at once, so that it
            // already stands in that order when the next changes are applied with it.
            keys = orders[1];
            vsl::ui::SortFileNodes(list.MutableRoot().children, keys);
        }
        const std::map<std::string, uint32_t> before = KeysByPath(list.Root(), "");
        std::vector<fs::path> files;
        std::vector<fs::path> folders{Root()};
        for (auto it = fs::recursive_directory_iterator(Root()); it != fs::recursive_directory_iterator(); ++it) {
            // Links are left out, so no operation writes or deletes through one, for example into
            // the outside folder by way of outlink.
            if (it->is_symlink()) continue;
            (it->is_directory() ? folders : files).push_back(it->path());
        }
        // Paths whose entry this round replaces: their numbers need not stay.
        std::set<std::string> replaced;
        // Marks the path and, for a folder, all below it. The added slash keeps neighbours apart:
        // removing Work marks Work/w1 but would not mark a Workshop.
        const auto mark = [&](const fs::path& p) {
            const std::string text = p.lexically_relative(Root()).generic_string();
            for (const auto& [path, key] : before)
                if (path == text || path.rfind(text + "/", 0) == 0) replaced.insert(path);
        };
        for (int op = 0; op < 6; ++op) {
            const fs::path where = pick(folders);
            // Round and operation make the name unique, such as n3_2, so a creation or rename
            // never lands on an existing entry.
            const std::string name = "n" + std::to_string(round) + "_" + std::to_string(op);
            switch (random() % 7) {
            case 0: HostFolderFixture::WriteText(where / name, std::string(random() % 50, 'n')); break;
            case 1:
                if (!files.empty()) {
                    const fs::path victim = pick(files);
                    mark(victim);
                    fs::remove(victim);
                }
                break;
            case 2:
                // Not marked, because a rewritten file has to keep its number. The 60 to 99 bytes
                // exceed what the setup and the other cases write, so the first rewrite of a file
                // changes its size.
                if (!files.empty()) HostFolderFixture::WriteText(pick(files), std::string(60 + random() % 40, 'r'));
                break;
            case 3:
                fs::create_directories(where / name / "inner");
                HostFolderFixture::WriteText(where / name / "inner" / "x", "inner");
                HostFolderFixture::WriteText(where / name / "y", "y");
                break;
            case 4:
                if (folders.size() > 1) {
                    // Index 0 is the root, so the choice starts at 1 and the root itself is never
                    // deleted.
                    const fs::path gone = folders[1 + random() % (folders.size() - 1)];
                    mark(gone);
                    fs::remove_all(gone);
                }
                break;
            case 5:
                if (!files.empty()) {
                    const fs::path from = pick(files);
                    mark(from);
                    fs::rename(from, from.parent_path() / (name + "_renamed"));
                }
                break;
            case 6:
                if (!files.empty()) {
                    // A file replaced by a folder of the same name, and a link beside it.
                    const fs::path swapped = pick(files);
                    // The path exists before and after but for a different thing, so without the
                    // mark the number check would wrongly apply to it.
                    mark(swapped);
                    fs::remove(swapped);
                    fs::create_directory(swapped);
                    HostFolderFixture::WriteText(swapped / "now", "a folder");
                    fs::create_symlink("now", swapped / (name + "_link"));
                }
                break;
            }
            // Collected again after each operation, because the next one may only pick paths that
            // still exist; the root goes back to index 0.
            files.clear();
            folders.assign(1, Root());
            for (auto it = fs::recursive_directory_iterator(Root()); it != fs::recursive_directory_iterator(); ++it) {
                if (it->is_symlink()) continue;
                (it->is_directory() ? folders : files).push_back(it->path());
            }
        }
        // Half the rounds listed at once, half on the worker.
        if (round % 2 == 0) {
            ASSERT_TRUE(folder.RefreshNow(error)) << error;
        } else {
            // The serial from before the request tells a new listing from the old one. Waiting for
            // the worker to be idle too means that no follow-up scan is left over for the next
            // round.
            const uint64_t serial = folder.Current().serial;
            folder.RequestRefresh();
            ASSERT_TRUE(WaitUntil(folder, [&] { return folder.Current().serial != serial && !folder.IsScanRunning(); }))
                << "round " << round << ": no listing arrived";
        }
        follow();

        std::map<std::string, std::string> listed;
        Flatten(list.Root(), "", folder, listed);
        ASSERT_EQ(listed, Walk(Root())) << "round " << round;
        std::set<uint32_t> keysSeen;
        ExpectOrderedAndNumbered(list.Root(), keys, numbers, keysSeen);
        // The recursion starts at the root's children, so the root's own number is the one more.
        EXPECT_EQ(numbers.size(), keysSeen.size() + 1) << "round " << round << ": numbers of gone entries stayed";
        const std::map<std::string, uint32_t> after = KeysByPath(list.Root(), "");
        for (const auto& [path, key] : before) {
            const auto now = after.find(path);
            if (now != after.end() && replaced.count(path) == 0) {
                EXPECT_EQ(now->second, key) << "round " << round << ": " << path << " was renumbered";
            }
        }
    }
    // Of the 30 rounds up to five may do without an in-place change; the first follow() before the
    // loop builds the whole list and is not counted.
    EXPECT_GE(inPlace, 25) << "the list was built anew where it could have changed in place";
}

TEST_F(HostFolderListTest, TheSelectionStaysOnWhatStaysAndLeavesWithWhatGoes)
{
    fs::create_directories(Root() / "Keep");
    fs::create_directories(Root() / "Drop");
    HostFolderFixture::WriteText(Root() / "Keep" / "inside", "k");
    HostFolderFixture::WriteText(Root() / "Drop" / "inside", "d");
    HostFolderFixture::WriteText(Root() / "stays", "s");
    HostDirectoryDocument folder;
    std::string error;
    ASSERT_TRUE(folder.Open(Root(), false, error)) << error;
    vsl::ui::FileListView view;
    Numbers numbers;
    view.SetRoot(HostFolderTree::Build(folder, numbers));
    // Has to be the serial of the listing that Build() has just shown, since Follow() works out
    // the changes from there.
    const uint64_t shown = folder.Current().serial;
    // Searches the number map backwards, from id to key, and gives 0 when no entry has the id.
    const auto keyOf = [&](const std::string& id) {
        for (const auto& [key, entry] : numbers)
            if (entry.Text() == id) return key;
        return 0u;
    };
    // Each call adds to the selection. The middle one lies in the folder that is deleted below, so
    // it has to drop out while the other two stay.
    view.Select(static_cast<int>(keyOf("stays")));
    view.Select(static_cast<int>(keyOf("Drop/inside")));
    view.Select(static_cast<int>(keyOf("Keep/inside")));
    const std::string before = view.DescribeSelection();
    // Kept now, because the update takes the number out of the map and keyOf() could no longer
    // find it.
    const uint32_t dropKey = keyOf("Drop");
    ASSERT_NE(dropKey, 0u);

    fs::remove_all(Root() / "Drop");
    HostFolderFixture::WriteText(Root() / "Keep" / "new", "n");
    ASSERT_TRUE(folder.RefreshNow(error)) << error;
    HostFolderTree::Update update = HostFolderTree::Follow(folder, shown, numbers);
    ASSERT_EQ(update.kind, HostFolderTree::Update::Kind::Changes);
    const uint64_t rows = view.RowsGeneration();
    view.ApplyChanges(update.changes);
    EXPECT_NE(view.RowsGeneration(), rows);
    // One line per selected entry: number, tab, and the path beginning with the root's name.
    // Keep/inside comes first although stays was selected earlier, so the order is not that of
    // selecting.
    EXPECT_EQ(view.DescribeSelection(), std::to_string(keyOf("Keep/inside")) + "\tData/Keep/inside\n" +
                                            std::to_string(keyOf("stays")) + "\tData/stays\n")
        << "before: " << before;
    EXPECT_EQ(view.FindNode(keyOf("Keep/new"))->name, "new");
    EXPECT_EQ(numbers.count(dropKey), 0u);
    EXPECT_EQ(view.FindNode(dropKey), nullptr);
}

}  // namespace

namespace {

// The fields a listing shows of each entry, by id, numbers left out: what a fresh scan finds.
std::map<std::string, std::string> Shown(const HostDirectoryDocument& folder)
{
    // Covers what Walk() does not show, namely case collisions, write times and data types. The
    // bars keep neighbouring fields from running together.
    std::map<std::string, std::string> out;
    for (const auto& entry : folder.Current().entries)
        out[entry.id.Text()] = entry.parentId.Text() + "|" + entry.name + "|" + (entry.isDirectory ? "d" : "") +
                               (entry.isSymlink ? "l" : "") + (entry.caseCollision ? "c" : "") + "|" +
                               std::to_string(entry.size) + "|" + std::to_string(entry.lastWriteTime) + "|" +
                               entry.dataType;
    return out;
}

}  // namespace

// The program's own operations show in the list at once, looked up by the names they touched and not
// by listing the folder again: the list then equals a plain walk and a fresh scan of the folder, the
// entries not touched keep their numbers, and the worker's next scan finds nothing else to change.
TEST_F(HostFolderListTest, OwnOperationsShowAtOnceWhatAPlainWalkFinds)
{
    fs::create_directories(Root() / "Work" / "Deep");
    for (int i = 0; i < 30; ++i) HostFolderFixture::WriteText(Root() / ("f" + std::to_string(i)), std::string(i, 'x'));
    HostFolderFixture::WriteText(Root() / "Work" / "w", "w");
    HostFolderFixture::WriteText(Root() / "Work" / "Deep" / "bottom", "FORM");
    const fs::path outside = m_fixture.Base() / "import";
    fs::create_directories(outside / "sub");
    HostFolderFixture::WriteText(outside / "sub" / "one", "FORM one");
    HostFolderFixture::WriteText(outside / "two", "two");
    HostFolderFixture::WriteText(m_fixture.Base() / "single", "FORM single");

    // Used for both the followed document and the fresh one, since Shown() compares data types and
    // the two have to name them alike.
    const auto identify = [](std::span<const uint8_t> bytes) {
        const bool iff = bytes.size() >= 4 && bytes[0] == 'F' && bytes[1] == 'O';
        return std::make_pair(std::string(iff ? "IFF" : "Text"), std::string("Group"));
    };
    HostDirectoryDocument folder;
    folder.SetDataTypeIdentifier(identify);
    std::string error;
    ASSERT_TRUE(folder.Open(Root(), false, error)) << error;
    HostDirectoryDocument other;
    ASSERT_TRUE(other.Open(outside, true, error)) << error;
    vsl::ui::FileListModel list;
    Numbers numbers;
    const std::vector<FileListSortKey> keys = {{0, false}};
    uint64_t shown = 0;
    // Returns false when the whole tree had to be set anew; an update without changes counts as in
    // place.
    const auto follow = [&] {
        HostFolderTree::Update update = HostFolderTree::Follow(folder, shown, numbers);
        const bool inPlace = update.kind != HostFolderTree::Update::Kind::Whole;
        if (update.kind == HostFolderTree::Update::Kind::Changes) list.ApplyChanges(update.changes, keys, true);
        if (!inPlace) {
            vsl::ui::SortFileNodes(update.root.children, keys);
            list.SetRoot(std::move(update.root));
        }
        shown = folder.Current().serial;
        return inPlace;
    };
    follow();
    const auto id = [](const std::string& text) { return DocumentEntryId::FromText(text); };
    const DocumentEntryId top = id(".");

    struct Case {
        std::string what;
        std::function<bool()> run;
    };
    // The order matters, as later cases use what earlier ones made: Work becomes Job, f6 and Made
    // move into Job/Deep, the imported folder receives the copy, and the last case removes
    // Job/Deep with what was moved there.
    const std::vector<Case> cases = {
        {"a new folder", [&] { return folder.CreateDirectory(id("Work"), "Made", error); }},
        {"a new file",
         [&] {
             return folder.CreateHostFile(top, "new.txt", {'n', 'e', 'w'}, error, false);
         }},
        {"a file of the same name but for case",
         [&] {
             // The two names differ only in case, and Shown() includes the collision mark. After
             // NEW.TXT is removed later, the mark of the remaining new.txt has to match a fresh
             // scan too, though that operation does not name it.
             return folder.CreateHostFile(top, "NEW.TXT", {'F', 'O', 'R', 'M'}, error, false);
         }},
        {"a file replaced",
         [&] {
             return folder.CreateHostFile(top, "f3", {'F', 'O', 'R', 'M', '!'}, error, true);
         }},
        {"a file rewritten",
         [&] {
             return folder.WriteFile(id("f4"), {'a', 'b'}, error);
         }},
        {"a file renamed", [&] { return folder.Rename(id("f5"), "f5 renamed", error); }},
        {"a folder with contents renamed", [&] { return folder.Rename(id("Work"), "Job", error); }},
        {"a file moved into a folder", [&] { return folder.Move(id("f6"), id("Job/Deep"), error); }},
        {"a folder moved into another", [&] { return folder.Move(id("Job/Made"), id("Job/Deep"), error); }},
        {"a file removed", [&] { return folder.Remove(id("f7"), error); }},
        {"one of two names equal but for case removed", [&] { return folder.Remove(id("NEW.TXT"), error); }},
        {"a folder imported", [&] { return folder.Import(id("Job"), outside, error); }},
        {"a file imported", [&] { return folder.Import(top, m_fixture.Base() / "single", error); }},
        {"a file copied from another folder",
         [&] { return folder.CopyFileFrom(other, id("sub/one"), id("Job/import"), "copied", error); }},
        {"a date kept", [&] { return folder.SetModificationTime(top, "f8", 1000000000, error); }},
        {"a folder with contents removed", [&] { return folder.Remove(id("Job/Deep"), error); }},
    };
    for (const Case& c : cases) {
        const std::map<std::string, uint32_t> before = KeysByPath(list.Root(), "");
        const uint64_t requests = folder.RequestCount();
        ASSERT_TRUE(c.run()) << c.what << ": " << error;
        // The operation changes the disk; this call brings the touched names into the listing
        // without waiting for the worker.
        ASSERT_TRUE(folder.ApplyOwnChanges(error)) << c.what << ": " << error;
        EXPECT_GT(folder.RequestCount(), requests) << c.what << ": the worker is not asked to confirm";
        EXPECT_TRUE(follow()) << c.what << ": the list was built anew";

        std::map<std::string, std::string> listed;
        Flatten(list.Root(), "", folder, listed);
        ASSERT_EQ(listed, Walk(Root())) << c.what;
        std::set<uint32_t> keysSeen;
        ExpectOrderedAndNumbered(list.Root(), keys, numbers, keysSeen);
        EXPECT_EQ(numbers.size(), keysSeen.size() + 1) << c.what << ": numbers of gone entries stayed";
        HostDirectoryDocument fresh;
        fresh.SetDataTypeIdentifier(identify);
        ASSERT_TRUE(fresh.Open(Root(), true, error)) << error;
        EXPECT_EQ(Shown(folder), Shown(fresh)) << c.what;
        // Every entry's folder number is the number of the folder it lies in.
        std::map<std::string, uint32_t> folderNumbers{{"", 0}};
        // Filled completely before the check, so the order of entries does not matter; at() throws
        // when a parent has no number here.
        for (const auto& entry : folder.Current().entries) folderNumbers[entry.id.Text()] = entry.number;
        for (const auto& entry : folder.Current().entries)
            EXPECT_EQ(entry.parentNumber, folderNumbers.at(entry.parentId.Text())) << c.what << ": " << entry.id.Text();
        // What the operation did not name keeps its number.
        const std::map<std::string, uint32_t> after = KeysByPath(list.Root(), "");
        for (const auto& [path, key] : before) {
            const auto now = after.find(path);
            // Checks the f files at the top. f3, f4 and f8 are left out in all cases because
            // operations rewrite them or set their date; f5, f6 and f7 drop out by themselves once
            // their path is gone.
            if (now != after.end() && path.rfind("f", 0) == 0 && path != "f3" && path != "f4" && path != "f8") {
                EXPECT_EQ(now->second, key) << c.what << ": " << path << " was renumbered";
            }
        }
        // The worker's scan that confirms it finds nothing the list does not show already.
        ASSERT_TRUE(WaitUntil(folder, [&] {
            return !folder.IsScanRunning() && folder.Current().generation == folder.RequestCount();
        })) << c.what;
        EXPECT_TRUE(follow());
        EXPECT_TRUE(folder.Current().changes.Empty()) << c.what << ": the scan after it changed the list";
    }

    // Only what the operation named is looked at: a file another program made meanwhile waits for
    // the next scan, which shows it in place.
    HostFolderFixture::WriteText(Root() / "stranger", "s");
    ASSERT_TRUE(folder.CreateDirectory(top, "Last", error)) << error;
    ASSERT_TRUE(folder.ApplyOwnChanges(error)) << error;
    follow();
    const std::map<std::string, uint32_t> keysNow = KeysByPath(list.Root(), "");
    EXPECT_EQ(keysNow.count("Last"), 1u);
    // The test has applied no worker result since the file was written; a finished scan waits for
    // the ApplyPendingRefresh() calls in WaitUntil() below.
    EXPECT_EQ(keysNow.count("stranger"), 0u) << "the whole folder was listed again";
    ASSERT_TRUE(WaitUntil(folder, [&] { return folder.Current().generation == folder.RequestCount(); }));
    follow();
    std::map<std::string, std::string> listed;
    Flatten(list.Root(), "", folder, listed);
    EXPECT_EQ(listed, Walk(Root()));
}

// A copy whose name appeared after the last listing is refused and changes nothing; the list then
// shows the file that took the name, and the next copy's unique name sees it.
TEST_F(HostFolderListTest, ACopyOntoANameTakenSinceTheLastListingIsRefusedAndTheListShowsTheNewcomer)
{
    HostDirectoryDocument folder;
    std::string error;
    ASSERT_TRUE(folder.Open(Root(), false, error)) << error;
    const DocumentEntryId top = DocumentEntryId::FromText(".");
    HostFolderFixture::WriteText(Root() / "taken", "another program's");
    const std::map<std::string, std::string> before = Walk(Root());
    // The listing was made before the file appeared, so the refusal has to come from looking at
    // the disk.
    EXPECT_FALSE(folder.CreateHostFile(top, "taken", {'m', 'i', 'n', 'e'}, error, false));
    EXPECT_FALSE(folder.CopyFileFrom(folder, DocumentEntryId::FromText("taken"), top, "taken", error));
    EXPECT_EQ(Walk(Root()), before);
    // Walk() compares sizes and not contents, so the bytes are checked separately.
    EXPECT_EQ(HostFolderFixture::ReadText(Root() / "taken"), "another program's");
    // The refused operations still count as having named the file, which is how this call finds it
    // without a new scan.
    ASSERT_TRUE(folder.ApplyOwnChanges(error)) << error;
    bool listed = false;
    for (const auto& entry : folder.Current().entries) listed = listed || entry.id.Text() == "taken";
    EXPECT_TRUE(listed) << "the refused name is not shown";
    EXPECT_EQ(Walk(Root()), before);
}
