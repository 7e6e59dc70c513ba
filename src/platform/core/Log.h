#pragma once
// The game's one logger: three levels, echoed to stderr, and kept in memory so tests can read
// lines. The game turns the keeping off: its lines go to the log file, and a long run must not
// hold them all.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pileup {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    // Lines written since the last Clear (thread-safe copy).
    static std::vector<LogLine> Lines();
    static void Clear();
    // True when some line of the level contains the text.
    static bool Contains(std::string_view text, LogLevel level);
    static bool Contains(std::string_view text);
    static int Count(std::string_view text);

    // Keeping lines for Lines/Contains/Count: on by default (tests); off drops what was kept.
    static void SetKeepLines(bool keep);
    // stderr echo: on by default; tests and headless runs may turn it down.
    static void SetEcho(bool echo);
    static void SetMinEchoLevel(LogLevel level);
    // An extra sink (a log file in the data dir, the remote log); called outside the lock.
    using Sink = std::function<void(LogLevel, std::string_view)>;
    static int AddSink(Sink sink);
    static void RemoveSink(int id);

    static const char* LevelName(LogLevel level);

private:
    static std::mutex& Mutex();
};

}  // namespace pileup
