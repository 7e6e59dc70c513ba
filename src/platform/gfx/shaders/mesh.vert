// Instanced meshes: a model and normal matrix, a tint and an unlit flag per instance.
// Light is worked out here, per vertex: the meshes are low-poly with flat faces, so the picture
// is the one per-pixel light gives, for a fraction of the work on a fill-bound GPU. With
// SHADOW_MAP defined the sun's share is handed on apart, for the fragment to shade per pixel,
// with the vertex's place in the shadow map (an orthographic map, so it interpolates exactly).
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
out float vFog;       // the fog's FogLine (fog.glsl comes first), clamped per pixel
#ifdef SHADOW_MAP
uniform mat4 uShadowMatrix;        // world -> shadow map (x, y texture coordinates, z depth)
uniform float uShadowNormalOffset; // world units along the normal, against self-shadowing
out vec3 vDirect;                  // the sun's light on this vertex, where nothing shades it
out vec3 vShadow;
out float vReceive;                // how much the map shades it: little where the sun grazes
#endif
void main() {
    vec4 w = mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0);
    vec3 n = normalize(mat3(iN0, iN1, iN2) * aNormal);
    vec4 base = aColor * iTint;
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec3 ambient = mix(uAmbGround, uAmbSky, n.y * 0.5 + 0.5);
#ifdef SHADOW_MAP
    // Unlit surfaces (lane paint, glow) keep their colour in the sun and take a shade in shadow.
    vec3 direct = mix(base.rgb * uLightColor * diffuse, base.rgb * 0.35, iParams.x);
    vColor = vec4(mix(base.rgb * ambient, base.rgb * 0.65, iParams.x), base.a);
    vDirect = direct;
    // A surface the sun only grazes gets little from it anyway, and there the map's texels
    // stretch into stripes: let the shadow go there.
    vReceive = mix(smoothstep(0.25, 0.6, diffuse), 1.0, iParams.x);
    // Pushed out along the normal, further the more the surface leans from the sun.
    float lean = sqrt(max(1.0 - diffuse * diffuse, 0.0));
    vShadow = (uShadowMatrix * vec4(w.xyz + n * (uShadowNormalOffset * (0.5 + lean)), 1.0)).xyz;
#else
    vec3 lit = base.rgb * (ambient + uLightColor * diffuse);
    vColor = vec4(mix(lit, base.rgb, iParams.x), base.a);
#endif
    vFog = FogLine(length(w.xyz - uCamPos));
    gl_Position = uViewProj * w;
}
