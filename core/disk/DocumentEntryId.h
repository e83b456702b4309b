#pragma once
// Identifies one entry of an open document by a stable text, so views and tools can name an entry
// across refreshes. A disk image names an entry "adf:" plus its header block; a host folder names it by
// its path below the folder's root ("Devs/Keymaps/gb", the root itself being the empty text). Texts are
// compared as byte strings; only a host-folder document interprets the path form.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vsl::core {

class DocumentEntryId {
public:
    DocumentEntryId() = default;

    // The entry whose header block is `block`: "adf:" followed by the decimal block number.
    static DocumentEntryId AdfBlock(uint32_t block);

    // A host-folder entry. Refuses absolute paths and any ".." element (even one that would stay
    // inside); drops "." elements and doubled separators. Clears `error` on success.
    static std::optional<DocumentEntryId> RelativePath(const std::filesystem::path& relative, std::string& error);

    // An id exactly as stored or received (session files, tools). Nothing is checked here: whoever
    // turns it into a host path must confine it.
    static DocumentEntryId FromText(std::string text) { return DocumentEntryId(std::move(text)); }

    const std::string& Text() const { return text_; }
    bool IsEmpty() const { return text_.empty(); }

    friend bool operator==(const DocumentEntryId&, const DocumentEntryId&) = default;
    friend auto operator<=>(const DocumentEntryId&, const DocumentEntryId&) = default;

private:
    explicit DocumentEntryId(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

}  // namespace vsl::core
