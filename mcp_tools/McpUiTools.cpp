#include "mcp_tools/McpUiTools.h"

#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpToolArgs.h"

#include <map>

namespace vsl::core {

namespace {

using Json = nlohmann::json;

constexpr const char* kPreamble = "This is Vislanto's OWN user interface, not the emulated Amiga. ";

// What each tool answers while the interface hooks it needs are not wired up.
const std::map<std::string, std::string>& MissingHookHints()
{
    static const std::map<std::string, std::string> hints = [] {
        std::map<std::string, std::string> table;
        for (const char* tool : {"list_windows", "get_window_layout"})
            table[tool] = "the UI introspection hooks are not wired up";
        for (const char* tool : {"open_window", "close_window", "focus_window", "dock_window"})
            table[tool] = "the UI window hooks are not wired up";
        for (const char* tool : {"screenshot_app", "screenshot_window"})
            table[tool] = "the application capture hooks are not wired up";
        for (const char* tool : {"list_workspaces", "load_workspace", "save_workspace"})
            table[tool] = "the workspace hooks are not wired up";
        table["set_screen_profile"] = "the screen profile hooks are not wired up";
        table["get_ui_log"] = "the UI log hook is not wired up";
        table["get_imgui_ini"] = "the layout hook is not wired up";
        for (const char* tool : {"ui_click", "ui_press_key", "ui_type_text"})
            table[tool] = "the UI input hooks are not wired up";
        return table;
    }();
    return hints;
}

}  // namespace

void AppendMcpUiToolManifest(Json& tools)
{
    const auto add = [&tools](const char* name, const char* text, Json properties, const Json& required) {
        mcp::AddTool(tools, name, std::string(kPreamble) + text, std::move(properties), required);
    };
    const Json window{{"type", "string"},
                      {"description",
                       R"(window name as shown in the View menu ("Sprites", "CIA", "Blitter Operations"), or its )"
                       R"(ImGui id. Both resolve; list_windows shows each.)"}};
    add("list_windows",
        R"~(Every window Vislanto knows about: the View-menu registry, the user's panels, and any other live ImGui window (an open document's file list, a viewer, a dialog) marked kind:"unregistered". Each row carries `open` (the owning view's flag) alongside the live ImGui state - `exists`, `visible`, `focused`, `docked`, `dockNodeId`, `hostPanel`, `isSelectedTab` and the on-screen `rect`. Those two halves disagree in exactly the interesting cases: open:true with exists:false means the view has never been submitted, and exists:true with visible:false means it is a background dock tab with no pixels on screen. kind:"overlay" rows (the perf overlay and graph) are drawn into the emulator window's draw list, so they own an open flag but have no window to focus, dock or screenshot. Use get_window_layout for the dock tree itself.)~",
        Json::object(
            {{"group", Json{{"type", "string"},
                            {"description", R"~(only windows in this View-menu submenu, e.g. "Debugger")~"}}},
             {"openOnly", Json{{"type", "boolean"}, {"description", R"~(only windows whose open flag is set)~"}}},
             {"includeUnregistered",
              Json{{"type", "boolean"},
                   {"description", R"~(include live windows that are not in the View menu (default true))~"}}}}),
        Json::array());
    add("get_window_layout",
        R"~(The dock tree: the main dockspace and every panel's nested dockspace, as a flat node list. Each node reports its split axis, rect, children, the windows docked in it in tab order, and which one is the selected tab - this is the tool that answers "what is docked to what". `panels` lists each PanelView with the dockspace id it hosts (a panel's id and its dock node id are the same number). A node with windows but hasHostWindow:false is the classic failure: its DockSpace was never submitted, so everything inside it renders as stray floating windows instead of tabs.)~",
        Json::object(), Json::array());
    add("open_window",
        R"~(Open a window by writing through its View-menu flag, exactly as ticking the menu item would. Takes effect on the next frame. Fails for a name that is not in the registry and for the perf overlay/graph, which are draw-list overlays rather than windows.)~",
        Json::object({{"window", window}}), Json::array({"window"}));
    add("close_window",
        R"~(Close a window by clearing its View-menu flag. Closing a panel also closes every window docked inside it, the same as clicking the panel's close button.)~",
        Json::object({{"window", window}}), Json::array({"window"}));
    add("focus_window",
        R"~(Bring a window to the front, selecting its tab AND the tab of every panel that contains it. That second part matters: a window nested in a panel's dockspace stays invisible if only its own inner tab is selected, because the outer panel is still showing a different tab. Use this before reading a window's rect, or let screenshot_window do it for you.)~",
        Json::object({{"window", window}}), Json::array({"window"}));
    add("dock_window",
        R"~(Move a window in the dock tree. `target` selects where: "main" the main dockspace, "panel" a named PanelView's dockspace, "window" the node another window already occupies, or "float" to undock entirely (optionally to x/y/width/height). `direction` is "tab" to join the target node as another tab, or left/right/up/down to split it, taking `ratio` of the space. Refused while a workspace load is still settling, and refused for a panel whose dockspace has no host window yet (open or focus that panel first) - both would otherwise produce a layout that silently snaps back or leaves the window floating. The change lands on the next frame and can take several frames to settle, so confirm with get_window_layout rather than assuming.)~",
        Json::object(
            {{"window", window},
             {"target", Json{{"type", "string"},
                             {"enum", Json::array({"main", "panel", "window", "float"})},
                             {"description", R"~(where to dock it (default "main"))~"}}},
             {"panel", Json{{"type", "string"}, {"description", R"~(panel name, when target is "panel")~"}}},
             {"targetWindow", Json{{"type", "string"}, {"description", R"~(other window, when target is "window")~"}}},
             {"direction", Json{{"type", "string"},
                                {"enum", Json::array({"tab", "left", "right", "up", "down"})},
                                {"description", R"~(join as a tab, or split the target node (default "tab"))~"}}},
             {"ratio", Json{{"type", "number"},
                            {"description",
                             R"~(fraction of the target node given to the new split, 0.05-0.95 (default 0.5))~"}}},
             {"x", Json{{"type", "number"}, {"description", R"~(float position)~"}}},
             {"y", Json{{"type", "number"}, {"description", R"~(float position)~"}}},
             {"width", Json{{"type", "number"}, {"description", R"~(float size)~"}}},
             {"height", Json{{"type", "number"}, {"description", R"~(float size)~"}}}}),
        Json::array({"window"}));
    add("screenshot_app",
        R"~(Capture the whole Vislanto window as a PNG - menus, docks, panels, every view, and the emulator image composited in place. This is NOT the `screenshot` tool: that one reads the emulator's own texture at Amiga resolution with no application chrome, and is what you want when debugging the guest. Use this one when debugging Vislanto itself. The capture is taken at the end of the frame, so the call parks for a frame before returning. Anything queued by open_window, dock_window or ui_click will not appear in a capture requested in the same breath - let a frame pass, or use screenshot_window, which waits. Downscaled to `maxWidth` (default 1280) because a full-resolution capture of a large window is a multi-megabyte PNG; when it is downscaled the response says so and gives the factor needed to turn image coordinates back into the application coordinates ui_click expects.)~",
        Json::object({{"maxWidth",
                       Json{{"type", "integer"},
                            {"description",
                             R"~(downscale so the image is at most this wide; 0 disables scaling (default 1280))~"}}}}),
        Json::array());
    add("screenshot_window",
        R"~(Capture one window out of the application, cropped to its rectangle. Focuses it first by default and lets the layout settle for a few frames, because a window that is a background dock tab has no pixels on screen and would otherwise come back showing whatever is in front of it. Pass focus:false to capture strictly what is on screen now. The crop is taken from the composited application framebuffer, so anything overlapping the window - a popup, a floating window on top - is in the image too. Returns the same `image_png_base64` shape as screenshot_app, with the same maxWidth downscaling.)~",
        Json::object(
            {{"window", window},
             {"focus",
              Json{{"type", "boolean"}, {"description", R"~(raise the window before capturing (default true))~"}}},
             {"maxWidth",
              Json{{"type", "integer"},
                   {"description", R"~(downscale so the image is at most this wide; 0 disables (default 1280))~"}}}}),
        Json::array({"window"}));
    add("list_workspaces",
        R"~(Named window layouts saved in workspaces.json. A workspace stores every window's open flag, the user's panels and their ids, and the full ImGui dock layout, so loading one reproduces a layout exactly - which is the fastest way to get back to a layout bug. Every workspace has one layout per screen profile (hires/lores); screen_profile is the live one, and `scaled` lists workspaces with no layout of their own in it yet, which load the other profile's scaled to the window.)~",
        Json::object(), Json::array());
    add("load_workspace",
        R"~(Switch to a saved layout. The ini is applied on the next frame and then settles for up to 60 frames while panel dockspaces are primed and saved tab selections re-asserted; list_windows and get_window_layout report layoutSettling:true throughout, dock_window is refused, and a screenshot taken too early catches the layout mid-move.)~",
        Json::object({{"name", Json{{"type", "string"}, {"description", R"~(workspace name)~"}}}}),
        Json::array({"name"}));
    add("save_workspace",
        R"~(Save the current layout under a name, overwriting that workspace's layout for the live screen profile only (the other profile's layout is kept). Captures window open flags, panels and the live ImGui dock layout. Useful as a checkpoint before experimenting with dock_window.)~",
        Json::object({{"name", Json{{"type", "string"}, {"description", R"~(workspace name)~"}}}}),
        Json::array({"name"}));
    add("set_screen_profile",
        R"~(Switch the screen profile: hires for large screens, lores for small ones (a laptop, Remote Desktop). Each profile keeps its own workspace layouts, text sizes, main window rectangle and table column widths; this is the View > Screen Profile menu. Records the choice in user_prefs.json.)~",
        Json::object({{"profile", Json{{"type", "string"},
                                       {"enum", Json::array({"hires", "lores"})},
                                       {"description", R"~(the profile to switch to)~"}}}}),
        Json::array({"profile"}));
    add("get_ui_log",
        R"~(Tail Vislanto's own log - the contents of the Log window, i.e. what Vislanto itself reports about loading cores, mounting images, workspace restores and MCP calls. Nothing the guest program printed appears here; guest output comes from the kprintf tools and the debugger console. Newest entries last.)~",
        Json::object({{"limit", Json{{"type", "integer"},
                                     {"description",
                                      R"~(how many of the most recent entries to return, 1-2000 (default 100))~"}}},
                      {"level", Json{{"type", "string"},
                                     {"enum", Json::array({"Info", "Warning", "Error", "Debug"})},
                                     {"description", R"~(only entries at this level)~"}}}}),
        Json::array());
    add("get_imgui_ini",
        R"~(The live window layout in imgui.ini format - window positions, sizes, collapsed and docked state, and the whole dock node tree with its splits and selected tabs. Vislanto keeps no imgui.ini on disk (layouts live in workspaces.json), so this is the only way to see what ImGui actually holds. Diffable: capture it before and after a workspace load to see exactly which window moved.)~",
        Json::object(), Json::array());
    add("ui_click",
        R"~(Click, move or drag the mouse inside Vislanto's own interface. This is NOT click_mouse, which presses the emulated Amiga's mouse button - nothing here reaches the guest. Coordinates are application coordinates, the same space list_windows reports rects in; read them off a screenshot_app capture, remembering to undo any downscale factor the capture reported. There is no way to click a widget by name - the ImGui test engine is not built in - so the loop is: screenshot, find the coordinate, click, screenshot again. The synthetic cursor position is re-asserted every frame while the click plays out, so it overrides the real mouse; do not drive the physical mouse at the same time. Build a drag from action "down", then "move", then "up".)~",
        Json::object(
            {{"x", Json{{"type", "number"}, {"description", R"~(application x coordinate)~"}}},
             {"y", Json{{"type", "number"}, {"description", R"~(application y coordinate)~"}}},
             {"button", Json{{"type", "string"},
                             {"enum", Json::array({"left", "right", "middle"})},
                             {"description", R"~(default "left")~"}}},
             {"action",
              Json{{"type", "string"},
                   {"enum", Json::array({"click", "move", "down", "up"})},
                   {"description", R"~("click" presses and releases; down/move/up build a drag (default "click"))~"}}},
             {"holdFrames", Json{{"type", "integer"},
                                 {"description", R"~(frames to hold a click before releasing, 1-600 (default 2))~"}}},
             {"ctrl", Json{{"type", "boolean"}}},
             {"shift", Json{{"type", "boolean"}}},
             {"alt", Json{{"type", "boolean"}}}}),
        Json::array({"x", "y"}));
    add("ui_press_key",
        R"~(Press a key in Vislanto's own interface, for its keyboard shortcuts. This is NOT press_key, which types on the emulated Amiga's keyboard. Key names are ImGui's: "A"-"Z", "0"-"9", "F1"-"F24", "Enter", "Escape", "Space", "Tab", "Backspace", "Delete", "LeftArrow", "RightArrow", "UpArrow", "DownArrow", "Home", "End", "PageUp", "PageDown", "Insert", "Keypad0"-"Keypad9". Modifiers are held around the key press. The key goes to whatever currently has keyboard focus, so focus_window first if it matters.)~",
        Json::object({{"key", Json{{"type", "string"}, {"description", R"~(ImGui key name, e.g. "F5")~"}}},
                      {"holdFrames",
                       Json{{"type", "integer"}, {"description", R"~(frames to hold the key, 1-600 (default 2))~"}}},
                      {"ctrl", Json{{"type", "boolean"}}},
                      {"shift", Json{{"type", "boolean"}}},
                      {"alt", Json{{"type", "boolean"}}},
                      {"super", Json{{"type", "boolean"}}}}),
        Json::array({"key"}));
    add("ui_type_text",
        R"~(Type text into Vislanto's own interface - a search box, a filter field, the debugger console's input. This is NOT type_text, which types on the emulated Amiga's keyboard. The text goes to whatever ImGui widget has keyboard focus, so click into the field first with ui_click. Capped at 4096 characters.)~",
        Json::object({{"text", Json{{"type", "string"}, {"description", R"~(text to type (max 4096 characters))~"}}}}),
        Json::array({"text"}));
}

const std::vector<std::string>& McpUiToolNames()
{
    static const std::vector<std::string> kToolNames = {
        "list_windows",   "get_window_layout", "open_window",     "close_window",   "focus_window",      "dock_window",
        "screenshot_app", "screenshot_window", "list_workspaces", "load_workspace", "save_workspace",    "get_ui_log",
        "get_imgui_ini",  "ui_click",          "ui_press_key",    "ui_type_text",   "set_screen_profile"};
    return kToolNames;
}

std::optional<Json> DispatchMcpUiTool(const std::string& name, const Json&, const McpHost&)
{
    const auto hint = MissingHookHints().find(name);
    if (hint == MissingHookHints().end()) return std::nullopt;
    return mcp::Unavailable(hint->second);
}

}  // namespace vsl::core
