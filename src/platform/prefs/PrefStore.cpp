#include "platform/prefs/PrefStore.h"

#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/core/StdCompat.h"

namespace pileup {

namespace fs = std::filesystem;

namespace {

// Stored in the type column; floats keep their 32-bit pattern in an INTEGER so every value
// (denormals, -0, NaN) comes back bit for bit.
enum ValueType : int { kInt = 0, kFloat = 1, kString = 2 };

constexpr const char* kCreateTable = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";

// How long to wait for another process holding the store before running in memory.
constexpr int kBusyWaitMs = 250;

// Side files SQLite may keep next to the store; they move with it, or a stale log could be
// replayed into the fresh store.
constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

struct Outcome {
    bool ok = true;
    bool movable = true;  // false when the file is fine but busy, or memory ran out
    std::string reason;
};

Outcome Failed(sqlite3* db, int rc, std::string_view what) {
    Outcome o;
    o.ok = false;
    int primary = rc & 0xff;
    o.movable = primary != SQLITE_BUSY && primary != SQLITE_LOCKED && primary != SQLITE_NOMEM;
    o.reason = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    return o;
}

// Runs a statement that answers at most one text value (pragmas, counts).
int QueryText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out = t ? reinterpret_cast<const char*>(t) : "";
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        out.clear();
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc;
}

void BindText(sqlite3_stmt* st, int index, std::string_view text) {
    // A null pointer would bind SQL NULL; an empty key or value is still text.
    sqlite3_bind_text64(st, index, text.data() ? text.data() : "", text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// Multi-line check reports become one log line.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    if (text.size() > 300) text = text.substr(0, 300) + "...";
    return text;
}

std::string UtcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

bool Exists(const std::string& path) {
    std::error_code ec;  // "not found" sets it too; only the answer matters here
    return fs::exists(fs::symlink_status(path, ec));
}

bool AnyExists(const std::string& base) {
    if (Exists(base)) return true;
    for (const char* side : kSideFiles)
        if (Exists(base + side)) return true;
    return false;
}

}  // namespace

struct PrefStore::Impl {
    mutable std::mutex mutex;
    sqlite3* db = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* delAll = nullptr;
    std::string path;
    bool persistent = false;
    // A failure was logged and nothing has succeeded since: keeps a dead disk from flooding the log.
    mutable bool failing = false;

    ~Impl() { Reset(); }

    void Reset() {
        for (sqlite3_stmt** st : {&get, &set, &del, &delAll}) {
            sqlite3_finalize(*st);
            *st = nullptr;
        }
        if (db) sqlite3_close_v2(db);
        db = nullptr;
        path.clear();
        persistent = false;
        failing = false;
    }

    // Opens the database and checks it is one of ours; on failure everything is closed again.
    Outcome Connect(const std::string& target, bool inMemory) {
        Reset();
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        int rc = sqlite3_open_v2(target.c_str(), &db, flags, nullptr);
        Outcome o = Prepare(rc, inMemory);
        if (!o.ok) Reset();
        return o;
    }

    Outcome Prepare(int rc, bool inMemory) {
        if (rc != SQLITE_OK) return Failed(db, rc, "open");
        sqlite3_extended_result_codes(db, 1);
        bool empty = false;
        if (!inMemory) {
            sqlite3_busy_timeout(db, kBusyWaitMs);
            if (sqlite3_db_readonly(db, "main") == 1) return Failed(nullptr, SQLITE_READONLY, "open");
            // Only reads until the file is known to be ours, so a foreign file is kept as it was.
            if (Outcome o = CheckShape(empty); !o.ok) return o;
            std::string check;
            rc = QueryText(db, "PRAGMA quick_check(3)", check);
            if (rc != SQLITE_OK) return Failed(db, rc, "check");
            if (check != "ok") {
                Outcome o;
                o.ok = false;
                o.reason = "check: " + OneLine(check);
                return o;
            }
            // One process owns the store while it runs: reads skip the shared-memory locking
            // (about 5x faster) and a second instance cannot interleave writes with ours.
            rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return Failed(db, rc, "configure");
            std::string mode;
            rc = QueryText(db, "PRAGMA journal_mode=WAL", mode);
            if (rc != SQLITE_OK) return Failed(db, rc, "configure");
            if (mode != "wal") Log::Warning("Preference store " + target() + " runs without a write-ahead log (" + mode + ")");
            rc = sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return Failed(db, rc, "configure");
        } else {
            empty = true;
        }
        if (empty) {
            rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return Failed(db, rc, "create table");
        }
        const std::pair<sqlite3_stmt**, const char*> statements[] = {
            {&get, "SELECT type, value FROM prefs WHERE key = ?1"},
            {&set, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)"},
            {&del, "DELETE FROM prefs WHERE key = ?1"},
            {&delAll, "DELETE FROM prefs"},
        };
        for (auto [st, sql] : statements) {
            rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, st, nullptr);
            if (rc != SQLITE_OK) return Failed(db, rc, "prepare");
        }
        return {};
    }

