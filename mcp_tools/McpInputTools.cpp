#include "mcp_tools/McpInputTools.h"

#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/RetroKeyNames.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::Err;

constexpr int64_t kMaxHoldFrames = 10000;
constexpr int64_t kMaxFramesPerKey = 1000;
constexpr size_t kMaxTypedBytes = 1024;
constexpr int kLeftShift = 304;

// Joystick arguments and the libretro joypad buttons they hold.
constexpr std::array<std::pair<const char*, int>, 6> kButtons = {
    {{"up", 4}, {"down", 5}, {"left", 6}, {"right", 7}, {"fire", 0}, {"fire2", 8}}};

// The hold of a press: at least 1 frame, at most 10000; nullopt with the refusal in `error`.
std::optional<uint32_t> HoldFrames(const Json& args, int64_t fallback, Json& error)
{
    if (!args.contains("durationFrames")) return static_cast<uint32_t>(fallback);
    const Json& value = args["durationFrames"];
    if (!value.is_number_integer()) {
        error = Err("durationFrames must be an integer");
        return std::nullopt;
    }
    if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(kMaxHoldFrames)) return kMaxHoldFrames;
    const int64_t frames = value.get<int64_t>();
    if (frames < 1) {
        error = Err("durationFrames must be >= 1");
        return std::nullopt;
    }
    return static_cast<uint32_t>(std::min(frames, kMaxHoldFrames));
}

Json ClickMouse(const Json& args, AmigaEmulator& emulator)
{
    if (!args.is_object() || !args.contains("button") || !args["button"].is_string())
        return Err("button required (left or right)");
    const std::string button = mcp::UpperTrimmed(args["button"].get<std::string>());
    if (button != "LEFT" && button != "RIGHT") return Err("button must be left or right");
    Json error;
    const std::optional<uint32_t> frames = HoldFrames(args, 1, error);
    if (!frames) return error;
    emulator.ClickMouseButton(button == "LEFT" ? 0 : 1, *frames);
    return Json{{"button", button == "LEFT" ? "left" : "right"},
                {"durationFrames", *frames},
                {"ok", true},
                {"releaseFrame", emulator.GetTotalFrames() + *frames}};
}

Json PressKey(const Json& args, AmigaEmulator& emulator, const McpHost& host)
{
    if (!args.is_object() || !args.contains("key"))
        return Err(R"(key required (a key name like "F1" / "Return", or a RETROK number))");
    const Json& key = args["key"];
    int code = 0;
    if (key.is_string()) {
        if (!LookupRetroKey(key.get<std::string>(), code))
            return Err("unknown key '" + key.get<std::string>() +
                       "'. Names are case-insensitive, e.g. F1, Return, Escape, Space, Num1, Kp5, Up, LeftBracket.");
    } else if (key.is_number_integer()) {
        const bool tooBig = key.is_number_unsigned() && key.get<uint64_t>() > 322;
        if (tooBig || key.get<int64_t>() < 1 || key.get<int64_t>() > 322) return Err("key number out of range (1-322)");
        code = static_cast<int>(key.get<int64_t>());
    } else {
        return Err("key must be a string name or an integer RETROK code");
    }
    Json error;
    const std::optional<uint32_t> frames = HoldFrames(args, 2, error);
    if (!frames) return error;
    std::vector<int> modifiers;
    if (args.contains("modifiers")) {
        if (!args["modifiers"].is_array()) return Err("modifiers must be an array of strings");
        for (const Json& modifier : args["modifiers"]) {
            if (!modifier.is_string()) return Err("modifiers must be an array of strings");
            int modifierCode = 0;
            if (!LookupModifierKey(modifier.get<std::string>(), modifierCode))
                return Err("unknown modifier '" + modifier.get<std::string>() +
                           "' (shift, ctrl, alt, lalt, ralt, amiga/meta, and l/r variants)");
            modifiers.push_back(modifierCode);
        }
    }
    const AmigaEmulator::KeyPressResult press = emulator.PressKey(code, *frames, modifiers);
    const char* keyName = RetroKeyName(code);
    Json answer{{"code", code},
                {"durationFrames", *frames},
                {"key", keyName != nullptr ? std::string(keyName) : std::to_string(code)},
                {"ok", true},
                {"pressFrame", press.pressFrame},
                {"queued", press.queued},
                {"releaseFrame", press.releaseFrame}};
    if (host.frameCount) answer["frameCount"] = host.frameCount();
    if (press.queued)
        answer["note"] = "the same key was still held by an earlier press, so this one was queued behind it and goes "
                         "down at pressFrame. The machine must reach that frame (resume / step_frame / "
                         "run_until_frame) for it to land.";
    else if (host.isPaused && host.isPaused())
        answer["note"] = "emulator is paused; the press lands once frames advance (resume / step_frame / "
                         "run_until_frame).";
    return answer;
}

