// The keychain service: keychain statuses, the user-defaults fallback and the test-host mode.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SettingsTestEnvironment.h"
#include "SettingsTestNames.h"
#include "settings/KeychainService.h"

namespace tovelin {
namespace {

namespace sys = platform::system;

// GoogleTest builds a new fixture for each test, so env and what is stored through it start
// afresh. Without further setup env is in test-host mode; liveService() leaves it.
class KeychainServiceTest : public ::testing::Test {
  protected:
    /// A service that talks to the keychain (no test host).
    KeychainService liveService() {
        // The switch comes before the construction, so the new service sees no test host and talks
        // to the keychain.
        env.setTestHost(false);
        return KeychainService(kService);
    }
    // The older store of fallback values. Its name must match the one the service derives, or the
    // migration tests would plant values where nothing looks.
    platform::UserDefaults legacySuite() {
        return *platform::UserDefaults::suite(std::string(kService) + ".no-keychain");
    }
    // Repeats the service's key layout: "name" becomes "vell.no-keychain.", the service name, then
    // ".name". Both suites use the same key.
    std::string fallbackKey(const std::string& key) {
        return "vell.no-keychain." + std::string(kService) + "." + key;
    }

    tovelin::testing::SettingsTestEnvironment env;
};

TEST_F(KeychainServiceTest, TestHostDetection) {
    EXPECT_TRUE(KeychainService(kService).usesFallbackStorage);
    env.setTestHost(false);
    EXPECT_FALSE(KeychainService(kService).isTestEnvironment);
    // The environment variable is enough by itself, even though the test-host switch is off.
    env.context().environment["XCTestConfigurationFilePath"] = "/x";
    EXPECT_TRUE(KeychainService(kService).isTestEnvironment);
}

TEST_F(KeychainServiceTest, ReadsByKeychainStatus) {
    // fallsBack tells whether a read that meets this status should answer from user defaults
    // instead of failing.
    struct Case {
        const char* name;
        sys::OSStatus status;
        bool fallsBack;
    };
    const std::vector<Case> cases = {
        {"interaction not allowed", sys::errSecInteractionNotAllowed, true},
        {"not found", sys::errSecItemNotFound, true},
        {"auth failed", sys::errSecAuthFailed, true},
        {"user cancelled", sys::errSecUserCanceled, true},
        {"write permission", sys::errSecWrPerm, true},
        {"other", sys::errSecMissingEntitlement, false},
    };
    KeychainService service = liveService();
    // The keychain stays empty, so any value read below must have come from these two entries.
    ASSERT_TRUE(service.fallbackDefaults.set(fallbackKey("name"), "from defaults"));
    ASSERT_TRUE(service.fallbackDefaults.set(fallbackKey("flag"), "YES"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row's fault has to go first, or its status could answer in place of this
        // one. The new fault must last for two reads, as the string and the bool are both read
        // under it.
        env.keychain->clearFaults();
        env.keychain->injectFault({sys::KeychainOperation::copyMatching, std::nullopt, c.status});
        auto text = service.readString("name");
        auto flag = service.readBool("flag");
        if (c.fallsBack) {
            ASSERT_TRUE(text);
            EXPECT_EQ(*text, "from defaults");
            EXPECT_EQ(*flag, true);
        } else {
            // A status outside the tolerated ones is passed on unchanged although the defaults
            // hold a value. The expected description belongs to the single such row; another one
            // would need its own text.
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error().status, c.status);
            EXPECT_EQ(text.error().description(), "A required entitlement isn't present.");
            EXPECT_FALSE(flag);
        }
    }
    env.keychain->clearFaults();
    // Reads forbid any authentication interface.
    for (const auto& call : env.keychain->callLog()) {
        EXPECT_TRUE(call.noAuthenticationUI);
    }
}

TEST_F(KeychainServiceTest, KeychainItemValues) {
    struct Case {
        const char* name;
        sys::KeychainData data;
        std::optional<std::string> text;
        std::optional<bool> flag;
    };
    // As a flag, the single byte 1 is true and the other contents here are false, "hi" and no
    // bytes included. As text, bytes that are not UTF-8 give none. std::string(1, '\0') is spelled
    // out because a literal would end at its zero byte.
    const std::vector<Case> cases = {
        {"one", {1}, std::string("\x01"), true},
        {"zero", {0}, std::string(1, '\0'), false},
        {"empty", {}, std::string(), false},
        {"text", {'h', 'i'}, std::string("hi"), false},
        {"invalid UTF-8", {0xFF, 0xFE}, std::nullopt, false},
        {"surrogate", {0xED, 0xA0, 0x80}, std::nullopt, false},
    };
    KeychainService service = liveService();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.keychain->preload({kService, "k", c.data});
        // The star takes the successful result, and what is compared is the optional inside.
        // Undecodable bytes are therefore a success without a value, not an error.
        EXPECT_EQ(*service.readString("k"), c.text);
        EXPECT_EQ(*service.readBool("k"), c.flag);
    }
    // Status 0 means success, yet with the last field set both reads give none, although an item
    // is stored under "k".
    env.keychain->injectFault({sys::KeychainOperation::copyMatching, std::nullopt, 0, true});
    EXPECT_EQ(*service.readString("k"), std::nullopt);
    EXPECT_EQ(*service.readBool("k"), std::nullopt);
}

TEST_F(KeychainServiceTest, FallbackBooleansAndTheLegacySuite) {
    struct Case {
        const char* stored;
        std::optional<bool> expected;
    };
    // Letter case does not matter, as "No" and "FALSE" show. Unknown text gives none, not false,
    // which differs from keychain items, where unknown bytes read as false.
    const std::vector<Case> cases = {{"YES", true},           {"true", true},    {"1", true},
                                     {"No", false},           {"FALSE", false},  {"0", false},
                                     {"maybe", std::nullopt}, {"", std::nullopt}};
    KeychainService service(kService);  // test host: fallback only
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(service.fallbackDefaults.set(fallbackKey("b"), c.stored));
        EXPECT_EQ(*service.readBool("b"), c.expected);
    }

