// The Frame Scrubber's function bands on a program built with -g (srctest.c), booted from a disk with
// its ELF beside it, as a user meets them: once the program recurses from main through Descend into
// Leaf (which an always-inlined helper is part of, and which multiplies through libgcc) forever, a
// click on "CPU Trace" fills the flat bands; the mouse over a Leaf band gives its tooltip: the
// function, the source line of the traced instruction under the mouse as addr2line reads it from the
// ELF, and the band's depth, the function's address (nm's, placed at the program's base), length and
// beam span. Then "Flame" chosen in the band-mode combo shows the functions at their depths from the
// traced stack pointer (main, Descend, Leaf, and below Leaf its inlined helper and libgcc's multiply),
// with a Leaf band's tooltip the same way, also with the program's window maximized. Screenshots
// are kept and looked at.

#include "tests/app/CompiledRunFixture.h"

namespace {

using namespace vsl::test;

class FrameScrubberFlameWalkTest : public CompiledRunFixture {
protected:
    FrameScrubberFlameWalkTest() : CompiledRunFixture("vsl_scrubber_flame") {}

    std::string Missing() const override
    {
        if (!fs::exists(fs::path(kPrograms) / "srctest.elf")) return "the source-level test program was not built";
        return CompiledRunFixture::Missing();
    }
    std::vector<std::vector<std::string>> Lines(const char* file, const std::string& key) const
    {
        std::vector<std::vector<std::string>> found;
        std::istringstream lines(Dump(file));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> cells = Cells(line);
            if (!cells.empty() && cells[0] == key) found.push_back(std::move(cells));
        }
        return found;
    }
    std::vector<std::string> Line(const char* file, const std::string& key) const
    {
        const auto all = Lines(file, key);
        return all.empty() ? std::vector<std::string>{} : all.front();
    }
    // A slow click on what the scrubber describes as "KEY ... X Y" (its last two cells).
    void ClickDescribed(const std::vector<std::string>& cells)
    {
        ASSERT_GE(cells.size(), 3u);
        SlowClick(kWindowX + static_cast<int>(std::stof(cells[cells.size() - 2])),
                  kWindowY + static_cast<int>(std::stof(cells.back())));
    }
};

