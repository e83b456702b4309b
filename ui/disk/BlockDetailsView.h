#pragma once
// The body of the "Block Details" window: a table that walks a block definition over the shown
// block and gives each field's raw and decoded value (lookup text, flags, a block link, a date, the
// checksum state), its offset, size, type, colour sample and comment. Hovering a row asks the hex
// view to outline the field; clicking a block link asks the owner to go there.
//
// Owned by the block window; keeps nothing between frames but its two callbacks. UI thread only.

#include "core/disk/BlockDetails.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class BlockDetailsView {
public:
    // Called with the block of a clicked link; empty: clicks do nothing.
    void SetOnNavigate(std::function<void(uint32_t)> callback) { navigateCallback = std::move(callback); }
    // Called each frame for the row under the pointer with its bytes in the shown block (both
    // inclusive); empty: rows do not highlight.
    void SetOnHoverRange(std::function<void(int, int)> callback) { hoverRangeCallback = std::move(callback); }

    void Draw(const nlohmann::json& definition, const std::vector<uint8_t>& data, uint32_t baseOffset,
              const core::BlockDetails& details);

    static uint32_t GetFieldSize(const nlohmann::json& field);
    static void ParseFormat(const std::string& text, std::string& format, int& width);
    static std::string FormatDate(uint32_t days, uint32_t minutes, uint32_t ticks);

private:
    void DrawField(const nlohmann::json& field, uint32_t& offset, int depth);
    // Start, Size, Type, Color and Comment of a struct's or an array's own row.
    void DrawGroupTail(const nlohmann::json& field, uint32_t start, uint32_t size, const std::string& typeText,
                       const std::string& comment);
    // One row of a plain field or of an array element (comment null: an element, which shows
    // no colour sample and "-" for its comment).
    void DrawValueRow(const nlohmann::json& field, const char* label, const std::string& type, uint32_t size,
                      uint32_t start, const std::string* comment);
    // "OOB" for a field whose bytes are not all inside the data, with a tooltip that spells it out.
    static void DrawOutOfBounds();
    void DrawRawValue(const nlohmann::json& field, const std::string& type, uint32_t size, uint32_t offset);
    void DrawProcessedValue(const nlohmann::json& field, const std::string& type, uint32_t size, uint32_t offset);
    void DrawColorPreview(const nlohmann::json& field);
    void RenderBlockLink(uint32_t block);
    // Paints the row and reports its bytes when the pointer is over it.
    void RowHover(float top, uint32_t start, uint32_t size);

    std::function<void(uint32_t)> navigateCallback;
    std::function<void(int, int)> hoverRangeCallback;
    const nlohmann::json* definition = nullptr;
    const std::vector<uint8_t>* data = nullptr;
    uint32_t baseOffset = 0;
    const core::BlockDetails* details = nullptr;
};

}  // namespace vsl::ui
