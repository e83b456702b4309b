// name: Iris
// original author: Vislanto
#version 330 core
// A round opening grows from the centre until the new picture fills the screen.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D uTextureA;
uniform sampler2D uTextureB;
uniform float uProgress;
uniform vec2 uResolution;

const float kEdge = 0.05;

void main()
{
    float aspect = uResolution.y > 0.0 ? uResolution.x / uResolution.y : 1.0;
    vec2 d = (TexCoords - 0.5) * vec2(aspect, 1.0);
    float corner = length(vec2(aspect, 1.0) * 0.5);
    float r = length(d) / corner;
    float front = uProgress * (1.0 + kEdge) - kEdge;
    float t = 1.0 - smoothstep(front, front + kEdge, r);
    FragColor = mix(texture(uTextureA, TexCoords), texture(uTextureB, TexCoords), t);
}
