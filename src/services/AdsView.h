#pragma once
// Draws the ad network's screens (the banner and a full-screen ad) over everything in the
// window. Call once per frame after the UI layer.
namespace pileup {

class Draw2D;

void DrawAdScreens(Draw2D& d);

}  // namespace pileup
