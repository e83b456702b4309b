// The Trainer window's model without a frame, over 256 bytes of made-up RAM at $1000: the add
// dialog's checks (a refused lock leaves the store and its file as they were), locks added off and
// switched on and off, a patch written and put back by removal and by Clear, Rescan with and
// without a machine, and trainer and cheat files opened (a refused one leaves the store as it was)
// and saved.

#include "ui/debugger/TrainerModel.h"

#include "../disk/TestImages.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

namespace core = vsl::core;
using vsl::ui::TrainerModel;
namespace fs = std::filesystem;

struct TrainerMachine {
    std::vector<uint8_t> ram = std::vector<uint8_t>(256);
    core::ArMemoryAccess memory;
    bool running = true;

    TrainerMachine()
    {
        for (size_t i = 0; i < ram.size(); ++i) ram[i] = uint8_t(i);
        memory.SetBufferRegions({{ram.data(), 0x1000, uint32_t(ram.size()), "chip memory", true}});
    }
    std::function<core::LockContext()> Context()
    {
        return [this] {
            core::LockContext context;
            if (running) context.memory = &memory;
            return context;
        };
    }
};

TEST(TrainerModel, TheAddDialogChecksItsFieldsInOrderAndAddsLocksSwitchedOff)
{
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } numbers[] = {{"1f", true, 0x1F},       {"  C00", true, 0xC00},  {"!100", true, 100},
                   {"12zz", true, 0x12},     {"", false, 0},          {"zz", false, 0},
                   {"!", false, 0},          {"100000000", false, 0}, {"FFFFFFFF", true, 0xFFFFFFFF},
                   {"!4294967296", false, 0}};
    for (const auto& n : numbers) {
        bool ok = !n.ok;
        EXPECT_EQ(TrainerModel::ParseNumberField(n.text, ok), n.value) << n.text;
        EXPECT_EQ(ok, n.ok) << n.text;
    }

    vsl::test::TempDir dir;
    const fs::path file = dir.Path() / "memory_locks.json";
    core::MemoryLocks locks(file.string());
    TrainerMachine machine;
    TrainerModel model(&locks, machine.Context());

    // Refusals, each with its sentence; nothing reaches the store or its file.
    const struct {
        int mode, anchor;
        const char* address;
        const char* value;
        const char* bytes;
        const char* pattern;
        const char* verify;
        const char* message;
    } refused[] = {
        {0, 0, "xyz", "", "", "", "", "address is not a hex number"},
        {0, 2, "", "", "", "", "", ""},  // the pattern parser's own sentence
        {0, 0, "1000", "", "", "", "4E 7", ""},
        {1, 0, "1000", "", "", "", "", "value is not a hex number"},
        {2, 0, "1000", "", "", "", "", "patch has no bytes"},
        {2, 0, "1000", "", "4E7", "", "", ""},
    };
    for (const auto& r : refused) {
        model.ResetTextFields();
        model.form.mode = r.mode;
        model.form.anchor = r.anchor;
        model.form.address = r.address;
        model.form.value = r.value;
        model.form.bytes = r.bytes;
        model.form.pattern = r.pattern;
        model.form.verify = r.verify;
        EXPECT_FALSE(model.AddFromForm()) << r.address << " mode " << r.mode;
        EXPECT_TRUE(model.StatusIsError());
        EXPECT_FALSE(model.Status().empty());
        if (*r.message != '\0') {
            EXPECT_EQ(model.Status(), r.message);
        }
    }
    EXPECT_TRUE(locks.Entries().empty());
    EXPECT_FALSE(fs::exists(file));

    // A set lock: added off, resolved against the machine, selected.
    model.ResetTextFields();
    model.form.mode = 1;
    model.form.anchor = 0;
    model.form.width = 1;
    model.form.address = "1010";
    model.form.value = "!5";
    ASSERT_TRUE(model.AddFromForm()) << model.Status();
    ASSERT_EQ(locks.Entries().size(), 1u);
    const core::LockEntry set = locks.Entries()[0];
    EXPECT_EQ(model.Status(), "Added " + set.id + " \xe2\x80\x94 tick it to enable.");
    EXPECT_EQ(model.SelectedId(), set.id);
    EXPECT_FALSE(set.enabled);
    EXPECT_EQ(set.desc, "unnamed lock");
    EXPECT_EQ(set.size, 2);
    EXPECT_EQ(set.value, 5u);
    EXPECT_EQ(set.resolved, 0x1010u);
    EXPECT_EQ(TrainerModel::ValueText(set), "$0005");
    EXPECT_TRUE(locks.BuildProtections().empty()) << "nothing is forced until the user ticks it";

    // A block of length 0 stores 1; a signature lock finds its bytes.
    model.ResetTextFields();
    model.form.mode = 0;
    model.form.length = 0;
    model.form.address = "1020";
    model.form.description = "lives";
    ASSERT_TRUE(model.AddFromForm());
    EXPECT_EQ(locks.Entries()[1].len, 1u);
    EXPECT_EQ(TrainerModel::ValueText(locks.Entries()[1]), "1 byte");
    model.ResetTextFields();
    model.form.anchor = 2;
    model.form.pattern = "40 41 42";
    model.form.targetOffset = 1;
    ASSERT_TRUE(model.AddFromForm());
    EXPECT_EQ(locks.Entries()[2].resolved, 0x1041u);

    // Switching on forces the value; off again stops it.
    model.SetEnabled(set.id, true);
    EXPECT_EQ(model.Status(), "unnamed lock enabled.");
    EXPECT_EQ(locks.BuildProtections(), (std::vector<core::LockProtection>{{0x1010, 2, true, 2, 5}}));
    model.SetEnabled(set.id, false);
    EXPECT_EQ(model.Status(), "unnamed lock disabled.");
    EXPECT_TRUE(locks.BuildProtections().empty());

    // Without a machine switching on fails with the store's sentence and Rescan says why.
    machine.running = false;
    model.SetEnabled(set.id, true);
    EXPECT_TRUE(model.StatusIsError());
    EXPECT_FALSE(locks.Entries()[0].enabled);
    model.Rescan();
    EXPECT_EQ(model.Status(), "No memory \xe2\x80\x94 is the emulator running?");
    machine.running = true;
    model.Rescan();
    EXPECT_EQ(model.Status(), "Re-resolved 3 entries: 3 found.");
}

