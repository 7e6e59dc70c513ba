// Fog shared by the fragment shaders, which are compiled after it; FogKeep is the share of
// the surface colour kept at a world position (1: no fog).
uniform int uFogMode;
uniform vec3 uFogColor;
uniform vec3 uFogParams;  // start, end, density
uniform vec3 uCamPos;
float FogKeep(vec3 world) {
    float d = length(world - uCamPos);
    if (uFogMode == 1) return clamp((uFogParams.y - d) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
    if (uFogMode == 2) return exp(-uFogParams.z * d);
    if (uFogMode == 3) { float k = uFogParams.z * d; return exp(-k * k); }
    return 1.0;
}
