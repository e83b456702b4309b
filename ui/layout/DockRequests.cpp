/*
 * Carries out one request to move a window: floating, over the main area, into a panel or beside
 * another window. ApplyDockRequest turns away requests that cannot be handled now, resolves the
 * window's name and passes the work to Placement. Placing is done by setting positions and sizes;
 * only a tab inside a panel goes through the docking object's Join. Each refusal comes before the
 * window leaves its panel or anything is moved, and returns false with a text in error.
 */
#include "ui/layout/DockRequests.h"

#include "ui/layout/PanelDocking.h"
#include "ui/layout/PanelView.h"
#include "ui/layout/UiIntrospection.h"
#include "ui/layout/WindowGeometry.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace vsl::ui {

namespace {

using core::UiDockRequest;

struct Rect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

Rect RectOf(const ImGuiWindow* window)
{
    return {window->Pos.x, window->Pos.y, window->Size.x, window->Size.y};
}

// The part of rect a new window takes on the given side, and what is left of it.
void Split(const Rect& rect, int direction, float ratio, Rect& part, Rect& rest)
{
    // The limits keep both parts from vanishing: a ratio of 0 still gives 5 percent. For a width
    // of 1000 at x 0 and ratio 0.3, left gives a part of 300 and a rest of 700 from x 300; right
    // puts the part at x 700.
    const float r = std::clamp(ratio, 0.05f, 0.95f);
    // Both start as the whole rectangle, so each case changes one axis only.
    part = rect;
    rest = rect;
    switch (direction) {
    case UiDockRequest::kLeft:
        part.w = rect.w * r;
        rest.x = rect.x + part.w;
        rest.w = rect.w - part.w;
        break;
    case UiDockRequest::kRight:
        part.w = rect.w * r;
        part.x = rect.x + rect.w - part.w;
        rest.w = rect.w - part.w;
        break;
    case UiDockRequest::kUp:
        part.h = rect.h * r;
        rest.y = rect.y + part.h;
        rest.h = rect.h - part.h;
        break;
    // Any other direction counts as down, kTab included, so callers deal with kTab before they
    // split.
    default:
        part.h = rect.h * r;
        part.y = rect.y + rect.h - part.h;
        rest.h = rect.h - part.h;
        break;
    }
}

void PlaceAt(const std::string& imguiName, const Rect& rect)
{
    const ImVec2 pos(rect.x, rect.y);
    const ImVec2 size(rect.w, rect.h);
    PlaceWindow(imguiName, &pos, &size);
}

// When several panels share a name, the last one in the list wins. The pointer leads into
// sources.panels, and null means there is no such panel.
const UiPanelEntry* LastPanelNamed(const UiSources& sources, const std::string& name)
{
    const UiPanelEntry* found = nullptr;
    for (const UiPanelEntry& panel : sources.panels) {
        if (panel.name == name) {
            found = &panel;
        }
    }
    return found;
}

// Compares identities built from name and dock id, so a window that merely shares a panel's title
// does not count.
bool IsPanelWindow(const UiSources& sources, const std::string& imguiName)
{
    return std::any_of(sources.panels.begin(), sources.panels.end(), [&](const UiPanelEntry& panel) {
        return PanelWindowIdentity(panel.name, panel.dockId) == imguiName;
    });
}

// Holds references to the request and the sources, so it must not outlive the call that made it.
// The full name is used for placing and its ID tail for the docking object.
class Placement {
public:
    Placement(const UiDockRequest& request, const UiSources& sources, std::string imguiName)
        : m_request(request), m_sources(sources), m_name(std::move(imguiName)), m_identity(ImGuiIdTail(m_name.c_str()))
    {}

    bool Float()
    {
        Leave();
        const ImVec2 pos(m_request.x, m_request.y);
        const ImVec2 size(m_request.width, m_request.height);
        // A size counts only when both sides are positive.
        const bool withSize = m_request.width > 0 && m_request.height > 0;
        // A position of 0, 0 means none was given, while 0, 50 is used as it stands.
        const bool withPos = m_request.x != 0 || m_request.y != 0;
        PlaceWindow(m_name, withPos ? &pos : nullptr, withSize ? &size : nullptr);
        return true;
    }

    bool Main(std::string& error)
    {
        // The area holds x and y, then the width in z and the height in w. It is checked before
        // Leave, so a failure keeps the window in its panel.
        const ImVec4 area = PanelDocking::MainArea();
        if (area.z <= 0 || area.w <= 0) {
            error = "dock node does not exist yet";
            return false;
        }
        const Rect rect{area.x, area.y, area.z, area.w};
        Leave();
        // A tab request takes the whole main area; other directions take one side of it.
        if (m_request.direction == UiDockRequest::kTab) {
            PlaceAt(m_name, rect);
        } else {
            Rect part;
            Rect rest;
            Split(rect, m_request.direction, m_request.ratio, part, rest);
            PlaceAt(m_name, part);
        }
        return true;
    }

