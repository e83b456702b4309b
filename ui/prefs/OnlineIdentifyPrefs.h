#pragma once
// The "Disk Identification" section of the Emulator Preferences window's General tab without a frame: whether disk
// images may be looked up online, the addresses of the game database and of the demoscene
// database's interface and site, and the game database's login. Each setting is saved at once
// into the private settings file (mode 0600).
//
// The password is write-only here: the page never holds or shows the saved one, only whether
// there is one. Typing a new one replaces it; an empty field keeps it; Forget removes it.
// Addresses are trimmed and must be http:// or https:// (or empty); any other text is refused
// with a sentence and the file stays as it was. UI thread only.

#include <functional>
#include <string>

namespace vsl::core {
class UserPreferences;
}

namespace vsl::ui {

class OnlineIdentifyPrefs {
public:
    enum Address { GameDatabase = 0, DemoDatabase = 1, DemoSite = 2 };

    core::UserPreferences* preferences = nullptr;
    // Told after every saved change (the application hands the new settings to the identifiers).
    std::function<void()> onChanged;

    // What the fields show: the saved addresses and user, an empty password field.
    std::string addresses[3];
    std::string user;
    std::string password;  // as typed, emptied once saved
    std::string error;     // why the last change was refused; "" when it was saved
    int refused = -1;      // the address that was refused, -1 for none

    // Fills the fields from the settings.
    void Load();
    bool Online() const;
    bool HasPassword() const;
    void SetOnline(bool on);
    // Saves the field's text; false (nothing saved, `error` set) for an address that is not http(s).
    bool CommitAddress(Address which);
    void CommitUser();
    // Saves a typed password (none typed: the saved one stays) and empties the field.
    void CommitPassword();
    void ForgetPassword();

    // "http://" or "https://" (any letter case) followed by a host, no blanks or control
    // characters, as downloads take them; "" is allowed.
    static bool IsWebAddress(const std::string& text);

private:
    void Save();
};

}  // namespace vsl::ui
