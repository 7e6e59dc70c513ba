// 2D batches in pixels, top-left origin.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aParams;
uniform vec2 uFrame;
uniform vec2 uUvScale;
out vec2 vUV;
out vec4 vColor;
out vec2 vParams;
void main() {
    vUV = aUV * uUvScale;
    vColor = aColor;
    vParams = aParams.xy;
    gl_Position = vec4(aPos.x / uFrame.x * 2.0 - 1.0, 1.0 - aPos.y / uFrame.y * 2.0, 0.0, 1.0);
}
