// name: Wipe
// original author: Vislanto
#version 330 core
// A soft edge sweeps from left to right, leaving the new picture behind it.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D uTextureA;
uniform sampler2D uTextureB;
uniform float uProgress;

const float kEdge = 0.08;

void main()
{
    // The edge starts fully left of the picture and ends fully right of it.
    float front = uProgress * (1.0 + kEdge) - kEdge;
    float t = 1.0 - smoothstep(front, front + kEdge, TexCoords.x);
    FragColor = mix(texture(uTextureA, TexCoords), texture(uTextureB, TexCoords), t);
}
