#include "ui/gfx/EmulatorFilter.h"

#include "app/services/Logger.h"
#include "ui/gfx/GlHelpers.h"

#include <epoxy/gl.h>

#include <array>

namespace vsl::ui {
namespace {

constexpr const char* kVertexStage = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoords;
out vec2 TexCoords;
void main()
{
    TexCoords = aTexCoords;
    gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

constexpr const char* kFragmentStage = R"(#version 330 core
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D uTexture;
uniform vec2 uSrcRes;
uniform vec2 uOutRes;
uniform float uScanline;
uniform float uMask;
uniform float uGlow;
uniform float uCurve;
uniform float uVignette;
uniform float uGamma;
uniform float uContrast;
uniform float uSaturation;
uniform float uWarmth;

void main()
{
    vec2 uv = TexCoords;
    if (uCurve > 0.001) {
        vec2 p = uv * 2.0 - 1.0;
        vec2 offset = abs(p.yx) / vec2(6.0, 5.0);
        p = p + p * offset * offset * uCurve;
        uv = p * 0.5 + 0.5;
    }
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) {
        FragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }

    vec3 c = texture(uTexture, uv).rgb;
    if (uGlow > 0.001) {
        vec2 texel = 1.0 / uSrcRes;
        vec3 around = texture(uTexture, uv + vec2(texel.x, 0.0)).rgb
                    + texture(uTexture, uv - vec2(texel.x, 0.0)).rgb
                    + texture(uTexture, uv + vec2(0.0, texel.y)).rgb
                    + texture(uTexture, uv - vec2(0.0, texel.y)).rgb;
        c += uGlow * around;
    }

    c = pow(max(c, vec3(0.0)), vec3(1.0 / uGamma));
    c = (c - 0.5) * uContrast + 0.5;
    float luma = dot(c, vec3(0.299, 0.587, 0.114));
    c = vec3(luma) + (c - vec3(luma)) * uSaturation;
    c *= vec3(1.0 + uWarmth, 1.0, 1.0 - uWarmth);

    if (uScanline > 0.001) {
        float s = sin(uv.y * uSrcRes.y * 3.14159265);
        c *= (1.0 - uScanline) + uScanline * s * s;
    }

    if (uMask > 0.001) {
        float fx = fract(gl_FragCoord.x / 3.0);
        float lo = 1.0 - uMask;
        vec3 mask = fx < (1.0 / 3.0) ? vec3(1.0, lo, lo) : (fx < (2.0 / 3.0) ? vec3(lo, 1.0, lo) : vec3(lo, lo, 1.0));
        c *= mask * (1.0 + uMask * 0.5);
    }

    if (uVignette > 0.001) {
        vec2 v = uv * (1.0 - uv.yx);
        float vig = clamp(pow(v.x * v.y * 18.0, 0.18), 0.0, 1.0);
        c = c + (c * vig - c) * uVignette;
    }

    FragColor = vec4(c, 1.0);
}
)";

constexpr GlProgramMessages kMessages{
    "EmulatorFilter shader compile error: {}",
    "EmulatorFilter shader compile error: {}",
    "EmulatorFilter program link error: {}",
};

// What a pass changes and puts back: framebuffer, viewport, three switches.
struct SavedGlState {
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    std::array<GLint, 4> viewport{};
    bool scissor = false;
    bool depth = false;
    bool blend = false;

    static SavedGlState Read()
    {
        SavedGlState saved;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved.drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &saved.readFramebuffer);
        glGetIntegerv(GL_VIEWPORT, saved.viewport.data());
        saved.scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
        saved.depth = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
        saved.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
        return saved;
    }

    void Restore() const
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        if (scissor) glEnable(GL_SCISSOR_TEST);
        if (depth) glEnable(GL_DEPTH_TEST);
        if (blend) glEnable(GL_BLEND);
    }
};

}  // namespace

EmulatorFilter::~EmulatorFilter()
{
    if (program != 0) glDeleteProgram(program);
    if (outputTexture != 0) glDeleteTextures(1, &outputTexture);
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    if (quadVbo != 0) glDeleteBuffers(1, &quadVbo);
    if (quadVao != 0) glDeleteVertexArrays(1, &quadVao);
    if (sampler != 0) glDeleteSamplers(1, &sampler);
}

