/*
 * Converts between view words and the enum: parsing lowercases a copy of the word and looks it up
 * in a table of aliases, and naming returns one fixed word per view, which the parser accepts
 * back.
 */
#include "core/debug/ProfileSnapshot.h"

#include <cctype>

namespace vsl::core {

bool ParseProfileView(const std::string& word, ProfileView& view)
{
    std::string lower = word;
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // signed char above 0x7F would become.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    static const struct {
        const char* word;
        ProfileView view;
    } kWords[] = {
        {"functions", ProfileView::Functions},
        {"function", ProfileView::Functions},
        {"func", ProfileView::Functions},
        {"fn", ProfileView::Functions},
        {"instructions", ProfileView::Instructions},
        {"instruction", ProfileView::Instructions},
        {"instr", ProfileView::Instructions},
        {"ins", ProfileView::Instructions},
        {"flat", ProfileView::Flat},
        {"flame", ProfileView::Flame},
        {"callstack", ProfileView::CallStack},
        {"call-stack", ProfileView::CallStack},
        {"stack", ProfileView::CallStack},
        {"cs", ProfileView::CallStack},
    };
    for (const auto& entry : kWords) {
        if (lower == entry.word) {
            // Written only on a match, so a caller can preset a default view and ignore a failed
            // parse.
            view = entry.view;
            return true;
        }
    }
    return false;
}

const char* ProfileViewName(ProfileView view)
{
    switch (view) {
    case ProfileView::Instructions: return "instructions";
    case ProfileView::Flat: return "flat";
    case ProfileView::Flame: return "flame";
    case ProfileView::CallStack: return "callstack";
    default: return "functions";
    }
}

}  // namespace vsl::core
