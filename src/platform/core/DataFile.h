#pragma once
// Small files of the data dir (settings, caches, crash reports). Anyone can put anything
// there, so reads take regular files only (a link is followed; a device, FIFO or folder is
// refused) and at most a given size; writes replace a file whole or leave it as it was.
#include <cstddef>
#include <string>
#include <string_view>

namespace pileup {

struct DataFileRead {
    enum class Status { Ok, Missing, NotRegular, TooBig, Failed };
    Status status = Status::Missing;
    std::string text;
    bool truncated = false;  // Ok, but only the first maxBytes (when asked for)
    // Why it was not read, for a log line: "is not a regular file", "is larger than 1 MB", ...
    std::string Problem() const;
    bool ok() const { return status == Status::Ok; }

    std::size_t maxBytes = 0;
    int error = 0;  // errno of a failed read
};

// keepHead: a larger file gives its first maxBytes instead of nothing.
DataFileRead ReadDataFile(const std::string& path, std::size_t maxBytes, bool keepHead = false);

// Writes content to path + ".tmp", flushes and syncs it, then renames it over path. On any
// failure (a full disk, a read-only folder) the temporary file is removed, path keeps its old
// content, false is returned and error says why.
bool ReplaceDataFile(const std::string& path, std::string_view content, std::string& error);

}  // namespace pileup