    // An empty database is fine (our table gets created); anything else must already have
    // our table in our shape.
    Outcome CheckShape(bool& empty) {
        std::string objects;
        // The first read of the header: garbage and foreign files fail here.
        int rc = QueryText(db, "SELECT count(*) FROM sqlite_master", objects);
        if (rc != SQLITE_OK) return Failed(db, rc, "read");
        empty = objects == "0";
        if (empty) return {};
        std::string shape;
        rc = QueryText(db,
                       "SELECT group_concat(name || ':' || pk, ',') FROM pragma_table_info('prefs') "
                       "WHERE (SELECT type FROM sqlite_master WHERE name = 'prefs') = 'table'",
                       shape);
        if (rc != SQLITE_OK) return Failed(db, rc, "read schema");
        if (shape != "key:1,type:0,value:0") {
            Outcome o;
            o.ok = false;
            o.reason = shape.empty() ? "no prefs table" : "prefs table has an unexpected shape (" + shape + ")";
            return o;
        }
        return {};
    }

    std::string target() const {
        const char* f = db ? sqlite3_db_filename(db, "main") : nullptr;
        return f && *f ? f : "(memory)";
    }

    void ReportFailure(std::string_view what, std::string_view key, int rc) const {
        if (failing) return;
        failing = true;
        std::string why = db ? sqlite3_errmsg(db) : (rc == SQLITE_MISUSE ? "store is closed" : sqlite3_errstr(rc));
        std::string name = !path.empty() ? path : db ? "(memory)" : "(closed)";
        Log::Error("Preference store " + name + ": cannot " + std::string(what) + " \"" + std::string(key) + "\" (" + why + ")");
    }

    // Finds the key; calls use(type, statement) while the row is current. True when it exists.
    template <class Use>
    bool Lookup(std::string_view key, Use&& use) const {
        if (!get) return false;
        BindText(get, 1, key);
        int rc = sqlite3_step(get);
        bool found = rc == SQLITE_ROW;
        if (found) use(sqlite3_column_int(get, 0), get);
        sqlite3_reset(get);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) ReportFailure("read", key, rc);
        return found;
    }

    template <class BindValue>
    bool Write(sqlite3_stmt* st, std::string_view key, std::string_view what, BindValue&& bindValue) {
        if (!st) {
            ReportFailure(what, key, SQLITE_MISUSE);
            return false;
        }
        BindText(st, 1, key);
        bindValue(st);
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
            ReportFailure(what, key, rc);
            return false;
        }
        failing = false;
        return true;
    }

    void FallBackToMemory(const std::string& message) {
        Connect(":memory:", true);
        Log::Error(message + "; keeping preferences in memory for this session");
    }
};

PrefStore::PrefStore() : impl_(std::make_unique<Impl>()) {}
PrefStore::~PrefStore() = default;

bool PrefStore::Open(const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    Impl& im = *impl_;
    im.Reset();
    const std::string where = "Preference store " + path;
    std::error_code ec;
    fs::path file(path);
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), ec);
        if (ec) {
            im.FallBackToMemory(where + " cannot be created (folder " + file.parent_path().string() + ": " + ec.message() + ")");
            return false;
        }
    }

    std::error_code statEc;
    auto st = fs::status(file, statEc);
    bool existed = fs::exists(st);
    Outcome first;
    if (existed && !fs::is_regular_file(st)) {
        first.ok = false;
        first.reason = "not a regular file";
    } else {
        first = im.Connect(path, false);
    }
    if (first.ok) {
        im.path = path;
        im.persistent = true;
        return true;
    }
    if (!existed || !first.movable) {
        im.FallBackToMemory(where + " cannot be opened (" + first.reason + ")");
        return false;
    }

    // Keep the bad file (and its side files) for inspection; never delete a player's data.
    const std::string stem = path + ".corrupt-" + UtcStamp();
    std::string aside = stem;
    for (int n = 2; AnyExists(aside) && n < 1000; ++n) aside = stem + "-" + std::to_string(n);
    fs::rename(file, aside, ec);
    for (const char* side : kSideFiles) {
        if (ec) break;
        if (Exists(path + side)) fs::rename(path + side, aside + side, ec);
    }
    if (ec) {
        im.FallBackToMemory(where + " is unusable (" + first.reason + ") and could not be moved aside to " + aside + " (" +
                            ec.message() + ")");
        return false;
    }

    Outcome fresh = im.Connect(path, false);
    if (!fresh.ok) {
        im.FallBackToMemory(where + " was unusable (" + first.reason + "); moved it to " + aside +
                            "; a new store could not be created (" + fresh.reason + ")");
        return false;
    }
    im.path = path;
    im.persistent = true;
    Log::Error(where + " was unusable (" + first.reason + "); moved it to " + aside + " and started from defaults");
    return true;
}

