// name: Blinds
// original author: Vislanto
#version 330 core
// Twelve horizontal slats turn over from the top of each slat down.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D uTextureA;
uniform sampler2D uTextureB;
uniform float uProgress;

const float kSlats = 12.0;

void main()
{
    float within = 1.0 - fract(TexCoords.y * kSlats);
    FragColor = within <= uProgress ? texture(uTextureB, TexCoords) : texture(uTextureA, TexCoords);
}
