#include "ui/disk/BlockEditorView.h"
#include "ui/shell/RootWindow.h"

#include "core/disk/BlockAnalyzer.h"
#include "core/disk/BlockDefinition.h"
#include "ui/shell/FontRoles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vsl::ui {

namespace {

void PutBE32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = static_cast<uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<uint8_t>(value);
}

constexpr ImU32 kModifiedColour = IM_COL32(255, 100, 50, 255);

}  // namespace

BlockEditorView::BlockEditorView()
{
    hexState.BytesPerLine = 16;
    hexState.AddressChars = 8;
    hexState.LowercaseBytes = true;
    hexState.UserData = this;
    hexState.ReadOnly = false;
    hexState.EnableClipboard = true;
    hexState.WriteCallback = &BlockEditorView::WriteHook;
    hexState.GetAddressNameCallback = &BlockEditorView::AddressHook;
    hexState.SingleHighlightCallback = &BlockEditorView::ByteHook;
    detailsView.SetOnNavigate([this](uint32_t block) {
        pendingNavigation = true;
        pendingBlock = block;
    });
    detailsView.SetOnHoverRange([this](int first, int last) {
        SetHoverRange(first, last);
        if (hoverObserver) hoverObserver(first, last);
    });
}

BlockEditorView::~BlockEditorView() = default;

void BlockEditorView::Restore()
{
    *blockOpen = true;
    *detailsOpen = true;
    noFocusOnNextAppearance = true;
}

void BlockEditorView::SetBytesPerLine(int bytes)
{
    if (bytes == 16 || bytes == 24 || bytes == 32) hexState.BytesPerLine = bytes;
}

bool BlockEditorView::ShowsBootBlock() const
{
    return currentBlock == 0 || currentBlock == 1;
}

bool BlockEditorView::DrawsFieldBorders() const
{
    // In track mode the current panel looks like its neighbours, which never have borders.
    return !(trackMode && TrackModeAvailable());
}

void BlockEditorView::OnNavigate(uint32_t block)
{
    LoadBlock(block);
}

void BlockEditorView::GoToBlock(uint32_t block)
{
    const int32_t size = static_cast<int32_t>(history.size());
    if (size > 0 && historyCursor >= 0 && historyCursor < size &&
        history[static_cast<size_t>(historyCursor)] == block) {
        LoadBlock(block);
        return;
    }
    GoToBlockForce(block);
}

void BlockEditorView::GoToBlockForce(uint32_t block)
{
    if (historyCursor + 1 < static_cast<int32_t>(history.size()))
        history.resize(static_cast<size_t>(std::max(0, historyCursor + 1)));
    history.push_back(block);
    historyCursor = static_cast<int32_t>(history.size()) - 1;
    LoadBlock(block);
}

void BlockEditorView::LoadBlock(uint32_t block)
{
    currentBlock = block;
    if (blockChangedCallback) blockChangedCallback(block);
    if (readCallback) {
        SetData(readCallback(block));
        onDiskBytes = readOnDiskCallback ? readOnDiskCallback(block) : std::vector<uint8_t>();
        if (analyzeCallback) details = analyzeCallback(block, data);
        UpdateBlockState();
    }
    LoadTrack();
}

std::string BlockEditorView::DefinitionFor(uint32_t block, const core::BlockDetails& d,
                                           const std::vector<uint32_t>& bitmapBlockList) const
{
    if (block == 0 || block == 1) return "definitions/bootblock.json";
    if (d.secondaryType == 1) return "definitions/rootblock.json";
    if (d.primaryType == 2 && d.secondaryType == -3) return "definitions/fileheader.json";
    if (d.primaryType == 2 && d.secondaryType == 2) return "definitions/userdirectory.json";
    if (d.primaryType == 16 && d.secondaryType == -3) return "definitions/fileextension.json";
    if (d.isDataBlock) return isFFS ? "definitions/datablock_ffs.json" : "definitions/datablock_ofs.json";
    if (std::find(bitmapBlockList.begin(), bitmapBlockList.end(), block) != bitmapBlockList.end())
        return "definitions/bitmap.json";
    // Directory caches carry a checksum of their own; shown as plain data they could not be fixed.
    if (d.primaryType == 33) return "definitions/dircache.json";
    if (isFFS && d.primaryType != 1 && d.primaryType != 2 && d.primaryType != 16)
        return "definitions/datablock_ffs.json";
    return {};
}

