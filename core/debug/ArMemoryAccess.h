#pragma once
// Guest memory as the debugger's faces read and write it: the machine's mapped regions (host bytes)
// first, then, for the custom-chip ($DFF000-$DFF1FF, read also through its mirrors up to $DFFFFF) and
// CIA ($BFD000-$BFEFFF) spaces, the register callbacks when they are set. Reads report which bytes
// could be read; a write tests every byte before the first one changes, and says why it refuses in
// upper case ("UNMAPPED ADDRESS 00F00000"). The chips take whole words: a lone byte written into a
// custom register is merged with the register's current value.
//
// Threading: none of its own. The regions point into the machine's memory, so the object is used only
// while that machine exists and does not run (the UI thread between frames, or a reader the UI thread
// lets in while the machine is paused).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class ArMemoryAccess {
public:
    // Read straight from `data`; written only through the region writer.
    struct Region {
        const uint8_t* data = nullptr;
        uint32_t base = 0;
        uint32_t size = 0;
        std::string name;
        bool writable = false;
    };
    // A custom-chip register word by its offset from $DFF000; none when it cannot be read.
    using CustomRead = std::function<std::optional<uint16_t>(uint32_t offset)>;
    // A CIA byte by its full address; none when no CIA answers there.
    using CiaRead = std::function<std::optional<uint8_t>(uint32_t address)>;

    // A custom-chip register word written at an even offset from $DFF000; false when refused.
    using CustomWrite = std::function<bool(uint32_t offset, uint16_t word)>;
    // A CIA register (CIA-B when ciaB, register 0-15) written; false when refused.
    using CiaWrite = std::function<bool(bool ciaB, int reg, uint8_t value)>;

    // Writes a run of bytes that lies inside one writable region (the machine's own write, which
    // tells its record of written pages); false when refused. Without one, no region is writable.
    using RegionWrite = std::function<bool(uint32_t address, const uint8_t* data, uint64_t length)>;
    void SetRegionWriter(RegionWrite write) { m_regionWrite = std::move(write); }

    // Replaces the regions; regions without data or of size 0 are left out.
    void SetRegions(std::vector<Region> regions);
    // Regions over bytes the caller owns (a copy of memory, a test's buffers), with a region writer
    // that copies into them. The buffers outlive the regions.
    struct BufferRegion {
        uint8_t* data = nullptr;
        uint32_t base = 0;
        uint32_t size = 0;
        std::string name;
        bool writable = false;
    };
    void SetBufferRegions(std::vector<BufferRegion> regions);
    void SetRegisterReaders(CustomRead custom, CiaRead cia);
    // Empty writers leave that register space unwritable.
    void SetRegisterWriters(CustomWrite custom, CiaWrite cia);
    const Region* FindRegion(uint32_t address) const;
    const std::vector<Region>& Regions() const { return m_regions; }

    // Which CIA answers at an address of $BFD000-$BFEFFF: CIA-A on odd addresses with A12 low, CIA-B
    // on even ones with A13 low; the register is bits 8-11. False where none does.
    static bool DecodeCia(uint32_t address, bool& ciaB, int& reg);

    // Single values, most significant byte first; `readable` (when given) is true only when every
    // byte could be read.
    uint8_t ReadByte(uint32_t address, bool* readable = nullptr) const;
    uint16_t ReadWord(uint32_t address, bool* readable = nullptr) const;

    // Copies `length` bytes from `address` (wrapping at 4 GiB); an unreadable byte reads as 0 and is
    // marked false in `readable` (resized to `length`). Answers the number of readable bytes.
    uint64_t Read(uint32_t address, uint8_t* out, uint64_t length, std::vector<bool>* readable) const;
    uint32_t ReadLong(uint32_t address, bool* readable) const;
    // All bytes or none: false, with the reason in `error`, before anything changes.
    // Register bytes go through the writers; a writer that refuses ends the write there, with what
    // was written before it kept (every byte has passed the tests first).
    bool Write(uint32_t address, const uint8_t* data, uint64_t length, std::string& error) const;
    // The custom-chip and CIA steps of Write.
    bool WriteCustomBytes(uint32_t address, const uint8_t* data, uint64_t length, std::string& error) const;
    bool WriteCiaByte(uint32_t address, uint8_t value, std::string& error) const;

private:
    std::optional<uint8_t> ReadOne(uint32_t address) const;

    std::vector<Region> m_regions;
    CustomRead m_customRead;
    CiaRead m_ciaRead;
    CustomWrite m_customWrite;
    CiaWrite m_ciaWrite;
    RegionWrite m_regionWrite;
};

}  // namespace vsl::core
