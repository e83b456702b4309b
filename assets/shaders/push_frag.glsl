// name: Push
// original author: Vislanto
#version 330 core
// The new picture slides in from the right and pushes the old one out to the left.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D uTextureA;
uniform sampler2D uTextureB;
uniform float uProgress;

void main()
{
    float shift = smoothstep(0.0, 1.0, uProgress);
    if (TexCoords.x < 1.0 - shift)
        FragColor = texture(uTextureA, vec2(TexCoords.x + shift, TexCoords.y));
    else
        FragColor = texture(uTextureB, vec2(TexCoords.x - (1.0 - shift), TexCoords.y));
}
