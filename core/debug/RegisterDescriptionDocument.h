#pragma once
// One of the chipset register description files shipped beside the program ("assets/..."): read once,
// on first use, as strict JSON. A missing, unreadable or invalid file becomes an empty object, silently,
// and is never read again for the life of the holder, so a window that draws every frame does not retry
// a broken file sixty times a second.
//
// Threading: owned and used by one thread (the UI thread for the windows).

#include <nlohmann/json.hpp>

#include <string>

namespace vsl::core {

class RegisterDescriptionDocument {
public:
    explicit RegisterDescriptionDocument(std::string path) : m_path(std::move(path)) {}

    // Reads the file the first time it is called; later calls return at once.
    void Load();
    bool IsLoaded() const { return m_loaded; }
    // The parsed file (an empty object after a failed load; null before Load).
    const nlohmann::json& Document() const { return m_document; }
    const std::string& Path() const { return m_path; }

    // The whole of a file as strict JSON (no comments); an empty object when it cannot be read or parsed.
    static nlohmann::json ReadFile(const std::string& path);

private:
    std::string m_path;
    bool m_loaded = false;
    nlohmann::json m_document;
};

}  // namespace vsl::core
