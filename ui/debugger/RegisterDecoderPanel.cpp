#include "ui/debugger/RegisterDecoderPanel.h"

#include "ui/menu/IconsFontAwesome6.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>

#include <cstdio>

namespace vsl::ui {

namespace {

const ImVec4 kBitSet(0.30f, 0.85f, 0.30f, 1.0f);
const ImVec4 kClear(0.55f, 0.55f, 0.55f, 1.0f);
const ImVec4 kDecodeError(1.0f, 0.45f, 0.45f, 1.0f);

}  // namespace

void RegisterDecoderPanel::Remember(const char* name) const
{
    if (!places) return;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    (*places)[name] = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
}

float DrawSplitter(const char* id, bool vertical, float length)
{
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.3f, 0.3f, 0.3f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.5f, 0.5f, 0.5f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.6f, 0.6f, 0.6f, 1.0f));
    ImGui::Button(id, vertical ? ImVec2(4.0f, length) : ImVec2(length, 4.0f));
    ImGui::PopStyleColor(3);
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (!ImGui::IsItemActive()) return 0.0f;
    return vertical ? ImGui::GetIO().MouseDelta.x : ImGui::GetIO().MouseDelta.y;
}

void DrawCentredDisabled(const char* text)
{
    const ImVec2 size = ImGui::CalcTextSize(text);
    const ImVec2 free = ImGui::GetContentRegionAvail();
    const ImVec2 at = ImGui::GetCursorPos();
    ImGui::SetCursorPos(
        ImVec2(at.x + std::max(0.0f, (free.x - size.x) * 0.5f), at.y + std::max(0.0f, (free.y - size.y) * 0.5f)));
    ImGui::TextDisabled("%s", text);
}

void DrawLockMark(const core::LockEntry& lock)
{
    using Mode = core::LockMode;
    ImVec4 colour(1.0f, 1.0f, 1.0f, 1.0f);
    if (lock.mode == Mode::Block) colour = ImVec4(0.90f, 0.35f, 0.35f, 1.0f);
    if (lock.mode == Mode::Set) colour = ImVec4(0.95f, 0.72f, 0.25f, 1.0f);
    if (lock.mode == Mode::Patch) colour = ImVec4(0.55f, 0.75f, 0.95f, 1.0f);
    ImGui::SameLine(0.0f, 4.0f);
    ImGui::TextColored(colour, "%s", icons::kIconLock);
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s lock %s%s\n%s", core::ToString(lock.mode), lock.id.c_str(),
                          lock.enabled ? "" : " (disabled)", lock.desc.c_str());
    }
}

