#include "ui/prefs/OnlineIdentifyPrefs.h"

#include "app/services/Logger.h"
#include "core/documents/DownloadManager.h"
#include "core/settings/UserPreferences.h"

namespace vsl::ui {

namespace {

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string* Saved(core::UserPreferences::Preferences& prefs, OnlineIdentifyPrefs::Address which)
{
    switch (which) {
    case OnlineIdentifyPrefs::GameDatabase: return &prefs.gameDatabaseUrl;
    case OnlineIdentifyPrefs::DemoDatabase: return &prefs.demoDatabaseUrl;
    default: return &prefs.demoSiteUrl;
    }
}

const char* const kAddressNames[3] = {"game database", "demoscene database", "demoscene site"};

}  // namespace

bool OnlineIdentifyPrefs::IsWebAddress(const std::string& text)
{
    return text.empty() || core::DownloadManager::IsAllowedUrl(text);
}

void OnlineIdentifyPrefs::Load()
{
    password.clear();
    error.clear();
    refused = -1;
    if (!preferences) return;
    auto& prefs = preferences->prefs;
    for (int i = 0; i < 3; ++i) addresses[i] = *Saved(prefs, static_cast<Address>(i));
    user = prefs.gameDatabaseUser;
}

bool OnlineIdentifyPrefs::Online() const
{
    return preferences && preferences->prefs.identifyOnline;
}

bool OnlineIdentifyPrefs::HasPassword() const
{
    return preferences && !preferences->prefs.gameDatabasePassword.empty();
}

void OnlineIdentifyPrefs::Save()
{
    preferences->Save();
    if (onChanged) onChanged();
}

void OnlineIdentifyPrefs::SetOnline(bool on)
{
    if (!preferences) return;
    preferences->prefs.identifyOnline = on;
    core::Logger::Log(core::LogLevel::Info, "Preferences: online identification {}", on ? "on" : "off");
    Save();
}

bool OnlineIdentifyPrefs::CommitAddress(Address which)
{
    const std::string text = Trimmed(addresses[which]);
    if (!IsWebAddress(text)) {
        error = std::string("The ") + kAddressNames[which] + " address must begin with http:// or https://.";
        refused = which;
        core::Logger::Log(core::LogLevel::Info, "Preferences: {} address refused", kAddressNames[which]);
        return false;
    }
    error.clear();
    refused = -1;
    addresses[which] = text;
    if (!preferences || *Saved(preferences->prefs, which) == text) return true;
    *Saved(preferences->prefs, which) = text;
    core::Logger::Log(core::LogLevel::Info, "Preferences: {} address set", kAddressNames[which]);
    Save();
    return true;
}

void OnlineIdentifyPrefs::CommitUser()
{
    user = Trimmed(user);
    if (!preferences || preferences->prefs.gameDatabaseUser == user) return;
    preferences->prefs.gameDatabaseUser = user;
    Save();
}

void OnlineIdentifyPrefs::CommitPassword()
{
    std::string typed;
    typed.swap(password);
    if (typed.empty() || !preferences) return;
    preferences->prefs.gameDatabasePassword = std::move(typed);
    core::Logger::Log(core::LogLevel::Info, "Preferences: game database password saved");
    Save();
}

void OnlineIdentifyPrefs::ForgetPassword()
{
    password.clear();
    if (!preferences || preferences->prefs.gameDatabasePassword.empty()) return;
    preferences->prefs.gameDatabasePassword.clear();
    core::Logger::Log(core::LogLevel::Info, "Preferences: game database password forgotten");
    Save();
}

}  // namespace vsl::ui
