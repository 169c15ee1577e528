/*
 * Tests the per-process settings that tell other code where its home, temporary and desktop
 * folders are and what the process is. A temporary context takes the place of the current one for
 * its lifetime, with folders of its own. Further tests cover how paths are mapped into those
 * folders and how bundle values and system versions are read.
 */
#include "platform/foundation/ProcessContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

namespace tovelin::platform {
namespace {

TEST(ProcessContext, TestContextIsPrivateAndPutsThePreviousBack) {
    auto before = ProcessContext::current();
    // Kept outside the block, because the folder's removal can be checked only after the temporary
    // context is gone.
    std::string root;
    {
        TemporaryProcessContext test;
        root = test.root();
        auto current = ProcessContext::current();
        // Both refer to one object, not to copies. That is why the change to the environment below
        // is seen at once through current().
        EXPECT_EQ(current.get(), &test.context());
        EXPECT_NE(current->home, before->home);
        EXPECT_NE(current->tmp, "/tmp");
        EXPECT_TRUE(std::filesystem::is_directory(current->home));
        EXPECT_TRUE(std::filesystem::is_directory(current->tmp));
        EXPECT_TRUE(std::filesystem::is_directory(current->desktopRoot));
        EXPECT_EQ(current->localeIdentifier, "en_US");
        EXPECT_EQ(current->timeZoneIdentifier, "UTC");
        EXPECT_TRUE(current->isRunningUnderTestHost);
        EXPECT_EQ(current->mainBundle.bundleIdentifier, "com.tovelin.app");
        EXPECT_EQ(current->operatingSystemVersion.majorVersion, 15);

        test.context().environment["TOVELIN_FORCE_ANCHOR_ON_LAUNCH"] = "1";
        EXPECT_EQ(ProcessContext::current()->environmentValue("TOVELIN_FORCE_ANCHOR_ON_LAUNCH"),
                  "1");
        // The context says it runs under a test host even though this variable is not in its
        // environment.
        EXPECT_EQ(ProcessContext::current()->environmentValue("XCTestConfigurationFilePath"),
                  std::nullopt);
    }
    // The very same context object is back, and the folder is deleted together with its contents.
    EXPECT_EQ(ProcessContext::current(), before);
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(ProcessContext, PathsMapHomeAndTmpOnly) {
    TemporaryProcessContext test;
    const auto& c = test.context();
    struct Row {
        const char* input;
        std::string expected;
    };
    // A prefix counts only as a whole path component. So /tmp and /tmp/x are moved, but /tmpfile
    // is not, and ~ is replaced alone or before a slash, but not in ~other.
    const Row rows[] = {
        {"~", c.home},
        {"~/Library/Preferences/com.tovelin.app.plist",
         c.home + "/Library/Preferences/com.tovelin.app.plist"},
        {"/tmp", c.tmp},
        {"/tmp/tovelin_lifecycle_breadcrumb.log", c.tmp + "/tovelin_lifecycle_breadcrumb.log"},
        {"/tmpfile", "/tmpfile"},
        {"~other/x", "~other/x"},
        {"/Applications/Bar.app", "/Applications/Bar.app"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(c.path(row.input), row.expected);
    }
    // path() leaves /Applications alone, while desktopPath() puts the desktop root in front of it.
    EXPECT_EQ(c.desktopPath("/Applications/Bar.app"), c.desktopRoot + "/Applications/Bar.app");
    EXPECT_EQ(c.preferencesDirectory(), c.home + "/Library/Preferences");
    EXPECT_EQ(c.applicationSupportDirectory(), c.home + "/Library/Application Support");
}

TEST(ProcessContext, BundleInfoAndVersion) {
    MainBundle bundle;
    bundle.infoDictionary = {{"CFBundleVersion", "42"}, {"AppStoreProductID", 123}};
    EXPECT_EQ(bundle.infoString("CFBundleVersion"), "42");
    EXPECT_EQ(bundle.infoString("AppStoreProductID"), std::nullopt);  // not text
    // infoValue hands out whatever is stored, even a number, and gives null only for an absent
    // key. infoString reports both cases as no value.
    ASSERT_NE(bundle.infoValue("AppStoreProductID"), nullptr);
    EXPECT_EQ(bundle.infoValue("Missing"), nullptr);

    OperatingSystemVersion version{14, 5, 0};
    EXPECT_EQ(version.text(), "14.5.0");
    // Parts that are left out don't raise the demand, so 14.5.0 satisfies 14 and 14.5. It fails
    // 14.5.1 on the last part, and 15 on the first, whatever its minor number is.
    EXPECT_TRUE(version.isAtLeast(14));
    EXPECT_TRUE(version.isAtLeast(14, 5));
    EXPECT_FALSE(version.isAtLeast(15));
    EXPECT_FALSE(version.isAtLeast(14, 5, 1));
}

}  // namespace
}  // namespace tovelin::platform
