/*
 * Keeps the views in the order they were added and runs the start-up restore, the drawing and the
 * saving of flags over that list. Saved flags enter the views through RestoreOpenFlags and leave
 * through StoreOpenFlags; in between, the flag inside each view is the one that counts. Lookups
 * walk the list and return the first match, or null.
 */
#include "ui/shell/ViewRegistry.h"

namespace vsl::ui {

void ViewRegistry::AddView(std::unique_ptr<View> view, bool* setting)
{
    if (!view) return;
    // A view added after SetPanelMembership gets the current test here; earlier ones get it when
    // that call walks the entries.
    view->isPanelMember = m_isPanelMember;
    m_entries.push_back({std::move(view), setting});
}

void ViewRegistry::SetPanelMembership(std::function<bool(const std::string& identity)> isMember)
{
    m_isPanelMember = std::move(isMember);
    for (Entry& entry : m_entries) entry.view->isPanelMember = m_isPanelMember;
}

View* ViewRegistry::FindByName(std::string_view name) const
{
    for (const Entry& entry : m_entries) {
        if (entry.view->GetInfo().name == name) return entry.view.get();
    }
    return nullptr;
}

View* ViewRegistry::FindByIdentity(std::string_view identity) const
{
    for (const Entry& entry : m_entries) {
        if (entry.view->Identity() == identity) return entry.view.get();
    }
    return nullptr;
}

bool* ViewRegistry::OpenFlag(std::string_view name) const
{
    View* view = FindByName(name);
    return view != nullptr ? view->OpenFlag() : nullptr;
}

std::vector<WindowState> ViewRegistry::RowsNotIn(const std::function<bool(std::string_view name)>& isKnown) const
{
    std::vector<WindowState> rows;
    for (const Entry& entry : m_entries) {
        const View::Info& info = entry.view->GetInfo();
        if (isKnown && isKnown(info.name)) continue;
        // The row points at the view's own flag, so it must not outlive the view.
        rows.push_back({info.name, entry.view->OpenFlag(), info.group, info.icon, info.identity, true, false});
    }
    return rows;
}

void ViewRegistry::RestoreOpenFlags(const std::function<bool(const View&)>& behindFront)
{
    for (Entry& entry : m_entries) {
        // A clear setting leaves the view as it is rather than closing it.
        if (entry.setting != nullptr && *entry.setting) entry.view->Restore(behindFront && behindFront(*entry.view));
    }
}

void ViewRegistry::StoreOpenFlags() const
{
    for (const Entry& entry : m_entries) {
        if (entry.setting != nullptr) *entry.setting = entry.view->IsOpen();
    }
}

void ViewRegistry::DrawWindows()
{
    // By index: a window's body may add another view during the frame.
    for (std::size_t i = 0; i < m_entries.size(); ++i) m_entries[i].view->Draw();
}

bool ViewRegistry::DrawContentsOf(std::string_view identity)
{
    View* view = FindByIdentity(identity);
    if (view == nullptr) return false;
    // Goes past Draw, so neither the open flag nor the panel check applies.
    view->DrawContents();
    return true;
}

}  // namespace vsl::ui
