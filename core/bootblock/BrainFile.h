#pragma once
// The boot-block database ("brainfile.json" in the boot-block folder): known boot blocks (viruses,
// loaders, intros, boot menus, the standard AmigaDOS ones...) with a display name, a class code,
// notes, the Kickstart they need, whether they boot, the CRC-32 of the 1024-byte boot block and/or a
// pattern of byte values at fixed offsets, and the file that holds the boot block in the library.
//
// The application owns one for the whole run, loads it once at start and saves it after every add.
// Identification tries the entries in file order: an entry with a CRC matches by CRC only, an entry
// without one by its pattern. Entries are only ever appended; nothing edits or removes one.
//
// Threading: UI thread only; IdentifyBootBlock and FindByName change nothing.

#include "core/bootblock/BootBlockInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class BrainFile {
public:
    struct BrainEntry {
        std::string name;       // "Name"
        std::string recog;      // "Recog": offset,value pairs; empty when none
        std::string classCode;  // "Class"
        std::string notes;      // "Notes"
        std::string kickstart;  // "KS"
        std::string crc;        // "CRC": hexadecimal; empty or "0" when matched by pattern only
        std::string file;       // "File": "bootblocks/<name>.bin"
        bool bootable = false;  // "Bootable"
    };

    BrainFile() = default;

    // On failure (logged) nothing of the object changes.
    bool LoadDatabase(const std::string& path);
    // Writes every entry to path, or to the path last loaded when path is empty, through a temporary
    // file and a rename: a failed save leaves the old file whole. error gets a sentence on failure.
    bool SaveDatabase(const std::string& path, std::string& error);
    bool SaveDatabase(const std::string& path);
    // Appends an entry unless one stores exactly the same CRC text; does not save.
    bool AddEntry(const BootBlockInfo& info);

    BootBlockInfo IdentifyBootBlock(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1) const;
    // The entry of a library boot block: the one whose file (without ".bin") is the name, else the one
    // named so; a default record when neither exists.
    BootBlockInfo FindByName(const std::string& name) const;

    const std::vector<BrainEntry>& Entries() const { return entries; }
    bool IsLoaded() const { return loaded; }
    const std::string& DatabasePath() const { return databasePath; }

    // "%08X" of the CRC-32 over block 0 and then block 1 (whatever their sizes).
    static std::string CalculateCRC32(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1);
    // Pairs offset,value; offsets from 512 on address block 1. An empty pattern never matches.
    static bool MatchRecognitionPattern(const std::string& pattern, const std::vector<uint8_t>& block0,
                                        const std::vector<uint8_t>& block1);
    static std::string GetClassName(const std::string& classCode);
    // Packed as Dear ImGui packs colours: red in the lowest byte, alpha in the highest.
    static uint32_t GetClassColor(const std::string& classCode);
    // "A500", "A600", "A1200" or "Any".
    static std::string GetMachineType(const std::string& kickstart);
    // The CRC text read the way the database reads it ("0x" prefix, any case, no leading zeros); false
    // when it holds no usable CRC.
    static bool ParseCrcText(const std::string& text, uint32_t& value);

private:
    std::vector<BrainEntry> entries;
    bool loaded = false;
    std::string databasePath;
};

}  // namespace vsl::core
