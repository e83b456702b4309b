/*
 * Looks a libretro key code up in one constant table and returns the Amiga raw key code stored
 * beside it. Capital letters are first folded to the lower-case codes the table holds, then the
 * table is scanned from the top until a code matches. Nothing is kept between calls, so they may
 * come in any order.
 */
#include "amigacore/input/KeyboardMap.h"

namespace vsl::builtin {

namespace {

// Several libretro codes can share one Amiga code, as 305 and 306 both give 0x63, so the table has
// no unique reverse.
struct KeyPair {
    unsigned retro;
    int amiga;
};

// libretro key codes follow the printable ASCII characters, then numbered special keys.
constexpr KeyPair kKeys[] = {
    {'`', 0x00},
    {'1', 0x01},
    {'2', 0x02},
    {'3', 0x03},
    {'4', 0x04},
    {'5', 0x05},
    {'6', 0x06},
    {'7', 0x07},
    {'8', 0x08},
    {'9', 0x09},
    {'0', 0x0A},
    {'-', 0x0B},
    {'=', 0x0C},
    {'\\', 0x0D},
    {'q', 0x10},
    {'w', 0x11},
    {'e', 0x12},
    {'r', 0x13},
    {'t', 0x14},
    {'y', 0x15},
    {'u', 0x16},
    {'i', 0x17},
    {'o', 0x18},
    {'p', 0x19},
    {'[', 0x1A},
    {']', 0x1B},
    {'a', 0x20},
    {'s', 0x21},
    {'d', 0x22},
    {'f', 0x23},
    {'g', 0x24},
    {'h', 0x25},
    {'j', 0x26},
    {'k', 0x27},
    {'l', 0x28},
    {';', 0x29},
    {'\'', 0x2A},
    {'z', 0x31},
    {'x', 0x32},
    {'c', 0x33},
    {'v', 0x34},
    {'b', 0x35},
    {'n', 0x36},
    {'m', 0x37},
    {',', 0x38},
    {'.', 0x39},
    {'/', 0x3A},
    {' ', 0x40},
    {8, 0x41},
    {9, 0x42},
    {13, 0x44},
    {27, 0x45},
    {127, 0x46},
    // Keypad 0-9, period, divide, multiply, minus, plus, enter.
    {256, 0x0F},
    {257, 0x1D},
    {258, 0x1E},
    {259, 0x1F},
    {260, 0x2D},
    {261, 0x2E},
    {262, 0x2F},
    {263, 0x3D},
    {264, 0x3E},
    {265, 0x3F},
    {266, 0x3C},
    {267, 0x5C},
    {268, 0x5D},
    {269, 0x4A},
    {270, 0x5E},
    {271, 0x43},
    // Cursor keys.
    {273, 0x4C},
    {274, 0x4D},
    {275, 0x4E},
    {276, 0x4F},
    // F1-F10.
    {282, 0x50},
    {283, 0x51},
    {284, 0x52},
    {285, 0x53},
    {286, 0x54},
    {287, 0x55},
    {288, 0x56},
    {289, 0x57},
    {290, 0x58},
    {291, 0x59},
    // Help (also on the host's Page Up and Insert), modifiers.
    {315, 0x5F},
    {280, 0x5F},
    {301, 0x62},
    {303, 0x61},
    {304, 0x60},
    {305, 0x63},
    {306, 0x63},
    {307, 0x65},
    {308, 0x64},
    {309, 0x67},
    {310, 0x66},
    {311, 0x66},
    {312, 0x67},
};

}  // namespace

int AmigaKeyFromRetro(unsigned retroKey)
{
    // The table holds letters in lower case only: 'A' (65) becomes 97, which is 'a', and so yields
    // 0x20.
    if (retroKey >= 'A' && retroKey <= 'Z') retroKey += 'a' - 'A';
    for (const KeyPair& pair : kKeys) {
        if (pair.retro == retroKey) return pair.amiga;
    }
    // Zero is a real answer, the code of the backquote key, so a caller has to test for -1.
    return -1;
}

}  // namespace vsl::builtin
