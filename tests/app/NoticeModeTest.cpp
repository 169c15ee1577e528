/*
 * Decides when the notice mode applies and which hidden applications it can name. The first test
 * feeds environments and system versions to a pure decision. The second writes settings files into
 * a temporary process context and resolves the pinned identifiers through a local lookup, so no
 * installed application matters.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/RiziroDiriNotice.h"
#include "platform/foundation/FileSystem.h"

namespace tovelin {
namespace {

TEST(NoticeMode, StartsFromMacOS27OrTheExactFlagButNeverUnderTheHarness) {
    using Environment = std::map<std::string, std::string>;
    struct Row {
        const char* name;
        Environment environment;
        int major;
        bool notice;
    };
    // Only the exact text 1 sets the flag. The harness variable wins over both version and flag,
    // and its mere presence counts, even with an empty value.
    const Row rows[] = {
        {"macOS 26", {}, 26, false},
        {"macOS 27", {}, 27, true},
        {"macOS 28", {}, 28, true},
        {"macOS 26 with the flag", {{"TOVELIN_SHOW_MACOS27_NOTICE", "1"}}, 26, true},
        {"macOS 26 with true", {{"TOVELIN_SHOW_MACOS27_NOTICE", "true"}}, 26, false},
        {"macOS 27 under the harness", {{"XCTestConfigurationFilePath", ""}}, 27, false},
        {"flag under the harness",
         {{"XCTestConfigurationFilePath", "/x"}, {"TOVELIN_SHOW_MACOS27_NOTICE", "1"}},
         26,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shouldShowMacOS27Notice(row.environment, {row.major, 0, 0}), row.notice);
    }
}

TEST(NoticeMode, NamesEachInstalledApplicationWithAPinOnce) {
    platform::TemporaryProcessContext context;
    const std::string file =
        context.context().applicationSupportDirectory() + "/Tovelin/settings.json";
    // Answers with a file URL for one application and plain paths for the others, so both forms
    // must yield a name; an unknown identifier yields none.
    auto locate = [](const std::string& bundleIdentifier) -> std::optional<std::string> {
        if (bundleIdentifier == "com.example.wifi") {
            return "file:///Applications/WiFi%20Tool.app/";
        }
        if (bundleIdentifier == "com.example.zeta") {
            return "/Applications/zeta.app";
        }
        if (bundleIdentifier == "com.example.Zeta") {
            return "/Applications/Zeta.app";
        }
        return std::nullopt;
    };
    ASSERT_TRUE(platform::FileSystem::current()->createDirectory(
        context.context().applicationSupportDirectory() + "/Tovelin"));
    // The lambda returns nothing because ASSERT_TRUE needs a void function; a failure leaves only
    // the lambda, not the test.
    auto write = [&](const std::string& text) {
        ASSERT_TRUE(platform::FileSystem::current()->writeFile(file, text));
    };

    write(R"({"alwaysHiddenPinnedItemIds": [
        "com.apple.menuextra.battery", "com.example.zeta", "com.example.wifi::axid:net",
        "com.example.wifi::statusItem:1", "com.example.wifi", "com.example.gone::axid:x",
        "com.example.Zeta"], "other": 1})");
    // Three pins of one application give a single WiFi Tool, with %20 decoded and the .app ending
    // removed. Names come back sorted rather than in file order, and Zeta and zeta remain two
    // entries.
    EXPECT_EQ(hiddenAppNamesFromSettingsFile(std::nullopt, locate),
              (std::vector<std::string>{"WiFi Tool", "Zeta", "zeta"}));

    // The last text holds one valid identifier beside a number: a single wrong element discards
    // the whole list.
    for (const char* broken : {"", "not json", "[]", R"({"alwaysHiddenPinnedItemIds": "x"})",
                               R"({"alwaysHiddenPinnedItemIds": ["com.example.zeta", 3]})"}) {
        SCOPED_TRACE(broken);
        write(broken);
        EXPECT_TRUE(hiddenAppNamesFromSettingsFile(std::nullopt, locate).empty());
    }
    EXPECT_TRUE(hiddenAppNamesFromSettingsFile(file + ".missing", locate).empty());
}

}  // namespace
}  // namespace tovelin