Json TypeText(const Json& args, AmigaEmulator& emulator)
{
    if (!args.is_object() || !args.contains("text") || !args["text"].is_string()) return Err("text required");
    const std::string text = args["text"].get<std::string>();
    if (text.empty()) return Err("text must not be empty");
    if (text.size() > kMaxTypedBytes) return Err("text too long (max 1024 characters)");
    int64_t framesPerKey = 2;
    if (args.contains("framesPerKey")) {
        const Json& value = args["framesPerKey"];
        if (!value.is_number_integer()) return Err("framesPerKey must be an integer");
        const bool huge = value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(kMaxFramesPerKey);
        framesPerKey = huge ? kMaxFramesPerKey : value.get<int64_t>();
        if (framesPerKey < 2)
            return Err("framesPerKey must be >= 2 (one frame held, one frame released, so repeated characters "
                       "register as separate presses)");
        framesPerKey = std::min(framesPerKey, kMaxFramesPerKey);
    }
    // Every character is mapped before anything is pressed: a refusal leaves nothing queued.
    std::vector<KeyStroke> strokes;
    for (size_t i = 0; i < text.size(); ++i) {
        KeyStroke stroke;
        if (!AsciiToKeyStroke(text[i], stroke)) {
            // A control byte or a byte of a multi-byte character is named by its code: raw, it would
            // break the answer's text.
            const unsigned char byte = static_cast<unsigned char>(text[i]);
            const std::string shown =
                byte >= 0x20 && byte < 0x7F ? "'" + std::string(1, text[i]) + "'" : fmt::format("0x{:02X}", byte);
            return Err("no key mapping for character " + shown + " at index " + std::to_string(i) +
                       " (printable ASCII, newline, tab and backspace only)");
        }
        strokes.push_back(stroke);
    }
    const uint64_t start = emulator.GetTotalFrames();
    uint64_t release = start;
    for (size_t i = 0; i < strokes.size(); ++i) {
        const std::vector<int> modifiers = strokes[i].shift ? std::vector<int>{kLeftShift} : std::vector<int>{};
        release = emulator
                      .PressKeyAt(strokes[i].key, start + i * uint64_t(framesPerKey),
                                  static_cast<uint32_t>(framesPerKey - 1), modifiers)
                      .releaseFrame;
    }
    return Json{{"characters", text.size()},
                {"framesPerKey", framesPerKey},
                {"note", "queued; advance the machine with step_frame or resume until frameCount reaches releaseFrame"},
                {"ok", true},
                {"releaseFrame", release},
                {"startFrame", start}};
}

