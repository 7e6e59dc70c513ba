#pragma once
#include <string>

#include "platform/core/Component.h"
#include "platform/core/StaticReset.h"

namespace pileup {

// First-time hint, hidden for good after the first hold of the stick.
class Tutorial : public Component {
public:
    static inline std::string tutorial_pp = "Is Tutorial Complete";
    static inline const StaticReset staticReset{tutorial_pp};
    static bool LoadIsTutorialComplete();
    static void SaveIsTutorialComplete(bool isTutorialComplete);
    void Awake() override;
    void Update() override;
};

}  // namespace pileup
