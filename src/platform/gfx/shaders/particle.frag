// Soft round particles; additive ones fade to black in fog, blended ones to the fog colour.
uniform int uAdditive;
uniform vec3 uFogColor;
in vec2 vCorner;
in vec4 vColor;
in float vFog;
out vec4 fragColor;
void main() {
    float r = length(vCorner);
    float a = vColor.a * (1.0 - smoothstep(0.35, 1.0, r));
    if (a <= 0.002) discard;
    float keep = clamp(vFog, 0.0, 1.0);
    if (uAdditive == 1) fragColor = vec4(vColor.rgb * keep, a);
    else fragColor = vec4(mix(uFogColor, vColor.rgb, keep), a);
}
