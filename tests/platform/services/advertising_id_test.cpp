/*
 * Checks that a requested advertising id comes as an empty text, and that the callback runs when
 * MainThread::Drain empties the queue, not inside the request call.
 */
#include "platform/services/AdvertisingId.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/core/MainThread.h"

namespace pileup {
namespace {

TEST(AdvertisingIdTest, AnswersTheEmptyTextOnTheGameThread) {
    MainThread::Drain();
    std::optional<std::string> id;
    AdvertisingIdClient::RequestAdvertisingId([&](const std::string& s) { id = s; });
    EXPECT_FALSE(id.has_value());
    MainThread::Drain();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, "");
    EXPECT_EQ(AdvertisingIdClient::GetAdvertisingId(), "");
}

}  // namespace
}  // namespace pileup
