#pragma once
// Canvas: the root of a UI tree. CanvasGroup: fades and gates a subtree.
#include <vector>

#include "platform/core/MathTypes.h"
#include "platform/tween/Tween.h"
#include "platform/ui/UIBehaviour.h"

namespace pileup {

class GameObject;

enum class CanvasRenderMode {
    ScreenSpaceOverlay,  // covers the screen, drawn over the 3D scene
    WorldSpace,          // its RectTransform is centred (by its pivot) on its object's projection
};

enum class CanvasScaleMode {
    ScaleWithScreenSize,  // canvas units follow the reference resolution
    ConstantPixelSize,    // one canvas unit = constantScaleFactor pixels
};

enum class ScreenMatchMode {
    Expand,              // min(w / refW, h / refH): the whole reference area fits the screen
    Shrink,              // max(...): the reference area covers the screen
    MatchWidthOrHeight,  // width and height ratios blended (in log space) by matchWidthOrHeight
};

// Scale rule (pixels per canvas unit) with the defaults: ScaleWithScreenSize, Expand, reference
// 1080x1920; a 540x960 window gives 0.5, a 1080x1920 target 1, a landscape 1920x1080 window
// 1080/1920 = 0.5625 (the portrait layout fits in its height). minimumSize may raise it. An overlay canvas's rectangle is
// the screen size divided by the scale; elements are laid out in those units.
//
// Canvases are drawn by sortingOrder (lower first, ties in the order they were enabled); within
// a canvas, in hierarchy order. A canvas under another canvas is part of its parent's tree (its
// sortingOrder is not used); disabling it hides its subtree.
class Canvas : public UIBehaviour {
public:
    UIKind uiKind() const override { return UIKind::Canvas; }

    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    Vec2 referenceResolution{1080.f, 1920.f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;
    float matchWidthOrHeight = 0.f;  // 0 width, 1 height (MatchWidthOrHeight only)
    float constantScaleFactor = 1.f;
    // ScaleWithScreenSize only: the smallest canvas, in units, the layout needs inside the safe
    // area. When set, the scale grows past the reference rule's (never shrinks) up to the largest
    // that still leaves this much room each way: a landscape window shows the portrait layout at
    // a readable size instead of fitting the whole reference height. Zero: the rule alone.
    Vec2 minimumSize{0.f};

    // Pixels per canvas unit for a screen of this size.
    float ScaleFactorFor(Vec2 screenSize) const;
    float scaleFactor() const;  // for Input::screenSize()
    bool isRootCanvas() const;

    // Enabled canvases, in draw order (roots and nested alike).
    static std::vector<Canvas*> ActiveCanvases();

    void OnEnable() override;
    void OnDisable() override;

private:
    uint64_t enableOrder_ = 0;
};

// Multiplies the opacity of its subtree; a non-interactable group makes the buttons below it
// look disabled and gives its subtree no pointer events (a press on it is still swallowed);
// blocksRaycasts false lets presses pass through its subtree to what is below. Fadeable
// (Tweens::Fade).
class CanvasGroup : public UIBehaviour, public IFadeable {
public:
    UIKind uiKind() const override { return UIKind::Group; }

    float alpha() const { return alpha_; }
    float GetAlpha() const override { return alpha_; }
    void SetAlpha(float a) override;  // clamped to 0..1
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;  // groups above stop gating this subtree (their alpha still applies)

private:
    float alpha_ = 1.f;
};

// True when no enabled group on the object or above it (up to one that ignores its parents)
// makes it non-interactable / lets raycasts through.
bool GroupsAllowInteraction(const GameObject* go);
bool GroupsBlockRaycasts(const GameObject* go);

}  // namespace pileup
