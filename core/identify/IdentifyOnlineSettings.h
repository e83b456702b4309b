#pragma once
// Where the identifier may ask about a disk image on the network, and whether it may at all.
// Copied from the user's settings by the application; every address is an http(s) base address.

#include <string>

namespace vsl::core {

struct IdentifyOnlineSettings {
    bool allowOnline = false;       // off: only the catalogue and the cache answer
    std::string gameDatabaseUrl;    // the game database's base address
    std::string developerId;        // sent with every game-database request
    std::string developerPassword;  // likewise; never logged in clear
    std::string productionApiUrl;   // the demoscene database's programming interface
    std::string productionSiteUrl;  // the demoscene site (production pages)
};

}  // namespace vsl::core
