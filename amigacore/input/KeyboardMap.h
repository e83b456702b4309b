#pragma once
// The Amiga raw key code (0-$67) of a libretro key code, by the key's place on a US keyboard;
// -1 for keys the Amiga keyboard does not have.

namespace vsl::builtin {

int AmigaKeyFromRetro(unsigned retroKey);

}  // namespace vsl::builtin