Json SetJoystick(const Json& args, AmigaEmulator& emulator)
{
    int64_t port = 1;
    if (args.is_object() && args.contains("port")) {
        if (!args["port"].is_number_integer()) return Err("port must be 0 or 1");
        port = args["port"].get<int64_t>();
    }
    if (port != 0 && port != 1) return Err("port must be 0 (mouse port, JOY0DAT) or 1 (joystick port, JOY1DAT)");
    const int retroPort = static_cast<int>(1 - port);
    if (!emulator.EnsureJoypadPortDevice(retroPort))
        return Err("could not attach a joypad to Amiga port " + std::to_string(port));
    bool given = false;
    for (const auto& [button, id] : kButtons) {
        if (!args.is_object() || !args.contains(button)) continue;
        if (!args[button].is_boolean()) return Err(std::string(button) + " must be a boolean");
        emulator.SetInjectedJoypadButton(retroPort, id, args[button].get<bool>());
        given = true;
    }
    if (args.is_object() && args.contains("release")) {
        if (args["release"].get<bool>()) emulator.ClearInjectedJoypad(retroPort);
    } else if (!given) {
        return Err("give at least one of up/down/left/right/fire/fire2, or release:true");
    }
    const uint16_t mask = emulator.GetInjectedJoypadMask(retroPort);
    Json state = Json::object();
    for (const auto& [button, id] : kButtons) state[button] = ((mask >> id) & 1) != 0;
    Json answer{{"dataRegister", port == 1 ? "JOY1DAT" : "JOY0DAT"},
                {"dataRegisterAddr", port == 1 ? "DFF00C" : "DFF00A"},
                {"fireBit", port == 1 ? "CIA-A PRA bit 7" : "CIA-A PRA bit 6"},
                {"ok", true},
                {"port", port},
                {"retroPort", retroPort},
                {"state", std::move(state)}};
    if (port == 0)
        answer["note"] = "Amiga port 0 is shared with the emulated mouse. A joystick is now attached there, so "
                         "click_mouse / mouse motion no longer reach the guest on this port until the emulator is "
                         "restarted (start/stop).";
    return answer;
}

}  // namespace