    bool Panel(std::string& error)
    {
        const UiPanelEntry* panel = LastPanelNamed(m_sources, m_request.targetName);
        if (panel == nullptr) {
            error = "unknown panel: '" + m_request.targetName + "'";
            return false;
        }
        ImGuiWindow* host = FindWindowByIdentity(PanelWindowIdentity(panel->name, panel->dockId));
        // WasActive is false for a window that was not drawn in the last frame, and its rectangle
        // could not be relied on.
        if (host == nullptr || !host->WasActive) {
            error = "panel '" + m_request.targetName +
                    "' has no DockSpace host yet (it is a hidden tab); open or focus it first";
            return false;
        }
        return IntoPanel(*panel, host, error);
    }

    bool NextToWindow(std::string& error)
    {
        std::string targetImgui;
        if (!ResolveWindowId(m_request.targetName, m_sources, targetImgui, error)) {
            return false;
        }
        const std::string targetIdentity = ImGuiIdTail(targetImgui.c_str());
        // A target that sits in a panel stands for that panel, so the request is applied to the
        // panel's window. If that window is not found, the target itself is tried below.
        const uint32_t panelId = m_sources.docking != nullptr ? m_sources.docking->PanelOf(targetIdentity) : 0;
        if (const UiPanelEntry* panel = panelId != 0 ? m_sources.FindPanel(panelId) : nullptr) {
            ImGuiWindow* host = FindWindowByIdentity(PanelWindowIdentity(panel->name, panel->dockId));
            if (host != nullptr) {
                return IntoPanel(*panel, host, error);
            }
        }
        ImGuiWindow* target = FindWindowByIdentity(targetImgui);
        if (target == nullptr || !target->WasActive) {
            error = "target window '" + m_request.targetName +
                    "' is not docked; dock it first or use target 'main'/'panel'";
            return false;
        }
        Leave();
        if (m_request.direction == UiDockRequest::kTab) {
            PlaceAt(m_name, RectOf(target));
            return true;
        }
        SplitWith(target);
        return true;
    }

private:
    bool IntoPanel(const UiPanelEntry& panel, ImGuiWindow* host, std::string& error)
    {
        // Tested before the direction, so a panel is refused for a split as well as for a tab.
        if (IsPanelWindow(m_sources, m_name)) {
            error = "'" + m_request.window + "' is a panel; panels do not go inside panels";
            return false;
        }
        if (m_request.direction == UiDockRequest::kTab) {
            if (m_sources.docking == nullptr) {
                error = "dock node does not exist yet";
                return false;
            }
            m_sources.docking->Join(m_identity, panel.dockId);
            return true;
        }
        Leave();
        SplitWith(host);
        return true;
    }

    // The window takes one side of the target's rectangle; the target shrinks to the rest.
    void SplitWith(ImGuiWindow* target)
    {
        Rect part;
        Rect rest;
        // The target's rectangle is read before it is resized, so both parts come from the same
        // original.
        Split(RectOf(target), m_request.direction, m_request.ratio, part, rest);
        ImGui::SetWindowPos(target, ImVec2(rest.x, rest.y), ImGuiCond_Always);
        ImGui::SetWindowSize(target, ImVec2(rest.w, rest.h), ImGuiCond_Always);
        PlaceAt(m_name, part);
    }

    void Leave()
    {
        if (m_sources.docking != nullptr) {
            m_sources.docking->Leave(m_identity);
        }
    }

    const UiDockRequest& m_request;
    const UiSources& m_sources;
    // Must stay declared before m_identity, which is built from it; members are initialised in
    // this order.
    std::string m_name;
    std::string m_identity;
};

}  // namespace

bool ApplyDockRequest(const UiDockRequest& request, const UiSources& sources, std::string& error)
{
    if (!HasLiveUiContext()) {
        error = "no ImGui context";
        return false;
    }
    if (sources.layoutSettling) {
        error = "a workspace layout is still settling; retry in a moment";
        return false;
    }
    std::string imguiName;
    if (!ResolveWindowId(request.window, sources, imguiName, error)) {
        return false;
    }
    Placement placement(request, sources, imguiName);
    switch (request.target) {
    case UiDockRequest::kFloat: return placement.Float();
    case UiDockRequest::kWindow: return placement.NextToWindow(error);
    case UiDockRequest::kPanel: return placement.Panel(error);
    // Any target not listed above is treated as the main area.
    default: return placement.Main(error);
    }
}

}  // namespace vsl::ui
