/*
 * Owns the user's panels and turns requests made during drawing into changes at a point where they
 * can be carried out. A panel's menu calls back into the manager, which queues a deletion or fills
 * the rename buffer and sets a flag. DrawPanels draws the panels and then runs the queued
 * deletions; DrawModals, called after it in the frame, opens the requested dialogs and creates or
 * renames once a name is confirmed. Deleting a panel also clears its memberships in the shared
 * PanelDocking.
 */
#include "ui/layout/PanelManager.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace vsl::ui {

PanelManager::PanelManager(PanelDocking* docking, const PanelMemberHooks* hooks) : m_docking(docking), m_hooks(hooks)
{}

PanelView& PanelManager::Add(const std::string& name, unsigned id)
{
    // Each panel has its own allocation, so its address stays the same when the vector grows. The
    // id is not checked here; Create and Restore make sure it is free first.
    auto panel = std::make_unique<PanelView>(name, id);
    panel->docking = m_docking;
    panel->hooks = m_hooks;
    panel->onRename = [this](unsigned panelId) { RequestRename(panelId); };
    // A panel asks to be deleted from inside its own Draw; it is destroyed once drawing is over.
    panel->onDelete = [this](unsigned panelId) { m_pendingDeletes.push_back(panelId); };
    panels.push_back(std::move(panel));
    return *panels.back();
}

unsigned PanelManager::Create(const std::string& name)
{
    const unsigned id = GenerateId();
    Add(name, id);
    return id;
}

bool PanelManager::Restore(const std::string& name, unsigned id)
{
    if (Find(id) != nullptr) {
        return false;
    }
    Add(name, id).suppressFocusOnce = true;
    return true;
}

void PanelManager::Delete(unsigned id)
{
    const auto removed = std::erase_if(panels, [&](const std::unique_ptr<PanelView>& p) { return p->id == id; });
    // Memberships are dropped only if a panel in this list was removed, so an id from elsewhere,
    // such as the Documents panel's, keeps its windows.
    if (removed > 0 && m_docking != nullptr) {
        m_docking->RemovePanel(id);
    }
}

void PanelManager::Rename(unsigned id, const std::string& name)
{
    if (PanelView* panel = Find(id)) {
        // Memberships hang on the id and stay. The window identity contains the name, so ImGui
        // sees the renamed panel as another window.
        panel->name = name;
    }
}

PanelView* PanelManager::Find(unsigned id)
{
    for (auto& panel : panels) {
        if (panel->id == id) {
            return panel.get();
        }
    }
    return nullptr;
}

const PanelView* PanelManager::Find(unsigned id) const
{
    return const_cast<PanelManager*>(this)->Find(id);
}

void PanelManager::DeleteAll()
{
    while (!panels.empty()) {
        // Going through Delete also frees each panel's windows. It removes at least the front
        // panel, so the loop ends.
        Delete(panels.front()->id);
    }
}

void PanelManager::RequestNew()
{
    newRequested = true;
    newName[0] = '\0';
}

void PanelManager::RequestRename(unsigned id)
{
    renameId = id;
    renameName[0] = '\0';
    if (const PanelView* panel = Find(id)) {
        // A name longer than 127 bytes is cut to leave room for the terminating zero.
        const size_t n = std::min(panel->name.size(), sizeof renameName - 1);
        std::memcpy(renameName, panel->name.data(), n);
        renameName[n] = '\0';
    }
    renameRequested = true;
}

unsigned PanelManager::GenerateId() const
{
    std::random_device device("default");
    std::mt19937 generator(device());
    // The range starts at 1 because PanelDocking treats panel 0 as floating.
    std::uniform_int_distribution<unsigned> distribution(1u, 0xFFFFFFFFu);
    unsigned id = distribution(generator);
    while (Find(id) != nullptr) {
        id = distribution(generator);
    }
    return id;
}

void PanelManager::DrawPanels()
{
    // Nothing may be removed from the list during this loop: it would invalidate the iteration and
    // destroy a panel inside its own Draw.
    for (auto& panel : panels) {
        panel->Draw();
    }
    DeletePending();
}

void PanelManager::DeletePending()
{
    std::vector<unsigned> ids;
    // The swap empties the queue before any deletion runs. An id queued twice does no harm, since
    // the second Delete finds nothing.
    ids.swap(m_pendingDeletes);
    for (unsigned id : ids) {
        Delete(id);
    }
}

std::string PanelManager::DrawNameDialog(const char* title, const char* prompt, const char* field,
                                         const char* confirmLabel, char* buffer, size_t size)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    std::string confirmed;
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        return confirmed;
    }
    ImGui::Dummy(ImVec2(300, 0));
    ImGui::TextUnformatted(prompt);
    ImGui::SetNextItemWidth(-1);
    // Enter on an empty field leaves the dialog open; the field keeps the keyboard for the name.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID refocus = ImGui::GetID("##refocus");
    // SetKeyboardFocusHere acts on the next widget, so it has to come before the InputText. An
    // empty Enter is noticed only after the field is drawn, so the wish is stored and met on the
    // next frame.
    if (ImGui::IsWindowAppearing() || storage->GetBool(refocus)) {
        ImGui::SetKeyboardFocusHere();
        storage->SetBool(refocus, false);
    }
    const bool entered = ImGui::InputText(field, buffer, size, ImGuiInputTextFlags_EnterReturnsTrue);
    if (entered && buffer[0] == '\0') {
        storage->SetBool(refocus, true);
    }
    ImGui::Spacing();
    const bool confirm = ImGui::Button(confirmLabel, ImVec2(120, 0));
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", ImVec2(120, 0));
    // An empty buffer neither confirms nor closes, so an empty return value can mean that nothing
    // was confirmed.
    if ((entered || confirm) && buffer[0] != '\0') {
        confirmed = buffer;
        ImGui::CloseCurrentPopup();
    } else if (cancel) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    return confirmed;
}

void PanelManager::DrawModals()
{
    DeletePending();
    if (newRequested) {
        // ImGui ties a popup to the ID stack where it is opened. Opening it here, beside its
        // BeginPopupModal, makes the ids match, which a call from inside a panel's menu would not.
        // The flag is cleared so it opens once per request.
        ImGui::OpenPopup("New Panel");
        newRequested = false;
    }
    const std::string created =
        DrawNameDialog("New Panel", "Panel name:", "##newpanelname", "Create", newName, sizeof newName);
    if (!created.empty()) {
        Create(created);
    }
    if (renameRequested) {
        ImGui::OpenPopup("Rename Panel");
        renameRequested = false;
    }
    const std::string renamed =
        DrawNameDialog("Rename Panel", "New name:", "##renamepanel", "Rename", renameName, sizeof renameName);
    if (!renamed.empty()) {
        // If the panel was deleted while the dialog was open, Rename finds no such id and does
        // nothing.
        Rename(renameId, renamed);
    }
}

}  // namespace vsl::ui
