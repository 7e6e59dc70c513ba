// Fog, worked out per vertex (the vertex shaders are compiled after this): FogLine is the share
// of the surface colour kept at a distance from the camera, before the fragment clamps it to
// 0..1. Linear fog is a line in the distance, which interpolates exactly across a triangle, so
// the clamp per pixel draws the same ramp as fog per pixel, for a clamp; the exponential kinds
// are a curve, taken per vertex. uFog: the line's offset and slope, then exp2's factors on the
// distance and its square (the renderer sets the unused part to keep 1).
uniform vec4 uFog;
float FogLine(float d) { return (uFog.x + uFog.y * d) * exp2(uFog.z * d + uFog.w * d * d); }
