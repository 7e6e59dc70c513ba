// Built three times: with TEXTURED (images) the texture times the colour; with FLAT (colour
// grids) the colour alone; otherwise distance-field coverage from the atlas (shapes sample a
// solid block, glyphs their field). Programs of their own, not a uniform branch: a software
// renderer would pay for every side on every pixel.
uniform sampler2D uTex;
in vec2 vUV;
in vec4 vColor;
in vec2 vParams;
out vec4 fragColor;
void main() {
#if defined(TEXTURED)
    fragColor = texture(uTex, vUV) * vColor;
#elif defined(FLAT)
    fragColor = vColor;
#else
    float d = texture(uTex, vUV).r;
    float w = max(fwidth(d) * 0.7, 1e-4) + vParams.y;
    float a = smoothstep(vParams.x - w, vParams.x + w, d);
    fragColor = vec4(vColor.rgb, vColor.a * a);
#endif
}
