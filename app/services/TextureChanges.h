#pragma once
// A count of the textures made and deleted in this process. OpenGL hands a deleted texture's name to
// the next one made, so a window showing another picture can draw exactly what it drew before with
// other pixels behind the same name; whoever keeps drawn pictures between frames draws again what
// shows such a name, or everything when it cannot tell which names. Any thread.

#include <cstdint>
#include <vector>

namespace vsl::core {

// Called after a texture is made or deleted: by its name, or without one when several went at once
// or the name is not known.
void NoteTextureMadeOrDeleted();
void NoteTextureMadeOrDeleted(unsigned name);
uint64_t TexturesMadeOrDeleted();
// The names made or deleted after `since` (a count TexturesMadeOrDeleted returned) up to `until`
// (another); false when one of them was noted without its name or too many went to tell.
bool TexturesMadeOrDeletedBetween(uint64_t since, uint64_t until, std::vector<unsigned>& names);

}  // namespace vsl::core
