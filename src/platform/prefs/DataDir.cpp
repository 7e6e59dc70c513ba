#include "platform/prefs/DataDir.h"

#include <cstdlib>

namespace pileup {

std::string DefaultDataDir() {
    // Relative XDG paths are invalid by the base-directory rules and are ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/pileup";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.local/share/pileup";
    return "./pileup-data";
}

}  // namespace pileup
