#include "platform/prefs/PrefStore.h"

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/Log.h"

namespace pileup {

namespace fs = std::filesystem;

namespace {

// Stored in the type column; floats keep their 32-bit pattern in an INTEGER so every value
// (denormals, -0, NaN) comes back bit for bit.
enum ValueType : int { kInt = 0, kFloat = 1, kString = 2 };

constexpr const char* kCreateTable = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";

// How long to wait for another process holding the store before running in memory.
constexpr int kBusyWaitMs = 250;

// The write-ahead log is copied into the store file after this many writes (and at exit), so
// the store file alone holds nearly everything and a lost log costs little.
constexpr int kCheckpointEvery = 100;

// Logs larger than this are not examined (ours stay a few pages).
constexpr std::uintmax_t kMaxScannedLog = 64u << 20;

// Side files SQLite may keep next to the store; they move with it, or a stale log could be
// replayed into the fresh store.
constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

struct Outcome {
    bool ok = true;
    bool movable = true;  // false when the fault is not the file's (busy, full disk, I/O, memory)
    bool busy = false;    // another process holds it
    std::string reason;
};

Outcome Failed(sqlite3* db, int rc, std::string_view what) {
    Outcome o;
    o.ok = false;
    int primary = rc & 0xff;
    // Only a file that is not ours, or damaged, is moved aside: a full disk or a failing read
    // says nothing bad about the file.
    o.movable = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
    o.busy = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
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

// A name beside the store, used by nothing yet, for keeping a file as it was.
std::string AsideName(const std::string& path) {
    const std::string stem = path + ".corrupt-" + UtcStamp();
    std::string aside = stem;
    for (int n = 2; AnyExists(aside) && n < 1000; ++n) aside = stem + "-" + std::to_string(n);
    return aside;
}

std::uintmax_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

// Whether this process may change the file (missing counts as yes) and create files beside it.
// access() also answers "no" for a read-only file system, even to root.
bool Writable(const fs::path& file) {
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (::access(dir.c_str(), W_OK) != 0) return false;
    // SQLite writes its side files too: one it cannot write makes the store read-only.
    for (const std::string& f : {file.string(), file.string() + "-wal", file.string() + "-shm"})
        if (Exists(f) && ::access(f.c_str(), W_OK) != 0) return false;
    return true;
}

// A side file that is a link or not a plain file is none of SQLite's: written through, a link to
// a device would swallow every change.
bool StrangeSideFile(const std::string& path) {
    std::error_code ec;
    const auto st = fs::symlink_status(path, ec);
    return fs::exists(st) && !fs::is_regular_file(st);
}

std::uint32_t Be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void PutBe(unsigned char* p, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v & 0xff);
}

// SQLite's write-ahead log checksum, over 8-byte steps.
void WalChecksum(bool bigEndian, const unsigned char* p, std::size_t n, std::uint32_t& s0, std::uint32_t& s1) {
    auto word = [bigEndian](const unsigned char* q) {
        return bigEndian ? Be32(q) : (std::uint32_t{q[3]} << 24) | (std::uint32_t{q[2]} << 16) | (std::uint32_t{q[1]} << 8) | q[0];
    };
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        s0 += word(p + i) + s1;
        s1 += word(p + i + 4) + s0;
    }
}

// What the write-ahead log beside the store holds, read before SQLite touches it (SQLite
// quietly drops a log it cannot use, and a log beside an empty store file).
struct WalScan {
    bool present = false;  // non-empty
    bool headerOk = false;
    bool damaged = false;
    std::string why;  // what is damaged
    std::uint32_t pageSize = 0;
    int commits = 0;  // committed transactions in it
};

WalScan ScanWal(const std::string& walPath) {
    WalScan w;
    const std::uintmax_t size = FileSize(walPath);
    if (size == 0) return w;
    w.present = true;
    std::ifstream in(walPath, std::ios::binary);
    std::vector<unsigned char> b;
    if (size > kMaxScannedLog) {
        b.resize(32);  // too big to walk here: only its header is checked
        in.read(reinterpret_cast<char*>(b.data()), 32);
        b.resize(static_cast<std::size_t>(in.gcount()));
    } else {
        b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto damaged = [&](std::string why) {
        w.damaged = true;
        w.why = std::move(why);
        return w;
    };
    if (b.size() < 32) return damaged("shorter than its header");
    const std::uint32_t magic = Be32(b.data());
    if (magic != 0x377f0682u && magic != 0x377f0683u) return damaged("its header is not a log header");
    const bool bigEndian = magic & 1u;
    const std::uint32_t pageSize = Be32(b.data() + 8);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return damaged("its page size is invalid");
    std::uint32_t s0 = 0, s1 = 0;
    WalChecksum(bigEndian, b.data(), 24, s0, s1);
    if (s0 != Be32(b.data() + 24) || s1 != Be32(b.data() + 28)) return damaged("its header checksum is wrong");
    w.headerOk = true;
    w.pageSize = pageSize;
    if (size > kMaxScannedLog) return w;
    const std::size_t frameSize = 24 + pageSize;
    std::size_t frames = 0;
    std::size_t off = 32;
    for (; off + frameSize <= b.size(); off += frameSize) {
        const unsigned char* f = b.data() + off;
        // Frames with other salts are left over from before the log was restarted.
        if (!std::equal(f + 8, f + 16, b.data() + 16)) return w;
        WalChecksum(bigEndian, f, 8, s0, s1);
        WalChecksum(bigEndian, f + 24, pageSize, s0, s1);
        if (s0 != Be32(f + 16) || s1 != Be32(f + 20)) return damaged("frame " + std::to_string(frames + 1) + " fails its checksum");
        ++frames;
        if (Be32(f + 4) != 0) ++w.commits;
    }
    // A killed writer can leave a frame header without its page; any other remainder means the
    // log was cut.
    const std::size_t rest = b.size() - off;
    if (rest != 0 && rest != 24) return damaged("it is cut short after frame " + std::to_string(frames));
    return w;
}

// An empty store file in write-ahead mode with the log's page size: SQLite then reads the log
// that holds the real pages, instead of deleting it.
bool WriteEmptyWalStore(const std::string& path, std::uint32_t pageSize) {
    std::vector<unsigned char> page(pageSize, 0);
    const char magic[] = "SQLite format 3";
    std::copy(magic, magic + 16, page.begin());
    PutBe(&page[16], pageSize == 65536 ? 1 : pageSize, 2);
    page[18] = page[19] = 2;  // write-ahead log mode
    page[21] = 64;
    page[22] = 32;
    page[23] = 32;
    PutBe(&page[24], 1, 4);  // change counter
    PutBe(&page[28], 1, 4);  // pages
    PutBe(&page[44], 4, 4);  // schema format
    PutBe(&page[56], 1, 4);  // UTF-8
    PutBe(&page[92], 1, 4);  // valid for change counter 1
    PutBe(&page[96], SQLITE_VERSION_NUMBER, 4);
    page[100] = 0x0d;  // an empty table leaf: the schema table
    PutBe(&page[105], pageSize == 65536 ? 0 : pageSize, 2);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    out.flush();
    return static_cast<bool>(out);
}

// One value as stored: its type column and its value column.
struct Stored {
    int type = kInt;
    int column = SQLITE_INTEGER;
    sqlite3_int64 number = 0;
    std::string text;
    bool deleted = false;  // a delete waiting to be written
};

}  // namespace

struct PrefStore::Impl {
    enum class Mode { File, Memory, Snapshot };

