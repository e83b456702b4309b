#include "mcp_tools/McpUiTools.h"

#include "app/services/LowerText.h"
#include "mcp_tools/Base64Encode.h"
#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpToolArgs.h"
#include "servers/http/McpServer.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace vsl::core {

namespace {

using Json = nlohmann::json;

constexpr int kFirstUiToolPlace = 2000;
constexpr const char* kPreamble = "This is Vislanto's OWN user interface, not the emulated Amiga. ";

constexpr int kDefaultCaptureWidth = 1280;
constexpr int kDefaultLogLimit = 100;
constexpr int kMaxLogLimit = 2000;
constexpr int kMaxUiHoldFrames = 600;
constexpr size_t kMaxUiTypedBytes = 4096;
constexpr const char* kWindowRequired = "window is required and must be a string";
constexpr const char* kWindowHooks = "the UI window hooks are not wired up";
constexpr const char* kIntrospectionHooks = "the UI introspection hooks are not wired up";
constexpr const char* kCaptureHooks = "the application capture hooks are not wired up";
constexpr const char* kWorkspaceHooks = "the workspace hooks are not wired up";
constexpr const char* kInputHooks = "the UI input hooks are not wired up";
constexpr const char* kSettlingNote =
    "A workspace layout is still settling (panels are being primed and saved tab selections re-asserted for up to "
    "60 frames). Geometry read now is in flux and dock_window is refused; call again shortly.";

std::string DockId(uint32_t id)
{
    return fmt::format("0x{:08X}", id);
}

Json RectJson(float x, float y, float w, float h)
{
    return Json{{"h", h}, {"w", w}, {"x", x}, {"y", y}};
}

Json Retry()
{
    return Json{{McpServer::kRetryKey, true}};
}

// The string argument key, or empty when it is absent or not a string.
std::optional<std::string> UiStringArg(const Json& args, const char* key)
{
    if (!args.is_object()) return std::nullopt;
    const auto member = args.find(key);
    if (member == args.end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

template <typename T>
T ValueOr(const Json& args, const char* key, T fallback)
{
    if (!args.is_object() || !args.contains(key)) return fallback;
    return args.at(key).get<T>();
}

Json HandleListWindows(const Json& args, const McpHost& host)
{
    if (!host.uiLayout) return mcp::Unavailable(kIntrospectionHooks);
    const UiLayoutSnapshot snapshot = host.uiLayout();
    if (!snapshot.available) return mcp::Unavailable("no live ImGui context");
    const std::string group = LowerText(ValueOr<std::string>(args, "group", ""));
    const bool openOnly = ValueOr<bool>(args, "openOnly", false);
    const bool includeUnregistered = ValueOr<bool>(args, "includeUnregistered", true);
    Json windows = Json::array();
    int filteredOut = 0;
    for (const UiWindowInfo& window : snapshot.windows) {
        if ((!includeUnregistered && !window.registered) || (openOnly && !window.open) ||
            (!group.empty() && LowerText(window.group) != group)) {
            ++filteredOut;
            continue;
        }
        Json row{{"exists", window.exists}, {"name", window.name}, {"open", window.open}};
        row["kind"] = window.isPanel    ? "panel"
                      : window.isWindow ? (window.registered ? "window" : "unregistered")
                                        : "overlay";
        if (!window.group.empty()) row["group"] = window.group;
        if (!window.imguiId.empty() && window.imguiId != window.name) row["imguiId"] = window.imguiId;
        if (window.exists) {
            if (window.collapsed) row["collapsed"] = true;
            if (window.focused) row["focused"] = true;
            row["docked"] = window.docked;
            row["visible"] = window.visible;
            row["rect"] = RectJson(window.x, window.y, window.width, window.height);
            if (window.docked) {
                row["dockNodeId"] = DockId(window.dockNodeId);
                row["isSelectedTab"] = window.isSelectedTab;
                if (!window.hostPanel.empty()) row["hostPanel"] = window.hostPanel;
            }
        }
        windows.push_back(std::move(row));
    }
    Json answer{{"available", true}, {"count", windows.size()}, {"filteredOut", filteredOut}, {"windows", windows}};
    if (snapshot.layoutSettling) {
        answer["layoutSettling"] = true;
        answer["note"] = kSettlingNote;
    }
    return answer;
}

Json HandleGetWindowLayout(const McpHost& host)
{
    if (!host.uiLayout) return mcp::Unavailable(kIntrospectionHooks);
    const UiLayoutSnapshot snapshot = host.uiLayout();
    if (!snapshot.available) return mcp::Unavailable("no live ImGui context");
    Json panels = Json::array();
    for (const UiPanelInfo& panel : snapshot.panels) {
        Json row{{"dockNodeId", DockId(panel.dockNode)},
                 {"hosted", panel.hasHostWindow},
                 {"name", panel.name},
                 {"open", panel.open}};
        if (panel.permanent) row["permanent"] = true;
        panels.push_back(std::move(row));
    }
    Json nodes = Json::array();
    bool strayHost = false;
    for (const UiDockNodeInfo& node : snapshot.nodes) {
        Json row{{"hasHostWindow", node.hasHostWindow},
                 {"id", DockId(node.id)},
                 {"isLeaf", node.isLeaf},
                 {"rect", RectJson(node.x, node.y, node.width, node.height)}};
        if (!node.isLeaf) {
            Json children = Json::array();
            for (const uint32_t child : node.children) children.push_back(DockId(child));
            row["children"] = children;
            row["split"] = node.split;
        }
        if (node.isCentral) row["isCentral"] = true;
        if (node.parentId != 0) row["parentId"] = DockId(node.parentId);
        if (!node.windows.empty()) {
            row["windows"] = node.windows;
            row["selectedTab"] = node.selectedTab;
            if (!node.hasHostWindow) strayHost = true;
        }
        nodes.push_back(std::move(row));
    }
    Json answer{{"available", true}, {"mainDockId", DockId(snapshot.mainDockId)}, {"nodes", nodes}, {"panels", panels}};
    std::string note = snapshot.layoutSettling ? kSettlingNote : "";
    if (snapshot.layoutSettling) answer["layoutSettling"] = true;
    if (strayHost) {
        if (!note.empty()) note += " ";
        note += "At least one node holds windows but has no host window: its DockSpace has not been submitted, so "
                "those windows render as stray floating windows instead of tabs. That is the failure "
                "PrimePanelDockHosts repairs - the panel is probably a hidden tab.";
    }
    if (!note.empty()) answer["note"] = note;
    return answer;
}

Json HandleSetOpen(const Json& args, const McpHost& host, bool open)
{
    if (!host.setWindowOpen) return mcp::Unavailable(kWindowHooks);
    const std::optional<std::string> window = UiStringArg(args, "window");
    if (!window) return mcp::Err(kWindowRequired);
    std::string error;
    if (!host.setWindowOpen(*window, open, error)) return mcp::Err(error);
    Json answer{{"ok", true}, {"open", open}, {"window", *window}};
    if (open)
        answer["note"] = "The window opens on the next frame. A screenshot taken immediately may not show it yet - "
                         "screenshot_window waits for it, screenshot_app does not.";
    return answer;
}

Json HandleFocusWindow(const Json& args, const McpHost& host)
{
    if (!host.focusWindow) return mcp::Unavailable(kWindowHooks);
    const std::optional<std::string> window = UiStringArg(args, "window");
    if (!window) return mcp::Err(kWindowRequired);
    std::string error;
    if (!host.focusWindow(*window, error)) return mcp::Err(error);
    return Json{{"ok", true}, {"window", *window}};
}

Json HandleDockWindow(const Json& args, const McpHost& host)
{
    if (!host.dockWindow) return mcp::Unavailable(kWindowHooks);
    const std::optional<std::string> window = UiStringArg(args, "window");
    if (!window) return mcp::Err(kWindowRequired);
    UiDockRequest request;
    request.window = *window;
    const std::string target = LowerText(ValueOr<std::string>(args, "target", "main"));
    if (target == "main") {
        request.target = UiDockRequest::kMain;
    } else if (target == "panel") {
        const std::optional<std::string> panel = UiStringArg(args, "panel");
        if (!panel) return mcp::Err("target 'panel' requires a `panel` name");
        request.target = UiDockRequest::kPanel;
        request.targetName = *panel;
    } else if (target == "window") {
        const std::optional<std::string> other = UiStringArg(args, "targetWindow");
        if (!other) return mcp::Err("target 'window' requires a `targetWindow` name");
        request.target = UiDockRequest::kWindow;
        request.targetName = *other;
    } else if (target == "float") {
        request.target = UiDockRequest::kFloat;
    } else {
        return mcp::Err("target must be one of: main, panel, window, float");
    }
    static const std::map<std::string, int32_t> kDirections = {{"tab", UiDockRequest::kTab},
                                                               {"left", UiDockRequest::kLeft},
                                                               {"right", UiDockRequest::kRight},
                                                               {"up", UiDockRequest::kUp},
                                                               {"down", UiDockRequest::kDown}};
    const std::string direction = LowerText(ValueOr<std::string>(args, "direction", "tab"));
    const auto found = kDirections.find(direction);
    if (found == kDirections.end()) return mcp::Err("direction must be one of: tab, left, right, up, down");
    request.direction = found->second;
    request.ratio = ValueOr<float>(args, "ratio", 0.5f);
    request.x = ValueOr<float>(args, "x", 0.0f);
    request.y = ValueOr<float>(args, "y", 0.0f);
    request.width = ValueOr<float>(args, "width", 0.0f);
    request.height = ValueOr<float>(args, "height", 0.0f);
    std::string error;
    if (!host.dockWindow(request, error)) return mcp::Err(error);
    Json answer{{"direction", direction},
                {"note", "The new layout is applied on the next frame and can take several frames to settle. Call "
                         "get_window_layout again (or screenshot_app) to confirm where it landed rather than "
                         "assuming this succeeded visually."},
                {"ok", true},
                {"target", target},
                {"window", *window}};
    if (!request.targetName.empty()) answer["targetName"] = request.targetName;
    return answer;
}

Json CaptureResponse(const UiCaptureResult& capture, Json extra)
{
    if (!capture.ok) return mcp::Err(capture.error.empty() ? "capture failed" : capture.error);
    extra["image_png_base64"] = Base64Encode(capture.png);
    extra["width"] = capture.width;
    extra["height"] = capture.height;
    if (capture.downscaled) {
        extra["sourceWidth"] = capture.sourceWidth;
        extra["sourceHeight"] = capture.sourceHeight;
        extra["downscaled"] = true;
        extra["note"] = fmt::format("Scaled down from {}x{} to keep the response small. Coordinates read off this "
                                    "image must be multiplied by {:.3f} before being passed to ui_click, which takes "
                                    "application coordinates.",
                                    capture.sourceWidth, capture.sourceHeight,
                                    static_cast<double>(capture.sourceWidth) / capture.width);
    }
    return extra;
}

std::optional<int> CaptureWidth(const Json& args)
{
    const int maxWidth = ValueOr<int>(args, "maxWidth", kDefaultCaptureWidth);
    if (maxWidth < 0) return std::nullopt;
    return maxWidth;
}

Json HandleScreenshotApp(const Json& args, const McpHost& host)
{
    if (!host.requestCapture || !host.takeCapture) return mcp::Unavailable(kCaptureHooks);
    const std::optional<int> maxWidth = CaptureWidth(args);
    if (!maxWidth) return mcp::Err("maxWidth must be >= 0 (0 means no downscaling)");
    if (std::optional<UiCaptureResult> result = host.takeCapture()) return CaptureResponse(*result, Json::object());
    UiCaptureRequest request;
    request.maxWidth = *maxWidth;
    std::string error;
    host.requestCapture(request, error);
    return Retry();
}

Json HandleScreenshotWindow(const Json& args, const McpHost& host)
{
    if (!host.requestCapture || !host.takeCapture || !host.windowCaptureRect) return mcp::Unavailable(kCaptureHooks);
    const std::optional<std::string> window = UiStringArg(args, "window");
    if (!window) return mcp::Err(kWindowRequired);
    const std::optional<int> maxWidth = CaptureWidth(args);
    if (!maxWidth) return mcp::Err("maxWidth must be >= 0 (0 means no downscaling)");
    if (std::optional<UiCaptureResult> result = host.takeCapture())
        return CaptureResponse(*result, Json{{"window", *window}});
    UiCaptureRequest request;
    request.maxWidth = kDefaultCaptureWidth;
    std::string error;
    if (!host.windowCaptureRect(*window, request, error)) return mcp::Err(error);
    request.maxWidth = *maxWidth;
    if (ValueOr<bool>(args, "focus", true) && host.focusWindow) {
        std::string ignored;
        host.focusWindow(*window, ignored);
        request.delayFrames = 3;
    }
    host.requestCapture(request, error);
    return Retry();
}

Json HandleListWorkspaces(const McpHost& host)
{
    if (!host.listWorkspaces) return mcp::Unavailable(kWorkspaceHooks);
    const std::vector<std::string> names = host.listWorkspaces();
    Json answer{{"available", true}, {"count", names.size()}, {"workspaces", names}};
    if (host.screenProfileName) answer["screen_profile"] = host.screenProfileName();
    if (host.workspaceHasProfileLayout) {
        Json scaled = Json::array();
        for (const std::string& name : names)
            if (!host.workspaceHasProfileLayout(name)) scaled.push_back(name);
        answer["scaled"] = scaled;
    }
    return answer;
}

Json HandleWorkspace(const Json& args, const McpHost& host, bool load)
{
    const auto& hook = load ? host.loadWorkspace : host.saveWorkspace;
    if (!hook) return mcp::Unavailable(kWorkspaceHooks);
    const std::optional<std::string> name = UiStringArg(args, "name");
    if (!name) return mcp::Err("name is required and must be a string");
    std::string error;
    if (!hook(*name, error)) return mcp::Err(error);
    Json answer{{"ok", true}, {"workspace", *name}};
    if (load)
        answer["note"] = "The layout is applied on the next frame and then settles for up to 60 frames while panels "
                         "are primed and saved tab selections re-asserted. list_windows and get_window_layout report "
                         "layoutSettling:true until that finishes, and dock_window is refused while it does.";
    return answer;
}

Json HandleSetScreenProfile(const Json& args, const McpHost& host)
{
    if (!host.setScreenProfile) return mcp::Unavailable("the screen profile hooks are not wired up");
    const std::optional<std::string> profile = UiStringArg(args, "profile");
    if (!profile) return mcp::Err(R"(profile is required and must be "hires" or "lores")");
    std::string error;
    if (!host.setScreenProfile(*profile, error)) return mcp::Err(error);
    return Json{{"note", "The current workspace reloads in this profile's layout (scaled from the other profile's if "
                         "it has none yet), and text sizes, window size and table columns switch to this profile's. "
                         "Wait for layoutSettling:false before reading the layout."},
                {"ok", true},
                {"screen_profile", *profile}};
}

Json HandleGetUiLog(const Json& args, const McpHost& host)
{
    if (!host.uiLogSnapshot) return mcp::Unavailable("the UI log hook is not wired up");
    int limit = ValueOr<int>(args, "limit", kDefaultLogLimit);
    if (limit < 1) limit = kDefaultLogLimit;
    if (limit > kMaxLogLimit) limit = kMaxLogLimit;
    const std::string level = ValueOr<std::string>(args, "level", "");
    const UiLogSnapshot snapshot = host.uiLogSnapshot(limit, level);
    if (!snapshot.available) return mcp::Unavailable("the Log view has not been created yet");
    Json entries = Json::array();
    for (const UiLogSnapshot::Entry& entry : snapshot.entries)
        entries.push_back(Json{{"level", entry.level}, {"message", entry.message}});
    return Json{{"available", true},
                {"count", entries.size()},
                {"entries", entries},
                {"total", snapshot.total},
                {"truncated", snapshot.truncated}};
}

Json HandleGetImGuiIni(const McpHost& host)
{
    if (!host.imguiIni) return mcp::Unavailable("the layout hook is not wired up");
    const std::string ini = host.imguiIni();
    if (ini.empty()) return mcp::Unavailable("no live ImGui context");
    return Json{{"available", true}, {"bytes", ini.size()}, {"ini", ini}};
}

Json InjectAndReport(const McpHost& host, const UiInputEvent& event, Json payload)
{
    std::string error;
    if (!host.injectInput(event, error)) return mcp::Err(error);
    payload["ok"] = true;
    return payload;
}

int UiHoldFrames(const Json& args)
{
    return std::clamp(ValueOr<int>(args, "holdFrames", 2), 1, kMaxUiHoldFrames);
}

Json HandleUiClick(const Json& args, const McpHost& host)
{
    if (!host.injectInput) return mcp::Unavailable(kInputHooks);
    if (!args.is_object() || !args.contains("x") || !args.contains("y"))
        return mcp::Err("x and y are required (application coordinates)");
    static const std::map<std::string, int32_t> kButtons = {{"left", 0}, {"right", 1}, {"middle", 2}};
    static const std::map<std::string, int32_t> kActions = {{"click", UiInputEvent::kClick},
                                                            {"move", UiInputEvent::kMove},
                                                            {"down", UiInputEvent::kDown},
                                                            {"up", UiInputEvent::kUp}};
    const std::string button = LowerText(ValueOr<std::string>(args, "button", "left"));
    const auto pressed = kButtons.find(button);
    if (pressed == kButtons.end()) return mcp::Err("button must be one of: left, right, middle");
    const std::string action = LowerText(ValueOr<std::string>(args, "action", "click"));
    const auto kind = kActions.find(action);
    if (kind == kActions.end()) return mcp::Err("action must be one of: click, move, down, up");
    UiInputEvent event;
    event.kind = kind->second;
    event.button = pressed->second;
    event.x = ValueOr<float>(args, "x", 0.0f);
    event.y = ValueOr<float>(args, "y", 0.0f);
    event.ctrl = ValueOr<bool>(args, "ctrl", false);
    event.shift = ValueOr<bool>(args, "shift", false);
    event.alt = ValueOr<bool>(args, "alt", false);
    event.holdFrames = UiHoldFrames(args);
    return InjectAndReport(host, event, Json{{"action", action}, {"button", button}, {"x", event.x}, {"y", event.y}});
}

Json HandleUiPressKey(const Json& args, const McpHost& host)
{
    if (!host.injectInput) return mcp::Unavailable(kInputHooks);
    const std::optional<std::string> key = UiStringArg(args, "key");
    if (!key) return mcp::Err(R"(key is required and must be a string (e.g. "F5", "Enter", "A"))");
    UiInputEvent event;
    event.kind = UiInputEvent::kKey;
    event.keyName = *key;
    event.ctrl = ValueOr<bool>(args, "ctrl", false);
    event.shift = ValueOr<bool>(args, "shift", false);
    event.alt = ValueOr<bool>(args, "alt", false);
    event.super = ValueOr<bool>(args, "super", false);
    event.holdFrames = UiHoldFrames(args);
    return InjectAndReport(host, event, Json{{"key", *key}});
}

Json HandleUiTypeText(const Json& args, const McpHost& host)
{
    if (!host.injectInput) return mcp::Unavailable(kInputHooks);
    const std::optional<std::string> text = UiStringArg(args, "text");
    if (!text) return mcp::Err("text is required and must be a string");
    if (text->size() > kMaxUiTypedBytes) return mcp::Err("text is capped at 4096 characters");
    UiInputEvent event;
    event.kind = UiInputEvent::kText;
    event.text = *text;
    event.holdFrames = 1;
    return InjectAndReport(host, event, Json{{"length", text->size()}, {"text", *text}});
}

}  // namespace

void AppendMcpUiToolManifest(mcp::McpToolTable& tools, const McpHost& host, const McpUiClickWait& awaitClick)
{
    // The group stands after the reverse-engineering tools, in the order of its declarations.
    int place = kFirstUiToolPlace;
    const auto add = [&tools, &place](const char* name, const char* text, Json properties,
                                      const Json& required) -> mcp::McpToolDeclaration& {
        place += 10;
        return tools.Add(place, name, std::string(kPreamble) + text, std::move(properties), required);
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
        Json::array())
        .Run(
            [&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return HandleListWindows(args, host); });
    add("get_window_layout",
        R"~(The dock tree: the main dockspace and every panel's nested dockspace, as a flat node list. Each node reports its split axis, rect, children, the windows docked in it in tab order, and which one is the selected tab - this is the tool that answers "what is docked to what". `panels` lists each PanelView with the dockspace id it hosts (a panel's id and its dock node id are the same number). A node with windows but hasHostWindow:false is the classic failure: its DockSpace was never submitted, so everything inside it renders as stray floating windows instead of tabs.)~",
        Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> { return HandleGetWindowLayout(host); });
    add("open_window",
        R"~(Open a window by writing through its View-menu flag, exactly as ticking the menu item would. Takes effect on the next frame. Fails for a name that is not in the registry and for the perf overlay/graph, which are draw-list overlays rather than windows.)~",
        Json::object({{"window", window}}), Json::array({"window"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleSetOpen(args, host, true);
        });
    add("close_window",
        R"~(Close a window by clearing its View-menu flag. Closing a panel also closes every window docked inside it, the same as clicking the panel's close button.)~",
        Json::object({{"window", window}}), Json::array({"window"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleSetOpen(args, host, false);
        });
    add("focus_window",
        R"~(Bring a window to the front, selecting its tab AND the tab of every panel that contains it. That second part matters: a window nested in a panel's dockspace stays invisible if only its own inner tab is selected, because the outer panel is still showing a different tab. Use this before reading a window's rect, or let screenshot_window do it for you.)~",
        Json::object({{"window", window}}), Json::array({"window"}))
        .Run(
            [&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return HandleFocusWindow(args, host); });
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
        Json::array({"window"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return HandleDockWindow(args, host); });
    add("screenshot_app",
        R"~(Capture the whole Vislanto window as a PNG - menus, docks, panels, every view, and the emulator image composited in place. This is NOT the `screenshot` tool: that one reads the emulator's own texture at Amiga resolution with no application chrome, and is what you want when debugging the guest. Use this one when debugging Vislanto itself. The capture is taken at the end of the frame, so the call parks for a frame before returning. Anything queued by open_window, dock_window or ui_click will not appear in a capture requested in the same breath - let a frame pass, or use screenshot_window, which waits. Downscaled to `maxWidth` (default 1280) because a full-resolution capture of a large window is a multi-megabyte PNG; when it is downscaled the response says so and gives the factor needed to turn image coordinates back into the application coordinates ui_click expects.)~",
        Json::object({{"maxWidth",
                       Json{{"type", "integer"},
                            {"description",
                             R"~(downscale so the image is at most this wide; 0 disables scaling (default 1280))~"}}}}),
        Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleScreenshotApp(args, host);
        });
    add("screenshot_window",
        R"~(Capture one window out of the application, cropped to its rectangle. Focuses it first by default and lets the layout settle for a few frames, because a window that is a background dock tab has no pixels on screen and would otherwise come back showing whatever is in front of it. Pass focus:false to capture strictly what is on screen now. The crop is taken from the composited application framebuffer, so anything overlapping the window - a popup, a floating window on top - is in the image too. Returns the same `image_png_base64` shape as screenshot_app, with the same maxWidth downscaling.)~",
        Json::object(
            {{"window", window},
             {"focus",
              Json{{"type", "boolean"}, {"description", R"~(raise the window before capturing (default true))~"}}},
             {"maxWidth",
              Json{{"type", "integer"},
                   {"description", R"~(downscale so the image is at most this wide; 0 disables (default 1280))~"}}}}),
        Json::array({"window"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleScreenshotWindow(args, host);
        });
    add("list_workspaces",
        R"~(Named window layouts saved in workspaces.json. A workspace stores every window's open flag, the user's panels and their ids, and the full ImGui dock layout, so loading one reproduces a layout exactly - which is the fastest way to get back to a layout bug. Every workspace has one layout per screen profile (hires/lores); screen_profile is the live one, and `scaled` lists workspaces with no layout of their own in it yet, which load the other profile's scaled to the window.)~",
        Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> { return HandleListWorkspaces(host); });
    add("load_workspace",
        R"~(Switch to a saved layout. The ini is applied on the next frame and then settles for up to 60 frames while panel dockspaces are primed and saved tab selections re-asserted; list_windows and get_window_layout report layoutSettling:true throughout, dock_window is refused, and a screenshot taken too early catches the layout mid-move.)~",
        Json::object({{"name", Json{{"type", "string"}, {"description", R"~(workspace name)~"}}}}),
        Json::array({"name"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleWorkspace(args, host, true);
        });
    add("save_workspace",
        R"~(Save the current layout under a name, overwriting that workspace's layout for the live screen profile only (the other profile's layout is kept). Captures window open flags, panels and the live ImGui dock layout. Useful as a checkpoint before experimenting with dock_window.)~",
        Json::object({{"name", Json{{"type", "string"}, {"description", R"~(workspace name)~"}}}}),
        Json::array({"name"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleWorkspace(args, host, false);
        });
    add("set_screen_profile",
        R"~(Switch the screen profile: hires for large screens, lores for small ones (a laptop, Remote Desktop). Each profile keeps its own workspace layouts, text sizes, main window rectangle and table column widths; this is the View > Screen Profile menu. Records the choice in user_prefs.json.)~",
        Json::object({{"profile", Json{{"type", "string"},
                                       {"enum", Json::array({"hires", "lores"})},
                                       {"description", R"~(the profile to switch to)~"}}}}),
        Json::array({"profile"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return HandleSetScreenProfile(args, host);
        });
    add("get_ui_log",
        R"~(Tail Vislanto's own log - the contents of the Log window, i.e. what Vislanto itself reports about loading cores, mounting images, workspace restores and MCP calls. Nothing the guest program printed appears here; guest output comes from the kprintf tools and the debugger console. Newest entries last.)~",
        Json::object({{"limit", Json{{"type", "integer"},
                                     {"description",
                                      R"~(how many of the most recent entries to return, 1-2000 (default 100))~"}}},
                      {"level", Json{{"type", "string"},
                                     {"enum", Json::array({"Info", "Warning", "Error", "Debug"})},
                                     {"description", R"~(only entries at this level)~"}}}}),
        Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return HandleGetUiLog(args, host); });
    add("get_imgui_ini",
        R"~(The live window layout in imgui.ini format - window positions, sizes, collapsed and docked state, and the whole dock node tree with its splits and selected tabs. Vislanto keeps no imgui.ini on disk (layouts live in workspaces.json), so this is the only way to see what ImGui actually holds. Diffable: capture it before and after a workspace load to see exactly which window moved.)~",
        Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> { return HandleGetImGuiIni(host); });
    add("ui_click",
        R"~(Click, move or drag the mouse inside Vislanto's own interface. This is NOT click_mouse, which presses the emulated Amiga's mouse button - nothing here reaches the guest. Coordinates are application coordinates, the same space list_windows reports rects in; read them off a screenshot_app capture, remembering to undo any downscale factor the capture reported. There is no way to click a widget by name - the ImGui test engine is not built in - so the loop is: screenshot, find the coordinate, click, screenshot again. The synthetic cursor position is re-asserted every frame while the click plays out, so it overrides the real mouse; do not drive the physical mouse at the same time. Build a drag from action "down", then "move", then "up". The call answers once the click has been played: a control that takes only the user's own click (such as a trust banner) refuses it, and the answer is then an error that says so.)~",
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
        Json::array({"x", "y"}))
        .Run([&host, awaitClick](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            const auto click = [&host, &args] { return HandleUiClick(args, host); };
            // Where the handler can watch the click played, the call answers only then.
            if (awaitClick) return awaitClick(args, click);
            return click();
        });
    add("ui_press_key",
        R"~(Press a key in Vislanto's own interface, for its keyboard shortcuts. This is NOT press_key, which types on the emulated Amiga's keyboard. Key names are ImGui's: "A"-"Z", "0"-"9", "F1"-"F24", "Enter", "Escape", "Space", "Tab", "Backspace", "Delete", "LeftArrow", "RightArrow", "UpArrow", "DownArrow", "Home", "End", "PageUp", "PageDown", "Insert", "Keypad0"-"Keypad9". Modifiers are held around the key press. The key goes to whatever currently has keyboard focus, so focus_window first if it matters.)~",
        Json::object({{"key", Json{{"type", "string"}, {"description", R"~(ImGui key name, e.g. "F5")~"}}},
                      {"holdFrames",
                       Json{{"type", "integer"}, {"description", R"~(frames to hold the key, 1-600 (default 2))~"}}},
                      {"ctrl", Json{{"type", "boolean"}}},
                      {"shift", Json{{"type", "boolean"}}},
                      {"alt", Json{{"type", "boolean"}}},
                      {"super", Json{{"type", "boolean"}}}}),
        Json::array({"key"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return HandleUiPressKey(args, host); });
    add("ui_type_text",
        R"~(Type text into Vislanto's own interface - a search box, a filter field, the debugger console's input. This is NOT type_text, which types on the emulated Amiga's keyboard. The text goes to whatever ImGui widget has keyboard focus, so click into the field first with ui_click. Capped at 4096 characters.)~",
        Json::object({{"text", Json{{"type", "string"}, {"description", R"~(text to type (max 4096 characters))~"}}}}),
        Json::array({"text"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return HandleUiTypeText(args, host); });
}

std::vector<std::string> McpUiToolNames()
{
    static const McpHost kNoHost;
    mcp::McpToolTable tools;
    AppendMcpUiToolManifest(tools, kNoHost, {});
    std::vector<std::string> names;
    for (const mcp::McpToolDeclaration& tool : tools.Declarations()) names.push_back(tool.name);
    return names;
}

std::optional<Json> DispatchMcpUiTool(const std::string& name, const Json& args, const McpHost& host)
{
    mcp::McpToolTable tools;
    AppendMcpUiToolManifest(tools, host, {});
    return tools.Answer(name, args, nullptr);
}

}  // namespace vsl::core
