#pragma once
// The rows of the CIA Registers window: the 30 registers of both CIAs with values from one snapshot
// and texts from the CIA description file, rebuilt whole once per emulated frame, sorted by a column
// and filtered by a text. No ImGui here.
//
// UI thread only.

#include "emulator/DebugRecords.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

class CiaRegistersModel {
public:
    struct RegisterRow {
        std::string address;  // the entry's "address", or the key when the file has no entry
        std::string key;      // "BFE001" ...
        std::string name;
        uint8_t value = 0;
        std::string rw;
        std::string description;
        std::string chip;
        std::string docName;
        std::string lowerKey, lowerName, lowerChip;
    };
    enum Column { kAddress = 0, kChip, kName, kValue, kAccess, kDescription };

    // Builds the rows when there are none; rebuilds them for a live snapshot of a new frame number,
    // and, when the machine stands (paused, stepped), for one whose values differ from the rows'
    // (an instruction stepped changes them within a frame). True when they were built (sort again).
    bool Refresh(const core::CIAState& snapshot, bool live, int64_t frame, const nlohmann::json& registers,
                 bool standing = false);
    void Sort(int column, bool ascending);
    void Clear() { m_rows.clear(); }
    const std::vector<RegisterRow>& Rows() const { return m_rows; }

    static bool PassesFilter(const RegisterRow& row, const std::string& filter);

private:
    void Build(const core::CIAState& snapshot, const nlohmann::json& registers);
    std::vector<RegisterRow> m_rows;
    int64_t m_lastRefresh = -1;
    core::CIAState m_built{};  // the snapshot the rows were built from
};

}  // namespace vsl::ui
