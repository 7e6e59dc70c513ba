// Camera-facing particle quads, already expanded on the CPU; fog.glsl comes first.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
out vec2 vCorner;
out vec4 vColor;
out float vFog;
void main() {
    vCorner = aCorner;
    vColor = aColor;
    vFog = FogLine(length(aPos - uCamPos));
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