    mutable std::mutex mutex;
    sqlite3* db = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* delAll = nullptr;
    std::string path;
    bool persistent = false;
    // Shown from the file but never written back (read-only file, folder or disk).
    bool readOnly = false;
    // The file could not be used at all; this session's changes live in memory.
    bool lostFile = false;
    // A failure was logged and nothing has succeeded since: keeps a dead disk from flooding the log.
    mutable bool failing = false;
    // Changes that could not be written yet, answered by reads and retried by later writes.
    std::map<std::string, Stored, std::less<>> held;
    bool heldDeleteAll = false;
    bool toldPlayer = false;
    int writesSinceCheckpoint = 0;

    ~Impl() { Reset(); }

    void Reset() {
        for (sqlite3_stmt** st : {&get, &set, &del, &delAll}) {
            sqlite3_finalize(*st);
            *st = nullptr;
        }
        if (db) sqlite3_close_v2(db);
        db = nullptr;
        path.clear();
        persistent = readOnly = lostFile = false;
        failing = false;
        held.clear();
        heldDeleteAll = false;
        toldPlayer = false;
        writesSinceCheckpoint = 0;
    }

    // Opens the database and checks it is one of ours; on failure everything is closed again.
    Outcome Connect(const std::string& target, bool inMemory) {
        Reset();
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        int rc = sqlite3_open_v2(target.c_str(), &db, flags, nullptr);
        Outcome o = Prepare(rc, inMemory ? Mode::Memory : Mode::File);
        if (!o.ok) Reset();
        return o;
    }

