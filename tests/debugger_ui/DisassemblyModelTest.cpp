// The Disassembly window's live mode without a frame, over a made-up instruction stream and a
// breakpoint registry with no machine: which program counter it shows, when its cache follows and
// when it stays frozen, the gutter's breakpoints, row selection and the address box.

#include "ui/debugger/DisassemblyModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace {

using vsl::ui::DisassemblyModel;

// Every even address is a 2-byte NOP, except the instructions named in `texts` (with their length).
struct Stream {
    std::map<uint32_t, std::pair<std::string, uint32_t>> texts;
    int calls = 0;
    vsl::core::Disassembler::Source Source()
    {
        return [this](uint32_t address, char* text, int textCapacity, char* bytes, int bytesCapacity, uint32_t& next) {
            ++calls;
            if (address & 1) return false;
            const auto found = texts.find(address);
            std::snprintf(text, size_t(textCapacity), "%s", found == texts.end() ? "NOP" : found->second.first.c_str());
            std::snprintf(bytes, size_t(bytesCapacity), "4E71");
            next = address + (found == texts.end() ? 2 : found->second.second);
            return true;
        };
    }
};

DisassemblyModel::Machine Paused(uint32_t pc)
{
    return {true, true, false, true, pc};
}

DisassemblyModel::Machine Running(uint32_t pc)
{
    return {true, false, false, true, pc};
}

const DisassemblyModel::Row* RowAt(const std::vector<DisassemblyModel::Row>& rows, uint32_t address)
{
    for (const auto& row : rows)
        if (row.address == address) return &row;
    return nullptr;
}

TEST(DisassemblyModel, FollowsThePcWhilePausedAndStaysFrozenWhileRunning)
{
    Stream stream;
    vsl::core::BreakpointRegistry breakpoints;
    DisassemblyModel model(stream.Source(), &breakpoints);

    model.Update({});
    EXPECT_TRUE(model.Rows().empty()) << "no machine, no rows";
    EXPECT_EQ(model.StatusText(), "PC: $--------");
    EXPECT_FALSE(model.Enabled());

    model.Update(Paused(0x1000));
    EXPECT_EQ(model.StatusText(), "PC: $00001000");
    auto rows = model.Rows();
    ASSERT_NE(RowAt(rows, 0x1000), nullptr);
    EXPECT_TRUE(RowAt(rows, 0x1000)->isPc);
    EXPECT_FALSE(RowAt(rows, 0x1002)->isPc);
    const uint32_t first = rows.front().address;

    // A step to a cached line moves the PC row without decoding anything.
    const int decodes = stream.calls;
    model.Update(Paused(0x1004));
    EXPECT_EQ(stream.calls, decodes);
    rows = model.Rows();
    EXPECT_TRUE(RowAt(rows, 0x1004)->isPc);
    EXPECT_FALSE(RowAt(rows, 0x1000)->isPc);
    EXPECT_EQ(rows.front().address, first);

    // A free run freezes the cache around the last followed PC: the running PC is not shown.
    model.Update(Running(0x8000));
    EXPECT_TRUE(model.ShowsRunning());
    EXPECT_EQ(model.StatusText(), "Running...");
    model.Update(Running(0x9000));
    rows = model.Rows();
    EXPECT_EQ(RowAt(rows, 0x8000), nullptr);
    EXPECT_EQ(model.ShownPc(), 0x1004u);

    // The machine stops far away at a breakpoint: the cache is rebuilt there and centred.
    model.NotifyDebugBreak();
    model.Update(Paused(0x20000));
    rows = model.Rows();
    ASSERT_NE(RowAt(rows, 0x20000), nullptr);
    EXPECT_TRUE(RowAt(rows, 0x20000)->isPc);
    const auto request = model.Cache().TakeScrollRequest();
    EXPECT_TRUE(request.toAnchor && request.center);

    // The machine goes away: nothing is shown.
    model.Update({});
    EXPECT_TRUE(model.Rows().empty());
    EXPECT_EQ(model.StatusText(), "PC: $--------");
}

