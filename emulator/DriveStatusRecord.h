#pragma once
// Reads the drive status block the core exports ("gui_data"): a header, then four drive records of
// fixed size. The reader checks the block's size (as the core's symbol table gives it) once, and
// hands out each drive's fields by name, never by raw offsets at the call site.
//
// Threading: a plain reader over bytes the core owns; use it on the thread that runs the core.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vsl {

struct DriveStatus {
    bool motor = false;
    uint8_t cylinder = 0;
    bool writing = false;
    bool writeProtected = false;
    bool diskInserted = false;
};

class DriveStatusRecord {
public:
    static constexpr size_t kDriveBase = 36;     // the header before the first drive record
    static constexpr size_t kCdLamp = 4;         // header byte: the CD drive's lamp (signed, lit above 0)
    static constexpr size_t kDriveStride = 268;  // one drive record
    static constexpr int kDrives = 4;
    static constexpr size_t kBytes = kDriveBase + kDrives * kDriveStride;

    // Fields of one drive record.
    static constexpr size_t kMotor = 0;
    static constexpr size_t kCylinder = 1;
    static constexpr size_t kWriting = 2;
    static constexpr size_t kWriteProtect = 264;
    static constexpr size_t kDiskPresent = 265;

    DriveStatusRecord() = default;
    // size: the bytes the core exports there; a block too small to hold every record is refused.
    DriveStatusRecord(const uint8_t* data, size_t size);

    bool IsValid() const { return m_data != nullptr; }
    // One drive's status; none for a drive out of range or a refused block.
    std::optional<DriveStatus> Drive(int drive) const;
    // The CD drive's lamp; dark for a refused block.
    bool CdLampLit() const;

private:
    const uint8_t* m_data = nullptr;
};

}  // namespace vsl
