#pragma once
// The core options ("puae_..." variables) the user may change: each one's key, default value and,
// for all but the CPU speed, the values it accepts with the label shown for each. The preferences
// window walks the table, the frontend answers the core with its defaults, and tools check values
// against it.
//
// The table is built once (safe against concurrent first calls) and only read afterwards.

#include <cstddef>
#include <string_view>
#include <vector>

namespace vsl::core {

struct EmulatorOptionChoice {
    const char* value;  // the text passed to the core
    const char* label;  // the text shown to the user
};

struct EmulatorOptionInfo {
    const char* key;
    const char* defaultValue;
    const EmulatorOptionChoice* choices;  // null: any value is accepted
    size_t choiceCount;
};

// All 43 rows in their display order; the same list on every call.
const std::vector<EmulatorOptionInfo>& GetEmulatorOptions();

// The row of exactly this key (case matters, no trimming); null for any other text.
const EmulatorOptionInfo* FindEmulatorOption(std::string_view key);

// The row's default; empty when the key is not in the table.
std::string_view EmulatorOptionDefault(std::string_view key);

// False for a key the table lacks; true for any value of a row without choices; otherwise true
// exactly when value is one of the row's values (a label is not a value).
bool IsEmulatorOptionValue(std::string_view key, std::string_view value);

}  // namespace vsl::core
