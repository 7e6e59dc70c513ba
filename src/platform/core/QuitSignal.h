#pragma once
// SIGTERM and SIGINT ask the game to quit at the end of the frame, the same as closing the
// window: the loop ends and the normal exit saves play time and writes what is buffered. A
// second signal while that exit runs ends the process at once.
namespace pileup {

class QuitSignal {
public:
    // Also forgets a signal received before.
    static void Install();
    static void Uninstall();
    // The signal that asked to quit, or 0.
    static int Received();
    static void ResetForTests();
};

// Installs for its lifetime (one game run in a process that may run more, as tests do).
class QuitSignalScope {
public:
    QuitSignalScope() { QuitSignal::Install(); }
    ~QuitSignalScope() { QuitSignal::Uninstall(); }
    QuitSignalScope(const QuitSignalScope&) = delete;
    QuitSignalScope& operator=(const QuitSignalScope&) = delete;
};

}  // namespace pileup
