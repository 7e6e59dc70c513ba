/*
 * Keeps templates in a map keyed by their own name. Registering a name again replaces the earlier
 * template in its place.
 */
#include "platform/core/TemplateRegistry.h"

#include <map>

namespace pileup {

namespace {
std::map<std::string, Template>& Map() {
    static std::map<std::string, Template> m;
    return m;
}
}  // namespace

void TemplateRegistry::Register(Template t) { Map()[t.name] = std::move(t); }

// The pointer stays good while other names are added, but Clear leaves it dangling.
const Template* TemplateRegistry::Find(const std::string& name) {
    auto it = Map().find(name);
    return it == Map().end() ? nullptr : &it->second;
}

std::vector<std::string> TemplateRegistry::Names() {
    std::vector<std::string> out;
    for (auto& [k, v] : Map()) out.push_back(k);
    return out;
}

void TemplateRegistry::Clear() { Map().clear(); }

}  // namespace pileup
