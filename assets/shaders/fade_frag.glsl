// name: Crossfade
// original author: Vislanto
#version 330 core
// The old picture dissolves evenly into the new one.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D uTextureA;
uniform sampler2D uTextureB;
uniform float uProgress;

void main()
{
    float t = smoothstep(0.0, 1.0, uProgress);
    FragColor = mix(texture(uTextureA, TexCoords), texture(uTextureB, TexCoords), t);
}
