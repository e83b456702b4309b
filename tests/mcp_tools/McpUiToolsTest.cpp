// The tools for the program's own interface over a host record of stand-ins: what each answers
// without its hooks, every refusal with its exact text (and that nothing reached the interface
// then), what the tools hand the interface (window names, dock requests, capture requests, input
// events) and the answers they build from what comes back.

#include "mcp_tools/McpUiTools.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using vsl::core::McpHost;
using vsl::core::UiCaptureRequest;
using vsl::core::UiCaptureResult;
using vsl::core::UiDockRequest;
using vsl::core::UiInputEvent;
using Json = nlohmann::json;

namespace {

// Every test calls a tool through this one helper. The dispatcher answers an empty optional for a
// name it does not handle; that becomes a plain JSON string, which can never equal the JSON
// objects the tools answer with, so one EXPECT_EQ covers both outcomes.
Json Tool(const std::string& tool, const Json& args, const McpHost& host)
{
    const std::optional<Json> answer = vsl::core::DispatchMcpUiTool(tool, args, host);
    return answer ? *answer : Json("not a UI tool");
}

// Builds the whole expected answer rather than just its text: comparing complete objects also
// fails a refusal that carries an extra field beside "error".
Json Refused(const std::string& text)
{
    return Json{{"error", text}};
}

// A host whose every interface hook records what it was given and answers as the test sets.
struct StandIn {
    // Entries stand in call order, so back() is the latest call. The open, close, focus, rect,
    // workspace and profile hooks share this list; docking, captures and input have lists of their
    // own.
    std::vector<std::string> calls;  // "hook:argument"
    std::vector<UiDockRequest> docks;
    std::vector<UiCaptureRequest> captures;
    // Holds accepted events only: injectInput asks for the refusal first and records afterwards,
    // while the window and dock hooks record even a call they then refuse.
    std::vector<UiInputEvent> events;
    // The picture that the next takeCapture hands out. Empty means none is ready, which makes a
    // screenshot tool post a request instead.
    std::optional<UiCaptureResult> finished;
    std::string refusal;  // when not empty, every hook that can refuse refuses with it
    // The limit as the hook received it, that is after the tool has applied its default and its
    // ceiling.
    int logLimit = 0;
    // The hooks in here capture the address of this StandIn, so it has to stay where it was built;
    // the hooks of a copy would still write into the original.
    McpHost host;

