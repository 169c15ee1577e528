/*
 * Checks that dates convert between the 1970 and 2001 epochs and that a failed result tests false
 * and hands back its error.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Result.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform {
namespace {

TEST(Time, DateConvertsBetweenEpochs) {
    // Five seconds past the start of 2001, given in Unix time, must read as 5.
    Date d = Date::fromUnix(kSecondsFrom1970To2001 + 5);
    EXPECT_DOUBLE_EQ(d.sinceReferenceDate, 5);
    EXPECT_DOUBLE_EQ((d + seconds(2)).timeIntervalSince(d), 2);
}

TEST(Result, CarriesErrors) {
    Result<int> r = fail(makeError("d", 3, "broken"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().description(), "broken");
}

}  // namespace
}  // namespace tovelin::platform
