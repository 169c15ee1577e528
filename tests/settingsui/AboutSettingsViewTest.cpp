// The About tab: the notices it lists for each kind of build, and the issue sheet it opens with
// the application's own diagnostics service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SettingsUiTestSupport.h"
#include "automation/TovelinDiagnostics.h"
#include "settingsui/AboutSettingsView.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;

// Checks two things the About tab takes from outside itself: the open source notices, chosen by
// the AppStoreProductID entry of the main bundle, and the issue sheet, filled by the shared
// diagnostics service. The first test edits the bundle's dictionary and calls the view's static
// function without showing anything. The second shows the tab, presses its report button and then
// inspects both the sheet and the service.
class AboutSettingsViewTest : public SettingsViewTest {};

TEST_F(AboutSettingsViewTest, NoticesFollowTheKindOfBuild) {
    struct Row {
        const char* name;
        std::optional<nlohmann::json> productID;
        std::vector<std::string> names;
    };
    // Only text that is not blank counts as a product id, and it removes Sparkle from the list; a
    // missing entry, white space or the number 42 keeps it.
    const std::vector<Row> rows = {
        {"direct build", std::nullopt, {"KeyboardShortcuts", "Sparkle"}},
        {"blank product id", " \n ", {"KeyboardShortcuts", "Sparkle"}},
        {"product id not text", 42, {"KeyboardShortcuts", "Sparkle"}},
        {"App Store build", "1234567890", {"KeyboardShortcuts"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        nlohmann::json& info = *desktop.context().mainBundle.infoDictionary;
        // All rows edit the same dictionary, so the entry left by the previous row has to go
        // first.
        info.erase("AppStoreProductID");
        if (row.productID)
            info["AppStoreProductID"] = *row.productID;
        auto notices = AboutSettingsView::openSourceNotices();
        std::vector<std::string> names;
        for (const auto& notice : notices)
            names.push_back(notice.name);
        EXPECT_EQ(names, row.names);
        // Each call makes new ids, so a notice cannot be matched across calls by its id.
        EXPECT_NE(notices.front().id, AboutSettingsView::openSourceNotices().front().id);
    }
}

TEST_F(AboutSettingsViewTest, IssueSheetUsesTheApplicationsServiceAndListsTheSnapshot) {
    show(view(AboutSettingsView{}));
    EXPECT_TRUE(ui().exists(by::text("Tovelin")));
    EXPECT_OK(ui().find(by::kind(NodeKind::button).within(by::explicitId("links.report"))).press());
    settle();
    EXPECT_TRUE(ui().exists(by::text("Report an Issue")));
    auto snapshot =
        ui().find(by::explicitId("Menu bar state snapshot (separator positions and counts)"));
    ASSERT_TRUE(snapshot.exists());
    EXPECT_TRUE(snapshot.find(by::symbol("menubar.rectangle")).exists());
    auto service = diagnosticsService();
    // Two calls must give the same service object, not two equal ones.
    EXPECT_EQ(service, diagnosticsService());
    EXPECT_EQ(service->appName, "Tovelin");
    EXPECT_EQ(service->subsystem, "com.tovelin.app");
    EXPECT_EQ(service->githubRepo, "Tovelin");
}

}  // namespace
}  // namespace tovelin::test
