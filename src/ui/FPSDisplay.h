#pragma once
// Frame-rate overlays: FPSDisplay writes an averaged reading into its text widget; FPSDisplayer
// draws a smoothed frame time on the screen and fixes the frame pacing (no vsync, 60 fps).
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/ui/Gui.h"

namespace pileup {

class Text;

class FPSDisplay : public Component {
public:
    float updateInterval = 0.5f;
    bool showMedian = false;
    float medianLearnrate = 0.05f;
    float accum = 0.f;
    int frames = 0;
    float timeleft = 0.f;
    float currentFPS = 0.f;
    float median = 0.f;
    float average = 0.f;
    Ref<Text> uguiText;

    float CurrentFPS() const { return currentFPS; }
    float FPSMedian() const { return median; }
    float FPSAverage() const { return average; }
    void ResetMedianAndAverage() {
        median = 0.f;
        average = 0.f;
    }

    void Awake() override;
    void Start() override;
    void Update() override;
};

class FPSDisplayer : public Component, public IGuiDrawer {
public:
    float deltaTime = 0.f;
    std::string text;

    // Font size for a screen of this height (integer arithmetic, as the overlay draws it).
    static int FontSizeFor(int screenHeight) { return screenHeight * 4 / 100; }

    void Awake() override;
    void Update() override;
    void OnGUI() override;
};

}  // namespace pileup
