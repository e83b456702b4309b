// The status tools over the real built-in core: the machine boots its ROM with a blank disk in
// DF0, and what the tools answer is checked against the ROM file on disk and the core's own state.

#include "core/debug/EmulatorStateStore.h"
#include "core/debug/MemoryAnnotations.h"
#include "core/launch/SerialPortTarget.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpToolHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using vsl::AmigaEmulator;
using vsl::core::McpHost;
using vsl::core::McpToolHandler;
using Json = nlohmann::json;

namespace {

const std::string kEmulationDir = std::string(VSL_BINARY_DIR) + "/bin/emulation";

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string HexOf(const std::vector<uint8_t>& bytes, size_t offset, size_t count)
{
    std::string text;
    char pair[3];
    for (size_t i = offset; i < offset + count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

// The built-in core booting its ROM with a blank disk in DF0, the given frames run.
bool BootBlankDisk(AmigaEmulator& emulator, int frames)
{
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    if (!emulator.LoadCore(kEmulationDir + "/puae_libretro.so")) return false;
    if (!emulator.LoadADF(std::vector<uint8_t>(901120, 0), "adf")) return false;
    for (int frame = 0; frame < frames; ++frame) emulator.StepOneFrame(false);
    return true;
}

}  // namespace

TEST(McpMachineTools, StatusRegistersAndMemoryOfARunningMachine)
{
    const std::vector<uint8_t> rom = ReadFile(kEmulationDir + "/aros-amiga-m68k-rom.bin");
    if (!std::filesystem::exists(kEmulationDir + "/puae_libretro.so") || rom.size() < 0x1000)
        GTEST_SKIP() << "the built-in core and its ROM are not built";
    AmigaEmulator emulator;
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator.LoadCore(kEmulationDir + "/puae_libretro.so"));
    emulator.SetFrameCopyEnabled(true);  // pictures without a graphics context
    ASSERT_TRUE(emulator.LoadADF(std::vector<uint8_t>(901120, 0), "adf"));
    for (int frame = 0; frame < 50; ++frame) emulator.StepOneFrame(false);

    const std::string notesFile = ::testing::TempDir() + "mcp_notes_" + std::to_string(::getpid()) + ".json";
    vsl::core::MemoryAnnotations notes(notesFile);
    McpHost host;
    host.getEmulator = [&emulator] { return &emulator; };
    host.isRunning = [&emulator] { return emulator.IsRunning(); };
    host.annotations = &notes;
    host.appVersion = "0.9.3";
    McpToolHandler handler{std::move(host)};

    const Json status = handler.Handle("get_status", Json::object());
    EXPECT_EQ(status["coreLoaded"], true) << status;
    EXPECT_EQ(status["gameLoaded"], true) << status;
    EXPECT_EQ(status["running"], true) << status;
    EXPECT_GE(status["frameCount"].get<uint64_t>(), 50u) << status;
    EXPECT_TRUE(status["beam"].is_object()) << status;

    // The ROM region holds the ROM file, byte for byte.
    const Json regions = handler.Handle("list_memory_regions", Json::object())["regions"];
    Json romRegion;
    for (const Json& region : regions)
        if (region["name"] == "Kickstart ROM") romRegion = region;
    ASSERT_TRUE(romRegion.is_object()) << regions;
    EXPECT_EQ(romRegion["writable"], false);
    const uint32_t romBase = std::stoul(romRegion["base"].get<std::string>(), nullptr, 16);
    const Json dump =
        handler.Handle("read_memory", Json{{"addr", "$" + romRegion["base"].get<std::string>()}, {"len", 64}});
    EXPECT_EQ(dump["hex"], HexOf(rom, 0, 64)) << dump;
    EXPECT_FALSE(dump.contains("partial"));
    EXPECT_EQ(dump["len"], 64);
    EXPECT_EQ(handler.Handle("read_memory", Json{{"addr", romBase}, {"len", 0}}), (Json{{"error", "len must be > 0"}}));
    // A read longer than one answer carries says it was cut, and the bytes it has are the ROM's.
    const Json cut = handler.Handle("read_memory", Json{{"addr", romBase}, {"len", 100000}});
    EXPECT_EQ(cut["len"], 8192);
    EXPECT_EQ(cut.value("truncated", false), true) << cut.dump().substr(0, 200);
    EXPECT_EQ(cut.value("requested", 0), 100000);
    EXPECT_EQ(cut["hex"].get<std::string>().substr(0, 128), HexOf(rom, 0, 64));
    EXPECT_FALSE(dump.contains("truncated"));

    // A length or a line count that is no whole number of 32 bits is refused with its range, however
    // it is written; the ROM reads as before.
    const std::vector<std::pair<Json, std::string>> hostile = {
        {Json::parse("1234567890123456789012345678901234567890"), "1.2345678901234568e+39"},
        {Json(-1), "-1"},
        {Json(4294967296), "4294967296"},
        {Json(2.5), "2.5"},
        {Json("64"), "\"64\""},
    };
    for (const auto& [value, shown] : hostile) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(handler.Handle("read_memory", Json{{"addr", romBase}, {"len", value}}),
                  (Json{{"error", "`len` of read_memory must be a whole number from 0 to 4294967295, not " + shown}}));
        EXPECT_EQ(
            handler.Handle("disassemble", Json{{"addr", romBase}, {"count", value}}),
            (Json{{"error", "`count` of disassemble must be a whole number from 0 to 4294967295, not " + shown}}));
    }
    EXPECT_EQ(
        handler.Handle("read_memory", Json{{"addr", romBase}, {"len", 4294967295u}})["hex"].get<std::string>().substr(
            0, 128),
        HexOf(rom, 0, 64));

    // CIA space reads where a chip select decodes and marks the rest.
    const Json cia = handler.Handle("read_memory", Json{{"addr", "$BFE001"}, {"len", 4}});
    EXPECT_EQ(cia["hex"].get<std::string>().substr(2, 2), "??") << cia;
    EXPECT_NE(cia["hex"].get<std::string>().substr(0, 2), "??") << cia;
    EXPECT_EQ(cia["partial"], true);
    EXPECT_TRUE(cia.contains("hint"));

