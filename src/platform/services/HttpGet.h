#pragma once
// Internal to the services area: one blocking GET over libcurl (opened on first use), for worker
// threads only. The web build has no threads: its GET is asynchronous, over the browser's fetch.
#include <atomic>
#include <functional>
#include <string>

namespace pileup {

struct HttpGetOptions {
    double connectTimeout = 3.0;  // seconds
    double totalTimeout = 5.0;    // seconds, whole transfer
    std::size_t maxBytes = 1 << 20;
    const std::atomic<bool>* cancel = nullptr;  // set to abort a running transfer
};

struct HttpGetResult {
    bool ok = false;
    long status = 0;  // HTTP status; 0 for file://
    std::string body;
    std::string error;  // why it failed, for the log
};

// Call once on the game thread before any worker uses HttpGet (curl's global init is not
// thread-safe on every build).
void HttpGlobalInit();
HttpGetResult HttpGet(const std::string& url, const HttpGetOptions& options);
#if defined(__EMSCRIPTEN__)
// Starts the GET and returns; `done` runs later on the game thread, from the browser's event
// loop between frames (at once, with an error, outside a browser page).
void HttpGetAsync(const std::string& url, const HttpGetOptions& options, std::function<void(HttpGetResult)> done);
#endif
// The URL without credentials or query, fit for a log line.
std::string UrlForLog(const std::string& url);

}  // namespace pileup
