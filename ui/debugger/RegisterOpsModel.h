#pragma once
// What the Register Operations window shows of a frame's custom-register writes: the filters (register
// name, CPU or copper, changed only, a band of lines), the rows that pass them, the selection a scrubbed
// beam position makes, and each register's name, description and colour flag from the custom register
// file, looked up once per register.
//
// UI thread only.

#include "core/debug/RegWriteProfiler.h"
#include "core/debug/RegisterDescriptionDocument.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

class RegisterOpsModel {
public:
    static constexpr const char* kUnknownName = "-";
    static constexpr int kLastLine = 312;

    struct RegisterInfo {
        bool loaded = false;
        bool isColor = false;
        std::string name;
        std::string description;
    };

    // registersPath: the custom register file ("assets/custom_registers.json" beside the program).
    explicit RegisterOpsModel(std::string registersPath);

    std::string filterText;  // register-name filter, matched without regard to case
    int sourceFilter = 0;    // 0 all writes, 1 CPU only, 2 copper only
    bool changedOnly = false;
    int lineFrom = 0;
    int lineTo = kLastLine;
    int selectedRow = -1;  // into VisibleRows()

    // The register of an offset from $DFF000 (an odd offset finds the even register below it).
    const RegisterInfo& Info(uint16_t offset);
    std::string RegisterName(uint16_t offset);
    bool PassesFilter(const core::RegWriteRecord& record);
    // The records that pass the filters, by index; drops a selection that no longer indexes a row.
    void RebuildVisible(const std::vector<core::RegWriteRecord>& records);
    const std::vector<int>& VisibleRows() const { return m_visible; }
    // Selects the last visible write at or before the beam position (row 0 when all come later).
    void SetHighlightLRef(const std::vector<core::RegWriteRecord>& records, uint32_t lref);
    // lineFrom in 0..312, lineTo at least lineFrom and at most 312.
    void ClampLineBand();

private:
    core::RegisterDescriptionDocument m_registers;
    std::array<RegisterInfo, 256> m_info{};
    std::vector<int> m_visible;
};

}  // namespace vsl::ui
