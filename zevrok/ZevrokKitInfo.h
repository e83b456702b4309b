#pragma once
// A production's kit: the folder of Python scripts named by its "kit.json" (the production's name,
// the parameter file, the tool versions the kit packs with and the commands the program may run),
// and the check of those tool versions against the ones this computer has.
//
// Threading: plain values and functions of their arguments; every kit job works on its own copy.

#include "zevrok/ZevrokIssue.h"
#include "zevrok/ZevrokTools.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vsl::core {

struct ZevrokKitInfo {
    std::string path;
    std::string dir;
    std::string production;
    std::string params;
    // "requires" of the file (a C++ keyword, hence the name).
    std::map<std::string, std::string> requirements;
    std::map<std::string, std::vector<std::string>> commands;

    // Reads the kit.json at `file`; false (the record emptied, and the reason in `error`) when it is
    // not one with "kit": 1.
    bool Load(const std::string& file, std::string* error);
};

// The blocking issues the kit's requirements raise against the probed tools, in name order.
std::vector<ZevrokIssue> ZevrokCheckRequires(const ZevrokKitInfo& kit, const ZevrokToolVersions& versions);

// A regular file's whole content in binary; empty when it is missing, not a regular file, unreadable
// or larger than the kit's files may be.
std::string ZevrokReadText(const std::string& path);
// The string member `key` of an object; empty otherwise.
std::string ZevrokStr(const nlohmann::json& value, const char* key);
// "3.12.0rc1" as 3, 12, 0: numbers up to the first character that is neither a digit nor a dot.
std::vector<int32_t> ZevrokVersion(const std::string& text);

}  // namespace vsl::core
