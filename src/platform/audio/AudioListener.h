#pragma once
// The ears of the scene. Game sounds are not placed in space, so what it carries is the
// process-wide master volume (0 = silent), kept whether or not audio is on.
#include "platform/core/Component.h"

namespace pileup {

class AudioListener : public Component {
public:
    static float volume();
    static void SetVolume(float volume);  // 0..1
};

}  // namespace pileup
