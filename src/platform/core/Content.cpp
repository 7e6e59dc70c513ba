/*
 * Settles on one content directory and reads checked values out of JSON. The directory is searched
 * for on first use and then kept. The typed readers look a key up through Field, test its type and
 * range, and hand problems to Fail, which throws a ContentError naming file, field and value. A
 * reader therefore either returns a usable value or does not return.
 */
#include "platform/core/Content.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/core/FloatText.h"

namespace pileup {

namespace fs = std::filesystem;

namespace {
// Empty means not resolved yet, so setting an empty directory makes the next ContentDir call
// search again.
std::string gContentDir;

std::string ExeDir() {
    char buf[4096];
    // readlink writes no terminator, so one byte is held back for the zero at buf[n].
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return fs::path(buf).parent_path().string();
}
}  // namespace

// The first existing directory wins: the environment variable, then content beside the executable,
// one level above it, and in the source tree. The result is cached, so later changes to the
// variable have no effect.
std::string ContentDir() {
    if (!gContentDir.empty()) return gContentDir;
    // With an error code, is_directory answers false on failure instead of throwing.
    std::error_code ec;
    if (const char* env = std::getenv("PILEUP_CONTENT_DIR"); env && *env && fs::is_directory(env, ec)) return gContentDir = env;
    for (fs::path p :
         {fs::path(ExeDir()) / "content", fs::path(ExeDir()) / ".." / "content", fs::path(PILEUP_SOURCE_DIR) / "content"}) {
        if (fs::is_directory(p, ec)) return gContentDir = fs::weakly_canonical(p, ec).string();
    }
    // The fallback is relative to the working directory and is cached without a check that it
    // exists.
    return gContentDir = "content";
}

void SetContentDir(std::string dir) { gContentDir = std::move(dir); }

// An absolute argument replaces the content directory, as the path operator / does.
std::string ContentPath(const std::string& relative) { return (fs::path(ContentDir()) / relative).string(); }

nlohmann::json ContentReader::Load() const {
    std::ifstream in(file_);
    if (!in) Fail("(file)", "cannot be opened", file_);
    // out_of_range derives from exception, so its handler has to come first or the general one
    // would take it.
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::out_of_range& e) {
        // A number too large for any type (1e400) is valid JSON text but no value we can hold.
        throw ContentError(file_ + ": holds a number out of range: " + e.what());
    } catch (const nlohmann::json::exception& e) {
        throw ContentError(file_ + ": not valid JSON: " + e.what());
    }
}

void ContentReader::Fail(const std::string& field, const std::string& problem, const nlohmann::json* value) const {
    Fail(field, problem, value ? value->dump() : std::string("(missing)"));
}

void ContentReader::Fail(const std::string& field, const std::string& problem, const std::string& value) const {
    throw ContentError(file_ + ": field '" + field + "' " + problem + " (value: " + value + ")");
}

bool ContentReader::Has(const nlohmann::json& obj, const char* key) const { return obj.is_object() && obj.contains(key); }

const nlohmann::json& ContentReader::Field(const nlohmann::json& obj, const std::string& path, const char* key) const {
    // Path "car" with key "mass" is reported as "car.mass"; at the root the key stands alone.
    std::string name = path.empty() ? key : path + "." + key;
    if (!obj.is_object() || !obj.contains(key)) Fail(name, "is missing", nullptr);
    // The reference points into obj and lasts only as long as that value does.
    return obj.at(key);
}

int ContentReader::Int(const nlohmann::json& obj, const std::string& path, const char* key) const {
    const auto& v = Field(obj, path, key);
    std::string name = path.empty() ? key : path + "." + key;
    // Tested before the signed read: 18446744073709551615 would turn into -1 as int64_t and pass
    // the range check below.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        Fail(name, "is out of the 32-bit range", &v);
    if (v.is_number_integer()) {
        auto x = v.get<int64_t>();
        if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max())
            Fail(name, "is out of the 32-bit range", &v);
        return static_cast<int>(x);
    }
    // Fractions land here, and so does 3.0, which the parser stores as floating point.
    Fail(name, "must be a whole number", &v);
}

float ContentReader::Float(const nlohmann::json& obj, const std::string& path, const char* key) const {
    const auto& v = Field(obj, path, key);
    std::string name = path.empty() ? key : path + "." + key;
    if (!v.is_number()) Fail(name, "must be a number", &v);
    double d = v.get<double>();
    // Checked before narrowing: 1e39 is a finite double but exceeds the largest float, about
    // 3.4e38.
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max()) Fail(name, "is out of range", &v);
    return static_cast<float>(d);
}

int ContentReader::IntIn(const nlohmann::json& obj, const std::string& path, const char* key, int lo, int hi) const {
    const int x = Int(obj, path, key);
    // Both bounds are allowed values.
    if (x < lo || x > hi)
        Fail(path.empty() ? key : path + "." + key, "must be between " + std::to_string(lo) + " and " + std::to_string(hi),
             &obj.at(key));
    return x;
}

namespace {
std::string RangeText(float lo, float hi) { return "must be between " + FloatToText(lo) + " and " + FloatToText(hi); }
}  // namespace

float ContentReader::FloatIn(const nlohmann::json& obj, const std::string& path, const char* key, float lo, float hi) const {
    // Called for its missing-key check, so that an absent field raises a ContentError, not the
    // JSON library's own exception.
    Field(obj, path, key);
    return NumberIn(obj.at(key), path.empty() ? key : path + "." + key, lo, hi);
}

float ContentReader::NumberIn(const nlohmann::json& v, const std::string& field, float lo, float hi) const {
    if (!v.is_number()) Fail(field, "must be a number", &v);
    const double d = v.get<double>();
    // Compared as doubles with inclusive bounds; as both bounds are floats, rounding the accepted
    // value to float cannot carry it outside them.
    if (!std::isfinite(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi)) Fail(field, RangeText(lo, hi), &v);
    return static_cast<float>(d);
}

bool ContentReader::Bool(const nlohmann::json& obj, const std::string& path, const char* key) const {
    const auto& v = Field(obj, path, key);
    // Nothing is converted: 0, 1 and "true" are refused.
    if (!v.is_boolean()) Fail(path.empty() ? key : path + "." + key, "must be true or false", &v);
    return v.get<bool>();
}

std::string ContentReader::String(const nlohmann::json& obj, const std::string& path, const char* key) const {
    const auto& v = Field(obj, path, key);
    if (!v.is_string()) Fail(path.empty() ? key : path + "." + key, "must be text", &v);
    return v.get<std::string>();
}

const nlohmann::json& ContentReader::Array(const nlohmann::json& obj, const std::string& path, const char* key) const {
    const auto& v = Field(obj, path, key);
    // An empty list passes, and the elements are left for the caller to check.
    if (!v.is_array()) Fail(path.empty() ? key : path + "." + key, "must be a list", &v);
    return v;
}

}  // namespace pileup