bool EmulatorFilter::EnsureInit()
{
    if (ready) return true;
    if (initFailed) return false;

    // Through libepoxy every entry point resolves to a stub; what counts is whether the context
    // actually provides it, by version or by extension.
    const int version = epoxy_gl_version();
    const bool framebuffers = version >= 30 || epoxy_has_gl_extension("GL_ARB_framebuffer_object");
    const bool vertexArrays = version >= 30 || epoxy_has_gl_extension("GL_ARB_vertex_array_object");
    const bool samplers = version >= 33 || epoxy_has_gl_extension("GL_ARB_sampler_objects");
    if (!framebuffers || !vertexArrays || !samplers) {
        const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        core::Logger::Log(core::LogLevel::Error, "EmulatorFilter: required GL entry points unavailable; GL_VERSION={}",
                          text != nullptr ? text : "(none)");
        initFailed = true;
        return false;
    }

    program = CompileProgram(kVertexStage, kFragmentStage);
    if (program == 0) {
        initFailed = true;
        return false;
    }
    const auto location = [this](const char* name) { return glGetUniformLocation(program, name); };
    m_loc.texture = location("uTexture");
    m_loc.srcRes = location("uSrcRes");
    m_loc.outRes = location("uOutRes");
    m_loc.scanline = location("uScanline");
    m_loc.mask = location("uMask");
    m_loc.glow = location("uGlow");
    m_loc.curve = location("uCurve");
    m_loc.vignette = location("uVignette");
    m_loc.gamma = location("uGamma");
    m_loc.contrast = location("uContrast");
    m_loc.saturation = location("uSaturation");
    m_loc.warmth = location("uWarmth");

    CreateFullScreenQuad(quadVao, quadVbo);
    glGenFramebuffers(1, &framebuffer);
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    outputTexture = CreateClampedTexture(GL_LINEAR);

    ready = true;
    core::Logger::Log(core::LogLevel::Info, "EmulatorFilter: GL resources initialized");
    return true;
}

unsigned EmulatorFilter::CompileProgram(const char* vertexSource, const char* fragmentSource)
{
    return BuildGlProgram(vertexSource, fragmentSource, kMessages);
}

bool EmulatorFilter::EnsureOutputSize(int width, int height)
{
    if (width == outputWidth && height == outputHeight) return true;
    glBindTexture(GL_TEXTURE_2D, outputTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputTexture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        core::Logger::Log(core::LogLevel::Error, "EmulatorFilter: framebuffer incomplete");
        outputWidth = 0;
        outputHeight = 0;
        return false;
    }
    outputWidth = width;
    outputHeight = height;
    return true;
}

unsigned EmulatorFilter::Apply(unsigned sourceTexture, int sourceWidth, int sourceHeight, int targetWidth,
                               int targetHeight, const EmulatorFilterParams& params)
{
    if (sourceTexture == 0 || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return 0;
    if (!EnsureInit()) return 0;

    const SavedGlState saved = SavedGlState::Read();
    if (!EnsureOutputSize(targetWidth, targetHeight)) {
        saved.Restore();
        return 0;
    }

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, targetWidth, targetHeight);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);

    const EmulatorFilterUniformValues values = FilterUniformValues(params);
    glUseProgram(program);
    glUniform2f(m_loc.srcRes, static_cast<float>(sourceWidth), static_cast<float>(sourceHeight));
    glUniform2f(m_loc.outRes, static_cast<float>(targetWidth), static_cast<float>(targetHeight));
    glUniform1f(m_loc.scanline, values.scanline);
    glUniform1f(m_loc.mask, values.mask);
    glUniform1f(m_loc.glow, values.glow);
    glUniform1f(m_loc.curve, values.curve);
    glUniform1f(m_loc.vignette, values.vignette);
    glUniform1f(m_loc.gamma, values.gamma);
    glUniform1f(m_loc.contrast, values.contrast);
    glUniform1f(m_loc.saturation, values.saturation);
    glUniform1f(m_loc.warmth, values.warmth);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sourceTexture);
    glBindSampler(0, sampler);
    glUniform1i(m_loc.texture, 0);
    glBindVertexArray(quadVao);
    glDrawArrays(GL_TRIANGLES, 0, kFullScreenQuadVertices);
    glBindVertexArray(0);
    glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);

    saved.Restore();
    return outputTexture;
}

}  // namespace vsl::ui
