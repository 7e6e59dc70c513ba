#pragma once
// Antialiasing samples per pixel: the "msaa" setting of settings.json.
#include <optional>
#include <string>

namespace pileup {

inline constexpr int kHardwareMsaa = 4;

// The sample count for a renderer: none on a software one (every sample costs CPU there, as on a
// weak phone GPU), kHardwareMsaa otherwise.
inline int AutomaticMsaa(bool softwareRenderer) { return softwareRenderer ? 0 : kHardwareMsaa; }

// The stored sample count when the "msaa" setting holds a good one (nothing is reported here).
std::optional<int> StoredMsaa();

// The "msaa" setting when it holds 0, 1, 2, 4 or 8 (1 means none). Without one the automatic
// choice is made and stored in `settingsFile`, so it is made once; a bad value is reported,
// kept in the file, and the automatic choice is used.
int ChooseMsaa(const std::string& settingsFile, bool softwareRenderer);

}  // namespace pileup
