#pragma once
// What the online services said about disk images, kept on disk in "~/.vislanto/cache" across runs:
// per key (a TOSEC title-group id, else the image's SHA-1) the game database's answer and its five
// pictures and the demoscene production; per image MD5 the key it was filed under.
//
// Keys and MD5s become file names, so only names of letters, digits, '-', '_' and '.' are taken
// (no "..", nothing starting with '.'); any other key is refused: nothing is read or written and the
// refusal is logged. Files are replaced whole through a temporary file and a rename.
//
// Threading: keeps no state; several identifiers may read and write at once (the last writer of a
// file wins).

#include "core/identify/IdentifyResult.h"

#include <string>

namespace vsl::core {

class IdentifyCache {
public:
    IdentifyCache() = delete;

    // The folder, or "" when neither HOME nor USERPROFILE is set; made (with its parents) when
    // create is set. Reads never make it, so looking up an image leaves the home folder alone.
    static std::string Folder(bool create);
    // Whether the key may name cache files.
    static bool IsSafeKey(const std::string& key);
    // Whether an answer or a production is stored under the key.
    static bool Has(const std::string& key);
    // Writes the answer text (when not empty), the non-empty pictures, the production (when found)
    // and, when result.md5 is set, the MD5's mapping to the key.
    static void Save(const std::string& key, const IdentifyResult& result, const std::string& responseText);
    // Adds the stored parts to result (never clears it); true when a game or a production was added.
    static bool Load(const std::string& key, IdentifyResult& result);
    // Load under the key the MD5 was filed under.
    static bool LoadByMD5(const std::string& md5, IdentifyResult& result);
};

}  // namespace vsl::core