TEST(TrainerModel, PatchesArePutBackWhenTheirLockIsRemovedOrCleared)
{
    vsl::test::TempDir dir;
    core::MemoryLocks locks((dir.Path() / "memory_locks.json").string());
    TrainerMachine machine;
    TrainerModel model(&locks, machine.Context());

    const auto addPatch = [&](const char* address) {
        model.ResetTextFields();
        model.form.mode = 2;
        model.form.anchor = 0;
        model.form.address = address;
        model.form.bytes = "4E71 4E71";
        EXPECT_TRUE(model.AddFromForm()) << model.Status();
        const std::string id = model.SelectedId();
        model.SetEnabled(id, true);
        EXPECT_FALSE(model.StatusIsError()) << model.Status();
        return id;
    };
    const std::string first = addPatch("1030");
    EXPECT_EQ(std::vector<uint8_t>(machine.ram.begin() + 0x30, machine.ram.begin() + 0x34),
              (std::vector<uint8_t>{0x4E, 0x71, 0x4E, 0x71}));
    const core::LockEntry* entry = locks.Find(first);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(TrainerModel::ValueText(*entry), "4 bytes");
    const std::vector<std::string> detail = TrainerModel::DetailLines(*entry);
    EXPECT_NE(std::find(detail.begin(), detail.end(), "Writes   4E 71 4E 71"), detail.end());
    EXPECT_NE(std::find(detail.begin(), detail.end(), "Was      30 31 32 33"), detail.end());

    // Removing the selected patch writes the old bytes back and empties the selection.
    model.Remove(first);
    EXPECT_EQ(std::vector<uint8_t>(machine.ram.begin() + 0x30, machine.ram.begin() + 0x34),
              (std::vector<uint8_t>{0x30, 0x31, 0x32, 0x33}));
    EXPECT_TRUE(model.SelectedId().empty());
    EXPECT_TRUE(locks.Entries().empty());

    // Clear puts every applied patch back before it empties the store.
    addPatch("1040");
    addPatch("1050");
    model.ClearAll();
    EXPECT_EQ(model.Status(), "All entries removed.");
    EXPECT_TRUE(locks.Entries().empty());
    for (uint32_t at : {0x40u, 0x50u})
        EXPECT_EQ(std::vector<uint8_t>(machine.ram.begin() + at, machine.ram.begin() + at + 4),
                  (std::vector<uint8_t>{uint8_t(at), uint8_t(at + 1), uint8_t(at + 2), uint8_t(at + 3)}));

    // Without a store nothing happens and nothing fails.
    TrainerModel none(nullptr, machine.Context());
    EXPECT_FALSE(none.AddFromForm());
    none.Rescan();
    none.ClearAll();
}