    StandIn()
    {
        // Returns true for "go on", so a hook can return its result directly. Each hook takes its
        // own copy because this local is gone once the constructor ends; the copy reads refusal
        // through this at call time, so a test may change the text between two calls.
        const auto refuse = [this](std::string& error) {
            if (refusal.empty()) return true;
            error = refusal;
            return false;
        };
        // The three windows differ in what the filters look at: Log is registered and open without
        // a group, Sprites is registered in a group but neither open nor existing, and files is
        // open but not registered.
        host.uiLayout = [] {
            vsl::core::UiLayoutSnapshot snapshot;
            snapshot.available = true;
            vsl::core::UiWindowInfo log;
            log.name = "Log";
            log.imguiId = "Log";
            log.registered = true;
            log.open = true;
            log.exists = true;
            // y is not set here, and the rectangle check further down expects it to arrive as 0.0.
            log.x = 10;
            log.width = 300;
            log.height = 200;
            // open and exists are left alone, and the expected listing shows both as false and has
            // no "rect" for this window.
            vsl::core::UiWindowInfo sprites;
            sprites.name = "Sprites";
            sprites.imguiId = "Sprites##debugger";
            sprites.group = "Debugger";
            sprites.registered = true;
            // registered is not set, which is what makes the listing call this window
            // "unregistered". Its name also differs from its imguiId, so the two cannot be mixed
            // up unnoticed.
            vsl::core::UiWindowInfo list;
            list.name = "files";
            list.imguiId = "disk.adf###files";
            list.open = true;
            list.exists = true;
            list.docked = true;
            // The value has its top bit set, so it does not fit a signed 32-bit integer; the
            // answer must still show it as "0xAD001234".
            list.dockNodeId = 0xAD001234;
            list.isSelectedTab = true;
            list.hostPanel = "Documents";
            snapshot.windows = {log, sprites, list};
            return snapshot;
        };
        // The call is recorded before the refusal is decided, so an empty list proves that the
        // hook was never reached, not merely that it refused.
        host.setWindowOpen = [this, refuse](const std::string& name, bool open, std::string& error) {
            calls.push_back(std::string(open ? "open:" : "close:") + name);
            return refuse(error);
        };
        host.focusWindow = [this, refuse](const std::string& name, std::string& error) {
            calls.push_back("focus:" + name);
            return refuse(error);
        };
        host.dockWindow = [this, refuse](const UiDockRequest& request, std::string& error) {
            docks.push_back(request);
            return refuse(error);
        };
        // This hook ignores refusal and always accepts. A refused screenshot_window therefore gets
        // its error from windowCaptureRect, and captures shows whether a request was posted
        // regardless.
        host.requestCapture = [this](const UiCaptureRequest& request, std::string&) {
            captures.push_back(request);
            return true;
        };
        // Moving out of an optional leaves it engaged with a moved-from value. Without the reset
        // the next screenshot call would find that emptied result instead of none.
        host.takeCapture = [this] {
            std::optional<UiCaptureResult> taken = std::move(finished);
            finished.reset();
            return taken;
        };
        // On a refusal the request is left as it came. On success wholeWindow turns false, and
        // that is how the test recognises in captures that the rectangle was used.
        host.windowCaptureRect = [this, refuse](const std::string& name, UiCaptureRequest& request,
                                                std::string& error) {
            calls.push_back("rect:" + name);
            if (!refuse(error)) return false;
            request.wholeWindow = false;
            request.x = 5;
            request.width = 50;
            return true;
        };
        host.listWorkspaces = [] { return std::vector<std::string>{"Tosec", "Debug"}; };
        host.loadWorkspace = [this, refuse](const std::string& name, std::string& error) {
            calls.push_back("load:" + name);
            return refuse(error);
        };
        host.saveWorkspace = [this, refuse](const std::string& name, std::string& error) {
            calls.push_back("save:" + name);
            return refuse(error);
        };
        host.screenProfileName = [] { return std::string("lores"); };
        host.setScreenProfile = [this, refuse](const std::string& name, std::string& error) {
            calls.push_back("profile:" + name);
            return refuse(error);
        };
        // Only "Tosec" has a layout for the current profile, so list_workspaces has to name the
        // other one, "Debug", under "scaled".
        host.workspaceHasProfileLayout = [](const std::string& name) { return name == "Tosec"; };
        // The level is repeated in the message, so "boom Error" in the answer shows that the
        // filter reached the hook. One entry against a total of 3 keeps "count" and "total" apart.
        host.uiLogSnapshot = [this](int32_t limit, const std::string& level) {
            logLimit = limit;
            vsl::core::UiLogSnapshot snapshot;
            snapshot.available = true;
            snapshot.total = 3;
            snapshot.truncated = true;
            snapshot.entries = {{"Error", "boom " + level}};
            return snapshot;
        };
        host.imguiIni = [] { return std::string("[Window][Log]\n"); };
        // A refused event leaves no trace, so the length of events equals the number of inputs
        // that were accepted.
        host.injectInput = [this, refuse](const UiInputEvent& event, std::string& error) {
            if (!refuse(error)) return false;
            events.push_back(event);
            return true;
        };
        // Constantly false, so the input tools answer on their first run in these tests; a busy
        // interface is not covered here.
        host.inputBusy = [] { return false; };
    }
};

}  // namespace

