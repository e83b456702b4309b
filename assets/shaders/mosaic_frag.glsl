// name: Mosaic
// original author: Vislanto
#version 330 core
// The picture breaks into growing blocks, changes over at the coarsest point and sharpens again.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D uTextureA;
uniform sampler2D uTextureB;
uniform float uProgress;
uniform vec2 uResolution;

const float kLargestBlock = 48.0;

void main()
{
    float coarseness = 1.0 - abs(2.0 * uProgress - 1.0);
    float block = max(1.0, floor(kLargestBlock * coarseness));
    vec2 pixel = TexCoords * uResolution;
    vec2 centre = (floor(pixel / block) + 0.5) * block;
    vec2 uv = uResolution.x > 0.0 ? centre / uResolution : TexCoords;
    float t = smoothstep(0.3, 0.7, uProgress);
    FragColor = mix(texture(uTextureA, uv), texture(uTextureB, uv), t);
}