void RegisterDecoderPanel::Draw(const std::function<bool()>& write)
{
    if (!decoder.HasRegister()) {
        DrawCentredDisabled(emptyText);
        return;
    }
    const bool wide = decoder.Width() == 32;
    ImGui::TextUnformatted(decoder.Name().c_str());
    ImGui::SameLine();
    char shown[20];
    std::snprintf(shown, sizeof shown, wide ? "%08X" : "%04X", wide ? decoder.Value() : (decoder.Value() & 0xFFFF));
    // The field keeps what is typed while it is being edited.
    if (!ImGui::IsItemActive() && m_textFor != shown) {
        std::snprintf(m_text, sizeof m_text, "%s", shown);
        m_textFor = shown;
    }
    ImGui::SetNextItemWidth(wide ? 80.0f : 56.0f);
    if (ImGui::InputText("##decval", m_text, 16,
                         ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_AutoSelectAll)) {
        decoder.SetTypedText(m_text);
        m_textFor = m_text;
    }
    Remember("decval");
    ImGui::SameLine();
    bool sync = decoder.Sync();
    if (ImGui::Checkbox("Sync", &sync)) decoder.SetSync(sync);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", syncTooltip);
    DrawLockControls(write);

    const auto& labels = decoder.VariantLabels();
    if (labels.size() >= 2) {
        for (size_t i = 0; i < labels.size(); ++i) {
            if (i > 0) ImGui::SameLine();
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::RadioButton(labels[i].c_str(), decoder.ActiveVariant() == static_cast<int>(i)))
                decoder.SetActiveVariant(static_cast<int>(i));
            ImGui::PopID();
        }
    }
    ImGui::Separator();
    const auto& fields = decoder.ActiveFields();
    if (fields.empty()) {
        ImGui::TextDisabled("No field breakdown available.");
        return;
    }
    PushFontRole(FontRole::Code);
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("##decfields", 4, flags)) {
        ImGui::TableSetupColumn("Bits", ImGuiTableColumnFlags_WidthFixed, 44.0f);
        ImGui::TableSetupColumn("Field", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Val", ImGuiTableColumnFlags_WidthFixed, 40.0f);
        ImGui::TableSetupColumn("##info", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoHeaderLabel,
                                18.0f);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < fields.size(); ++i) {
            const auto& field = fields[i];
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (field.hi == field.lo)
                ImGui::Text("%d", field.hi);
            else
                ImGui::Text("%d-%d", field.hi, field.lo);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(field.name.c_str());
            ImGui::TableNextColumn();
            const uint32_t value = decoder.FieldValue(field);
            if (field.hi == field.lo) {
                ImGui::PushStyleColor(ImGuiCol_Text, value ? kBitSet : kClear);
                if (ImGui::Selectable(value ? "1" : "0", false, 0, ImVec2(16.0f, 0.0f)))
                    decoder.SetFieldValue(field, value ^ 1u);
                ImGui::PopStyleColor();
            } else {
                int dragged = static_cast<int>(std::min<uint32_t>(value, 0x7FFFFFFF));
                ImGui::SetNextItemWidth(36.0f);
                if (ImGui::DragInt("##v", &dragged, 0.1f, 0,
                                   static_cast<int>(core::RegisterDecoder::FieldMaximum(field)), "%d"))
                    decoder.SetFieldValue(field, static_cast<uint32_t>(std::max(dragged, 0)));
            }
            ImGui::TableNextColumn();
            if (!field.desc.empty()) {
                ImGui::TextDisabled("(i)");
                if (ImGui::IsItemHovered()) {
                    ImGui::BeginTooltip();
                    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24.0f);
                    ImGui::TextUnformatted(field.desc.c_str());
                    ImGui::PopTextWrapPos();
                    ImGui::EndTooltip();
                }
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    PopFontRole();
}

void RegisterDecoderPanel::DrawLockControls(const std::function<bool()>& write)
{
    if (!locks.store || address == 0) return;
    const int bytes = decoder.Width() == 32 ? 4 : 2;
    const core::LockEntry* covering = RegisterPanelActions::Covering(locks, address);
    const bool setLock = covering && covering->mode == core::LockMode::Set;
    ImGui::SameLine();
    ImGui::BeginDisabled(!write);
    if (ImGui::Button("Set")) status = RegisterPanelActions::Set(write, locks, address, decoder.Value(), bytes);
    Remember("set");
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", setLock ? "Write this value and hold it: the lock below is updated to\nforce this "
                                          "value from now on."
                                        : "Write this value to the register once.");
    ImGui::SameLine();
    bool locked = covering != nullptr;
    if (ImGui::Checkbox("Lock", &locked)) {
        status = locked ? RegisterPanelActions::Lock(locks, address, bytes, decoder.Value(), decoder.Name(), 8)
                        : RegisterPanelActions::Unlock(locks, address, 8);
    }
    Remember("lock");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip(
            "Force this value: every write to the register is rewritten to it,\nwhether it comes from the CPU or "
            "from a copper MOVE - which is what\nmakes it useful on a copper-driven register such as "
            "BPLCON1.\n\nIt is the same store the Trainer window and the PR console command\nuse, so a lock made here "
            "shows up in both.\n\nCopper timing is untouched: the list still runs, its DMA cycles are\nstill consumed "
            "and its PC still advances. Only the write is caught.");
    if (!status.text.empty()) {
        if (status.isError)
            ImGui::TextColored(kDecodeError, "%s", status.text.c_str());
        else
            ImGui::TextDisabled("%s", status.text.c_str());
    }
}

}  // namespace vsl::ui
