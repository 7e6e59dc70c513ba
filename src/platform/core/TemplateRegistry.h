#pragma once
// Templates by name, so designer data (content JSON) can name the trees it builds.
#include <string>
#include <vector>

#include "platform/core/GameObject.h"

namespace pileup {

class TemplateRegistry {
public:
    static void Register(Template t);
    static const Template* Find(const std::string& name);
    static std::vector<std::string> Names();
    static void Clear();
};

}  // namespace pileup
