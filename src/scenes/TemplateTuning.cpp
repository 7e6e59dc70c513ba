/*
 * Keeps the fixed tables of car looks, worlds and pick-ups as constant arrays and hands them out
 * as read-only spans. The arrays are private to this file, so callers reach them through the four
 * functions at the end. A span copies no rows, and its length comes from the array, so a new row
 * needs no count changed here.
 */
#include "scenes/TemplateTuning.h"

namespace pileup {

namespace {

// Rows are filled by position, so their values must follow the member order of CarModelStyle.
const CarModelStyle kPlayerModels[] = {
    {"car_sedan", {2.f, 0.8f, 4.2f}, {1.8f, 0.7f, 2.2f}, -0.3f, 0.4f, {0.95f, 0.55f, 0.1f, 1.f}, {0.2f, 0.25f, 0.35f, 1.f}},
    {"car_pickup", {2.1f, 0.9f, 4.8f}, {1.9f, 0.8f, 1.6f}, 0.6f, 0.45f, {0.3f, 0.65f, 0.3f, 1.f}, {0.2f, 0.3f, 0.25f, 1.f}},
    {"car_van", {2.1f, 1.0f, 4.6f}, {2.0f, 1.0f, 3.4f}, -0.4f, 0.42f, {0.55f, 0.35f, 0.8f, 1.f}, {0.35f, 0.25f, 0.5f, 1.f}},
    {"car_sports", {2.f, 0.6f, 4.4f}, {1.6f, 0.5f, 1.8f}, -0.4f, 0.38f, {0.9f, 0.1f, 0.15f, 1.f}, {0.15f, 0.15f, 0.2f, 1.f}},
    {"car_truck", {2.4f, 1.2f, 5.6f}, {2.2f, 1.1f, 1.6f}, 1.6f, 0.55f, {0.15f, 0.3f, 0.7f, 1.f}, {0.8f, 0.8f, 0.85f, 1.f}},
};

// The sedan and van repeat the numbers of car_sedan and car_van before the last two groups, but as
// separate copies: resizing one leaves the other as it was.
const CarModelStyle kCivilianBodies[] = {
    {"civilian_body_sedan",
     {2.f, 0.8f, 4.2f},
     {1.8f, 0.7f, 2.2f},
     -0.3f,
     0.4f,
     {0.85f, 0.85f, 0.88f, 1.f},
     {0.2f, 0.25f, 0.35f, 1.f}},
    {"civilian_body_hatch",
     {1.9f, 0.8f, 3.6f},
     {1.7f, 0.75f, 2.f},
     -0.5f,
     0.38f,
     {0.95f, 0.8f, 0.2f, 1.f},
     {0.2f, 0.22f, 0.3f, 1.f}},
    {"civilian_body_van",
     {2.1f, 1.0f, 4.6f},
     {2.f, 1.0f, 3.4f},
     -0.4f,
     0.42f,
     {0.3f, 0.55f, 0.85f, 1.f},
     {0.25f, 0.35f, 0.5f, 1.f}},
    {"civilian_body_truck",
     {2.4f, 1.1f, 5.4f},
     {2.2f, 1.1f, 1.6f},
     1.5f,
     0.5f,
     {0.6f, 0.2f, 0.2f, 1.f},
     {0.85f, 0.85f, 0.85f, 1.f}},
};

const WorldStyle kWorlds[] = {
    {"world_highway", {0.22f, 0.22f, 0.24f, 1.f}, {0.35f, 0.6f, 0.3f, 1.f}, {0.2f, 0.45f, 0.2f, 1.f}, 0, false},
    {"world_desert", {0.3f, 0.28f, 0.26f, 1.f}, {0.85f, 0.72f, 0.45f, 1.f}, {0.6f, 0.45f, 0.3f, 1.f}, 0, false},
    {"world_snow", {0.3f, 0.32f, 0.36f, 1.f}, {0.92f, 0.94f, 0.97f, 1.f}, {0.25f, 0.4f, 0.35f, 1.f}, 3, false},
    {"world_city", {0.2f, 0.2f, 0.22f, 1.f}, {0.55f, 0.55f, 0.57f, 1.f}, {0.5f, 0.55f, 0.65f, 1.f}, 0, true},
};

// Rows run by rising last value, 80 or 90 apart from 90 to 700, while the middle value cycles 2,
// 1, 3, 0.
const PickUpPlacement kPickUps[] = {{PickUpKind::Speed, 2, 90.f},  {PickUpKind::Money, 1, 170.f}, {PickUpKind::Explode, 3, 260.f},
                                    {PickUpKind::Speed, 0, 340.f}, {PickUpKind::Money, 2, 430.f}, {PickUpKind::Explode, 1, 520.f},
                                    {PickUpKind::Speed, 3, 610.f}, {PickUpKind::Money, 0, 700.f}};

}  // namespace

// The span views static storage, so it may be kept for the program's run; indices follow row
// order, and a row inserted midway shifts the later ones.
std::span<const CarModelStyle> PlayerCarModels() { return kPlayerModels; }
std::span<const CarModelStyle> CivilianBodies() { return kCivilianBodies; }
std::span<const WorldStyle> WorldStyles() { return kWorlds; }
std::span<const PickUpPlacement> WorldPickUps() { return kPickUps; }

}  // namespace pileup
