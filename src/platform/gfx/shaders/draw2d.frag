// Mode 1: textured. Otherwise distance-field coverage from the atlas.
uniform sampler2D uTex;
uniform int uMode;
in vec2 vUV;
in vec4 vColor;
in vec2 vParams;
out vec4 fragColor;
void main() {
    if (uMode == 1) {
        fragColor = texture(uTex, vUV) * vColor;
        return;
    }
    // Distance-field coverage: shapes sample a solid block, glyphs their field.
    float d = texture(uTex, vUV).r;
    float w = max(fwidth(d) * 0.7, 1e-4) + vParams.y;
    float a = smoothstep(vParams.x - w, vParams.x + w, d);
    fragColor = vec4(vColor.rgb, vColor.a * a);
}
