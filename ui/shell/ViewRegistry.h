#pragma once
// Every window of the program, added with one line each: the registry owns the views, gives each
// one its panel check, answers the window table's open flags by row name, restores and stores the
// saved open flags, draws the floating windows once a frame and a panel member's body on request.
//
//   m_logView = &m_views.Add<LogView>(&prefs.showLog);
//
// A view the program's fixed window table lists takes its row there (by name); any other view
// brings its row along in its Info and is listed after the table.
//
// Owned by the application. UI thread only.

#include "ui/shell/View.h"
#include "ui/shell/WindowState.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vsl::ui {

class ViewRegistry {
public:
    // setting: the saved open flag (a settings field that outlives the registry), or null when
    // only the workspaces keep it.
    template <class T, class... Args>
    T& Add(bool* setting, Args&&... args)
    {
        auto view = std::make_unique<T>(std::forward<Args>(args)...);
        T& added = *view;
        AddView(std::move(view), setting);
        return added;
    }
    void AddView(std::unique_ptr<View> view, bool* setting);

    // The membership test handed to every view, present and future; empty: none is a member.
    void SetPanelMembership(std::function<bool(const std::string& identity)> isMember);

    View* FindByName(std::string_view name) const;
    View* FindByIdentity(std::string_view identity) const;
    // The open flag of the view whose row has this name; null when the program has no such view.
    bool* OpenFlag(std::string_view name) const;

    // The rows of views whose names are not among knownNames, in the order they were added.
    std::vector<WindowState> RowsNotIn(const std::function<bool(std::string_view name)>& isKnown) const;

    // Start-up: every view whose saved flag is set shows without taking focus; those `behindFront`
    // answers true for open behind the window kept in front.
    void RestoreOpenFlags(const std::function<bool(const View&)>& behindFront = {});
    // Each view's open flag into its setting.
    void StoreOpenFlags() const;

    // Each open view that no panel hosts, as a window of its own.
    void DrawWindows();
    // The body of a panel's member; false when no view has that identity.
    bool DrawContentsOf(std::string_view identity);

    // Drops every view (shutdown, while the interface's resources still exist).
    void Clear() { m_entries.clear(); }
    bool Empty() const { return m_entries.empty(); }

private:
    struct Entry {
        std::unique_ptr<View> view;
        bool* setting = nullptr;
    };
    std::vector<Entry> m_entries;
    std::function<bool(const std::string& identity)> m_isPanelMember;
};

}  // namespace vsl::ui