void BlockEditorView::UpdateBlockState()
{
    if (details.secondaryType == 1) bitmapBlocks = details.bitmapBlocks;
    const std::string name = DefinitionFor(currentBlock, details, bitmapBlocks);
    if (name.empty()) {
        definition = nullptr;
        definitionName.clear();
        loadedDefinitionName.clear();
        ClearHighlights();
        fieldInfos.clear();
        return;
    }
    if (name != loadedDefinitionName) {
        LoadDefinition(name);
        loadedDefinitionName = name;
    } else {
        ApplyHighlights();
    }
    if (data.empty()) return;
    const auto checksumOffset = core::BlockDefinition::ChecksumOffset(definition);
    if (!checksumOffset) return;
    // The definition knows where this block keeps its checksum even when the analysis does not
    // (bitmap blocks), so the status line can offer "Fix" for them too.
    details.hasChecksum = true;
    details.checksumValid = *checksumOffset >= 0 && *checksumOffset <= INT32_MAX &&
                            core::BlockAnalyzer::ValidateChecksum(data, static_cast<uint32_t>(*checksumOffset));
}

void BlockEditorView::Reanalyze()
{
    if (analyzeCallback) details = analyzeCallback(currentBlock, data);
}

void BlockEditorView::StoreEdit(uint32_t offset, const std::vector<uint8_t>& before)
{
    if (writeCallback && !writeCallback(currentBlock, offset, data)) {
        // Refused (a write-protected image): show what is stored, never the edit.
        SetData(readCallback ? readCallback(currentBlock) : before);
        if (readCallback && readOnDiskCallback) onDiskBytes = readOnDiskCallback(currentBlock);
    }
    Reanalyze();
    UpdateBlockState();
}

void BlockEditorView::OnWrite(int32_t offset, const void* bytes, int32_t length)
{
    if (offset < 0 || length < 0 || bytes == nullptr || data.empty() ||
        static_cast<int64_t>(data.size()) < static_cast<int64_t>(offset) + length)
        return;
    const std::vector<uint8_t> before = data;
    std::memcpy(data.data() + offset, bytes, static_cast<size_t>(length));
    StoreEdit(static_cast<uint32_t>(offset), before);
}

int BlockEditorView::WriteHook(ImGuiHexEditorState* state, int offset, void* bytes, int length)
{
    auto* view = state != nullptr ? static_cast<BlockEditorView*>(state->UserData) : nullptr;
    if (view == nullptr || offset < 0 || length < 0 || state->Bytes == nullptr || offset + length > state->MaxBytes)
        return 0;
    view->OnWrite(offset, bytes, length);
    return length;
}

bool BlockEditorView::AddressHook(ImGuiHexEditorState* state, int offset, char* buffer, int size)
{
    auto* view = state != nullptr ? static_cast<BlockEditorView*>(state->UserData) : nullptr;
    if (view == nullptr || buffer == nullptr || size <= 0) return false;
    const uint32_t address = view->currentBlock * view->blockSize + static_cast<uint32_t>(offset);
    std::snprintf(buffer, static_cast<size_t>(size), "%x:%04x", address >> 16, address & 0xFFFF);
    return true;
}

ImGuiHexEditorHighlightFlags BlockEditorView::ByteHook(ImGuiHexEditorState* state, int offset, ImVec4* fill,
                                                       ImVec4* text, ImVec4* /*border*/)
{
    auto* view = state != nullptr ? static_cast<BlockEditorView*>(state->UserData) : nullptr;
    if (view == nullptr) return ImGuiHexEditorHighlightFlags_None;
    // Zero bytes are as much data as any other in a block: no dimming.
    *text = ImGui::ColorConvertU32ToFloat4(view->normalTextColor);
    const auto& disk = view->onDiskBytes;
    if (offset >= 0 && static_cast<size_t>(offset) < disk.size() && static_cast<size_t>(offset) < view->data.size() &&
        disk[static_cast<size_t>(offset)] != view->data[static_cast<size_t>(offset)]) {
        *fill = ImVec4(1.0f, 100 / 255.0f, 50 / 255.0f, 80 / 255.0f);
        *text = ImVec4(1.0f, 100 / 255.0f, 50 / 255.0f, 1.0f);
        return ImGuiHexEditorHighlightFlags_Apply | ImGuiHexEditorHighlightFlags_Ascii;
    }
    return ImGuiHexEditorHighlightFlags_None;
}