    // An in-memory copy of another open store, for a store that cannot be written.
    Outcome ConnectCopyOf(sqlite3* source) {
        Reset();
        int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_backup* b = sqlite3_backup_init(db, "main", source, "main");
            rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(db);
            if (b) sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        Outcome o = Prepare(rc, Mode::Snapshot);
        if (!o.ok) Reset();
        return o;
    }

    Outcome Prepare(int rc, Mode mode) {
        if (rc != SQLITE_OK) return Failed(db, rc, "open");
        sqlite3_extended_result_codes(db, 1);
        bool empty = mode == Mode::Memory;
        if (mode == Mode::File) {
            sqlite3_busy_timeout(db, kBusyWaitMs);
            if (sqlite3_db_readonly(db, "main") == 1) return Failed(nullptr, SQLITE_READONLY, "open");
            // One process owns the store while it runs: reads skip the shared-memory locking
            // (about 5x faster), a second instance cannot interleave writes with ours, and no
            // shared-memory file is needed (on a full disk it cannot be made).
            rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return Failed(db, rc, "configure");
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
            std::string mode;
            rc = QueryText(db, "PRAGMA journal_mode=WAL", mode);
            if (rc != SQLITE_OK) return Failed(db, rc, "configure");
            if (mode != "wal") Log::Warning("Preference store " + target() + " runs without a write-ahead log (" + mode + ")");
            rc = sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return Failed(db, rc, "configure");
        } else if (mode == Mode::Snapshot) {
            if (Outcome o = CheckShape(empty); !o.ok) return o;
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

    bool SavesEverything() const { return !readOnly && !lostFile && held.empty() && !heldDeleteAll; }

    void ReportFailure(std::string_view what, std::string_view key, int rc) const {
        if (failing) return;
        failing = true;
        std::string why = db ? sqlite3_errmsg(db) : (rc == SQLITE_MISUSE ? "store is closed" : sqlite3_errstr(rc));
        std::string name = !path.empty() ? path : db ? "(memory)" : "(closed)";
        Log::Error("Preference store " + name + ": cannot " + std::string(what) + " \"" + std::string(key) + "\" (" + why + ")");
    }

    // Once a session, in words for the player; the notice on screen says the same.
    void TellPlayer(const std::string& why) {
        if (toldPlayer) return;
        toldPlayer = true;
        Log::Warning("Progress cannot be saved (" + why + "); the game goes on and keeps trying");
    }

    std::optional<Stored> Lookup(std::string_view key) const {
        if (auto it = held.find(key); it != held.end()) {
            if (it->second.deleted) return std::nullopt;
            return it->second;
        }
        if (heldDeleteAll || !get) return std::nullopt;
        BindText(get, 1, key);
        int rc = sqlite3_step(get);
        std::optional<Stored> out;
        if (rc == SQLITE_ROW) {
            Stored v;
            v.type = sqlite3_column_int(get, 0);
            v.column = sqlite3_column_type(get, 1);
            if (v.column == SQLITE_INTEGER) v.number = sqlite3_column_int64(get, 1);
            if (v.column == SQLITE_TEXT) {
                const unsigned char* t = sqlite3_column_text(get, 1);
                v.text.assign(t ? reinterpret_cast<const char*>(t) : "", static_cast<size_t>(sqlite3_column_bytes(get, 1)));
            }
            out = std::move(v);
        }
        sqlite3_reset(get);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) ReportFailure("read", key, rc);
        return out;
    }

    int StepOne(std::string_view key, const Stored& v) {
        sqlite3_stmt* st = v.deleted ? del : set;
        BindText(st, 1, key);
        if (!v.deleted) {
            sqlite3_bind_int(st, 2, v.type);
            if (v.column == SQLITE_TEXT)
                BindText(st, 3, v.text);
            else
                sqlite3_bind_int64(st, 3, v.number);
        }
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc;
    }

    // Writes every held change in one transaction. True when nothing is held any more.
    bool WriteHeld() {
        if (held.empty() && !heldDeleteAll) return true;
        int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK && heldDeleteAll) {
            rc = sqlite3_step(delAll);
            sqlite3_reset(delAll);
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        for (auto it = held.begin(); rc == SQLITE_OK && it != held.end(); ++it) {
            rc = StepOne(it->first, it->second);
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            ReportFailure("write", held.empty() ? "*" : held.begin()->first, rc);
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        held.clear();
        heldDeleteAll = false;
        failing = false;
        Log::Info("Preference store " + path + ": held changes written; progress is saved again");
        return true;
    }

    bool Write(std::string_view key, Stored v, std::string_view what) {
        if (!db || !set) {
            ReportFailure(what, key, SQLITE_MISUSE);
            return false;
        }
        // Held changes go first, so the file never has a later value under an earlier one.
        if (WriteHeld()) {
            int rc = StepOne(key, v);
            if (rc == SQLITE_DONE) {
                failing = false;
                AfterWrite();
                return true;
            }
            ReportFailure(what, key, rc);
        }
        held[std::string(key)] = std::move(v);
        TellPlayer("the preference store cannot be written");
        return false;
    }

    void AfterWrite() {
        if (!persistent || ++writesSinceCheckpoint < kCheckpointEvery) return;
        writesSinceCheckpoint = 0;
        RunCheckpoint();
    }

    bool RunCheckpoint() {
        std::string result;
        int rc = QueryText(db, "PRAGMA wal_checkpoint(TRUNCATE)", result);
        // The first column says whether it was blocked: 0 means done.
        if (rc != SQLITE_OK || result != "0") {
            ReportFailure("copy the log into", "*", rc == SQLITE_OK ? SQLITE_BUSY : rc);
            return false;
        }
        return true;
    }

    void FallBackToMemory(const std::string& message) {
        Connect(":memory:", true);
        lostFile = true;
        Log::Error(message + "; keeping preferences in memory for this session");
    }

    // Shows a store this process cannot write: a private copy (with its log) is opened, checked
    // and copied into memory; nothing goes back to the file.
    bool OpenReadOnly(const std::string& file, const std::string& why = "is read-only") {
        const std::string where = "Preference store " + file;
        if (!Exists(file) || FileSize(file) == 0) {
            FallBackToMemory(where + " cannot be created (it " + why + ")");
            path = file;
            readOnly = true;
            return false;
        }
        const char* tmpRoot = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmpRoot && *tmpRoot ? tmpRoot : "/tmp") + "/pileup-prefs-XXXXXX";
        Outcome o;
        if (const char* made = ::mkdtemp(tmpl.data())) {
            const std::string copy = std::string(made) + "/prefs.db";
            std::error_code ec;
            fs::copy_file(file, copy, ec);
            if (!ec && FileSize(file + "-wal") > 0) fs::copy_file(file + "-wal", copy + "-wal", ec);
            if (ec) {
                o = Outcome{false, false, false, "cannot copy it: " + ec.message()};
            } else {
                RebuildEmptyStore(copy);
                Impl source;
                o = source.Connect(copy, false);
                if (o.ok) o = ConnectCopyOf(source.db);
            }
            fs::remove_all(made, ec);
        } else {
            o = Outcome{false, false, false, "no room for a private copy"};
        }
        if (!o.ok) {
            FallBackToMemory(where + " " + why + " and cannot be read (" + o.reason + ")");
            path = file;
            readOnly = true;
            return false;
        }
        path = file;
        readOnly = true;
        Log::Error(where + " " + why + ": progress is shown but cannot be saved");
        return false;
    }

    // A store file that is empty (or missing) beside a log that holds committed changes is given
    // a header, so SQLite replays the log instead of deleting it. True when done.
    static bool RebuildEmptyStore(const std::string& file) {
        if (FileSize(file) != 0) return false;
        const WalScan w = ScanWal(file + "-wal");
        if (!w.headerOk || w.commits == 0) return false;
        return WriteEmptyWalStore(file, w.pageSize);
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
    if ((!existed || fs::is_regular_file(st)) && !Writable(file)) return im.OpenReadOnly(path);

    // Side files that are not plain files are moved aside before SQLite follows them.
    for (const char* side : kSideFiles) {
        if (!StrangeSideFile(path + side)) continue;
        const std::string aside = AsideName(path) + side;
        fs::rename(path + side, aside, ec);
        if (ec) {
            im.FallBackToMemory(where + ": its " + side + " file is not a plain file and cannot be moved aside (" + ec.message() +
                                ")");
            return false;
        }
        Log::Error(where + ": its " + side + " file was not a plain file; moved it to " + aside);
    }

    // The log is examined before SQLite opens it: SQLite drops a log it cannot use without a word.
    const WalScan wal = ScanWal(path + "-wal");
    const bool emptyFile = existed && FileSize(path) == 0;
    const bool emptyStore = (!existed || emptyFile) && wal.present;
    std::string evidence;
    auto keepEvidence = [&] {
        if (!evidence.empty()) return;
        evidence = AsideName(path);
        std::error_code copyEc;
        if (existed) fs::copy_file(file, evidence, copyEc);
        if (!copyEc) fs::copy_file(path + "-wal", evidence + "-wal", copyEc);
        if (copyEc) evidence = "(no copy kept: " + copyEc.message() + ")";
    };
    bool rebuilt = false;
    if (emptyStore || wal.damaged) keepEvidence();
    if (emptyStore) rebuilt = Impl::RebuildEmptyStore(path);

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
        if (rebuilt && !wal.damaged)
            Log::Error(where + " was empty beside its write-ahead log; rebuilt it from the log (both kept as " + evidence + ")");
        else if (rebuilt)
            Log::Error(where + " was empty beside a damaged write-ahead log (" + wal.why +
                       "); rebuilt what the log held before the damage (both kept as " + evidence + ")");
        else if (emptyStore && wal.damaged)
            Log::Error(where + " is empty and its write-ahead log is damaged (" + wal.why +
                       "); started from defaults (the log is kept as " + evidence + "-wal)");
        else if (emptyStore)
            Log::Error(where + " was empty and its write-ahead log held no saved change; started from defaults (both kept as " +
                       evidence + ")");
        else if (wal.damaged)
            Log::Error(where + ": its write-ahead log is damaged (" + wal.why +
                       "); kept the changes before the damage (the log is kept as " + evidence + "-wal)");
        else if (existed && emptyFile)
            Log::Warning(where + " was an empty file; started from defaults");
        return true;
    }
    if (!existed && !rebuilt && !wal.present) {
        im.FallBackToMemory(where + " cannot be opened (" + first.reason + ")");
        return false;
    }
    if (!first.movable && !first.busy && !first.reason.empty() && existed) {
        // Fine as far as anyone can tell, but not writable now (a full disk, failing I/O): show it.
        return im.OpenReadOnly(path, "cannot be written (" + first.reason + ")");
    }
    if (!first.movable) {
        im.FallBackToMemory(where + " cannot be opened (" + first.reason + ")");
        return false;
    }

    // Keep the bad file (and its side files) for inspection; never delete a player's data.
    const std::string aside = AsideName(path);
    if (Exists(path)) fs::rename(file, aside, ec);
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
    Impl& im = *impl_;
    if (im.db && im.persistent) {
        im.WriteHeld();
        im.RunCheckpoint();
    }
    im.Reset();
}

bool PrefStore::IsPersistent() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->persistent;
}

bool PrefStore::IsReadOnly() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->readOnly;
}

