/*
 * Checks the decisions taken at process entry: whether the arguments ask for unregistering, what
 * that prints and returns, and whether the bundle identifier may run. Output goes to a stream
 * passed in, so the texts are compared whole.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/TovelinProcessEntry.h"
#include "platform/system/LoginItem.h"

namespace tovelin {
namespace {

using platform::system::LoginItem;

// The verb may stand behind other arguments, but case matters and a value attached with an equals
// sign does not match.
TEST(ProcessEntry, TheUnregisterVerbIsOneWholeArgument) {
    EXPECT_TRUE(hasUnregisterArgument({"/x/Tovelin", "--desktop", "f", "--unregister"}));
    EXPECT_FALSE(hasUnregisterArgument({"/x/Tovelin", "--Unregister", "--unregister=1"}));
}

TEST(ProcessEntry, UnregisteringPrintsTwoLinesAndReportsAFailureAsOne) {
    auto item = std::make_shared<LoginItem>();
    auto previous = LoginItem::install(item);
    item->setStatus(platform::system::LoginItemStatus::enabled);

    std::ostringstream succeeded;
    EXPECT_EQ(unregisterFromBackgroundServices(succeeded), 0);
    EXPECT_EQ(succeeded.str(),
              "[Tovelin] Unregistering from background services...\n"
              "[Tovelin] Successfully unregistered.\n");
    EXPECT_EQ(item->status(), platform::system::LoginItemStatus::notRegistered);

    // The injected fault makes the next unregistering fail; the opening line is still printed
    // first and the result becomes 1.
    item->injectFault({});
    std::ostringstream failed;
    EXPECT_EQ(unregisterFromBackgroundServices(failed), 1);
    EXPECT_EQ(failed.str(),
              "[Tovelin] Unregistering from background services...\n"
              "[Tovelin] Failed to unregister: The operation couldn’t be completed. "
              "(SMAppServiceErrorDomain error 2.)\n");
    LoginItem::install(previous);
}

// No value means a match. A longer identifier with the right beginning is still refused, and a
// missing one is reported as (unknown).
TEST(ProcessEntry, OnlyTheProductionBundleIdentifierRuns) {
    EXPECT_EQ(bundleIdentifierMismatch("com.tovelin.app"), std::nullopt);
    EXPECT_EQ(bundleIdentifierMismatch("com.tovelin.app.debug"),
              "Release build must use production bundle ID (com.tovelin.app). Found: "
              "com.tovelin.app.debug");
    EXPECT_EQ(bundleIdentifierMismatch(std::nullopt),
              "Release build must use production bundle ID (com.tovelin.app). Found: (unknown)");
}

}  // namespace
}  // namespace tovelin