    // The registers and the instruction at the PC agree with the core.
    AmigaEmulator::CpuState cpu;
    ASSERT_TRUE(emulator.GetCpuState(cpu));
    const Json registers = handler.Handle("get_registers", Json::object());
    char pc[9];
    std::snprintf(pc, sizeof pc, "%08X", cpu.pc);
    EXPECT_EQ(registers["pc"], pc) << registers;
    EXPECT_EQ(registers["d"].size(), 8u);
    EXPECT_EQ(registers["flags"]["S"], (cpu.sr >> 13) & 1);
    EXPECT_EQ(registers["disasmAtPc"].get<std::string>().rfind(std::string(pc) + ": ", 0), 0u) << registers;
    const Json listing = handler.Handle("disassemble", Json{{"addr", cpu.pc}, {"count", 4}});
    ASSERT_EQ(listing["lines"].size(), 4u) << listing;
    EXPECT_EQ(listing["lines"][0]["addr"], pc);
    EXPECT_EQ(listing["start"], pc);
    // The debugger's notes of an address ride on its line, and only there.
    const uint32_t second = std::stoul(listing["lines"][1]["addr"].get<std::string>(), nullptr, 16);
    handler.Handle("set_label", Json{{"addr", cpu.pc}, {"text", "here"}});
    handler.Handle("set_comment", Json{{"addr", second}, {"text", "next one"}});
    const Json noted = handler.Handle("disassemble", Json{{"addr", cpu.pc}, {"count", 2}});
    EXPECT_EQ(noted["lines"][0].value("label", ""), "here") << noted;
    EXPECT_FALSE(noted["lines"][0].contains("comment")) << noted;
    EXPECT_EQ(noted["lines"][1].value("comment", ""), "next one") << noted;
    EXPECT_FALSE(noted["lines"][1].contains("label")) << noted;
    std::filesystem::remove(notesFile);
    // The CPU trace switch takes a JSON boolean only, and reports what the machine now does.
    EXPECT_EQ(handler.Handle("set_cpu_trace", Json{{"enabled", 1}}), (Json{{"error", "enabled (boolean) required"}}));
    EXPECT_FALSE(emulator.IsCpuTraceEnabled());
    EXPECT_EQ(handler.Handle("set_cpu_trace", Json{{"enabled", true}}), (Json{{"cpuTrace", true}, {"ok", true}}));
    EXPECT_TRUE(emulator.IsCpuTraceEnabled());
    EXPECT_EQ(handler.Handle("set_cpu_trace", Json{{"enabled", false}}), (Json{{"cpuTrace", false}, {"ok", true}}));
    const Json cias = handler.Handle("get_cia_registers", Json::object());
    EXPECT_EQ(cias["ciaa"].size(), 16u) << cias;

    // The picture: a PNG that ffprobe reads with the size the answer gives.
    const Json shot = handler.Handle("screenshot", Json::object());
    ASSERT_TRUE(shot.contains("image_png_base64")) << shot.dump().substr(0, 300);
    EXPECT_FALSE(shot.contains("note")) << shot["note"];
    const std::string folder = ::testing::TempDir() + "mcp_shot_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/shot.b64") << shot["image_png_base64"].get<std::string>();
    const std::string probe = "base64 -d " + folder + "/shot.b64 > " + folder + "/shot.png && ffprobe -v error " +
                              "-show_entries stream=width,height -of csv=p=0 " + folder + "/shot.png";
    std::string size;
    if (FILE* pipe = ::popen(probe.c_str(), "r")) {
        char buffer[64] = {};
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) size += buffer;
        ::pclose(pipe);
    }
    EXPECT_EQ(size, std::to_string(shot["width"].get<int>()) + "," + std::to_string(shot["height"].get<int>()) + "\n");
    std::filesystem::remove_all(folder);

    // Hidden layers: the chips draw without them and the picture says so; a refusal changes nothing.
    EXPECT_EQ(handler.Handle("set_display_masks", Json::object()),
              (Json{{"error", "nothing to set (pass bitplanes, sprites, playfields and/or reset:true)"}}));
    const Json hidden =
        handler.Handle("set_display_masks", Json{{"bitplanes", Json::array({1, 2})}, {"sprites", "none"}});
    EXPECT_EQ(hidden["bitplanes"]["mask"], 3) << hidden;
    EXPECT_TRUE(hidden.contains("hardware"));
    EXPECT_EQ(emulator.GetDisplayMasks().sprites, 0);
    EXPECT_EQ(handler.Handle("set_display_masks", Json{{"reset", true}, {"playfields", 4}}),
              (Json{{"error", "playfields: mask 4 out of range (0-3)"}}));
    EXPECT_EQ(emulator.GetDisplayMasks().bitplanes, 0x03);
    const Json masked = handler.Handle("screenshot", Json::object());
    EXPECT_EQ(masked["displayMasks"]["sprites"]["mask"], 0);
    EXPECT_NE(masked.value("note", "").find("Display masks are active"), std::string::npos) << masked["note"];
    EXPECT_EQ(handler.Handle("set_display_masks", Json{{"reset", true}})["allVisible"], true);
    EXPECT_FALSE(handler.Handle("screenshot", Json::object()).contains("displayMasks"));
}

// The picture is the core's frame at its own size: every row the chips drew, none dropped or doubled
// to fit the display's proportions, decoded by ffmpeg and compared pixel for pixel.
TEST(McpMachineTools, TheScreenshotIsTheCoresFrameRowForRow)
{
    if (!std::filesystem::exists(kEmulationDir + "/puae_libretro.so"))
        GTEST_SKIP() << "the built-in core and its ROM are not built";
    AmigaEmulator emulator;
    emulator.SetFrameCopyEnabled(true);  // pictures without a graphics context
    ASSERT_TRUE(BootBlankDisk(emulator, 60));
    // Until the ROM shows its screen: rows of more than one colour.
    const auto drawn = [&emulator] {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        if (!emulator.CaptureFrameRGBA(rgba, w, h) || w <= 0) return false;
        std::set<uint32_t> colours;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            colours.insert(uint32_t(rgba[i]) << 16 | rgba[i + 1] << 8 | rgba[i + 2]);
        return colours.size() > 2;
    };
    for (int frame = 0; frame < 3000 && !drawn(); frame += 10)
        for (int step = 0; step < 10; ++step) emulator.StepOneFrame(false);
    ASSERT_TRUE(drawn()) << "the ROM drew no screen";
    McpHost host;
    host.getEmulator = [&emulator] { return &emulator; };
    host.isRunning = [&emulator] { return emulator.IsRunning(); };
    McpToolHandler handler{std::move(host)};

    const Json shot = handler.Handle("screenshot", Json::object());
    ASSERT_TRUE(shot.contains("image_png_base64")) << shot.dump().substr(0, 300);
    std::vector<uint8_t> frame;
    int width = 0, height = 0;
    ASSERT_TRUE(emulator.CaptureFrameRGBA(frame, width, height));
    EXPECT_EQ(shot["width"], width);
    EXPECT_EQ(shot["height"], height);
    EXPECT_EQ(height, emulator.GetFrameHeight());
    const std::string folder = ::testing::TempDir() + "mcp_frame_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/shot.b64") << shot["image_png_base64"].get<std::string>();
    const std::string decode = "base64 -d " + folder + "/shot.b64 > " + folder + "/shot.png && ffmpeg -v error -y -i " +
                               folder + "/shot.png -f rawvideo -pix_fmt rgb24 " + folder + "/shot.rgb";
    ASSERT_EQ(std::system(decode.c_str()), 0);
    const std::vector<uint8_t> decoded = ReadFile(folder + "/shot.rgb");
    std::filesystem::remove_all(folder);
    ASSERT_EQ(decoded.size(), size_t(width) * size_t(height) * 3) << width << " x " << height;
    int differing = 0, firstDiffering = -1;
    std::set<std::vector<uint8_t>> rows;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) row.push_back(frame[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)]);
        const bool same = std::equal(row.begin(), row.end(), decoded.begin() + std::ptrdiff_t(y) * width * 3);
        if (!same && differing++ == 0) firstDiffering = y;
        rows.insert(std::move(row));
    }
    EXPECT_EQ(differing, 0) << "of " << height << " rows, the first at row " << firstDiffering;
    EXPECT_GT(rows.size(), 2u) << "the frame shows no picture to compare";
}

