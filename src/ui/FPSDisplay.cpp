/*
 * Collects per-frame rates over a window and, when the window closes, folds their mean into a slow
 * average and a median that may only creep, then prints the mean or the median. A second component
 * smooths the unscaled frame time in Update and formats it in OnGUI.
 */
#include "ui/FPSDisplay.h"

#include <cmath>

#include "platform/core/Application.h"
#include "platform/core/FloatText.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Time.h"
#include "platform/ui/Graphic.h"

namespace pileup {

void FPSDisplay::Awake() {
    // Its object always carries a text widget.
    if (!GetComponent<Text>()) gameObject()->AddComponent<Text>();
}

void FPSDisplay::Start() {
    uguiText = GetComponent<Text>();
    timeleft = updateInterval;
}

void FPSDisplay::Update() {
    const float dt = Time::deltaTime();
    // A frozen frame (time scale 0) has no rate; counting it would poison the averages with NaN.
    if (!(dt > 0.f)) return;
    timeleft -= dt;
    // Dividing the time scale by the scaled frame time gives the real rate: at scale 0.5 and 60
    // real frames a second, dt is 1/120 and 0.5 / (1/120) is 60.
    accum += Time::timeScale() / dt;
    ++frames;
    if (timeleft > 0.f) return;

    currentFPS = accum / static_cast<float>(frames);
    average += (std::fabs(currentFPS) - average) * 0.1f;
    // The median moves by at most 5% of the average per window by default. Starting from zero at a
    // steady 60 fps, the first window gives average 6, limit 0.3 and median 0.3.
    const float limit = average * medianLearnrate;
    const float diff = currentFPS - median;
    if (std::fabs(diff) <= limit)
        median = currentFPS;
    else
        median += diff > 0.f ? limit : -limit;
    const float r = showMedian ? median : currentFPS;
    if (Text* t = uguiText.get()) t->SetText(FixedText(r, 2) + " FPS (" + FixedText(1000.f / r, 1) + " ms)");
    accum = 0.f;
    frames = 0;
    timeleft = updateInterval;
}

void FPSDisplayer::Awake() {
    Application::vSyncCount = 0;
    Application::targetFrameRate = 60;
}

void FPSDisplayer::Update() { deltaTime += (Time::unscaledDeltaTime() - deltaTime) * 0.1f; }

void FPSDisplayer::OnGUI() {
    const int h = static_cast<int>(Input::screenSize().y);
    const int fontSize = FontSizeFor(h);
    GuiStyle style;
    style.fontSize = static_cast<float>(fontSize);
    style.alignment = TextAnchor::UpperLeft;
    style.textColor = Vec4(0.f, 0.f, 0.f, 1.f);
    text = OneDecimalText(deltaTime * 1000.f) + " ms (" + WholeText(1.f / deltaTime) + " fps)";
    GuiLabel(Rect{30.f, 0.f, Input::screenSize().x * 2.f, static_cast<float>(fontSize)}, text, style);
}

}  // namespace pileup
