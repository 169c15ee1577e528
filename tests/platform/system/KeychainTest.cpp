// The simulated keychain: items by service and account, the statuses callers tell apart, faults
// and the call log.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/system/Keychain.h"

namespace tovelin::platform::system {
namespace {

const KeychainQuery kQuery{"com.tovelin.app", "token", /*noAuthenticationUI=*/true};
const KeychainData kBytes{'a', 'b'};

TEST(KeychainTest, ItemsAreKeyedByServiceAndAccount) {
    Keychain keychain;
    // On an empty keychain reading and updating both report a missing item; an update does not
    // create one.
    EXPECT_EQ(keychain.copyMatching(kQuery).status, errSecItemNotFound);
    EXPECT_EQ(keychain.update(kQuery, kBytes, KeychainAccessibility::afterFirstUnlock),
              errSecItemNotFound);
    EXPECT_EQ(keychain.add(kQuery, kBytes, KeychainAccessibility::afterFirstUnlock), errSecSuccess);
    // A second add under the same service and account is refused and does not overwrite; changing
    // an item takes an update.
    EXPECT_EQ(keychain.add(kQuery, kBytes, KeychainAccessibility::afterFirstUnlock),
              errSecDuplicateItem);
    auto read = keychain.copyMatching(kQuery);
    EXPECT_EQ(read.status, errSecSuccess);
    EXPECT_EQ(read.data, kBytes);
    // The same account name under another service is a different item.
    EXPECT_EQ(keychain.copyMatching({"other.service", "token"}).status, errSecItemNotFound);
    // An update replaces the accessibility along with the data.
    EXPECT_EQ(keychain.update(kQuery, {'z'}, KeychainAccessibility::whenUnlocked), errSecSuccess);
    EXPECT_EQ(keychain.item("com.tovelin.app", "token")->data, KeychainData{'z'});
    EXPECT_EQ(keychain.item("com.tovelin.app", "token")->accessibility,
              KeychainAccessibility::whenUnlocked);
    EXPECT_EQ(keychain.remove(kQuery), errSecSuccess);
    // The first remove took the item away, so the second finds nothing and says so.
    EXPECT_EQ(keychain.remove(kQuery), errSecItemNotFound);
    EXPECT_TRUE(keychain.items().empty());
}

TEST(KeychainTest, PreloadLockAndFaults) {
    Keychain keychain;
    keychain.preload({"com.tovelin.app", "token", kBytes});
    EXPECT_EQ(keychain.copyMatching(kQuery).data, kBytes);

    keychain.setLocked(true);
    // The item is there, but while the keychain is locked both reading and updating are refused,
    // with a status other than the one for a missing item.
    EXPECT_EQ(keychain.copyMatching(kQuery).status, errSecInteractionNotAllowed);
    EXPECT_EQ(keychain.update(kQuery, kBytes, KeychainAccessibility::afterFirstUnlock),
              errSecInteractionNotAllowed);
    // Unlocked again before the fault cases, the last of which expects an update to go through.
    keychain.setLocked(false);

    // One fault to inject, the operation then tried on `kQuery`, and the status it must return.
    struct Case {
        KeychainFault fault;
        KeychainOperation operation;
        OSStatus expected;
    };
    // A fault's operation and account narrow down what it hits, and an empty one matches anything:
    // the second case names no operation, only the account "token", and still strikes the remove.
    const std::vector<Case> cases = {
        {{KeychainOperation::copyMatching, std::nullopt, errSecAuthFailed, false, 1},
         KeychainOperation::copyMatching,
         errSecAuthFailed},
        {{std::nullopt, "token", errSecUserCanceled, false, 1},
         KeychainOperation::remove,
         errSecUserCanceled},
        {{KeychainOperation::update, std::nullopt, errSecWrPerm, false, 1},
         KeychainOperation::update,
         errSecWrPerm},
        {{KeychainOperation::add, "other", errSecMissingEntitlement, false, 1},
         KeychainOperation::update,
         errSecSuccess},  // another account: no fault
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // A fault that was not hit stays armed, so it is cleared before the next case.
        keychain.clearFaults();
        keychain.injectFault(c.fault);
        OSStatus status = 0;
        switch (c.operation) {
            case KeychainOperation::copyMatching:
                status = keychain.copyMatching(kQuery).status;
                break;
            case KeychainOperation::update:
                status = keychain.update(kQuery, kBytes, KeychainAccessibility::afterFirstUnlock);
                break;
            case KeychainOperation::add:
                status = keychain.add(kQuery, kBytes, KeychainAccessibility::afterFirstUnlock);
                break;
            case KeychainOperation::remove:
                status = keychain.remove(kQuery);
                break;
        }
        EXPECT_EQ(status, c.expected);
    }
    // The last case's fault is for another operation and account and was never used up.
    keychain.clearFaults();
    ASSERT_TRUE(keychain.item("com.tovelin.app", "token"));  // the faulted remove removed nothing

    // A fault with status 0 and its fourth field set makes a read report success and yet bring no
    // data, a combination callers have to cope with.
    keychain.injectFault({KeychainOperation::copyMatching, std::nullopt, 0, true, 1});
    auto odd = keychain.copyMatching(kQuery);
    EXPECT_EQ(odd.status, errSecSuccess);
    EXPECT_FALSE(odd.data.has_value());
    EXPECT_TRUE(keychain.copyMatching(kQuery).data.has_value());  // used up
}

TEST(KeychainTest, CallLogAndMessages) {
    Keychain keychain;
    (void)keychain.copyMatching(kQuery);
    (void)keychain.add({"s", "a", false}, kBytes, KeychainAccessibility::afterFirstUnlock);
    // Calls are logged in order whatever their outcome: the first one found nothing and is listed
    // all the same. The last field repeats the query's wish for no authentication prompt.
    EXPECT_EQ(keychain.callLog(),
              (std::vector<KeychainCall>{
                  {KeychainOperation::copyMatching, "com.tovelin.app", "token", true},
                  {KeychainOperation::add, "s", "a", false}}));
    EXPECT_EQ(keychainErrorMessage(errSecInteractionNotAllowed),
              "User interaction is not allowed.");
    // A status without a known message gives an empty optional, not a made-up text.
    EXPECT_FALSE(keychainErrorMessage(-99999).has_value());

    auto mine = std::make_shared<Keychain>();
    // `install` returns the keychain that was current before, which is put back at the end so that
    // later tests do not run on this one.
    auto previous = Keychain::install(mine);
    EXPECT_EQ(Keychain::current(), mine);
    Keychain::install(previous);
}

}  // namespace
}  // namespace tovelin::platform::system

