#pragma once
// While alive, no write may grow a file (the file size limit is 0 and SIGXFSZ is ignored, so
// writes fail with EFBIG): a full disk for this process, without a disk to fill.
#include <signal.h>
#include <sys/resource.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace pileup::test {

#if defined(__EMSCRIPTEN__)
// Node's file system has no size limit: here the file system's write refuses regular files
// with EFBIG (22) instead, as a limit of 0 makes the kernel do.
class NoRoom {
public:
    NoRoom() {
        EM_ASM({
            if (Module.noRoomWrite) return;
            var write = FS.write;
            Module.noRoomWrite = write;
            FS.write = function(stream, buffer, offset, length, position, canOwn) {
                if (length > 0 && !stream.stream_ops && require("fs").fstatSync(stream.nfd).isFile()) throw new FS.ErrnoError(22);
                return write(stream, buffer, offset, length, position, canOwn);
            };
        });
    }
    ~NoRoom() { End(); }
    NoRoom(const NoRoom&) = delete;
    NoRoom& operator=(const NoRoom&) = delete;
    void End() {
        EM_ASM({
            if (!Module.noRoomWrite) return;
            FS.write = Module.noRoomWrite;
            delete Module.noRoomWrite;
        });
    }
};
#else
class NoRoom {
public:
    NoRoom() {
        old_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &limit_);
        rlimit none = limit_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoRoom() { End(); }
    NoRoom(const NoRoom&) = delete;
    NoRoom& operator=(const NoRoom&) = delete;
    void End() {
        if (ended_) return;
        ended_ = true;
        ::setrlimit(RLIMIT_FSIZE, &limit_);
        ::signal(SIGXFSZ, old_);
    }

private:
    rlimit limit_{};
    sighandler_t old_ = SIG_DFL;
    bool ended_ = false;
};
#endif

}  // namespace pileup::test