TEST(McpUiToolsTest, WithoutItsHooksEachToolSaysWhichAreMissing)
{
    const McpHost none;
    // One row per tool with the hint it must give. Tools that depend on the same group of hooks
    // share the same wording.
    const struct {
        const char* tool;
        const char* hint;
    } cases[] = {
        {"list_windows", "the UI introspection hooks are not wired up"},
        {"get_window_layout", "the UI introspection hooks are not wired up"},
        {"open_window", "the UI window hooks are not wired up"},
        {"close_window", "the UI window hooks are not wired up"},
        {"focus_window", "the UI window hooks are not wired up"},
        {"dock_window", "the UI window hooks are not wired up"},
        {"screenshot_app", "the application capture hooks are not wired up"},
        {"screenshot_window", "the application capture hooks are not wired up"},
        {"list_workspaces", "the workspace hooks are not wired up"},
        {"load_workspace", "the workspace hooks are not wired up"},
        {"save_workspace", "the workspace hooks are not wired up"},
        {"set_screen_profile", "the screen profile hooks are not wired up"},
        {"get_ui_log", "the UI log hook is not wired up"},
        {"get_imgui_ini", "the layout hook is not wired up"},
        {"ui_click", "the UI input hooks are not wired up"},
        {"ui_press_key", "the UI input hooks are not wired up"},
        {"ui_type_text", "the UI input hooks are not wired up"},
    };
    // Compares only the counts, so a tool added to McpUiToolNames fails here until it has a row in
    // the table as well.
    ASSERT_EQ(std::size(cases), vsl::core::McpUiToolNames().size());
    // The hooks are looked at before any argument, so even bad arguments get the hint.
    for (const auto& c : cases)
        EXPECT_EQ(Tool(c.tool, Json{{"window", 5}}, none), (Json{{"available", false}, {"hint", c.hint}})) << c.tool;
    // A name outside this set yields no answer at all instead of an error object, so a caller can
    // tell "not mine" from "refused".
    EXPECT_EQ(Tool("get_status", Json::object(), none), Json("not a UI tool"));
}

TEST(McpUiToolsTest, RefusalsKeepTheInterfaceUntouched)
{
    const std::string keyRequired = R"(key is required and must be a string (e.g. "F5", "Enter", "A"))";
    // Some rows fix more than a text. An array in place of the argument object is refused like a
    // missing field. The ui_click row with both a bad button and a bad action expects the button
    // text, so the button is checked first. The row with a bad direction gives no target, so
    // leaving the target out is no error in itself.
    const struct {
        const char* tool;
        Json args;
        Json answer;
    } cases[] = {
        {"open_window", Json::object(), Refused("window is required and must be a string")},
        {"close_window", Json{{"window", 3}}, Refused("window is required and must be a string")},
        {"focus_window", Json::array(), Refused("window is required and must be a string")},
        {"dock_window", Json{{"window", "Log"}, {"target", "side"}},
         Refused("target must be one of: main, panel, window, float")},
        {"dock_window", Json{{"window", "Log"}, {"target", "panel"}},
         Refused("target 'panel' requires a `panel` name")},
        {"dock_window", Json{{"window", "Log"}, {"target", "window"}, {"targetWindow", 1}},
         Refused("target 'window' requires a `targetWindow` name")},
        {"dock_window", Json{{"window", "Log"}, {"direction", "over"}},
         Refused("direction must be one of: tab, left, right, up, down")},
        {"screenshot_app", Json{{"maxWidth", -1}}, Refused("maxWidth must be >= 0 (0 means no downscaling)")},
        {"screenshot_window", Json{{"maxWidth", 10}}, Refused("window is required and must be a string")},
        {"screenshot_window", Json{{"window", "Log"}, {"maxWidth", -5}},
         Refused("maxWidth must be >= 0 (0 means no downscaling)")},
        {"load_workspace", Json::object(), Refused("name is required and must be a string")},
        {"save_workspace", Json{{"name", false}}, Refused("name is required and must be a string")},
        {"set_screen_profile", Json::object(), Refused(R"(profile is required and must be "hires" or "lores")")},
        {"ui_click", Json{{"x", 10}}, Refused("x and y are required (application coordinates)")},
        {"ui_click", Json{{"x", 1}, {"y", 2}, {"button", "side"}, {"action", "hover"}},
         Refused("button must be one of: left, right, middle")},
        {"ui_click", Json{{"x", 1}, {"y", 2}, {"action", "hover"}},
         Refused("action must be one of: click, move, down, up")},
        {"ui_press_key", Json::object(), Refused(keyRequired)},
        {"ui_type_text", Json{{"text", 12}}, Refused("text is required and must be a string")},
        {"ui_type_text", Json{{"text", std::string(4097, 'a')}}, Refused("text is capped at 4096 characters")},
    };
    for (const auto& c : cases) {
        // A fresh host for each row, so a record left by one tool cannot be blamed on the next.
        // Its refusal is empty, so any error must come from the tool itself.
        StandIn standIn;
        // The arguments in the failure message are cut to 80 characters because one row carries a
        // text of 4097.
        EXPECT_EQ(Tool(c.tool, c.args, standIn.host), c.answer) << c.tool << " " << c.args.dump().substr(0, 80);
        EXPECT_TRUE(standIn.calls.empty() && standIn.docks.empty() && standIn.captures.empty() &&
                    standIn.events.empty())
            << c.tool << " reached the interface";
    }

    // The interface's own refusals come back word for word.
    StandIn refusing;
    refusing.refusal = "panel 'Documents' is permanent and cannot be closed";
    EXPECT_EQ(Tool("close_window", Json{{"window", "Documents"}}, refusing.host), Refused(refusing.refusal));
    // The same host is used again: the hooks read refusal when they are called, so assigning a new
    // text is enough.
    refusing.refusal = "unknown window: 'Ghost' (call list_windows for the addressable names)";
    EXPECT_EQ(Tool("screenshot_window", Json{{"window", "Ghost"}}, refusing.host), Refused(refusing.refusal));
    // The rectangle is looked up before anything is posted. In the opposite order a capture for an
    // unknown window would already be waiting here.
    EXPECT_TRUE(refusing.captures.empty()) << "a refused window posted a capture";
    refusing.refusal = "unknown key name: 'Hyper'; use ImGui names such as F5, Enter, Escape, LeftArrow, Keypad0";
    EXPECT_EQ(Tool("ui_press_key", Json{{"key", "Hyper"}}, refusing.host), Refused(refusing.refusal));
}

