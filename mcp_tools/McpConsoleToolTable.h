#pragma once
// The table behind the console-command tools: each tool stands for one console command word or a
// small family of them (the first is the default), and its call runs real console lines. The
// table's order is the catalogue's.
//
// Threading: read-only after its one construction.

#include <string>
#include <vector>

namespace vsl::core {

// Appended to every console-command tool's description and to its "arguments" text.
extern const char* const kNumberBaseNote;

struct McpConsoleToolSpec {
    const char* name;
    std::vector<const char*> commands;
    const char* description;
};

const std::vector<McpConsoleToolSpec>& McpConsoleToolSpecs();

}  // namespace vsl::core
