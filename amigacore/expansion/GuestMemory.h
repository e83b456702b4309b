#pragma once
// The emulated machine's RAM as the drive board's host side reaches it: big-endian numbers, byte
// ranges and strings at guest addresses. Every access is checked: an address outside RAM, or a range
// that leaves its memory bank, reads as zero and is not written, and the checked forms say so.
//
// Threading: the emulation thread only.

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::builtin {

class GuestMemory {
public:
    // `hostByte` gives the host byte behind a guest address of RAM, or null.
    explicit GuestMemory(std::function<uint8_t*(uint32_t)> hostByte) : hostByte_(std::move(hostByte)) {}

    // The host bytes of [address, address + length) when the whole range lies in one bank, else null.
    uint8_t* Range(uint32_t address, uint32_t length) const;

    uint8_t Byte(uint32_t address) const;
    uint16_t Word(uint32_t address) const;
    uint32_t Long(uint32_t address) const;
    void SetByte(uint32_t address, uint8_t value) const;
    void SetWord(uint32_t address, uint16_t value) const;
    void SetLong(uint32_t address, uint32_t value) const;

    // A zero-terminated string of at most `limit` bytes (shorter when no terminator comes first).
    std::string CString(uint32_t address, uint32_t limit) const;
    // An AmigaDOS BCPL string (a length byte, then the bytes) at a BPTR.
    std::string BString(uint32_t bptr) const;
    // Writes the text and a zero byte when `capacity` holds both; false (nothing written) otherwise.
    bool SetCString(uint32_t address, const std::string& text, uint32_t capacity) const;
    // Writes a BCPL string (length byte first) when `capacity` holds it; the text is cut at 255 bytes.
    bool SetBString(uint32_t address, const std::string& text, uint32_t capacity) const;

private:
    std::function<uint8_t*(uint32_t)> hostByte_;
};

}  // namespace vsl::builtin
