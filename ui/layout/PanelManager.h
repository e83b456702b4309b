#pragma once
// The user's panels: made with a random id, renamed, deleted, restored from settings and workspaces,
// and the "New Panel" and "Rename Panel" dialogs. The permanent Documents panel is not one of them;
// the application keeps it apart.
//
// Each panel's rename and delete callbacks capture the manager, so no panel outlives it.
// UI thread only.

#include "ui/layout/PanelView.h"

#include <memory>
#include <string>
#include <vector>

namespace vsl::ui {

class PanelManager {
public:
    // docking and hooks are handed to every panel; both may be null and must outlive the manager.
    explicit PanelManager(PanelDocking* docking = nullptr, const PanelMemberHooks* hooks = nullptr);
    PanelManager(const PanelManager&) = delete;
    PanelManager& operator=(const PanelManager&) = delete;

    // A new panel with a fresh id, appended; returns the id. The name is taken as given.
    unsigned Create(const std::string& name);
    // A panel with a stored id; false (nothing added) when the id is in use. It appears without
    // taking focus.
    bool Restore(const std::string& name, unsigned id);
    // Removes every panel with that id; its windows float again.
    void Delete(unsigned id);
    void Rename(unsigned id, const std::string& name);
    PanelView* Find(unsigned id);
    const PanelView* Find(unsigned id) const;
    void DeleteAll();

    void RequestNew();
    void RequestRename(unsigned id);

    // A random id in 1..0xFFFFFFFF that no user panel has.
    unsigned GenerateId() const;

    // Every panel in list order.
    void DrawPanels();
    // Deletions asked for from a panel's own menu; DrawPanels and DrawModals run them too.
    void DeletePending();
    // The two dialogs; once a frame after the panels.
    void DrawModals();

    const std::vector<std::unique_ptr<PanelView>>& Panels() const { return panels; }

    std::vector<std::unique_ptr<PanelView>> panels;
    bool newRequested = false;
    char newName[128] = {};
    bool renameRequested = false;
    unsigned renameId = 0;
    char renameName[128] = {};

private:
    PanelView& Add(const std::string& name, unsigned id);
    // A name dialog; returns the confirmed text, empty when nothing was confirmed this frame.
    static std::string DrawNameDialog(const char* title, const char* prompt, const char* field,
                                      const char* confirmLabel, char* buffer, size_t size);

    PanelDocking* m_docking = nullptr;
    const PanelMemberHooks* m_hooks = nullptr;
    std::vector<unsigned> m_pendingDeletes;
};

}  // namespace vsl::ui
