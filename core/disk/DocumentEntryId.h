#pragma once
// Identifies one entry of an open document (a file or directory of a disk image) by a stable text such
// as "adf:880", so views and tools can name an entry across refreshes.

#include <cstdint>
#include <string>

namespace vsl::core {

class DocumentEntryId {
public:
    DocumentEntryId() = default;

    // The entry whose header block is `block`: "adf:" followed by the decimal block number.
    static DocumentEntryId AdfBlock(uint32_t block);

    const std::string& Text() const { return text_; }
    bool IsEmpty() const { return text_.empty(); }

    friend bool operator==(const DocumentEntryId&, const DocumentEntryId&) = default;
    friend auto operator<=>(const DocumentEntryId&, const DocumentEntryId&) = default;

private:
    explicit DocumentEntryId(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

}  // namespace vsl::core