bool BlockEditorView::CanFixChecksum() const
{
    return details.hasChecksum && !details.checksumValid && !data.empty();
}

void BlockEditorView::FixChecksum()
{
    if (data.empty()) return;
    if (details.isBootBlock) {
        if (currentBlock != 0 || !readCallback) return;
        const std::vector<uint8_t> second = readCallback(1);
        if (data.size() < 512 || second.size() < 512) return;
        std::vector<uint8_t> both(data.begin(), data.begin() + 512);
        both.insert(both.end(), second.begin(), second.begin() + 512);
        const uint32_t sum = core::BlockAnalyzer::CalculateBootBlockChecksum(both);
        const std::vector<uint8_t> before = data;
        PutBE32(data, 4, sum);
        StoreEdit(4, before);
        return;
    }
    const bool bitmap = std::find(bitmapBlocks.begin(), bitmapBlocks.end(), currentBlock) != bitmapBlocks.end();
    const uint32_t offset = bitmap ? 0 : 20;
    if (data.size() < offset + 4) return;
    const uint32_t sum = core::BlockAnalyzer::CalculateChecksum(data, offset);
    const std::vector<uint8_t> before = data;
    PutBE32(data, offset, sum);
    StoreEdit(offset, before);
}

void BlockEditorView::RevertCurrentBlock()
{
    if (revertCallback && revertCallback(currentBlock)) LoadBlock(currentBlock);
}

void BlockEditorView::RestoreCurrentFile()
{
    if (restoreCallback && restoreCallback(currentBlock)) GoToBlock(currentBlock);
}

bool BlockEditorView::IsCurrentBlockModified() const
{
    return modifiedQuery && modifiedQuery(currentBlock);
}

bool BlockEditorView::IsCurrentBlockCached() const
{
    return !cachedQuery || cachedQuery(currentBlock);
}

float BlockEditorView::HexContentWidth() const
{
    PushFontRole(FontRole::Memory);
    const float width = ImGui::CalcHexEditorWidth(hexState);
    PopFontRole();
    return width;
}

void BlockEditorView::DrawBlockData(const ImVec2& size)
{
    if (trackMode && !trackSectors.empty()) {
        DrawTrack(size);
        return;
    }
    ImGui::BeginChild("##block_data", size, false, ImGuiWindowFlags_HorizontalScrollbar);
    PushFontRole(FontRole::Memory);
    const float rowHeight = ImGui::CalcTextSize("0").y + ImGui::GetStyle().ItemSpacing.y;
    PopFontRole();
    const int perLine = hexState.BytesPerLine > 0 ? hexState.BytesPerLine : 16;
    const float rows = std::ceil(static_cast<float>(data.size()) / static_cast<float>(perLine));
    const ImVec2 hexSize(std::max(HexContentWidth(), ImGui::GetContentRegionAvail().x), rows * rowHeight);
    DrawHexEditor(hexSize, "##hex_editor", ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // Typing into a locked disk's bytes changes nothing; the window says why instead of staying silent.
    if (hexState.ReadOnly && hexState.HadFocus && !readOnlyReason.empty() &&
        !ImGui::GetIO().InputQueueCharacters.empty())
        writeRefusal = readOnlyReason;
    ImGui::EndChild();
}

void BlockEditorView::NoteFixButton()
{
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    fixButton = std::to_string(static_cast<int>((min.x + max.x) * 0.5f - origin.x)) + "\t" +
                std::to_string(static_cast<int>((min.y + max.y) * 0.5f - origin.y));
}

std::string BlockEditorView::Describe() const
{
    std::string text = "block\t" + std::to_string(currentBlock) + "\n";
    if (!fixButton.empty()) text += "fix\t" + fixButton + "\n";
    return text + "refusal\t" + writeRefusal + "\n";
}

void BlockEditorView::DrawStatusLine()
{
    fixButton.clear();
    ImGui::SetNextItemWidth(120.0f * ImGui::GetFontSize() / 13.0f);
    char preview[32];
    std::snprintf(preview, sizeof(preview), "%d bytes", hexState.BytesPerLine);
    if (ImGui::BeginCombo("Bytes per line", preview)) {
        for (int option : {16, 24, 32}) {
            char label[32];
            std::snprintf(label, sizeof(label), "%d bytes", option);
            const bool selected = option == hexState.BytesPerLine;
            if (ImGui::Selectable(label, selected)) SetBytesPerLine(option);
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    DrawTrackCheckbox();
    ImGui::SameLine();
    const bool cached = IsCurrentBlockCached();
    if (IsCurrentBlockModified()) {
        if (cached) {
            ImGui::PushStyleColor(ImGuiCol_Text, kModifiedColour);
            ImGui::TextUnformatted("Modified");
            ImGui::PopStyleColor();
            ImGui::SameLine();
            if (ImGui::Button("Undo")) RevertCurrentBlock();
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Revert changes to this block from disk");
        } else {
            ImGui::TextDisabled("Unread");
        }
    } else {
        ImGui::TextDisabled(cached ? "Unmodified" : "Unread");
    }
    if (CanFixChecksum()) {
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(1.0f, 0.5f, 0.0f, 1.0f), "  [Checksum Invalid]");
        // The boot checksum lives in block 0; block 1 cannot repair it.
        const bool fixable = !(details.isBootBlock && currentBlock != 0);
        ImGui::SameLine();
        ImGui::BeginDisabled(!fixable);
        if (ImGui::Button("Fix")) FixChecksum();
        NoteFixButton();
        ImGui::EndDisabled();
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip(fixable ? "Recalculate and fix checksum"
                                      : "The boot block checksum is fixed from block 0");
    }
    DrawBootBlockInfo();
    if (!writeRefusal.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.5f, 0.0f, 1.0f));
        ImGui::TextWrapped("%s", writeRefusal.c_str());
        ImGui::PopStyleColor();
    }
}

