/*
 * Sends each line to memory, stderr and the registered sinks, with one mutex guarding the lines,
 * settings and sink table. Write stores and echoes under the lock, then calls the sinks after
 * releasing it. Contains and Count search only the kept lines, so they find nothing once keeping
 * is off.
 */
#include "platform/core/Log.h"

#include <cstdio>
#include <map>

namespace pileup {

namespace {
struct LogState {
    std::vector<LogLine> lines;
    bool echo = true;
    bool keep = true;
    LogLevel minEcho = LogLevel::Info;
    std::map<int, Log::Sink> sinks;
    int nextSink = 1;
};
LogState& State() {
    static LogState s;
    return s;
}
constexpr size_t kMaxKeptLines = 20000;  // a long headless run must not grow without bound
}  // namespace

// A function-local static is built on first use, so logging works even from another file's static
// initialiser.
std::mutex& Log::Mutex() {
    static std::mutex m;
    return m;
}

const char* Log::LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
    std::vector<Sink> sinks;
    {
        std::lock_guard lock(Mutex());
        auto& s = State();
        if (s.keep) {
            // At 20000 lines the oldest 10000 go in one erase, so the cost of shifting the rest is
            // paid rarely, not on each write.
            if (s.lines.size() >= kMaxKeptLines) s.lines.erase(s.lines.begin(), s.lines.begin() + kMaxKeptLines / 2);
            s.lines.push_back({level, std::string(text)});
        }
        if (s.echo && level >= s.minEcho)
            std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
        // Sinks are copied so they can run unlocked: the mutex is not recursive, and a sink that
        // logs or removes itself would otherwise deadlock. A sink removed meanwhile by another
        // thread may still receive this line.
        for (auto& [id, sink] : s.sinks) sinks.push_back(sink);
    }
    for (auto& sink : sinks) sink(level, text);
}

std::vector<LogLine> Log::Lines() {
    std::lock_guard lock(Mutex());
    return State().lines;
}

void Log::Clear() {
    std::lock_guard lock(Mutex());
    State().lines.clear();
}

bool Log::Contains(std::string_view text, LogLevel level) {
    std::lock_guard lock(Mutex());
    for (auto& l : State().lines)
        if (l.level == level && l.text.find(text) != std::string::npos) return true;
    return false;
}

bool Log::Contains(std::string_view text) {
    std::lock_guard lock(Mutex());
    for (auto& l : State().lines)
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

int Log::Count(std::string_view text) {
    std::lock_guard lock(Mutex());
    int n = 0;
    for (auto& l : State().lines)
        if (l.text.find(text) != std::string::npos) ++n;
    return n;
}

void Log::SetKeepLines(bool keep) {
    std::lock_guard lock(Mutex());
    State().keep = keep;
    // Swapping with an empty vector releases the memory too, which clear() need not do.
    if (!keep) std::vector<LogLine>().swap(State().lines);
}

void Log::SetEcho(bool echo) {
    std::lock_guard lock(Mutex());
    State().echo = echo;
}

void Log::SetMinEchoLevel(LogLevel level) {
    std::lock_guard lock(Mutex());
    State().minEcho = level;
}

int Log::AddSink(Sink sink) {
    std::lock_guard lock(Mutex());
    // Ids count up from 1 and aren't reused, so a stale id can't remove a newer sink, and the map
    // calls sinks in the order they were added.
    int id = State().nextSink++;
    State().sinks[id] = std::move(sink);
    return id;
}

void Log::RemoveSink(int id) {
    std::lock_guard lock(Mutex());
    State().sinks.erase(id);
}

}  // namespace pileup
