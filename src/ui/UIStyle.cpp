/*
 * Builds the pieces of the game's UI: each builder creates an object under a parent, sizes it and
 * sets up its look. Larger pieces are put together from smaller ones, so a change to Node, Panel
 * or AddLabel reaches buttons and titles too. Most builders return the component a caller would
 * adjust further, while the layout ones and AddTitle return the object.
 */
#include "ui/UIStyle.h"

#include "platform/core/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/Selectable.h"

namespace pileup::UIStyle {

GameObject* Node(Transform* parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size) {
    GameObject* go = CreateUIObject(name, parent);
    go->GetComponent<RectTransform>()->Place(anchor, position, size);
    return go;
}

GameObject* Fill(Transform* parent, const std::string& name, float inset) {
    GameObject* go = CreateUIObject(name, parent);
    go->GetComponent<RectTransform>()->Stretch(inset);
    return go;
}

GameObject* SafeFill(Transform* parent, const std::string& name) {
    GameObject* go = Fill(parent, name);
    go->AddComponent<SafeArea>();
    return go;
}

UIImage* Panel(GameObject* go, const Vec4& fill, float radius, float outline, float shadow) {
    auto* img = go->AddComponent<UIImage>();
    img->shape = ImageShape::RoundedPanel;
    img->color = fill;
    img->cornerRadius = radius;
    img->outlineWidth = outline;
    img->outlineColor = kInk;
    // The drop is given as a positive distance and negated because y points up: 12 becomes an
    // offset of (0, -12). Zero leaves the image's shadow settings untouched.
    if (shadow > 0.f) {
        img->shadowOffset = Vec2(0.f, -shadow);
        img->shadowColor = Vec4(0.f, 0.f, 0.f, 0.28f);
    }
    return img;
}

UIImage* AddPanel(Transform* parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size, const Vec4& fill, float radius,
                  float outline, float shadow) {
    return Panel(Node(parent, name, anchor, position, size), fill, radius, outline, shadow);
}

UIImage* AddIcon(Transform* parent, const std::string& name, Icon icon, Vec2 anchor, Vec2 position, float size, const Vec4& color) {
    auto* img = Node(parent, name, anchor, position, Vec2(size))->AddComponent<UIImage>();
    img->shape = ImageShape::Icon;
    img->icon = icon;
    img->color = color;
    // Icons take no pointer hits, so one lying on a button doesn't block the press.
    img->raycastTarget = false;
    return img;
}

Text* AddLabel(Transform* parent, const std::string& name, const std::string& text, Vec2 anchor, Vec2 position, Vec2 size,
               float fontSize, const Vec4& color, float outline) {
    auto* t = Node(parent, name, anchor, position, size)->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->bold = true;
    t->color = color;
    t->autoShrink = true;
    // Long text may shrink to half the requested size, 72 down to 36, and no further.
    t->minFontSize = fontSize * 0.5f;
    // The shadow comes with the outline and scales with it: an outline of 6 drops it by 4.8.
    if (outline > 0.f) {
        t->outlineWidth = outline;
        t->outlineColor = kInk;
        t->shadowOffset = Vec2(0.f, -outline * 0.8f);
        t->shadowColor = Vec4(0.f, 0.f, 0.f, 0.35f);
    }
    return t;
}

UIImage* AddBadge(Transform* parent, const std::string& name, Icon icon, Vec2 anchor, Vec2 position, float size, const Vec4& fill) {
    // Everything scales with size: at 100 the rim is 7, the shadow drop 6 and the icon 58.
    GameObject* go = Node(parent, name, anchor, position, Vec2(size));
    auto* img = go->AddComponent<UIImage>();
    img->shape = ImageShape::Circle;
    img->color = fill;
    img->outlineWidth = size * 0.07f;
    img->outlineColor = kInk;
    img->shadowOffset = Vec2(0.f, -size * 0.06f);
    img->shadowColor = Vec4(0.f, 0.f, 0.f, 0.28f);
    AddIcon(&go->transform(), "Icon", icon, kCenter, Vec2(0.f), size * 0.58f);
    return img;
}

Button* AddButton(Transform* parent, const std::string& name, const std::string& label, Vec2 anchor, Vec2 position, Vec2 size,
                  const Vec4& fill, float fontSize) {
    // The inner parts are derived from the size: 400 by 120 gives a corner radius of 56, a band
    // 352 wide and 40.8 high, and a label box of 360 by 100. Keep it above 48 by 20, or some of
    // these turn negative.
    GameObject* go = Node(parent, name, anchor, position, size);
    // A radius of exactly half the height leaves specks on the outline; stay just under it.
    Panel(go, fill, size.y * 0.5f - 4.f, 8.f, 12.f);
    // A lighter band on the upper half gives the pill some depth.
    auto* shine = AddPanel(&go->transform(), "Shine", kTop, Vec2(0.f, -12.f), Vec2(size.x - 48.f, size.y * 0.34f),
                           Vec4(1.f, 1.f, 1.f, 0.22f), size.y * 0.17f, 0.f, 0.f);
    // The band lies over the pill and would otherwise catch presses meant for the button.
    shine->raycastTarget = false;
    AddLabel(&go->transform(), "Label", label, kCenter, Vec2(0.f, 4.f), size - Vec2(40.f, 20.f), fontSize);
    return go->AddComponent<Button>();
}

GameObject* AddTitle(Transform* parent, const std::string& name, const std::string& text, Vec2 position, Vec2 size,
                     const Vec4& fill) {
    // Titles take no anchor: position counts from the parent's centre. Radius, band and font
    // follow the height, so 160 gives 48, 48 and 89.6.
    GameObject* go = Node(parent, name, kCenter, position, size);
    Panel(go, fill, size.y * 0.3f, 10.f, 14.f);
    auto* shine = AddPanel(&go->transform(), "Shine", kTop, Vec2(0.f, -14.f), Vec2(size.x - 60.f, size.y * 0.3f),
                           Vec4(1.f, 1.f, 1.f, 0.2f), size.y * 0.15f, 0.f, 0.f);
    shine->raycastTarget = false;
    AddLabel(&go->transform(), "Text", text, kCenter, Vec2(0.f, 4.f), size - Vec2(60.f, 24.f), size.y * 0.56f, kWhite, 8.f);
    return go;
}

}  // namespace pileup::UIStyle
