#include "mcp_tools/RetroKeyNames.h"

#include <array>
#include <cstring>
#include <unordered_map>

namespace vsl::core {

namespace {

struct KeyName {
    const char* name;
    int code;
};

constexpr std::array<KeyName, 135> kKeyNames = {{
    {"Backspace", 8},
    {"Tab", 9},
    {"Clear", 12},
    {"Return", 13},
    {"Pause", 19},
    {"Escape", 27},
    {"Space", 32},
    {"Exclaim", 33},
    {"DoubleQuote", 34},
    {"Hash", 35},
    {"Dollar", 36},
    {"Ampersand", 38},
    {"Quote", 39},
    {"LeftParen", 40},
    {"RightParen", 41},
    {"Asterisk", 42},
    {"Plus", 43},
    {"Comma", 44},
    {"Minus", 45},
    {"Period", 46},
    {"Slash", 47},
    {"Num0", 48},
    {"Num1", 49},
    {"Num2", 50},
    {"Num3", 51},
    {"Num4", 52},
    {"Num5", 53},
    {"Num6", 54},
    {"Num7", 55},
    {"Num8", 56},
    {"Num9", 57},
    {"Colon", 58},
    {"Semicolon", 59},
    {"Less", 60},
    {"Equals", 61},
    {"Greater", 62},
    {"Question", 63},
    {"At", 64},
    {"LeftBracket", 91},
    {"Backslash", 92},
    {"RightBracket", 93},
    {"Caret", 94},
    {"Underscore", 95},
    {"Backquote", 96},
    {"A", 97},
    {"B", 98},
    {"C", 99},
    {"D", 100},
    {"E", 101},
    {"F", 102},
    {"G", 103},
    {"H", 104},
    {"I", 105},
    {"J", 106},
    {"K", 107},
    {"L", 108},
    {"M", 109},
    {"N", 110},
    {"O", 111},
    {"P", 112},
    {"Q", 113},
    {"R", 114},
    {"S", 115},
    {"T", 116},
    {"U", 117},
    {"V", 118},
    {"W", 119},
    {"X", 120},
    {"Y", 121},
    {"Z", 122},
    {"Delete", 127},
    {"Kp0", 256},
    {"Kp1", 257},
    {"Kp2", 258},
    {"Kp3", 259},
    {"Kp4", 260},
    {"Kp5", 261},
    {"Kp6", 262},
    {"Kp7", 263},
    {"Kp8", 264},
    {"Kp9", 265},
    {"KpPeriod", 266},
    {"KpDivide", 267},
    {"KpMultiply", 268},
    {"KpMinus", 269},
    {"KpPlus", 270},
    {"KpEnter", 271},
    {"KpEquals", 272},
    {"Up", 273},
    {"Down", 274},
    {"Right", 275},
    {"Left", 276},
    {"Insert", 277},
    {"Home", 278},
    {"End", 279},
    {"PageUp", 280},
    {"PageDown", 281},
    {"F1", 282},
    {"F2", 283},
    {"F3", 284},
    {"F4", 285},
    {"F5", 286},
    {"F6", 287},
    {"F7", 288},
    {"F8", 289},
    {"F9", 290},
    {"F10", 291},
    {"F11", 292},
    {"F12", 293},
    {"F13", 294},
    {"F14", 295},
    {"F15", 296},
    {"NumLock", 300},
    {"CapsLock", 301},
    {"ScrollLock", 302},
    {"RShift", 303},
    {"LShift", 304},
    {"RCtrl", 305},
    {"LCtrl", 306},
    {"RAlt", 307},
    {"LAlt", 308},
    {"RMeta", 309},
    {"LMeta", 310},
    {"LSuper", 311},
    {"RSuper", 312},
    {"Mode", 313},
    {"Compose", 314},
    {"Help", 315},
    {"Print", 316},
    {"SysReq", 317},
    {"Break", 318},
    {"Menu", 319},
    {"Power", 320},
    {"Euro", 321},
    {"Undo", 322},
}};

// Case folded; blanks, hyphens and underscores dropped.
std::string Normalize(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_') continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

const std::unordered_map<std::string, int>& NameIndex()
{
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> map;
        for (const KeyName& row : kKeyNames) map.emplace(Normalize(row.name), row.code);
        for (const KeyName& alias : {KeyName{"enter", 13},
                                     {"esc", 27},
                                     {"spacebar", 32},
                                     {"del", 127},
                                     {"ins", 277},
                                     {"pgup", 280},
                                     {"pgdn", 281},
                                     {"pgdown", 281},
                                     {"apostrophe", 39},
                                     {"grave", 96},
                                     {"numpadenter", 271}})
            map.emplace(alias.name, alias.code);
        for (char digit = '0'; digit <= '9'; ++digit) map.emplace(std::string(1, digit), digit);
        return map;
    }();
    return index;
}

}  // namespace

bool LookupRetroKey(const std::string& name, int& code)
{
    const auto found = NameIndex().find(Normalize(name));
    if (found == NameIndex().end()) return false;
    code = found->second;
    return true;
}

bool LookupModifierKey(const std::string& name, int& code)
{
    static const std::unordered_map<std::string, int> mods = {
        {"shift", 304}, {"lshift", 304}, {"rshift", 303}, {"ctrl", 306},  {"control", 306}, {"lctrl", 306},
        {"rctrl", 305}, {"alt", 308},    {"lalt", 308},   {"ralt", 307},  {"meta", 310},    {"lmeta", 310},
        {"rmeta", 309}, {"amiga", 310},  {"lamiga", 310}, {"ramiga", 309}};
    const auto found = mods.find(Normalize(name));
    if (found == mods.end()) return false;
    code = found->second;
    return true;
}

bool AsciiToKeyStroke(char c, KeyStroke& stroke)
{
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        stroke = {c, false};
        return true;
    }
    if (c >= 'A' && c <= 'Z') {
        stroke = {c + 32, true};
        return true;
    }
    switch (c) {
    case 8: stroke = {8, false}; return true;
    case 9: stroke = {9, false}; return true;
    case 10:
    case 13: stroke = {13, false}; return true;
    case ' ': stroke = {32, false}; return true;
    default: break;
    }
    if (c != '\0' && std::strchr("',-./;=[\\]`", c) != nullptr) {
        stroke = {c, false};
        return true;
    }
    // The shifted symbols of a US keyboard.
    static constexpr struct {
        char character;
        int key;
    } kShifted[] = {{'!', 49}, {'@', 50}, {'#', 51}, {'$', 52}, {'%', 53}, {'^', 54}, {'&', 55},
                    {'*', 56}, {'(', 57}, {')', 48}, {'"', 39}, {'_', 45}, {'+', 61}, {':', 59},
                    {'<', 44}, {'>', 46}, {'?', 47}, {'{', 91}, {'}', 93}, {'|', 92}, {'~', 96}};
    for (const auto& shifted : kShifted) {
        if (shifted.character != c) continue;
        stroke = {shifted.key, true};
        return true;
    }
    return false;
}

const char* RetroKeyName(int code)
{
    for (const KeyName& row : kKeyNames)
        if (row.code == code) return row.name;
    return nullptr;
}

std::vector<std::string> AllRetroKeyNames()
{
    std::vector<std::string> names;
    for (const KeyName& row : kKeyNames) names.emplace_back(row.name);
    return names;
}

}  // namespace vsl::core
