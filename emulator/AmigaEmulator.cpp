#include "emulator/AmigaEmulator.h"

#include "platform/SharedLibrary.h"

namespace vsl {

std::string AmigaEmulator::GetDefaultCorePath()
{
    return "./emulation/puae_libretro.so";
}

bool AmigaEmulator::VerifyCore(const std::string& path, std::string& error)
{
    platform::SharedLibrary library;
    std::string loaderError;
    if (!library.Open(path, loaderError)) {
        error = "Could not open emulator core '" + path + "'";
        return false;
    }

    std::string missing;
    for (const char* name : kRequiredCoreSymbols) {
        if (library.HasSymbol(name)) continue;
        if (!missing.empty()) missing += ", ";
        missing += name;
    }
    library.Close();

    if (!missing.empty()) {
        error = "Emulator core '" + path + "' is not the required patched PuAE fork (missing symbols: " +
                missing + "). Rebuild the core with scripts/build_puae.";
        return false;
    }
    return true;
}

std::string AmigaEmulator::ProbeVersion(const std::string& path)
{
    platform::SharedLibrary library;
    std::string loaderError;
    if (!library.Open(path, loaderError)) return {};
    auto getVersion = library.Function<const char* (*)()>("vsl_get_version");
    if (!getVersion) return {};
    const char* text = getVersion();
    return text ? std::string(text) : std::string();
}

}  // namespace vsl