TEST(McpMachineTools, WritesReachChipMemoryAndTheChipsAndRefusalsWriteNothing)
{
    if (!std::filesystem::exists(kEmulationDir + "/puae_libretro.so"))
        GTEST_SKIP() << "the built-in core and its ROM are not built";
    AmigaEmulator emulator;
    ASSERT_TRUE(BootBlankDisk(emulator, 10));
    McpHost host;
    host.getEmulator = [&emulator] { return &emulator; };
    int dirty = 0;
    host.markMemoryRegionsDirty = [&dirty] { ++dirty; };
    McpToolHandler handler{std::move(host)};
    const auto read = [&](uint32_t address, int length) {
        return handler.Handle("read_memory", Json{{"addr", address}, {"len", length}})["hex"].get<std::string>();
    };

    // Case, blanks and line breaks between the digits do not matter.
    EXPECT_EQ(handler.Handle("write_memory", Json{{"addr", "$70000"}, {"hex", "4e 75\nDE\tad"}}),
              (Json{{"addr", "00070000"}, {"ok", true}, {"written", 4}}));
    EXPECT_EQ(read(0x70000, 4), "4E75DEAD");
    EXPECT_EQ(dirty, 1);

    // Refusals: the memory reads as before, and the memory window is not told of a change.
    const std::string romBefore = read(0xF80000, 4);
    const struct {
        Json args;
        std::string error;
    } refusals[] = {
        {Json{{"addr", 0x70000}}, "hex must be an even-length hex byte string"},
        {Json{{"addr", 0x70000}, {"hex", " \n"}}, "hex must be an even-length hex byte string"},
        {Json{{"addr", 0x70000}, {"hex", "123"}}, "hex must be an even-length hex byte string"},
        {Json{{"addr", 0x70000}, {"hex", "zz00"}}, "invalid hex"},
        {Json{{"addr", 0x70000}, {"hex", "004g"}}, "invalid hex"},
        {Json{{"hex", "00"}}, "addr required"},
    };
    for (const auto& refusal : refusals)
        EXPECT_EQ(handler.Handle("write_memory", refusal.args), (Json{{"error", refusal.error}})) << refusal.args;
    const Json rom = handler.Handle("write_memory", Json{{"addr", 0xF80000}, {"hex", "00000000"}});
    EXPECT_EQ(rom["error"].get<std::string>().rfind("write failed: ", 0), 0u) << rom;
    EXPECT_EQ(read(0xF80000, 4), romBefore);
    EXPECT_EQ(read(0x70000, 4), "4E75DEAD");
    EXPECT_EQ(dirty, 1);

    // A colour register, through the chips' own write.
    EXPECT_EQ(handler.Handle("write_custom_register", Json{{"addr", "$DFF180"}, {"value", "0x0F00"}}),
              (Json{{"ok", true}}));
    uint16_t colour = 0;
    ASSERT_TRUE(emulator.ReadCustomRegisterWord(0x180, colour));
    EXPECT_EQ(colour, 0x0F00);
    EXPECT_EQ(dirty, 2);
    EXPECT_EQ(handler.Handle("write_custom_register", Json{{"addr", "$DFF181"}, {"value", 1}}),
              (Json{{"error", "write_custom_register failed"}}));
    EXPECT_EQ(handler.Handle("write_custom_register", Json{{"addr", "$DFF180"}}), (Json{{"error", "value required"}}));
    // A value that is no word is refused and the register keeps its colour.
    const std::pair<Json, std::string> notWords[] = {
        {0x10F00, "value must be a whole number from 0 to 65535, not 69376"},
        {"$10F00", "value must be a whole number from 0 to 65535, not \"$10F00\""},
        {-1, "value must be a whole number from 0 to 4294967295, not -1"},
        {4294967296ull + 0xF00, "value must be a whole number from 0 to 4294967295, not 4294971136"},
    };
    for (const auto& [value, error] : notWords) {
        EXPECT_EQ(handler.Handle("write_custom_register", Json{{"addr", "$DFF180"}, {"value", value}}),
                  (Json{{"error", error}}))
            << value;
        ASSERT_TRUE(emulator.ReadCustomRegisterWord(0x180, colour));
        EXPECT_EQ(colour, 0x0F00) << value;
    }
    EXPECT_EQ(dirty, 2);
}

