#pragma once
// The labels, comments and comment blocks the user keeps on guest addresses, as the debugger's windows
// read and change them. The annotation store implements this; the windows only hold a pointer, and a
// null pointer hides every label and comment feature.
//
// UI thread only.

#include <cstdint>
#include <optional>
#include <string>

namespace vsl::core {

class AddressAnnotations {
public:
    virtual ~AddressAnnotations() = default;

    virtual std::optional<std::string> GetLabel(uint32_t address) const = 0;
    virtual std::optional<std::string> GetComment(uint32_t address) const = 0;
    virtual std::optional<std::string> GetBlock(uint32_t address) const = 0;
    // An empty text removes the annotation.
    virtual void SetLabel(uint32_t address, const std::string& text) = 0;
    virtual void SetComment(uint32_t address, const std::string& text) = 0;
    virtual void SetBlock(uint32_t address, const std::string& text) = 0;
    virtual void RemoveLabel(uint32_t address) = 0;
    virtual void RemoveComment(uint32_t address) = 0;
    virtual void RemoveBlock(uint32_t address) = 0;
};

}  // namespace vsl::core
