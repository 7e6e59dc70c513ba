#pragma once
// What the code under test prints on stdout, caught between Capture and Take. gtest's own
// capture swaps file descriptors, which on node's file system closes the process's real stdout
// for good; there the file system's write for descriptor 1 is held aside instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#endif

namespace pileup::test {

#if defined(__EMSCRIPTEN__)
inline void CaptureStdout() {
    std::fflush(stdout);
    EM_ASM({
        var write = FS.write;
        var held = {};  // no commas outside brackets: the macro would split its argument there
        held.write = write;
        held.chunks = [];
        Module.capturedStdout = held;
        FS.write = function(stream, buffer, offset, length, position, canOwn) {
            if (stream.fd != 1) return write(stream, buffer, offset, length, position, canOwn);
            held.chunks.push(Buffer.from(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length)));
            return length;
        };
    });
}

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"  // EM_ASM's $0
inline std::string TakeCapturedStdout() {
    std::fflush(stdout);
    const std::string path = ::testing::TempDir() + "/captured-stdout.txt";
    EM_ASM(
        {
            var c = Module.capturedStdout;
            FS.write = c.write;
            delete Module.capturedStdout;
            require("fs").writeFileSync(UTF8ToString($0), Buffer.concat(c.chunks));
        },
        path.c_str());
    std::ifstream in(path, std::ios::binary);
    std::string out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::filesystem::remove(path);
    return out;
}
#pragma clang diagnostic pop
#else
inline void CaptureStdout() { ::testing::internal::CaptureStdout(); }
inline std::string TakeCapturedStdout() { return ::testing::internal::GetCapturedStdout(); }
#endif

}  // namespace pileup::test
