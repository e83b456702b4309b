#pragma once
// Cuts the bytes an emulated Amiga sends through its serial port (debug output such as KPrintF) into
// text lines: a carriage return, a line feed or the pair ends a line; backspace removes the last
// character; tab and printable ASCII are kept, bytes 128-255 become their Latin-1 characters in UTF-8,
// other control bytes are dropped; a line that grows past 4095 bytes ends there.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vsl {

class SerialLineAssembler {
public:
    static constexpr size_t kLongestLine = 4095;

    // Receives every line that ends (never an empty one).
    std::function<void(const std::string&)> lineEnded;

    void Feed(const uint8_t* bytes, size_t count);
    // Ends the pending line, if any.
    void Flush();
    // Forgets the pending line and the carriage-return state.
    void Clear();
    const std::string& Pending() const { return pending_; }

private:
    std::string pending_;
    bool afterCarriageReturn_ = false;
};

}  // namespace vsl
