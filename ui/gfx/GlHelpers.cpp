/*
 * Wraps the OpenGL calls the picture passes share: building a program, storing the quad they draw,
 * and making or refilling textures. BuildGlProgram sends each stage through CompileStage, links
 * the two and reports any driver text through the log helpers. The functions return plain object
 * names and keep no record of them, so the caller must delete what it receives. The texture
 * functions leave the active unit's 2D binding at 0 instead of restoring the previous one.
 */
#include "ui/gfx/GlHelpers.h"
#include "app/services/TextureChanges.h"

#include "app/services/Logger.h"

#include <epoxy/gl.h>

#include <array>
#include <string>

namespace vsl::ui {
namespace {

constexpr GLsizei kInfoLogLimit = 512;

std::string ShaderLog(GLuint shader)
{
    // The zero fill and zero length give an empty string if GL writes nothing. GL's length leaves
    // out the terminator, so at most 511 characters of a long log come back.
    std::array<char, kInfoLogLimit> log{};
    GLsizei length = 0;
    glGetShaderInfoLog(shader, kInfoLogLimit, &length, log.data());
    return std::string(log.data(), static_cast<size_t>(length < 0 ? 0 : length));
}

std::string ProgramLog(GLuint program)
{
    std::array<char, kInfoLogLimit> log{};
    GLsizei length = 0;
    glGetProgramInfoLog(program, kInfoLogLimit, &length, log.data());
    return std::string(log.data(), static_cast<size_t>(length < 0 ? 0 : length));
}

GLuint CompileStage(GLenum type, const char* source, const char* errorFormat)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    // The format arrives as a parameter, so it is checked only when a stage fails. The log has to
    // be read before the shader is deleted.
    core::Logger::Log(core::LogLevel::Error, fmt::runtime(errorFormat), ShaderLog(shader));
    glDeleteShader(shader);
    return 0;
}

}  // namespace

unsigned BuildGlProgram(const char* vertexSource, const char* fragmentSource, const GlProgramMessages& messages)
{
    if (vertexSource == nullptr || fragmentSource == nullptr) return 0;
    GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource, messages.vertexError);
    if (vertex == 0) return 0;
    GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, messages.fragmentError);
    if (fragment == 0) {
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Deleting an attached shader only marks it; GL frees it together with the program. Doing this
    // before the link check covers success and failure alike, and leaves the program as the one
    // name to delete.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return program;
    core::Logger::Log(core::LogLevel::Error, fmt::runtime(messages.linkError), ProgramLog(program));
    glDeleteProgram(program);
    return 0;
}

void CreateFullScreenQuad(unsigned& vao, unsigned& vbo)
{
    // Both triangles run counter-clockwise, GL's default front face, so culling back faces does
    // not remove them.
    static constexpr std::array<float, kFullScreenQuadVertices* 4> kQuad = {
        -1.0f, 1.0f,  0.0f, 1.0f,  //
        -1.0f, -1.0f, 0.0f, 0.0f,  //
        1.0f,  -1.0f, 1.0f, 0.0f,  //
        -1.0f, 1.0f,  0.0f, 1.0f,  //
        1.0f,  -1.0f, 1.0f, 0.0f,  //
        1.0f,  1.0f,  1.0f, 1.0f,
    };
    GLuint newVao = 0;
    GLuint newVbo = 0;
    glGenVertexArrays(1, &newVao);
    glGenBuffers(1, &newVbo);
    glBindVertexArray(newVao);
    glBindBuffer(GL_ARRAY_BUFFER, newVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad.data(), GL_STATIC_DRAW);
    // A vertex takes 16 bytes, with u and v starting at byte 8. Each pointer call records the
    // buffer bound at that moment, so the buffer must stay bound until both are set.
    constexpr GLsizei kStride = 4 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    vao = newVao;
    vbo = newVbo;
}

unsigned CreateClampedTexture(int filter)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default minification filter expects mipmaps; without this a texture holding only level
    // 0 would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    core::NoteTextureMadeOrDeleted();
    return texture;
}

void StoreAlphaTexture(unsigned texture, const unsigned char* alpha, int width, int height)
{
    // Rows are tightly packed, while an alignment of 4 would make GL read a 5-pixel row as 8 bytes
    // and skew the picture. The old value is put back because it applies to later uploads too.
    GLint unpackAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, alpha);
    const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    core::NoteTextureMadeOrDeleted();
}

}  // namespace vsl::ui
