// The main application's login item: status, registration that may wait for approval, failures
// on demand, the call log, and a scenario's login item.
#include "platform/system/LoginItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

namespace tovelin::platform::system {
namespace {

// Gives each test a fresh login item as the current one and puts the earlier one back afterwards.
class LoginItemTest : public ::testing::Test {
  protected:
    void SetUp() override { previous = LoginItem::install(std::make_shared<LoginItem>()); }
    void TearDown() override { LoginItem::install(previous); }
    LoginItem& item() { return *LoginItem::current(); }
    std::shared_ptr<LoginItem> previous;
};

TEST_F(LoginItemTest, RegisterAndUnregisterChangeTheStatusAndWaitForApprovalWhenAsked) {
    EXPECT_EQ(item().status(), LoginItemStatus::notRegistered);
    ASSERT_TRUE(item().registerItem());
    EXPECT_EQ(item().status(), LoginItemStatus::enabled);
    ASSERT_TRUE(item().registerItem());  // already on: nothing changes
    EXPECT_EQ(item().status(), LoginItemStatus::enabled);
    ASSERT_TRUE(item().unregisterItem());
    EXPECT_EQ(item().status(), LoginItemStatus::notRegistered);

    // From now on a registration succeeds but stops at `requiresApproval`; it takes `approve` to
    // turn the item on.
    item().setRequiresApproval(true);
    ASSERT_TRUE(item().registerItem());
    EXPECT_EQ(item().status(), LoginItemStatus::requiresApproval);
    item().approve();
    EXPECT_EQ(item().status(), LoginItemStatus::enabled);
    // The repeated registration is logged although it changed nothing, while the approval, which
    // is not a call of the application, does not appear.
    EXPECT_EQ(item().callLog(),
              (std::vector<LoginItemOperation>{
                  LoginItemOperation::registerItem, LoginItemOperation::registerItem,
                  LoginItemOperation::unregisterItem, LoginItemOperation::registerItem}));
}

TEST_F(LoginItemTest, InjectedFailuresLeaveTheStatusAndRunOut) {
    // Strikes registrations only, with the given error, and just once.
    item().injectFault({LoginItemOperation::registerItem,
                        makeError(loginItemErrorDomain, LoginItemErrorCode::launchDeniedByUser,
                                  "Operation not permitted"),
                        1});
    auto refused = item().registerItem();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, LoginItemErrorCode::launchDeniedByUser);
    EXPECT_EQ(item().status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(item().registerItem());  // the fault was used up

    // Without an operation the fault hits any call, and a count of -1 never runs out: both
    // attempts fail, and only `clearFaults` ends it.
    item().injectFault({std::nullopt, {}, -1});
    EXPECT_FALSE(item().unregisterItem());
    EXPECT_FALSE(item().unregisterItem());
    // Still on from the registration that succeeded above; the refused calls did not touch it.
    EXPECT_EQ(item().status(), LoginItemStatus::enabled);
    item().clearFaults();
    EXPECT_TRUE(item().unregisterItem());
}

TEST_F(LoginItemTest, ScenarioLoginItemIsReadWholeOrNotAtAll) {
    ASSERT_TRUE(item().loadFromJson({{"status", "requiresApproval"}}));
    EXPECT_EQ(item().status(), LoginItemStatus::requiresApproval);
    // The last entry is the telling one: its status is valid and only the second field is wrong.
    // Read piece by piece, it would leave the item enabled.
    for (const auto& bad :
         {nlohmann::json::array(), nlohmann::json{{"status", "on"}}, nlohmann::json{{"status", 1}},
          nlohmann::json{{"status", "enabled"}, {"requiresApproval", "yes"}}}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_FALSE(item().loadFromJson(bad));
        EXPECT_EQ(item().status(), LoginItemStatus::requiresApproval);
    }
    // A scenario sets both the starting status and whether approval is needed, so the registration
    // that follows ends at `requiresApproval`.
    ASSERT_TRUE(item().loadFromJson({{"status", "notRegistered"}, {"requiresApproval", true}}));
    ASSERT_TRUE(item().registerItem());
    EXPECT_EQ(item().status(), LoginItemStatus::requiresApproval);
}

}  // namespace
}  // namespace tovelin::platform::system
