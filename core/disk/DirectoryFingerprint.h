#pragma once
// A summary of a host folder's listing that changes whenever an entry is added, removed, resized or
// rewritten: the refresh compares it to decide whether a rebuilt file list is needed, and sessions store
// its text form ("count:bytes:newest:hash") to notice a folder that changed while the program was closed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vsl::core {

struct DirectoryFingerprint {
    static constexpr uint64_t kHashSeed = 0x14650FB0739D0383ull;
    static constexpr uint64_t kHashPrime = 0x100000001B3ull;

    uint64_t entryCount = 0;
    uint64_t totalBytes = 0;
    uint64_t newestWriteTime = 0;
    uint64_t hash = kHashSeed;

    // Folds one listed entry in: its id text, then its size in decimal.
    void Add(std::string_view idText, uint64_t size, uint64_t writeTime);

    std::string ToString() const;
    // Exactly four unsigned decimal fields below 2^64 joined by ':'; anything else gives nothing.
    static std::optional<DirectoryFingerprint> Parse(const std::string& text);

    friend bool operator==(const DirectoryFingerprint&, const DirectoryFingerprint&) = default;
};

}  // namespace vsl::core
