#pragma once
// Finds, parses and keeps the JSON block definitions ("definitions/rootblock.json" and its kin) that
// the block editor, its details panel and the checksum check read. A name is looked up as given
// (relative to the working folder, or to the folder the manager was made with) and then two folders
// higher, which serves a program started from a build folder below the data. Every name is read from
// disk at most once per run: a failed load is remembered as a null value and never retried.
//
// UI thread only; the cache has no lock.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace vsl::core {

class DefinitionManager {
public:
    // Looks names up relative to `root` (the working folder when empty).
    explicit DefinitionManager(std::filesystem::path root = {}) : m_root(std::move(root)) {}

    // A copy of the cached definition; null for an empty name (nothing cached) or a file that could
    // not be read or parsed.
    nlohmann::json GetDefinition(const std::string& name);

    // Reads the candidates without the cache. Strict JSON: comments or text after the top-level
    // value make a candidate fail and the next one is tried.
    static nlohmann::json Load(const std::string& name, const std::filesystem::path& root = {});

    // How many names have been asked for (tests look at the cache through it).
    std::size_t CachedCount() const { return definitionCache.size(); }

private:
    std::filesystem::path m_root;
    std::map<std::string, nlohmann::json> definitionCache;
};

}  // namespace vsl::core