TEST(DisassemblyModel, GutterClicksSetFlipAndRemoveBreakpointsInTheRegistry)
{
    Stream stream;
    vsl::core::BreakpointRegistry breakpoints;
    DisassemblyModel model(stream.Source(), &breakpoints);
    model.Update(Paused(0x4000));

    model.ClickGutter(0x4002);
    EXPECT_TRUE(breakpoints.GetBreakpointStatus(0x4002).exists);
    EXPECT_TRUE(breakpoints.GetBreakpointStatus(0x4002).enabled);
    auto rows = model.Rows();
    EXPECT_TRUE(RowAt(rows, 0x4002)->breakpoint && RowAt(rows, 0x4002)->breakpointEnabled);
    EXPECT_FALSE(RowAt(rows, 0x4000)->breakpoint);

    model.ClickGutter(0x4002);  // a second click disables, it does not remove
    rows = model.Rows();
    EXPECT_TRUE(RowAt(rows, 0x4002)->breakpoint);
    EXPECT_FALSE(RowAt(rows, 0x4002)->breakpointEnabled);
    ASSERT_EQ(breakpoints.Entries().size(), 1u);

    model.ClickGutter(0x4002);
    EXPECT_TRUE(breakpoints.GetBreakpointStatus(0x4002).enabled);
    model.RightClickGutter(0x4002);
    EXPECT_TRUE(breakpoints.Entries().empty());
    EXPECT_FALSE(RowAt(model.Rows(), 0x4002)->breakpoint);

    // A breakpoint the registry got elsewhere (console, tools) shows in the gutter.
    breakpoints.AddBreakpointAt(0x4006, "PC", 2, "CPU");
    EXPECT_TRUE(RowAt(model.Rows(), 0x4006)->breakpointEnabled);

    // Without a registry the gutter does nothing.
    DisassemblyModel bare(stream.Source(), nullptr);
    bare.Update(Paused(0x4000));
    bare.ClickGutter(0x4000);
    EXPECT_FALSE(RowAt(bare.Rows(), 0x4000)->breakpoint);

    // Row selection toggles.
    model.ClickRow(0x4004);
    EXPECT_TRUE(RowAt(model.Rows(), 0x4004)->selected);
    model.ClickRow(0x4004);
    EXPECT_FALSE(RowAt(model.Rows(), 0x4004)->selected);
}

TEST(DisassemblyModel, TypedAddressesNavigateWithHistory)
{
    const struct {
        const char* typed;
        std::optional<uint32_t> address;
    } cases[] = {
        {"fc0000", 0x00FC0000},   {"  $1000", 0x1000}, {"#$10", 0x10},        {"12g4", 0x12},
        {"FFFFFFFF", 0xFFFFFFFF}, {"", std::nullopt},  {"xyz", std::nullopt}, {"$ ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DisassemblyModel::ParseGoto(c.typed), c.address) << c.typed;

    Stream stream;
    DisassemblyModel model(stream.Source(), nullptr);
    model.Update(Paused(0x1000));
    EXPECT_FALSE(model.CanGoBack());
    EXPECT_FALSE(model.GoTo("nothing"));
    EXPECT_FALSE(model.CanGoBack()) << "a refused address records nothing";
    ASSERT_TRUE(model.GoTo("fc0000"));
    EXPECT_TRUE(model.CanGoBack());
    EXPECT_NE(RowAt(model.Rows(), 0xFC0000), nullptr);
    // The navigated view stays while the PC does not move.
    model.Update(Paused(0x1000));
    EXPECT_NE(RowAt(model.Rows(), 0xFC0000), nullptr);
    model.Back();
    EXPECT_NE(RowAt(model.Rows(), 0x1000), nullptr);
    EXPECT_TRUE(model.CanGoForward());
    // A step clears the navigated state and shows the PC again.
    ASSERT_TRUE(model.GoTo("fc0000"));
    model.Update(Paused(0x1002));
    EXPECT_TRUE(RowAt(model.Rows(), 0x1002)->isPc);
}

}  // namespace
