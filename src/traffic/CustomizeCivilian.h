#pragma once
// Gives a civilian car a random body from the designer's list when the car is first created;
// a pooled car keeps that body every time it is reused.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace pileup {

// The designer's list of civilian bodies; designer data comes from content/civilian_cars.json.
class CarDatabase {
public:
    std::vector<Template> cars;  // each a complete car body; never empty

    // Reads the list of body template names; throws ContentError naming the file, the field and
    // the value when the data is bad. Templates are looked up in the TemplateRegistry.
    void LoadDesignerData(const std::string& path);
    // The shared asset, loaded once (the car templates must be registered first).
    static CarDatabase& Asset();
};

class CustomizeCivilian : public Component {
public:
    CarDatabase* civilianCarDatabase = nullptr;  // the shared asset when unset
    Transform* carVisualParent = nullptr;        // the body is created as its child

    void Awake() override;
    void RandomCarModel();
};

}  // namespace pileup
