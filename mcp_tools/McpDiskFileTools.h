#pragma once
// The disk file tools of the reverse-engineering group: the active document's volume listed, one
// file read, bytes searched for and a block's owner named, straight from the image and without the
// emulator. Nothing on the disk changes.
//
// Threading: UI thread only, like the document they read.

#include "mcp_tools/McpHost.h"

#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

// Declares list_disk_files, read_disk_file, find_disk_bytes and which_file_owns, answered through host.
void AppendMcpDiskFileTools(mcp::McpToolTable& tools, const McpHost& host);

}  // namespace vsl::core
