// name: Dissolve
// original author: Vislanto
#version 330 core
// Pixels turn over one by one in a random order.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D uTextureA;
uniform sampler2D uTextureB;
uniform float uProgress;
uniform vec2 uResolution;

float Noise(vec2 cell)
{
    return fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453);
}

void main()
{
    vec2 cell = floor(TexCoords * uResolution / 2.0);
    FragColor = Noise(cell) < uProgress ? texture(uTextureB, TexCoords) : texture(uTextureA, TexCoords);
}
