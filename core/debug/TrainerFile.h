#pragma once
// Trainer files: the memory locks made for one game, with an optional identification of its disks
// and of the machine it was made on, as one JSON document ("format" "vislanto-trainer", version 1,
// "entries" in the form of the memory-lock file). TrainerFile reads and writes them, tells whether a
// trainer names a disk, finds the trainer for a disk in a folder, and imports cheat files of the
// ".cht" key = value form as set locks. Nothing here touches the lock store: every reader returns a
// document and the caller decides what to do with its entries.
//
// Static functions only; any thread, no state.

#include "core/debug/MemoryLocks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct TrainerDoc {
    int32_t version = 1;
    std::string title;
    std::string author;
    std::string notes;
    std::vector<std::string> md5;  // lower-case hex digests of the disk images
    std::string tosecTitleGroupId;
    std::string kickstart;
    uint32_t chipRam = 0;
    uint32_t fastRam = 0;
    std::vector<LockEntry> entries;
};

enum class TrainerMatch : int { None = 0, ExactMd5 = 1, TitleGroup = 2 };
const char* ToString(TrainerMatch match);

class TrainerFile {
public:
    // None with `error` filled; on success `error` may hold the refused entries' messages.
    static std::optional<TrainerDoc> Load(const std::string& path, std::string& error);
    // Replaces the file (or leaves the old one whole); false with `error` filled.
    static bool Save(const std::string& path, const TrainerDoc& doc, std::string& error);
    static bool MatchesMd5(const TrainerDoc& doc, const std::string& md5);
    // "<md5>.json" in the folder, else the first trainer naming the MD5, else the first of the same
    // title group; empty with `match` None when there is none.
    static std::string FindForMedia(const std::string& folder, const std::string& md5, const std::string& titleGroupId,
                                    TrainerMatch& match);
    // The cheats a forced 8-, 16- or 32-bit value expresses, as set locks; `skipped` (may be null)
    // counts the others.
    static std::optional<TrainerDoc> ImportCht(const std::string& path, std::string& error, int* skipped);
};

}  // namespace vsl::core
