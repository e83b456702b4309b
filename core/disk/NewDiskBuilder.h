#pragma once
// Turns a template's bytes into the image of a new disk: a volume name, an empty "S/startup-sequence"
// and a boot block. Everything is done on a scratch handler first and the image is handed out only
// when every step succeeded, so a failed label, startup-sequence or boot block makes no disk at all
// (the reason is a sentence in error). Also relabels a template for a real floppy to be formatted.
//
// Stateless. Any thread (it touches nothing but its own scratch handler).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

class AdfHandler;

struct NewDiskOptions {
    std::string volumeName;  // empty: the template's own name stays
    bool createStartupSequence = false;
    // Installs the boot block on the scratch handler; empty: none is installed. Fills error on
    // failure.
    std::function<bool(AdfHandler& handler, std::string& error)> installBootBlock;
};

class NewDiskBuilder {
public:
    // False (error: a sentence) when the template does not mount as an AmigaDOS volume or a step
    // fails; image is then untouched.
    static bool Build(const std::vector<uint8_t>& templateBytes, const NewDiskOptions& options,
                      std::vector<uint8_t>& image, std::string& error);

    // The bytes to write to a real floppy: the template itself when label is empty (even one that
    // would not mount), else the template relabelled. Empty (error: a sentence) when the template does
    // not mount; when only the label cannot be set, the unlabelled template (warning: a sentence).
    static std::vector<uint8_t> FormatImage(const std::vector<uint8_t>& templateBytes, const std::string& templateName,
                                            const std::string& label, std::string& error, std::string& warning);
};

}  // namespace vsl::core