TEST(McpMachineTools, InputReachesTheChipsInEmulatedFrames)
{
    if (!std::filesystem::exists(kEmulationDir + "/puae_libretro.so"))
        GTEST_SKIP() << "the built-in core and its ROM are not built";
    AmigaEmulator emulator;
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator.LoadCore(kEmulationDir + "/puae_libretro.so"));
    McpHost host;
    host.getEmulator = [&emulator] { return &emulator; };
    host.frameCount = [&emulator] { return emulator.GetTotalFrames(); };
    bool paused = true;
    host.isPaused = [&paused] { return paused; };
    McpToolHandler handler{std::move(host)};
    EXPECT_EQ(handler.Handle("press_key", Json{{"key", "a"}}), (Json{{"error", "emulator not running"}}));
    ASSERT_TRUE(emulator.LoadADF(std::vector<uint8_t>(901120, 0), "adf"));
    for (int frame = 0; frame < 10; ++frame) emulator.StepOneFrame(false);
    const uint64_t now = emulator.GetTotalFrames();

    // Keys: by name or code, held two frames, a second press of a held key queued behind it.
    const Json escape = handler.Handle("press_key", Json{{"key", "esc"}});
    EXPECT_EQ(escape["key"], "Escape");
    EXPECT_EQ(escape["code"], 27);
    EXPECT_EQ(escape["pressFrame"], now);
    EXPECT_EQ(escape["releaseFrame"], now + 2);
    EXPECT_EQ(escape["queued"], false);
    EXPECT_NE(escape["note"].get<std::string>().find("emulator is paused"), std::string::npos);
    const Json again = handler.Handle("press_key", Json{{"key", 27}, {"modifiers", {"shift"}}});
    EXPECT_EQ(again["queued"], true);
    EXPECT_EQ(again["pressFrame"], now + 3);
    EXPECT_EQ(handler.Handle("press_key", Json{{"key", 37}})["key"], "37");
    const struct {
        const char* tool;
        Json args;
        std::string error;
    } refusals[] = {
        {"press_key", Json{{"key", 0}}, "key number out of range (1-322)"},
        {"press_key", Json{{"key", 323}}, "key number out of range (1-322)"},
        {"press_key", Json{{"key", true}}, "key must be a string name or an integer RETROK code"},
        {"press_key", Json{{"key", "Hyper"}},
         "unknown key 'Hyper'. Names are case-insensitive, e.g. F1, Return, Escape, Space, Num1, Kp5, Up, "
         "LeftBracket."},
        {"press_key", Json{{"key", "a"}, {"modifiers", "shift"}}, "modifiers must be an array of strings"},
        {"press_key", Json{{"key", "a"}, {"modifiers", {"shift", "super"}}},
         "unknown modifier 'super' (shift, ctrl, alt, lalt, ralt, amiga/meta, and l/r variants)"},
        {"press_key", Json{{"key", "a"}, {"durationFrames", 0}}, "durationFrames must be >= 1"},
        {"click_mouse", Json{{"button", "middle"}}, "button must be left or right"},
        {"click_mouse", Json::object(), "button required (left or right)"},
        {"type_text", Json{{"text", ""}}, "text must not be empty"},
        {"type_text", Json{{"text", std::string(1025, 'a')}}, "text too long (max 1024 characters)"},
        {"type_text", Json{{"text", "ab"}, {"framesPerKey", 1}},
         "framesPerKey must be >= 2 (one frame held, one frame released, so repeated characters register as "
         "separate presses)"},
        {"type_text", Json{{"text", "ok\x7f"}},
         "no key mapping for character 0x7F at index 2 (printable ASCII, newline, tab and backspace only)"},
        {"type_text", Json{{"text", "\x1b"}},
         "no key mapping for character 0x1B at index 0 (printable ASCII, newline, tab and backspace only)"},
        {"type_text", Json{{"text", "caf\xc3\xa9"}},
         "no key mapping for character 0xC3 at index 3 (printable ASCII, newline, tab and backspace only)"},
        {"set_joystick", Json{{"port", 2}}, "port must be 0 (mouse port, JOY0DAT) or 1 (joystick port, JOY1DAT)"},
        {"set_joystick", Json{{"port", "1"}}, "port must be 0 or 1"},
        {"set_joystick", Json::object(), "give at least one of up/down/left/right/fire/fire2, or release:true"},
    };
    for (const auto& refusal : refusals)
        EXPECT_EQ(handler.Handle(refusal.tool, refusal.args), (Json{{"error", refusal.error}}))
            << refusal.tool << " " << refusal.args;

    // A text: H with Shift at the start frame, i two frames later, ! with Shift two after that.
    const uint64_t start = emulator.GetTotalFrames();
    const Json typed = handler.Handle("type_text", Json{{"text", "Hi!"}});
    EXPECT_EQ(typed["characters"], 3);
    EXPECT_EQ(typed["startFrame"], start);
    EXPECT_GE(typed["releaseFrame"].get<uint64_t>(), start + 5);

    // The left mouse button is CIA-A's port A bit 6, low while held.
    paused = false;
    uint8_t pra = 0;
    const Json click = handler.Handle("click_mouse", Json{{"button", " Left "}, {"durationFrames", 50000}});
    EXPECT_EQ(click["button"], "left");
    EXPECT_EQ(click["durationFrames"], 10000);
    emulator.StepOneFrame(false);
    ASSERT_TRUE(emulator.ReadCIARegisterByte(false, 0, pra));
    EXPECT_EQ(pra & 0x40, 0) << "the held left button did not reach CIA-A";

    // Joystick up on port 1: JOY1DAT's Y0 bit alone (up = Y1 xor Y0); fire is CIA-A port A bit 7.
    const Json up = handler.Handle("set_joystick", Json{{"up", true}, {"fire", true}});
    EXPECT_EQ(up["retroPort"], 0);
    EXPECT_EQ(up["state"]["up"], true);
    EXPECT_FALSE(up.contains("note"));
    for (int frame = 0; frame < 2; ++frame) emulator.StepOneFrame(false);
    uint16_t joy1 = 0;
    ASSERT_TRUE(emulator.ReadCustomRegisterWord(0x00C, joy1));
    EXPECT_EQ(joy1 & 0x0300, 0x0100) << std::hex << joy1;
    ASSERT_TRUE(emulator.ReadCIARegisterByte(false, 0, pra));
    EXPECT_EQ(pra & 0x80, 0) << "fire did not reach CIA-A";
    EXPECT_EQ(handler.Handle("set_joystick", Json{{"fire", 1}}), (Json{{"error", "fire must be a boolean"}}));
    const Json released = handler.Handle("set_joystick", Json{{"up", true}, {"release", true}});
    for (const char* button : {"up", "down", "left", "right", "fire", "fire2"})
        EXPECT_EQ(released["state"][button], false) << button;
    EXPECT_EQ(handler.Handle("set_joystick", Json{{"port", 0}, {"release", true}})["dataRegister"], "JOY0DAT");
}

