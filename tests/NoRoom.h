#pragma once
// While alive, no write may grow a file (the file size limit is 0 and SIGXFSZ is ignored, so
// writes fail with EFBIG): a full disk for this process, without a disk to fill.
#include <signal.h>
#include <sys/resource.h>

namespace pileup::test {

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

}  // namespace pileup::test
