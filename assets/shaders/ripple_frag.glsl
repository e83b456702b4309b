// name: Ripple
// original author: Vislanto
#version 330 core
// Rings run out from the centre, shaking both pictures while one fades into the other; the
// shaking dies away at both ends so the first and last frames are the pictures themselves.
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D uTextureA;
uniform sampler2D uTextureB;
uniform float uProgress;
uniform float uTime;
uniform vec2 uResolution;

void main()
{
    float aspect = uResolution.y > 0.0 ? uResolution.x / uResolution.y : 1.0;
    vec2 d = (TexCoords - 0.5) * vec2(aspect, 1.0);
    float dist = length(d);
    vec2 dir = dist > 0.0 ? d / dist : vec2(0.0);
    float strength = 4.0 * uProgress * (1.0 - uProgress) * 0.025;
    vec2 uv = TexCoords + dir / vec2(aspect, 1.0) * sin(dist * 40.0 - uTime * 10.0) * strength;
    float t = smoothstep(0.0, 1.0, uProgress);
    FragColor = mix(texture(uTextureA, uv), texture(uTextureB, uv), t);
}
