#pragma once
// The rows of the Custom Registers window: the 201 listed registers with their values from one
// snapshot of the register file and their texts from the register description file, refreshed in
// place at most once per emulated frame, sorted by a column and filtered by a text. No ImGui here.
//
// UI thread only.

#include "emulator/DebugRecords.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vsl::ui {

class CustomRegistersModel {
public:
    struct RegisterRow {
        uint32_t offset = 0;
        std::string name;
        uint32_t value = 0;
        int bits = 16;
        std::string rw;
        std::string description;
        bool isColor = false;
        uint32_t shownValue = 0;
        bool isAddress = false;
        std::string address;
        std::string chipset;
        std::string docName;
        std::string lowerName;
    };
    // Table columns, in order; Value and Description do not sort.
    enum Column { kAddress = 0, kName, kValue, kAccess, kChipset, kDescription };

    // Builds the rows on the first call (their texts from `registers`); later calls take the values of
    // a live snapshot once per frame number. True when the rows were built or changed (sort again).
    bool Refresh(const core::Custom& snapshot, bool live, int64_t frame, const nlohmann::json& registers);
    // Stable; equal texts keep ascending offsets in both directions.
    void Sort(int column, bool ascending);
    void Clear();
    const std::vector<RegisterRow>& Rows() const { return m_rows; }

    // The value a 68000 would read: 32-bit rows join the word at the offset (high) and the next one
    // (low); BLTCON0L is the low byte of its word.
    static uint32_t ValueOf(const core::Custom& snapshot, uint32_t offset, int bits);
    // Empty filter, a lower-case name containing it, or the offset's "%03X" (lower-cased) containing it.
    static bool PassesFilter(const RegisterRow& row, const std::string& filter);

private:
    std::vector<RegisterRow> m_rows;
    std::unordered_map<uint32_t, size_t> m_index;
    bool m_indexStale = true;
    int64_t m_lastRefresh = -1;
};

}  // namespace vsl::ui
