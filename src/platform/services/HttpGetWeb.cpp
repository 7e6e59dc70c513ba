// The web build's GET: the browser's fetch, asynchronous, its result handed back between frames.
#include "platform/services/HttpGet.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/fetch.h>

#include <cstring>
#include <memory>

#include "platform/core/WebPage.h"

namespace pileup {

namespace {

// Allocated by HttpGetAsync and carried through the fetch as a raw userData pointer until Finish
// takes it back. The cancel flag is only pointed to, so it must outlive the fetch.
struct Job {
    std::function<void(HttpGetResult)> done;
    std::size_t maxBytes = 0;
    const std::atomic<bool>* cancel = nullptr;
};

void Finish(emscripten_fetch_t* fetch, bool transferred) {
    // Takes ownership again, so the job is deleted on return whichever branch is taken.
    std::unique_ptr<Job> job(static_cast<Job*>(fetch->userData));
    HttpGetResult r;
    r.status = fetch->status;
    // Comes first so that a response that arrived whole is still reported as cancelled if the flag
    // was set meanwhile.
    if (job->cancel && job->cancel->load()) {
        r.error = "cancelled";
    } else if (!transferred) {
        r.error = fetch->status ? "HTTP status " + std::to_string(fetch->status) : std::string("the request failed or timed out");
    } else if (fetch->status < 200 || fetch->status > 299) {
        r.error = "HTTP status " + std::to_string(fetch->status);
    } else if (fetch->numBytes > job->maxBytes) {
        r.error = "response larger than " + std::to_string(job->maxBytes) + " bytes";
    } else {
        r.ok = true;
        r.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    }
    // Closing frees the fetch and its data, so the status and body must have been copied by now.
    // The callback runs afterwards and gets only the copy.
    emscripten_fetch_close(fetch);
    if (job->done) job->done(std::move(r));
}

}  // namespace

void HttpGlobalInit() {}

HttpGetResult HttpGet(const std::string&, const HttpGetOptions&) {
    HttpGetResult r;
    r.error = "no blocking transfers on the web";
    return r;
}

void HttpGetAsync(const std::string& url, const HttpGetOptions& options, std::function<void(HttpGetResult)> done) {
    if (!web::InBrowser()) {
        HttpGetResult r;
        r.error = "no network outside a browser page";
        if (done) done(std::move(r));
        return;
    }
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    // Zero, negative or NaN falls back to 5000 ms, as a timeout of 0 would mean no limit; 2.5
    // seconds gives 2500.
    attr.timeoutMSecs = static_cast<unsigned long>(options.totalTimeout > 0 ? options.totalTimeout * 1000.0 : 5000.0);
    attr.userData = new Job{std::move(done), options.maxBytes, options.cancel};
    attr.onsuccess = [](emscripten_fetch_t* f) { Finish(f, true); };
    attr.onerror = [](emscripten_fetch_t* f) { Finish(f, false); };
    emscripten_fetch(&attr, url.c_str());
}

// scheme://[user:password@]host[:port]/path[?query][#fragment] -> scheme://host[:port]/path
std::string UrlForLog(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return "<unreadable URL>";
    std::string rest = url.substr(scheme + 3);
    // The query is cut before looking for a slash, so that one inside it is not taken for the
    // path: "host?next=/a" leaves "host", and the path becomes "/".
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    // The last "@" ends the credentials, so a password containing one is removed whole:
    // "user:p@w@host" leaves "host". An "@" in the path is untouched, since only the authority is
    // searched.
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    return url.substr(0, scheme) + "://" + authority + path;
}

}  // namespace pileup

#endif