TEST(TrainerModel, OpenReplacesTheLocksWithATrainerOrCheatFileAndSaveAsWritesThemAll)
{
    vsl::test::TempDir dir;
    core::MemoryLocks locks((dir.Path() / "memory_locks.json").string());
    TrainerMachine machine;
    TrainerModel model(&locks, machine.Context());
    const auto write = [&dir](const char* name, const std::string& text) {
        const fs::path path = dir.Path() / name;
        std::ofstream(path) << text;
        return path.string();
    };
    const auto ids = [&locks] {
        std::vector<std::string> all;
        for (const core::LockEntry& entry : locks.Entries()) all.push_back(entry.id);
        return all;
    };
    // The user's own patch, switched on.
    model.ResetTextFields();
    model.form.mode = 2;
    model.form.anchor = 0;
    model.form.address = "1030";
    model.form.bytes = "4E71";
    ASSERT_TRUE(model.AddFromForm()) << model.Status();
    model.SetEnabled(model.SelectedId(), true);
    ASSERT_EQ(machine.ram[0x30], 0x4E);

    // Refused files: the status says why; the store, its locks and the patched bytes stay.
    const std::string capitals = write("Game.CHT", "cheat0_address = 4112\ncheat0_value = 7\n");
    const std::string refused[] = {(dir.Path() / "missing.json").string(), capitals,
                                   write("other.json", R"({"format":"other","entries":[]})"),
                                   write("empty.cht", "# nothing here\n")};
    const std::vector<std::string> before = ids();
    for (const std::string& path : refused) {
        model.OpenFile(path);
        EXPECT_TRUE(model.StatusIsError()) << path;
        EXPECT_FALSE(model.Status().empty()) << path;
        EXPECT_EQ(ids(), before) << path;
        EXPECT_EQ(machine.ram[0x30], 0x4E) << path;
        EXPECT_TRUE(model.TrainerPath().empty()) << path;
    }
    // A capitalised extension is no cheat file: the trainer reader refuses it as JSON.
    model.OpenFile(capitals);
    EXPECT_NE(model.Status().find("is not valid JSON"), std::string::npos) << model.Status();

    // A trainer, written as its format says: its entries come in switched off, whatever the file
    // says, and resolved; the user's patch is taken off the guest first.
    const std::string trainer = write(
        "game.json",
        R"({"format":"vislanto-trainer","version":1,"entries":[)"
        R"({"id":"x1","desc":"Lives","enabled":true,"mode":"set","anchor":{"kind":"absolute","addr":"0x00001010"},)"
        R"("size":1,"value":9},)"
        R"({"desc":"Time","mode":"block","anchor":{"kind":"absolute","addr":"0x00001020"},"len":2}]})");
    model.OpenFile(trainer);
    EXPECT_FALSE(model.StatusIsError()) << model.Status();
    EXPECT_EQ(model.Status(), "Loaded " + trainer + " \xe2\x80\x94 all entries disabled; enable what verifies.");
    ASSERT_EQ(locks.Entries().size(), 2u);
    for (const core::LockEntry& entry : locks.Entries()) {
        EXPECT_FALSE(entry.enabled) << entry.desc;
        EXPECT_NE(entry.id, "x1");
        ASSERT_TRUE(entry.resolved.has_value()) << entry.desc;
    }
    EXPECT_EQ(*locks.Entries()[0].resolved, 0x1010u);
    EXPECT_EQ(machine.ram[0x30], 0x30) << "the replaced patch is written back";
    EXPECT_EQ(machine.ram[0x10], 0x10) << "a loaded lock changes nothing until it is switched on";
    EXPECT_EQ(model.TrainerPath(), trainer);
    EXPECT_EQ(model.TrainerMatch(), core::TrainerMatch::None);

    // A cheat file: the cheats a forced value expresses, the others counted.
    const std::string cheats =
        write("game.cht", "cheats = 2\ncheat0_desc = Gold\ncheat0_address = 4100\ncheat0_value = 99\n"
                          "cheat1_address = 1\ncheat1_memory_search_size = 2\n");
    model.OpenFile(cheats);
    EXPECT_EQ(model.Status(), "Imported 1 cheat(s); 1 skipped (no Amiga equivalent).");
    ASSERT_EQ(locks.Entries().size(), 1u);
    EXPECT_EQ(locks.Entries()[0].desc, "Gold");
    EXPECT_FALSE(locks.Entries()[0].enabled);
    EXPECT_EQ(model.TrainerPath(), cheats);

    // Save As: every lock, read back as plain JSON; one entry, then two.
    const std::string saved = (dir.Path() / "saved.json").string();
    model.SaveAs(saved);
    EXPECT_EQ(model.Status(), "Saved 1 entry to " + saved + ".");
    nlohmann::json doc = nlohmann::json::parse(std::ifstream(saved));
    EXPECT_EQ(doc.value("version", 0), 1);
    ASSERT_EQ(doc["entries"].size(), 1u);
    EXPECT_EQ(doc["entries"][0].value("desc", ""), "Gold");
    model.OpenFile(trainer);
    model.SaveAs(saved);
    EXPECT_EQ(model.Status(), "Saved 2 entries to " + saved + ".");
    doc = nlohmann::json::parse(std::ifstream(saved));
    ASSERT_EQ(doc["entries"].size(), 2u);
    EXPECT_EQ(doc["entries"][1].value("desc", ""), "Time");
    // A save that cannot be written says so and leaves no file.
    const std::string nowhere = (dir.Path() / "no such folder" / "t.json").string();
    model.SaveAs(nowhere);
    EXPECT_TRUE(model.StatusIsError());
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(locks.Entries().size(), 2u);

    // The machine going away drops the selection and the status line, never the locks.
    model.Select(locks.Entries()[0].id);
    model.ForgetMachine();
    EXPECT_TRUE(model.SelectedId().empty());
    EXPECT_TRUE(model.Status().empty());
    EXPECT_FALSE(model.StatusIsError());
    EXPECT_EQ(locks.Entries().size(), 2u);

    // Clear forgets which trainer was loaded.
    model.ClearAll();
    EXPECT_TRUE(model.TrainerPath().empty());
}

}  // namespace