void PrefStore::OpenInMemory() {
    std::lock_guard lock(impl_->mutex);
    Outcome o = impl_->Connect(":memory:", true);
    if (!o.ok) Log::Error("Preference store in memory cannot be created (" + o.reason + ")");
}

void PrefStore::Close() {
    std::lock_guard lock(impl_->mutex);
    impl_->Reset();
}

bool PrefStore::IsPersistent() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->persistent;
}

std::string PrefStore::Path() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->path;
}

bool PrefStore::HasKey(std::string_view key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->Lookup(key, [](int, sqlite3_stmt*) {});
}

int PrefStore::GetInt(std::string_view key, int def) const {
    std::lock_guard lock(impl_->mutex);
    int out = def;
    impl_->Lookup(key, [&](int type, sqlite3_stmt* st) {
        if (type != kInt || sqlite3_column_type(st, 1) != SQLITE_INTEGER) return;
        sqlite3_int64 v = sqlite3_column_int64(st, 1);
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) out = static_cast<int>(v);
    });
    return out;
}

float PrefStore::GetFloat(std::string_view key, float def) const {
    std::lock_guard lock(impl_->mutex);
    float out = def;
    impl_->Lookup(key, [&](int type, sqlite3_stmt* st) {
        if (type != kFloat || sqlite3_column_type(st, 1) != SQLITE_INTEGER) return;
        sqlite3_int64 v = sqlite3_column_int64(st, 1);
        if (v >= 0 && v <= 0xFFFFFFFFll) out = BitCast<float>(static_cast<std::uint32_t>(v));
    });
    return out;
}

std::string PrefStore::GetString(std::string_view key, std::string_view def) const {
    std::lock_guard lock(impl_->mutex);
    std::string out(def);
    impl_->Lookup(key, [&](int type, sqlite3_stmt* st) {
        if (type != kString || sqlite3_column_type(st, 1) != SQLITE_TEXT) return;
        const unsigned char* t = sqlite3_column_text(st, 1);
        out.assign(t ? reinterpret_cast<const char*>(t) : "", static_cast<size_t>(sqlite3_column_bytes(st, 1)));
    });
    return out;
}

bool PrefStore::SetInt(std::string_view key, int value) {
    std::lock_guard lock(impl_->mutex);
    return impl_->Write(impl_->set, key, "write", [&](sqlite3_stmt* st) {
        sqlite3_bind_int(st, 2, kInt);
        sqlite3_bind_int64(st, 3, value);
    });
}

bool PrefStore::SetFloat(std::string_view key, float value) {
    std::lock_guard lock(impl_->mutex);
    return impl_->Write(impl_->set, key, "write", [&](sqlite3_stmt* st) {
        sqlite3_bind_int(st, 2, kFloat);
        sqlite3_bind_int64(st, 3, BitCast<std::uint32_t>(value));
    });
}

bool PrefStore::SetString(std::string_view key, std::string_view value) {
    std::lock_guard lock(impl_->mutex);
    return impl_->Write(impl_->set, key, "write", [&](sqlite3_stmt* st) {
        sqlite3_bind_int(st, 2, kString);
        BindText(st, 3, value);
    });
}

bool PrefStore::DeleteKey(std::string_view key) {
    std::lock_guard lock(impl_->mutex);
    return impl_->Write(impl_->del, key, "delete", [](sqlite3_stmt*) {});
}

bool PrefStore::DeleteAll() {
    std::lock_guard lock(impl_->mutex);
    Impl& im = *impl_;
    if (!im.delAll) {
        im.ReportFailure("delete", "*", SQLITE_MISUSE);
        return false;
    }
    int rc = sqlite3_step(im.delAll);
    sqlite3_reset(im.delAll);
    if (rc != SQLITE_DONE) {
        im.ReportFailure("delete", "*", rc);
        return false;
    }
    im.failing = false;
    return true;
}

}  // namespace pileup
