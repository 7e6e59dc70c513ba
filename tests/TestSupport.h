/*
 * Gives tests a reset engine, temporary files and a local HTTP endpoint. EngineTest resets the
 * engine singleton on both sides of a test, and its helpers then advance simulated time frame by
 * frame. ScratchDir and LoopbackServer tie a directory and a listening socket to the lifetime of
 * an object. The server answers on its own thread and the handler runs there too, so whatever the
 * handler captures must outlive the server and be safe to use from a second thread.
 */
#pragma once
// Shared by every test folder: a fresh engine per test on the simulated clock (1/60 s frames),
// a scratch data dir and a tiny HTTP server on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace pileup::testing {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Get().ResetForTests();
        Log::SetEcho(false);
        Log::Clear();
    }
    void TearDown() override { Engine::Get().ResetForTests(); }
    static void Frames(int n) { Engine::Get().RunFrames(n); }
    // Runs frames until `seconds` of real (simulated) time have passed.
    static void RealSeconds(double seconds) {
        // The small slack absorbs rounding in the summed frame times: 0.5 s is 30 frames, and a
        // sum landing a hair short would otherwise cost a 31st.
        double end = Time::unscaledTimeAsDouble() + seconds - 1e-9;
        while (Time::unscaledTimeAsDouble() < end) Engine::Get().Frame();
    }
};

}  // namespace pileup::testing

namespace pileup::test {

class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pileup-services-XXXXXX").string();
        // mkdtemp writes the generated name over the X characters, so it needs a writable,
        // null-terminated copy.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) std::abort();
        path_ = buf.data();
    }
    ~ScratchDir() {
        // The error_code overload reports failure instead of throwing, which a destructor must not
        // do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

private:
    std::string path_;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Line ends are dropped, so "a\nb\n" and "a\nb" both give two entries.
inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream f(path);
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
}

// Answers every GET with what the handler returns. One connection at a time is plenty here.
class LoopbackServer {
public:
    struct Response {
        int status = 200;
        std::string body;
        double delaySeconds = 0;  // wait this long before answering (a slow server)
    };
    using Handler = std::function<Response()>;

    explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;  // ephemeral
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0) std::abort();
        // Binding to port 0 let the kernel choose, so the real port has to be read back before
        // Port() or Url() can report it.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, because Run() uses the listening socket at once.
        thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackServer() {
        // The order matters: the flag ends the loops, the join waits for them, and only then may
        // the socket close. A handler that blocks holds up the join.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

    int Port() const { return port_; }
    std::string Url(const std::string& path = "/config.json") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int Requests() const { return requests_.load(); }

    // A port on which nothing listens (bound, then closed at once).
    static int DeadPort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

private:
    void Run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms timeout brings the loop back to check stop_ even when nobody connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            Serve(c);
            ::close(c);
        }
    }

    void Serve(int c) {
        std::string req;
        char buf[2048];
        // Headers may arrive in pieces, so data is gathered until the blank line that ends them. A
        // request body is not waited for.
        while (req.find("\r\n\r\n") == std::string::npos && !stop_) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            req.append(buf, static_cast<size_t>(n));
        }
        // Counted before the handler and the delay, so Requests() includes a request whose answer
        // is still pending. A peer that hangs up before finishing its headers is not counted.
        ++requests_;
        Response r = handler_();
        // The delay is slept in 5 ms slices so that destroying the server cuts it short.
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(r.delaySeconds);
        while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::string out = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Type: application/json\r\n" +
                          "Content-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
        ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
    }

    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace pileup::test
