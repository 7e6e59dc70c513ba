#pragma once
// Build and run settings: a small key/value source with defaults at the call site.
// Values come from a JSON object file (key -> text, number or true/false) and from code
// (flags, tests), the later Set winning. A missing key, or a value of the wrong kind, answers
// the caller's default; the wrong kind is reported once per key. Game thread.
#include <optional>
#include <string>
#include <string_view>

namespace pileup {

class Settings {
public:
    // Reads a JSON object of settings over the current ones. A missing file is no error;
    // a bad one is logged and changes nothing. True when something was read.
    static bool LoadFile(const std::string& path);
    // Writes one number into the JSON object file (made when missing), keeping every other key
    // as it stands, and sets it here too. A file that is not a JSON object is left alone
    // (reported, false): what the player wrote there is not lost.
    static bool StoreInFile(const std::string& path, std::string_view key, double value);
    static bool StoreInFile(const std::string& path, std::string_view key, std::string_view text);
    static void Set(std::string_view key, std::string_view value);
    static void Set(std::string_view key, double value);
    static void Set(std::string_view key, bool value);
    static void Remove(std::string_view key);
    static void Clear();  // tests

    static bool Has(std::string_view key);
    static std::string GetString(std::string_view key, std::string_view def);
    // Numbers written as numbers or as numeric text.
    static double GetNumber(std::string_view key, double def);
    // true/false, or the texts "true"/"false"/"1"/"0".
    static bool GetBool(std::string_view key, bool def);
};

}  // namespace pileup
