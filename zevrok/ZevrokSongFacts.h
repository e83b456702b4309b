#pragma once
// The fact card of the song a production plays: its module files, length, played rows, positions,
// samples, and whether the keys sit on the module's current order lists. The Control window's Song
// card and the Music window draw these lines as label and value tables.
//
// Threading: a free function; it reads the session and keeps nothing.

#include "zevrok/ZevrokSession.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vsl::ui::zev {

struct SongFact {
    std::string label;
    std::string value;
    std::string tip;                             // empty for none
    std::optional<std::array<float, 4>> colour;  // of the value text
};

std::vector<SongFact> SongFacts(const core::ZevrokSession& session);

}  // namespace vsl::ui::zev
