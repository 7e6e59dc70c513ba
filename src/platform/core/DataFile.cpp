/*
 * Reads small files whole up to a size limit, and replaces files by way of a temporary one. A read
 * opens the path, checks the opened descriptor rather than the path, and reports through the
 * status of the result it returns. A write fills the temporary file, and the target changes only
 * at the rename, the last step that can fail. Both retry calls interrupted by a signal and
 * continue after partial transfers.
 */
#include "platform/core/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pileup {

namespace {

// A unit is used just for exact multiples, so nothing is rounded: 2097152 gives "2 MB", 2048 gives
// "2 KB", 1536 gives "1536 bytes".
std::string SizeText(std::size_t n) {
    if (n >= (1u << 20) && n % (1u << 20) == 0) return std::to_string(n >> 20) + " MB";
    if (n >= 1024 && n % 1024 == 0) return std::to_string(n >> 10) + " KB";
    return std::to_string(n) + " bytes";
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string DataFileRead::Problem() const {
    switch (status) {
        case Status::Ok: return "";
        case Status::Missing: return "does not exist";
        case Status::NotRegular: return "is not a regular file";
        case Status::TooBig: return "is larger than " + SizeText(maxBytes);
        case Status::Failed: return std::string("cannot be read (") + std::strerror(error) + ")";
    }
    return "cannot be read";
}

DataFileRead ReadDataFile(const std::string& path, std::size_t maxBytes, bool keepHead) {
    DataFileRead r;
    r.maxBytes = maxBytes;
    Fd f;
    // Non-blocking, so a FIFO planted there cannot hang the open.
    f.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (f.fd < 0) {
        // ENOTDIR means a parent in the path is not a folder, so the file cannot exist either.
        r.status = errno == ENOENT || errno == ENOTDIR ? DataFileRead::Status::Missing : DataFileRead::Status::Failed;
        r.error = errno;
        return r;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        r.status = DataFileRead::Status::Failed;
        r.error = errno;
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.status = DataFileRead::Status::NotRegular;
        return r;
    }
    // Refused before a buffer is allocated; with keepHead the read goes on and is cut below.
    if (static_cast<unsigned long long>(st.st_size) > maxBytes && !keepHead) {
        r.status = DataFileRead::Status::TooBig;
        return r;
    }
    // Read one byte past the limit: the file may have grown since fstat.
    std::string buf(maxBytes + 1, '\0');
    std::size_t got = 0;
    while (got < buf.size()) {
        ssize_t n = ::read(f.fd, buf.data() + got, buf.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.status = DataFileRead::Status::Failed;
            r.error = errno;
            return r;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Only the extra byte can take got past the limit: with maxBytes 4, a 4-byte file ends at 4, a
    // longer one at 5.
    if (got > maxBytes) {
        if (!keepHead) {
            r.status = DataFileRead::Status::TooBig;
            return r;
        }
        got = maxBytes;
        r.truncated = true;
    }
    buf.resize(got);
    r.text = std::move(buf);
    r.status = DataFileRead::Status::Ok;
    return r;
}

bool ReplaceDataFile(const std::string& path, std::string_view content, std::string& error) {
    const std::string tmp = path + ".tmp";
    auto fail = [&](const char* what) {
        // The text is built before the unlink, which may change errno.
        error = std::string(what) + " " + tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    };
    ::unlink(tmp.c_str());  // a leftover, or anything planted under that name, is not written through
    Fd f;
    f.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (f.fd < 0) return fail("cannot create");
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(f.fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the message.
            if (n == 0) errno = ENOSPC;
            return fail("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    // A full disk may only show at the sync or the close.
    if (::fsync(f.fd) != 0) return fail("cannot sync");
    // Ownership leaves f before the close, so its destructor does not close the same number again.
    const int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) return fail("cannot close");
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace pileup
