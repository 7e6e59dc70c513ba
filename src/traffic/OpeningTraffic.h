#pragma once
// The traffic already on the road when a run's scene opens: cars from the traffic pool set out
// in clusters ahead of the start, standing until the first touch, then driving on like any
// other civilian. The spawners feed the road from far ahead, where the fog hides their arrival;
// these cars fill the stretch those take a while to reach, so a run has traffic in view from
// its first second.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Object.h"

namespace pileup {

class CivilianCarController;

class OpeningTraffic : public Component {
public:
    // Where the cars stand, relative to this object: lane x, distance along the road z. Each
    // faces along this object's forward direction.
    std::vector<Vec3> placements;
    int mask = 0;           // what makes a spot unsafe: other cars, obstacles
    float clearance = 5.f;  // free lane wanted ahead of and behind a spot
    bool holdUntilTouch = true;
    // Denser traffic fills more of the spots: each is taken with the chance
    // fullAtTrafficRatio / the traffic manager's TrafficRatio (all of them from that ratio
    // down), so the Traffic stat thickens the clusters as it does the spawners' stream.
    float fullAtTrafficRatio = 1.f;

    // The cars set out and still waiting for the first touch.
    const std::vector<Ref<CivilianCarController>>& Held() const { return held_; }

    void Start() override;
    void Update() override;

private:
    std::vector<Ref<CivilianCarController>> held_;
};

}  // namespace pileup
