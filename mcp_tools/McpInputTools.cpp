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

std::optional<Json> DispatchInputTool(const std::string& name, const Json& args, AmigaEmulator* emulator,
                                      const McpHost& host)
{
    if (name != "click_mouse" && name != "press_key" && name != "type_text" && name != "set_joystick")
        return std::nullopt;
    if (emulator == nullptr || !emulator->IsRunning()) return Err("emulator not running");
    if (name == "click_mouse") return ClickMouse(args, *emulator);
    if (name == "press_key") return PressKey(args, *emulator, host);
    if (name == "type_text") return TypeText(args, *emulator);
    return SetJoystick(args, *emulator);
}

}  // namespace vsl::core