    ASSERT_TRUE(service.legacyFallbackDefaults.has_value());
    // The value exists in the legacy suite alone. Reading it returns it and moves it: afterwards
    // it is gone there and present in the current defaults.
    ASSERT_TRUE(legacySuite().set(fallbackKey("old"), "kept"));
    EXPECT_EQ(*service.readString("old"), "kept");
    EXPECT_FALSE(legacySuite().string(fallbackKey("old")).has_value());
    EXPECT_EQ(service.fallbackDefaults.string(fallbackKey("old")), "kept");
    EXPECT_EQ(*service.readString("missing"), std::nullopt);
    EXPECT_TRUE(env.keychain->callLog().empty());  // a test host never touches the keychain
}

TEST_F(KeychainServiceTest, FallbackWritesAndDeletes) {
    KeychainService service(kService);
    ASSERT_TRUE(legacySuite().set(fallbackKey("k"), "old"));
    // The write must also clear the legacy copy. If "old" stayed behind, a later read that found
    // nothing in the current store could bring it back.
    ASSERT_TRUE(service.setString("new", "k"));
    EXPECT_EQ(service.fallbackDefaults.string(fallbackKey("k")), "new");
    EXPECT_FALSE(legacySuite().string(fallbackKey("k")).has_value());
    // Planted again so that the delete has two copies to remove. With the legacy one left, the
    // readString below would return "old" instead of none.
    ASSERT_TRUE(legacySuite().set(fallbackKey("k"), "old"));
    ASSERT_TRUE(service.deleteValue("k"));
    EXPECT_EQ(*service.readString("k"), std::nullopt);
    // Deleting is about the end state, so a key that was not there counts as success.
    EXPECT_TRUE(service.deleteValue("never-stored"));
}

TEST_F(KeychainServiceTest, KeychainWrites) {
    KeychainService service = liveService();
    ASSERT_TRUE(service.setString("first", "k"));  // update finds nothing: added
    // This time the item exists and is updated in place; the bytes checked below are the second
    // value, without a terminator.
    ASSERT_TRUE(service.setString("second", "k"));
    auto item = env.keychain->item(kService, "k");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->data, (sys::KeychainData{'s', 'e', 'c', 'o', 'n', 'd'}));
    EXPECT_EQ(item->accessibility, sys::KeychainAccessibility::afterFirstUnlock);

    // A locked keychain refuses the write and the caller is told. A read that meets this same
    // status falls back to the defaults, but a write must not seem stored when it was not.
    env.keychain->setLocked(true);
    auto refused = service.setString("third", "k");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, sys::errSecInteractionNotAllowed);
    EXPECT_EQ(refused.error().description(), "User interaction is not allowed.");
    env.keychain->setLocked(false);

    // The account has to be new: the update finds nothing under "fresh", so the service goes on to
    // add, where the fault waits. "k" would have been updated without reaching it. A status with
    // no known text is described by its number.
    env.keychain->injectFault({sys::KeychainOperation::add, std::nullopt, -4242});
    auto failedAdd = service.setString("x", "fresh");
    ASSERT_FALSE(failedAdd);
    EXPECT_EQ(failedAdd.error().description(), "Keychain error (-4242)");
}

TEST_F(KeychainServiceTest, KeychainDeletes) {
    struct Case {
        sys::OSStatus status;
        bool succeeds;
    };
    // The five statuses that make a read fall back count as success here, along with success
    // itself. The entitlement error is again the one that surfaces.
    const std::vector<Case> cases = {
        {sys::errSecSuccess, true},
        {sys::errSecUserCanceled, true},
        {sys::errSecWrPerm, true},
        {sys::errSecInteractionNotAllowed, true},
        {sys::errSecItemNotFound, true},
        {sys::errSecAuthFailed, true},
        {sys::errSecMissingEntitlement, false},
    };
    KeychainService service = liveService();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The preceding row removed the fallback copy, so it is stored anew; otherwise the check
        // at the end of the loop would pass without proving anything.
        ASSERT_TRUE(service.fallbackDefaults.set(fallbackKey("k"), "v"));
        env.keychain->clearFaults();
        env.keychain->injectFault({sys::KeychainOperation::remove, std::nullopt, c.status});
        EXPECT_EQ(service.deleteValue("k").has_value(), c.succeeds);
        // Whatever the keychain said, the fallback copy is gone.
        EXPECT_FALSE(service.fallbackDefaults.string(fallbackKey("k")).has_value());
    }
    env.keychain->clearFaults();
    EXPECT_TRUE(service.deleteValue("nothing-anywhere"));
}

}  // namespace
}  // namespace tovelin