bool PrefStore::CanSave() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->SavesEverything();
}

bool PrefStore::Checkpoint() {
    std::lock_guard lock(impl_->mutex);
    Impl& im = *impl_;
    if (!im.db || !im.persistent) return im.SavesEverything();
    im.writesSinceCheckpoint = 0;
    const bool held = im.WriteHeld();
    return im.RunCheckpoint() && held;
}

std::string PrefStore::Path() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->path;
}

bool PrefStore::HasKey(std::string_view key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->Lookup(key).has_value();
}

int PrefStore::GetInt(std::string_view key, int def) const {
    std::lock_guard lock(impl_->mutex);
    const auto v = impl_->Lookup(key);
    if (!v || v->type != kInt || v->column != SQLITE_INTEGER) return def;
    if (v->number < std::numeric_limits<int>::min() || v->number > std::numeric_limits<int>::max()) return def;
    return static_cast<int>(v->number);
}

float PrefStore::GetFloat(std::string_view key, float def) const {
    std::lock_guard lock(impl_->mutex);
    const auto v = impl_->Lookup(key);
    if (!v || v->type != kFloat || v->column != SQLITE_INTEGER) return def;
    if (v->number < 0 || v->number > 0xFFFFFFFFll) return def;
    return std::bit_cast<float>(static_cast<std::uint32_t>(v->number));
}

