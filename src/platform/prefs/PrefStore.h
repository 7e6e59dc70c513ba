#pragma once
// Persistent typed key-value store (SQLite underneath, kept out of this header).
// Every set is written through at once, so a killed process loses nothing that was set.
// A key holds one type; reading it as another type answers the default.
#include <memory>
#include <string>
#include <string_view>

namespace pileup {

class PrefStore {
public:
    PrefStore();
    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    // Opens (or creates) the store file, creating missing parent folders. A file that cannot
    // be used is moved aside and a fresh store is created; if that fails too, the store lives
    // in memory for the session. Either case logs one error line. True when the store is
    // backed by a file.
    bool Open(const std::string& path);
    void OpenInMemory();
    void Close();

    bool IsPersistent() const;
    // The file in use; empty when in memory or closed.
    std::string Path() const;

    bool HasKey(std::string_view key) const;
    int GetInt(std::string_view key, int def = 0) const;
    float GetFloat(std::string_view key, float def = 0.f) const;
    std::string GetString(std::string_view key, std::string_view def = "") const;

    // False when the value could not be written (already logged).
    bool SetInt(std::string_view key, int value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view key);
    bool DeleteAll();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pileup