ImGuiWindowFlags BlockEditorView::BlockWindowFlags() const
{
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    if (IsCurrentBlockModified()) flags |= ImGuiWindowFlags_UnsavedDocument;
    return flags;
}

void BlockEditorView::DrawBlockWindowContents()
{
    DrawBlockWindowBody();
    DrawFindDialog();
}

void BlockEditorView::DrawBlockWindowBody()
{
    const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    if (focused && !focusedLastFrame && focusCallback) focusCallback();
    focusedLastFrame = focused;
    DrawToolbar();
    if (!data.empty() && details.isDeletedHeader && restoreCallback) {
        ImGui::SameLine();
        ImGui::TextUnformatted("|");
        ImGui::SameLine();
        if (ImGui::Button("Restore")) RestoreCurrentFile();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Restore deleted file '%s'", details.name.c_str());
    }
    ImGui::Separator();
    if (data.empty()) {
        ImGui::TextDisabled("No data loaded.");
        return;
    }
    ApplyHoverHighlight();
    ApplySearchHighlight();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    float statusHeight = GetBottomHeight() + style.ItemSpacing.y * 2;
    // Room for a refusal's sentence, which may wrap once.
    if (!writeRefusal.empty()) statusHeight += ImGui::GetTextLineHeightWithSpacing() * 2;
    DrawBlockData(ImVec2(avail.x, std::max(ImGui::GetFrameHeight(), avail.y - statusHeight)));
    ImGui::Separator();
    DrawStatusLine();
}

void BlockEditorView::DrawDetailsContents()
{
    if (data.empty()) {
        ImGui::TextDisabled("No data loaded.");
        return;
    }
    detailsView.Draw(definition, data, GetViewBaseOffset(), details);
}

void BlockEditorView::FinishFrame()
{
    noFocusOnNextAppearance = false;
    // Only now, so the details table is never rebuilt in the middle of its own drawing.
    if (pendingNavigation) {
        pendingNavigation = false;
        GoToBlock(pendingBlock);
    }
}

void BlockEditorView::Draw()
{
    if (*blockOpen) {
        ImGuiWindowFlags flags = BlockWindowFlags();
        if (noFocusOnNextAppearance) flags |= ImGuiWindowFlags_NoFocusOnAppearing;
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
        const bool visible = ui::BeginRootWindow(kWindowTitle, blockOpen, flags);
        ImGui::PopStyleVar();
        if (visible)
            DrawBlockWindowContents();
        else
            focusedLastFrame = false;
        ImGui::End();
    }
    if (*detailsOpen) {
        const ImGuiWindowFlags flags = noFocusOnNextAppearance ? ImGuiWindowFlags_NoFocusOnAppearing : 0;
        if (ui::BeginRootWindow(kDetailsTitle, detailsOpen, flags)) DrawDetailsContents();
        ImGui::End();
    }
    FinishFrame();
}

}  // namespace vsl::ui