TEST(McpMachineTools, MemoryLocksAndRegisterHoldsShareTheCoresProtectionList)
{
    if (!std::filesystem::exists(kEmulationDir + "/puae_libretro.so"))
        GTEST_SKIP() << "the built-in core and its ROM are not built";
    AmigaEmulator emulator;
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator.LoadCore(kEmulationDir + "/puae_libretro.so"));
    ASSERT_TRUE(emulator.LoadADF(std::vector<uint8_t>(901120, 0), "adf"));
    emulator.StepOneFrame(false);
    AmigaEmulator::ProtectEntry lock;
    lock.start = 0x70000;
    lock.length = 4;
    lock.width = 4;
    AmigaEmulator::ProtectEntry hold;
    hold.start = 0xDFF180;
    hold.length = 2;
    hold.width = 2;
    hold.replace = 1;
    ASSERT_TRUE(emulator.SetProtections({lock}));
    ASSERT_TRUE(emulator.SetProtections({hold}, AmigaEmulator::ProtectionOwner::RegisterHolds));
    EXPECT_EQ(emulator.ProtectionCount(), 2) << "a register hold dropped the memory lock";
    // Lifting every hold keeps the lock, and the other way round.
    ASSERT_TRUE(emulator.SetProtections({}, AmigaEmulator::ProtectionOwner::RegisterHolds));
    EXPECT_EQ(emulator.ProtectionCount(), 1);
    ASSERT_TRUE(emulator.SetProtections({hold}, AmigaEmulator::ProtectionOwner::RegisterHolds));
    ASSERT_TRUE(emulator.SetProtections({}));
    EXPECT_EQ(emulator.ProtectionCount(), 1);
    ASSERT_TRUE(emulator.ClearProtections());
    EXPECT_EQ(emulator.ProtectionCount(), 0);
}

TEST(McpMachineTools, NamedStatesBringTheMachineBackAndRefusalsRestoreNothing)
{
    if (!std::filesystem::exists(kEmulationDir + "/puae_libretro.so"))
        GTEST_SKIP() << "the built-in core and its ROM are not built";
    std::string folder = (std::filesystem::temp_directory_path() / "vsl_mcp_states_XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::filesystem::path statesDir = std::filesystem::path(folder) / "states";
    vsl::core::EmulatorStateStore store(statesDir);
    // Without a store every state tool says so before it looks at its arguments.
    {
        McpToolHandler none{McpHost{}};
        for (const char* tool : {"save_state", "load_state", "delete_state"})
            EXPECT_EQ(none.Handle(tool, Json{{"name", 5}}), (Json{{"error", "state snapshots unavailable"}})) << tool;
        EXPECT_EQ(none.Handle("list_states", Json::object()), (Json{{"error", "state snapshots unavailable"}}));
    }

    AmigaEmulator emulator;
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    std::string document = "/disks/a.adf";
    int breakpointsDirty = 0;
    McpHost host;
    host.getEmulator = [&emulator] { return &emulator; };
    host.stateStore = &store;
    host.activeDocumentPath = [&document] { return document; };
    host.markBreakpointsDirty = [&breakpointsDirty] { ++breakpointsDirty; };
    McpToolHandler handler{std::move(host)};
    const Json nameError{{"error", "name must be 1-64 characters of letters, digits, '-', '_' or '.'"}};
    EXPECT_EQ(handler.Handle("save_state", Json{{"name", 7}}), (Json{{"error", "name required"}}));
    for (const std::string& bad : {std::string(), std::string(65, 'a'), std::string("a b"), std::string("a/b")})
        EXPECT_EQ(handler.Handle("save_state", Json{{"name", bad}}), nameError) << bad;
    EXPECT_EQ(handler.Handle("save_state", Json{{"name", "boot"}}), (Json{{"error", "emulator not running"}}));
    EXPECT_EQ(handler.Handle("delete_state", Json{{"name", "boot"}}), (Json{{"error", "no snapshot named 'boot'"}}));

    ASSERT_TRUE(emulator.LoadCore(kEmulationDir + "/puae_libretro.so"));
    ASSERT_TRUE(emulator.LoadADF(std::vector<uint8_t>(901120, 0), "adf"));
    for (int frame = 0; frame < 10; ++frame) emulator.StepOneFrame(false);
    const auto read = [&] {
        return handler.Handle("read_memory", Json{{"addr", 0x70000}, {"len", 4}})["hex"].get<std::string>();
    };
    ASSERT_EQ(handler.Handle("write_memory", Json{{"addr", 0x70000}, {"hex", "11223344"}})["ok"], true);

    const Json saved = handler.Handle("save_state", Json{{"name", "boot"}, {"persist", true}});
    ASSERT_EQ(saved.value("ok", false), true) << saved;
    EXPECT_EQ(saved["persisted"], true);
    EXPECT_GT(saved["bytes"].get<uint64_t>(), 0u);
    EXPECT_FALSE(saved.contains("warning"));
    // The file is there, in the store's own format.
    std::ifstream file(statesDir / "boot.vlst", std::ios::binary);
    char magic[4] = {};
    file.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "VLST");

    // Changed memory and later frames come back to what was saved.
    ASSERT_EQ(handler.Handle("write_memory", Json{{"addr", 0x70000}, {"hex", "DEADBEEF"}})["ok"], true);
    for (int frame = 0; frame < 5; ++frame) emulator.StepOneFrame(false);
    // Another document refuses the state and leaves the machine as it is.
    document = "/disks/b.adf";
    EXPECT_EQ(handler.Handle("load_state", Json{{"name", "boot"}}),
              (Json{{"error", "snapshot was taken with '/disks/a.adf' mounted, this is '/disks/b.adf'"}}));
    EXPECT_EQ(read(), "DEADBEEF");
    EXPECT_EQ(breakpointsDirty, 0);
    document.clear();
    const Json loaded = handler.Handle("load_state", Json{{"name", "boot"}});
    ASSERT_EQ(loaded.value("ok", false), true) << loaded;
    EXPECT_EQ(loaded["frame"], saved["frame"]);
    EXPECT_EQ(loaded["frameCount"], emulator.GetTotalFrames());
    EXPECT_EQ(read(), "11223344");
    EXPECT_EQ(breakpointsDirty, 1);

    // A state whose file cannot be written stays in memory and says so.
    vsl::core::EmulatorStateStore blocked(std::filesystem::path(folder) / "states" / "boot.vlst" / "sub");
    McpHost blockedHost;
    blockedHost.getEmulator = [&emulator] { return &emulator; };
    blockedHost.stateStore = &blocked;
    McpToolHandler blockedHandler{std::move(blockedHost)};
    const Json kept = blockedHandler.Handle("save_state", Json{{"name", "x"}, {"persist", true}});
    EXPECT_EQ(kept["ok"], true) << kept;
    EXPECT_EQ(kept["persisted"], false);
    EXPECT_EQ(kept.value("warning", "").rfind("kept in memory only: ", 0), 0u) << kept;

    const Json listed = handler.Handle("list_states", Json::object());
    EXPECT_EQ(listed["directory"], statesDir.string());
    ASSERT_EQ(listed["states"].size(), 1u) << listed;
    EXPECT_EQ(listed["states"][0]["name"], "boot");
    EXPECT_EQ(listed["states"][0]["document"], "/disks/a.adf");
    EXPECT_EQ(listed["states"][0]["persisted"], true);
    EXPECT_EQ(handler.Handle("delete_state", Json{{"name", "boot"}}), (Json{{"name", "boot"}, {"ok", true}}));
    EXPECT_FALSE(std::filesystem::exists(statesDir / "boot.vlst"));
    EXPECT_EQ(handler.Handle("list_states", Json::object())["states"], Json::array());
    std::filesystem::remove_all(folder);
}

