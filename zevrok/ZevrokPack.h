#pragma once
// The ".zevrok" production document beside a demo's disk image: the production's declared tracks
// and groups (the "manifest"), the keys placed on the played rows of its music, its songs, order
// lists, bookmarks, sample packing settings, kit folder and disk map.
//
// The whole document is one key-order-keeping JSON value and the only source of truth: queries
// re-read it, edits change it and nothing else, undo keeps whole copies of it, and members the
// program does not know survive a load and a save in their place. Beside it sits a small index
// (director, groups, tracks) rebuilt from the manifest after a load and whenever the JSON is
// replaced whole. Saving writes one fixed text form (ZevrokDump), so a load followed by a save gives
// the same bytes for a file the program wrote.
//
// Loading is strict: nothing but JSON with no duplicate member names, a top-level object, and
// "zevrok": 1, within the size caps below (the refusal names the cap). A refused load leaves the
// pack exactly as it was.
//
// Edits take an optional error string and change nothing when refused. Every change bumps
// `revision`; `dirty` says whether the document differs from the copy last loaded or saved.
//
// Threading: no lock; the UI thread reads, edits and saves it. A document opened beside a disk is
// created and loaded on a worker (ZevrokDocumentReader), which alone holds it until it hands it to
// the UI thread. Kit jobs get a snapshot file written with WriteTo instead of the pack.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vsl::core {

using ZevrokJson = nlohmann::ordered_json;

struct ZevrokKeyInfo {
    int song = 0, pos = 0, row = 0, pass = 0;
    double value = 0;
    std::string interp;
    int tick = 0;
};

struct ZevrokGroupInfo {
    std::string name;
    std::string text;
};

struct ZevrokTrackInfo {
    int number = 0;
    std::string name;
    std::string group;
    std::string type;
    double min = 0, max = 0, defaultValue = 0;
    std::string text;
    std::vector<std::pair<int, std::string>> entries;
};

struct ZevrokBookmarkInfo {
    int song = 0, pos = 0, row = 0, pass = 0;
    int slot = 0;  // 1 to 9, 0 for none
    std::string name;
};

class ZevrokPack {
public:
    static constexpr size_t kUndoLimit = 500;
    // Larger documents are refused before a value is built of them: queries re-read the document,
    // undo copies it whole, and an object's members are found one by one, so a document far beyond
    // what a production holds would stall the window on every frame.
    static constexpr uint64_t kMaxFileBytes = 16ull << 20;
    // Declared tracks, and tracks that hold keys.
    static constexpr size_t kMaxTracks = 4096;
    static constexpr uint64_t kMaxKeys = 131072;
    // Items of one array; members of one object (each new member is compared with those before it).
    static constexpr size_t kMaxItems = 262144;
    static constexpr size_t kMaxMembers = 8192;
    // JSON values in the whole document.
    static constexpr uint64_t kMaxValues = 2097152;

    // The document and its edit count before a multi-key edit. At the undo cap the edit's own step
    // pushes the oldest step out: the checkpoint keeps that one, so a rollback gives it back.
    struct Checkpoint {
        ZevrokJson doc;
        uint64_t edits = 0;
        size_t undoDepth = 0;
        std::optional<ZevrokJson> oldest;
    };

    std::string path;
    std::string director;
    ZevrokJson doc;
    bool dirty = false;
    uint64_t revision = 0;
    uint64_t savedRevision = 0;
    mutable std::vector<ZevrokKeyInfo> foundKeys;
    ZevrokJson saved;
    std::deque<ZevrokJson> undo;
    std::deque<ZevrokJson> redo;
    std::string lastLabel;
    uint64_t edits = 0;
    std::vector<ZevrokGroupInfo> groups;
    std::vector<ZevrokTrackInfo> tracks;

    // Loading and the index.
    bool Load(const std::string& file, std::string* error);
    void Index();
    void Restored();
    const ZevrokTrackInfo* FindTrack(const std::string& name) const;
    static std::vector<ZevrokKeyInfo> KeysIn(const ZevrokJson& document, const std::string& track);
    std::vector<ZevrokKeyInfo> Keys(const std::string& track) const { return KeysIn(doc, track); }
    std::vector<ZevrokKeyInfo> SavedKeys(const std::string& track) const { return KeysIn(saved, track); }
    const ZevrokKeyInfo* FindKey(const std::string& track, int song, int pos, int row, int pass, int tick) const;
    int SongCount() const;
    uint64_t KeyCount() const;
    std::vector<std::string> KeyedTracks() const;

    // Key editing and undo.
    bool SetKey(const std::string& track, int song, int pos, int row, int pass, double value, const std::string& interp,
                std::string* error, const std::string& label, int tick);
    bool DeleteKey(const std::string& track, int song, int pos, int row, int pass, int tick, const std::string& label);
    uint64_t ClearTrack(const std::string& track);
    void Remember(ZevrokJson before, const std::string& label);
    bool Undo();
    bool Redo();
    Checkpoint MakeCheckpoint();
    void EndUndoStep() { lastLabel.clear(); }
    void Rollback(const Checkpoint& checkpoint);

    // Writing.
    bool WriteTo(const std::string& file, std::string* error) const;
    bool Save(std::string* error);
    std::string Dump() const;

    // Songs and bookmarks.
    std::vector<int> SongOrder(int song) const;
    void SetSongs(const std::vector<std::vector<int>>& orders, const std::vector<uint32_t>& digests);
    std::vector<ZevrokBookmarkInfo> Bookmarks() const;
    bool SetBookmark(const ZevrokBookmarkInfo& info, std::string* error);
    bool DeleteBookmark(int song, int pos, int row, int pass);
    uint64_t ClearBookmarks();

    // Music settings, paths and identity. Paths named in the document resolve inside the document's
    // folder; one that leaves it (absolute, climbing out, or through a link) gives an empty path and,
    // when `error` is given, a sentence naming it.
    std::string Production() const;
    uint32_t ManifestHash() const;
    uint32_t SongDigest(int song) const;
    std::string ModulePath(int song, std::string* error = nullptr) const;
    std::vector<std::string> ModulePaths() const;
    std::string KitPath(std::string* error = nullptr) const;
    // A file name given from outside (a tool's module, say), resolved as the document's own names are.
    std::string ResolveInFolder(const std::string& name, std::string* error = nullptr) const;
    std::string MusicText() const;
    std::string SampleSetting(int sample) const;
    bool SetSampleSetting(int sample, const std::string& setting, std::string* error);
    double AutoDb() const;
    bool SetAutoDb(double db, const std::string& label);
    static std::optional<std::string> FindSibling(const std::string& diskPath);

private:
    void Changed(const ZevrokJson& before, const std::string& label, bool alwaysDirty);
};

}  // namespace vsl::core
