#pragma once
// Designer data files under content/. Validation errors name the file, the field and the value.
#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace pileup {

// content/ is found through $PILEUP_CONTENT_DIR, next to the executable, or in the source tree.
std::string ContentDir();
void SetContentDir(std::string dir);
std::string ContentPath(const std::string& relative);

struct ContentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads fields of a JSON document, throwing ContentError with "<file>: <field>: <problem>".
class ContentReader {
public:
    explicit ContentReader(std::string file) : file_(std::move(file)) {}
    // Parses the file; throws ContentError when missing or not JSON.
    nlohmann::json Load() const;

    const nlohmann::json& Field(const nlohmann::json& obj, const std::string& path, const char* key) const;
    bool Has(const nlohmann::json& obj, const char* key) const;
    int Int(const nlohmann::json& obj, const std::string& path, const char* key) const;
    float Float(const nlohmann::json& obj, const std::string& path, const char* key) const;
    // The same, limited to lo..hi (both included): a value outside names its range.
    int IntIn(const nlohmann::json& obj, const std::string& path, const char* key, int lo, int hi) const;
    float FloatIn(const nlohmann::json& obj, const std::string& path, const char* key, float lo, float hi) const;
    // A number that is itself the field (a list entry), limited to lo..hi.
    float NumberIn(const nlohmann::json& value, const std::string& field, float lo, float hi) const;
    bool Bool(const nlohmann::json& obj, const std::string& path, const char* key) const;
    std::string String(const nlohmann::json& obj, const std::string& path, const char* key) const;
    const nlohmann::json& Array(const nlohmann::json& obj, const std::string& path, const char* key) const;
    [[noreturn]] void Fail(const std::string& field, const std::string& problem, const nlohmann::json* value) const;
    [[noreturn]] void Fail(const std::string& field, const std::string& problem, const std::string& value) const;
    const std::string& file() const { return file_; }

private:
    std::string file_;
};

}  // namespace pileup
