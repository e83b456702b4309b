// The rows of the Custom Registers, CIA Registers and Copper windows, driven without a frame: values
// from made-up snapshots and memory, texts from the program's description files.

#include "ui/debugger/CiaRegistersModel.h"
#include "ui/debugger/CopperListModel.h"
#include "ui/debugger/CustomRegistersModel.h"
#include "ui/debugger/RegisterDocMarkdown.h"
#include "ui/debugger/RegisterPanelActions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using nlohmann::json;
using vsl::ui::CiaRegistersModel;
using vsl::ui::CopperListModel;
using vsl::ui::CustomRegistersModel;

json Asset(const char* name)
{
    return json::parse(std::ifstream(std::string(VSL_SOURCE_DIR) + "/assets/" + name));
}

std::vector<std::string> Filtered(const CustomRegistersModel& model, const std::string& filter)
{
    std::vector<std::string> names;
    for (const auto& row : model.Rows())
        if (CustomRegistersModel::PassesFilter(row, filter)) names.push_back(row.name);
    return names;
}

TEST(CustomRegistersModel, RowsFiltersAndValuesFollowTheRegisterFile)
{
    const json registers = Asset("custom_registers.json");
    CustomRegistersModel model;
    vsl::core::Custom zero{};
    ASSERT_TRUE(model.Refresh(zero, false, 0, registers));
    ASSERT_EQ(model.Rows().size(), 201u);
    for (size_t i = 1; i < model.Rows().size(); ++i) EXPECT_LT(model.Rows()[i - 1].offset, model.Rows()[i].offset);
    const auto& dmacon =
        *std::find_if(model.Rows().begin(), model.Rows().end(), [](const auto& r) { return r.name == "DMACON"; });
    EXPECT_EQ(dmacon.rw, "W");
    EXPECT_EQ(dmacon.address, "$DFF096");
    EXPECT_EQ(dmacon.docName, "dmacon");

    struct Case {
        const char* filter;
        std::vector<std::string> names;
    };
    const std::vector<std::string> bpl = {"BPL1PT",  "BPL2PT",  "BPL3PT",   "BPL4PT",  "BPL5PT",  "BPL6PT",  "BPL7PT",
                                          "BPL8PT",  "BPLCON0", "BPLCON1",  "BPLCON2", "BPLCON3", "BPL1MOD", "BPL2MOD",
                                          "BPLCON4", "BPL1DAT", "BPL2DAT",  "BPL3DAT", "BPL4DAT", "BPL5DAT", "BPL6DAT",
                                          "BPL7DAT", "BPL8DAT", "BPLHSTRT", "BPLHSTOP"};
    const Case cases[] = {
        {"bpl", bpl},
        {"BPL", bpl},
        {"18",
         {"SERDATR", "BPL5DAT", "COLOR00", "COLOR01", "COLOR02", "COLOR03", "COLOR04", "COLOR05", "COLOR06", "COLOR07",
          "COLOR18"}},
        {"0A", {"JOY0DAT", "AUD0LC", "AUD0LEN", "AUD0PER", "AUD0VOL", "AUD0DAT", "BPL2MOD"}},
        {"0a", {"JOY0DAT", "AUD0LC", "AUD0LEN", "AUD0PER", "AUD0VOL", "AUD0DAT", "BPL2MOD"}},
        {"dff", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Filtered(model, c.filter), c.names) << c.filter;

    // Values: pointer pairs join two words, BLTCON0L is a byte; once per frame, only while live.
    vsl::core::Custom snapshot{};
    snapshot.regs[0x080 / 2] = 0x0001;
    snapshot.regs[0x082 / 2] = 0x2340;
    snapshot.regs[0x004 / 2] = 0x8001;
    snapshot.regs[0x006 / 2] = 0x2C40;
    snapshot.regs[0x05A / 2] = 0x12CA;
    snapshot.regs[0x180 / 2] = 0x0F00;
    EXPECT_FALSE(model.Refresh(snapshot, false, 5, registers));
    EXPECT_TRUE(model.Refresh(snapshot, true, 5, registers));
    snapshot.regs[0x180 / 2] = 0x00F0;
    EXPECT_FALSE(model.Refresh(snapshot, true, 5, registers));  // paused on frame 5
    const auto value = [&model](const char* name) {
        return std::find_if(model.Rows().begin(), model.Rows().end(), [&](const auto& r) { return r.name == name; })
            ->value;
    };
    EXPECT_EQ(value("COP1LC"), 0x00012340u);
    EXPECT_EQ(value("VPOS32"), 0x80012C40u);
    EXPECT_EQ(value("BLTCON0L"), 0xCAu);
    EXPECT_EQ(value("COLOR00"), 0x0F00u);
    EXPECT_TRUE(model.Refresh(snapshot, true, 6, registers));
    EXPECT_EQ(value("COLOR00"), 0x00F0u);
    // A missing file still gives every row, with empty texts.
    CustomRegistersModel bare;
    bare.Refresh(zero, false, 0, json::object());
    EXPECT_EQ(bare.Rows().size(), 201u);
    EXPECT_EQ(bare.Rows()[0].rw, "");
    EXPECT_EQ(bare.Rows()[0].name, "BLTDDAT");
}

TEST(CustomRegistersModel, SortingKeepsEqualTextsInOffsetOrderAndUnsortableColumnsChangeNothing)
{
    const json registers = Asset("custom_registers.json");
    CustomRegistersModel model;
    model.Refresh(vsl::core::Custom{}, false, 0, registers);
    const auto offsets = [&model] {
        std::vector<uint32_t> out;
        for (const auto& r : model.Rows()) out.push_back(r.offset);
        return out;
    };
    const auto ascending = offsets();
    for (const int column : {CustomRegistersModel::kAccess, CustomRegistersModel::kChipset}) {
        for (const bool up : {true, false}) {
            model.Sort(column, up);
            const auto& rows = model.Rows();
            for (size_t i = 1; i < rows.size(); ++i) {
                const std::string& a = column == CustomRegistersModel::kAccess ? rows[i - 1].rw : rows[i - 1].chipset;
                const std::string& b = column == CustomRegistersModel::kAccess ? rows[i].rw : rows[i].chipset;
                if (a == b)
                    EXPECT_LT(rows[i - 1].offset, rows[i].offset);
                else
                    EXPECT_EQ(a < b, up);
            }
        }
    }
    model.Sort(CustomRegistersModel::kName, false);
    EXPECT_EQ(model.Rows().front().name, "VTOTAL");
    for (const int column : {CustomRegistersModel::kValue, CustomRegistersModel::kDescription}) {
        model.Sort(column, false);
        EXPECT_EQ(offsets(), ascending);
    }
}

TEST(CiaRegistersModel, RowsTakeTheirBytesAndTextsAndSortFilterAsTheTableDoes)
{
    const json registers = Asset("cia_registers.json");
    vsl::core::CIAState snapshot{};
    uint8_t bytes[32];
    for (int i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(0x40 + i);
    std::memcpy(&snapshot, bytes, sizeof bytes);
    CiaRegistersModel model;
    ASSERT_TRUE(model.Refresh(snapshot, true, 1, registers));
    ASSERT_EQ(model.Rows().size(), 30u);
    const std::pair<const char*, uint8_t> values[] = {{"BFE001", 0x40}, {"BFEA01", 0x4A}, {"BFEC01", 0x4B},
                                                      {"BFED01", 0x4C}, {"BFEE01", 0x4E}, {"BFD000", 0x50},
                                                      {"BFDF00", 0x5F}};
    for (const auto& [key, value] : values) {
        const auto row =
            std::find_if(model.Rows().begin(), model.Rows().end(), [&](const auto& r) { return r.key == key; });
        ASSERT_NE(row, model.Rows().end()) << key;
        EXPECT_EQ(row->value, value) << key;
    }
    EXPECT_FALSE(model.Refresh(snapshot, true, 1, registers));
    EXPECT_FALSE(model.Refresh(snapshot, false, 2, registers));
    // Values that change within a frame: a running machine's are taken once a frame, a standing
    // machine's (an instruction stepped) at once; the same values standing build nothing.
    const auto valueOf = [&model](const char* key) {
        return std::find_if(model.Rows().begin(), model.Rows().end(), [&](const auto& r) { return r.key == key; })
            ->value;
    };
    snapshot.ciaa.pra = 0x77;
    EXPECT_FALSE(model.Refresh(snapshot, true, 1, registers));
    EXPECT_EQ(valueOf("BFE001"), 0x40);
    EXPECT_TRUE(model.Refresh(snapshot, true, 1, registers, true));
    EXPECT_EQ(valueOf("BFE001"), 0x77);
    EXPECT_FALSE(model.Refresh(snapshot, true, 1, registers, true));
    EXPECT_FALSE(model.Refresh(snapshot, false, 1, registers, true));
    snapshot.ciaa.pra = 0x40;
    EXPECT_TRUE(model.Refresh(snapshot, true, 1, registers, true));

    model.Sort(CiaRegistersModel::kAddress, true);
    EXPECT_EQ(model.Rows().front().key, "BFD000");  // CIA-B first
    EXPECT_EQ(model.Rows().back().key, "BFEF01");
    model.Sort(CiaRegistersModel::kChip, false);
    EXPECT_EQ(model.Rows().front().key, "BFD000");  // ciab first descending, equal chips by key
    model.Sort(CiaRegistersModel::kValue, false);
    EXPECT_EQ(model.Rows().front().key, "BFD000");

    struct Case {
        const char* filter;
        size_t count;
    };
    for (const Case& c : {Case{"", 30}, Case{"ciab", 15}, Case{"CIAA", 15}, Case{"pra", 2}, Case{"bfe", 15},
                          Case{"tod", 6}, Case{"xyz", 0}}) {
        EXPECT_EQ(std::count_if(model.Rows().begin(), model.Rows().end(),
                                [&](const auto& r) { return CiaRegistersModel::PassesFilter(r, c.filter); }),
                  static_cast<long>(c.count))
            << c.filter;
    }
    // Without the file: 30 rows showing their keys as addresses.
    CiaRegistersModel bare;
    bare.Refresh(snapshot, false, 0, json::object());
    ASSERT_EQ(bare.Rows().size(), 30u);
    EXPECT_EQ(bare.Rows()[0].address, "BFE001");
    EXPECT_EQ(bare.Rows()[0].name, "");
}

// Chip memory of 1 KiB at $1000 holding the given words from its start.
struct Memory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x400, 0);
    std::vector<vsl::AmigaEmulator::MemoryRegion> regions;
    explicit Memory(const std::vector<uint16_t>& words, uint32_t at = 0)
    {
        for (size_t i = 0; i < words.size(); ++i) {
            bytes[at + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
            bytes[at + 2 * i + 1] = static_cast<uint8_t>(words[i]);
        }
        vsl::AmigaEmulator::MemoryRegion region;
        region.host = bytes.data();
        region.base = 0x1000;
        region.size = 0x400;
        region.name = "chip";
        regions.push_back(region);
        vsl::AmigaEmulator::MemoryRegion registersArea;
        registersArea.base = 0xDFF000;
        registersArea.size = 0x200;
        regions.push_back(registersArea);
    }
};

TEST(CopperListModel, TheLiveListEndsWhereTheCopperWould)
{
    const json registers = Asset("custom_registers.json");
    struct Case {
        const char* what;
        std::vector<uint16_t> words;
        uint32_t start;
        bool valid;
        size_t rows;
        const char* last;  // description of the last row
    };
    const std::vector<uint16_t> list = {0x2C01, 0xFFFE, 0x0180, 0x0F00, 0x0088, 0x0000, 0x0180, 0x00F0, 0xFFFF, 0xFFFE};
    const Case cases[] = {
        {"end first", {0xFFFF, 0xFFFE, 0x0180, 0x0F00}, 0x1000, true, 1, "End of Copperlist"},
        {"jump ends it", list, 0x1000, true, 3, "COPJMP1 = $0000"},
        {"no end", {}, 0x1000, true, 256, "Wait for vpos >= 0 (+ blitter done)"},
        {"8 bytes below the end", {}, 0x13F8, true, 2, "BLTDDAT = $0000"},
        {"2 bytes below the end", {}, 0x13FE, true, 0, ""},
        {"outside every region", list, 0x8000, false, 0, ""},
        {"registers have no memory", list, 0xDFF080, false, 0, ""},
        {"high byte ignored", {0xFFFF, 0xFFFE}, 0xFF001000, true, 1, "End of Copperlist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Memory memory(c.words);
        if (std::string(c.what) == "no end") {
            // WAIT $0001,$0000 over the whole region: never an end.
            for (size_t i = 0; i < memory.bytes.size(); i += 4) memory.bytes[i + 1] = 1;
        }
        CopperListModel model;
        EXPECT_EQ(model.Refresh(c.start, 1, memory.regions, registers), c.valid);
        ASSERT_EQ(model.Rows().size(), c.rows);
        if (c.rows > 0) {
            EXPECT_EQ(model.Rows().back().instruction.description, c.last);
            EXPECT_EQ(model.Rows().front().address, c.start & 0xFFFFFF);
        }
    }
    // Read once per frame or start: a change in memory shows on the next frame.
    Memory memory(list);
    CopperListModel model;
    model.Refresh(0x1000, 1, memory.regions, registers);
    memory.bytes[7] = 0xAA;
    model.Refresh(0x1000, 1, memory.regions, registers);
    EXPECT_EQ(model.Rows()[1].Second(), 0x0F00);
    model.Refresh(0x1000, 2, memory.regions, registers);
    EXPECT_EQ(model.Rows()[1].Second(), 0x0FAA);
    EXPECT_EQ(model.Rows()[1].First(), 0x0180);
}

TEST(CopperListModel, StartValuesComeFromTheListPointersOrTheTypedText)
{
    vsl::core::Custom snapshot{};
    snapshot.regs[0x080 / 2] = 0xFF01;
    snapshot.regs[0x082 / 2] = 0x2340;
    snapshot.regs[0x084 / 2] = 0x0000;
    snapshot.regs[0x086 / 2] = 0x0C00;
    struct Case {
        int source;
        const char* text;
        uint32_t start;
    };
    const Case cases[] = {
        {CopperListModel::kCop1, "", 0x012340},
        {CopperListModel::kCop2, "", 0x000C00},
        {CopperListModel::kCustom, "FF012345", 0xFF012345},
        {CopperListModel::kCustom, "", 0},
        {CopperListModel::kCustom, "1fffffffff", 0xFFFFFFFF},
        {CopperListModel::kCustom, "12x4", 0x12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CopperListModel::StartValue(c.source, snapshot, c.text), c.start) << c.source << " " << c.text;
}

TEST(RegisterDocMarkdown, DocumentsSplitIntoHeadingsParagraphsTablesAndLinks)
{
    using Block = vsl::ui::RegisterDocMarkdown::Block;
    const auto blocks = vsl::ui::RegisterDocMarkdown::Parse(
        "## DMA control\n\nFirst line\nsecond **line** with [INTENA](#intena) and [web](https://x).\n\n"
        "| Bit | Name | Description |\n|---|---|---|\n| 15 | SET/CLR | Set or clear |\n| 9 | DMAEN | Master |\n"
        "after\n\n| A | B |\n|---|---|\n| 1 | 2 |\n");
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].kind, Block::kHeading);
    EXPECT_EQ(blocks[0].level, 2);
    EXPECT_EQ(blocks[0].spans[0].text, "DMA control");
    ASSERT_EQ(blocks[1].kind, Block::kParagraph);
    ASSERT_EQ(blocks[1].spans.size(), 5u);
    EXPECT_EQ(blocks[1].spans[0].text, "First line second line with ");
    EXPECT_EQ(blocks[1].spans[1].text, "INTENA");
    EXPECT_EQ(blocks[1].spans[1].target, "#intena");
    EXPECT_EQ(blocks[1].spans[3].target, "https://x");
    ASSERT_EQ(blocks[2].kind, Block::kTable);
    EXPECT_EQ(blocks[2].rows,
              (std::vector<std::vector<std::string>>{
                  {"Bit", "Name", "Description"}, {"15", "SET/CLR", "Set or clear"}, {"9", "DMAEN", "Master"}}));
    EXPECT_EQ(blocks[3].spans[0].text, "after");
    EXPECT_EQ(blocks[4].rows.size(), 2u);

    std::string navigation = "dmacon";
    EXPECT_TRUE(vsl::ui::RegisterDocMarkdown::FollowLink("#BPLCON0", &navigation));
    EXPECT_EQ(navigation, "bplcon0");
    for (const char* ignored : {"https://example.org", "", "bplcon1"}) {
        EXPECT_FALSE(vsl::ui::RegisterDocMarkdown::FollowLink(ignored, &navigation)) << ignored;
        EXPECT_EQ(navigation, "bplcon0");
    }
    EXPECT_FALSE(vsl::ui::RegisterDocMarkdown::FollowLink("#intena", nullptr));
    EXPECT_EQ(vsl::ui::RegisterDocMarkdown::TableId("##mdtbl", 0), "##mdtbl0");
    EXPECT_EQ(vsl::ui::RegisterDocMarkdown::TableId("##mdtbl", 1), "##mdtbl1");

    // Every link in the shipped documentation reaches an entry of its own file.
    for (const char* file : {"custom_registers_docs.json", "cia_registers_docs.json"}) {
        const json docs = Asset(file);
        for (const auto& [name, text] : docs.items()) {
            for (const auto& block : vsl::ui::RegisterDocMarkdown::Parse(text.get<std::string>())) {
                for (const auto& span : block.spans) {
                    std::string target;
                    if (!vsl::ui::RegisterDocMarkdown::FollowLink(span.target, &target)) continue;
                    EXPECT_TRUE(docs.contains(target)) << file << ": " << name << " links to " << target;
                }
            }
        }
    }
}

// The panels' locks are memory locks of the program's one store: an "L001" id, saved in its file at
// once (read back here), and handed to the core as a forced value.
TEST(RegisterPanelActions, SetAndLockLeaveTheirStatusAndTheLockStoreAsThePanelSays)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vsl_panel_locks_" + std::to_string(::getpid()) + ".json");
    std::filesystem::remove(file);
    vsl::core::MemoryLocks store(file.string());
    const vsl::ui::LockUi locks{&store, {}};
    const auto saved = [&] {
        std::ifstream in(file);
        return nlohmann::json::parse(in, nullptr, false);
    };
    const vsl::ui::LockUi none{};
    using Actions = vsl::ui::RegisterPanelActions;
    int writes = 0;
    const auto works = [&writes] { return ++writes > 0; };
    const auto fails = [&writes] { return ++writes < 0; };

    struct Case {
        const char* what;
        std::function<Actions::Status()> act;
        std::string status;
        bool isError;
    };
    const Case cases[] = {
        {"set without a lock", [&] { return Actions::Set(works, locks, 0xDFF180, 0x0F00, 2); }, "Written.", false},
        {"failed set", [&] { return Actions::Set(fails, locks, 0xDFF080, 0x12345678, 4); },
         "Write failed - no core loaded?", true},
        {"lock", [&] { return Actions::Lock(locks, 0xDFF102, 2, 0x0011, "BPLCON1", 8); }, "Locked $00DFF102.", false},
        {"set under a set lock", [&] { return Actions::Set(works, locks, 0xDFF102, 0x0F00, 2); }, "Now holding $0F00.",
         false},
        {"failed set under a set lock", [&] { return Actions::Set(fails, locks, 0xDFF102, 0x0022, 2); },
         "Now holding $0022.", false},
        {"cia lock", [&] { return Actions::Lock(locks, 0xBFE001, 1, 0x03, "PRA", 6); }, "Locked $BFE001.", false},
        {"lock without a store", [&] { return Actions::Lock(none, 0xDFF180, 2, 1, "COLOR00", 8); },
         "memory locks unavailable", true},
        {"unlock", [&] { return Actions::Unlock(locks, 0xDFF102, 8); }, "Unlocked $00DFF102.", false},
        {"cia unlock", [&] { return Actions::Unlock(locks, 0xBFE001, 6); }, "Unlocked $BFE001.", false},
    };
    for (const Case& c : cases) {
        const auto status = c.act();
        EXPECT_EQ(status.text, c.status) << c.what;
        EXPECT_EQ(status.isError, c.isError) << c.what;
        if (std::string(c.what) == "lock") {
            const vsl::core::LockEntry* lock = store.FindCovering(0xDFF103);
            ASSERT_NE(lock, nullptr);
            EXPECT_EQ(lock->desc, "BPLCON1 = $0011");
            EXPECT_EQ(lock->id, "L001");
            EXPECT_TRUE(lock->enabled);
            EXPECT_NE(saved().dump().find("BPLCON1 = $0011"), std::string::npos) << saved().dump();
        }
        if (std::string(c.what) == "failed set under a set lock") {
            EXPECT_EQ(store.FindCovering(0xDFF102)->value, 0x0022u);
            const std::vector<vsl::core::LockProtection> held = store.BuildProtections();
            ASSERT_EQ(held.size(), 1u);
            EXPECT_EQ(held[0].address, 0xDFF102u);
            EXPECT_TRUE(held[0].forceValue);
            EXPECT_EQ(held[0].value, 0x0022u);
            EXPECT_EQ(held[0].size, 2u);
        }
    }
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_EQ(saved().dump().find("BPLCON1"), std::string::npos) << "the removal was not saved";
    EXPECT_EQ(writes, 4);
    std::filesystem::remove(file);
}

}  // namespace
