// The MIDI device lists: one cache for the process, refreshed on request, and the names of device
// numbers; and the pair chosen in the Ports tab reaching the machine and the settings file.

#include "core/launch/MidiDevices.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"
#include "ui/prefs/PreferencesModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace vsl::core;

// The device source and the cache belong to the process, not to this test, so the steps build on
// each other: the read count carries over from one check to the next.
TEST(MidiDevicesTest, TheListsAreReadOnceUntilARefreshAndNumbersAreNamed)
{
    int reads = 0;
    SetMidiDeviceSource([&reads] {
        ++reads;
        MidiDeviceLists lists;
        lists.outputs = {{0, "Synth"}, {2, "Synth"}};  // same name twice; index 1 failed its query
        lists.inputs = {{0, "Keyboard"}};
        return lists;
    });
    EXPECT_EQ(EnumerateMidiInputs(false).size(), 1u);
    EXPECT_EQ(reads, 1) << "the first look asks the system";
    EXPECT_EQ(EnumerateMidiInputs(false).size(), 1u);
    EXPECT_EQ(EnumerateMidiOutputs(false).size(), 2u);
    EXPECT_EQ(reads, 1) << "later looks are served from the cache";
    // One read fills both lists: the inputs were asked for first, and the outputs then came
    // without another read. A refresh through either function therefore renews the pair.
    EnumerateMidiOutputs(true);
    EXPECT_EQ(reads, 2);

    struct Case {
        int number;
        bool output;
        const char* name;
    };
    // Numbers are matched against the device number, not the position in the list: 2 finds the
    // second entry, while 1 matches nothing and falls back to "device 1". Below zero only -1 has a
    // name, and only for outputs.
    const Case cases[] = {
        {-5, true, "none"},     {-2, true, "none"},       {-1, true, "system mapper"}, {-1, false, "none"},
        {-2, false, "none"},    {0, true, "Synth"},       {2, true, "Synth"},          {1, true, "device 1"},
        {0, false, "Keyboard"}, {12, false, "device 12"},
    };
    for (const Case& c : cases) EXPECT_EQ(MidiDeviceName(c.number, c.output), c.name) << c.number << c.output;
    EXPECT_EQ(reads, 2) << "naming never asks the system once the lists are there";

    // Installing a source drops the cached lists. Were they kept, output 0 would still be "Synth"
    // here.
    SetMidiDeviceSource([] { return MidiDeviceLists{}; });
    EXPECT_EQ(MidiDeviceName(0, true), "device 0");
    // The source is process-wide, so it is put back to empty for whatever runs next.
    SetMidiDeviceSource({});
}

TEST(MidiDevicesTest, ThePairChosenReachesTheMachineClampedAndIsSaved)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vsl-midi-" + std::to_string(::getpid()) + ".json");
    {
        UserPreferences preferences(file);
        vsl::AmigaEmulator emulator;
        vsl::ui::PreferencesModel model;
        model.emulator = &emulator;
        model.preferences = &preferences;
        // The lower limits differ: -5 becomes -2 for the output, -3 becomes -1 for the input.
        model.SetMidiDevices(-5, -3);
        EXPECT_EQ(emulator.GetMidiOutput(), -2);
        EXPECT_EQ(emulator.GetMidiInput(), -1);
        model.SetMidiDevices(-1, 0);
        EXPECT_EQ(emulator.GetMidiOutput(), -1);
        EXPECT_EQ(emulator.GetMidiInput(), 0);
    }
    std::ifstream in(file);
    const nlohmann::json saved = nlohmann::json::parse(in);
    EXPECT_EQ(saved["midiOutDevice"], -1);
    EXPECT_EQ(saved["midiInDevice"], 0);
    std::filesystem::remove(file);
}
