#pragma once
// The keyboard vocabulary of the input tools: readable key and modifier names to libretro key codes
// (1 to 322), a code back to its name, and a character to the key stroke that types it on a US
// layout. Lookups ignore case, blanks, hyphens and underscores ("Page Up", "page_up", "PGUP").
//
// Threading: any thread; the maps are built once, on first use.

#include <string>
#include <vector>

namespace vsl::core {

struct KeyStroke {
    int key = 0;
    bool shift = false;
};

bool LookupRetroKey(const std::string& name, int& code);
bool LookupModifierKey(const std::string& name, int& code);
bool AsciiToKeyStroke(char c, KeyStroke& stroke);
// The table name of a code, or null for a code without one.
const char* RetroKeyName(int code);
std::vector<std::string> AllRetroKeyNames();

}  // namespace vsl::core
