// The console window's register tables and its machine and host reports, through the window's own
// command entry: the register names, descriptions and bit fields against a reading of the two shipped
// register files written from their format in Python, the reports against what the emulator will hand
// the core, what the host's MIDI lists hold and what the loaded core exports (nm -D of the library).

#include "app/services/Logger.h"
#include "console/ARConsoleView.h"
#include "core/debug/CoreOptionSetter.h"
#include "core/launch/MidiDevices.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/CommandOutput.h"
#include "ui/emulator/EmulatorView.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using vsl::AmigaEmulator;

std::vector<std::string> ReportLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string TrimmedText(const std::string& text)
{
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// The "Configured" column of MACHINE's row for the setting's label.
std::string ConfiguredSetting(const std::string& listing, const std::string& label)
{
    for (const std::string& row : ReportLines(listing))
        if (row.size() > 42 && TrimmedText(row.substr(2, 14)) == label) return TrimmedText(row.substr(28, 14));
    return "<no row " + label + ">";
}

bool HasRow(const std::string& listing, const std::string& wanted)
{
    const std::vector<std::string> rows = ReportLines(listing);
    return std::find(rows.begin(), rows.end(), wanted) != rows.end();
}

std::string CorePath()
{
    return (fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

// The window's register tables read a folder of register files; a file that does not parse is named
// in the log at the warning level and the window goes on without what it would have held.
TEST(ConsoleRegisterTables, AFileThatDoesNotParseIsLoggedAndTheWindowWorksWithoutIt)
{
    const fs::path folder = fs::temp_directory_path() / ("vsl_console_regfiles_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::pair<vsl::core::LogLevel, std::string>> logged;
    vsl::core::Logger::SetCallback(
        [&logged](vsl::core::LogLevel level, const std::string& text) { logged.emplace_back(level, text); });
    const auto warnings = [&logged] {
        std::vector<std::string> texts;
        for (const auto& [level, text] : logged)
            if (level == vsl::core::LogLevel::Warning && text.rfind("ARConsole:", 0) == 0) texts.push_back(text);
        logged.clear();
        return texts;
    };

    // A key of more digits than an address holds still names its register by the low bits.
    std::ofstream(folder / "custom_registers.json")
        << R"({" 0000DFF180 ": {"name": "COLOR00", "description": "Colour 0", "doc_name": "color"}})";
    std::ofstream(folder / "custom_registers_docs.json") << "{ not json";
    {
        vsl::ui::ARConsoleView console(nullptr, nullptr, folder.string());
        EXPECT_EQ(warnings(), std::vector<std::string>{"ARConsole: failed to parse assets/custom_registers_docs.json "
                                                       "\u2014 register docs unavailable"});
        EXPECT_EQ(console.CustomRegisterName(0xDFF181), "COLOR00");
        EXPECT_EQ(console.CustomRegisterDescription(0x180), "Colour 0");
    }

    std::ofstream(folder / "custom_registers.json", std::ios::trunc) << R"({"DFF180": {"name": )";
    std::ofstream(folder / "custom_registers_docs.json", std::ios::trunc) << R"({"color": "| Bit | Name |"})";
    {
        vsl::ui::ARConsoleView console(nullptr, nullptr, folder.string());
        EXPECT_EQ(warnings(), std::vector<std::string>{"ARConsole: failed to parse assets/custom_registers.json "
                                                       "\u2014 register names unavailable"});
        EXPECT_EQ(console.CustomRegisterName(0x180), "");
        EXPECT_EQ(console.RunCommandCapture("? 1+1"), "= $2 = !2 = %10");
    }

    // Missing files are no fault: nothing is logged.
    fs::remove_all(folder);
    {
        vsl::ui::ARConsoleView console(nullptr, nullptr, folder.string());
        EXPECT_TRUE(warnings().empty());
        EXPECT_EQ(console.CustomRegisterName(0x180), "");
    }
    vsl::core::Logger::SetCallback({});
}

// Without an emulator window the reports still answer: every machine preset can be chosen, and the
// commands that change the machine refuse with the feature's own line.
TEST(ConsoleStatusReports, WithoutAnEmulatorWindowEveryPresetIsListedAndTheChangesRefuse)
{
    vsl::ui::ARConsoleView console(nullptr, nullptr, VSL_SOURCE_DIR "/assets");
    const std::vector<std::string> models = ReportLines(console.RunCommandCapture("MODEL"));
    ASSERT_EQ(models.size(), 2u + 14u) << console.RunCommandCapture("MODEL");
    for (size_t row = 2; row < models.size(); ++row)
        EXPECT_EQ(models[row].find("[unavailable"), std::string::npos) << models[row];
    EXPECT_EQ(console.RunCommandCapture("MODEL A500"), "Error: could not select the machine");
    EXPECT_EQ(console.RunCommandCapture("MACHINE"), "Error: machine configuration unavailable");
    EXPECT_EQ(console.RunCommandCapture("SERIAL"), "Error: serial port unavailable");
    EXPECT_EQ(console.RunCommandCapture("PARALLEL"), "Error: parallel port unavailable");
    EXPECT_EQ(console.RunCommandCapture("MIDI"), "Error: MIDI unavailable");
    EXPECT_EQ(console.RunCommandCapture("NETWORK"), "Error: networking unavailable");
    EXPECT_EQ(console.RunCommandCapture("SOUNDCARD"), "Error: sound cards unavailable");
    EXPECT_EQ(console.RunCommandCapture("CD"), "Error: CD drive unavailable");
}

// Before a core is loaded the reports show what the next power-on hands the core: a value set for the
// session (as the tool server's core option does) shows in MACHINE, NETWORK and SOUNDCARD, and a value
// the user stores then counts instead of it. The host's MIDI devices are listed anew each time.
TEST(ConsoleStatusReports, BeforeACoreIsLoadedTheReportsShowWhatThePowerOnHandsTheCore)
{
    vsl::ui::EmulatorView view;
    AmigaEmulator& emulator = view.GetEmulator();
    ASSERT_FALSE(emulator.IsCoreLoaded());
    vsl::ui::ARConsoleView console(&view, nullptr, VSL_SOURCE_DIR "/assets");

    EXPECT_EQ(ConfiguredSetting(console.RunCommandCapture("MACHINE"), "Chipset"), "auto");
    vsl::core::CoreOptionSetter::Set(&emulator, nullptr, "puae_chipset", "ecs", false);
    EXPECT_EQ(ConfiguredSetting(console.RunCommandCapture("MACHINE"), "Chipset"), "ecs");
    EXPECT_EQ(console.RunCommandCapture("MACHINE CHIPSET OCS"),
              "Chipset set to OCS; it takes effect at the next power-on (MACHINE APPLY restarts now).");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_chipset"), "ocs") << "the session's value still counts";
    EXPECT_EQ(ConfiguredSetting(console.RunCommandCapture("MACHINE"), "Chipset"), "ocs");
    EXPECT_EQ(console.RunCommandCapture("MACHINE CHIPSET SUPER").rfind("Error: CHIPSET takes ", 0), 0u);
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_chipset"), "ocs");
    EXPECT_EQ(ConfiguredSetting(console.RunCommandCapture("MACHINE"), "Chipset"), "ocs");

    // Networking is on only for exactly "enabled".
    EXPECT_TRUE(HasRow(console.RunCommandCapture("NETWORK"), "  bsdsocket.library  off"));
    vsl::core::CoreOptionSetter::Set(&emulator, nullptr, "puae_bsdsocket", "ENABLED", false);
    EXPECT_TRUE(HasRow(console.RunCommandCapture("NETWORK"), "  bsdsocket.library  off"));
    vsl::core::CoreOptionSetter::Set(&emulator, nullptr, "puae_bsdsocket", "enabled", false);
    EXPECT_TRUE(
        HasRow(console.RunCommandCapture("NETWORK"), "  bsdsocket.library  on - programs use the host's TCP/IP stack"))
        << console.RunCommandCapture("NETWORK");
    vsl::core::CoreOptionSetter::Set(&emulator, nullptr, "puae_a2065", "slirp", false);
    EXPECT_TRUE(HasRow(console.RunCommandCapture("NETWORK"), "  A2065              NAT - the Amiga is 10.0.2.15"));
    EXPECT_TRUE(HasRow(console.RunCommandCapture("SOUNDCARD"), "  none"));
    vsl::core::CoreOptionSetter::Set(&emulator, nullptr, "puae_sound_board", "toccata", false);
    EXPECT_TRUE(HasRow(console.RunCommandCapture("SOUNDCARD"), "  TOCCATA")) << console.RunCommandCapture("SOUNDCARD");

    // The host's MIDI devices, asked for on every listing: a device plugged in between two listings
    // shows in the second.
    int asked = 0;
    vsl::core::SetMidiDeviceSource([&asked] {
        ++asked;
        vsl::core::MidiDeviceLists lists;
        lists.outputs = {{0, "Synth A"}};
        if (asked > 1) lists.outputs.push_back({1, "Synth B"});
        lists.inputs = {{0, "Keys"}};
        return lists;
    });
    std::string midi = console.RunCommandCapture("MIDI");
    EXPECT_TRUE(HasRow(midi, "  out 0    Synth A")) << midi;
    EXPECT_TRUE(HasRow(midi, "  in  0    Keys")) << midi;
    EXPECT_FALSE(HasRow(midi, "  out 1    Synth B")) << midi;
    midi = console.RunCommandCapture("MIDI");
    EXPECT_TRUE(HasRow(midi, "  out 1    Synth B")) << midi;
    EXPECT_EQ(console.RunCommandCapture("MIDI OUT 1 IN 0"), "MIDI out 1 (Synth B), in 0 (Keys).");
    EXPECT_EQ(emulator.GetMidiOutput(), 1);
    EXPECT_EQ(emulator.GetMidiInput(), 0);
    vsl::core::SetMidiDeviceSource({});
}

// A machine started from a chip test program as its Kickstart: the custom-register listing and the
// bit fields of every register are the shipped register files' as a reader written from their format
// reads them, and the reports follow what the loaded core exports.
TEST(ConsoleRegisterTables, EveryRegisterOfTheShippedFilesAsTheConsoleShowsIt)
{
    const fs::path rom = fs::path(VSL_CHIP_PROGRAMS) / "copper.rom";
    ASSERT_TRUE(fs::exists(rom)) << rom;
    const std::string expected = vsl::testing::CommandOutput(
        "python3 " VSL_SOURCE_DIR "/tests/console/register_tables.py " VSL_SOURCE_DIR "/assets");
    struct Register {
        std::string name, description, fields;
    };
    std::map<uint32_t, Register> registers;
    for (const std::string& line : ReportLines(expected)) {
        std::vector<std::string> cells;
        std::istringstream in(line);
        for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
        cells.resize(4);
        registers[uint32_t(std::stoul(cells[0], nullptr, 16))] = {cells[1], cells[2], cells[3]};
    }
    ASSERT_GT(registers.size(), 100u) << "the register reader printed: " << expected;
    ASSERT_GT(
        std::count_if(registers.begin(), registers.end(), [](const auto& reg) { return !reg.second.fields.empty(); }),
        20)
        << expected;

    const fs::path folder = fs::temp_directory_path() / ("vsl_console_registers_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(rom, folder / "kick34005.A500");
    vsl::ui::EmulatorView view;
    view.SetCorePath(CorePath());
    view.GetEmulator().SetSystemDirectory(folder.string());
    vsl::ui::ARConsoleView console(&view, nullptr, VSL_SOURCE_DIR "/assets");
    // MIDI answers before the machine starts as it does while it runs (below).
    const std::string midiStopped = console.RunCommandCapture("MIDI");
    ASSERT_TRUE(view.PowerOn());
    view.TogglePause();
    for (int frame = 0; frame < 3; ++frame) view.StepFrame();

    // CHIPREGS: one row per named register, in offset order, with its name and description.
    std::vector<std::string> rows = ReportLines(console.RunCommandCapture("CHIPREGS"));
    ASSERT_EQ(rows.size(), 2u + registers.size()) << console.RunCommandCapture("CHIPREGS");
    auto next = registers.begin();
    for (size_t row = 2; row < rows.size(); ++row, ++next) {
        const std::string& text = rows[row];
        EXPECT_EQ(text.substr(0, 15), fmt::format("$DFF{0:03X}  ${0:03X}  ", next->first)) << text;
        EXPECT_EQ(TrimmedText(text.substr(15, 9)), next->second.name) << text;
        const size_t value = text.find(" $", 15 + next->second.name.size());
        ASSERT_NE(value, std::string::npos) << text;
        EXPECT_EQ(text.substr(value + 8), next->second.description) << text;
    }

    // DCHIP of every register: the fields of its documentation's bit table, each the bits of the value
    // shown in the heading.
    for (const auto& [offset, reg] : registers) {
        const std::string command = fmt::format("DCHIP ${:03X}", offset);
        const std::string listing = console.RunCommandCapture(command);
        rows = ReportLines(listing);
        ASSERT_GE(rows.size(), 2u) << command << ": " << listing;
        const std::string heading = fmt::format("{} ($DFF{:03X}) = $", reg.name, offset);
        ASSERT_EQ(rows[0].substr(0, heading.size()), heading) << listing;
        const uint32_t value = uint32_t(std::stoul(rows[0].substr(heading.size()), nullptr, 16));
        if (reg.fields.empty()) {
            EXPECT_EQ(rows, (std::vector<std::string>{rows[0], "(no bit definition for this register)"}));
            continue;
        }
        std::string shown;
        for (size_t row = 3; row < rows.size(); ++row) {
            // "Bit 15    : SETCLR         = 1" or "Bit 14-11 : ..."
            const std::string& text = rows[row];
            const size_t colon = text.find(" : ");
            const size_t equals = text.rfind(" = ");
            ASSERT_TRUE(text.rfind("Bit ", 0) == 0 && colon != std::string::npos && equals != std::string::npos)
                << text;
            const std::string bits = TrimmedText(text.substr(4, colon - 4));
            const int high = std::stoi(bits.substr(0, 2));
            const int low = bits.size() > 2 ? std::stoi(bits.substr(3, 2)) : high;
            const std::string name = TrimmedText(text.substr(colon + 3, equals - colon - 3));
            EXPECT_EQ(std::stoul(text.substr(equals + 3)), (value >> low) & ((1u << (high - low + 1)) - 1)) << text;
            shown += (shown.empty() ? "" : ";") + fmt::format("{}-{}={}", high, low, name);
        }
        EXPECT_EQ(shown, reg.fields) << command;
    }

    // What the loaded core exports decides what MACHINE and MIDI offer.
    const std::string exports = vsl::testing::CommandOutput("nm -D --defined-only " + CorePath());
    ASSERT_NE(exports.find(" retro_run\n"), std::string::npos) << exports.substr(0, 400);
    const auto exported = [&exports](const std::string& name) {
        return exports.find(" " + name + "\n") != std::string::npos;
    };
    if (exported("vsl_get_machine_config"))
        EXPECT_EQ(ReportLines(console.RunCommandCapture("MACHINE")).at(0),
                  "Machine (MACHINE <setting> <value> changes one; APPLY restarts with them)");
    else
        EXPECT_EQ(console.RunCommandCapture("MACHINE"),
                  view.GetEmulator().GetCoreVersion().rfind("Vislanto built-in core", 0) == 0
                      ? "Error: the built-in core has no chipset options"
                      : "Error: this PuAE core has no chipset options (core 1.86.0 or later)");
    const int out = view.GetEmulator().GetMidiOutput();
    if (exported("vsl_midi_set_devices")) {
        EXPECT_EQ(console.RunCommandCapture("MIDI OUT NONE"), "MIDI out none, in none.");
    } else {
        // The built-in core (as its version text says) is named as itself, another core by the release
        // that brought host MIDI.
        const std::string refusal = view.GetEmulator().GetCoreVersion().rfind("Vislanto built-in core", 0) == 0
                                        ? "Error: the built-in core has no host MIDI"
                                        : "Error: this PuAE core has no host MIDI (core 1.90.0 or later)";
        EXPECT_EQ(console.RunCommandCapture("MIDI"), refusal);
        EXPECT_EQ(midiStopped, refusal);
        EXPECT_EQ(console.RunCommandCapture("MIDI OUT 3"), refusal);
        EXPECT_EQ(view.GetEmulator().GetMidiOutput(), out);
    }
    view.Stop();
    fs::remove_all(folder);
}

}  // namespace
