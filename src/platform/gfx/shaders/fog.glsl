// Fog shared by the fragment shaders, which are compiled after it; FogKeepAt is the share of
// the surface colour kept at a distance from the camera (1: no fog), FogKeep the same at a
// world position.
uniform int uFogMode;
uniform vec3 uFogColor;
uniform vec3 uFogParams;  // start, end, density
uniform vec3 uCamPos;
float FogKeepAt(float d) {
    if (uFogMode == 1) return clamp((uFogParams.y - d) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
    if (uFogMode == 2) return exp(-uFogParams.z * d);
    if (uFogMode == 3) { float k = uFogParams.z * d; return exp(-k * k); }
    return 1.0;
}
float FogKeep(vec3 world) { return FogKeepAt(length(world - uCamPos)); }
