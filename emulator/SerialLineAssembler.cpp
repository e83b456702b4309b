#include "emulator/SerialLineAssembler.h"

namespace vsl {

void SerialLineAssembler::Flush()
{
    if (pending_.empty()) return;
    // The line is moved out first, so a receiver may feed more bytes.
    std::string line;
    line.swap(pending_);
    if (lineEnded) lineEnded(line);
}

void SerialLineAssembler::Clear()
{
    pending_.clear();
    afterCarriageReturn_ = false;
}

void SerialLineAssembler::Feed(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == '\r') {
            Flush();
            afterCarriageReturn_ = true;
            continue;
        }
        if (byte == '\n') {
            if (!afterCarriageReturn_) Flush();  // CR LF ends one line, not two
            afterCarriageReturn_ = false;
            continue;
        }
        afterCarriageReturn_ = false;
        if (byte == 8) {
            // Back over one whole character: its UTF-8 continuation bytes and the byte that starts it.
            while (!pending_.empty() && (static_cast<uint8_t>(pending_.back()) & 0xC0) == 0x80) pending_.pop_back();
            if (!pending_.empty()) pending_.pop_back();
        } else if (byte == '\t' || (byte >= 0x20 && byte <= 0x7E)) {
            pending_.push_back(static_cast<char>(byte));
        } else if (byte >= 0x80) {
            pending_.push_back(static_cast<char>(byte < 0xC0 ? 0xC2 : 0xC3));
            pending_.push_back(static_cast<char>(byte < 0xC0 ? byte : byte - 0x40));
        }
        // Long output is cut into lines of 4096 bytes.
        if (pending_.size() > kLongestLine) Flush();
    }
}

}  // namespace vsl
