#pragma once
// Private glue between the audio classes; not for game code.
#include <cstdint>

namespace pileup::audio_detail {

// Frees a clip's device buffer if the session that made it is still open.
void ReleaseClipBuffer(uint64_t session, unsigned buffer);

}  // namespace pileup::audio_detail
