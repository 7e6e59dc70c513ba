// Hemisphere ambient plus one directional light, then fog (fog.glsl comes first).
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbSky;
uniform vec3 uAmbGround;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in float vUnlit;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec3 ambient = mix(uAmbGround, uAmbSky, n.y * 0.5 + 0.5);
    vec3 lit = vColor.rgb * (ambient + uLightColor * diffuse);
    vec3 c = mix(lit, vColor.rgb, vUnlit);
    c = mix(uFogColor, c, FogKeep(vWorld));
    fragColor = vec4(c, vColor.a);
}