TEST_F(FrameScrubberFlameWalkTest, FlameBandsStandAtTheirCallDepthsAndTheTooltipGivesTheSourceLine)
{
    const fs::path build = m_dir / "build";
    std::string error;
    ASSERT_TRUE(vsl::testing::WriteImage((build / "srctest.adf").string(),
                                         vsl::testing::MakeProgramDisk(kPrograms, "srctest", error)))
        << error;
    const fs::path elf = build / "srctest.elf";
    fs::copy_file(kPrograms + "/srctest.elf", elf);
    const std::map<std::string, uint32_t> nm = vsl::testing::ElfSymbols(elf.string());
    ASSERT_TRUE(nm.count("main") && nm.count("Descend") && nm.count("Leaf") && nm.count("_start"));
    SaveWindowLayout({
        {"Frame Scrubber##debugger", 10, 80, 1400, 360},
        {"Disassembly##debugger", 10, 450, 900, 400},
    });
    Start(R"(,"windowWidth":1500,"windowHeight":1100,"showEmulator":false,"showFrameScrubber":true)",
          {"-ADF=" + (build / "srctest.adf").string(), "--run"}, false);
    ASSERT_TRUE(WaitFor([&] { return Log().find("from sibling ELF: " + elf.string()) != std::string::npos; }, 60s))
        << Tail();
    std::smatch said;
    const std::regex kBase("srctest: base ([0-9A-F]{8})");
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string log = Log();
            return std::regex_search(log, said, kBase);
        },
        180s))
        << Tail();
    const uint32_t base = static_cast<uint32_t>(std::stoul(said[1].str(), nullptr, 16));
    ASSERT_TRUE(WaitFor([&] { return Status().value("programLoaded", false); }, 60s)) << RunLines();
    // GDB lets the program go into its endless recursion.
    Gdb(PlaceElf(elf) + "set var srcGo = 1\ndetach\n");
    ASSERT_TRUE(WaitFor([&] { return Log().find("srctest: loop done") != std::string::npos; }, 60s)) << Tail();

    // The helpers of the walk over the drawn bands ("band DEPTH NAME START END X0 X1 Y").
    const auto bandAt = [&](const std::string& depth, const std::string& name,
                            const std::string& start) -> std::vector<std::string> {
        for (const auto& b : Lines("scrubber.txt", "band"))
            if (b.size() == 8 && b[1] == depth && b[2] == name && b[3] == start) return b;
        return {};
    };
    const auto widthOf = [&](const std::vector<std::string>& band) {
        const auto b = bandAt(band[1], band[2], band[3]);
        return b.empty() ? 0.0f : std::stof(b[6]) - std::stof(b[5]);
    };
    // Wheel up over a band until it is drawn at least `wanted` pixels wide.
    const auto zoomOn = [&](const std::vector<std::string>& band, float wanted) {
        for (int wheel = 0; wheel < 60 && widthOf(band) < wanted; ++wheel) {
            const auto b = bandAt(band[1], band[2], band[3]).empty() ? band : bandAt(band[1], band[2], band[3]);
            const int x = kWindowX + static_cast<int>((std::stof(b[5]) + std::stof(b[6])) * 0.5f);
            Input("mousemove " + std::to_string(x) + " " +
                  std::to_string(kWindowY + static_cast<int>(std::stof(b[7]))));
            std::this_thread::sleep_for(50ms);
            const float before = widthOf(band);
            Input("click 4");
            WaitFor([&] { return widthOf(band) != before; }, 2s);
        }
        ASSERT_GE(widthOf(band), wanted) << Dump("scrubber.txt");
    };
    const auto tip = [&] { return Line("scrubber.txt", "bandtip"); };
    // The mouse over the beam stretch [from, to) of a band, aimed from where the band is drawn now,
    // until its tooltip says the mouse stands there; origin: where the program's window is.
    const auto hover = [&](const std::vector<std::string>& band, uint32_t from, uint32_t to, int originX, int originY) {
        const auto there = [&] {
            const auto t = tip();
            return t.size() >= 7 && t[1] == band[1] && t[2] == band[2] && std::stoul(t[3]) >= from &&
                   std::stoul(t[3]) < to;
        };
        const uint32_t s = std::stoul(band[3]), e = std::stoul(band[4]);
        for (int attempt = 0; attempt < 5 && !there(); ++attempt) {
            const auto b = bandAt(band[1], band[2], band[3]);
            ASSERT_EQ(b.size(), 8u) << Dump("scrubber.txt");
            const float x0 = std::stof(b[5]), x1 = std::stof(b[6]);
            const auto canvas = Line("scrubber.txt", "canvas");
            ASSERT_EQ(canvas.size(), 5u);
            ASSERT_GT(x0, std::stof(canvas[1]) + 1.0f) << "the band runs off the canvas:\n" << Dump("scrubber.txt");
            ASSERT_LT(x1, std::stof(canvas[1]) + std::stof(canvas[3]) - 1.0f) << Dump("scrubber.txt");
            const float mid = static_cast<float>(from + to) * 0.5f;
            const int tx =
                originX + static_cast<int>(x0 + (mid - static_cast<float>(s)) / static_cast<float>(e - s) * (x1 - x0));
            const int ty = originY + static_cast<int>(std::stof(b[7]));
            Input("mousemove " + std::to_string(tx) + " " + std::to_string(ty));
            std::this_thread::sleep_for(100ms);
            Input("mousemove " + std::to_string(tx + 1) + " " + std::to_string(ty));
            WaitFor(there, 5s);
        }
        ASSERT_TRUE(there()) << from << "-" << to << "\n" << Dump("scrubber.txt");
    };
    // The tooltip's source line is addr2line's for the traced instruction's link-time address.
    const auto expectSourceLine = [&](const std::vector<std::string>& t) {
        const uint32_t pc = static_cast<uint32_t>(std::stoul(t[4], nullptr, 16));
        ASSERT_GE(pc, base);
        std::string where = vsl::testing::CommandOutput("m68k-linux-gnu-addr2line -e " + elf.string() + " " +
                                                        Hex8(pc - base + nm.at("_start")));
        where = where.substr(0, where.find_first_of("\r\n "));
        EXPECT_EQ(t[5], fs::path(where).filename().string()) << Dump("scrubber.txt");
        EXPECT_EQ(t[5].rfind("srctest.c:", 0), 0u) << t[4] << " " << t[5] << " addr2line: " << where;
    };
    // The band nearest the frame's middle of those the canvas can draw `wanted` pixels wide and more:
    // it zooms in 256 times at most, so a band of a few instructions (the stretch Leaf runs after its
    // multiply returns, 8 CCK) stays some 40 pixels wide however far the wheel goes.
    const auto nearestTheMiddle = [&](const std::vector<std::vector<std::string>>& bands, float wanted) {
        const auto canvas = Line("scrubber.txt", "canvas");
        const float pixelsPerCck = canvas.size() == 5 ? std::stof(canvas[3]) * 256.0f / 71364.0f : 0.0f;
        std::vector<std::string> best;
        for (const auto& b : bands) {
            if ((std::stof(b[4]) - std::stof(b[3])) * pixelsPerCck < 1.25f * wanted) continue;
            if (best.empty() || std::abs(std::stol(b[3]) - 71364 / 2) < std::abs(std::stol(best[3]) - 71364 / 2))
                best = b;
        }
        return best;
    };

    // CPU Trace on by a click; the bands are flat at first: runs of instructions inside one function.
    ASSERT_TRUE(SwitchOnInDump("scrubber.txt", "trace")) << Dump("scrubber.txt");
    const auto flatLeaves = [&] {
        std::vector<std::vector<std::string>> found;
        for (const auto& b : Lines("scrubber.txt", "band"))
            if (b.size() == 8 && b[1] == "0" && b[2] == "Leaf") found.push_back(b);
        return found;
    };
    ASSERT_TRUE(WaitFor([&] { return !flatLeaves().empty(); }, 60s)) << Dump("scrubber.txt");
    ASSERT_NE(Tool("pause").find("true"), std::string::npos);
    const auto paused = [&] {
        const auto m = Line("scrubber.txt", "machine");
        return m.size() == 2 && m[1] == "paused";
    };
    ASSERT_TRUE(WaitFor(paused, 30s)) << Dump("scrubber.txt");
    // The frame the machine stopped in is the one the scrubber keeps showing.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(WaitFor([&] { return !flatLeaves().empty(); }, 30s)) << Dump("scrubber.txt");
    {
        const auto flat = nearestTheMiddle(flatLeaves(), 60.0f);
        ASSERT_FALSE(flat.empty()) << Dump("scrubber.txt");
        ASSERT_NO_FATAL_FAILURE(zoomOn(flat, 60.0f));
        const uint32_t s = std::stoul(flat[3]), e = std::stoul(flat[4]);
        ASSERT_NO_FATAL_FAILURE(hover(flat, s, e, kWindowX, kWindowY));
        const auto t = tip();
        // A flat band's address is where the function starts in the running program (nm's address
        // placed at the program's base).
        char detail[96];
        std::snprintf(detail, sizeof detail, "depth 0  |  $%08X  |  %u CCK  |  L%07X-L%07X",
                      base + nm.at("Leaf") - nm.at("_start"), e - s, s, e);
        EXPECT_EQ(t[6], detail) << Dump("scrubber.txt");
        ASSERT_NO_FATAL_FAILURE(expectSourceLine(t));
        Screenshot("scrubber_flat_band_tooltip.png");
    }
    // Back to the whole frame, as the canvas's own zoom says: the bands left in a zoomed view are only
    // the ones it shows, so their widths do not tell.
    const auto wholeFrame = [&] {
        const auto view = Line("scrubber.txt", "view");
        return view.size() == 3 && std::stof(view[1]) == 1.0f && view[2] == "0";
    };
    for (int attempt = 0; attempt < 3 && !wholeFrame(); ++attempt) {
        ASSERT_NO_FATAL_FAILURE(ClickDescribed(Line("scrubber.txt", "wholeframe")));
        WaitFor(wholeFrame, 5s);
    }
    ASSERT_TRUE(wholeFrame()) << Dump("scrubber.txt");

    // "Flame" chosen in the band-mode combo by a click.
    for (int attempt = 0;
         attempt < 3 && Line("scrubber.txt", "bandmode").size() == 4 && Line("scrubber.txt", "bandmode")[1] != "Flame";
         ++attempt) {
        if (Line("scrubber.txt", "bandmodeitem").empty()) {
            ASSERT_NO_FATAL_FAILURE(ClickDescribed(Line("scrubber.txt", "bandmode")));
            WaitFor([&] { return Lines("scrubber.txt", "bandmodeitem").size() == 2; }, 5s);
        }
        for (const auto& item : Lines("scrubber.txt", "bandmodeitem"))
            if (item.size() == 4 && item[1] == "Flame") {
                ASSERT_NO_FATAL_FAILURE(ClickDescribed(item));
            }
        WaitFor(
            [&] {
                return Line("scrubber.txt", "bandmode").size() == 4 && Line("scrubber.txt", "bandmode")[1] == "Flame";
            },
            5s);
    }
    ASSERT_EQ(Line("scrubber.txt", "bandmode").size(), 4u) << Dump("scrubber.txt");
    ASSERT_EQ(Line("scrubber.txt", "bandmode")[1], "Flame") << Dump("scrubber.txt");

    // In the frame main calls Descend, which calls Leaf: main at depth 0, Descend (its recursion one
    // frame) at 1, Leaf at 2, and the helper inlined into Leaf and the multiply Leaf calls one below.
    const auto leavesBelowMain = [&] {
        const auto bands = Lines("scrubber.txt", "band");
        std::vector<std::vector<std::string>> found;
        for (const auto& leaf : bands) {
            if (leaf.size() != 8 || leaf[1] != "2" || leaf[2] != "Leaf") continue;
            const uint32_t s = std::stoul(leaf[3]), e = std::stoul(leaf[4]);
            bool main = false, descend = false;
            for (const auto& b : bands) {
                if (b.size() != 8 || std::stoul(b[3]) > s || std::stoul(b[4]) < e) continue;
                main |= b[1] == "0" && b[2] == "main";
                descend |= b[1] == "1" && b[2] == "Descend";
            }
            if (main && descend) found.push_back(leaf);
        }
        return found;
    };
    ASSERT_TRUE(WaitFor([&] { return !leavesBelowMain().empty(); }, 30s)) << Dump("scrubber.txt");
    // Every band's name is a function nm knows, or the helper inlined into Leaf.
    for (const auto& band : Lines("scrubber.txt", "band"))
        if (band.size() == 8 && !nm.count(band[2])) {
            EXPECT_EQ(band[2], "Accumulate") << band[2];
        }
    Screenshot("scrubber_flame_bands.png");

    // Zoomed in on the Leaf band nearest the frame's middle (so that it stays whole on the canvas),
    // then the mouse over Leaf's own code: the widest stretch of the band no deeper level covers.
    const auto leaf = nearestTheMiddle(leavesBelowMain(), 150.0f);
    ASSERT_FALSE(leaf.empty()) << Dump("scrubber.txt");
    ASSERT_NO_FATAL_FAILURE(zoomOn(leaf, 150.0f));
    const uint32_t s = std::stoul(leaf[3]), e = std::stoul(leaf[4]);
    std::vector<std::pair<uint32_t, uint32_t>> deeper;
    for (const auto& b : Lines("scrubber.txt", "band"))
        if (b.size() == 8 && b[1] == "3" && std::stoul(b[3]) >= s && std::stoul(b[4]) <= e)
            deeper.emplace_back(std::stoul(b[3]), std::stoul(b[4]));
    ASSERT_FALSE(deeper.empty()) << Dump("scrubber.txt");
    std::sort(deeper.begin(), deeper.end());
    uint32_t gapFrom = s, gapTo = s, at = s;
    for (const auto& [from, to] : deeper) {
        if (from > at && from - at > gapTo - gapFrom) gapFrom = at, gapTo = from;
        at = std::max(at, to);
    }
    if (e > at && e - at > gapTo - gapFrom) gapFrom = at, gapTo = e;
    ASSERT_GT(gapTo, gapFrom) << Dump("scrubber.txt");
    ASSERT_NO_FATAL_FAILURE(hover(leaf, gapFrom, gapTo, kWindowX, kWindowY));
    const auto t = tip();
    EXPECT_EQ(t[1], "2");
    EXPECT_EQ(t[2], "Leaf");
    ASSERT_NO_FATAL_FAILURE(expectSourceLine(t));
    // Depth, the band's own address (none for a flame frame), its length and span.
    char detail[96];
    std::snprintf(detail, sizeof detail, "depth 2  |  $00000000  |  %u CCK  |  L%07X-L%07X", e - s, s, e);
    EXPECT_EQ(t[6], detail);
    Screenshot("scrubber_flame_band_tooltip.png");

    // The program's window maximized, as a window manager does: the rows follow it, and the mouse
    // over the same stretch of the band gives the same tooltip.
    Input("mousemove 5 5");
    ASSERT_TRUE(WaitFor([&] { return tip().empty(); }, 10s)) << Dump("scrubber.txt");
    Input("search --name VISLanto windowmove %1 0 0");
    Input("search --name VISLanto windowsize %1 1600 1200");
    ASSERT_TRUE(WaitFor([&] { return WindowDrawn(m_dir / "dump", "##MainMenuBar").width == 1600; }, 60s))
        << Dump("windows.txt");
    ASSERT_NO_FATAL_FAILURE(hover(leaf, gapFrom, gapTo, 0, 0));
    EXPECT_EQ(tip()[5], t[5]);
    EXPECT_EQ(tip()[6], t[6]);
    Screenshot("scrubber_flame_band_tooltip_maximized.png");
}

}  // namespace
