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
    // in memory for the session. Either case logs one error line. A store that can be read but
    // not written (read-only file, folder or disk) is shown as it is and nothing is saved. An
    // empty store beside its write-ahead log is rebuilt from the log; a damaged log is kept
    // aside and reported. True when the store is backed by a file.
    bool Open(const std::string& path);
    void OpenInMemory();
    // Writes the log into the store file first, so the file alone holds everything.
    void Close();

    bool IsPersistent() const;
    bool IsReadOnly() const;
    // False while some change is held in memory only (read-only store, full disk). Changes that
    // failed are kept, answered by reads and retried on every later write and checkpoint.
    bool CanSave() const;
    // Copies the write-ahead log into the store file and empties it (done every so many writes
    // and at exit), then retries held changes. False when something could not be written.
    bool Checkpoint();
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