void AppendMcpInputTools(mcp::McpToolTable& tools, const McpHost& host)
{
    tools
        .Add(
            270, "click_mouse",
            R"~(Click the Amiga mouse's left or right button for a configurable number of emulated frames. The mouse lives on the Amiga's port 0; if set_joystick has attached a joystick there (port:0), this no longer reaches the guest until the emulator is restarted. The injected button is independent of physical mouse capture and releases automatically after durationFrames (default 1, maximum 10000). This also works while paused; use step_frame or resume to advance the click.)~",
            Json::object({{"button", Json{{"type", "string"}, {"enum", Json::array({"left", "right"})}}},
                          {"durationFrames", Json{{"type", "integer"},
                                                  {"minimum", 1},
                                                  {"maximum", 10000},
                                                  {"default", 1},
                                                  {"description", "click duration in emulated frames"}}}}),
            Json::array({"button"}))
        .Run([](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr || !emulator->IsRunning()) return Err("emulator not running");
            return ClickMouse(args, *emulator);
        });
    tools
        .Add(
            280, "press_key",
            R"~(Press an Amiga keyboard key for a number of emulated frames, then release it automatically. The injected hold is independent of the physical keyboard and survives losing window focus. Works while paused: the press only advances under step_frame or resume. Keys are named (case-insensitive, e.g. "F1", "Return", "Escape", "Space", "Num1" for the top-row 1, "Kp5" for the keypad, "Up"), or given as a raw RETROK number. Raw Amiga/CIA keycodes are not accepted: the core translates a key press into the correct raw code on the emulated keyboard line, so a program reading raw codes still sees the right one.)~"
            "\n"
            R"~(Repeated presses of the same key QUEUE rather than merge. Two press_key calls made on the same frame - which is every call made while paused, since the frame counter is not advancing - used to collapse into one longer hold, so the guest saw a single keystroke while both calls returned ok:true. The second press is now scheduled after the first has been released, with one frame of key-up between them. The reply carries `pressFrame` (when the key actually goes down), `releaseFrame`, and `queued`:true when it had to wait behind an earlier press. Nothing lands until frames advance: run the machine to at least releaseFrame with resume, step_frame or run_until_frame.)~",
            Json::object({{"key", Json{{"type", Json::array({"string", "integer"})},
                                       {"description", "key name or RETROK code"}}},
                          {"durationFrames", Json{{"type", "integer"},
                                                  {"minimum", 1},
                                                  {"maximum", 10000},
                                                  {"default", 2},
                                                  {"description", "hold duration in emulated frames"}}},
                          {"modifiers",
                           Json{{"type", "array"},
                                {"items", Json{{"type", "string"}}},
                                {"description", "modifier keys held for the same window: shift, ctrl, alt, lalt, ralt, "
                                                "amiga/meta (l/r variants accepted)"}}}}),
            Json::array({"key"}))
        .Run([&host](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr || !emulator->IsRunning()) return Err("emulator not running");
            return PressKey(args, *emulator, host);
        });
    tools
        .Add(
            290, "type_text",
            R"~(Type an ASCII string on the Amiga keyboard. The whole string is queued up front as timed key presses, so call this once and then advance the machine with step_frame or resume until frameCount reaches the returned releaseFrame. Assumes a US keyboard layout (which is what the core's default translation uses). Supports printable ASCII plus newline (Return), tab and backspace; any unmappable character is rejected before anything is queued.)~",
            Json::object(
                {{"text", Json{{"type", "string"}, {"description", "text to type (max 1024 chars)"}}},
                 {"framesPerKey", Json{{"type", "integer"},
                                       {"minimum", 2},
                                       {"maximum", 1000},
                                       {"default", 2},
                                       {"description", "emulated frames per character; the key is held for all but the "
                                                       "last frame so repeated characters register separately"}}}}),
            Json::array({"text"}))
        .Run([](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr || !emulator->IsRunning()) return Err("emulator not running");
            return TypeText(args, *emulator);
        });
    tools
        .Add(
            300, "set_joystick",
            R"~(Set an emulated joystick's directions and fire buttons. Level-triggered: each named button stays held until you change it, unlike press_key's auto-release. Omitted buttons keep their current state; pass release:true to let go of everything. Works while paused; the state is sampled as the machine runs.)~"
            "\n"
            R"~(`port` is an AMIGA PORT NUMBER, matching the hardware:)~"
            "\n"
            R"~(  port 1 (DEFAULT) = the joystick port: JOY1DAT ($DFF00C), fire on CIA-A PRA bit 7.)~"
            "\n"
            R"~(  port 0           = the mouse port:    JOY0DAT ($DFF00A), fire on CIA-A PRA bit 6.)~"
            "\n"
            R"~(Port 1 is where a joystick normally goes and is what a one-player game reads, which is why it is the default - calls that omit `port` behave exactly as before. NOTE for anyone carrying over older code: this tool used to call the joystick port "0" and reject port 1 outright. The numbers now follow the hardware, so an explicit port:0 means the MOUSE port and drives different registers than it used to. Set both ports to test two-player input.)~"
            "\n"
            R"~(The Amiga's port 0 is shared with the emulated mouse - one socket, one set of pins, exactly as on real hardware. Driving a joystick there attaches one in the mouse's place, and click_mouse / mouse motion stop reaching the guest on that port until the emulator is restarted (stop then start). Port 1 never disturbs the mouse.)~"
            "\n"
            R"~(To confirm a port moved, read its data register: JOY0DAT ($DFF00A) and JOY1DAT ($DFF00C) are live chipset reads, available through read_memory and in get_custom_registers, and a held direction shows up in the matching one while the other stays at rest. Both read 0000 with nothing held, so sample them WITH a direction applied - a rest reading tells you nothing. Fire buttons are not in those registers; they are CIA-A PRA bits 7 (port 1) and 6 (port 0), readable at $BFE001.)~"
            "\n"
            R"~(The reply echoes the hardware it drove - port, dataRegister (JOY0DAT|JOY1DAT), dataRegisterAddr, fireBit - plus `state`, the level of every button after the call, so there is no need to dump registers to find out which port moved.)~",
            Json::object({{"port", Json{{"type", "integer"},
                                        {"enum", Json::array({0, 1})},
                                        {"default", 1},
                                        {"description",
                                         "Amiga port number: 1 = joystick port (JOY1DAT, PRA bit 7, default), 0 = "
                                         "mouse port (JOY0DAT, PRA bit 6, displaces the emulated mouse)"}}},
                          {"up", Json{{"type", "boolean"}}},
                          {"down", Json{{"type", "boolean"}}},
                          {"left", Json{{"type", "boolean"}}},
                          {"right", Json{{"type", "boolean"}}},
                          {"fire", Json{{"type", "boolean"}, {"description", "primary fire button"}}},
                          {"fire2", Json{{"type", "boolean"}, {"description", "second button"}}},
                          {"release", Json{{"type", "boolean"}, {"description", "release every button"}}}}),
            Json::array())
        .Run([](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr || !emulator->IsRunning()) return Err("emulator not running");
            return SetJoystick(args, *emulator);
        });
}

}  // namespace vsl::core
