#pragma once
// A small line at the top of the screen while progress cannot be saved (read-only or full
// disk), so the player knows before a run is lost. Drawn over the UI, under full-screen ads.
namespace pileup {

class Draw2D;

void DrawSaveNotice(Draw2D& d);

}  // namespace pileup
