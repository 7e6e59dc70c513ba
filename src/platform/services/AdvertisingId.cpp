/*
 * Answers advertising identifier requests later, through the MainThread queue; an empty callback
 * is accepted and skipped.
 */
#include "platform/services/AdvertisingId.h"

#include "platform/core/MainThread.h"

namespace pileup {

void AdvertisingIdClient::RequestAdvertisingId(std::function<void(const std::string&)> done) {
    MainThread::Post([done = std::move(done)] {
        if (done) done(GetAdvertisingId());
    });
}

}  // namespace pileup
