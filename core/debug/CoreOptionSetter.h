#pragma once
// One option of the emulator core set for this session, or saved with the user's preferences, and
// what the core gets for it before and after: the answer of the assistant's set_core_option.
//
// UI thread only. The key and value are checked against the option table by the caller.

#include <nlohmann/json.hpp>

#include <string>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

class UserPreferences;

class CoreOptionSetter {
public:
    // An empty value clears the key; persist saves it (or removes it) in the preferences too.
    static nlohmann::json Set(AmigaEmulator* emulator, UserPreferences* preferences, const std::string& key,
                              const std::string& value, bool persist);
};

}  // namespace vsl::core
