#pragma once
// What the drive board's device units share of an exec I/O request: the command numbers of exec,
// trackdisk, HD_SCSICMD and New Style Devices, and the answer a unit gives to one request.

#include <cstdint>

namespace vsl::builtin {

namespace device {

enum : uint16_t {
    kCmdReset = 1,
    kCmdRead = 2,
    kCmdWrite = 3,
    kCmdUpdate = 4,
    kCmdClear = 5,
    kCmdStop = 6,
    kCmdStart = 7,
    kCmdFlush = 8,
    kTdMotor = 9,
    kTdSeek = 10,
    kTdFormat = 11,
    kTdRemove = 12,
    kTdChangeNum = 13,
    kTdChangeState = 14,
    kTdProtStatus = 15,
    kTdGetDriveType = 18,
    kTdGetNumTracks = 19,
    kTdAddChangeInt = 20,
    kTdRemChangeInt = 21,
    kTdGetGeometry = 22,
    kTdEject = 23,
    kTdRead64 = 24,
    kTdWrite64 = 25,
    kTdSeek64 = 26,
    kTdFormat64 = 27,
    kHdScsiCmd = 28,
    kNsdRead64 = 0xC000,
    kNsdWrite64 = 0xC001,
    kNsdSeek64 = 0xC002,
    kNsdFormat64 = 0xC003,
};

}  // namespace device

// A unit's answer to one request: the io_Error byte, io_Actual, and whether the request is replied
// now (false: the unit keeps it, as a disk-change interrupt is kept).
struct DeviceResult {
    int8_t error = 0;
    uint32_t actual = 0;
    bool reply = true;
};

}  // namespace vsl::builtin
