// The real program under its own Xvfb, used as a person would: a disk is open, the catalogue in the
// profile is damaged, and the Disk Identifier window (Disk menu) says so. Its "Load catalogue…"
// button asks the desktop's chooser (a stand-in zenity that answers with the file the test names)
// for a file: one that is no catalogue is refused in the error box and the damaged catalogue in place
// stays byte for byte as it was (cmp). The TOSEC browser says what is wrong and offers the same
// button: a good catalogue chosen there is copied into place (cmp), listed by the browser and names
// the open disk at once, by its MD5 from md5sum. What the windows show is read from the rows the
// program writes for checking (VSL_FILE_LIST_DUMP); screenshots are kept.

#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A namespace of its own beside the other walks of this test binary.
namespace catalogue_walk {
namespace {

// Places in a 1400x1000 window whose top-left corner is at (100, 80).
constexpr int kOriginX = 100;
constexpr int kOriginY = 80;
constexpr int kMenuBarY = 90;
constexpr int kDiskTitleX = 376;
constexpr int kMenuX = 460;
constexpr int kIdentifierY = 310;  // the identifier row of the Disk menu
constexpr int kBrowserY = 392;     // "TOSEC Browser"

void WriteText(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

bool Same(const fs::path& a, const fs::path& b)
{
    return std::system(("cmp -s '" + a.string() + "' '" + b.string() + "'").c_str()) == 0;
}

std::string Md5sum(const fs::path& file)
{
    std::string out;
    if (FILE* pipe = ::popen(("md5sum '" + file.string() + "'").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    return out.substr(0, 32);
}

class CatalogueLoadWalkTest : public vsl::test::WalkFixture {
protected:
    CatalogueLoadWalkTest()
        : WalkFixture("vsl_catalogue_walk", {"dump", "chooser", "profile", "profile/tosec", "picked"})
    {}

    std::string Identify() const { return Dump("identify.txt"); }
    std::string Browser() const { return Dump("tosec_browser.txt"); }

    // The centre of a button a dump file names on a line "<tag>\t<label>\tx\ty", on the screen; false
    // when the file has no such line.
    bool ButtonIn(const std::string& text, const std::string& tag, const std::string& label, int& x, int& y) const
    {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> cells = Cells(line);
            if (cells.size() >= 4 && cells[0] == tag && cells[1] == label) {
                x = kOriginX + std::stoi(cells[2]);
                y = kOriginY + std::stoi(cells[3]);
                return true;
            }
        }
        return false;
    }

    void StartProgram(const fs::path& image)
    {
        WriteText(m_dir / "chooser" / "zenity", "#!/bin/sh\ncat '" + (m_dir / "answer").string() + "'\n");
        fs::permissions(m_dir / "chooser" / "zenity", fs::perms::owner_all);
        WriteText(m_dir / "profile" / "user_prefs.json",
                  R"({"windowWidth":1400,"windowHeight":1000,"windowX":100,"windowY":80,"screenProfile":"hires",)"
                  R"("showBlock":false,"showBlockDetails":false,"showDiskBitmap":false,"showBlockTypeMap":false,)"
                  R"("showNdosMap":false,"showBlockChangeMap":false,"identifyOnline":false})");
        ASSERT_NO_FATAL_FAILURE(
            SpawnWithDump({Program().string(), image.string(), "--profile", (m_dir / "profile").string()},
                          {"PATH=" + (m_dir / "chooser").string() + ":/usr/bin:/bin"}));
        ASSERT_TRUE(WaitFor([&] { return ReadText(m_dir / "dump" / "active.txt") == "1\n"; }, 120s)) << "no frames";
    }

    // Opens a window from the Disk menu until the dump file it writes is not empty.
    bool OpenFromDiskMenu(int rowY, const std::function<std::string()>& dump)
    {
        for (int attempt = 0; attempt < 5 && dump().empty(); ++attempt) {
            SlowClick(kDiskTitleX, kMenuBarY);
            // The Disk menu drawn, as the program's list of drawn windows says, before its row.
            WaitFor([&] { return PopupsDrawn(m_dir / "dump") >= 1; }, 5s);
            SlowClick(kMenuX, rowY);
            WaitFor([&] { return !dump().empty(); }, 3s);
        }
        return !dump().empty();
    }

    // Clicks "Load catalogue…" in the identify window, answering the chooser with file, until the
    // log says the program took the file.
    bool LoadCatalogueFromIdentifyWindow(const fs::path& file)
    {
        WriteText(m_dir / "answer", file.string() + "\n");
        const std::string logged = "Identify: loading the TOSEC catalogue '" + file.string() + "'";
        const auto taken = [&] { return Log().find(logged) != std::string::npos; };
        for (int attempt = 0; attempt < 5 && !taken(); ++attempt) {
            int x = 0, y = 0;
            if (ButtonIn(Identify(), "Button", "Load catalogue…", x, y))
                ClickInWindow(m_dir / "dump", "Identify Disk", x, y, kOriginX, kOriginY);
            WaitFor(taken, 5s);
        }
        return Log().find(logged) != std::string::npos;
    }

    std::string Log() const { return ReadText(m_dir / "stdout.txt"); }
};

TEST_F(CatalogueLoadWalkTest, LoadCatalogueRefusesABadFileAndNamesTheDiskWithAGoodOne)
{
    const fs::path image = m_dir / "work.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", image);
    const std::string md5 = Md5sum(image);
    ASSERT_EQ(md5.size(), 32u);
    const fs::path inPlace = m_dir / "profile" / "tosec" / "tosec.json";
    WriteText(inPlace, R"([{"name": "cut short", "roms": [)");
    fs::copy_file(inPlace, m_dir / "before.json");
    const fs::path bad = m_dir / "picked" / "notes.json";
    WriteText(bad, "these are my notes, not a catalogue\n");
    const fs::path good = m_dir / "picked" / "Commodore Amiga - Games (TOSEC).json";
    WriteText(good, R"j([{"name": "Test Volume (1993)(Vislanto)", "Title": "Test Volume", "Year": "1993",)j"
                    R"j( "Publisher": "Vislanto", "roms": [{"name": "Test Volume (1993)(Vislanto).adf", "md5": ")j" +
                        md5 + R"j("}]}])j");

    StartProgram(image);
    ASSERT_TRUE(OpenFromDiskMenu(kIdentifierY, [&] { return Identify(); })) << Log();
    ASSERT_TRUE(WaitFor([&] {
        return Identify().find("The TOSEC catalogue is damaged and was not loaded") != std::string::npos;
    })) << Identify();
    ASSERT_TRUE(Screenshot("catalogue_damaged.png"));
    // A pixel of the empty main area beside the window, to see the error box's modal shade over it.
    const auto desktop = [&](const std::string& png) {
        vsl::test::PixelColour colour{};
        PixelsWhere(Screenshots() / png, "1x1+1450+1000", [&](const vsl::test::PixelColour& c) {
            colour = c;
            return true;
        });
        return colour;
    };
    const vsl::test::PixelColour plain = desktop("catalogue_damaged.png");

    // No catalogue: refused in the error box, the file in place untouched.
    ASSERT_TRUE(LoadCatalogueFromIdentifyWindow(bad)) << Identify() << Log();
    ASSERT_TRUE(WaitFor([&] {
        return Dump("error.txt").find("'notes.json' is not a TOSEC catalogue, so it was not loaded") == 0;
    })) << Dump("error.txt")
        << Log();
    EXPECT_TRUE(WaitFor([&] {
        if (!Screenshot("catalogue_refused.png")) return false;
        const vsl::test::PixelColour shaded = desktop("catalogue_refused.png");
        return shaded.r != plain.r || shaded.g != plain.g || shaded.b != plain.b;
    })) << "the error box never came up";
    EXPECT_TRUE(Same(inPlace, m_dir / "before.json")) << "the catalogue in place changed";
    EXPECT_EQ(Identify().find("TOSEC Name\t"), std::string::npos) << Identify();
    // The error box goes with Return.
    for (int attempt = 0; attempt < 5 && Dump("error.txt") != "\n"; ++attempt) {
        Input("key Return");
        WaitFor([&] { return Dump("error.txt") == "\n"; }, 3s);
    }
    ASSERT_EQ(Dump("error.txt"), "\n");

    // The TOSEC browser says what is wrong with the catalogue in use and offers the same button.
    ASSERT_TRUE(OpenFromDiskMenu(kBrowserY, [&] { return Browser(); })) << Log();
    ASSERT_TRUE(WaitFor([&] {
        return Browser().find("catalogue\tThe TOSEC catalogue is damaged") != std::string::npos;
    })) << Browser();
    ASSERT_TRUE(Screenshot("catalogue_browser_damaged.png"));

    // A catalogue, chosen with the browser's button: copied into place, listed by the browser, and
    // the open disk is named by it without another start.
    WriteText(m_dir / "answer", good.string() + "\n");
    const std::string taken = "Identify: loading the TOSEC catalogue '" + good.string() + "'";
    for (int attempt = 0; attempt < 5 && Log().find(taken) == std::string::npos; ++attempt) {
        int x = 0, y = 0;
        if (ButtonIn(Browser(), "button", "Load catalogue…", x, y))
            ClickInWindow(m_dir / "dump", "TOSEC Browser", x, y, kOriginX, kOriginY);
        WaitFor([&] { return Log().find(taken) != std::string::npos; }, 5s);
    }
    ASSERT_NE(Log().find(taken), std::string::npos) << Browser() << Log();
    ASSERT_TRUE(WaitFor([&] { return Browser().find("Test Volume\t1993\tVislanto") != std::string::npos; }))
        << Browser();
    EXPECT_EQ(Browser().find("catalogue\t"), std::string::npos) << Browser();
    EXPECT_TRUE(Same(inPlace, good)) << "the chosen file was not copied into place";
    ASSERT_TRUE(Screenshot("catalogue_browser.png"));
    ASSERT_TRUE(WaitFor([&] {
        return Identify().find("TOSEC Name\tTest Volume (1993)(Vislanto).adf\n") != std::string::npos;
    })) << Identify()
        << Log();
    EXPECT_NE(Identify().find("MD5 Hash\t" + md5 + "\n"), std::string::npos) << Identify();
    // The identify window, in front again, shows the name.
    RaiseWindow(m_dir / "dump", "Identify Disk", kOriginX, kOriginY);
    ASSERT_TRUE(Screenshot("catalogue_loaded_names_disk.png"));
}

}  // namespace
}  // namespace catalogue_walk
