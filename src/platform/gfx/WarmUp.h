#pragma once
// Compiling the drawing ahead. A driver may build the machine code of a shader for each set of
// states it is drawn with at the first draw that uses it (the software renderer does, about a
// fifth of a second for the game's first frame of play). Drawing one small frame with each
// program and state the game's frames use, while a fixed wait shows, moves that work there.
#include <vector>

#include "platform/core/MathTypes.h"

namespace pileup {

class Renderer;

// The parts of a warm-up, one a frame, so no frame of the wait grows long.
struct WarmUpPart {
    enum Kind {
        Meshes,     // lit meshes opaque, mirrored and blended (with the shadow map when asked), the sky
        Particles,  // both particle blends
        Flat,       // the 2D layer: shapes, text, pictures, clipped drawing
        Text,       // characters [from, to) of the default font, baked and packed
        BoldText,   // ... of its bold face
    } kind = Meshes;
    int from = 0, to = 0;
};
// Every part, in order: the passes first, then the printable ASCII characters a few at a time.
std::vector<WarmUpPart> WarmUpParts();

// Draws the part into the window's back buffer (of `drawableSize`) through the renderer's own
// passes; the next frame clears over it, so call it after a frame was shown and before the next
// begins. Needs the renderer's context current.
void WarmUpRenderer(Renderer& renderer, Vec2 drawableSize, const WarmUpPart& part, bool shadowMap);

}  // namespace pileup
