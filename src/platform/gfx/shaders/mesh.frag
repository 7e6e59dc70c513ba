// The vertex's light, then the fog the vertex worked out: a clamp and a mix per pixel. With SHADOW_MAP the
// sun's share is shaded by the map: four filtered comparisons, each a 2x2 blend, so the edge of a
// shadow is a soft ramp a few texels wide; toward the map's border the shadow fades out.
uniform vec3 uFogColor;
in vec4 vColor;
in float vFog;
out vec4 fragColor;
#ifdef SHADOW_MAP
uniform highp sampler2DShadow uShadowMap;
uniform vec2 uShadowTexel;  // one texel of the map, in texture coordinates
in vec3 vDirect;
in vec3 vShadow;
in float vReceive;
float SunVisible() {
    vec2 e = abs(vShadow.xy * 2.0 - 1.0);
    float border = smoothstep(0.8, 1.0, max(e.x, e.y));
    if (border >= 1.0 || vShadow.z >= 1.0) return 1.0;
    // Four filtered taps 1.75 texels out on a cross turned by one of four angles, chosen by the
    // pixel's place in a 2x2 block: sixteen texels in all, and the map's steps turn into a fine
    // grain along a soft edge instead of stairs (a table, not trigonometry: a software GPU pays
    // for every instruction of every pixel).
    const vec2 kTurn[4] = vec2[4](vec2(1.0, 0.0), vec2(0.7071, 0.7071), vec2(0.9239, 0.3827), vec2(0.3827, 0.9239));
    ivec2 cell = ivec2(gl_FragCoord.xy) & 1;
    vec2 u = kTurn[cell.x + 2 * cell.y] * uShadowTexel * 1.75;
    vec2 v = vec2(-u.y, u.x);
    float s = texture(uShadowMap, vec3(vShadow.xy + u, vShadow.z));
    s += texture(uShadowMap, vec3(vShadow.xy - u, vShadow.z));
    s += texture(uShadowMap, vec3(vShadow.xy + v * 0.5, vShadow.z));
    s += texture(uShadowMap, vec3(vShadow.xy - v * 0.5, vShadow.z));
    return mix(s * 0.25, 1.0, border);
}
#endif
void main() {
#ifdef SHADOW_MAP
    // Faces turned from the sun have nothing to shade: no lookups there. In shadow the sky's
    // light dims a little too, as under a car it would, so a shadow reads at a glance.
    float sun = vReceive > 0.0 ? mix(1.0, SunVisible(), vReceive) : 1.0;
    vec3 c = vColor.rgb * (0.8 + 0.2 * sun) + vDirect * sun;
#else
    vec3 c = vColor.rgb;
#endif
    fragColor = vec4(mix(uFogColor, c, clamp(vFog, 0.0, 1.0)), vColor.a);
}
