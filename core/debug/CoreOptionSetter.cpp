/*
 * Applies one option change to the emulator's session and user values, mirrors a saved change into
 * the preferences, and reports the value resolved before and after.
 */
#include "core/debug/CoreOptionSetter.h"

#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"

namespace vsl::core {

nlohmann::json CoreOptionSetter::Set(AmigaEmulator* emulator, UserPreferences* preferences, const std::string& key,
                                     const std::string& value, bool persist)
{
    if (emulator == nullptr) return nlohmann::json{{"error", "no emulator"}};
    // Must be read before either value changes, or the answer would show the new setting as the
    // previous one.
    const std::string previous = emulator->ResolveCoreVariable(key);
    // A saved value is the one that counts from now on: the session's own gives way to it.
    emulator->SetSessionVariable(key, persist ? std::string() : value);
    // Without preferences the emulator's user value still changes, but this call saves nothing.
    if (persist) {
        if (value.empty()) {
            emulator->ClearUserVariable(key);
            if (preferences != nullptr) preferences->prefs.emulatorSettings.erase(key);
        } else {
            emulator->SetUserVariable(key, value);
            if (preferences != nullptr) preferences->prefs.emulatorSettings[key] = value;
        }
        if (preferences != nullptr) preferences->Save();
    }
    // Resolved again instead of echoing the argument, so after a clear it shows what the emulator
    // falls back to.
    nlohmann::json answer{{"effective", emulator->ResolveCoreVariable(key)},
                          {"key", key},
                          {"note",
                           "the core reads options on its next update: some take effect at once, the machine's shape "
                           "(CPU, memory, chipset, Kickstart) on the next start or reset"},
                          {"ok", true},
                          {"previous", previous},
                          {"running", emulator->IsRunning()},
                          {"scope", persist ? "saved" : "session"}};
    if (value.empty())
        answer["cleared"] = true;
    else
        answer["value"] = value;
    return answer;
}

}  // namespace vsl::core
