// The sky behind everything: a strip grid in clip space, its colours worked out per vertex on
// the CPU from each vertex's view ray, so a pixel costs one interpolated colour.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = vec4(aPos, 1.0, 1.0);
}
