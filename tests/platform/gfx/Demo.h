#pragma once
// A small scene for looking at the renderer: a road over grass, coloured boxes (red on the
// right, +x; blue on the left), a blast of particles and a few UI pieces with text and icons.
#include <string>

#include "platform/core/MathTypes.h"

namespace pileup {

class Renderer;

// Draws the scene into the renderer's current frame (between Begin and End).
void DrawDemoScene(Renderer& renderer);
// Renders the scene offscreen and writes a PNG; makes a hidden window when no GL context is live.
bool WriteDemoScreenshot(const std::string& path, int width = 540, int height = 960, std::string* error = nullptr);

}  // namespace pileup
