#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/services/Settings.h"

namespace pileup {

namespace {

// Writes one key of the JSON object file, keeping the others; true when written.
bool StoreJson(const std::string& path, std::string_view key, const nlohmann::json& value) {
    namespace fs = std::filesystem;
    std::error_code ec;
    nlohmann::json j = nlohmann::json::object();
    if (fs::exists(path, ec)) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        j = nlohmann::json::parse(ss.str(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            Log::Error("Settings: " + path + " is not a JSON object; \"" + std::string(key) + "\" is not stored in it");
            return false;
        }
    }
    j[std::string(key)] = value;
    // A whole new file beside the old one, then moved over it: a crash midway keeps the old one.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << j.dump(2) << "\n";
        if (!out) {
            Log::Error("Settings: cannot write " + tmp);
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        Log::Error("Settings: cannot replace " + path + ": " + ec.message());
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

bool Settings::StoreInFile(const std::string& path, std::string_view key, double value) {
    const bool whole = std::floor(value) == value && std::fabs(value) < 1e15;  // a count reads back as one
    if (!StoreJson(path, key, whole ? nlohmann::json(static_cast<int64_t>(value)) : nlohmann::json(value))) return false;
    Set(key, value);
    return true;
}

bool Settings::StoreInFile(const std::string& path, std::string_view key, std::string_view text) {
    if (!StoreJson(path, key, nlohmann::json(std::string(text)))) return false;
    Set(key, text);
    return true;
}

}  // namespace pileup
