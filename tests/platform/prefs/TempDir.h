/*
 * Gives the preference tests a scratch folder, byte-exact file access and a tally of logged
 * errors. TempDir hands out paths that WriteFile and ReadFile take, while ErrorLines and ErrorText
 * scan the shared log, so a test clears that log before the step it measures.
 */
#pragma once
// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/Log.h"

namespace pileup::test {

class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X's in place, so the template has to be a writable array; a
        // failure leaves path_ empty, which the destructor skips.
        char tmpl[] = "/tmp/pileup-prefs-XXXXXX";
        const char* made = mkdtemp(tmpl);
        path_ = made ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int ErrorLines() {
    int n = 0;
    for (auto& line : Log::Lines())
        if (line.level == LogLevel::Error) ++n;
    return n;
}

inline std::string ErrorText() {
    std::string all;
    for (auto& line : Log::Lines())
        if (line.level == LogLevel::Error) all += line.text + "\n";
    return all;
}

}  // namespace pileup::test
