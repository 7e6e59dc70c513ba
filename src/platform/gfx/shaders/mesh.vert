// Instanced meshes: a model and normal matrix, a tint and an unlit flag per instance.
// Light is worked out here, per vertex: the meshes are low-poly with flat faces, so the picture
// is the one per-pixel light gives, for a fraction of the work on a fill-bound GPU.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec3 iN0;
layout(location = 8) in vec3 iN1;
layout(location = 9) in vec3 iN2;
layout(location = 10) in vec4 iTint;
layout(location = 11) in vec4 iParams;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbSky;
uniform vec3 uAmbGround;
out vec4 vColor;      // lit (or not, for unlit instances), before fog
out float vFogDist;   // distance from the camera, for the fog
void main() {
    vec4 w = mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0);
    vec3 n = normalize(mat3(iN0, iN1, iN2) * aNormal);
    vec4 base = aColor * iTint;
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec3 ambient = mix(uAmbGround, uAmbSky, n.y * 0.5 + 0.5);
    vec3 lit = base.rgb * (ambient + uLightColor * diffuse);
    vColor = vec4(mix(lit, base.rgb, iParams.x), base.a);
    vFogDist = length(w.xyz - uCamPos);
    gl_Position = uViewProj * w;
}
