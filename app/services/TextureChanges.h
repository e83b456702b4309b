#pragma once
// A count of the textures made and deleted in this process. OpenGL hands a deleted texture's name to
// the next one made, so a window showing another picture can draw exactly what it drew before with
// other pixels behind the same name; whoever keeps drawn pictures between frames draws everything
// again when this count moves. Any thread.

#include <cstdint>

namespace vsl::core {

// Called after a texture is made or deleted.
void NoteTextureMadeOrDeleted();
uint64_t TexturesMadeOrDeleted();

}  // namespace vsl::core