// The chipset and extended CPU tools over the booting ROM: a copper list written into chip memory is
// listed word for word to its end, the copper pointers and colours agree with the chip registers read
// as memory, and the 68000's extended answer lists what it lacks.
TEST(McpMachineTools, CopperListsCustomAndExtendedRegistersOfTheRunningMachine)
{
    if (!std::filesystem::exists(kEmulationDir + "/puae_libretro.so"))
        GTEST_SKIP() << "the built-in core and its ROM are not built";
    AmigaEmulator emulator;
    ASSERT_TRUE(BootBlankDisk(emulator, 30));
    McpHost host;
    host.getEmulator = [&emulator] { return &emulator; };
    McpToolHandler handler{std::move(host)};

    // MOVE $0F00 to COLOR00, WAIT for line $40 and the blitter, a NOOP, the end, and one more word pair.
    ASSERT_EQ(handler.Handle("write_memory", Json{{"addr", "$70000"},
                                                  {"hex", "01800F004001000000017F0001FE1234FFFFFFFE0180"
                                                          "0FFF"}})["ok"],
              true);
    const Json list = handler.Handle("disassemble_copper", Json{{"source", " $70001 "}});
    EXPECT_EQ(list["source"], "Address") << list;
    EXPECT_EQ(list["start"], "00070000");
    EXPECT_EQ(list["stopReason"], "end");
    EXPECT_EQ(list["truncated"], false);
    ASSERT_EQ(list["instructions"].size(), 5u) << list;
    EXPECT_EQ(list["instructions"][0]["hex"], "01800F00");
    EXPECT_EQ(list["instructions"][0]["rawBytes"], Json::array({1, 128, 15, 0}));
    EXPECT_EQ(list["instructions"][0]["instruction"], "MOVE");
    EXPECT_EQ(list["instructions"][1]["instruction"], "WAIT");
    EXPECT_EQ(list["instructions"][1]["details"], "Wait for vpos >= 64 (+ blitter done)");
    EXPECT_EQ(list["instructions"][2]["details"], "Wait for blitter finished");
    EXPECT_EQ(list["instructions"][3]["instruction"], "NOOP");
    EXPECT_EQ(list["instructions"][3]["registerName"], "");
    EXPECT_EQ(list["instructions"][4]["text"], "WAIT End of Copperlist");
    const Json limited = handler.Handle("disassemble_copper", Json{{"source", 0x70000}, {"count", 2}});
    EXPECT_EQ(limited["stopReason"], "limit");
    EXPECT_EQ(limited["truncated"], true);
    EXPECT_EQ(handler.Handle("disassemble_copper", Json{{"source", 3.5}}),
              (Json{{"error", "source required (COP1, COP2, Trace, or an address)"}}));
    EXPECT_EQ(handler.Handle("disassemble_copper", Json{{"source", -4}}), (Json{{"error", "invalid copper address"}}));
    EXPECT_EQ(handler.Handle("disassemble_copper", Json{{"source", "xyz"}}),
              (Json{{"error", "source must be COP1, COP2, Trace, or an address"}}));
    EXPECT_EQ(handler.Handle("disassemble_copper", Json{{"source", "COP1"}, {"count", -1}}),
              (Json{{"error", "count must be >= 0"}}));
    EXPECT_EQ(handler.Handle("disassemble_copper", Json{{"source", "COP1"}, {"count", 2.0}}),
              (Json{{"error", "count must be an integer"}}));

    // The copper pointers and the colours as the chip registers read through memory.
    const Json custom = handler.Handle("get_custom_registers", Json::object());
    ASSERT_TRUE(custom.contains("pointers")) << custom;
    EXPECT_EQ(custom["colors"].size(), 32u);
    EXPECT_EQ(custom["pointers"]["bplpt"].size(), 8u);
    EXPECT_TRUE(custom["screenMode"].is_object());
    const std::string cop1 = handler.Handle("read_memory", Json{{"addr", "$DFF080"}, {"len", 4}})["hex"];
    EXPECT_EQ(custom["pointers"]["cop1lc"].get<std::string>(), cop1.substr(2, 6)) << custom["pointers"];
    const Json fromCop1 = handler.Handle("disassemble_copper", Json{{"source", "cop1lc"}, {"count", 1}});
    EXPECT_EQ(fromCop1["source"], "COP1");
    char even[9];
    std::snprintf(even, sizeof even, "%08X",
                  uint32_t(std::stoul(custom["pointers"]["cop1lc"].get<std::string>(), nullptr, 16)) & ~1u);
    EXPECT_EQ(fromCop1["start"], even);
    const Json trace = handler.Handle("disassemble_copper", Json{{"source", "Trace"}, {"count", 5}});
    EXPECT_EQ(trace["source"], "Trace");
    EXPECT_LE(trace["instructions"].size(), 5u);

    // A 68000: the stack pointers only, everything else listed with the CPUs that have it.
    const Json registers = handler.Handle("get_registers", Json::object());
    EXPECT_EQ(registers["cpu"]["model"], 68000) << registers;
    EXPECT_EQ(registers["cpu"]["fpu"], "None");
    ASSERT_TRUE(registers["stack"].contains("SSP")) << registers;
    EXPECT_FALSE(registers["stack"].contains("MSP"));
    EXPECT_TRUE(registers["flags"].contains("STOP"));
    const Json extended = handler.Handle("get_extended_cpu_registers", Json::object());
    EXPECT_EQ(extended["cpu"], (Json{{"fpu", "None"}, {"mmu", "None"}, {"model", 68000}})) << extended;
    EXPECT_EQ(extended["stack"]["SSP"], registers["stack"]["SSP"]);
    EXPECT_EQ(extended["activeStack"], registers["stack"]["active"]);
    // In supervisor mode A7 is the SSP.
    if (registers["flags"]["S"] == 1) {
        EXPECT_EQ(extended["stack"]["SSP"], registers["a"][7]);
    }
    EXPECT_FALSE(extended.contains("control"));
    EXPECT_FALSE(extended.contains("fpu"));
    ASSERT_EQ(extended["unsupported"].size(), 30u) << extended;
    EXPECT_EQ(extended["unsupported"][0], (Json{{"name", "MSP"}, {"supportedOn", "68020 / 68030 / 68040"}}));
    EXPECT_EQ(extended["unsupported"][19], (Json{{"name", "FP0"}, {"supportedOn", "68020+ with an FPU"}}));
    EXPECT_EQ(
        handler.Handle("get_extended_cpu_registers", Json{{"group", "fpu"}, {"variant", "RC"}})["unsupported"].size(),
        8u);
    EXPECT_EQ(handler.Handle("get_extended_cpu_registers", Json{{"group", "FPU"}}),
              (Json{{"error", "group must be control, mmu, fpu or all"}}));
}

