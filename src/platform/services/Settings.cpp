/*
 * Holds settings in one mutex-guarded map and answers typed reads from it. Text is interpreted
 * when it is stored: each entry carries its text plus, where the text allows, a number and a flag,
 * so a getter only picks the form it needs. A getter that finds the key without that form logs it
 * once and returns the caller's default. Storing a key again, from code or from a file, rearms
 * that report.
 */
#include "platform/services/Settings.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/core/DataFile.h"
#include "platform/core/Log.h"

namespace pileup {

namespace {

// A settings file is a handful of keys written by hand.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// Keys go into log lines: a file can hold any text there.
std::string ShortKey(std::string_view key) {
    constexpr std::size_t kMax = 64;
    return key.size() > kMax ? std::string(key.substr(0, kMax)) + "..." : std::string(key);
}

// One value in each form it can be read as. The text "1" fills all three, "2.5" has no flag, and
// "abc" is text only.
struct Entry {
    std::string text;
    std::optional<double> number;
    std::optional<bool> flag;
};

struct Store {
    std::mutex mutex;
    std::map<std::string, Entry, std::less<>> values;
    std::set<std::string, std::less<>> reported;
};

Store& S() {
    static Store s;
    return s;
}

// The whole text must be one finite number. The end pointer check refuses "12px", and isfinite
// refuses "inf" and "nan", which from_chars accepts. Leading spaces and a leading plus sign fail
// too.
std::optional<double> ParseNumber(std::string_view t) {
    double v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

Entry FromText(std::string_view t) {
    Entry e;
    e.text = std::string(t);
    e.number = ParseNumber(t);
    if (t == "true" || t == "1") e.flag = true;
    if (t == "false" || t == "0") e.flag = false;
    return e;
}

// Names the key only: values may be secrets.
void ReportOnce(std::string_view key, const char* expected) {
    auto& s = S();
    {
        std::lock_guard lock(s.mutex);
        // Inserting is also the test: a key already in the set was reported before. Logging waits
        // until the lock is gone.
        if (!s.reported.emplace(key).second) return;
    }
    Log::Error("Settings: \"" + ShortKey(key) + "\" is not " + expected + "; the default is used");
}

}  // namespace

// Entries are collected in a local map and merged under the lock at the end, so a file that fails
// to parse leaves the store untouched. A single entry of a wrong kind is skipped and the key's
// earlier value stays. An empty object still returns true.
bool Settings::LoadFile(const std::string& path) {
    const DataFileRead file = ReadDataFile(path, kMaxFileBytes);
    if (file.status == DataFileRead::Status::Missing) return false;
    if (!file.ok()) {
        Log::Error("Settings: " + path + " " + file.Problem() + "; no settings read from it");
        return false;
    }
    auto j = nlohmann::json::parse(file.text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::Error("Settings: " + path + " is not a JSON object of key -> value; no settings read from it");
        return false;
    }
    std::map<std::string, Entry, std::less<>> read;
    for (auto& [key, v] : j.items()) {
        if (v.is_string()) {
            read[key] = FromText(v.get<std::string>());
        } else if (v.is_boolean()) {
            // A JSON true has no number, so GetNumber() reports it, while a JSON 1 goes through
            // FromText() and reads as both number and flag.
            read[key] = Entry{v.get<bool>() ? "true" : "false", std::nullopt, v.get<bool>()};
        } else if (v.is_number() && std::isfinite(v.get<double>())) {
            read[key] = FromText(v.dump());
        } else {
            Log::Error("Settings: " + path + ": \"" + ShortKey(key) + "\" is a " + v.type_name() +
                       " (expected text, a number or true/false); ignored");
        }
    }
    auto& s = S();
    std::lock_guard lock(s.mutex);
    for (auto& [k, e] : read) {
        s.values[k] = std::move(e);
        // The new value may be wrong in its own way and deserves its own report.
        s.reported.erase(k);
    }
    return true;
}

void Settings::Set(std::string_view key, std::string_view value) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.values[std::string(key)] = FromText(value);
    if (auto it = s.reported.find(key); it != s.reported.end()) s.reported.erase(it);
}

void Settings::Set(std::string_view key, double value) {
    const std::string text = fmt::format("{}", value);  // shortest text that reads back
    Set(key, std::string_view(text));
}

// The string_view is needed: a bare literal converts to bool before it converts to string_view, so
// this overload would call itself without end.
void Settings::Set(std::string_view key, bool value) { Set(key, std::string_view(value ? "true" : "false")); }

void Settings::Remove(std::string_view key) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (auto it = s.values.find(key); it != s.values.end()) s.values.erase(it);
}

void Settings::Clear() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.values.clear();
    s.reported.clear();
}

bool Settings::Has(std::string_view key) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.values.find(key) != s.values.end();
}

// Any stored kind has a text, so nothing is reported here. The result is a copy, which stays valid
// after the lock is released.
std::string Settings::GetString(std::string_view key, std::string_view def) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(key);
    return it == s.values.end() ? std::string(def) : it->second.text;
}

double Settings::GetNumber(std::string_view key, double def) {
    // Copied out under the lock so that ReportOnce() can lock again below.
    std::optional<double> v;
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        auto it = s.values.find(key);
        if (it == s.values.end()) return def;
        v = it->second.number;
    }
    if (!v) {
        ReportOnce(key, "a number");
        return def;
    }
    return *v;
}

bool Settings::GetBool(std::string_view key, bool def) {
    std::optional<bool> v;
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        auto it = s.values.find(key);
        if (it == s.values.end()) return def;
        v = it->second.flag;
    }
    if (!v) {
        ReportOnce(key, "true or false");
        return def;
    }
    return *v;
}

}  // namespace pileup