namespace tovelin::platform::system {
namespace {

TEST(KeychainTest, ScenarioPreload) {
    Keychain keychain;
    // An item's content comes either as base64 in "data", where "AQ==" is the single byte 1, or as
    // plain text in "string", taken byte for byte.
    ASSERT_TRUE(keychain.preloadFromJson(nlohmann::json::parse(R"({
        "items": [{"service": "com.tovelin.app", "account": "flag", "data": "AQ=="},
                  {"service": "com.tovelin.app", "account": "name", "string": "Ada"}]})")));
    EXPECT_EQ(keychain.item("com.tovelin.app", "flag")->data, KeychainData{1});
    EXPECT_EQ(keychain.item("com.tovelin.app", "name")->data, (KeychainData{'A', 'd', 'a'}));
    // In turn: not an object, a lock that is no boolean, an item without an account, broken
    // base64, and an item without content. The last one begins with a valid lock, which must not
    // take effect when the item after it fails.
    for (const char* bad : {R"([])", R"({"locked": 1})", R"({"items": [{"service": "s"}]})",
                            R"({"items": [{"service": "s", "account": "a", "data": "%%"}]})",
                            R"({"locked": true, "items": [{"service": "s", "account": "a"}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(keychain.preloadFromJson(nlohmann::json::parse(bad)));
    }
    EXPECT_EQ(keychain.items().size(), 2u);  // nothing of a malformed scenario was applied
    // Would be refused had the lock from the last malformed scenario been applied.
    EXPECT_EQ(keychain.copyMatching({"com.tovelin.app", "flag"}).status, errSecSuccess);
    // The items may be left out: a scenario can set the lock alone.
    ASSERT_TRUE(keychain.preloadFromJson(nlohmann::json::parse(R"({"locked": true})")));
    EXPECT_EQ(keychain.copyMatching({"com.tovelin.app", "flag"}).status,
              errSecInteractionNotAllowed);
}

}  // namespace
}  // namespace tovelin::platform::system
