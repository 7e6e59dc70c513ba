#pragma once
// What the web page's scripts may read about the game, as one JSON object: the run's state, the
// coins, and where the buttons a player would touch next are. The browser test plays by it.
#include <string>

namespace pileup {

// {"flow": N (-1 outside gameplay), "coins": X, "level": L, "screen": [w, h],
//  "explode", "proceed", "adClose", "upgrade": [x, y] or null}; positions in drawable pixels from the
// top left, where the button's centre is.
std::string PageProbeJson();

}  // namespace pileup