// The longest line the 68020's disassembly writes: a MOVE.L between two full-format memory-indirect
// operands with both displacements of 32 bits, as m68k-linux-gnu-as assembles it, at the PC of an
// A1200. The status tool's instruction at the PC and the disassembly tool give the whole line the
// core's export writes into a large buffer: both operands with their displacements and live values.
TEST(McpMachineTools, TheInstructionAtThePcOfA68020IsWholeHoweverLongItsOperands)
{
    if (!std::filesystem::exists(kEmulationDir + "/puae_libretro.so")) GTEST_SKIP() << "the built-in core is not built";
    const std::string dir = ::testing::TempDir() + "mcp_long_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/long.s")
        << "move.l ([0x12345678,%a0,%d0.l*4],0x12345678),([0x12345678,%a1,%d1.l*8],0x12345678)\n";
    const std::string assemble = "m68k-linux-gnu-as -m68020 -o " + dir + "/long.o " + dir + "/long.s && " +
                                 "m68k-linux-gnu-objcopy -O binary " + dir + "/long.o " + dir + "/long.bin";
    ASSERT_EQ(std::system(assemble.c_str()), 0) << "m68k-linux-gnu-as did not assemble the line";
    const std::vector<uint8_t> words = ReadFile(dir + "/long.bin");
    std::filesystem::remove_all(dir);
    ASSERT_EQ(words.size(), 22u);

    AmigaEmulator emulator;
    emulator.SetUserVariable("puae_model", "A1200");
    ASSERT_TRUE(BootBlankDisk(emulator, 150));
    // User vectors 48-63 of chip RAM, which the ROM leaves alone; the registers point the operands there.
    constexpr uint32_t kPlace = 0x3C0;
    ASSERT_TRUE(emulator.WriteMemory(kPlace, words.data(), words.size()));
    std::string said;
    for (const char* set : {"r PC 3C0", "r A0 0", "r A1 0", "r D0 0", "r D1 0"})
        ASSERT_TRUE(emulator.ExecuteDebugCommand(set, said)) << set << ": " << said;

    char text[1024] = {}, hex[256] = {};
    uint32_t next = 0;
    ASSERT_TRUE(emulator.Disassemble(kPlace, text, sizeof text, hex, sizeof hex, next));
    const std::string whole = text;
    EXPECT_EQ(next, kPlace + 22);
    EXPECT_EQ(whole.rfind("MOVE.L ([A0,D0.L*4,$12345678.L],$12345678.L) == $", 0), 0u) << whole;
    EXPECT_NE(whole.find(",([A1,D1.L*8,$12345678.L],$12345678.L) == $"), std::string::npos) << whole;
    EXPECT_EQ(whole.back(), ']') << "the destination's live value ends the line: " << whole;
    EXPECT_GT(whole.size(), 127u) << "the line is short enough for the old buffer: " << whole;

    McpHost host;
    host.getEmulator = [&emulator] { return &emulator; };
    host.isRunning = [&emulator] { return emulator.IsRunning(); };
    McpToolHandler handler{std::move(host)};
    const Json registers = handler.Handle("get_registers", Json::object());
    EXPECT_EQ(registers["disasmAtPc"], "000003C0: " + std::string(hex) + "  " + whole) << registers;
    const Json listing = handler.Handle("disassemble", Json{{"addr", kPlace}, {"count", 1}});
    ASSERT_EQ(listing["lines"].size(), 1u) << listing;
    EXPECT_EQ(listing["lines"][0]["text"], whole) << listing;
    EXPECT_EQ(listing["lines"][0]["hex"], hex) << listing;
}

