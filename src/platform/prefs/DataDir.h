#pragma once
#include <string>

namespace pileup {

// Where the preference store and logs live by default: $XDG_DATA_HOME/pileup, else
// $HOME/.local/share/pileup, else ./pileup-data.
std::string DefaultDataDir();

}  // namespace pileup
