#include "emulator/DriveStatusRecord.h"

namespace vsl {

static_assert(DriveStatusRecord::kDiskPresent < DriveStatusRecord::kDriveStride);

DriveStatusRecord::DriveStatusRecord(const uint8_t* data, size_t size) : m_data(size >= kBytes ? data : nullptr)
{}

std::optional<DriveStatus> DriveStatusRecord::Drive(int drive) const
{
    if (m_data == nullptr || drive < 0 || drive >= kDrives) return std::nullopt;
    const uint8_t* record = m_data + kDriveBase + static_cast<size_t>(drive) * kDriveStride;
    DriveStatus status;
    status.motor = record[kMotor] != 0;
    status.cylinder = record[kCylinder];
    status.writing = record[kWriting] != 0;
    status.writeProtected = record[kWriteProtect] != 0;
    status.diskInserted = record[kDiskPresent] != 0;
    return status;
}

bool DriveStatusRecord::CdLampLit() const
{
    return m_data != nullptr && static_cast<int8_t>(m_data[kCdLamp]) > 0;
}

}  // namespace vsl
