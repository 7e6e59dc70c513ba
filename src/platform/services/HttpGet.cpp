/*
 * Performs one blocking GET with a libcurl that is loaded at run time. Curl opens the library once
 * and fills a table of function pointers; HttpGet and UrlForLog both go through that table and
 * give up early if loading failed. During a transfer, curl calls OnData and OnProgress on the
 * calling thread, and these share a Transfer on HttpGet's stack that holds the body, the size cap
 * and the cancel flag. The outcome comes back in the result's ok and error fields rather than as
 * an exception.
 */
#include "platform/services/HttpGet.h"

#if !defined(__EMSCRIPTEN__)  // the web build's GET is in HttpGetWeb.cpp

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <mutex>

#include "platform/core/Log.h"

namespace pileup {

namespace {

// libcurl is opened on the first GET, not linked: with the libraries it pulls in (about thirty:
// TLS, Kerberos, LDAP, ...) it would add a fifth to every start-up, most of which never fetch.
// libcurl's calls the game makes, listed once: the table's fields and their binding both come
// from it, so a call added here cannot be left unbound.
#define PILEUP_CURL_CALLS(X)                                                                                                  \
    X(global_init)                                                                                                            \
    X(easy_init) X(easy_setopt) X(easy_perform) X(easy_getinfo) X(easy_cleanup) X(easy_strerror) X(url) X(url_set) X(url_get) \
        X(url_cleanup) X(free)

// Each field takes its type from curl's own declaration, so a call through the table is checked
// against the header although nothing is linked.
struct CurlApi {
#define PILEUP_CURL_FIELD(name) decltype(&curl_##name) name = nullptr;
    PILEUP_CURL_CALLS(PILEUP_CURL_FIELD)
#undef PILEUP_CURL_FIELD
};

struct CurlLoad {
    CurlApi api;
    bool ok = false;
    std::string error;  // why it could not be opened
};

template <class T>
bool Bind(void* lib, const char* name, T& fn, std::string& error) {
    fn = reinterpret_cast<T>(dlsym(lib, name));
    // Keeps the first missing name only; later failures leave the message alone.
    if (!fn && error.empty()) error = std::string("libcurl has no ") + name;
    return fn != nullptr;
}

// Opened once, kept open for the process; its global init runs right after.
const CurlLoad& Curl() {
    // A function-local static is initialised once even when several threads arrive together. A
    // failed load is kept too, so it is logged once and not tried again.
    static const CurlLoad loaded = [] {
        CurlLoad l;
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            l.error = std::string("cannot open libcurl: ") + (why ? why : "unknown error");
            Log::Warning("HTTP: " + l.error + "; nothing can be fetched");
            return l;
        }
        CurlApi& a = l.api;
        bool all = true;
// Bind stands before "&& all" so that it runs for every name; the other way round, the first
// failure would short-circuit the rest and leave them unbound.
#define PILEUP_CURL_BIND(name) all = Bind(lib, "curl_" #name, a.name, l.error) && all;
        PILEUP_CURL_CALLS(PILEUP_CURL_BIND)
#undef PILEUP_CURL_BIND
        if (!all) {
            Log::Warning("HTTP: " + l.error + "; nothing can be fetched");
            return l;
        }
        a.global_init(CURL_GLOBAL_DEFAULT);
        l.ok = true;
        return l;
    }();
    return loaded;
}

struct Transfer {
    std::string body;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    const std::atomic<bool>* cancel = nullptr;
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    // Checked before appending, so the body never grows past the cap; exactly maxBytes is still
    // accepted. With a cap of 1000 and 900 bytes held, a chunk of 100 fits and one of 101 stops
    // the transfer.
    if (t->body.size() + n > t->maxBytes) {
        t->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    t->body.append(data, n);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // A non-zero return makes curl abort with CURLE_ABORTED_BY_CALLBACK, which HttpGet reports as
    // "cancelled".
    return t->cancel && t->cancel->load() ? 1 : 0;
}

// Never returns 0, because curl takes a zero timeout to mean its default rather than "at once".
// 3.0 seconds gives 3000, while 0.0004 truncates to 0 and is raised to 1.
long Millis(double seconds) { return std::max(1L, static_cast<long>(seconds * 1000.0)); }

}  // namespace

void HttpGlobalInit() { Curl(); }

HttpGetResult HttpGet(const std::string& url, const HttpGetOptions& options) {
    HttpGetResult result;
    const CurlLoad& lib = Curl();
    if (!lib.ok) {
        result.error = lib.error;
        return result;
    }
    const CurlApi& c = lib.api;
    CURL* curl = c.easy_init();
    if (!curl) {
        result.error = "could not start a transfer";
        return result;
    }
    Transfer t;
    t.maxBytes = options.maxBytes;
    t.cancel = options.cancel;
    char errbuf[CURL_ERROR_SIZE] = {};

    c.easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Worker threads: curl must not use signals for its timeouts.
    c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    c.easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    // Narrower than the list for the first URL: a redirect cannot lead from a web server to a
    // local file.
    c.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, Millis(options.connectTimeout));
    c.easy_setopt(curl, CURLOPT_TIMEOUT_MS, Millis(options.totalTimeout));
    c.easy_setopt(curl, CURLOPT_USERAGENT, "pileup");
    c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    c.easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // Curl leaves the progress callback uncalled unless this is switched off, and cancelling
    // depends on that callback.
    c.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    c.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    c.easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    c.easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

    CURLcode rc = c.easy_perform(curl);
    // Must come before the cleanup, which destroys the handle the status is read from.
    c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    c.easy_cleanup(curl);

    if (rc != CURLE_OK) {
        // Tested ahead of the curl code, since stopping in OnData would otherwise show up as a
        // plain write error.
        if (t.tooLarge)
            result.error = "response larger than " + std::to_string(options.maxBytes) + " bytes";
        else if (rc == CURLE_ABORTED_BY_CALLBACK)
            result.error = "cancelled";
        else
            result.error = errbuf[0] ? std::string(errbuf) : std::string(c.easy_strerror(rc));
        return result;
    }
    if (result.status != 0 && (result.status < 200 || result.status > 299)) {
        result.error = "HTTP status " + std::to_string(result.status);
        return result;
    }
    result.ok = true;
    result.body = std::move(t.body);
    return result;
}

std::string UrlForLog(const std::string& url) {
    const CurlLoad& lib = Curl();
    if (!lib.ok) return "<unreadable URL>";
    const CurlApi& c = lib.api;
    CURLU* u = c.url();
    std::string out = "<unreadable URL>";
    if (u && c.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        // The pieces start as null so that one the URL lacks prints as nothing. User, password,
        // query and fragment are not asked for, which is what keeps them out of the log.
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        char* path = nullptr;
        c.url_get(u, CURLUPART_SCHEME, &scheme, 0);
        c.url_get(u, CURLUPART_HOST, &host, 0);
        c.url_get(u, CURLUPART_PORT, &port, 0);
        c.url_get(u, CURLUPART_PATH, &path, 0);
        out = std::string(scheme ? scheme : "") + "://" + (host ? host : "") + (port ? std::string(":") + port : "") +
              (path ? path : "");
        // Strings from url_get belong to the caller and must go back through curl's own free,
        // which accepts null.
        c.free(scheme);
        c.free(host);
        c.free(port);
        c.free(path);
    }
    if (u) c.url_cleanup(u);
    return out;
}

}  // namespace pileup

#endif
