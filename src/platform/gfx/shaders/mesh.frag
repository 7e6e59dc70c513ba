// The vertex's light, then fog (fog.glsl comes first): a mix per pixel.
in vec4 vColor;
in float vFogDist;
out vec4 fragColor;
void main() {
    fragColor = vec4(mix(uFogColor, vColor.rgb, FogKeepAt(vFogDist)), vColor.a);
}
