#pragma once
// Small OpenGL building blocks shared by the picture passes: a program built from two stages with
// the caller's log texts, and the full-screen quad every pass draws.
//
// All functions need the caller's GL context to be current.

namespace vsl::ui {

// Log texts for BuildGlProgram; each is a format string with one "{}" for the driver's log.
struct GlProgramMessages {
    const char* vertexError;
    const char* fragmentError;
    const char* linkError;
};

// Compiles both stages and links them. On any failure logs one ERROR line (at most 512 bytes of the
// driver's log), deletes whatever it created and returns 0.
unsigned BuildGlProgram(const char* vertexSource, const char* fragmentSource, const GlProgramMessages& messages);

// Creates the vertex array and buffer of two triangles covering the viewport: (x, y, u, v) per
// vertex, attribute 0 the position, attribute 1 the texture coordinate, (0, 0) at the bottom left.
// Leaves no vertex array bound.
void CreateFullScreenQuad(unsigned& vao, unsigned& vbo);

// Number of vertices CreateFullScreenQuad stores (drawn as triangles).
inline constexpr int kFullScreenQuadVertices = 6;

// A texture with the given filter (GL_LINEAR or GL_NEAREST) on both minification and
// magnification and clamped to the edge in both directions; no storage yet.
unsigned CreateClampedTexture(int filter);

// Gives an existing texture (one the interface's renderer made from 32-bit white-and-alpha pixels)
// one byte a pixel instead: `alpha` becomes its red channel, read back as (1, 1, 1, red), so every
// sample equals the 32-bit one's at a quarter of the storage. The texture keeps its name and its
// filter and wrap settings. Leaves no texture bound.
void StoreAlphaTexture(unsigned texture, const unsigned char* alpha, int width, int height);

}  // namespace vsl::ui
