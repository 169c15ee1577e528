// The diagnostics report: what collection gathers, how redaction hides what identifies the user,
// the Markdown it renders and the new-issue address it builds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SupportTestSupport.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/URL.h"
#include "platform/system/SystemControl.h"
#include "uikit/support/VellDiagnostics.h"

namespace tovelin {
namespace {

using test::UikitTest;

class DiagnosticsTest : public UikitTest {
  protected:
    void SetUp() override {
        platform::LogStore::shared()->clear();
        desktop.context().mainBundle.infoDictionary = {{"CFBundleShortVersionString", "2.4.1"},
                                                       {"CFBundleVersion", "241"}};
    }
    std::string home() { return desktop.context().home; }
    VellDiagnosticReport collect(
        std::shared_ptr<const VellDiagnosticsService> service = test::makeService()) {
        return test::finishTask(desktop, platform::spawn(test::collect, service));
    }
    static VellDiagnosticReport plainReport() {
        VellDiagnosticReport report;
        report.appName = "Tovelin";
        report.appVersion = "2.4.1";
        report.buildNumber = "241";
        report.platformDescription = "macOS 15.0.0";
        report.deviceDescription = "Mac15,6 (Apple Silicon)";
        report.settingsSummary = "hidden: 3";
        report.collectedAt = platform::Date::fromUnix(1798416000);  // 2026-12-28T00:00:00Z
        return report;
    }
};

TEST_F(DiagnosticsTest, RedactionHidesWhatIdentifiesTheUser) {
    struct Row {
        const char* name;
        std::string input, expected;
    };
    const std::vector<Row> rows = {
        {"home's top-level folder", home() + "/Library/Preferences/a.plist", "~[REDACTED_PATH]"},
        {"home's Documents keeps its tilde form", home() + "/Documents/notes.txt",
         "~/Documents/notes.txt"},
        {"another user's home", "open /Users/ada/secret.txt now", "open [REDACTED_PATH] now"},
        {"file URL under the home", "file://" + home() + "/Documents/a.txt", "[REDACTED_FILE_URL]"},
        {"path ends at a bracket", "(/private/var/db/x)", "([REDACTED_PATH])"},
        {"a URL's path is not a path", "https://example.com/usr/share",
         "https://example.com/usr/share"},
        {"e-mail", "mail ada@example.org please", "mail [REDACTED_EMAIL] please"},
        {"long hexadecimal word", "id 0123456789abcdef0123456789ABCDEF end",
         "id [REDACTED_TOKEN] end"},
        {"short hexadecimal run stays", "id 0123456789abcdef", "id 0123456789abcdef"},
        {"hyphenated groups stay", "uuid 12345678-1234-1234-1234-123456789abc",
         "uuid 12345678-1234-1234-1234-123456789abc"},
        {"GitHub token", "auth ghp_abcdefghijklmnopqrstu", "auth [REDACTED_TOKEN]"},
        {"Slack bot token", "xoxb-123456789012-abcdef", "[REDACTED_TOKEN]"},
        {"AWS key identifier", "AKIAIOSFODNN7EXAMPLE", "[REDACTED_TOKEN]"},
        {"secret key", "key sk_live_abcdefghijklmnop", "key [REDACTED_TOKEN]"},
        {"key-value keeps the key as written", "API-Key = hunter2, next",
         "API-Key: [REDACTED], next"},
        {"password with colon", "Password:abc;x", "Password: [REDACTED];x"},
        {"license key", "license_key=XYZ", "license_key: [REDACTED]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(redactDiagnostics(row.input), row.expected);
    }
}

TEST_F(DiagnosticsTest, CollectionGathersBundleSystemLogsAndSettings) {
    desktop.context().operatingSystemVersion = {15, 2, 0};
    platform::Logger app{"com.tovelin.app", "Test"};
    platform::Logger other{"com.example.other", "Test"};
    desktop.runFor(1);
    app.info("first from %{public}s", home() + "/Library/x");
    other.info("not ours");
    desktop.runFor(1);
    app.error("second");

    auto report = collect(test::makeService("hidden: 3"));
    EXPECT_EQ(report.appName, "Tovelin");
    EXPECT_EQ(report.appVersion, "2.4.1");
    EXPECT_EQ(report.buildNumber, "241");
    EXPECT_EQ(report.platformDescription, "macOS 15.2.0");
    EXPECT_EQ(report.deviceDescription, "Mac15,6 (Apple Silicon)");
    EXPECT_EQ(report.settingsSummary, "hidden: 3");
    ASSERT_EQ(report.recentLogs.size(), 2u);
    EXPECT_EQ(report.recentLogs[0].level, "INFO");
    EXPECT_EQ(report.recentLogs[0].message, "first from ~[REDACTED_PATH]");
    EXPECT_EQ(report.recentLogs[1].level, "ERROR");
    EXPECT_EQ(report.recentLogs[1].message, "second");
    EXPECT_GE(report.collectedAt.sinceReferenceDate,
              report.recentLogs[1].timestamp.sinceReferenceDate);
}

TEST_F(DiagnosticsTest, CollectionReadsOnlyTheLastFiveMinutes) {
    platform::Logger app{"com.tovelin.app", "Test"};
    app.info("old");
    desktop.runFor(301);
    app.info("recent");
    auto report = collect();
    ASSERT_EQ(report.recentLogs.size(), 1u);
    EXPECT_EQ(report.recentLogs[0].message, "recent");
}

TEST_F(DiagnosticsTest, CollectionFallsBackWhenTheLogCannotBeRead) {
    platform::LogStore::shared()->setFailure(
        platform::Error{"OSLogErrorDomain", 1, "The log store could not be opened."});
    auto report = collect();
    platform::LogStore::shared()->setFailure(std::nullopt);
    ASSERT_EQ(report.recentLogs.size(), 2u);
    EXPECT_EQ(report.recentLogs[0].level, "ERROR");
    EXPECT_EQ(report.recentLogs[0].message,
              "Failed to collect logs: The log store could not be opened.");
    EXPECT_EQ(report.recentLogs[1].level, "INFO");
    EXPECT_EQ(report.recentLogs[1].message,
              "Tip: paste logs manually by running in Terminal: log show --predicate 'subsystem "
              "== \"com.tovelin.app\"' --last 5m --style compact");
}

TEST_F(DiagnosticsTest, OlderSystemsCarryOneEntryAndDefaultsFillGaps) {
    desktop.context().operatingSystemVersion = {14, 5, 0};
    desktop.context().mainBundle.infoDictionary = {{"CFBundleShortVersionString", 7}};
    platform::Logger{"com.tovelin.app", "Test"}.info("ignored");
    auto report = collect(
        std::make_shared<const VellDiagnosticsService>("Tovelin", "com.tovelin.app", "Tovelin"));
    ASSERT_EQ(report.recentLogs.size(), 1u);
    EXPECT_EQ(report.recentLogs[0].level, "INFO");
    EXPECT_EQ(report.recentLogs[0].message,
              "Log collection requires a newer OS logging API. Current OS: macOS 14.5.0. Paste "
              "logs manually if needed.");
    EXPECT_EQ(report.appVersion, "Unknown");
    EXPECT_EQ(report.buildNumber, "Unknown");
    EXPECT_EQ(report.settingsSummary, "No app-specific settings collected.");
    EXPECT_NE(report.markdown("x").find("| App Version | Unknown (Unknown) |"), std::string::npos);
}

TEST_F(DiagnosticsTest, MarkdownWithoutLogsGoesFromEnvironmentToSettings) {
    auto report = plainReport();
    report.settingsSummary = "store: " + home() + "/Library/Application Support/x";
    EXPECT_EQ(report.markdown("It broke at " + home() + "/Documents"),
              "## Issue Description\nIt broke at ~/Documents\n\n---\n\n## Environment\n"
              "| Property | Value |\n|----------|-------|\n| App Version | 2.4.1 (241) |\n"
              "| OS | macOS 15.0.0 |\n| Device | Mac15,6 (Apple Silicon) |\n"
              "| Collected | 2026-12-28T00:00:00Z |\n\n## Settings Summary\n```\nstore: "
              "~[REDACTED_PATH] Support/x\n```\n\n---\n*Submitted via Tovelin's in-app feedback*");
}

TEST_F(DiagnosticsTest, MarkdownShowsTheFirstFiftyLogLinesRedactedAgain) {
    auto report = plainReport();
    for (int i = 0; i < 60; ++i) {
        report.recentLogs.push_back({platform::Date::fromUnix(1798416000 + i + 0.25), "INFO",
                                     "line " + std::to_string(i) + " token=abc"});
    }
    auto lines = report.recentLogLines();
    EXPECT_EQ(lines.substr(0, 41), "[00:00:00.250] [INFO] line 0 token=abc\n[0");
    EXPECT_EQ(lines.substr(lines.rfind('\n') + 1), "[00:00:49.250] [INFO] line 49 token=abc");
    auto markdown = report.markdown("d");
    EXPECT_NE(markdown.find("|\n\n## Recent Logs (last 5 minutes)\n```\n[00:00:00.250] [INFO] "
                            "line 0 token: [REDACTED]\n"),
              std::string::npos);
    EXPECT_NE(markdown.find("line 49 token: [REDACTED]\n```\n\n## Settings Summary\n"),
              std::string::npos);
    EXPECT_EQ(markdown.find("line 50"), std::string::npos);
    EXPECT_EQ(report.recentLogs.size(), 60u);
}

TEST_F(DiagnosticsTest, IssueAddressCarriesAShortBodyAndThePasteboardTheReport) {
    auto report = plainReport();
    std::string description = "Icons jump  \n";
    auto address = report.issueReportURL("Icons jump", description, "Tovelin");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->rfind("https://github.com/rovavude/Tovelin/issues/new?template=bug_report.md"
                             "&title=Icons%20jump&body=",
                             0),
              0u);
    auto url = platform::URL::parse(*address);
    auto items = url->queryItems();
    ASSERT_TRUE(items && items->size() == 3);
    EXPECT_EQ((*items)[2].value,
              "## Issue Description\nIcons jump\n\n---\n\n## Environment\n| Property | Value |\n"
              "|----------|-------|\n| App Version | 2.4.1 (241) |\n| OS | macOS 15.0.0 |\n"
              "| Device | Mac15,6 (Apple Silicon) |\n| Collected | 2026-12-28T00:00:00Z |\n\n---\n"
              "**Full diagnostics were copied to your clipboard.** Press **Cmd+V** below to paste "
              "them.\n\n");
    EXPECT_EQ(platform::appkit::Pasteboard::general()->string(), report.markdown(description));
}

TEST_F(DiagnosticsTest, IssueBodyDescriptionIsTrimmedDefaultedAndCut) {
    auto report = plainReport();
    auto bodyDescription = [&](const std::string& description, const std::string& title = "t") {
        auto address = report.issueReportURL(title, description, "Tovelin");
        EXPECT_TRUE(address.has_value());
        auto items = platform::URL::parse(address.value_or("x"))->queryItems();
        std::string body = items && items->size() == 3 ? (*items)[2].value.value_or("") : "";
        std::string head = "## Issue Description\n";
        return body.substr(head.size(), body.find("\n\n---\n\n## Environment") - head.size());
    };
    EXPECT_EQ(bodyDescription(" \n\t "), "<describe what happened>");
    EXPECT_EQ(platform::appkit::Pasteboard::general()->string().value_or("").substr(0, 25),
              "## Issue Description\n \n\t ");
    // The form is public: a path or a key typed into the description is redacted there too.
    EXPECT_EQ(bodyDescription(home() + "/Library/x api_key=abc", "at " + home() + "/Documents"),
              "~[REDACTED_PATH] api_key: [REDACTED]");
    std::string exact(600, 'x');
    EXPECT_EQ(bodyDescription(exact), exact);
    std::string accented;
    for (int i = 0; i < 601; ++i)
        accented += "e\xCC\x81";  // one character of two scalars
    EXPECT_EQ(bodyDescription(accented),
              accented.substr(0, 600 * 3) +
                  "\n\n[Description truncated — full diagnostics copied to clipboard.]");
    auto redacted =
        platform::URL::parse(*report.issueReportURL("at " + home() + "/Documents", "x", "Tovelin"))
            ->queryItems();
    EXPECT_EQ((*redacted)[1].value, "at ~/Documents");
    // What could end the query item is encoded; the title travels whole.
    auto address = report.issueReportURL("a&b=c #1 +", "x", "Tovelin");
    auto items = platform::URL::parse(*address)->queryItems();
    ASSERT_TRUE(items && items->size() == 3);
    EXPECT_EQ((*items)[1].value, "a&b=c #1 +");
}

/// The query as the issue page reads it: a form, where "+" is a space and "%XX" a byte.
std::map<std::string, std::string> formDecoded(std::string_view query) {
    auto decode = [](std::string_view text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                out += ' ';
            } else if (text[i] == '%' && i + 2 < text.size()) {
                out +=
                    static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    std::map<std::string, std::string> fields;
    for (std::size_t start = 0; start <= query.size();) {
        std::size_t end = std::min(query.find('&', start), query.size());
        std::string_view field = query.substr(start, end - start);
        std::size_t equals = std::min(field.find('='), field.size());
        fields[decode(field.substr(0, equals))] =
            decode(field.substr(std::min(equals + 1, field.size())));
        start = end + 1;
    }
    return fields;
}

// The page reads its query as a form: every character of the title and the body arrives as
// written, the "+" of "Cmd+V" and of a typed "a+b=c" included.
TEST_F(DiagnosticsTest, TheIssuePageReadsTitleAndBodyAsWritten) {
    auto report = plainReport();
    auto address = report.issueReportURL("a+b=c & d", "Press Cmd+Shift+V = paste", "Tovelin");
    ASSERT_TRUE(address.has_value());
    const auto fields = formDecoded(address->substr(address->find('?') + 1));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields.at("template"), "bug_report.md");
    EXPECT_EQ(fields.at("title"), "a+b=c & d");
    EXPECT_NE(fields.at("body").find("Press Cmd+Shift+V = paste\n"), std::string::npos);
    EXPECT_NE(fields.at("body").find("Press **Cmd+V** below"), std::string::npos);
}

// The device row names Apple silicon only on an Apple silicon Mac.
TEST(DeviceDescriptionTest, TheSuffixFollowsTheProcessor) {
    struct Row {
        const char* name;
        std::optional<std::string> model;
        std::optional<std::string> cpuType;
        std::string description;
    };
    const Row rows[] = {
        {"an Intel laptop", "MacBookPro16,1", "x86_64", "MacBookPro16,1"},
        {"an Apple silicon laptop", "Mac15,6", "arm64", "Mac15,6 (Apple Silicon)"},
        {"nothing said", std::nullopt, std::nullopt, "Mac15,6 (Apple Silicon)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::desktop::Scenario scenario = platform::desktop::Scenario::minimal();
        if (row.model)
            scenario.system["hardwareModel"] = *row.model;
        if (row.cpuType)
            scenario.system["cpuType"] = *row.cpuType;
        test::TestDesktop desktop(scenario);
        EXPECT_EQ(VellDiagnosticsService::deviceDescription(), row.description);
        const bool intel = row.cpuType == "x86_64";
        EXPECT_EQ(platform::system::systemControlInteger("hw.cputype"),
                  intel ? platform::system::kCpuTypeX86_64 : platform::system::kCpuTypeArm64);
    }
}

}  // namespace
}  // namespace tovelin