std::string PrefStore::GetString(std::string_view key, std::string_view def) const {
    std::lock_guard lock(impl_->mutex);
    const auto v = impl_->Lookup(key);
    if (!v || v->type != kString || v->column != SQLITE_TEXT) return std::string(def);
    return v->text;
}

bool PrefStore::SetInt(std::string_view key, int value) {
    std::lock_guard lock(impl_->mutex);
    return impl_->Write(key, Stored{kInt, SQLITE_INTEGER, value, {}, false}, "write");
}

bool PrefStore::SetFloat(std::string_view key, float value) {
    std::lock_guard lock(impl_->mutex);
    return impl_->Write(key, Stored{kFloat, SQLITE_INTEGER, std::bit_cast<std::uint32_t>(value), {}, false}, "write");
}

bool PrefStore::SetString(std::string_view key, std::string_view value) {
    std::lock_guard lock(impl_->mutex);
    return impl_->Write(key, Stored{kString, SQLITE_TEXT, 0, std::string(value), false}, "write");
}

bool PrefStore::DeleteKey(std::string_view key) {
    std::lock_guard lock(impl_->mutex);
    Stored gone;
    gone.deleted = true;
    return impl_->Write(key, std::move(gone), "delete");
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
        im.held.clear();
        im.heldDeleteAll = true;
        im.TellPlayer("the preference store cannot be written");
        return false;
    }
    im.held.clear();
    im.heldDeleteAll = false;
    im.failing = false;
    return true;
}

}  // namespace pileup