// get_status's host ports as the peers on this computer saw them: a TCP client of the serial port
// counts the bytes the machine sent (ports.s sends "PORTS"), a file takes what parallel.s prints; the
// loaded core's missing MIDI export and undeclared options leave those members out, which a machine
// without a core still shows from its settings.
TEST(McpMachineTools, StatusShowsTheHostPortsAsTheirPeersSawThem)
{
    const std::filesystem::path programs = std::filesystem::path(VSL_BINARY_DIR) / "tests" / "chip_programs";
    if (!std::filesystem::exists(kEmulationDir + "/puae_libretro.so") ||
        !std::filesystem::exists(programs / "ports.rom") || !std::filesystem::exists(programs / "parallel.rom"))
        GTEST_SKIP() << "the built-in core or the chip test programs are not built";
    const auto statusOf = [](AmigaEmulator& emulator) {
        McpHost host;
        host.getEmulator = [&emulator] { return &emulator; };
        McpToolHandler handler{std::move(host)};
        return handler.Handle("get_status", Json::object());
    };

    {
        AmigaEmulator idle;
        const Json status = statusOf(idle);
        EXPECT_EQ(status["serial"], (Json{{"mode", "off"}, {"target", ""}})) << status;
        EXPECT_EQ(status["parallel"], (Json{{"path", ""}})) << status;
        EXPECT_EQ(status["midi"], (Json{{"in", "none"}, {"inDevice", -1}, {"out", "none"}, {"outDevice", -2}}))
            << status;
        ASSERT_TRUE(status.contains("soundCard")) << status;
        EXPECT_EQ(status["soundCard"], idle.ResolveCoreVariable("puae_sound_board"));
        ASSERT_TRUE(status["network"].is_object()) << status;
        EXPECT_EQ(status["network"].size(), 3u) << status;
        EXPECT_TRUE(status["network"]["bsdsocket"].is_boolean() && status["network"]["uaenet"].is_boolean() &&
                    status["network"]["a2065"].is_string())
            << status;
    }

    AmigaEmulator emulator;
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator.LoadCore(kEmulationDir + "/puae_libretro.so"));
    emulator.SetUserVariable("puae_kickstart", (programs / "ports.rom").string());
    vsl::core::SerialPortTarget target;
    target.mode = vsl::core::SerialPortTarget::TcpListen;
    target.port = 0;
    std::string error;
    ASSERT_TRUE(emulator.SetSerialPort(target, error)) << error;
    const int port = emulator.GetSerialPortHost().ListeningPort();
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sockaddr_in own{};
    socklen_t ownSize = sizeof own;
    ASSERT_EQ(::getsockname(client, reinterpret_cast<sockaddr*>(&own), &ownSize), 0);
    const std::string printed = ::testing::TempDir() + "mcp_printer_" + std::to_string(::getpid()) + ".prn";
    ASSERT_TRUE(emulator.SetParallelOutput(printed, error)) << error;
    ASSERT_TRUE(emulator.LoadADF(std::vector<uint8_t>(901120, 0), "adf"));

    // Frames until the client has read the whole word (ports.s sends it at 9600 baud, in a few frames).
    std::string heard;
    for (int frame = 0; frame < 500 && heard.find("PORTS") == std::string::npos; ++frame) {
        emulator.StepOneFrame(false);
        char buffer[256];
        const ssize_t got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) heard.append(buffer, static_cast<size_t>(got));
    }
    ASSERT_NE(heard.find("PORTS"), std::string::npos) << "the client heard: " << heard;
    Json status = statusOf(emulator);
    const Json& serial = status["serial"];
    EXPECT_EQ(serial["mode"], "tcp-listen") << status;
    // The configured target (port 0: any free one), beside the connection the client made.
    EXPECT_EQ(serial["target"], "TCP://127.0.0.1:0") << status;
    EXPECT_EQ(serial["open"], true) << status;
    EXPECT_EQ(serial["connected"], true) << status;
    EXPECT_EQ(serial["bytesOut"], heard.size()) << status;
    EXPECT_EQ(serial["bytesDropped"], 0) << status;
    EXPECT_NE(serial["peer"].get<std::string>().find(std::to_string(ntohs(own.sin_port))), std::string::npos) << status;
    EXPECT_EQ(serial["error"], "") << status;
    EXPECT_EQ(status["parallel"], (Json{{"bytesWritten", 0}, {"error", ""}, {"open", true}, {"path", printed}}))
        << status;
    // What this core lacks is left out, not shown as configured.
    const bool midi = emulator.HasCoreExport("vsl_midi_set_devices");
    EXPECT_EQ(status.contains("midi"), midi) << status;
    const auto& declared = emulator.GetOptionDeclarations();
    EXPECT_EQ(status.contains("soundCard"), declared.count("puae_sound_board") != 0) << status;
    EXPECT_EQ(status.contains("network"), declared.count("puae_bsdsocket") != 0) << status;
    ::close(client);

    // The printer: the status counts what reached the file.
    emulator.UnloadCore();
    ASSERT_TRUE(emulator.LoadCore(kEmulationDir + "/puae_libretro.so"));
    emulator.SetUserVariable("puae_kickstart", (programs / "parallel.rom").string());
    ASSERT_TRUE(emulator.SetParallelOutput(printed, error)) << error;
    ASSERT_TRUE(emulator.LoadADF(std::vector<uint8_t>(901120, 0), "adf"));
    const std::string text = "Printed on the parallel port.\n";  // parallel.s's text
    const auto fileText = [&] {
        std::ifstream in(printed, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    for (int frame = 0; frame < 600 && fileText().size() < text.size(); ++frame) emulator.StepOneFrame(false);
    status = statusOf(emulator);
    ASSERT_EQ(fileText(), text) << status;
    EXPECT_EQ(status["parallel"]["bytesWritten"], text.size()) << status;
    std::filesystem::remove(printed);
}

// A named state taken with the beam half-way down the field comes back at that beam position, with
// the same registers, and the machine runs on from it as it did from the moment of the save: chip RAM
// five frames on is byte for byte the same both times.
TEST(McpMachineTools, AStateSavedMidFrameResumesWhereTheBeamWas)
{
    if (!std::filesystem::exists(kEmulationDir + "/puae_libretro.so"))
        GTEST_SKIP() << "the built-in core and its ROM are not built";
    std::string folder = (std::filesystem::temp_directory_path() / "vsl_mcp_midframe_XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    vsl::core::EmulatorStateStore store(std::filesystem::path(folder) / "states");
    AmigaEmulator emulator;
    ASSERT_TRUE(BootBlankDisk(emulator, 60));
    McpHost host;
    host.getEmulator = [&emulator] { return &emulator; };
    host.stateStore = &store;
    McpToolHandler handler{std::move(host)};

    const auto runUntilBreak = [&emulator] {
        for (int frame = 0; frame < 3; ++frame) {
            emulator.RunForStep();
            if (emulator.IsDebugBreakPending()) return true;
        }
        return false;
    };
    emulator.ArmBeamBreak(150, 40);
    emulator.ArmDebugTrace();
    ASSERT_TRUE(runUntilBreak());
    ASSERT_TRUE(emulator.ConsumeBeamHit());
    emulator.ArmBeamBreak(-1, -1);
    const Json beam = handler.Handle("get_status", Json::object())["beam"];
    ASSERT_EQ(beam, (Json{{"hpos", 40}, {"vpos", 150}}));
    const Json registers = handler.Handle("get_registers", Json::object());
    ASSERT_EQ(handler.Handle("save_state", Json{{"name", "mid"}}).value("ok", false), true);

    // Five frames on from the save, twice: straight on, and from the loaded state.
    const auto chipAfterFiveFrames = [&] {
        emulator.ArmDebugTrace();
        for (int frame = 0; frame < 5; ++frame) {
            emulator.RunForStep();
            EXPECT_FALSE(emulator.IsDebugBreakPending()) << "a break with nothing armed";
        }
        std::vector<uint8_t> chip;
        for (const AmigaEmulator::MemoryRegion& region : emulator.GetMemoryRegions())
            if (region.host != nullptr && region.base == 0) chip.assign(region.host, region.host + region.size);
        return chip;
    };
    const std::vector<uint8_t> straightOn = chipAfterFiveFrames();
    ASSERT_GT(straightOn.size(), 0u);
    ASSERT_NE(handler.Handle("get_status", Json::object())["beam"], beam);
    ASSERT_EQ(handler.Handle("load_state", Json{{"name", "mid"}}).value("ok", false), true);
    EXPECT_EQ(handler.Handle("get_status", Json::object())["beam"], beam);
    EXPECT_EQ(handler.Handle("get_registers", Json::object()), registers);
    const std::vector<uint8_t> fromTheState = chipAfterFiveFrames();
    EXPECT_TRUE(fromTheState == straightOn) << "chip RAM differs five frames after the restore";
    std::filesystem::remove_all(folder);
}
