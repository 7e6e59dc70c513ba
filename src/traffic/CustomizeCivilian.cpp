/*
 * Loads the list of car bodies from JSON and puts a randomly drawn one under a car as it awakes.
 * All cars without a database of their own share one list, which the first of them to awake loads.
 */
#include "traffic/CustomizeCivilian.h"

#include <nlohmann/json.hpp>

#include "platform/core/Content.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/StaticReset.h"
#include "platform/core/TemplateRegistry.h"

namespace pileup {

void CarDatabase::LoadDesignerData(const std::string& path) {
    ContentReader r(path);
    nlohmann::json doc = r.Load();
    const auto& list = r.Array(doc, "", "cars");
    if (list.empty()) r.Fail("cars", "must hold at least one car body", &list);
    // Filled aside and moved into cars only after every entry has passed, so a bad entry leaves
    // the previous list untouched.
    std::vector<Template> out;
    for (size_t i = 0; i < list.size(); ++i) {
        std::string field = "cars[" + std::to_string(i) + "]";
        if (!list[i].is_string()) r.Fail(field, "must be a template name", &list[i]);
        const std::string name = list[i].get<std::string>();
        const Template* t = TemplateRegistry::Find(name);
        if (!t) r.Fail(field, "names no known template", name);
        out.push_back(*t);
    }
    cars = std::move(out);
}

CarDatabase& CarDatabase::Asset() {
    static CarDatabase* db = [] {
        auto* d = new CarDatabase();
        try {
            d->LoadDesignerData(ContentPath("civilian_cars.json"));
        } catch (const ContentError& e) {
            // Bad data does not stop the game: the list stays empty, and RandomCarModel then logs
            // an error and leaves the car without a body.
            Log::Error(e.what());
        }
        return d;
    }();
    static const StaticReset reset{*db};
    return *db;
}

void CustomizeCivilian::Awake() { RandomCarModel(); }

void CustomizeCivilian::RandomCarModel() {
    if (!civilianCarDatabase) civilianCarDatabase = &CarDatabase::Asset();
    const auto& cars = civilianCarDatabase->cars;
    if (cars.empty()) {
        Log::Error("The civilian car list is empty; the car keeps no body");
        return;
    }
    const int i = Random::Range(0, static_cast<int>(cars.size()));
    Instantiate(cars[static_cast<size_t>(i)], carVisualParent ? carVisualParent : &transform());
}

}  // namespace pileup
