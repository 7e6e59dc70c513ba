#pragma once
// Crash reporting. Install() makes uncaught exceptions and fatal signals (SIGSEGV, SIGABRT,
// SIGFPE, SIGILL, SIGBUS) write a report (reason, recent log lines, backtrace) to
// crash-report.txt in the data dir; the process then dies as it would have. At the next start
// TakePendingReport() hands the report over once (the file is renamed to crash-report.sent.txt).
// Non-fatal reports (RecordException) go to crash-nonfatal.log and to an optional sink.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pileup {

class IAnalyticsB;

struct CrashReport {
    std::string reason;  // "SIGSEGV (segmentation fault)", "uncaught exception: ..."
    bool fatal = true;
    std::string text;  // the whole report
};

class CrashReporter {
public:
    // Installs the handlers; the report goes to dataDir (created if missing). Call again to move it.
    static bool Install(const std::string& dataDir);
    // Puts back the previous handlers.
    static void Uninstall();
    static bool IsInstalled();

    // An uncaught exception always writes a report; this says whether it is marked fatal.
    static void SetReportUncaughtExceptionsAsFatal(bool fatal);
    static bool ReportUncaughtExceptionsAsFatal();

    // Writes the report now for a crash the handlers cannot see (a web page's error handler
    // catching a trap); once per process, like a fatal signal.
    static void ReportFatal(std::string_view reason, std::string_view detail);

    // A line kept (last few only) and written into a crash report. Any thread.
    static void Log(std::string_view message);
    // A non-fatal report: appended to crash-nonfatal.log and passed to the sink. Game thread.
    static void RecordException(std::string_view name, std::string_view message);
    using NonFatalSink = std::function<void(const CrashReport&)>;
    static void SetNonFatalSink(NonFatalSink sink);

    // The report left by the last run, once; nothing when there is none.
    static std::optional<CrashReport> TakePendingReport(const std::string& dataDir);

    static std::string ReportPath(const std::string& dataDir);
};

// Takes the pending report, logs it and sends it to analytics B as a critical error event.
// True when there was one.
bool SendPendingCrashReport(const std::string& dataDir, IAnalyticsB& analytics);

}  // namespace pileup
