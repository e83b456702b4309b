#pragma once
// The fixed text form the program writes a production document in: nested objects one member per
// line, every object inside an array on a line of its own in flat form, lists without objects or
// lists on one line, two spaces per level, line feeds only, and one final line feed. Scalars as the
// JSON library's compact form (invalid UTF-8 replaced, never an error).
//
// Threading: free functions without state.

#include <nlohmann/json.hpp>

#include <string>

namespace vsl::core {

std::string ZevrokDump(const nlohmann::ordered_json& document);

}  // namespace vsl::core
