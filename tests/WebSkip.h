#pragma once
// The web build runs these tests under node, as WebAssembly. What it cannot have (fork, threads,
// sockets, libcurl, an audio device or OpenAL Soft's loopback) is skipped there, saying why.
#include <gtest/gtest.h>

#if defined(__EMSCRIPTEN__)
#define PILEUP_SKIP_ON_WEB(why) GTEST_SKIP() << "not in the web build: " << (why)
#else
#define PILEUP_SKIP_ON_WEB(why) static_cast<void>(0)
#endif

namespace pileup::web_skip {
inline constexpr const char* kLoopback = "the browser's OpenAL has no loopback device to render into";
inline constexpr const char* kNoDevice = "node has no audio output";
inline constexpr const char* kFork = "WebAssembly has no fork()";
inline constexpr const char* kSignals = "a page has no process signals";
inline constexpr const char* kServer = "the test's HTTP server needs threads and sockets, which the web build has not";
inline constexpr const char* kFileUrl = "file:// URLs go through libcurl; the web fetches over HTTP only";
inline constexpr const char* kNoProc = "a page has no /proc to read the process's age from";
inline constexpr const char* kNoGl = "node has no WebGL; the browser test draws the game";
}  // namespace pileup::web_skip
