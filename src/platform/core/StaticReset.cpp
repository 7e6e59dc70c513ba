#include "platform/core/StaticReset.h"

#include <vector>

namespace pileup {

namespace {
std::vector<std::function<void()>>& Resets() {
    static std::vector<std::function<void()>> resets;
    return resets;
}
}  // namespace

void StaticReset::Add(std::function<void()> reset) { Resets().push_back(std::move(reset)); }

void StaticReset::RunAll() {
    const auto all = Resets();  // a reset that registers another (a first use) runs it next time
    for (const auto& reset : all) reset();
}

int StaticReset::Count() { return static_cast<int>(Resets().size()); }

}  // namespace pileup
