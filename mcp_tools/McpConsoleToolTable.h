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

// What a command takes after its word: anything its own parser reads, nothing at all, or at most one
// number (a count).
enum class McpConsoleArguments { Any, None, Count };

struct McpConsoleToolSpec {
    const char* name;
    std::vector<const char*> commands;
    const char* description;
    McpConsoleArguments takes = McpConsoleArguments::Any;
};

const std::vector<McpConsoleToolSpec>& McpConsoleToolSpecs();

}  // namespace vsl::core
