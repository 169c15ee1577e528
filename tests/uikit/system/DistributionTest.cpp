// The distribution channel, App Store detection, update eligibility and test-run detection.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../UikitTestSupport.h"
#include "platform/foundation/FileSystem.h"
#include "uikit/system/VellDistribution.h"
#include "uikit/system/VellInstallLocation.h"

namespace tovelin {
namespace {

using platform::appkit::Bundle;
using test::UikitTest;

class DistributionTest : public UikitTest {
  protected:
    Bundle bundle(nlohmann::json info, std::string path = "/Applications/Tovelin.app") {
        return Bundle(std::string("com.tovelin.app"), std::move(path), std::move(info));
    }
};

TEST_F(DistributionTest, DeclaredChannels) {
    using C = VellDistributionChannel;
    struct Row {
        const char* name;
        nlohmann::json value;
        std::optional<C> channel;
    };
    const std::vector<Row> rows = {
        {"direct", "direct", C::direct},
        {"mixed case with white space around", "  AppStore\n", C::appStore},
        {"hyphenated", "app-store", C::appStore},
        {"underscored", "APP_STORE", C::appStore},
        {"an inner space is not recognised", "App Store", std::nullopt},
        {"setapp", "Setapp", C::setapp},
        {"a number counts as not declared", 3, std::nullopt},
        {"a Boolean counts as not declared", true, std::nullopt},
        {"blank", "   ", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(detectDistributionChannel(bundle({{"VellDistributionChannel", r.value}})),
                  r.channel);
    }
    EXPECT_EQ(detectDistributionChannel(bundle(nlohmann::json::object())), std::nullopt);
    EXPECT_EQ(infoDictionaryString("AppStoreProductID", bundle({{"AppStoreProductID", " 123 "}})),
              "123");
}

TEST_F(DistributionTest, AppStoreBuildsWithAndWithoutADeclaredChannel) {
    EXPECT_TRUE(isAppStoreDistribution(bundle({{"AppStoreProductID", "123"}})));
    EXPECT_FALSE(isAppStoreDistribution(bundle(nlohmann::json::object())));
    EXPECT_FALSE(isAppStoreDistribution(bundle({{"AppStoreProductID", "  "}})));
    EXPECT_FALSE(isAppStoreDistribution(
        bundle({{"AppStoreProductID", "123"}, {VellUpdateFeedURLKey, "https://example.com/f"}})));
    EXPECT_FALSE(isAppStoreDistribution(
        bundle({{"AppStoreProductID", "123"}, {"VellDistributionChannel", "direct"}})));
    EXPECT_TRUE(isAppStoreDistribution(bundle({{"VellDistributionChannel", "appstore"}})));

    // An embedded update framework makes it a direct build.
    auto framework = VellInstallLocation::diskPath(
        std::string("/Applications/Tovelin.app/Contents/Frameworks/") +
        VellUpdateFrameworkFolderName);
    ASSERT_TRUE(platform::FileSystem::current()->createDirectory(framework));
    EXPECT_TRUE(hasEmbeddedUpdateFramework(bundle({})));
    EXPECT_FALSE(isAppStoreDistribution(bundle({{"AppStoreProductID", "123"}})));
    EXPECT_FALSE(hasEmbeddedUpdateFramework(bundle({}, "/Applications/Other.app")));
}

TEST_F(DistributionTest, UpdateEligibility) {
    using E = VellUpdateEligibility;
    const std::string home = "/Users/ada";
    EXPECT_EQ(evaluateUpdateEligibility("com.tovelin.app", "com.tovelin.app",
                                        "/Applications/Tovelin.app", home),
              E::eligible);
    EXPECT_EQ(evaluateUpdateEligibility("com.tovelin.app.dev", "com.tovelin.app",
                                        "/Applications/Tovelin.app", home),
              E::nonReleaseBundle);
    EXPECT_EQ(evaluateUpdateEligibility(std::nullopt, "com.tovelin.app",
                                        "/Applications/Tovelin.app", home),
              E::nonReleaseBundle);
    EXPECT_EQ(evaluateUpdateEligibility("com.tovelin.app", "com.tovelin.app",
                                        "/Users/ada/Downloads/Tovelin.app", home),
              E::notInstalledInApplications);
    EXPECT_EQ(message(E::notInstalledInApplications),
              "Updates are available after the app is opened from your Applications folder.");
    EXPECT_TRUE(isEligible(E::eligible));
    EXPECT_FALSE(isEligible(E::nonReleaseBundle));
}

TEST_F(DistributionTest, TestRunDetection) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> environment;
        std::string processName;
        std::optional<std::string> identifier;
        std::string path;
        bool testRun;
    };
    const std::vector<Row> rows = {
        {"configuration key, any value",
         {{"XCTestConfigurationFilePath", ""}},
         "Tovelin",
         "com.tovelin.app",
         "/Applications/Tovelin.app",
         true},
        {"session key",
         {{"XCTestSessionIdentifier", "1"}},
         "Tovelin",
         "com.tovelin.app",
         "/Applications/Tovelin.app",
         true},
        {"process named xctest",
         {},
         "xctest",
         "com.tovelin.app",
         "/Applications/Tovelin.app",
         true},
        {"a .xctest bundle", {}, "Tovelin", std::nullopt, "/tmp/TovelinTests.xctest", true},
        {"no identifier", {}, "Tovelin", std::nullopt, "/Applications/Tovelin.app", false},
        {"identifier ending Tests",
         {},
         "Tovelin",
         "com.tovelin.appTests",
         "/Applications/Tovelin.app",
         true},
        {"identifier containing xctest",
         {},
         "Tovelin",
         "com.apple.xctest.host",
         "/Applications/Tovelin.app",
         true},
        {"case matters", {}, "XCTest", "com.tovelin.apptests", "/Applications/Tovelin.app", false},
        {"the release app", {}, "Tovelin", "com.tovelin.app", "/Applications/Tovelin.app", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(isRunningUnderTests(r.environment, r.processName, r.identifier, r.path),
                  r.testRun);
    }
}

}  // namespace
}  // namespace tovelin