// One host serves the whole test, so docks, captures, events and calls keep growing. The sizes and
// indexes checked below depend on the order of the calls above them.
TEST(McpUiToolsTest, WhatTheToolsHandTheInterfaceAndWhatTheyAnswer)
{
    StandIn s;
    // Windows.
    const Json listed = Tool("list_windows", Json{{"group", "debugger"}}, s.host);
    // "debugger" finds the group "Debugger", so the filter ignores case. Log and files fall out,
    // which gives a filteredOut of 2.
    EXPECT_EQ(listed, (Json{{"available", true},
                            {"count", 1},
                            {"filteredOut", 2},
                            {"windows", Json::array({Json{{"exists", false},
                                                          {"group", "Debugger"},
                                                          {"imguiId", "Sprites##debugger"},
                                                          {"kind", "window"},
                                                          {"name", "Sprites"},
                                                          {"open", false}}})}}));
    // Only Log passes both filters: Sprites is not open, and files is open but unregistered.
    const Json open = Tool("list_windows", Json{{"openOnly", true}, {"includeUnregistered", false}}, s.host);
    // An ASSERT, because the next line reads windows[0], and indexing a const JSON array past its
    // end is undefined behaviour.
    ASSERT_EQ(open.value("count", 0), 1) << open.dump();
    EXPECT_EQ(open["windows"][0]["rect"], (Json{{"h", 200.0}, {"w", 300.0}, {"x", 10.0}, {"y", 0.0}}));
    const Json all = Tool("list_windows", Json::object(), s.host);
    // Index 2 is files: without filters the answer keeps the order of the snapshot.
    EXPECT_EQ(all["windows"][2]["kind"], "unregistered");
    EXPECT_EQ(all["windows"][2]["dockNodeId"], "0xAD001234");
    EXPECT_EQ(all["windows"][2]["hostPanel"], "Documents");
    EXPECT_EQ(Tool("open_window", Json{{"window", "Log"}}, s.host).value("ok", false), true);
    EXPECT_EQ(Tool("close_window", Json{{"window", "Log"}}, s.host),
              (Json{{"ok", true}, {"open", false}, {"window", "Log"}}));
    // "Panel" is accepted in any case and answered in lower case, whereas the panel's name,
    // checked below, goes through unchanged.
    EXPECT_EQ(Tool("dock_window", Json{{"window", "Log"}, {"target", "Panel"}, {"panel", "Mine"}}, s.host)["target"],
              "panel");
    Tool("dock_window", Json{{"window", "Log"}, {"target", "float"}}, s.host);
    ASSERT_EQ(s.docks.size(), 2u);
    EXPECT_EQ(s.docks[0].target, UiDockRequest::kPanel);
    EXPECT_EQ(s.docks[0].targetName, "Mine");
    EXPECT_EQ(s.docks[1].target, UiDockRequest::kFloat);
    // The call gave neither a size nor a ratio, so these are the defaults that reach the
    // interface: a width of 0 and a ratio of one half.
    EXPECT_EQ(s.docks[1].width, 0.0f);
    EXPECT_EQ(s.docks[1].ratio, 0.5f);

    // Captures: the first run posts and asks to be run again; a later run answers the picture.
    EXPECT_EQ(Tool("screenshot_app", Json::object(), s.host), (Json{{"__mcp_retry", true}}));
    ASSERT_EQ(s.captures.size(), 1u);
    EXPECT_TRUE(s.captures[0].wholeWindow);
    // The width limit that applies when the caller names none.
    EXPECT_EQ(s.captures[0].maxWidth, 1280);
    // The sizes are chosen for an exact factor: 2560 / 1280 = 2, which the note prints as 2.000.
    UiCaptureResult picture;
    picture.ok = true;
    picture.png = {1, 2, 3};
    picture.width = 1280;
    picture.height = 720;
    picture.sourceWidth = 2560;
    picture.sourceHeight = 1440;
    picture.downscaled = true;
    s.finished = picture;
    const Json answered = Tool("screenshot_app", Json::object(), s.host);
    // The bytes 1, 2, 3 split into the six-bit groups 0, 16, 8, 3, which base64 writes as A, Q, I,
    // D without padding.
    EXPECT_EQ(answered.value("image_png_base64", ""), "AQID");
    EXPECT_EQ(answered.value("note", ""), "Scaled down from 2560x1440 to keep the response small. Coordinates read "
                                          "off this image must be multiplied by 2.000 before being passed to ui_click, "
                                          "which takes application coordinates.");
    EXPECT_EQ(s.captures.size(), 1u) << "a finished picture posts nothing new";
    // With focus off, the request must carry no delay, and a maxWidth of 0 must arrive as 0
    // instead of being replaced by the default of 1280.
    Tool("screenshot_window", Json{{"window", "Log"}, {"focus", false}, {"maxWidth", 0}}, s.host);
    // Focus is on by default: the window is brought forward and the capture waits 3 frames.
    Tool("screenshot_window", Json{{"window", "Log"}}, s.host);
    ASSERT_EQ(s.captures.size(), 3u);
    EXPECT_FALSE(s.captures[1].wholeWindow);
    EXPECT_EQ(s.captures[1].delayFrames, 0);
    EXPECT_EQ(s.captures[1].maxWidth, 0);
    EXPECT_EQ(s.captures[2].delayFrames, 3);
    // The focus call is the last one recorded, so the rectangle lookup, which records into the
    // same list, does not come after it.
    EXPECT_EQ(s.calls.back(), "focus:Log");
    // A default result, without ok being set, must turn into a refusal with a general text and not
    // into a picture without data.
    UiCaptureResult failed;
    s.finished = failed;
    EXPECT_EQ(Tool("screenshot_window", Json{{"window", "Log"}}, s.host), Refused("capture failed"));

    // Workspaces, profile, log and layout text.
    EXPECT_EQ(Tool("list_workspaces", Json::object(), s.host), (Json{{"available", true},
                                                                     {"count", 2},
                                                                     {"scaled", Json::array({"Debug"})},
                                                                     {"screen_profile", "lores"},
                                                                     {"workspaces", Json::array({"Tosec", "Debug"})}}));
    EXPECT_EQ(Tool("save_workspace", Json{{"name", "Mine"}}, s.host), (Json{{"ok", true}, {"workspace", "Mine"}}));
    EXPECT_EQ(Tool("set_screen_profile", Json{{"profile", "Hires"}}, s.host).value("screen_profile", ""), "Hires");
    EXPECT_EQ(s.calls.back(), "profile:Hires") << "the name is passed on as it stands";
    // Zero and negative limits fall back to 100, 5000 is cut to 2000, and 7 lies in range and
    // passes unchanged.
    for (const auto& [limit, passed] : std::vector<std::pair<int, int>>{{0, 100}, {-3, 100}, {5000, 2000}, {7, 7}}) {
        const Json log = Tool("get_ui_log", Json{{"limit", limit}, {"level", "Error"}}, s.host);
        EXPECT_EQ(s.logLimit, passed) << limit;
        EXPECT_EQ(log, (Json{{"available", true},
                             {"count", 1},
                             {"entries", Json::array({Json{{"level", "Error"}, {"message", "boom Error"}}})},
                             {"total", 3},
                             {"truncated", true}}));
    }
    EXPECT_EQ(Tool("get_imgui_ini", Json::object(), s.host),
              (Json{{"available", true}, {"bytes", 14}, {"ini", "[Window][Log]\n"}}));

    // Input events.
    EXPECT_EQ(Tool("ui_click", Json{{"x", 1.5}, {"y", 2}, {"button", "RIGHT"}, {"holdFrames", 0}}, s.host),
              (Json{{"action", "click"}, {"button", "right"}, {"ok", true}, {"x", 1.5}, {"y", 2.0}}));
    // Its answer is not looked at; the event it leaves is checked below, where the hold of 1000
    // frames has become 600.
    Tool("ui_click", Json{{"x", 1}, {"y", 2}, {"action", "down"}, {"holdFrames", 1000}}, s.host);
    EXPECT_EQ(Tool("ui_press_key", Json{{"key", "f5"}, {"ctrl", true}}, s.host), (Json{{"key", "f5"}, {"ok", true}}));
    std::string twoByte;
    // Each round adds one character made of two UTF-8 bytes, so 2000 characters make 4000 bytes.
    // The expected length of 4000 shows that bytes are counted.
    for (int i = 0; i < 2000; ++i) twoByte += "\xC3\xA9";
    EXPECT_EQ(Tool("ui_type_text", Json{{"text", twoByte}}, s.host).value("length", 0), 4000);
    // The longest text that is accepted; 4097 is refused in the test above, so the two calls pin
    // both sides of the limit.
    EXPECT_EQ(Tool("ui_type_text", Json{{"text", std::string(4096, 'a')}}, s.host).value("ok", false), true);
    // Two clicks, one key and two texts. Had any of them been refused, the indexes below would
    // point at the wrong event.
    ASSERT_EQ(s.events.size(), 5u);
    EXPECT_EQ(s.events[0].kind, UiInputEvent::kClick);
    EXPECT_EQ(s.events[0].button, 1);
    // The click asked for 0 frames and is raised to 1, so the button is held for at least one
    // frame.
    EXPECT_EQ(s.events[0].holdFrames, 1);
    EXPECT_EQ(s.events[1].kind, UiInputEvent::kDown);
    EXPECT_EQ(s.events[1].holdFrames, 600);
    EXPECT_EQ(s.events[2].kind, UiInputEvent::kKey);
    // The key name is handed on as typed; recognising it is left to the interface, which can
    // refuse it as shown above.
    EXPECT_EQ(s.events[2].keyName, "f5");
    EXPECT_TRUE(s.events[2].ctrl);
    EXPECT_EQ(s.events[3].kind, UiInputEvent::kText);
    EXPECT_EQ(s.events[3].holdFrames, 1);
}
